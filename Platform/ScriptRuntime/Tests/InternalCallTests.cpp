#include <gtest/gtest.h>
#include "Platform/ScriptRuntime/Tests/TestAssembly.h"

using namespace RuntimeTests;
using managed::Ref;

namespace InternalCallTestsDetail
{
// Script side: members forwarding to natives through their slots.
class Behaviour : public System::Object
{
    KELVO_CLASS(Behaviour, System::Object)
public:
    void* m_CachedPtr = nullptr;

    void set_enabled(bool value)
    {
        KELVO_ICALL(void(Behaviour*, bool), "RuntimeTests.Behaviour::set_enabled(System.Boolean)")(this, value);
    }
    Ref<System::String> GetName()
    {
        return KELVO_ICALL(Ref<System::String>(Behaviour*), "RuntimeTests.Behaviour::GetName()")(this);
    }
    void Move(const Point& delta)
    {
        Point copy = delta; // value types by address
        KELVO_ICALL(void(Behaviour*, Point*), "RuntimeTests.Behaviour::Move_Injected(RuntimeTests.Point&)")(this, &copy);
    }
    int32_t Missing() { return KELVO_ICALL(int32_t(Behaviour*), "RuntimeTests.Behaviour::Missing()")(this); }
    // Declared with a float where the native takes an int.
    void WrongSignature(float value)
    {
        KELVO_ICALL(void(Behaviour*, float), "RuntimeTests.Behaviour::SetCount(System.Single)")(this, value);
    }
};

// Native side: bodies take the receiver first, objects as borrowed pointers, and return
// owning references.
struct NativeState
{
    bool enabled = false;
    int calls = 0;
    Point moved{};
};
NativeState g_Native;

void SetEnabledBody(System::Object* self, bool value)
{
    g_Native.enabled = value;
    ++g_Native.calls;
}
void SetEnabledBodySecond(System::Object* self, bool value)
{
    g_Native.enabled = !value;
    g_Native.calls += 100;
}
Ref<System::String> GetNameBody(System::Object* self)
{
    if (self == nullptr)
        managed::Raise<System::NullReferenceException>(System::String::Empty());
    return managed::Str("native name");
}
void MoveBody(System::Object* self, Point* delta)
{
    g_Native.moved.x += delta->x;
    g_Native.moved.y += delta->y;
}
void SetCountBody(System::Object* self, int32_t count) {}
}

KELVO_REFLECT_IN(InternalCallTestsDetail::Behaviour, "InternalCallTests.dll") {}

using namespace InternalCallTestsDetail;

TEST(ManagedInternalCall, ResolvesByFullNameThenByTheTextBeforeTheParenthesis)
{
    managed::RegisterInternalCall("RuntimeTests.Behaviour::set_enabled", &SetEnabledBody);
    managed::RegisterInternalCall("RuntimeTests.Behaviour::GetName", &GetNameBody);
    managed::RegisterInternalCall("RuntimeTests.Behaviour::Move_Injected(RuntimeTests.Point&)", &MoveBody);
    managed::InternalCallEntry entry;
    ASSERT_TRUE(managed::LookupInternalCall("RuntimeTests.Behaviour::set_enabled(System.Boolean)", entry));
    EXPECT_EQ(entry.function, reinterpret_cast<const void*>(&SetEnabledBody));
    EXPECT_STREQ(entry.signature, "v(Ob)");
    EXPECT_FALSE(managed::LookupInternalCall("RuntimeTests.Behaviour::set_enable(System.Boolean)", entry));
    EXPECT_FALSE(managed::LookupInternalCall("RuntimeTests.Behaviour::set_enabledX", entry));

    Ref<Behaviour> behaviour = New<Behaviour>();
    g_Native = NativeState();
    behaviour->set_enabled(true);
    EXPECT_TRUE(g_Native.enabled);
    EXPECT_EQ(managed::ToUtf8(behaviour->GetName()), "native name");
    behaviour->Move(Point{1.5f, -2.0f});
    behaviour->Move(Point{1.0f, 1.0f});
    EXPECT_FLOAT_EQ(g_Native.moved.x, 2.5f);
    EXPECT_FLOAT_EQ(g_Native.moved.y, -1.0f);
}

TEST(ManagedInternalCall, ALaterRegistrationReplacesTheEarlierOne)
{
    managed::RegisterInternalCall("RuntimeTests.Replaced::Call", &SetEnabledBody);
    managed::RegisterInternalCall("RuntimeTests.Replaced::Call", &SetEnabledBodySecond);
    managed::InternalCallEntry entry;
    ASSERT_TRUE(managed::LookupInternalCall("RuntimeTests.Replaced::Call(System.Boolean)", entry));
    EXPECT_EQ(entry.function, reinterpret_cast<const void*>(&SetEnabledBodySecond));
}

TEST(ManagedInternalCall, AMissingNameRaisesOnEveryCall)
{
    Ref<Behaviour> behaviour = New<Behaviour>();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            behaviour->Missing();
            FAIL();
        }
        catch (managed::Catch<System::MissingMethodException> e)
        {
            EXPECT_EQ(managed::ToUtf8(e->get_Message()), "RuntimeTests.Behaviour::Missing()");
        }
    }
}

TEST(ManagedInternalCall, AWrongDeclarationFailsAtItsFirstCall)
{
    managed::RegisterInternalCall("RuntimeTests.Behaviour::SetCount", &SetCountBody);
    Ref<Behaviour> behaviour = New<Behaviour>();
    try
    {
        behaviour->WrongSignature(1.0f);
        FAIL();
    }
    catch (managed::Catch<System::MissingMethodException> e)
    {
        EXPECT_EQ(managed::ToUtf8(e->get_Message()),
            "RuntimeTests.Behaviour::SetCount(System.Single): the native function is registered with the signature v(Oi) but declared as v(Of).");
    }
}

TEST(ManagedInternalCall, AResolvedSlotIsNotLookedUpAgain)
{
    managed::RegisterInternalCall("RuntimeTests.Behaviour::set_enabled", &SetEnabledBody);
    Ref<Behaviour> behaviour = New<Behaviour>();
    g_Native = NativeState();
    behaviour->set_enabled(true); // resolves (or already resolved) to the first body
    managed::RegisterInternalCall("RuntimeTests.Behaviour::set_enabled", &SetEnabledBodySecond);
    behaviour->set_enabled(true);
    EXPECT_EQ(g_Native.calls, 2); // both calls reached the body the slot resolved to
    managed::RegisterInternalCall("RuntimeTests.Behaviour::set_enabled", &SetEnabledBody);
}

TEST(ManagedInternalCall, SignatureCodes)
{
    EXPECT_STREQ(managed::InternalCallSignature<void()>(), "v()");
    EXPECT_STREQ(managed::InternalCallSignature<Ref<System::String>(System::Object*, int32_t, float, double, int64_t)>(), "R(Oifdl)");
    EXPECT_STREQ(managed::InternalCallSignature<char16_t(bool)>(), "c(b)");
    EXPECT_STREQ(managed::InternalCallSignature<bool(Behaviour*, Point*, int32_t&, void*, Position, uint8_t, int16_t)>(), "b(OpppiBs)");
}
