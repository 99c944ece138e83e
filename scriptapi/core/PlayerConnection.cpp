#include "scriptapi/core/PlayerConnection.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include "Platform/ClassLibrary/DateTime.h"
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Static.h"
#include "scriptapi/core/Debug.h"

namespace KelvoEngine::Networking::PlayerConnection
{
namespace PlayerConnectionScript
{
struct Statics
{
    managed::Ref<IPlayerConnectionTransport> transportOverride;
    managed::Ref<PlayerConnection> current;
};
managed::Static<Statics> s_PlayerConnection;

constexpr const char* kEmptyIdMessage = "Cannot be empty Guid";
constexpr const char* kNoSubscriberMessage = "No actions found for messageId: ";
// The largest payload a byte array holds.
constexpr uint64_t kMaxPayloadSize = 0x7FFFFFFFu;
// How long WaitForMessage rests between polls of a transport that delivered nothing.
constexpr std::chrono::microseconds kPollRest{500};
}

managed::Ref<System::String> PlayerConnectionDetail::GuidText(const System::Guid& id)
{
    return id.ToString(managed::Str("N"));
}

void PlayerConnectionDetail::CheckNotEmpty(const System::Guid& id)
{
    if (id == System::Guid::Empty())
        managed::Raise<System::ArgumentException>(managed::Str(PlayerConnectionScript::kEmptyIdMessage), managed::Str("messageId"));
}

// ---- MessageTypeEntry

void MessageTypeEntry::Ctor()
{
    received = managed::New<ConnectionMessageEvent>();
}

System::Guid MessageTypeEntry::get_TypeId() const
{
    return System::Guid::Parse(m_TypeIdText);
}

void MessageTypeEntry::set_TypeId(const System::Guid& value)
{
    m_TypeIdText = PlayerConnectionDetail::GuidText(value);
}

// ---- ConnectionSubscribers

void ConnectionSubscribers::Ctor()
{
    messageTypes = managed::New<System::Collections::Generic::List<managed::Ref<MessageTypeEntry>>>();
    peerConnected = managed::New<PeerEvent>();
    peerDisconnected = managed::New<PeerEvent>();
}

managed::Ref<ConnectionMessageEvent> ConnectionSubscribers::AcquireEntry(const System::Guid& messageId)
{
    for (int32_t i = 0; i < messageTypes->get_Count(); ++i)
    {
        managed::Ref<MessageTypeEntry> entry = messageTypes->get_Item(i);
        if (entry->get_TypeId() == messageId)
        {
            ++entry->useCount;
            return entry->received;
        }
    }
    managed::Ref<MessageTypeEntry> entry = managed::New<MessageTypeEntry>();
    entry->set_TypeId(messageId);
    entry->useCount = 1;
    messageTypes->Add(entry);
    return entry->received;
}

void ConnectionSubscribers::ReleaseEntry(const System::Guid& messageId, const managed::Ref<MessageCallback>& callback)
{
    for (int32_t i = 0; i < messageTypes->get_Count(); ++i)
    {
        managed::Ref<MessageTypeEntry> entry = messageTypes->get_Item(i);
        if (entry->get_TypeId() != messageId)
            continue;
        --entry->useCount;
        entry->received->RemoveListener(callback);
        if (entry->useCount <= 0)
            messageTypes->Remove(entry);
        return;
    }
}

bool ConnectionSubscribers::HasEntry(const System::Guid& messageId) const
{
    for (int32_t i = 0; i < messageTypes->get_Count(); ++i)
        if (messageTypes->get_Item(i)->get_TypeId() == messageId)
            return true;
    return false;
}

void ConnectionSubscribers::Dispatch(const System::Guid& messageId, const managed::Ref<ByteArray>& payload, int32_t peerId)
{
    // The entries of the id as they are now: a callback that subscribes or unsubscribes
    // changes the list for the next message, not under this walk.
    std::vector<managed::Ref<MessageTypeEntry>> selected;
    for (int32_t i = 0; i < messageTypes->get_Count(); ++i)
        if (messageTypes->get_Item(i)->get_TypeId() == messageId)
            selected.push_back(messageTypes->get_Item(i));
    if (selected.empty())
    {
        Debug::LogError(System::String::Concat(managed::Str(PlayerConnectionScript::kNoSubscriberMessage), PlayerConnectionDetail::GuidText(messageId)));
        return;
    }
    managed::Ref<ConnectionMessage> message = managed::New<ConnectionMessage>();
    message->peerId = peerId;
    message->payload = payload;
    for (const managed::Ref<MessageTypeEntry>& entry : selected)
        entry->received->Invoke(message);
}

// ---- PlayerConnection

void PlayerConnection::Ctor()
{
    m_Subscribers = managed::New<ConnectionSubscribers>();
    m_ConnectedPeers = managed::New<System::Collections::Generic::List<int32_t>>();
}

managed::Ref<PlayerConnection> PlayerConnection::get_Current()
{
    managed::Ref<PlayerConnection> current = PlayerConnectionScript::s_PlayerConnection->current;
    if (current != nullptr)
        return current;
    return CreateSingleton();
}

managed::Ref<PlayerConnection> PlayerConnection::CreateSingleton()
{
    managed::Ref<PlayerConnection> created = ScriptableObject::CreateInstance<PlayerConnection>();
    PlayerConnectionScript::s_PlayerConnection->current = created;
    created->set_hideFlags(HideFlags::HideAndDontSave);
    return created;
}

managed::Ref<IPlayerConnectionTransport> PlayerConnection::GetTransport()
{
    managed::Ref<IPlayerConnectionTransport> transport = PlayerConnectionScript::s_PlayerConnection->transportOverride;
    if (!transport.IsNull())
        return transport;
    return managed::Ref<IPlayerConnectionTransport>(managed::New<PlayerConnectionInternal>());
}

void PlayerConnection::SetTransportOverride(const managed::Ref<IPlayerConnectionTransport>& transport)
{
    PlayerConnectionScript::s_PlayerConnection->transportOverride = transport;
}

bool PlayerConnection::get_connected()
{
    return GetTransport()->IsConnected();
}

void PlayerConnection::OnEnable()
{
    if (m_Started)
        return;
    m_Started = true;
    GetTransport()->Initialize();
}

void PlayerConnection::Subscribe(const System::Guid& messageId, const managed::Ref<MessageCallback>& callback)
{
    PlayerConnectionDetail::CheckNotEmpty(messageId);
    if (!m_Subscribers->HasEntry(messageId))
        GetTransport()->RegisterInternal(messageId);
    m_Subscribers->AcquireEntry(messageId)->AddListener(callback);
}

void PlayerConnection::Unsubscribe(const System::Guid& messageId, const managed::Ref<MessageCallback>& callback)
{
    m_Subscribers->ReleaseEntry(messageId, callback);
    if (!m_Subscribers->HasEntry(messageId))
        GetTransport()->UnregisterInternal(messageId);
}

void PlayerConnection::SubscribeConnected(const managed::Ref<PeerCallback>& callback)
{
    for (int32_t i = 0; i < m_ConnectedPeers->get_Count(); ++i)
        callback->Invoke(m_ConnectedPeers->get_Item(i));
    m_Subscribers->peerConnected->AddListener(callback);
}

void PlayerConnection::SubscribeDisconnected(const managed::Ref<PeerCallback>& callback)
{
    m_Subscribers->peerDisconnected->AddListener(callback);
}

void PlayerConnection::SendToAll(const System::Guid& messageId, const managed::Ref<ByteArray>& data)
{
    PlayerConnectionDetail::CheckNotEmpty(messageId);
    GetTransport()->SendMessage(messageId, data, 0);
}

bool PlayerConnection::TrySendToAll(const System::Guid& messageId, const managed::Ref<ByteArray>& data)
{
    PlayerConnectionDetail::CheckNotEmpty(messageId);
    return GetTransport()->TrySendMessage(messageId, data, 0);
}

bool PlayerConnection::WaitForMessage(const System::Guid& messageId, int32_t timeout)
{
    auto arrived = std::make_shared<bool>(false);
    managed::Ref<MessageCallback> callback = managed::BindFunctor<MessageCallback>([arrived](managed::Ref<ConnectionMessage>) { *arrived = true; });
    const System::DateTime start = System::DateTime::get_Now();
    Subscribe(messageId, callback);
    for (;;)
    {
        const double elapsed = (System::DateTime::get_Now() - start).get_TotalMilliseconds();
        if (!(elapsed < timeout) || *arrived)
            break;
        GetTransport()->PollInternal();
        if (!*arrived)
            std::this_thread::sleep_for(PlayerConnectionScript::kPollRest);
    }
    Unsubscribe(messageId, callback);
    return *arrived;
}

void PlayerConnection::DisconnectPeers()
{
    GetTransport()->DisconnectAll();
}

void PlayerConnection::MessageCallbackInternal(void* data, uint64_t size, uint64_t peerId, managed::Ref<System::String> messageId)
{
    managed::Ref<ByteArray> payload;
    if (size > PlayerConnectionScript::kMaxPayloadSize)
        managed::Raise<System::OverflowException>();
    if (size != 0)
    {
        payload = managed::NewArray<uint8_t>(static_cast<int32_t>(size));
        std::memcpy(payload->Data(), data, static_cast<size_t>(size));
    }
    managed::Ref<PlayerConnection> current = get_Current();
    current->m_Subscribers->Dispatch(System::Guid::Parse(messageId), payload, static_cast<int32_t>(static_cast<uint32_t>(peerId)));
}

void PlayerConnection::ConnectedCallbackInternal(int32_t peerId)
{
    managed::Ref<PlayerConnection> current = get_Current();
    current->m_ConnectedPeers->Add(peerId);
    current->m_Subscribers->peerConnected->Invoke(peerId);
}

void PlayerConnection::DisconnectedCallback(int32_t peerId)
{
    managed::Ref<PlayerConnection> current = get_Current();
    current->m_ConnectedPeers->Remove(peerId);
    current->m_Subscribers->peerDisconnected->Invoke(peerId);
}
}

namespace KelvoEngine
{
using Networking::PlayerConnection::PlayerConnectionDetail::GuidText;

void PlayerConnectionInternal::Initialize()
{
    KELVO_ICALL(void(), "KelvoEngine.PlayerConnectionInternal::Initialize()")();
}

void PlayerConnectionInternal::DisconnectAll()
{
    KELVO_ICALL(void(), "KelvoEngine.PlayerConnectionInternal::DisconnectAll()")();
}

void PlayerConnectionInternal::SendMessage(System::Guid messageId, managed::Ref<Networking::PlayerConnection::ByteArray> data, int32_t playerId)
{
    Networking::PlayerConnection::PlayerConnectionDetail::CheckNotEmpty(messageId);
    KELVO_ICALL(void(System::String*, System::Object*, int32_t), "KelvoEngine.PlayerConnectionInternal::SendMessage(System.String,System.Byte[],System.Int32)")(
        GuidText(messageId).Get(), data.GetObject(), playerId);
}

bool PlayerConnectionInternal::TrySendMessage(System::Guid messageId, managed::Ref<Networking::PlayerConnection::ByteArray> data, int32_t playerId)
{
    Networking::PlayerConnection::PlayerConnectionDetail::CheckNotEmpty(messageId);
    return KELVO_ICALL(int32_t(System::String*, System::Object*, int32_t),
               "KelvoEngine.PlayerConnectionInternal::TrySendMessage(System.String,System.Byte[],System.Int32)")(GuidText(messageId).Get(), data.GetObject(), playerId) != 0;
}

void PlayerConnectionInternal::PollInternal()
{
    KELVO_ICALL(void(), "KelvoEngine.PlayerConnectionInternal::PollInternal()")();
}

void PlayerConnectionInternal::RegisterInternal(System::Guid messageId)
{
    KELVO_ICALL(void(System::String*), "KelvoEngine.PlayerConnectionInternal::RegisterInternal(System.String)")(GuidText(messageId).Get());
}

void PlayerConnectionInternal::UnregisterInternal(System::Guid messageId)
{
    KELVO_ICALL(void(System::String*), "KelvoEngine.PlayerConnectionInternal::UnregisterInternal(System.String)")(GuidText(messageId).Get());
}

bool PlayerConnectionInternal::IsConnected()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.PlayerConnectionInternal::IsConnected()")() != 0;
}
}

KELVO_REFLECT(KelvoEngine::Networking::PlayerConnection::IPlayerConnectionTransport)
{
    KELVO_METHOD(Initialize);
    KELVO_METHOD(DisconnectAll);
    KELVO_METHOD(SendMessage);
    KELVO_METHOD(TrySendMessage);
    KELVO_METHOD(PollInternal);
    KELVO_METHOD(RegisterInternal);
    KELVO_METHOD(UnregisterInternal);
    KELVO_METHOD(IsConnected);
}
KELVO_REFLECT(KelvoEngine::Networking::PlayerConnection::ConnectionMessage)
{
    KELVO_FIELD(peerId);
    KELVO_FIELD(payload);
}
KELVO_REFLECT(KelvoEngine::Networking::PlayerConnection::ConnectionMessageEvent) {}
KELVO_REFLECT(KelvoEngine::Networking::PlayerConnection::PeerEvent) {}
KELVO_REFLECT(KelvoEngine::Networking::PlayerConnection::MessageTypeEntry)
{
    KELVO_FIELD(m_TypeIdText).Private();
    KELVO_FIELD(useCount);
    KELVO_FIELD(received);
}
KELVO_REFLECT(KelvoEngine::Networking::PlayerConnection::ConnectionSubscribers)
{
    KELVO_FIELD(messageTypes);
    KELVO_FIELD(peerConnected);
    KELVO_FIELD(peerDisconnected);
}
KELVO_REFLECT(KelvoEngine::Networking::PlayerConnection::PlayerConnection)
{
    KELVO_FIELD(m_Subscribers).Private();
    KELVO_FIELD(m_ConnectedPeers).Private();
    KELVO_FIELD(m_Started).Private();
    KELVO_METHOD(MessageCallbackInternal).Private();
    KELVO_METHOD(ConnectedCallbackInternal).Private();
    KELVO_METHOD(DisconnectedCallback).Private();
}
KELVO_REFLECT(KelvoEngine::PlayerConnectionInternal)
{
    c.Interface<KelvoEngine::Networking::PlayerConnection::IPlayerConnectionTransport>();
}
