// Engine events: runtime and stored listeners, the call objects, binding of stored listeners,
// the generic events and their closed forms.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Color.h"
#include "scriptapi/core/KelvoEvent.h"
#include "scriptapi/core/Vector.h"

namespace EventTestsDetail
{
using managed::Ref;
using namespace KelvoEngine::Events;
constexpr const char* kImage = "ScriptApiEvents.Tests.dll";

std::vector<std::string> g_Calls;
void Record(const std::string& text)
{
    g_Calls.push_back(text);
}

int64_t g_Native = 0; // what live test objects point at

// A distinct 4-byte value type and a 56-byte one.
struct Tag4
{
    KELVO_STRUCT(Tag4)
    int32_t value = 0;
};
struct Big56
{
    KELVO_STRUCT(Big56)
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0;
};
static_assert(sizeof(Tag4) == 4 && sizeof(Big56) == 56);

class Other : public KelvoEngine::Object
{
    KELVO_CLASS(Other, KelvoEngine::Object)
};

class BaseListener : public KelvoEngine::Object
{
    KELVO_CLASS(BaseListener, KelvoEngine::Object)
public:
    void OnlyOnBase() { Record(label + " base"); }
    void Either(int32_t value) { Record(label + " base int " + std::to_string(value)); }
    std::string label;
};

class Listener : public BaseListener
{
    KELVO_CLASS(Listener, BaseListener)
public:
    void Ping() { Record(label); }
    void OnInt(int32_t value) { Record(label + " int " + std::to_string(value)); }
    void OnLong(int64_t value) { Record(label + " long " + std::to_string(value)); }
    void OnFloat(float value) { Record(label + " float " + std::to_string(value)); }
    void OnBool(bool value) { Record(label + (value ? " true" : " false")); }
    void OnString(Ref<System::String> value) { Record(label + " string " + (value.IsNull() ? "null" : value->ToUtf8())); }
    void OnObject(Ref<KelvoEngine::Object> value) { Record(label + " object " + Describe(value)); }
    void OnListener(Ref<Listener> value) { Record(label + " listener " + Describe(value)); }
    void Either(Ref<System::Object> value) { Record(label + " derived object"); }
    void Secret() { Record(label + " secret"); }
    static void Shared() { Record("shared"); }
    void Throw() { managed::Raise<System::InvalidOperationException>("listener failed"); }
    void OnPair(Ref<System::String> text, bool flag) { Record(label + " pair " + text->ToUtf8() + (flag ? " true" : " false")); }
    void OnTag(Tag4 tag) { Record(label + " tag " + std::to_string(tag.value)); }
    void OnBig(Big56 big) { Record(label + " big " + std::to_string(big.g)); }

    static std::string Describe(const Ref<KelvoEngine::Object>& value)
    {
        if (value.IsNull())
            return "null";
        Listener* listener = dynamic_cast<Listener*>(value.Get());
        return listener != nullptr ? listener->label : "other";
    }
};

// A script's own events over closed forms.
class VoidEvent : public KelvoEvent<>
{
    KELVO_CLASS(VoidEvent, KelvoEvent<>)
};
class BoolEvent : public KelvoEvent<bool>
{
    KELVO_CLASS(BoolEvent, KelvoEvent<bool>)
};

Ref<Listener> MakeListener(const std::string& label)
{
    Ref<Listener> listener = managed::New<Listener>();
    listener->label = label;
    listener->m_CachedPtr = &g_Native;
    return listener;
}

Ref<PersistentCall> Stored(const Ref<KelvoEngine::Object>& target, const char* method, PersistentListenerMode mode)
{
    Ref<PersistentCall> call = managed::New<PersistentCall>();
    call->m_Target = target;
    call->m_MethodName = managed::Str(method);
    call->m_Mode = mode;
    return call;
}

void AddStored(KelvoEventBase* event, const Ref<PersistentCall>& call)
{
    event->m_PersistentCalls->m_Calls->Add(call);
    event->DirtyPersistentCalls();
}

Ref<KelvoAction<>> BindAction(const Ref<Listener>& listener, void (Listener::*method)())
{
    return managed::Bind<KelvoAction<>>(listener, method);
}

Ref<KelvoAction<>> Functor(const std::string& text)
{
    return managed::BindFunctor<KelvoAction<>>([text]() { Record(text); });
}

std::vector<std::string> TakeCalls()
{
    std::vector<std::string> calls;
    calls.swap(g_Calls);
    return calls;
}

using Strings = std::vector<std::string>;
}

KELVO_REFLECT_IN(EventTestsDetail::Tag4, EventTestsDetail::kImage)
{
    KELVO_FIELD(value);
}
KELVO_REFLECT_IN(EventTestsDetail::Big56, EventTestsDetail::kImage)
{
    KELVO_FIELD(a);
    KELVO_FIELD(g);
}
KELVO_REFLECT_IN(EventTestsDetail::Other, EventTestsDetail::kImage) {}
KELVO_REFLECT_IN(EventTestsDetail::BaseListener, EventTestsDetail::kImage)
{
    KELVO_METHOD(OnlyOnBase);
    KELVO_METHOD(Either);
}
KELVO_REFLECT_IN(EventTestsDetail::Listener, EventTestsDetail::kImage)
{
    KELVO_METHOD(Ping);
    KELVO_METHOD(OnInt);
    KELVO_METHOD(OnLong);
    KELVO_METHOD(OnFloat);
    KELVO_METHOD(OnBool);
    KELVO_METHOD(OnString);
    KELVO_METHOD(OnObject);
    KELVO_METHOD(OnListener);
    KELVO_METHOD(Either);
    KELVO_METHOD(Secret).Private();
    KELVO_METHOD(Shared);
    KELVO_METHOD(Throw);
    KELVO_METHOD(OnPair);
    KELVO_METHOD(OnTag);
    KELVO_METHOD(OnBig);
}
KELVO_REFLECT_IN(EventTestsDetail::VoidEvent, EventTestsDetail::kImage)
{
    c.Serializable();
}
KELVO_REFLECT_IN(EventTestsDetail::BoolEvent, EventTestsDetail::kImage)
{
    c.Serializable();
}

namespace EventTestsDetail
{
class EventTests : public ::testing::Test
{
protected:
    void SetUp() override { g_Calls.clear(); }
    void TearDown() override { g_Calls.clear(); }
};

// ---- order and changes during a raise

TEST_F(EventTests, StoredListenersRunFirstInStoredOrderThenRuntimeOnes)
{
    Ref<VoidEvent> event = managed::New<VoidEvent>();
    Ref<Listener> a = MakeListener("a");
    Ref<Listener> b = MakeListener("b");
    event->AddListener(Functor("runtime"));
    AddStored(event.Get(), Stored(b, "Ping", PersistentListenerMode::Void));
    AddStored(event.Get(), Stored(a, "Ping", PersistentListenerMode::Void));
    event->Invoke();
    EXPECT_EQ((Strings{"b", "a", "runtime"}), TakeCalls());
    EXPECT_EQ(2, event->GetPersistentEventCount());
}

TEST_F(EventTests, ACallbackAddedTwiceRunsTwiceAndOneRemovalRemovesBoth)
{
    Ref<VoidEvent> event = managed::New<VoidEvent>();
    Ref<Listener> a = MakeListener("a");
    event->AddListener(BindAction(a, &Listener::Ping));
    event->AddListener(Functor("other"));
    event->AddListener(BindAction(a, &Listener::Ping));
    event->Invoke();
    EXPECT_EQ((Strings{"a", "other", "a"}), TakeCalls());
    // Another delegate object over the same target and method.
    event->RemoveListener(BindAction(a, &Listener::Ping));
    event->Invoke();
    EXPECT_EQ((Strings{"other"}), TakeCalls());
}

TEST_F(EventTests, ChangesDuringAPassShowInTheNextPass)
{
    Ref<VoidEvent> event = managed::New<VoidEvent>();
    Ref<KelvoAction<>> late = Functor("late");
    Ref<KelvoAction<>> second = Functor("second");
    Ref<KelvoAction<>> first = managed::BindFunctor<KelvoAction<>>([event, late, second]() {
        Record("first");
        event->RemoveListener(second);
        event->AddListener(late);
    });
    event->AddListener(first);
    event->AddListener(second);
    event->Invoke();
    EXPECT_EQ((Strings{"first", "second"}), TakeCalls()) << "removed during the pass, still runs in it; added, not yet";
    event->RemoveListener(first);
    event->Invoke();
    EXPECT_EQ((Strings{"late"}), TakeCalls());
}

TEST_F(EventTests, ANestedRaiseAfterAChangeRebuildsTheListInPlaceAndTheOuterPassGoesOnAtItsIndex)
{
    Ref<VoidEvent> event = managed::New<VoidEvent>();
    Ref<KelvoAction<>> second = Functor("second");
    Ref<KelvoAction<>> third = Functor("third");
    bool nested = false;
    Ref<KelvoAction<>> first = managed::BindFunctor<KelvoAction<>>([event, second, &nested]() {
        Record("first");
        if (nested)
            return;
        nested = true;
        event->RemoveListener(second);
        event->Invoke();
    });
    event->AddListener(first);
    event->AddListener(second);
    event->AddListener(third);
    const CallList* merged = event->PrepareInvoke().Get();
    event->Invoke();
    // The nested pass runs over [first, third]; the outer one goes on at index 1 of that list.
    EXPECT_EQ((Strings{"first", "first", "third", "third"}), TakeCalls());
    EXPECT_EQ(merged, event->PrepareInvoke().Get()) << "one merged list for the event's life";
}

// ---- targets, static methods, exceptions

TEST_F(EventTests, DestroyedTargetsAreSkippedButStayStaticListenersAlwaysRun)
{
    Ref<VoidEvent> event = managed::New<VoidEvent>();
    Ref<Listener> a = MakeListener("a");
    event->AddListener(BindAction(a, &Listener::Ping));
    event->AddListener(managed::Bind<KelvoAction<>>(&Listener::Shared));
    a->m_CachedPtr = nullptr;
    event->Invoke();
    event->Invoke();
    EXPECT_EQ((Strings{"shared", "shared"}), TakeCalls());
    a->m_CachedPtr = &g_Native;
    event->Invoke();
    EXPECT_EQ((Strings{"a", "shared"}), TakeCalls()) << "the listener stayed in the list";
}

TEST_F(EventTests, AThrowingListenerEndsThePassAndItsExceptionReachesTheCallerUnchanged)
{
    Ref<VoidEvent> event = managed::New<VoidEvent>();
    Ref<Listener> a = MakeListener("a");
    Ref<System::Exception> thrown = managed::New<System::InvalidOperationException>("boom");
    event->AddListener(Functor("before"));
    event->AddListener(managed::BindFunctor<KelvoAction<>>([thrown]() { managed::Throw(thrown); }));
    event->AddListener(Functor("after"));
    try
    {
        event->Invoke();
        FAIL() << "no exception";
    }
    catch (managed::Catch<System::InvalidOperationException> e)
    {
        EXPECT_EQ(thrown.Get(), e.Get().Get());
    }
    EXPECT_EQ((Strings{"before"}), TakeCalls());
}

// ---- binding stored listeners

TEST_F(EventTests, CallStateAndModeDecideWhetherAStoredListenerBinds)
{
    struct Case
    {
        int32_t state;
        int32_t mode;
        bool binds;
    } cases[] = {{0, 1, false}, {1, 1, true}, {2, 1, true}, {2, 7, false}, {2, -1, false}};
    Ref<Listener> a = MakeListener("a");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.mode));
        Ref<VoidEvent> event = managed::New<VoidEvent>();
        Ref<PersistentCall> call = Stored(a, "Ping", static_cast<PersistentListenerMode>(c.mode));
        call->m_CallState = static_cast<KelvoEventCallState>(c.state);
        EXPECT_EQ(c.binds, !call->GetRuntimeCall(event).IsNull());
        EXPECT_TRUE(call->GetRuntimeCall(Ref<KelvoEventBase>()).IsNull());
    }
}

TEST_F(EventTests, CachedArgumentsAreReplayedWhateverTheEventPasses)
{
    Ref<Listener> a = MakeListener("a");
    Ref<KelvoEvent<int32_t>> event = managed::New<KelvoEvent<int32_t>>();
    Ref<PersistentCall> call = Stored(a, "OnInt", PersistentListenerMode::Int);
    call->m_Arguments->m_IntArgument = 5;
    AddStored(event.Get(), call);
    Ref<PersistentCall> text = Stored(a, "OnString", PersistentListenerMode::String);
    text->m_Arguments->m_StringArgument = managed::Str("kept");
    AddStored(event.Get(), text);
    Ref<PersistentCall> flag = Stored(a, "OnBool", PersistentListenerMode::Bool);
    flag->m_Arguments->m_BoolArgument = true;
    AddStored(event.Get(), flag);
    Ref<PersistentCall> number = Stored(a, "OnFloat", PersistentListenerMode::Float);
    number->m_Arguments->m_FloatArgument = 0.5f;
    AddStored(event.Get(), number);
    event->Invoke(9);
    EXPECT_EQ((Strings{"a int 5", "a string kept", "a true", "a float 0.500000"}), TakeCalls());
    // The object-array path replays the stored argument as well.
    Ref<BaseInvokableCall> bound = call->GetRuntimeCall(event);
    bound->Invoke(managed::NewArray<Ref<System::Object>>({managed::Box(int32_t(9))}));
    bound->Invoke(managed::NewArray<Ref<System::Object>>(0));
    EXPECT_EQ((Strings{"a int 5", "a int 5"}), TakeCalls());
}

TEST_F(EventTests, ObjectListenersGetTheStoredObjectOnlyWhenItFitsTheStoredType)
{
    Ref<Listener> a = MakeListener("a");
    Ref<Listener> b = MakeListener("b");
    Ref<Other> other = managed::New<Other>();
    other->m_CachedPtr = &g_Native;
    struct Case
    {
        const char* method;
        const char* typeName;
        Ref<KelvoEngine::Object> argument;
        const char* expected;
    } cases[] = {
        {"OnListener", "EventTestsDetail.Listener, ScriptApiEvents.Tests", b, "a listener b"},
        {"OnListener", "EventTestsDetail.Listener, ScriptApiEvents.Tests, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null", b,
            "a listener b"},
        {"OnListener", "EventTestsDetail.Listener, ScriptApiEvents.Tests", other, "a listener null"},
        {"OnObject", "", other, "a object other"},
        {"OnObject", "No.Such.Type, Nowhere", b, "a object b"},
        {"OnObject", "KelvoEngine.Object, KelvoEngine.CoreModule", b, "a object b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typeName);
        Ref<VoidEvent> event = managed::New<VoidEvent>();
        Ref<PersistentCall> call = Stored(a, c.method, PersistentListenerMode::Object);
        call->m_Arguments->m_ObjectArgumentAssemblyTypeName = managed::Str(c.typeName);
        call->m_Arguments->m_ObjectArgument = c.argument;
        call->m_Arguments->OnAfterDeserialize();
        AddStored(event.Get(), call);
        event->Invoke();
        EXPECT_EQ((Strings{c.expected}), TakeCalls());
    }
    // A method taking a base of the stored type fits; one taking an unrelated type does not.
    Ref<PersistentCall> call = Stored(a, "OnObject", PersistentListenerMode::Object);
    call->m_Arguments->m_ObjectArgumentAssemblyTypeName = managed::Str("EventTestsDetail.Other, ScriptApiEvents.Tests");
    call->m_Arguments->m_ObjectArgument = other;
    Ref<BaseInvokableCall> bound = call->GetRuntimeCall(managed::New<VoidEvent>());
    ASSERT_FALSE(bound.IsNull());
    bound->Invoke(managed::NewArray<Ref<System::Object>>(0));
    EXPECT_EQ((Strings{"a object other"}), TakeCalls());
    call->m_MethodName = managed::Str("OnListener");
    EXPECT_TRUE(call->GetRuntimeCall(managed::New<VoidEvent>()).IsNull());
    other->m_CachedPtr = nullptr;
    a->m_CachedPtr = nullptr;
    b->m_CachedPtr = nullptr;
}

TEST_F(EventTests, MethodSearchFollowsTheBindingRules)
{
    Ref<Listener> a = MakeListener("a");
    Ref<VoidEvent> event = managed::New<VoidEvent>();
    struct Case
    {
        const char* method;
        PersistentListenerMode mode;
        const char* expected; // null: not bound
    } cases[] = {
        {"Secret", PersistentListenerMode::Void, "a secret"}, // a private instance method
        {"Shared", PersistentListenerMode::Void, nullptr}, // static methods are never found
        {"OnlyOnBase", PersistentListenerMode::Void, "a base"}, // found on the base class
        {"Either", PersistentListenerMode::Int, "a base int 7"}, // Either(object) is passed over: primitive differs
        {"OnLong", PersistentListenerMode::Int, nullptr}, // a widened value parameter is passed over
        {"Missing", PersistentListenerMode::Void, nullptr},
        {"OnInt", PersistentListenerMode::Float, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        Ref<PersistentCall> call = Stored(a, c.method, c.mode);
        call->m_Arguments->m_IntArgument = 7;
        Ref<BaseInvokableCall> bound = call->GetRuntimeCall(event);
        ASSERT_EQ(c.expected == nullptr, bound.IsNull());
        if (bound.IsNull())
            continue;
        bound->Invoke(managed::NewArray<Ref<System::Object>>(0));
        EXPECT_EQ((Strings{c.expected}), TakeCalls());
    }
    EXPECT_THROW(KelvoEventBase::GetValidMethodInfo(Ref<System::Object>(), managed::Str("Ping"), managed::NewArray<Ref<System::Type>>(0)),
        managed::Thrown<System::NullReferenceException>);
}

TEST_F(EventTests, InvalidStoredListenersAreLeftOutSilently)
{
    Ref<Listener> a = MakeListener("a");
    Ref<Listener> gone = MakeListener("gone");
    gone->m_CachedPtr = nullptr;
    Ref<VoidEvent> event = managed::New<VoidEvent>();
    AddStored(event.Get(), Stored(gone, "Ping", PersistentListenerMode::Void));
    AddStored(event.Get(), Stored(a, "", PersistentListenerMode::Void));
    AddStored(event.Get(), Stored(a, "Missing", PersistentListenerMode::Void));
    event->m_PersistentCalls->m_Calls->Add(Ref<PersistentCall>());
    AddStored(event.Get(), Stored(a, "Ping", PersistentListenerMode::Void));
    event->Invoke();
    EXPECT_EQ((Strings{"a"}), TakeCalls());
    EXPECT_FALSE(Stored(gone, "Ping", PersistentListenerMode::Void)->IsValid());
    // Without an argument cache the method search raises.
    Ref<PersistentCall> bare = Stored(a, "Ping", PersistentListenerMode::Void);
    bare->m_Arguments = nullptr;
    EXPECT_THROW(bare->GetRuntimeCall(event), managed::Thrown<System::NullReferenceException>);
}

TEST_F(EventTests, StoredTypeNamesKeepOnlyTypeAndAssemblyAfterEitherCallback)
{
    struct Case
    {
        const char* stored;
        const char* trimmed;
    } cases[] = {
        {"Game.Thing, Game, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null", "Game.Thing, Game"},
        {"Game.Thing, Game, Culture=neutral", "Game.Thing, Game"},
        {"Game.Thing, Game, PublicKeyToken=null, Version=1.0.0.0", "Game.Thing, Game"},
        {"Game.Thing, Game", "Game.Thing, Game"},
        {"Game.Thing", "Game.Thing"},
        {"KelvoEngine.Events.PersistentCall, KelvoEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null",
            "KelvoEngine.Events.PersistentCall, KelvoEngine"},
        {"KelvoEngine.UI.Button, KelvoEngine.UIModule", "KelvoEngine.UI.Button, KelvoEngine"},
        {"KelvoEngine.UI.Button, KelvoEngine.UIModules", "KelvoEngine.UI.Button, KelvoEngine.UIModules"},
        {"", ""},
    };
    for (bool beforeSerialize : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.stored);
            Ref<ArgumentCache> cache = managed::New<ArgumentCache>();
            cache->m_ObjectArgumentAssemblyTypeName = managed::Str(c.stored);
            if (beforeSerialize)
                cache->OnBeforeSerialize();
            else
                cache->OnAfterDeserialize();
            EXPECT_EQ(c.trimmed, cache->get_objectArgumentAssemblyTypeName()->ToUtf8());
        }
    Ref<ArgumentCache> empty = managed::New<ArgumentCache>();
    empty->OnAfterDeserialize();
    EXPECT_TRUE(empty->get_objectArgumentAssemblyTypeName().IsNull());
    // The folded module name resolves through the base assembly.
    Ref<ArgumentCache> folded = managed::New<ArgumentCache>();
    folded->m_ObjectArgumentAssemblyTypeName = managed::Str(cases[5].stored);
    folded->OnAfterDeserialize();
    EXPECT_EQ(PersistentCall::StaticClass(), folded->ResolveObjectArgumentType()->GetRuntimeClass());
}

TEST_F(EventTests, RemovingAllListenersKeepsStoredOnesAndDeserializationRebindsThem)
{
    Ref<Listener> a = MakeListener("a");
    Ref<VoidEvent> event = managed::New<VoidEvent>();
    AddStored(event.Get(), Stored(a, "Ping", PersistentListenerMode::Void));
    event->AddListener(Functor("runtime"));
    event->Invoke();
    EXPECT_EQ((Strings{"a", "runtime"}), TakeCalls());
    EXPECT_EQ(1, event->m_Calls->m_PersistentCalls->get_Count());

    event->OnAfterDeserialize();
    EXPECT_EQ(0, event->m_Calls->m_PersistentCalls->get_Count()) << "the bound calls are dropped";
    event->m_PersistentCalls->GetListener(0)->m_MethodName = managed::Str("Secret");
    event->Invoke();
    EXPECT_EQ((Strings{"a secret", "runtime"}), TakeCalls()) << "bound again, runtime listeners survive";

    event->RemoveAllListeners();
    event->Invoke();
    EXPECT_EQ((Strings{"a secret"}), TakeCalls());
}

TEST_F(EventTests, PersistentMethodNamesAnswerForEveryIndexInRange)
{
    Ref<Listener> gone = MakeListener("gone");
    gone->m_CachedPtr = nullptr;
    Ref<VoidEvent> event = managed::New<VoidEvent>();
    AddStored(event.Get(), Stored(gone, "Ping", PersistentListenerMode::Void));
    event->m_PersistentCalls->m_Calls->Add(Ref<PersistentCall>());
    EXPECT_EQ("Ping", event->GetPersistentMethodName(0)->ToUtf8()) << "also for an invalid listener";
    EXPECT_EQ("", event->GetPersistentMethodName(1)->ToUtf8());
    EXPECT_THROW(event->GetPersistentMethodName(2), managed::Thrown<System::ArgumentOutOfRangeException>);
    EXPECT_THROW(event->GetPersistentMethodName(-1), managed::Thrown<System::ArgumentOutOfRangeException>);
}

TEST_F(EventTests, NewEventsAndStoredCallsStartWithTheirDefaults)
{
    Ref<VoidEvent> event = managed::New<VoidEvent>();
    EXPECT_TRUE(event->m_CallsDirty);
    EXPECT_TRUE(event->m_Calls->m_NeedsUpdate);
    EXPECT_TRUE(event->m_InvokeArray.IsNull());
    EXPECT_EQ(0, event->GetPersistentEventCount());
    Ref<PersistentCall> call = managed::New<PersistentCall>();
    EXPECT_TRUE(call->get_target().IsNull());
    EXPECT_TRUE(call->get_methodName().IsNull());
    EXPECT_EQ(PersistentListenerMode::EventDefined, call->get_mode());
    EXPECT_EQ(KelvoEventCallState::RuntimeOnly, call->m_CallState);
    ASSERT_FALSE(call->get_arguments().IsNull());
    EXPECT_EQ(0, call->get_arguments()->get_intArgument());
    EXPECT_EQ("EventTestsDetail.VoidEvent EventTestsDetail.VoidEvent", event->ToString()->ToUtf8());
}

// ---- generic events

TEST_F(EventTests, ABoolEventPassesItsArgumentToEventDefinedListenersAndCachedOnesTheirOwn)
{
    Ref<Listener> a = MakeListener("a");
    Ref<BoolEvent> event = managed::New<BoolEvent>();
    event->AddListener(managed::Bind<KelvoAction<bool>>(a, &Listener::OnBool));
    AddStored(event.Get(), Stored(a, "OnBool", PersistentListenerMode::EventDefined));
    Ref<PersistentCall> cached = Stored(a, "OnInt", PersistentListenerMode::Int);
    cached->m_Arguments->m_IntArgument = 3;
    AddStored(event.Get(), cached);
    event->Invoke(true);
    EXPECT_EQ((Strings{"a true", "a int 3", "a true"}), TakeCalls());
}

TEST_F(EventTests, AStoredVoidListenerOnAFloatEventIsCalledWithoutArguments)
{
    Ref<Listener> a = MakeListener("a");
    Ref<KelvoEvent<float>> event = managed::New<KelvoEvent<float>>();
    AddStored(event.Get(), Stored(a, "Ping", PersistentListenerMode::Void));
    event->Invoke(2.5f);
    EXPECT_EQ((Strings{"a"}), TakeCalls());
    EXPECT_TRUE(event->m_InvokeArray.IsNull()) << "a parameterless call needs no argument array";
}

TEST_F(EventTests, AnotherDelegateOverTheSameTargetAndMethodRemovesAGenericListener)
{
    Ref<Listener> a = MakeListener("a");
    Ref<Listener> b = MakeListener("b");
    Ref<KelvoEvent<int32_t>> event = managed::New<KelvoEvent<int32_t>>();
    event->AddListener(managed::Bind<KelvoAction<int32_t>>(a, &Listener::OnInt));
    event->AddListener(managed::Bind<KelvoAction<int32_t>>(b, &Listener::OnInt));
    event->RemoveListener(managed::Bind<KelvoAction<int32_t>>(a, &Listener::OnInt));
    event->Invoke(4);
    EXPECT_EQ((Strings{"b int 4"}), TakeCalls()) << "the same method on another target stays";
    EXPECT_THROW(event->RemoveListener(Ref<KelvoAction<int32_t>>()), managed::Thrown<System::NullReferenceException>);
}

TEST_F(EventTests, TheArgumentArrayIsMadeOnFirstUseAndBelongsToOneEvent)
{
    Ref<Listener> a = MakeListener("a");
    Ref<KelvoEvent<int32_t>> first = managed::New<KelvoEvent<int32_t>>();
    Ref<KelvoEvent<int32_t>> second = managed::New<KelvoEvent<int32_t>>();
    for (const Ref<KelvoEvent<int32_t>>& event : {first, second})
    {
        // A float listener on an int event takes the array path.
        Ref<PersistentCall> cached = Stored(a, "OnFloat", PersistentListenerMode::Float);
        cached->m_Arguments->m_FloatArgument = 1.0f;
        AddStored(event.Get(), cached);
    }
    EXPECT_TRUE(first->m_InvokeArray.IsNull());
    first->Invoke(1);
    ASSERT_FALSE(first->m_InvokeArray.IsNull());
    const managed::Array<Ref<System::Object>>* made = first->m_InvokeArray.Get();
    EXPECT_EQ(1, made->get_Length());
    first->Invoke(2);
    EXPECT_EQ(made, first->m_InvokeArray.Get());
    EXPECT_EQ(2, managed::Unbox<int32_t>(first->m_InvokeArray->Data()[0]));
    second->Invoke(3);
    EXPECT_NE(made, second->m_InvokeArray.Get());
    EXPECT_EQ((Strings{"a float 1.000000", "a float 1.000000", "a float 1.000000"}), TakeCalls());
}

TEST_F(EventTests, ObjectArrayInvokesCheckCountTypesAndNullsInOrder)
{
    Ref<Listener> a = MakeListener("a");
    Ref<InvokableCall<int32_t>> call = managed::New<InvokableCall<int32_t>>(managed::Bind<KelvoAction<int32_t>>(a, &Listener::OnInt));
    std::string countMessage;
    for (int32_t length : {0, 2})
    {
        try
        {
            call->Invoke(managed::NewArray<Ref<System::Object>>(length));
            ADD_FAILURE() << length;
        }
        catch (managed::Catch<System::ArgumentException> e)
        {
            if (countMessage.empty())
                countMessage = e->get_Message()->ToUtf8();
            EXPECT_EQ(countMessage, e->get_Message()->ToUtf8()) << "one text for every count";
        }
    }
    try
    {
        Ref<InvokableCall<int32_t, int32_t>> pair = managed::New<InvokableCall<int32_t, int32_t>>(Ref<KelvoAction<int32_t, int32_t>>());
        pair->Invoke(managed::NewArray<Ref<System::Object>>(1));
        ADD_FAILURE();
    }
    catch (managed::Catch<System::ArgumentException> e)
    {
        EXPECT_EQ(countMessage, e->get_Message()->ToUtf8());
    }
    try
    {
        call->Invoke(managed::NewArray<Ref<System::Object>>({Ref<System::Object>(managed::Str("5"))}));
        ADD_FAILURE();
    }
    catch (managed::Catch<System::ArgumentException> e)
    {
        EXPECT_EQ("Passed argument is of type System.String where System.Int32 is expected.", e->get_Message()->ToUtf8());
    }
    EXPECT_THROW(call->Invoke(managed::NewArray<Ref<System::Object>>(1)), managed::Thrown<System::NullReferenceException>);
    EXPECT_THROW(call->Invoke(Ref<managed::Array<Ref<System::Object>>>()), managed::Thrown<System::NullReferenceException>);
    a->m_CachedPtr = nullptr;
    call->Invoke(managed::NewArray<Ref<System::Object>>(1));
    EXPECT_TRUE(TakeCalls().empty()) << "a destroyed target: nothing happens, not even the null check";
}

TEST_F(EventTests, CallsFromATargetAndAMethodCheckTheTargetFirst)
{
    Ref<Listener> a = MakeListener("a");
    Ref<MethodInfo> ping = MethodInfo::Of(Listener::StaticClass()->FindMethod("Ping"));
    Ref<MethodInfo> onInt = MethodInfo::Of(Listener::StaticClass()->FindMethod("OnInt"));
    try
    {
        managed::New<InvokableCall<int32_t>>(Ref<System::Object>(), Ref<MethodInfo>());
        ADD_FAILURE();
    }
    catch (managed::Catch<System::ArgumentNullException> e)
    {
        EXPECT_EQ("target", e->get_ParamName()->ToUtf8());
    }
    try
    {
        managed::New<InvokableCall<>>(Ref<System::Object>(a), Ref<MethodInfo>());
        ADD_FAILURE();
    }
    catch (managed::Catch<System::ArgumentNullException> e)
    {
        EXPECT_EQ("function", e->get_ParamName()->ToUtf8());
    }
    EXPECT_THROW(managed::New<InvokableCall<int32_t>>(Ref<System::Object>(a), ping), managed::Thrown<System::ArgumentException>)
        << "the method does not fit the callback";
    Ref<InvokableCall<int32_t>> call = managed::New<InvokableCall<int32_t>>(Ref<System::Object>(a), onInt);
    call->Invoke(8);
    EXPECT_EQ((Strings{"a int 8"}), TakeCalls());
    EXPECT_TRUE(call->Find(a, onInt));
    EXPECT_FALSE(call->Find(MakeListener("a"), onInt)) << "the same method on another, equal-looking target";
    EXPECT_FALSE(call->Find(a, ping));
    // A call made from a null action raises when it is invoked or searched.
    Ref<InvokableCall<>> empty = managed::New<InvokableCall<>>(Ref<KelvoAction<>>());
    EXPECT_THROW(empty->Invoke(), managed::Thrown<System::NullReferenceException>);
    EXPECT_THROW(empty->Find(a, ping), managed::Thrown<System::NullReferenceException>);
}

TEST_F(EventTests, EveryClosedFormRuns)
{
    Ref<Listener> a = MakeListener("a");
    Ref<KelvoEvent<bool>> flags = managed::New<KelvoEvent<bool>>();
    flags->AddListener(managed::Bind<KelvoAction<bool>>(a, &Listener::OnBool));
    flags->Invoke(false);
    Ref<KelvoEvent<int32_t>> ints = managed::New<KelvoEvent<int32_t>>();
    ints->AddListener(managed::Bind<KelvoAction<int32_t>>(a, &Listener::OnInt));
    ints->Invoke(-2);
    Ref<KelvoEvent<Ref<System::String>>> texts = managed::New<KelvoEvent<Ref<System::String>>>();
    texts->AddListener(managed::Bind<KelvoAction<Ref<System::String>>>(a, &Listener::OnString));
    AddStored(texts.Get(), Stored(a, "OnString", PersistentListenerMode::EventDefined));
    Ref<PersistentCall> cachedText = Stored(a, "OnString", PersistentListenerMode::String);
    cachedText->m_Arguments->m_StringArgument = managed::Str("stored");
    AddStored(texts.Get(), cachedText);
    texts->Invoke(managed::Str("hi"));
    EXPECT_TRUE(texts->m_InvokeArray.IsNull()) << "a cached string call over a string event takes its typed invoke";
    Ref<KelvoEvent<float>> floats = managed::New<KelvoEvent<float>>();
    floats->AddListener(managed::Bind<KelvoAction<float>>(a, &Listener::OnFloat));
    floats->Invoke(0.25f);
    EXPECT_EQ((Strings{"a false", "a int -2", "a string hi", "a string stored", "a string hi", "a float 0.250000"}), TakeCalls());

    // Value types of 16, 8, 4 (distinct from int) and 56 bytes: given typed, or boxed and
    // unboxed through the array path.
    Ref<KelvoEvent<KelvoEngine::Color>> colours = managed::New<KelvoEvent<KelvoEngine::Color>>();
    colours->AddListener(managed::BindFunctor<KelvoAction<KelvoEngine::Color>>([](KelvoEngine::Color c) { Record(std::to_string(c.b)); }));
    colours->Invoke(KelvoEngine::Color{0.0f, 0.0f, 0.75f, 1.0f});
    Ref<KelvoEvent<KelvoEngine::Vector2>> positions = managed::New<KelvoEvent<KelvoEngine::Vector2>>();
    positions->AddListener(managed::BindFunctor<KelvoAction<KelvoEngine::Vector2>>([](KelvoEngine::Vector2 v) { Record(std::to_string(v.y)); }));
    positions->Invoke(KelvoEngine::Vector2{1.0f, 2.0f});
    Ref<KelvoEvent<Tag4>> tags = managed::New<KelvoEvent<Tag4>>();
    AddStored(tags.Get(), Stored(a, "OnTag", PersistentListenerMode::EventDefined));
    tags->Invoke(Tag4{42});
    Ref<KelvoEvent<Big56>> bigs = managed::New<KelvoEvent<Big56>>();
    AddStored(bigs.Get(), Stored(a, "OnBig", PersistentListenerMode::EventDefined));
    Big56 big;
    big.g = 7.0;
    bigs->Invoke(big);
    Ref<InvokableCall<Big56>> bigCall = managed::New<InvokableCall<Big56>>(Ref<System::Object>(a),
        MethodInfo::Of(Listener::StaticClass()->FindMethod("OnBig")));
    bigCall->Invoke(managed::NewArray<Ref<System::Object>>({managed::Box(big)}));
    EXPECT_EQ((Strings{"0.750000", "2.000000", "a tag 42", "a big 7.000000", "a big 7.000000"}), TakeCalls());

    // Two to four arguments.
    Ref<KelvoEvent<Ref<System::String>, bool>> pairs = managed::New<KelvoEvent<Ref<System::String>, bool>>();
    AddStored(pairs.Get(), Stored(a, "OnPair", PersistentListenerMode::EventDefined));
    pairs->Invoke(managed::Str("x"), true);
    Ref<KelvoEvent<Ref<System::String>, int32_t>> counted = managed::New<KelvoEvent<Ref<System::String>, int32_t>>();
    counted->AddListener(managed::BindFunctor<KelvoAction<Ref<System::String>, int32_t>>(
        [](Ref<System::String> s, int32_t n) { Record(s->ToUtf8() + std::to_string(n)); }));
    counted->Invoke(managed::Str("n"), 3);
    Ref<KelvoEvent<Ref<System::Object>, Ref<System::Object>>> objects = managed::New<KelvoEvent<Ref<System::Object>, Ref<System::Object>>>();
    objects->AddListener(
        managed::BindFunctor<KelvoAction<Ref<System::Object>, Ref<System::Object>>>([](Ref<System::Object> x, Ref<System::Object> y) { Record("objects"); }));
    objects->Invoke(a, Ref<System::Object>());
    Ref<KelvoEvent<float, float>> twoFloats = managed::New<KelvoEvent<float, float>>();
    twoFloats->AddListener(managed::BindFunctor<KelvoAction<float, float>>([](float x, float y) { Record(std::to_string(x + y)); }));
    twoFloats->Invoke(1.0f, 2.0f);
    Ref<KelvoEvent<Ref<System::Object>, Ref<System::Object>, Ref<System::Object>>> threeObjects =
        managed::New<KelvoEvent<Ref<System::Object>, Ref<System::Object>, Ref<System::Object>>>();
    threeObjects->AddListener(managed::BindFunctor<KelvoAction<Ref<System::Object>, Ref<System::Object>, Ref<System::Object>>>(
        [](Ref<System::Object>, Ref<System::Object>, Ref<System::Object> z) { Record(z.IsNull() ? "three null" : "three"); }));
    threeObjects->Invoke(a, a, Ref<System::Object>());
    Ref<KelvoEvent<float, float, float>> threeFloats = managed::New<KelvoEvent<float, float, float>>();
    threeFloats->AddListener(managed::BindFunctor<KelvoAction<float, float, float>>([](float x, float y, float z) { Record(std::to_string(x * y * z)); }));
    threeFloats->Invoke(2.0f, 3.0f, 4.0f);
    // The same three through the array path of their calls.
    Ref<InvokableCall<float, float, float>> threeCall = managed::New<InvokableCall<float, float, float>>(
        managed::BindFunctor<KelvoAction<float, float, float>>([](float x, float y, float z) { Record(std::to_string(x - y - z)); }));
    threeCall->Invoke(managed::NewArray<Ref<System::Object>>({managed::Box(9.0f), managed::Box(3.0f), managed::Box(1.0f)}));
    EXPECT_EQ((Strings{"a pair x true", "n3", "objects", "3.000000", "three null", "24.000000", "5.000000"}), TakeCalls());

    // Four references: made and listened to (no script raises it).
    using Four = KelvoEvent<Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>>;
    using FourAction = KelvoAction<Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>>;
    Ref<Four> four = managed::New<Four>();
    four->AddListener(managed::BindFunctor<FourAction>([](Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>) {}));
    EXPECT_EQ(1, four->m_Calls->m_RuntimeCalls->get_Count());
    EXPECT_STREQ("KelvoEvent`4", Four::StaticClass()->GetName());
    using FourCall = InvokableCall<Ref<System::Object>, Ref<System::Object>, Ref<System::Object>, Ref<System::Object>>;
    EXPECT_STREQ("InvokableCall`4", FourCall::StaticClass()->GetName());
    EXPECT_STREQ("KelvoAction`4", FourAction::StaticClass()->GetName());
}

// ---- names and stored fields

TEST_F(EventTests, TheEngineFindsTheEventClassesByName)
{
    const char* kCore = "KelvoEngine.CoreModule.dll";
    for (const char* name : {"KelvoEventBase", "KelvoEvent", "KelvoEvent`1", "KelvoEvent`2", "KelvoEvent`3", "KelvoEvent`4", "PersistentCall",
             "ArgumentCache", "PersistentCallGroup", "InvokableCallList", "BaseInvokableCall", "InvokableCall", "InvokableCall`1",
             "CachedInvokableCall`1", "KelvoAction", "KelvoAction`1", "PersistentListenerMode", "KelvoEventCallState"})
        EXPECT_NE(nullptr, managed::FindClass(kCore, "KelvoEngine.Events", name)) << name;
    EXPECT_EQ(KelvoEvent<>::StaticClass(), managed::FindClass(kCore, "KelvoEngine.Events", "KelvoEvent"));
    managed::Class* boolEvent = KelvoEvent<bool>::StaticClass();
    EXPECT_EQ(managed::FindClass(kCore, "KelvoEngine.Events", "KelvoEvent`1"), boolEvent->GetGenericDefinition());
    EXPECT_STREQ(kCore, boolEvent->GetImage()->GetName());
    EXPECT_EQ(KelvoEventBase::StaticClass(), boolEvent->GetParent());
    EXPECT_TRUE(KelvoEventBase::StaticClass()->IsSerializable());
    EXPECT_TRUE(KelvoEventBase::StaticClass()->IsAbstract());
}

// "name [SerializeField] (earlier, names)" per field, in declaration order.
Strings StoredFields(managed::Class* klass)
{
    Strings fields;
    for (const managed::Field* field : klass->GetFields())
    {
        std::string text = field->GetName();
        if (field->HasAttribute(KelvoEngine::SerializeField::StaticClass()))
            text += " [SerializeField]";
        std::string earlier;
        for (const managed::AttributeInfo& attribute : field->GetAttributes())
        {
            Ref<KelvoEngine::Serialization::FormerlySerializedAsAttribute> formerly =
                managed::As<KelvoEngine::Serialization::FormerlySerializedAsAttribute>(attribute.create());
            if (!formerly.IsNull())
                earlier += (earlier.empty() ? "" : ", ") + formerly->get_oldName()->ToUtf8();
        }
        if (!earlier.empty())
            text += " (" + earlier + ")";
        if ((field->GetFlags() & managed::kFieldAccessMask) == managed::kFieldPrivate)
            text += " private";
        fields.push_back(text);
    }
    return fields;
}

TEST_F(EventTests, StoredFieldsCarryTheirEarlierNames)
{
    EXPECT_EQ((Strings{"m_Target [SerializeField] (instance) private", "m_MethodName [SerializeField] (methodName) private",
                  "m_Mode [SerializeField] (mode) private", "m_Arguments [SerializeField] (arguments) private",
                  "m_CallState [SerializeField] (m_Enabled, enabled) private"}),
        StoredFields(PersistentCall::StaticClass()));
    EXPECT_EQ((Strings{"m_ObjectArgument [SerializeField] (objectArgument) private",
                  "m_ObjectArgumentAssemblyTypeName [SerializeField] (objectArgumentAssemblyTypeName) private",
                  "m_IntArgument [SerializeField] (intArgument) private", "m_FloatArgument [SerializeField] (floatArgument) private",
                  "m_StringArgument [SerializeField] (stringArgument) private", "m_BoolArgument [SerializeField] private"}),
        StoredFields(ArgumentCache::StaticClass()));
    EXPECT_EQ((Strings{"m_Calls [SerializeField] (m_Listeners) private"}), StoredFields(PersistentCallGroup::StaticClass()));
    EXPECT_EQ((Strings{"m_Calls private", "m_PersistentCalls [SerializeField] (m_PersistentListeners) private", "m_CallsDirty private"}),
        StoredFields(KelvoEventBase::StaticClass()));
    for (managed::Class* klass : {PersistentCall::StaticClass(), ArgumentCache::StaticClass(), PersistentCallGroup::StaticClass()})
        EXPECT_TRUE(klass->IsSerializable()) << klass->GetName();
    EXPECT_FALSE(InvokableCallList::StaticClass()->IsSerializable());
    EXPECT_TRUE(ArgumentCache::StaticClass()->ImplementsInterface(KelvoEngine::ISerializationCallbackReceiver::StaticClass()));
    EXPECT_TRUE(KelvoEventBase::StaticClass()->ImplementsInterface(KelvoEngine::ISerializationCallbackReceiver::StaticClass()));
}
}
