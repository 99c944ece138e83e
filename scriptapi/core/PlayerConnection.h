#pragma once
// The player connection for scripts: the channel from the running player to outside tools.
// Messages carry a message-type id (a GUID), a payload and the id of the connected peer.
//
// KelvoEngine.Networking.PlayerConnection.PlayerConnection is the router, one hidden
// scriptable object (hide flags 61) made on first use: script code subscribes callbacks per
// message type, sends, hears of peers connecting and disconnecting and can wait for a
// message; the engine delivers messages and connection changes through three static entries
// it finds by name. The transport is reached through IPlayerConnectionTransport; the engine's
// (KelvoEngine.PlayerConnectionInternal) is inert in this player, so the router's tables fill
// only through script calls. A message type is registered with the engine while at least one
// subscriber entry of its id exists. If the engine destroys the router, the next use makes a
// new one with empty tables.
//
// Message ids cross into the engine as text in one format: 32 lower-case hex digits ("N").
// Main thread only.

#include <cstdint>
#include "Platform/ClassLibrary/Guid.h"
#include "Platform/ClassLibrary/List.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/KelvoEvent.h"
#include "scriptapi/core/Object.h"

namespace KelvoEngine::Networking::PlayerConnection
{
using ByteArray = managed::Array<uint8_t>;

// The transport under the router; slot order as declared.
class IPlayerConnectionTransport : public managed::Interface
{
    KELVO_INTERFACE(IPlayerConnectionTransport)
public:
    virtual void Initialize() = 0;
    virtual void DisconnectAll() = 0;
    virtual void SendMessage(System::Guid messageId, managed::Ref<ByteArray> data, int32_t playerId) = 0;
    virtual bool TrySendMessage(System::Guid messageId, managed::Ref<ByteArray> data, int32_t playerId) = 0;
    virtual void PollInternal() = 0;
    virtual void RegisterInternal(System::Guid messageId) = 0;
    virtual void UnregisterInternal(System::Guid messageId) = 0;
    virtual bool IsConnected() = 0;
};

// One delivered message.
class ConnectionMessage : public System::Object
{
    KELVO_CLASS(ConnectionMessage, System::Object)
public:
    int32_t peerId = 0;
    managed::Ref<ByteArray> payload; // null for an empty payload
};

class ConnectionMessageEvent : public Events::KelvoEvent<managed::Ref<ConnectionMessage>>
{
    KELVO_CLASS(ConnectionMessageEvent, Events::KelvoEvent<managed::Ref<ConnectionMessage>>)
};

class PeerEvent : public Events::KelvoEvent<int32_t>
{
    KELVO_CLASS(PeerEvent, Events::KelvoEvent<int32_t>)
};

using MessageCallback = Events::KelvoAction<managed::Ref<ConnectionMessage>>;
using PeerCallback = Events::KelvoAction<int32_t>;

// The subscribers of one message type.
class MessageTypeEntry : public System::Object
{
    KELVO_CLASS(MessageTypeEntry, System::Object)
public:
    void Ctor();
    System::Guid get_TypeId() const;
    void set_TypeId(const System::Guid& value);

    managed::Ref<System::String> m_TypeIdText;
    int32_t useCount = 0;
    managed::Ref<ConnectionMessageEvent> received;
};

class ConnectionSubscribers : public System::Object
{
    KELVO_CLASS(ConnectionSubscribers, System::Object)
public:
    void Ctor();
    // The first entry of the id, its count raised; a new entry with count 1 when there is none.
    managed::Ref<ConnectionMessageEvent> AcquireEntry(const System::Guid& messageId);
    // The first entry of the id loses the callback and one count, and goes at 0 or less.
    void ReleaseEntry(const System::Guid& messageId, const managed::Ref<MessageCallback>& callback);
    bool HasEntry(const System::Guid& messageId) const;
    // Raises every entry of the id, in list order, with one message; logs an error when no
    // entry has the id.
    void Dispatch(const System::Guid& messageId, const managed::Ref<ByteArray>& payload, int32_t peerId);

    managed::Ref<System::Collections::Generic::List<managed::Ref<MessageTypeEntry>>> messageTypes;
    managed::Ref<PeerEvent> peerConnected;
    managed::Ref<PeerEvent> peerDisconnected;
};

class PlayerConnection : public ScriptableObject
{
    KELVO_CLASS(PlayerConnection, ScriptableObject)
public:
    void Ctor();

    // The router; made (again) when there is none or the engine destroyed it.
    static managed::Ref<PlayerConnection> get_Current();
    static managed::Ref<PlayerConnection> CreateSingleton();
    // The transport to use: the override, else a new engine transport.
    static managed::Ref<IPlayerConnectionTransport> GetTransport();
    static void SetTransportOverride(const managed::Ref<IPlayerConnectionTransport>& transport);

    bool get_connected();
    // The first enable initializes the transport; later ones do nothing.
    void OnEnable();

    // ArgumentException for the empty GUID. The first entry of an id registers it with the
    // engine.
    void Subscribe(const System::Guid& messageId, const managed::Ref<MessageCallback>& callback);
    // The last entry of an id unregisters it (also when the id was never subscribed).
    void Unsubscribe(const System::Guid& messageId, const managed::Ref<MessageCallback>& callback);
    // Called at once for every connected peer, in connection order, then on every connect.
    void SubscribeConnected(const managed::Ref<PeerCallback>& callback);
    void SubscribeDisconnected(const managed::Ref<PeerCallback>& callback);
    // To every peer (peer 0); ArgumentException for the empty GUID.
    void SendToAll(const System::Guid& messageId, const managed::Ref<ByteArray>& data);
    bool TrySendToAll(const System::Guid& messageId, const managed::Ref<ByteArray>& data);
    // Polls the transport until a message of the id arrives or the timeout (milliseconds of
    // the clock) has passed, resting up to a millisecond between polls; whether one arrived.
    bool WaitForMessage(const System::Guid& messageId, int32_t timeout);
    void DisconnectPeers();

    // ---- entries the engine calls by name
    // OverflowException for a size above 2^31 - 1; size 0 delivers a null payload.
    static void MessageCallbackInternal(void* data, uint64_t size, uint64_t peerId, managed::Ref<System::String> messageId);
    static void ConnectedCallbackInternal(int32_t peerId);
    static void DisconnectedCallback(int32_t peerId);

    managed::Ref<ConnectionSubscribers> m_Subscribers;
    managed::Ref<System::Collections::Generic::List<int32_t>> m_ConnectedPeers;
    bool m_Started = false;
};

namespace PlayerConnectionDetail
{
// The one text form of message ids at the engine boundary.
managed::Ref<System::String> GuidText(const System::Guid& id);
// ArgumentException (with the parameter's name) for the empty GUID.
void CheckNotEmpty(const System::Guid& id);
}
}

namespace KelvoEngine
{
// The engine's transport: every member forwards to the internal call of its name.
class PlayerConnectionInternal : public System::Object, public Networking::PlayerConnection::IPlayerConnectionTransport
{
    KELVO_CLASS(PlayerConnectionInternal, System::Object)
public:
    void Initialize() override;
    void DisconnectAll() override;
    // ArgumentException for the empty GUID, before the engine is called.
    void SendMessage(System::Guid messageId, managed::Ref<Networking::PlayerConnection::ByteArray> data, int32_t playerId) override;
    bool TrySendMessage(System::Guid messageId, managed::Ref<Networking::PlayerConnection::ByteArray> data, int32_t playerId) override;
    void PollInternal() override;
    void RegisterInternal(System::Guid messageId) override;
    void UnregisterInternal(System::Guid messageId) override;
    // False in this player.
    bool IsConnected() override;
};
}
