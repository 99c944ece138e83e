#include <gtest/gtest.h>
#include <set>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace ScriptingRuntimeTestsDetail
{
using managed::New;
using managed::Ref;

constexpr const char* kImage = "BridgeTests.dll";

class Ball : public System::Object
{
    KELVO_CLASS(Ball, System::Object)
public:
    Ref<System::String> brand;
    int32_t stitches = 108;
    static int32_t s_Alive;
    Ball() { ++s_Alive; }
    ~Ball() override { --s_Alive; }

    int32_t Hit(int32_t power, float angle)
    {
        lastPower = power;
        return power * 2;
    }
    void Break(Ref<System::String> why) { managed::Raise<System::InvalidOperationException>(why); }
    int32_t lastPower = 0;

    class Seam : public System::Object
    {
        KELVO_CLASS(Seam, System::Object)
    };

private:
    void Ctor() { stitches = 216; }
};
int32_t Ball::s_Alive = 0;

class Pair : public System::Object
{
    KELVO_CLASS(Pair, System::Object)
public:
    Ref<Pair> other;
};
}

KELVO_REFLECT_IN(ScriptingRuntimeTestsDetail::Ball, ScriptingRuntimeTestsDetail::kImage)
{
    KELVO_FIELD(brand);
    KELVO_FIELD(stitches);
    KELVO_METHOD(Hit);
    KELVO_METHOD(Break);
}
KELVO_REFLECT_NESTED_IN(ScriptingRuntimeTestsDetail::Ball, Seam, ScriptingRuntimeTestsDetail::kImage) {}
KELVO_REFLECT_IN(ScriptingRuntimeTestsDetail::Pair, ScriptingRuntimeTestsDetail::kImage)
{
    KELVO_FIELD(other);
}

using namespace ScriptingRuntimeTestsDetail;
namespace SR = ScriptingRuntime;

TEST(ScriptingRuntime, StartsWithTheGivenSettings)
{
    SR::SetUnhandledExceptionPolicy(0);
    const char* argv[] = {"player", "-batch"};
    SR::SetCommandLineArguments(2, argv);
    SR::SetFolders("Data/Managed", "Data/Managed");
    ScriptingDomainPtr domain = SR::StartRuntime("Kelvo Child Domain");
    SR::SetConfigurationName("unused_application_configuration");
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(domain, SR::GetRootDomain());
    EXPECT_TRUE(SR::IsRuntimeStarted());
    EXPECT_TRUE(SR::IsThreadAttached());
}

TEST(ScriptingRuntime, LooksUpImagesClassesMethodsAndFields)
{
    ScriptingAssemblyPtr assembly = SR::OpenAssembly(SR::GetRootDomain(), "BridgeTests.dll");
    ASSERT_NE(assembly, nullptr);
    EXPECT_EQ(SR::OpenAssembly(SR::GetRootDomain(), "Missing.dll"), nullptr);
    ScriptingImagePtr image = SR::GetAssemblyImage(assembly);
    EXPECT_STREQ(SR::GetImageName(image), "BridgeTests.dll");

    ScriptingClassPtr ball = SR::ClassFromName(image, "ScriptingRuntimeTestsDetail", "Ball");
    ASSERT_NE(ball, nullptr);
    EXPECT_STREQ(SR::ClassGetName(ball), "Ball");
    EXPECT_EQ(SR::ClassGetImage(ball), image);
    EXPECT_EQ(SR::ClassGetParent(ball), SR::ClassFromName(SR::GetCorlibImage(), "System", "Object"));
    ScriptingClassPtr seam = SR::ClassFromName(image, "ScriptingRuntimeTestsDetail", "Ball/Seam");
    ASSERT_NE(seam, nullptr);
    EXPECT_EQ(SR::ClassGetDeclaringClass(seam), ball);
    EXPECT_EQ(SR::ClassGetNestedTypeCount(ball), 1);
    EXPECT_EQ(SR::ClassGetNestedType(ball, 0), seam);
    EXPECT_EQ(SR::TypeGetName(seam), "ScriptingRuntimeTestsDetail.Ball/Seam");

    ScriptingMethodPtr hit = SR::ClassGetMethodFromName(ball, "Hit", 2);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(SR::ClassGetMethodFromName(ball, "Hit", 1), nullptr);
    EXPECT_EQ(SR::ClassGetMethodFromName(ball, "Hit", -1), hit);
    EXPECT_EQ(SR::MethodGetParameterCount(hit), 2);
    EXPECT_EQ(SR::MethodGetParameterType(hit, 1), SR::ClassFromName(SR::GetCorlibImage(), "System", "Single"));
    EXPECT_EQ(SR::MethodGetParameterType(hit, 2), nullptr);
    EXPECT_EQ(SR::ClassGetElementTypeCode(SR::MethodGetReturnType(hit)), 8); // I4
    EXPECT_FALSE(SR::MethodIsStatic(hit));

    ASSERT_EQ(SR::ClassGetFieldCount(ball), 2);
    ScriptingFieldPtr stitches = SR::ClassGetField(ball, 1);
    EXPECT_STREQ(SR::FieldGetName(stitches), "stitches");
    EXPECT_EQ(SR::FieldGetOffset(SR::ClassGetField(ball, 0)), 16);
    EXPECT_EQ(SR::FieldGetOffset(stitches), 24);
    EXPECT_EQ(SR::FieldGetDeclaringClass(stitches), ball);
    EXPECT_EQ(SR::ClassGetField(ball, 2), nullptr);

    // Type objects and back.
    ScriptingObjectPtr type = SR::ClassGetTypeObject(ball);
    EXPECT_EQ(SR::TypeObjectGetClass(type), ball);
    EXPECT_EQ(SR::TypeObjectGetClass(SR::NewString("not a type")), nullptr);
    EXPECT_EQ(SR::ClassGetElementTypeCode(SR::ClassGetArrayClass(ball)), 29);
}

TEST(ScriptingRuntime, ObjectsConstructorsAndInvoke)
{
    ScriptingClassPtr ball = Ball::StaticClass();
    ScriptingObjectPtr object = SR::ObjectNew(ball);
    ASSERT_FALSE(object.IsNull());
    EXPECT_EQ(static_cast<Ball*>(object.Get())->stitches, 108); // C++ initialiser only
    ScriptingExceptionPtr exception;
    SR::ObjectRunConstructor(object, &exception);
    EXPECT_TRUE(exception.IsNull());
    EXPECT_EQ(static_cast<Ball*>(object.Get())->stitches, 216);
    EXPECT_EQ(SR::ObjectGetClass(object), ball);

    int32_t power = 21;
    float angle = 0.5f;
    void* arguments[] = {&power, &angle};
    ScriptingObjectPtr result = SR::Invoke(SR::ClassGetMethodFromName(ball, "Hit", 2), object.GetObject(), arguments, &exception);
    EXPECT_TRUE(exception.IsNull());
    ASSERT_FALSE(result.IsNull());
    EXPECT_EQ(*static_cast<int32_t*>(SR::ObjectUnbox(result)), 42); // boxed data at +16

    // A throwing method: null result, the exception out.
    ScriptingStringPtr why = SR::NewString("too hard");
    void* breakArguments[] = {why.GetObject()};
    result = SR::Invoke(SR::ClassGetMethodFromName(ball, "Break", 1), object.GetObject(), breakArguments, &exception);
    EXPECT_TRUE(result.IsNull());
    ASSERT_FALSE(exception.IsNull());
    EXPECT_EQ(SR::TypeGetName(SR::ObjectGetClass(exception)), "System.InvalidOperationException");
    EXPECT_TRUE(SR::Invoke(nullptr, nullptr, nullptr, &exception).IsNull());
    EXPECT_TRUE(exception.IsNull());

    EXPECT_TRUE(SR::ObjectNew(nullptr).IsNull());
    EXPECT_TRUE(SR::ObjectNew(SR::ClassFromName(SR::GetCorlibImage(), "System", "Int32")).IsNull());
    EXPECT_EQ(*static_cast<int32_t*>(SR::ObjectUnbox(SR::BoxInt32(-5))), -5);
    EXPECT_EQ(*static_cast<float*>(SR::ObjectUnbox(SR::BoxSingle(1.25f))), 1.25f);
    EXPECT_EQ(*static_cast<double*>(SR::ObjectUnbox(SR::BoxDouble(2.5))), 2.5);
}

TEST(ScriptingRuntime, ExceptionsByName)
{
    ScriptingExceptionPtr e = SR::CreateException(SR::GetCorlibImage(), "System", "ArgumentException", "bad value");
    EXPECT_EQ(SR::TypeGetName(SR::ObjectGetClass(e)), "System.ArgumentException");
    try
    {
        SR::RaiseException(e);
    }
    catch (managed::Catch<System::ArgumentException> caught)
    {
        EXPECT_EQ(managed::ToUtf8(caught->get_Message()), "bad value");
    }
    ScriptingExceptionPtr missing = SR::CreateException(SR::GetCorlibImage(), "System", "NoSuchException", "text");
    EXPECT_EQ(SR::TypeGetName(SR::ObjectGetClass(missing)), "System.Exception");
    ScriptingExceptionPtr notAnException = SR::CreateException(SR::GetCorlibImage(), "System", "String", "text");
    EXPECT_EQ(SR::TypeGetName(SR::ObjectGetClass(notAnException)), "System.Exception");
    ScriptingExceptionPtr argumentNull = SR::CreateArgumentNullException("target");
    EXPECT_EQ(managed::ToUtf8(managed::Cast<System::Exception>(argumentNull)->get_Message()), "Value cannot be null.\nParameter name: target");
}

TEST(ScriptingRuntime, StringsAndArrays)
{
    ScriptingStringPtr s = SR::NewStringWithLength("caf\xC3\xA9 au lait", 5);
    EXPECT_EQ(SR::StringGetLength(s), 4);
    EXPECT_EQ(SR::StringGetChars(s)[3], u'\u00E9');
    EXPECT_EQ(SR::StringGetLength(ScriptingStringPtr()), 0);
    EXPECT_TRUE(SR::NewString(nullptr).IsNull());

    ScriptingArrayPtr numbers = SR::NewArray(SR::ClassFromName(SR::GetCorlibImage(), "System", "Int32"), 3);
    ASSERT_FALSE(numbers.IsNull());
    EXPECT_EQ(SR::ArrayGetLength(numbers), 3);
    EXPECT_EQ(SR::ArrayGetElements(numbers), reinterpret_cast<char*>(numbers.GetObject()) + 32);
    EXPECT_TRUE(SR::NewArray(nullptr, 3).IsNull());
    EXPECT_TRUE(SR::NewArray(Ball::StaticClass(), -1).IsNull());

    ScriptingArrayPtr balls = SR::NewArray(Ball::StaticClass(), 2);
    ScriptingObjectPtr ball = managed::New<Ball>();
    EXPECT_TRUE(SR::ArraySetReference(balls, 1, ball));
    EXPECT_EQ(static_cast<System::Object**>(SR::ArrayGetElements(balls))[1], ball.GetObject());
    // Out of bounds, a stricter element class and a value array are refused, not corrupted.
    EXPECT_FALSE(SR::ArraySetReference(balls, 2, ball));
    EXPECT_FALSE(SR::ArraySetReference(balls, -1, ball));
    EXPECT_FALSE(SR::ArraySetReference(balls, 0, SR::NewString("not a ball")));
    EXPECT_FALSE(SR::ArraySetReference(numbers, 0, ball));
    EXPECT_TRUE(SR::ArraySetReference(balls, 1, ScriptingObjectPtr()));
}

TEST(ScriptingRuntime, GCHandlesAndCollection)
{
    int32_t before = Ball::s_Alive;
    ScriptingObjectPtr ball = managed::New<Ball>();
    ScriptingGCHandleValue weak = SR::NewWeakGCHandle(ball);
    ScriptingGCHandleValue strong = SR::NewStrongGCHandle(ball);
    ball = ScriptingObjectPtr();
    EXPECT_FALSE(SR::GetGCHandleTarget(weak).IsNull());
    SR::FreeGCHandle(strong);
    EXPECT_TRUE(SR::GetGCHandleTarget(weak).IsNull()); // the last reference went away
    EXPECT_EQ(Ball::s_Alive, before);
    SR::FreeGCHandle(weak);

    {
        Ref<Pair> a = managed::New<Pair>();
        a->other = managed::New<Pair>();
        a->other->other = a;
    }
    EXPECT_GE(SR::CollectGarbage(), 2u);
}

TEST(ScriptingRuntime, InternalCallsThroughTheFacade)
{
    static int calls = 0;
    struct Bodies
    {
        static void First() { calls += 1; }
        static void Second() { calls += 10; }
    };
    Scripting::RegisterInternalCall("KelvoEngine.Bridge::Call", &Bodies::First);
    Scripting::RegisterInternalCall("KelvoEngine.Bridge::Call", &Bodies::Second);
    EXPECT_EQ(SR::LookupInternalCall("KelvoEngine.Bridge::Call(System.Type,System.Boolean)"), reinterpret_cast<const void*>(&Bodies::Second));
    EXPECT_EQ(SR::LookupInternalCall("KelvoEngine.Bridge::Cal(System.Type)"), nullptr);
    EXPECT_EQ(SR::LookupInternalCall(nullptr), nullptr);
}

TEST(ScriptingRuntime, LivenessWalk)
{
    Ref<Pair> root = managed::New<Pair>();
    root->other = managed::New<Pair>();
    std::set<System::Object*> seen;
    SR::LivenessState* state = SR::LivenessBegin([](System::Object* object, void* user) { static_cast<std::set<System::Object*>*>(user)->insert(object); }, &seen);
    SR::LivenessFromRoot(state, root);
    SR::LivenessFromStatics(state);
    SR::LivenessEnd(state);
    EXPECT_TRUE(seen.count(root.GetObject()));
    EXPECT_TRUE(seen.count(root->other.GetObject()));
    root->other = nullptr;
}
