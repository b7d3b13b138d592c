/*
 * Holds the payloads of the messages exchanged with the effect manager. A query message carries a
 * list of effects and a cursor: the replying side appends entries, and the receiver calls
 * GetFirstEffect, then GetNextEffect until it returns false. The filter message carries the chosen
 * effect and a filter pointer, and the error message a single code. Copying any of them copies the
 * base part together with the payload.
 */
#include "EffectMessages.h"

namespace ambrel {

EffectQueryMessage::EffectQueryMessage() : CMessage("EffectQueryMessage") {}

// The cursor is copied too, so a copy continues the walk where the source stood.
EffectQueryMessage::EffectQueryMessage(const EffectQueryMessage& other)
    : CMessage(other), effects_(other.effects_), cursor_(other.cursor_) {}

EffectQueryMessage& EffectQueryMessage::operator=(const EffectQueryMessage& other) {
    if (this != &other) {
        // Copied first, so a failed copy leaves the target as it was.
        std::vector<Effect> effects(other.effects_);
        CMessage::operator=(other);
        // Swapping cannot fail, and the old entries are freed with the local vector.
        effects_.swap(effects);
        cursor_ = other.cursor_;
    }
    return *this;
}

EffectQueryMessage::~EffectQueryMessage() = default;

// The cursor stays put: an entry added during a walk is still reached, but one added after the
// walk has ended needs a new GetFirstEffect.
void EffectQueryMessage::AddEffect(const std::string& name, const GUID& classId) {
    effects_.push_back(Effect{name, classId});
}

// On an empty list the outputs are left untouched, and GetNextEffect then returns false as well.
bool EffectQueryMessage::GetFirstEffect(std::string& name, GUID& classId) {
    cursor_ = 0;
    if (effects_.empty()) return false;
    name = effects_[0].name;
    classId = effects_[0].classId;
    return true;
}

bool EffectQueryMessage::GetNextEffect(std::string& name, GUID& classId) {
    // Before any GetFirstEffect there is nothing to advance from; at the end
    // the cursor stays there.
    if (cursor_ == kNoPosition || cursor_ >= effects_.size()) return false;
    // With two effects the cursor goes from 0 to 1 and gives the second, then to 2, which equals
    // the size and ends the walk.
    ++cursor_;
    if (cursor_ == effects_.size()) return false;
    name = effects_[cursor_].name;
    classId = effects_[cursor_].classId;
    return true;
}

CreateEffectFilterMessage::CreateEffectFilterMessage()
    : CMessage("CreateEffectFilterMessage"), effectClassId_(GUID_NULL) {}

// Only the pointer is copied, so both messages refer to the same filter.
CreateEffectFilterMessage::CreateEffectFilterMessage(const CreateEffectFilterMessage& other)
    : CMessage(other), filter_(other.filter_), effectName_(other.effectName_), effectClassId_(other.effectClassId_) {}

CreateEffectFilterMessage& CreateEffectFilterMessage::operator=(const CreateEffectFilterMessage& other) {
    if (this != &other) {
        // Copying the string can run out of memory, so it is done before this message changes.
        std::string effectName(other.effectName_);
        CMessage::operator=(other);
        filter_ = other.filter_;
        effectName_.swap(effectName);
        effectClassId_ = other.effectClassId_;
    }
    return *this;
}

CreateEffectFilterMessage::~CreateEffectFilterMessage() = default;

void CreateEffectFilterMessage::SetEffect(const std::string& name, const GUID& classId) {
    effectName_ = name;
    effectClassId_ = classId;
}

void CreateEffectFilterMessage::GetEffect(std::string& name, GUID& classId) const {
    name = effectName_;
    classId = effectClassId_;
}

void CreateEffectFilterMessage::SetFilter(CFilter* filter) { filter_ = filter; }

CFilter* CreateEffectFilterMessage::GetFilter() const { return filter_; }

// Value-initialization makes the code zero instead of leaving it indeterminate.
SchemaErrorMessage::SchemaErrorMessage() : CMessage("SchemaErrorMessage"), errorType_(tagERRORTYPE()) {}

SchemaErrorMessage::SchemaErrorMessage(tagERRORTYPE errorType)
    : CMessage("SchemaErrorMessage"), errorType_(errorType) {}

SchemaErrorMessage::SchemaErrorMessage(const SchemaErrorMessage& other)
    : CMessage(other), errorType_(other.errorType_) {}

// Needs no temporary, unlike the assignments above, since copying the code cannot fail.
SchemaErrorMessage& SchemaErrorMessage::operator=(const SchemaErrorMessage& other) {
    CMessage::operator=(other);
    errorType_ = other.errorType_;
    return *this;
}

SchemaErrorMessage::~SchemaErrorMessage() = default;

void SchemaErrorMessage::SetErrorType(tagERRORTYPE errorType) { errorType_ = errorType; }

SchemaErrorMessage::tagERRORTYPE SchemaErrorMessage::GetErrorType() const { return errorType_; }

}  // namespace ambrel
