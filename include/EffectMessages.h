/*
 * The effect manager's messages: the effect query and its answer, the
 * request for an effect's filter and its answer, and the error report sent
 * when memory runs out while a filter is made.
 */
#ifndef EFFECTMESSAGES_H
#define EFFECTMESSAGES_H

#include "EffectManagerExport.h"
#include "VemGrph.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ambrel {

/* A query for the installed effects, and the answer listing each effect's
   friendly name and class identifier in the order added. */
class EFFECTMANAGER_API EffectQueryMessage : public CMessage {
public:
    EffectQueryMessage();
    EffectQueryMessage(const EffectQueryMessage& other);
    EffectQueryMessage& operator=(const EffectQueryMessage& other);
    ~EffectQueryMessage() override;

    void AddEffect(const std::string& name, const GUID& classId);

    /* The first effect; false, with the outputs untouched, when there is none. */
    bool GetFirstEffect(std::string& name, GUID& classId);
    /* The effect after the last one returned; false, with the outputs
       untouched, at the end and before any GetFirstEffect. */
    bool GetNextEffect(std::string& name, GUID& classId);

private:
    struct Effect {
        std::string name;
        GUID classId;
    };
    static const std::size_t kNoPosition = static_cast<std::size_t>(-1);

    std::vector<Effect> effects_;
    /* Index into effects_; copies keep it, so they go on where the source was. */
    std::size_t cursor_ = kNoPosition;
};

/* A request naming an effect, and the answer carrying its filter. The message
   never releases its filter; copies share the pointer. */
class EFFECTMANAGER_API CreateEffectFilterMessage : public CMessage {
public:
    CreateEffectFilterMessage();
    CreateEffectFilterMessage(const CreateEffectFilterMessage& other);
    CreateEffectFilterMessage& operator=(const CreateEffectFilterMessage& other);
    ~CreateEffectFilterMessage() override;

    void SetEffect(const std::string& name, const GUID& classId);
    void GetEffect(std::string& name, GUID& classId) const;

    void SetFilter(CFilter* filter);
    CFilter* GetFilter() const;

private:
    CFilter* filter_ = nullptr;
    std::string effectName_;
    GUID effectClassId_;
};

/* Reports a failure to the receivers of the effect manager's messages. */
class EFFECTMANAGER_API SchemaErrorMessage : public CMessage {
public:
    enum tagERRORTYPE {
        /* Memory ran out while an effect filter was being made. */
        ERRORTYPE_OUT_OF_MEMORY = 32
    };

    SchemaErrorMessage();
    explicit SchemaErrorMessage(tagERRORTYPE errorType);
    SchemaErrorMessage(const SchemaErrorMessage& other);
    SchemaErrorMessage& operator=(const SchemaErrorMessage& other);
    ~SchemaErrorMessage() override;

    void SetErrorType(tagERRORTYPE errorType);
    tagERRORTYPE GetErrorType() const;

private:
    tagERRORTYPE errorType_;
};

}  /* namespace ambrel */

#endif /* EFFECTMESSAGES_H */
