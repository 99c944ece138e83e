// An engine event in a script's fields: the serializer writes and reads its stored listeners
// through the field commands and converters, runs their callbacks, and the event read back
// works.

#include "Runtime/Mono/Tests/ManagedFieldTestSupport.h"
#include "scriptapi/core/KelvoEvent.h"

namespace EventTransferTests
{
using namespace KelvoEngine::Events;

class Clicker : public System::Object
{
    KELVO_CLASS(Clicker, System::Object)
public:
    Ref<KelvoEvent<>> clicked;
    int32_t after = 0;
};

Ref<PersistentCall> StoredCall(const char* method, PersistentListenerMode mode, KelvoEventCallState state)
{
    Ref<PersistentCall> call = managed::New<PersistentCall>();
    call->m_MethodName = managed::Str(method);
    call->m_Mode = mode;
    call->m_CallState = state;
    return call;
}
}

KELVO_REFLECT_AS_IN(EventTransferTests::Clicker, "", "Clicker", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(clicked);
    KELVO_FIELD(after);
}

TEST_F(ManagedFieldTransferTests, AnEventKeepsItsStoredListenersThroughAWriteAndARead)
{
    using namespace EventTransferTests;
    Ref<Clicker> source = managed::New<Clicker>();
    source->clicked = managed::New<KelvoEvent<>>();
    Ref<PersistentCall> open = StoredCall("Open", PersistentListenerMode::Int, KelvoEventCallState::EditorAndRuntime);
    open->m_Arguments->m_IntArgument = 5;
    open->m_Arguments->m_ObjectArgumentAssemblyTypeName = managed::Str("Game.Door, Game, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null");
    source->clicked->m_PersistentCalls->m_Calls->Add(open);
    source->clicked->m_PersistentCalls->m_Calls->Add(StoredCall("Close", PersistentListenerMode::Void, KelvoEventCallState::Off));
    source->after = 7;
    const std::vector<uint8_t> bytes = Write(source);
    EXPECT_EQ("Game.Door, Game", open->m_Arguments->get_objectArgumentAssemblyTypeName()->ToUtf8()) << "trimmed before writing";

    Ref<Clicker> back = managed::New<Clicker>();
    ASSERT_TRUE(Read(back, bytes));
    ASSERT_FALSE(back->clicked.IsNull());
    ASSERT_EQ(2, back->clicked->GetPersistentEventCount());
    Ref<PersistentCall> first = back->clicked->m_PersistentCalls->GetListener(0);
    Ref<PersistentCall> second = back->clicked->m_PersistentCalls->GetListener(1);
    EXPECT_EQ("Open", first->get_methodName()->ToUtf8());
    EXPECT_EQ(PersistentListenerMode::Int, first->get_mode());
    EXPECT_EQ(KelvoEventCallState::EditorAndRuntime, first->m_CallState);
    EXPECT_EQ(5, first->get_arguments()->get_intArgument());
    EXPECT_EQ("Game.Door, Game", first->get_arguments()->get_objectArgumentAssemblyTypeName()->ToUtf8());
    EXPECT_EQ("Close", back->clicked->GetPersistentMethodName(1)->ToUtf8());
    EXPECT_EQ(KelvoEventCallState::Off, second->m_CallState);
    EXPECT_TRUE(back->clicked->m_CallsDirty);
    EXPECT_EQ(7, back->after);

    // The event read back raises: its stored listeners have no target and are left out.
    int32_t calls = 0;
    back->clicked->AddListener(managed::BindFunctor<KelvoAction<>>([&calls]() { ++calls; }));
    back->clicked->Invoke();
    EXPECT_EQ(1, calls);
}
