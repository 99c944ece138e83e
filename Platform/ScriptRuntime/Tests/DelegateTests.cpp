#include <gtest/gtest.h>
#include <string>
#include "Platform/ScriptRuntime/Tests/TestAssembly.h"

using namespace RuntimeTests;
using managed::Ref;

namespace DelegateTestsDetail
{
class Notify : public managed::Delegate<int32_t(int32_t)>
{
    KELVO_CLASS(Notify, managed::Delegate<int32_t(int32_t)>)
};

class OtherNotify : public managed::Delegate<int32_t(int32_t)>
{
    KELVO_CLASS(OtherNotify, managed::Delegate<int32_t(int32_t)>)
};

class Recorder : public System::Object
{
    KELVO_CLASS(Recorder, System::Object)
public:
    std::string log;
    int32_t A(int32_t v)
    {
        log += "A" + std::to_string(v);
        return v + 1;
    }
    int32_t B(int32_t v)
    {
        log += "B" + std::to_string(v);
        return v + 2;
    }
    virtual int32_t V(int32_t v) { return 100; }
    Ref<Notify> onChanged; // an event field
};

class DerivedRecorder : public Recorder
{
    KELVO_CLASS(DerivedRecorder, Recorder)
public:
    int32_t V(int32_t v) override { return 200; }
};

int32_t Static(int32_t v)
{
    return v * 10;
}

std::string g_Log;
int32_t Logged(int32_t v)
{
    g_Log += "S" + std::to_string(v);
    return -v;
}
}

KELVO_REFLECT_IN(DelegateTestsDetail::Notify, "DelegateTests.dll") {}
KELVO_REFLECT_IN(DelegateTestsDetail::OtherNotify, "DelegateTests.dll") {}
KELVO_REFLECT_IN(DelegateTestsDetail::Recorder, "DelegateTests.dll")
{
    KELVO_FIELD(onChanged);
    KELVO_METHOD(A);
    KELVO_METHOD(B);
}
KELVO_REFLECT_IN(DelegateTestsDetail::DerivedRecorder, "DelegateTests.dll") {}

using namespace DelegateTestsDetail;
using managed::Bind;

TEST(ManagedDelegate, CombineKeepsOrderAndInvokeReturnsTheLastResult)
{
    Ref<Recorder> r = New<Recorder>();
    Ref<Notify> d = Bind<Notify>(r, &Recorder::A);
    d = managed::Combine(d, Bind<Notify>(r, &Recorder::B));
    d = managed::Combine(d, Bind<Notify>(&Logged));
    g_Log.clear();
    EXPECT_EQ(d->Invoke(5), -5);
    EXPECT_EQ(r->log, "A5B5");
    EXPECT_EQ(g_Log, "S5");
    EXPECT_EQ(d->GetInvocationCount(), 3);
    EXPECT_EQ((*d)(1), -1); // call syntax
    // Combining with null gives the other side.
    EXPECT_EQ(managed::Combine(d, Ref<Notify>()).Get(), d.Get());
    EXPECT_EQ(managed::Combine(Ref<Notify>(), d).Get(), d.Get());
    // Different delegate types do not combine.
    Ref<System::Delegate> other = Bind<OtherNotify>(&Static);
    EXPECT_THROW(System::Delegate::Combine(d, other), managed::Thrown<System::ArgumentException>);
}

TEST(ManagedDelegate, RemoveDropsTheLastMatch)
{
    Ref<Recorder> r = New<Recorder>();
    Ref<Notify> a = Bind<Notify>(r, &Recorder::A);
    Ref<Notify> b = Bind<Notify>(r, &Recorder::B);
    Ref<Notify> d = managed::Combine(managed::Combine(managed::Combine(a, b), a), b); // A B A B
    // A newly bound delegate of the same target and member removes the last A.
    d = managed::Remove(d, Bind<Notify>(r, &Recorder::A));
    r->log.clear();
    d->Invoke(0);
    EXPECT_EQ(r->log, "A0B0B0");
    // A combined value is removed as a whole sequence.
    d = managed::Remove(d, managed::Combine(a, b));
    r->log.clear();
    d->Invoke(1);
    EXPECT_EQ(r->log, "B1");
    EXPECT_EQ(d->GetInvocationCount(), 1);
    // Removing something absent changes nothing; removing the last one gives null.
    EXPECT_EQ(managed::Remove(d, Bind<Notify>(&Static)).Get(), d.Get());
    EXPECT_TRUE(managed::Remove(d, b).IsNull());
    EXPECT_TRUE(managed::Remove(Ref<Notify>(), b).IsNull());
}

TEST(ManagedDelegate, BoundMethodsKeepTheirIdentity)
{
    Ref<Recorder> r = New<Recorder>();
    Ref<Recorder> other = New<Recorder>();
    Ref<Notify> a1 = Bind<Notify>(r, &Recorder::A);
    Ref<Notify> a2 = Bind<Notify>(r, &Recorder::A);
    EXPECT_TRUE(a1->Equals(a2));
    EXPECT_EQ(a1->GetHashCode(), a2->GetHashCode());
    EXPECT_FALSE(a1->Equals(Bind<Notify>(other, &Recorder::A))); // another target
    EXPECT_FALSE(a1->Equals(Bind<Notify>(r, &Recorder::B))); // another member
    EXPECT_FALSE(a1->Equals(Bind<OtherNotify>(r, &Recorder::A))); // another type
    EXPECT_TRUE(Bind<Notify>(&Static)->Equals(Bind<Notify>(&Static)));
    Ref<Notify> lambda = managed::BindFunctor<Notify>([](int32_t v) { return v; });
    EXPECT_TRUE(lambda->Equals(lambda));
    EXPECT_FALSE(lambda->Equals(managed::BindFunctor<Notify>([](int32_t v) { return v; })));
    EXPECT_EQ(a1->get_Target().GetObject(), r.GetObject());
    EXPECT_TRUE(Bind<Notify>(&Static)->get_Target().IsNull());
    // The delegate holds a reference to its target.
    Recorder* raw = r.Get();
    r = nullptr;
    EXPECT_EQ(a1->Invoke(1), 2);
    EXPECT_EQ(raw->log, "A1");
}

TEST(ManagedDelegate, VirtualMembersDispatchOnTheTarget)
{
    Ref<Recorder> derived = New<DerivedRecorder>();
    EXPECT_EQ(Bind<Notify>(derived, &Recorder::V)->Invoke(0), 200);
    // Made from a reflected method, as the engine's persistent calls do.
    Ref<Recorder> r = New<Recorder>();
    const managed::Method* method = Recorder::StaticClass()->FindMethod("B", 1);
    Ref<Notify> reflected = managed::BindMethod<Notify>(r, method);
    EXPECT_EQ(reflected->Invoke(3), 5);
    EXPECT_EQ(r->log, "B3");
    EXPECT_EQ(reflected->GetMethodInfo(), method);
    // The delegate type's Invoke is itself reachable by reflection.
    int32_t argument = 4;
    void* arguments[] = {&argument};
    const managed::Method* invoke = Notify::StaticClass()->FindMethod("Invoke", 1);
    ASSERT_NE(invoke, nullptr);
    EXPECT_EQ(managed::Unbox<int32_t>(invoke->Invoke(reflected.GetObject(), arguments)), 6);
}

TEST(ManagedDelegate, EventsUseCompareAndExchange)
{
    Ref<Recorder> r = New<Recorder>();
    Ref<Notify> a = Bind<Notify>(r, &Recorder::A);
    Ref<Notify> b = Bind<Notify>(r, &Recorder::B);
    managed::AddHandler(r->onChanged, a);
    managed::AddHandler(r->onChanged, b);
    r->onChanged->Invoke(7);
    EXPECT_EQ(r->log, "A7B7");
    managed::RemoveHandler(r->onChanged, Bind<Notify>(r, &Recorder::A));
    r->log.clear();
    r->onChanged->Invoke(8);
    EXPECT_EQ(r->log, "B8");
    managed::RemoveHandler(r->onChanged, b);
    EXPECT_TRUE(r->onChanged.IsNull());

    // The exchange itself: stores only when the field holds the comparand.
    Ref<Notify> field = a;
    Ref<Notify> seen = managed::CompareExchange(field, b, Ref<Notify>());
    EXPECT_EQ(seen.Get(), a.Get());
    EXPECT_EQ(field.Get(), a.Get());
    seen = managed::CompareExchange(field, b, a);
    EXPECT_EQ(seen.Get(), a.Get());
    EXPECT_EQ(field.Get(), b.Get());
    // A delegate that refers to its own target through an event is a cycle the collector frees.
    r = nullptr;
}

TEST(ManagedDelegate, ExceptionStopsTheInvocationList)
{
    Ref<Recorder> r = New<Recorder>();
    Ref<Notify> thrower = managed::BindFunctor<Notify>([](int32_t) -> int32_t { managed::Raise<System::InvalidOperationException>(); });
    Ref<Notify> d = managed::Combine(managed::Combine(Bind<Notify>(r, &Recorder::A), thrower), Bind<Notify>(r, &Recorder::B));
    EXPECT_THROW(d->Invoke(1), managed::Thrown<System::InvalidOperationException>);
    EXPECT_EQ(r->log, "A1");
}
