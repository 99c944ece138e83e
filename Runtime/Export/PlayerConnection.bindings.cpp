// Internal-call bodies of KelvoEngine.PlayerConnectionInternal. This player has no editor or
// profiler connection: the calls convert their texts and do nothing; nothing is connected
// and no message is ever sent.

#include <cstdint>
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"

namespace PlayerConnectionBindings
{
int32_t IsConnected()
{
    return 0;
}

void Initialize() {}

void RegisterInternal(System::Object* messageId)
{
    Scripting::ScriptingStringMarshaller id(messageId);
    (void)id.Get();
}

void UnregisterInternal(System::Object* messageId)
{
    RegisterInternal(messageId);
}

void SendMessageBody(System::Object* messageId, System::Object*, int32_t)
{
    RegisterInternal(messageId);
}

int32_t TrySendMessage(System::Object* messageId, System::Object*, int32_t)
{
    RegisterInternal(messageId);
    return 0;
}

void PollInternal() {}

void DisconnectAll() {}
}

KELVO_BINDING("KelvoEngine.PlayerConnectionInternal", "IsConnected", PlayerConnectionBindings::IsConnected);
KELVO_BINDING("KelvoEngine.PlayerConnectionInternal", "Initialize", PlayerConnectionBindings::Initialize);
KELVO_BINDING("KelvoEngine.PlayerConnectionInternal", "RegisterInternal", PlayerConnectionBindings::RegisterInternal);
KELVO_BINDING("KelvoEngine.PlayerConnectionInternal", "UnregisterInternal", PlayerConnectionBindings::UnregisterInternal);
KELVO_BINDING("KelvoEngine.PlayerConnectionInternal", "SendMessage", PlayerConnectionBindings::SendMessageBody);
KELVO_BINDING("KelvoEngine.PlayerConnectionInternal", "TrySendMessage", PlayerConnectionBindings::TrySendMessage);
KELVO_BINDING("KelvoEngine.PlayerConnectionInternal", "PollInternal", PlayerConnectionBindings::PollInternal);
KELVO_BINDING("KelvoEngine.PlayerConnectionInternal", "DisconnectAll", PlayerConnectionBindings::DisconnectAll);
