#include <gtest/gtest.h>
#include <string>
#include "Platform/ScriptRuntime/Tests/TestAssembly.h"

using namespace RuntimeTests;
using managed::Ref;
using System::Collections::IEnumerator;

namespace CoroutineTestsDetail
{
class Marker : public System::Object
{
    KELVO_CLASS(Marker, System::Object)
public:
    int32_t id = 0;
};

class Runner : public System::Object
{
    KELVO_CLASS(Runner, System::Object)
public:
    std::string log;
    static int32_t s_Alive;
    Runner() { ++s_Alive; }
    ~Runner() override { --s_Alive; }

    Ref<IEnumerator> Inner(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            log += "i" + std::to_string(i);
            Ref<Marker> marker = New<Marker>();
            marker->id = i;
            co_yield marker;
        }
    }
    Ref<IEnumerator> Outer()
    {
        log += "start;";
        co_yield nullptr;
        log += "second;";
        co_yield nullptr;
        log += "nested;";
        co_yield Inner(2);
        log += "end;";
    }
    Ref<IEnumerator> Failing(int32_t after)
    {
        for (int32_t i = 0; i < after; ++i)
            co_yield nullptr;
        managed::Raise<System::InvalidOperationException>("inside the coroutine");
    }
    Ref<IEnumerator> Forever()
    {
        Ref<Marker> local = New<Marker>();
        for (;;)
            co_yield local;
    }
};
int32_t Runner::s_Alive = 0;

// The explicit form, where the enumerator's state is visible.
class Countdown : public System::Object, public IEnumerator
{
    KELVO_CLASS(Countdown, System::Object)
public:
    int32_t remaining = 0;
    bool MoveNext() override { return remaining-- > 0; }
    Ref<System::Object> get_Current() override { return managed::Box(remaining); }
    void Reset() override { managed::Raise<System::NotSupportedException>(); }
};

// Drives an enumerator the way a scheduler would: a yielded enumerator runs to its end first.
std::vector<std::string> Drive(Ref<IEnumerator> root)
{
    std::vector<std::string> steps;
    std::vector<Ref<IEnumerator>> stack{root};
    while (!stack.empty())
    {
        Ref<IEnumerator> top = stack.back();
        if (!top->MoveNext())
        {
            stack.pop_back();
            continue;
        }
        Ref<System::Object> current = top->get_Current();
        if (current.IsNull())
            steps.push_back("null");
        else if (Ref<IEnumerator> nested = managed::As<IEnumerator>(current); !nested.IsNull())
        {
            steps.push_back("enumerator");
            stack.push_back(nested);
        }
        else
            steps.push_back(managed::Cast<Marker>(current)->GetClass()->GetName() + std::to_string(managed::Cast<Marker>(current)->id));
    }
    return steps;
}
}

KELVO_REFLECT_IN(CoroutineTestsDetail::Marker, "CoroutineTests.dll") {}
KELVO_REFLECT_IN(CoroutineTestsDetail::Runner, "CoroutineTests.dll")
{
    KELVO_METHOD(Outer);
    KELVO_METHOD(Inner);
}
KELVO_REFLECT_IN(CoroutineTestsDetail::Countdown, "CoroutineTests.dll")
{
    KELVO_FIELD(remaining);
    c.Interface<IEnumerator>();
}

using namespace CoroutineTestsDetail;

TEST(ManagedCoroutine, YieldsNullTwiceThenANestedEnumerator)
{
    Ref<Runner> runner = New<Runner>();
    Ref<IEnumerator> routine = runner->Outer();
    EXPECT_EQ(runner->log, ""); // suspended at the start
    std::vector<std::string> steps = Drive(routine);
    std::vector<std::string> expected = {"null", "null", "enumerator", "Marker0", "Marker1"};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(runner->log, "start;second;nested;i0i1end;");
    EXPECT_FALSE(routine->MoveNext()); // stays finished
    EXPECT_TRUE(routine->get_Current().IsNull());
}

TEST(ManagedCoroutine, ExceptionSurfacesFromMoveNext)
{
    Ref<Runner> runner = New<Runner>();
    Ref<IEnumerator> routine = runner->Failing(1);
    EXPECT_TRUE(routine->MoveNext());
    try
    {
        routine->MoveNext();
        FAIL();
    }
    catch (managed::Catch<System::InvalidOperationException> e)
    {
        EXPECT_EQ(managed::ToUtf8(e->get_Message()), "inside the coroutine");
    }
    EXPECT_FALSE(routine->MoveNext());
    EXPECT_THROW(routine->Reset(), managed::Thrown<System::NotSupportedException>);
}

TEST(ManagedCoroutine, KeepsItsObjectAliveAndFreesItsFrame)
{
    int32_t before = Runner::s_Alive;
    Ref<IEnumerator> routine;
    {
        Ref<Runner> runner = New<Runner>();
        routine = runner->Inner(3);
    }
    EXPECT_EQ(Runner::s_Alive, before + 1); // the enumerator holds its object
    EXPECT_TRUE(routine->MoveNext());
    routine = nullptr; // frame and object go with the enumerator
    EXPECT_EQ(Runner::s_Alive, before);

    // Dispose ends the coroutine early.
    Ref<Runner> runner = New<Runner>();
    Ref<IEnumerator> forever = runner->Forever();
    EXPECT_TRUE(forever->MoveNext());
    managed::Cast<System::IDisposable>(forever)->Dispose();
    EXPECT_FALSE(forever->MoveNext());
}

TEST(ManagedCoroutine, ReachableByNameAndAsAnExplicitEnumerator)
{
    Ref<Runner> runner = New<Runner>();
    const managed::Method* outer = Runner::StaticClass()->FindMethod("Outer", 0);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->GetReturnType(), IEnumerator::StaticClass());
    Ref<IEnumerator> routine = managed::Cast<IEnumerator>(outer->Invoke(runner.GetObject(), nullptr));
    EXPECT_EQ(Drive(routine).size(), 5u);

    Ref<Countdown> countdown = New<Countdown>();
    countdown->remaining = 2;
    std::vector<int32_t> values;
    Ref<IEnumerator> asEnumerator = countdown;
    while (asEnumerator->MoveNext())
        values.push_back(managed::Unbox<int32_t>(asEnumerator->get_Current()));
    EXPECT_EQ(values, (std::vector<int32_t>{1, 0}));
    // MoveNext through the interface's reflected method dispatches to the class.
    countdown->remaining = 1;
    const managed::Method* moveNext = IEnumerator::StaticClass()->FindMethod("MoveNext", 0);
    EXPECT_TRUE(managed::Unbox<bool>(moveNext->Invoke(countdown.GetObject(), nullptr)));
    EXPECT_FALSE(managed::Unbox<bool>(moveNext->Invoke(countdown.GetObject(), nullptr)));
}
