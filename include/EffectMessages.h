/**
 * @file EffectMessages.h
 * @brief The effect manager's messages: the effect query and its answer, the
 *        request for an effect's filter and its answer, and the error report
 *        sent when memory runs out while a filter is made.
 *
 * Each message's name (ambrel::CMessage::GetMessageName()) is its class name.
 */
#ifndef EFFECTMESSAGES_H
#define EFFECTMESSAGES_H

#include "EffectManagerExport.h"
#include "VemGrph.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ambrel {

/**
 * @brief A query for the installed effects, and the answer listing each
 *        effect's friendly name and class identifier in the order added.
 *
 * The host sends an empty one to the effect manager and reads the answer
 * with GetFirstEffect() and GetNextEffect().
 */
class EFFECTMANAGER_API EffectQueryMessage : public CMessage {
public:
    /** @brief An empty list, named "EffectQueryMessage". */
    EffectQueryMessage();
    /** @brief Copies the list and the reading position. */
    EffectQueryMessage(const EffectQueryMessage& other);
    /** @brief Copies the list and the reading position. */
    EffectQueryMessage& operator=(const EffectQueryMessage& other);
    ~EffectQueryMessage() override;

    /** @brief Appends an effect. */
    void AddEffect(const std::string& name, const GUID& classId);

    /** @brief The first effect; false, with the outputs untouched, when there
               is none. */
    bool GetFirstEffect(std::string& name, GUID& classId);
    /** @brief The effect after the last one returned; false, with the outputs
               untouched, at the end and before any GetFirstEffect(). */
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

/**
 * @brief A request naming an effect, and the answer carrying its filter.
 *
 * The message never releases its filter; copies share the pointer. The
 * answer's effect fields are not filled: it does not repeat the request.
 */
class EFFECTMANAGER_API CreateEffectFilterMessage : public CMessage {
public:
    /** @brief No effect named, no filter; named "CreateEffectFilterMessage". */
    CreateEffectFilterMessage();
    /** @brief Copies the effect and shares the filter pointer. */
    CreateEffectFilterMessage(const CreateEffectFilterMessage& other);
    /** @brief Copies the effect and shares the filter pointer. */
    CreateEffectFilterMessage& operator=(const CreateEffectFilterMessage& other);
    /** @brief Does not release the filter. */
    ~CreateEffectFilterMessage() override;

    /** @brief Names the effect requested: its friendly name and class identifier. */
    void SetEffect(const std::string& name, const GUID& classId);
    /** @brief The effect named; the class identifier is undefined until set. */
    void GetEffect(std::string& name, GUID& classId) const;

    /** @brief Sets the filter pointer; no reference is taken. */
    void SetFilter(CFilter* filter);
    /** @brief The filter; in an answer of the effect manager, one reference
               belongs to the receiver (null: none could be made). */
    CFilter* GetFilter() const;

private:
    CFilter* filter_ = nullptr;
    std::string effectName_;
    GUID effectClassId_;
};

/**
 * @brief Reports a failure of the effect manager to the host: dispatched
 *        (ambrel::SetMessageSink()) in place of an answer.
 */
class EFFECTMANAGER_API SchemaErrorMessage : public CMessage {
public:
    /** @brief The kind of failure. */
    enum tagERRORTYPE {
        /** Memory ran out while an effect filter was being made. */
        ERRORTYPE_OUT_OF_MEMORY = 32
    };

    /** @brief The error type is undefined until set. */
    SchemaErrorMessage();
    /** @brief A report of @p errorType. */
    explicit SchemaErrorMessage(tagERRORTYPE errorType);
    /** @brief Copies the error type. */
    SchemaErrorMessage(const SchemaErrorMessage& other);
    /** @brief Copies the error type. */
    SchemaErrorMessage& operator=(const SchemaErrorMessage& other);
    ~SchemaErrorMessage() override;

    /** @brief Sets the error type. */
    void SetErrorType(tagERRORTYPE errorType);
    /** @brief The error type. */
    tagERRORTYPE GetErrorType() const;

private:
    tagERRORTYPE errorType_;
};

}  /* namespace ambrel */

#endif /* EFFECTMESSAGES_H */
