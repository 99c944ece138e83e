// The bodies behind the script value holders and helpers of the maths family: animation
// curves, gradients, rectangle offsets and list storage. Each body is
// reached through the registry by its name, as script code reaches it.

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <type_traits>
#include "Platform/ClassLibrary/List.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Export/Tests/RaisedMessage.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Testing/LogCapture.h"
#include "scriptapi/core/CurveKeys.h"

namespace
{
using managed::Ref;

class MathValueBindingsTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            RegisterAllInternalCalls();
            return true;
        }();
        (void)registered;
    }

    template<class F>
    static F* Body(const char* name)
    {
        managed::InternalCallEntry entry;
        EXPECT_TRUE(managed::LookupInternalCall(name, entry)) << name;
        EXPECT_STREQ(managed::InternalCallSignature<F>(), entry.signature) << name;
        return reinterpret_cast<F*>(const_cast<void*>(entry.function));
    }

    // A value holder: the native address in the first field (+16), as in a boxed pointer.
    static Ref<System::Object> Holder(void* address) { return managed::Box(address); }

    static KelvoEngine::Keyframe Key(float time, float value)
    {
        KelvoEngine::Keyframe key;
        key.m_Time = time;
        key.m_Value = value;
        key.m_InWeight = key.m_OutWeight = 1.0f / 3.0f;
        return key;
    }

    template<class E>
    static std::string RaisedMessage(void (*action)())
    {
        return KelvoTesting::RaisedMessage<E>(action);
    }
};

using CreateCurve = void*(System::Object*);
using DestroyHolder = void(void*);
using HolderInt = int32_t(System::Object*);
using HolderSetInt = void(System::Object*, int32_t);

TEST_F(MathValueBindingsTests, CurvesDropNonFiniteKeysAndRefuseDuplicateTimes)
{
    const float kInfinity = std::numeric_limits<float>::infinity();
    Ref<managed::Array<KelvoEngine::Keyframe>> keys = managed::NewArray<KelvoEngine::Keyframe>({Key(1.0f, 2.0f), Key(0.0f, kInfinity), Key(0.5f, 1.0f)});
    void* curve = Body<CreateCurve>("KelvoEngine.AnimationCurve::Internal_Create")(keys.GetObject());
    Ref<System::Object> holder = Holder(curve);
    EXPECT_EQ(2, Body<HolderInt>("KelvoEngine.AnimationCurve::get_length")(holder.Get()));
    EXPECT_EQ(0.5f, static_cast<AnimationCurve*>(curve)->GetKey(0).time);

    auto addKey = Body<int32_t(System::Object*, const KelvoEngine::Keyframe&)>("KelvoEngine.AnimationCurve::AddKey_Internal_Injected");
    EXPECT_EQ(-1, addKey(holder.Get(), Key(1.0f, 7.0f)));
    EXPECT_EQ(2, Body<HolderInt>("KelvoEngine.AnimationCurve::get_length")(holder.Get()));
    EXPECT_EQ(1, addKey(holder.Get(), Key(0.75f, 7.0f)));
    EXPECT_EQ(7.0f, Body<float(System::Object*, float)>("KelvoEngine.AnimationCurve::Evaluate")(holder.Get(), 0.75f));

    // Moving a key onto (nearly) another key's time keeps its old time instead.
    auto moveKey = Body<int32_t(System::Object*, int32_t, const KelvoEngine::Keyframe&)>("KelvoEngine.AnimationCurve::MoveKey_Injected");
    EXPECT_EQ(1, moveKey(holder.Get(), 1, Key(1.000001f, 3.0f)));
    EXPECT_EQ(0.75f, static_cast<AnimationCurve*>(curve)->GetKey(1).time);
    EXPECT_EQ(0, moveKey(holder.Get(), 2, Key(0.1f, 3.0f)));
    EXPECT_EQ(0.1f, static_cast<AnimationCurve*>(curve)->GetKey(0).time);

    // Without the core module's classes (no scripting manager here) the key array has no element class.
    static Ref<System::Object> s_Holder;
    s_Holder = holder;
    EXPECT_EQ("Cannot unmarshal. No scripting class type for element!", RaisedMessage<System::ArgumentException>([] {
        Body<Ref<System::Object>(System::Object*)>("KelvoEngine.AnimationCurve::GetKeys")(s_Holder.Get());
    }));
    s_Holder = Ref<System::Object>();

    Body<DestroyHolder>("KelvoEngine.AnimationCurve::Internal_Destroy")(curve);
    Body<DestroyHolder>("KelvoEngine.AnimationCurve::Internal_Destroy")(nullptr);
}

TEST_F(MathValueBindingsTests, FailedKeyReadsRaiseAndWriteTheFallbackKey)
{
    static void* s_Curve = nullptr;
    s_Curve = Body<CreateCurve>("KelvoEngine.AnimationCurve::Internal_Create")(nullptr);
    EXPECT_EQ("GetKey", RaisedMessage<System::IndexOutOfRangeException>([] {
        static Ref<System::Object> holder;
        holder = Holder(s_Curve);
        KelvoEngine::Keyframe key = Key(9.0f, 9.0f);
        key.m_WeightedMode = 3;
        auto getKey = Body<void(System::Object*, int32_t, KelvoEngine::Keyframe&)>("KelvoEngine.AnimationCurve::GetKey_Injected");
        struct Restore
        {
            KelvoEngine::Keyframe& key;
            ~Restore()
            {
                EXPECT_EQ(0.0f, key.m_Time);
                EXPECT_EQ(0.0f, key.m_Value);
                EXPECT_EQ(0, key.m_WeightedMode);
                EXPECT_EQ(1.0f / 3.0f, key.m_InWeight);
                EXPECT_EQ(1.0f / 3.0f, key.m_OutWeight);
            }
        } check{key};
        getKey(holder.Get(), -1, key);
    }));
    EXPECT_EQ("MoveKey", RaisedMessage<System::IndexOutOfRangeException>([] {
        Ref<System::Object> holder = Holder(s_Curve);
        Body<int32_t(System::Object*, int32_t, const KelvoEngine::Keyframe&)>("KelvoEngine.AnimationCurve::MoveKey_Injected")(
            holder.Get(), 0, Key(0.0f, 0.0f));
    }));
    EXPECT_EQ("_kelvo_self", RaisedMessage<System::ArgumentNullException>([] {
        Ref<System::Object> holder = Holder(nullptr);
        Body<HolderInt>("KelvoEngine.AnimationCurve::get_length")(holder.Get());
    }));
    Body<DestroyHolder>("KelvoEngine.AnimationCurve::Internal_Destroy")(s_Curve);
}

TEST_F(MathValueBindingsTests, WrapModesMapBetweenScriptAndStoredNumbers)
{
    void* curve = Body<CreateCurve>("KelvoEngine.AnimationCurve::Internal_Create")(nullptr);
    Ref<System::Object> holder = Holder(curve);
    auto setPre = Body<HolderSetInt>("KelvoEngine.AnimationCurve::set_preWrapMode");
    auto getPre = Body<HolderInt>("KelvoEngine.AnimationCurve::get_preWrapMode");
    const struct
    {
        int32_t script, stored, readBack;
    } kModes[] = {{8, 2, 8}, {0, 3, 0}, {1, 2, 8}, {2, 1, 2}, {4, 0, 4}, {99, 2, 8}};
    for (const auto& mode : kModes)
    {
        setPre(holder.Get(), mode.script);
        EXPECT_EQ(mode.stored, static_cast<AnimationCurve*>(curve)->GetPreInfinityInternal()) << mode.script;
        EXPECT_EQ(mode.readBack, getPre(holder.Get())) << mode.script;
    }
    Body<HolderSetInt>("KelvoEngine.AnimationCurve::set_postWrapMode")(holder.Get(), 0);
    EXPECT_EQ(0, Body<HolderInt>("KelvoEngine.AnimationCurve::get_postWrapMode")(holder.Get()));

    auto equals = Body<bool(System::Object*, void*)>("KelvoEngine.AnimationCurve::Internal_Equals");
    EXPECT_TRUE(equals(holder.Get(), curve));
    EXPECT_FALSE(equals(holder.Get(), nullptr));
    Body<DestroyHolder>("KelvoEngine.AnimationCurve::Internal_Destroy")(curve);
}

TEST_F(MathValueBindingsTests, GradientColourKeysAreCheckedQuantisedAndPadded)
{
    void* address = Body<void*()>("KelvoEngine.Gradient::Init")();
    Gradient& gradient = *static_cast<Gradient*>(address);
    Ref<System::Object> holder = Holder(address);
    auto setKeys = Body<void(System::Object*, System::Object*)>("KelvoEngine.Gradient::set_colorKeys");
    auto key = [](float r, float time) {
        KelvoEngine::GradientColorKey k;
        k.color = KelvoEngine::Color(r, 0.0f, 0.0f, 1.0f);
        k.time = time;
        return k;
    };

    setKeys(holder.Get(), managed::NewArray<KelvoEngine::GradientColorKey>({key(0.25f, 0.5f), key(0.75f, 0.0f)}).GetObject());
    ASSERT_EQ(2, gradient.GetNumColorKeys());
    EXPECT_EQ(0, gradient.GetColorTime(0));
    EXPECT_EQ(32768, gradient.GetColorTime(1));
    EXPECT_EQ(0.75f, gradient.GetKey(0).r);

    {
        LogCapture log;
        setKeys(holder.Get(), nullptr);
        Ref<managed::Array<KelvoEngine::GradientColorKey>> nine = managed::NewArray<KelvoEngine::GradientColorKey>(9);
        setKeys(holder.Get(), nine.GetObject());
        ASSERT_EQ(2u, log.Messages().size());
        EXPECT_EQ(1, log.CountContaining("SetKeys: Invalid input ColorKey array"));
        EXPECT_EQ(1, log.CountContaining("Max number of color keys is 8 (given 9)"));
        EXPECT_EQ(kLogTypeError, log.Types()[0]);
    }
    EXPECT_EQ(32768, gradient.GetColorTime(1));

    setKeys(holder.Get(), managed::NewArray<KelvoEngine::GradientColorKey>({key(0.5f, 0.3f)}).GetObject());
    ASSERT_EQ(2, gradient.GetNumColorKeys());
    EXPECT_EQ(0, gradient.GetColorTime(0));
    EXPECT_EQ(65535, gradient.GetColorTime(1));
    EXPECT_EQ(0.5f, gradient.GetKey(1).r);

    ColorRGBAf out;
    Body<void(System::Object*, float, ColorRGBAf&)>("KelvoEngine.Gradient::Evaluate_Injected")(holder.Get(), 7.0f, out);
    EXPECT_EQ(0.5f, out.r);
    auto equals = Body<bool(System::Object*, void*)>("KelvoEngine.Gradient::Internal_Equals");
    EXPECT_TRUE(equals(holder.Get(), address));
    Body<void(System::Object*)>("KelvoEngine.Gradient::Cleanup")(holder.Get());
}

TEST_F(MathValueBindingsTests, RectOffsetsStartZeroedAndSumTheirSides)
{
    void* address = Body<void*()>("KelvoEngine.RectOffset::InternalCreate")();
    EXPECT_EQ(RectOffset(), *static_cast<RectOffset*>(address));
    Ref<System::Object> holder = Holder(address);
    Body<HolderSetInt>("KelvoEngine.RectOffset::set_left")(holder.Get(), 3);
    Body<HolderSetInt>("KelvoEngine.RectOffset::set_right")(holder.Get(), 4);
    Body<HolderSetInt>("KelvoEngine.RectOffset::set_top")(holder.Get(), -2);
    Body<HolderSetInt>("KelvoEngine.RectOffset::set_bottom")(holder.Get(), 10);
    EXPECT_EQ(7, Body<HolderInt>("KelvoEngine.RectOffset::get_horizontal")(holder.Get()));
    EXPECT_EQ(8, Body<HolderInt>("KelvoEngine.RectOffset::get_vertical")(holder.Get()));
    EXPECT_EQ(-2, Body<HolderInt>("KelvoEngine.RectOffset::get_top")(holder.Get()));
    EXPECT_EQ("_kelvo_self", RaisedMessage<System::ArgumentNullException>([] {
        Ref<System::Object> empty = Holder(nullptr);
        Body<HolderInt>("KelvoEngine.RectOffset::get_left")(empty.Get());
    }));
    EXPECT_EQ("_kelvo_self", RaisedMessage<System::ArgumentNullException>([] { Body<HolderInt>("KelvoEngine.RectOffset::get_left")(nullptr); }));
    Body<DestroyHolder>("KelvoEngine.RectOffset::InternalDestroy")(address);
}

TEST_F(MathValueBindingsTests, ListStorageComesBackWithItsCapacity)
{
    auto extract = Body<Ref<System::Object>(System::Object*)>("KelvoEngine.NoAllocHelpers::ExtractArrayFromList");
    Ref<System::Collections::Generic::List<int32_t>> list = managed::New<System::Collections::Generic::List<int32_t>>();
    list->Add(1);
    list->Add(2);
    list->Add(3);
    Ref<System::Object> storage = extract(list.Get());
    ASSERT_FALSE(storage.IsNull());
    Ref<managed::Array<int32_t>> items = managed::Cast<managed::Array<int32_t>>(storage);
    EXPECT_EQ(4, items->get_Length());
    EXPECT_EQ(3, items[2]);
    EXPECT_TRUE(extract(nullptr).IsNull());
}

// With the core module loaded, the keys come back as an array of its Keyframe struct.
class CurveKeysWithCoreModuleTests : public ScriptAssetTests::ScriptAssetFixture
{
};

TEST_F(CurveKeysWithCoreModuleTests, KeysComeBackAsKeyframeArraysInTimeOrder)
{
    ASSERT_NE(nullptr, manager);
    managed::InternalCallEntry create, getKeys, destroy;
    ASSERT_TRUE(managed::LookupInternalCall("KelvoEngine.AnimationCurve::Internal_Create", create));
    ASSERT_TRUE(managed::LookupInternalCall("KelvoEngine.AnimationCurve::GetKeys", getKeys));
    ASSERT_TRUE(managed::LookupInternalCall("KelvoEngine.AnimationCurve::Internal_Destroy", destroy));
    KelvoEngine::Keyframe late, early;
    late.m_Time = 2.0f;
    late.m_Value = 5.0f;
    early.m_Time = -1.0f;
    early.m_WeightedMode = 2;
    Ref<managed::Array<KelvoEngine::Keyframe>> keys = managed::NewArray<KelvoEngine::Keyframe>({late, early});
    void* curve = reinterpret_cast<void* (*)(System::Object*)>(const_cast<void*>(create.function))(keys.GetObject());
    Ref<System::Object> holder = managed::Box(curve);
    Ref<System::Object> result = reinterpret_cast<Ref<System::Object> (*)(System::Object*)>(const_cast<void*>(getKeys.function))(holder.Get());
    Ref<managed::Array<KelvoEngine::Keyframe>> read = managed::Cast<managed::Array<KelvoEngine::Keyframe>>(result);
    ASSERT_EQ(2, read->get_Length());
    EXPECT_EQ(-1.0f, read[0].m_Time);
    EXPECT_EQ(2, read[0].m_WeightedMode);
    EXPECT_EQ(5.0f, read[1].m_Value);

    Ref<System::Object> emptyHolder = managed::Box(reinterpret_cast<void* (*)(System::Object*)>(const_cast<void*>(create.function))(nullptr));
    Ref<System::Object> none = reinterpret_cast<Ref<System::Object> (*)(System::Object*)>(const_cast<void*>(getKeys.function))(emptyHolder.Get());
    EXPECT_EQ(0, managed::Cast<managed::Array<KelvoEngine::Keyframe>>(none)->get_Length());
    reinterpret_cast<void (*)(void*)>(const_cast<void*>(destroy.function))(managed::Unbox<void*>(emptyHolder));
    reinterpret_cast<void (*)(void*)>(const_cast<void*>(destroy.function))(curve);
}
}
