#pragma once
// Message identifiers: one static object per message ("OnTriggerEnter" with the other
// collider, "OnTransformParentChanged" with nothing). Every identifier of the engine is
// declared in MessageIdentifiers.h, in one table.
//
// Life: identifiers are constructed when the program is loaded (id -1) and link a start-up
// record; the start-up run creates the global list (order -1) and then appends every
// identifier (order 0). MessageHandler::Initialize checks them for conflicting duplicate
// declarations, sorts them (mask-counted messages first, then by name) and gives each its
// position as id.

#include <cstdint>
#include "Runtime/BaseClasses/RTTI.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "Runtime/Utilities/dynamic_array.h"

class MessageIdentifier
{
public:
    enum Options : uint32_t
    {
        kNoOptions = 0,
        // Also delivered to script behaviours (their catch-all handler).
        kSendToScripts = 1,
        // Script behaviours receive it only while enabled; the scripting layer's catch-all
        // handler checks this, the message system itself does not.
        kDontSendToDisabled = 4,
        // Counted in a game object's handled-message mask: gets one of the lowest ids.
        kUseMessageMask = 8,
    };

    // Ids below this fit a game object's 32-bit handled-message mask.
    static constexpr int32_t kMaxMaskedMessages = 32;

    // A listed identifier: a static object that joins the global list at start-up.
    MessageIdentifier(const char* name, uint32_t options, const RTTI* parameterType = nullptr, const char* scriptParameterClassName = nullptr);

    // An identifier that never joins the global list (lists of one's own, tests).
    struct Unlisted
    {
    };
    MessageIdentifier(Unlisted, const char* name, uint32_t options, const RTTI* parameterType = nullptr, const char* scriptParameterClassName = nullptr);

    ~MessageIdentifier();
    MessageIdentifier(const MessageIdentifier&) = delete;
    MessageIdentifier& operator=(const MessageIdentifier&) = delete;

    bool HasOption(uint32_t option) const { return (options & option) != 0; }

    const char* messageName;
    // The script-visible type name of the parameter when it differs from the native one.
    const char* scriptParameterClassName;
    // Type record of the parameter, null when the message carries none.
    const RTTI* parameterType;
    uint32_t options;
    // -1 until the identifiers are initialised; then the position in the sorted list.
    int32_t messageID;

private:
    InitializeAndCleanupRecord m_Record;
    bool m_Listed;
};

typedef dynamic_array<MessageIdentifier*> MessageIdentifierList;

// The global list (null outside the start-up window) and the queries on it.
MessageIdentifierList* GetMessageIdentifiersPtr();
MessageIdentifierList& GetMessageIdentifiers();
// Number of identifiers with kUseMessageMask (valid after initialisation).
int32_t GetMessageIdentifierCountWithMaskBit();
// The identifier at position id of the sorted list, or null.
const MessageIdentifier* GetMessageIdentifier(int32_t messageID);

// Checks, sorts and numbers a list of identifiers (the global one through
// MessageHandler::Initialize). A later identifier named like an earlier one logs "There are
// conflicting definitions of the message: ..." when their parameter types or script
// parameter class names differ and "There are conflicting options of the message: "
// plus the name when their options differ; duplicates stay in the list with ids of their
// own. Returns the number of identifiers with kUseMessageMask.
int32_t InitializeMessageIdentifierList(MessageIdentifierList& list);

// The global list's numbering step: stores the mask count returned by the list step.
void InitializeMessageIdentifiers();
