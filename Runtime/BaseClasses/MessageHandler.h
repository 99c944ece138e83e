#pragma once
// The message handler: which classes handle which messages, and how to call them.
//
// Native classes register, per message, the function that handles it (in their class
// initialise hook); the script behaviour class registers one catch-all handler for every
// message marked kSendToScripts. Once all classes have registered, ResolveCallbacks lets
// every class inherit its bases' handlers and builds one bit per (message, class):
// bit (messageID x classCount + runtime type index) is set when instances of that class
// handle the message. A sender tests that bit (HasHandledBit) and then calls
// InvokeMessageCallback.
//
// Registering from a class initialise hook:
//
//     void Transform::InitializeClass()
//     {
//         RegisterMessageHandler<&Transform::OnParentChanged>(kOnTransformParentChanged);
//         RegisterMessageHandler<&Collider::OnTrigger>(kOnTriggerEnter, &Collider::GetTypeStatic());
//     }
//
// A handler with a parameter takes it by value or const reference; the sender passes a
// MessageData that points at a value of that type.
//
// Life: created by the start-up registrations; Initialize (engine initialisation, after the
// classes are numbered) numbers the identifiers; the class hooks register; ResolveCallbacks
// (graphics initialisation) builds the bits, read-only from then on; Cleanup at shut-down.
// Everything runs on the main thread.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/RTTI.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;

// What a sender hands to the receiver: the parameter's type record, a pointer to the value,
// and a word the scripting layer uses for the value's script object.
struct MessageData
{
    const RTTI* type = nullptr;
    const void* value = nullptr;
    intptr_t scriptingObjectData = 0;

    MessageData() = default;
    // The value must outlive the delivery: temporaries are refused.
    template<class T>
    MessageData(const T& parameter, const RTTI* parameterType) : type(parameterType), value(&parameter) {}
    template<class T>
    MessageData(const T&& parameter, const RTTI* parameterType) = delete;

    bool HasData() const { return value != nullptr; }
    template<class T>
    const T& GetData() const { return *static_cast<const T*>(value); }
};

typedef void (*MessageCallback)(Object* receiver, int32_t messageID, MessageData& data);
// Whether a catch-all receiver really handles the message (the scripting layer asks whether
// the script defines the method).
typedef bool (*CanHandleMessageCallback)(Object* receiver, int32_t messageID, MessageData& data);

class MessageHandler
{
public:
    explicit MessageHandler(MemLabelId label = kMemPermanent);
    ~MessageHandler();
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    // Stores the root type (Object's) and numbers the global identifiers.
    void Initialize(const RTTI* rootType);
    // The class's handler for the message and the parameter type it expects (null: none).
    void RegisterMessageCallback(const RTTI& type, const MessageIdentifier& identifier, MessageCallback callback, const RTTI* parameterType);
    void RegisterAllMessagesCallback(const RTTI& type, MessageCallback callback, CanHandleMessageCallback canHandle);
    // Inheritance and the handled bits, once all classes have registered. A class whose
    // handler expects another parameter type than the message declares is logged and left
    // without the message's bit.
    void ResolveCallbacks();
    // Frees the tables; the handler can be initialised again.
    void Cleanup();

    // The class (by runtime type index) has its own or an inherited handler for the message,
    // or a catch-all handler and the message goes to scripts.
    bool HasMessageCallback(uint32_t typeIndex, const MessageIdentifier& identifier) const;
    // As HasMessageCallback, but a catch-all handler's can-handle check decides (called with
    // empty message data).
    bool WillHandleMessage(Object* receiver, uint32_t typeIndex, const MessageIdentifier& identifier) const;
    // Calls the class's handler for the id, or its catch-all handler when it has none.
    // Nothing happens when the class has neither.
    void InvokeMessageCallback(uint32_t typeIndex, Object* receiver, int32_t messageID, MessageData& data) const;

    // The sender's test: the handled bit of (message, class). False before resolving and
    // for indices out of range.
    bool HasHandledBit(uint32_t typeIndex, int32_t messageID) const
    {
        if (typeIndex >= static_cast<uint32_t>(m_ClassCount) || messageID < 0 || messageID >= m_MessageCount)
            return false;
        const size_t bit = static_cast<size_t>(messageID) * static_cast<size_t>(m_ClassCount) + typeIndex;
        return ((m_HandledBits[bit >> 5] >> (bit & 31)) & 1u) != 0;
    }

    const RTTI* GetRootType() const { return m_Root; }
    int32_t GetClassCount() const { return m_ClassCount; }
    int32_t GetMessageCount() const { return m_MessageCount; }

private:
    struct ClassEntry
    {
        explicit ClassEntry(MemLabelId label = kMemDynamicArray) : callbacks(label), parameterTypes(label) {}
        dynamic_array<MessageCallback> callbacks; // indexed by message id
        dynamic_array<const RTTI*> parameterTypes; // parallel to callbacks
        MessageCallback catchAll = nullptr;
        CanHandleMessageCallback canHandle = nullptr;
    };

    void GrowClassTable(uint32_t typeIndex);
    const ClassEntry* FindEntry(uint32_t typeIndex) const
    {
        return typeIndex < m_Classes.size() ? &m_Classes[typeIndex] : nullptr;
    }
    static MessageCallback FindOwnCallback(const ClassEntry& entry, int32_t messageID);

    MemLabelId m_Label;
    const RTTI* m_Root;
    dynamic_array<uint32_t> m_HandledBits;
    dynamic_array<ClassEntry> m_Classes; // indexed by runtime type index
    int32_t m_ClassCount;
    int32_t m_MessageCount;
};

// The process-wide handler (null outside the start-up window).
MessageHandler* GetMessageHandlerPtr();
MessageHandler& GetMessageHandler();

namespace MessageHandlerDetail
{
template<auto Method>
struct MessageMethod;

template<class C, void (C::*Method)()>
struct MessageMethod<Method>
{
    typedef C Class;
    static void Call(Object* receiver, int32_t, MessageData&) { (static_cast<C*>(receiver)->*Method)(); }
};

template<class C, class P, void (C::*Method)(P)>
struct MessageMethod<Method>
{
    typedef C Class;
    typedef std::remove_cvref_t<P> Parameter;
    static void Call(Object* receiver, int32_t, MessageData& data)
    {
        (static_cast<C*>(receiver)->*Method)(data.GetData<Parameter>());
    }
};
}

// Registers a member function of a native class as the class's handler of a message. The
// parameter type names what the method takes (null for a method without parameter).
template<auto Method>
void RegisterMessageHandler(MessageHandler& handler, const MessageIdentifier& identifier, const RTTI* parameterType = nullptr)
{
    typedef MessageHandlerDetail::MessageMethod<Method> M;
    handler.RegisterMessageCallback(M::Class::GetTypeStatic(), identifier, &M::Call, parameterType);
}

// The same with the process-wide handler (nothing outside the start-up window).
template<auto Method>
void RegisterMessageHandler(const MessageIdentifier& identifier, const RTTI* parameterType = nullptr)
{
    if (MessageHandler* handler = GetMessageHandlerPtr())
        RegisterMessageHandler<Method>(*handler, identifier, parameterType);
}
