#include "Runtime/BaseClasses/MessageHandler.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/RuntimeStatic.h"

namespace MessageHandlerDetail
{
RuntimeStatic<MessageHandler> g_MessageHandler(kMemPermanent, "BaseObject", "MessageHandler");
}

MessageHandler* GetMessageHandlerPtr()
{
    return MessageHandlerDetail::g_MessageHandler.Get();
}

MessageHandler& GetMessageHandler()
{
    return *MessageHandlerDetail::g_MessageHandler.Get();
}

MessageHandler::MessageHandler(MemLabelId label)
    : m_Label(label)
    , m_Root(nullptr)
    , m_HandledBits(label)
    , m_Classes(label)
    , m_ClassCount(0)
    , m_MessageCount(0)
{
}

MessageHandler::~MessageHandler()
{
    Cleanup();
}

void MessageHandler::Initialize(const RTTI* rootType)
{
    m_Root = rootType;
    InitializeMessageIdentifiers();
}

void MessageHandler::Cleanup()
{
    m_Root = nullptr;
    m_HandledBits.clear_dealloc();
    m_Classes.clear_dealloc();
    m_ClassCount = 0;
    m_MessageCount = 0;
}

void MessageHandler::GrowClassTable(uint32_t typeIndex)
{
    uint32_t last = typeIndex;
    if (m_Root != nullptr && m_Root->HasRuntimeTypeIndex() && m_Root->descendantCount > 0)
    {
        const uint32_t lastUnderRoot = m_Root->runtimeTypeIndex + static_cast<uint32_t>(m_Root->descendantCount) - 1;
        if (lastUnderRoot > last)
            last = lastUnderRoot;
    }
    const size_t count = static_cast<size_t>(last) + 1;
    if (m_Classes.size() < count)
        m_Classes.resize_initialized(count, ClassEntry(m_Label));
}

void MessageHandler::RegisterMessageCallback(const RTTI& type, const MessageIdentifier& identifier, MessageCallback callback, const RTTI* parameterType)
{
    if (!type.HasRuntimeTypeIndex())
    {
        ErrorStringMsg("The class %s has no runtime type index: it cannot handle the message %s.", type.className, identifier.messageName);
        return;
    }
    if (identifier.messageID < 0)
    {
        ErrorStringMsg("The message %s has no id yet: handlers are registered after the message handler is initialised.", identifier.messageName);
        return;
    }
    GrowClassTable(type.runtimeTypeIndex);
    ClassEntry& entry = m_Classes[type.runtimeTypeIndex];
    const size_t needed = static_cast<size_t>(identifier.messageID) + 1;
    if (entry.callbacks.size() < needed)
    {
        entry.callbacks.resize_initialized(needed, nullptr);
        entry.parameterTypes.resize_initialized(needed, nullptr);
    }
    entry.callbacks[identifier.messageID] = callback;
    entry.parameterTypes[identifier.messageID] = parameterType;
}

void MessageHandler::RegisterAllMessagesCallback(const RTTI& type, MessageCallback callback, CanHandleMessageCallback canHandle)
{
    if (!type.HasRuntimeTypeIndex())
    {
        ErrorStringMsg("The class %s has no runtime type index: it cannot handle messages.", type.className);
        return;
    }
    GrowClassTable(type.runtimeTypeIndex);
    ClassEntry& entry = m_Classes[type.runtimeTypeIndex];
    entry.catchAll = callback;
    entry.canHandle = canHandle;
}

void MessageHandler::ResolveCallbacks()
{
    // Every class under the root gets a row of bits, registered or not.
    if (m_Root != nullptr && m_Root->HasRuntimeTypeIndex())
        GrowClassTable(m_Root->runtimeTypeIndex);

    for (size_t i = 0; i < m_Classes.size(); ++i)
    {
        const RTTI* type = RTTI::GetRuntimeTypeFromIndex(static_cast<uint32_t>(i));
        if (type == nullptr)
            continue;
        ClassEntry& entry = m_Classes[i];
        // Nearer bases come first and slots are only filled while empty, so they win.
        for (const RTTI* base = type->base; base != nullptr; base = base->base)
        {
            if (!base->HasRuntimeTypeIndex() || base->runtimeTypeIndex >= m_Classes.size() || base->runtimeTypeIndex == i)
                continue;
            const ClassEntry& inherited = m_Classes[base->runtimeTypeIndex];
            const size_t length = inherited.callbacks.size() > entry.callbacks.size() ? inherited.callbacks.size() : entry.callbacks.size();
            entry.callbacks.resize_initialized(length, nullptr);
            entry.parameterTypes.resize_initialized(length, nullptr);
            for (size_t m = 0; m < inherited.callbacks.size(); ++m)
            {
                if (entry.callbacks[m] == nullptr)
                {
                    entry.callbacks[m] = inherited.callbacks[m];
                    entry.parameterTypes[m] = inherited.parameterTypes[m];
                }
            }
            if (entry.catchAll == nullptr)
                entry.catchAll = inherited.catchAll;
        }
    }

    const MessageIdentifierList* identifiers = GetMessageIdentifiersPtr();
    m_ClassCount = static_cast<int32_t>(m_Classes.size());
    m_MessageCount = identifiers != nullptr ? static_cast<int32_t>(identifiers->size()) : 0;
    const size_t bits = static_cast<size_t>(m_ClassCount) * static_cast<size_t>(m_MessageCount);
    m_HandledBits.clear();
    m_HandledBits.resize_initialized((bits + 31) / 32, 0u);

    for (int32_t c = 0; c < m_ClassCount; ++c)
    {
        const ClassEntry& entry = m_Classes[static_cast<size_t>(c)];
        for (int32_t m = 0; m < m_MessageCount; ++m)
        {
            const MessageIdentifier& identifier = *(*identifiers)[static_cast<size_t>(m)];
            bool handled = HasMessageCallback(static_cast<uint32_t>(c), identifier);
            if (handled && static_cast<size_t>(m) < entry.parameterTypes.size())
            {
                const RTTI* expected = entry.parameterTypes[static_cast<size_t>(m)];
                if (expected != nullptr && expected != identifier.parameterType)
                {
                    ErrorStringMsg("The message: %s in the class with type index: %d uses a parameter type that is different from the message's parameter type: %s != %s.",
                        identifier.messageName, c, expected->className,
                        identifier.parameterType != nullptr ? identifier.parameterType->className : "null");
                    handled = false;
                }
            }
            if (handled)
            {
                const size_t bit = static_cast<size_t>(m) * static_cast<size_t>(m_ClassCount) + static_cast<size_t>(c);
                m_HandledBits[bit >> 5] |= 1u << (bit & 31);
            }
        }
    }
}

MessageCallback MessageHandler::FindOwnCallback(const ClassEntry& entry, int32_t messageID)
{
    if (messageID < 0 || static_cast<size_t>(messageID) >= entry.callbacks.size())
        return nullptr;
    return entry.callbacks[static_cast<size_t>(messageID)];
}

bool MessageHandler::HasMessageCallback(uint32_t typeIndex, const MessageIdentifier& identifier) const
{
    const ClassEntry* entry = FindEntry(typeIndex);
    if (entry == nullptr)
        return false;
    if (FindOwnCallback(*entry, identifier.messageID) != nullptr)
        return true;
    return entry->catchAll != nullptr && identifier.HasOption(MessageIdentifier::kSendToScripts);
}

bool MessageHandler::WillHandleMessage(Object* receiver, uint32_t typeIndex, const MessageIdentifier& identifier) const
{
    const ClassEntry* entry = FindEntry(typeIndex);
    if (entry == nullptr)
        return false;
    if (FindOwnCallback(*entry, identifier.messageID) != nullptr)
        return true;
    if (entry->catchAll == nullptr || !identifier.HasOption(MessageIdentifier::kSendToScripts))
        return false;
    if (entry->canHandle == nullptr)
        return true;
    MessageData empty;
    return entry->canHandle(receiver, identifier.messageID, empty);
}

void MessageHandler::InvokeMessageCallback(uint32_t typeIndex, Object* receiver, int32_t messageID, MessageData& data) const
{
    const ClassEntry* entry = FindEntry(typeIndex);
    if (entry == nullptr)
        return;
    MessageCallback callback = FindOwnCallback(*entry, messageID);
    if (callback == nullptr)
        callback = entry->catchAll;
    if (callback != nullptr)
        callback(receiver, messageID, data);
}
