#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Tests/TestAssembly.h"

using namespace RuntimeTests;
using managed::Class;
using managed::Ref;

namespace ReflectionTestsDetail
{
Class* Lookup(const char* nameSpace, const char* name)
{
    return managed::FindClass(kImage, nameSpace, name);
}

// Two classes registered under one namespace and name of one image (a stand-in beside the
// real class): the first registration is found, the second refused.
constexpr const char* kDuplicateImage = "RuntimeTests.Duplicates.Tests.dll";
class FirstHolder : public System::Object
{
    KELVO_CLASS(FirstHolder, System::Object)
};
class SecondHolder : public System::Object
{
    KELVO_CLASS(SecondHolder, System::Object)
};

std::string Names(const std::vector<const managed::Method*>& methods)
{
    std::string text;
    for (const managed::Method* m : methods)
        text += std::string(m->GetName()) + ";";
    return text;
}
}

using namespace ReflectionTestsDetail;

KELVO_REFLECT_AS_IN(ReflectionTestsDetail::FirstHolder, "RuntimeTests", "Holder", ReflectionTestsDetail::kDuplicateImage) {}
KELVO_REFLECT_AS_IN(ReflectionTestsDetail::SecondHolder, "RuntimeTests", "Holder", ReflectionTestsDetail::kDuplicateImage) {}

// Before, a lookup found whichever of the two had registered first in static-initialisation order.
TEST(ManagedReflection, ASecondClassOfOneNameInAnImageIsRefused)
{
    EXPECT_EQ(FirstHolder::StaticClass(), managed::FindClass(kDuplicateImage, "RuntimeTests", "Holder"));
    std::vector<Class*> refused = managed::GetRefusedDuplicateClasses();
    EXPECT_NE(std::find(refused.begin(), refused.end(), SecondHolder::StaticClass()), refused.end());
    const std::vector<Class*>& listed = managed::FindImage(kDuplicateImage)->GetClasses();
    EXPECT_EQ(1u, listed.size());
    // The refused class still works from C++.
    EXPECT_EQ(SecondHolder::StaticClass(), managed::New<SecondHolder>()->GetClass());
}

TEST(ManagedReflection, ImagesAreFoundByFileName)
{
    managed::Image* image = managed::FindImage("RuntimeTests.dll");
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(image->GetName(), "RuntimeTests.dll");
    EXPECT_EQ(managed::FindImage("Data/Managed/RuntimeTests.dll"), image);
    EXPECT_EQ(managed::FindImage("runtimetests.dll"), nullptr);
    EXPECT_EQ(managed::FindImage("Missing.dll"), nullptr);
    EXPECT_EQ(managed::FindImage(managed::kCorlibName), managed::GetCorlib());
}

TEST(ManagedReflection, ClassesByImageNamespaceAndName)
{
    Class* team = Lookup("RuntimeTests", "Team");
    ASSERT_EQ(team, Team::StaticClass());
    EXPECT_STREQ(team->GetName(), "Team");
    EXPECT_STREQ(team->GetNamespace(), "RuntimeTests");
    EXPECT_EQ(team->GetImage(), managed::FindImage(kImage));
    EXPECT_EQ(team->GetParent(), System::Object::StaticClass());
    EXPECT_TRUE(team->IsSerializable());
    EXPECT_FALSE(team->IsValueType());
    EXPECT_EQ(team->GetElementType(), managed::ElementType::Class);

    // Nested: "Outer/Inner", not found by the inner name alone.
    Class* stats = Lookup("RuntimeTests", "Team/Stats");
    ASSERT_EQ(stats, Team::Stats::StaticClass());
    EXPECT_EQ(stats->GetDeclaringClass(), team);
    EXPECT_EQ(stats->GetFullName(), "RuntimeTests.Team/Stats");
    EXPECT_EQ(Lookup("RuntimeTests", "Stats"), nullptr);
    EXPECT_EQ(Lookup("RuntimeTests", "Team/Missing"), nullptr);
    EXPECT_EQ(Lookup("RuntimeTests", "Team/"), team);
    ASSERT_EQ(team->GetNestedClasses().size(), 1u);

    // Wrong namespace or image.
    EXPECT_EQ(Lookup("", "Team"), nullptr);
    EXPECT_EQ(managed::FindClass(managed::kCorlibName, "RuntimeTests", "Team"), nullptr);

    // The class library's classes.
    EXPECT_EQ(managed::FindClass(managed::kCorlibName, "System", "String"), System::String::StaticClass());
    EXPECT_EQ(managed::FindClass(managed::kCorlibName, "System", "Int32"), managed::ClassOf<int32_t>());
    EXPECT_EQ(managed::FindClass(managed::kCorlibName, "System.Collections", "IEnumerator"), System::Collections::IEnumerator::StaticClass());
    EXPECT_EQ(managed::FindClass(managed::kCorlibName, "System.Collections.Generic", "KeyNotFoundException"),
        System::Collections::Generic::KeyNotFoundException::StaticClass());
    EXPECT_EQ(managed::FindClass("KelvoEngine.CoreModule.dll", "KelvoEngine", "KelvoException"), KelvoEngine::KelvoException::StaticClass());
}

TEST(ManagedReflection, GenericClassesKeepTheManagedSpelling)
{
    Class* definition = Lookup("RuntimeTests", "TestList`1");
    ASSERT_NE(definition, nullptr);
    EXPECT_TRUE(definition->IsGenericDefinition());

    Class* instance = TestList<Ref<Player>>::StaticClass();
    EXPECT_STREQ(instance->GetName(), "TestList`1");
    EXPECT_TRUE(instance->IsGenericInstance());
    EXPECT_EQ(instance->GetGenericDefinition(), definition);
    ASSERT_EQ(instance->GetGenericArguments().size(), 1u);
    EXPECT_EQ(instance->GetGenericArguments()[0](), Player::StaticClass());
    EXPECT_EQ(instance->GetElementType(), managed::ElementType::GenericInst);
    EXPECT_EQ(instance->GetFullName(), "RuntimeTests.TestList`1<RuntimeTests.Player>");
    EXPECT_NE(TestList<int32_t>::StaticClass(), instance);

    const managed::Field* items = instance->GetFields()[0];
    EXPECT_STREQ(items->GetName(), "_items");
    EXPECT_EQ(items->GetOffset(), 16);
    EXPECT_EQ(items->GetType(), Player::StaticClass()->GetArrayClass());
    EXPECT_EQ(instance->GetFields()[1]->GetOffset(), 24);
    EXPECT_EQ(instance->GetFields()[2]->GetOffset(), 28);
}

TEST(ManagedReflection, FieldsWithOffsetsTypesAndAttributes)
{
    Class* team = Team::StaticClass();
    const std::vector<managed::Field*>& fields = team->GetFields();
    ASSERT_EQ(fields.size(), 4u);
    struct Expected
    {
        const char* name;
        Class* type;
        uint32_t access;
    };
    const Expected expected[] = {
        {"name", System::String::StaticClass(), managed::kFieldPublic},
        {"players", TestList<Ref<Player>>::StaticClass(), managed::kFieldPublic},
        {"score", managed::ClassOf<int32_t>(), managed::kFieldPrivate},
        {"stats", Team::Stats::StaticClass(), managed::kFieldPublic},
    };
    Ref<Team> instance = New<Team>();
    const char* base = reinterpret_cast<const char*>(instance.Get());
    const void* addresses[] = {&instance->name, &instance->players, &instance->score, &instance->stats};
    for (size_t i = 0; i < fields.size(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(fields[i]->GetName(), expected[i].name);
        EXPECT_EQ(fields[i]->GetType(), expected[i].type);
        EXPECT_EQ(fields[i]->GetFlags() & managed::kFieldAccessMask, expected[i].access);
        EXPECT_EQ(fields[i]->GetOffset(), static_cast<const char*>(addresses[i]) - base);
        EXPECT_EQ(fields[i]->GetDeclaringClass(), team);
    }
    EXPECT_TRUE(fields[2]->HasAttribute(System::Attribute::StaticClass()));
    EXPECT_FALSE(fields[0]->HasAttribute(System::Attribute::StaticClass()));
    // A class's own interfaces sit between its base and its fields (Team: +16), so classes
    // whose field offsets are fixed keep those fields in a base without interfaces.
    EXPECT_EQ(fields[0]->GetOffset(), 24);
    EXPECT_EQ(team->GetInterfaceOffset(IScorer::StaticClass()), 16);
    EXPECT_EQ(Player::StaticClass()->GetFields()[0]->GetOffset(), 16);
    EXPECT_EQ(team->FindField("players"), fields[1]);

    // Value types: offsets from the data's start.
    Class* point = Point::StaticClass();
    EXPECT_TRUE(point->IsValueType());
    EXPECT_EQ(point->GetParent()->GetFullName(), "System.ValueType");
    EXPECT_EQ(point->GetFields()[1]->GetOffset(), 4);
    EXPECT_EQ(point->GetInstanceSize(), 8);
    EXPECT_EQ(point->GetElementType(), managed::ElementType::ValueType);
}

TEST(ManagedReflection, MethodsByNameAndParameterCount)
{
    Class* team = Team::StaticClass();
    const managed::Method* addPoints = team->FindMethod("AddPoints", 1);
    ASSERT_NE(addPoints, nullptr);
    EXPECT_EQ(team->FindMethod("AddPoints", 2), nullptr);
    EXPECT_EQ(team->FindMethod("AddPoints"), addPoints);
    EXPECT_EQ(addPoints->GetParameter(0).GetType(), managed::ClassOf<int32_t>());
    EXPECT_EQ(addPoints->GetReturnType(), managed::ClassOf<int32_t>());
    EXPECT_FALSE(addPoints->IsStatic());
    EXPECT_EQ(addPoints->GetSignature(), "AddPoints(System.Int32)");

    const managed::Method* twice = team->FindMethod("Twice", 1);
    ASSERT_NE(twice, nullptr);
    EXPECT_TRUE(twice->IsStatic());

    const managed::Method* tryGet = team->FindMethod("TryGetName", 1);
    ASSERT_NE(tryGet, nullptr);
    EXPECT_TRUE(tryGet->GetParameter(0).IsByRef());
    EXPECT_EQ(tryGet->GetParameter(0).GetType(), System::String::StaticClass());
    EXPECT_EQ(tryGet->GetSignature(), "TryGetName(System.String&)");

    const managed::Method* fail = team->FindMethod("Fail", 1);
    ASSERT_NE(fail, nullptr);
    EXPECT_TRUE(fail->ReturnsVoid());
    EXPECT_EQ(fail->GetReturnType(), managed::GetVoidClass());

    // The message method, detected at compile time; the inherited one is not listed again.
    const managed::Method* awake = team->FindMethod("Awake", 0);
    ASSERT_NE(awake, nullptr);
    EXPECT_EQ(Player::StaticClass()->FindMethod("Awake"), nullptr);

    // Interfaces list their members; classes list their interfaces.
    EXPECT_NE(IScorer::StaticClass()->FindMethod("Score", 1), nullptr);
    EXPECT_TRUE(IScorer::StaticClass()->IsInterface());
    EXPECT_TRUE(IScorer::StaticClass()->IsAbstract());
    EXPECT_TRUE(team->IsSubclassOf(IScorer::StaticClass(), true));
    EXPECT_FALSE(team->IsSubclassOf(IScorer::StaticClass(), false));
    EXPECT_TRUE(team->IsSubclassOf(team));
    EXPECT_TRUE(team->IsSubclassOf(System::Object::StaticClass()));
    EXPECT_FALSE(System::Object::StaticClass()->IsSubclassOf(team));
}

TEST(ManagedReflection, InvokeWithArgumentsAndResults)
{
    Ref<Team> team = New<Team>();
    Class* klass = Team::StaticClass();

    int32_t points = 5;
    void* arguments[] = {&points};
    Ref<System::Object> result = klass->FindMethod("AddPoints", 1)->Invoke(team.GetObject(), arguments);
    EXPECT_EQ(managed::Unbox<int32_t>(result), 5);
    EXPECT_EQ(team->score, 5);

    int32_t seven = 7;
    void* staticArguments[] = {&seven};
    EXPECT_EQ(managed::Unbox<int32_t>(klass->FindMethod("Twice", 1)->Invoke(nullptr, staticArguments)), 14);

    // References pass as the object itself; results come back as references.
    team->name = managed::Str("Owls");
    EXPECT_EQ(managed::ToUtf8(managed::Cast<System::String>(klass->FindMethod("Describe", 0)->Invoke(team.GetObject(), nullptr))), "Owls team");
    Ref<System::String> signedName = managed::Str("Mori");
    int32_t number = 11;
    void* signArguments[] = {signedName.GetObject(), &number};
    Ref<Player> player = managed::Cast<Player>(klass->FindMethod("Sign", 2)->Invoke(team.GetObject(), signArguments));
    EXPECT_EQ(player->number, 11);
    EXPECT_EQ(player->team.Get(), team.Get());

    // By reference: the address of the caller's variable.
    Ref<System::Object> out;
    void* outArguments[] = {&out};
    EXPECT_TRUE(managed::Unbox<bool>(klass->FindMethod("TryGetName", 1)->Invoke(team.GetObject(), outArguments)));
    EXPECT_EQ(managed::ToUtf8(managed::Cast<System::String>(out)), "Owls");
    int32_t nudged = 1;
    void* nudgeArguments[] = {&nudged};
    klass->FindMethod("Nudge", 1)->Invoke(team.GetObject(), nudgeArguments);
    EXPECT_EQ(nudged, 2);

    // Virtual and interface methods dispatch on the receiver.
    int32_t bonus = 3;
    void* bonusArguments[] = {&bonus};
    EXPECT_EQ(managed::Unbox<int32_t>(IScorer::StaticClass()->FindMethod("Score", 1)->Invoke(team.GetObject(), bonusArguments)), 8);

    // Message methods invoke like any other.
    klass->FindMethod("Awake", 0)->Invoke(team.GetObject(), nullptr);
    EXPECT_EQ(team->awakeCalls, 1);
}

TEST(ManagedReflection, ThrowingInvokeReturnsNullWithTheException)
{
    Ref<Team> team = New<Team>();
    Ref<System::String> message = managed::Str("no game today");
    void* arguments[] = {message.GetObject()};
    Ref<System::Object> exception;
    Ref<System::Object> result = Team::StaticClass()->FindMethod("Fail", 1)->InvokeCatching(team.GetObject(), arguments, &exception);
    EXPECT_TRUE(result.IsNull());
    ASSERT_FALSE(exception.IsNull());
    EXPECT_EQ(exception->GetClass(), System::InvalidOperationException::StaticClass());
    EXPECT_EQ(managed::ToUtf8(managed::Cast<System::Exception>(exception)->get_Message()), "no game today");

    // A wrong receiver or argument class and a null receiver are exceptions too, never crashes.
    Ref<Player> notATeam = New<Player>();
    int32_t points = 1;
    void* pointArguments[] = {&points};
    Team::StaticClass()->FindMethod("AddPoints", 1)->InvokeCatching(notATeam.GetObject(), pointArguments, &exception);
    EXPECT_TRUE(managed::Is<System::ArgumentException>(exception));
    Team::StaticClass()->FindMethod("AddPoints", 1)->InvokeCatching(nullptr, pointArguments, &exception);
    EXPECT_TRUE(managed::Is<System::NullReferenceException>(exception));
    void* wrongArguments[] = {notATeam.GetObject(), &points};
    Team::StaticClass()->FindMethod("Sign", 2)->InvokeCatching(team.GetObject(), wrongArguments, &exception);
    EXPECT_TRUE(managed::Is<System::ArgumentException>(exception));

    // No exception: the out variable is cleared.
    Team::StaticClass()->FindMethod("AddPoints", 1)->InvokeCatching(team.GetObject(), pointArguments, &exception);
    EXPECT_TRUE(exception.IsNull());
}

TEST(ManagedReflection, BoxAndUnbox)
{
    struct Case
    {
        Ref<System::Object> boxed;
        Class* klass;
        const char* text;
    };
    const Case cases[] = {
        {managed::Box(int32_t(-12)), managed::ClassOf<int32_t>(), "-12"},
        {managed::Box(1.5f), managed::ClassOf<float>(), "1.5"},
        {managed::Box(0.25), managed::ClassOf<double>(), "0.25"},
        {managed::Box(true), managed::ClassOf<bool>(), "True"},
        {managed::Box(int64_t(1) << 40), managed::ClassOf<int64_t>(), "1099511627776"},
        {managed::Box(Position::Catcher), managed::EnumClassOf<Position>::Get(), "Catcher"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.boxed->GetClass(), c.klass);
        EXPECT_EQ(managed::ToUtf8(c.boxed->ToString()), c.text);
        EXPECT_TRUE(c.boxed->GetClass()->IsValueType());
    }
    EXPECT_EQ(managed::Unbox<int32_t>(cases[0].boxed), -12);
    EXPECT_THROW(managed::Unbox<float>(cases[0].boxed), managed::Thrown<System::InvalidCastException>);
    EXPECT_THROW(managed::Unbox<int32_t>(Ref<System::Object>()), managed::Thrown<System::NullReferenceException>);
    // An enum and its underlying integer unbox as each other.
    EXPECT_EQ(managed::Unbox<int32_t>(cases[5].boxed), 2);
    EXPECT_EQ(managed::Unbox<Position>(managed::Box(int32_t(6))), Position::Shortstop);

    // Boxing by class, and structs with references.
    int32_t value = 99;
    Ref<System::Object> byClass = managed::ClassOf<int32_t>()->Box(&value);
    EXPECT_EQ(managed::Unbox<int32_t>(byClass), 99);
    EXPECT_TRUE(byClass->Equals(managed::Box(int32_t(99))));
    EXPECT_FALSE(byClass->Equals(managed::Box(int64_t(99))));
    EXPECT_TRUE(managed::Box(std::nan(""))->Equals(managed::Box(std::nan(""))));
    Tagged tagged{5, managed::Str("five")};
    Ref<System::Object> boxedStruct = managed::Box(tagged);
    EXPECT_EQ(boxedStruct->GetClass(), Tagged::StaticClass());
    Tagged back = managed::Unbox<Tagged>(boxedStruct);
    EXPECT_EQ(back.id, 5);
    EXPECT_EQ(managed::ToUtf8(back.label), "five");
}

TEST(ManagedReflection, TypeObjectsAndArrayClasses)
{
    Ref<System::Type> type = managed::TypeOf<Team::Stats>();
    EXPECT_EQ(type->GetRuntimeClass(), Team::Stats::StaticClass());
    EXPECT_EQ(managed::ToUtf8(type->get_FullName()), "RuntimeTests.Team+Stats");
    EXPECT_EQ(managed::ToUtf8(type->get_Name()), "Stats");
    EXPECT_EQ(type.Get(), managed::TypeOf<Team::Stats>().Get()); // one per class
    EXPECT_EQ(type->GetClass(), System::Type::StaticClass());
    EXPECT_TRUE(managed::TypeOf<Team>()->IsAssignableFrom(managed::TypeOf<Team>()));
    EXPECT_TRUE(managed::TypeOf<IScorer>()->IsAssignableFrom(managed::TypeOf<Team>()));
    EXPECT_TRUE(managed::TypeOf<Team>()->IsSubclassOf(managed::TypeOf<System::Object>()));
    EXPECT_FALSE(managed::TypeOf<Team>()->IsSubclassOf(managed::TypeOf<Team>()));

    Class* singles = managed::ClassOf<float>()->GetArrayClass();
    EXPECT_EQ(singles, managed::ClassOf<float>()->GetArrayClass());
    EXPECT_TRUE(singles->IsArray());
    EXPECT_EQ(singles->GetElementClass(), managed::ClassOf<float>());
    EXPECT_EQ(singles->GetFullName(), "System.Single[]");
    EXPECT_EQ(singles->GetElementType(), managed::ElementType::SZArray);
    EXPECT_TRUE(singles->IsSubclassOf(System::Array::StaticClass()));

    // Element type codes.
    EXPECT_EQ(System::String::StaticClass()->GetElementType(), managed::ElementType::String);
    EXPECT_EQ(System::Object::StaticClass()->GetElementType(), managed::ElementType::Object);
    EXPECT_EQ(managed::ClassOf<bool>()->GetElementType(), managed::ElementType::Boolean);
    EXPECT_EQ(managed::ClassOf<void*>()->GetFullName(), "System.IntPtr");
    EXPECT_TRUE(managed::EnumClassOf<Position>::Get()->IsEnum());
    EXPECT_EQ(managed::EnumClassOf<Position>::Get()->GetEnumUnderlyingClass(), managed::ClassOf<int32_t>());
}

TEST(ManagedReflection, CreateUninitializedAndConstructors)
{
    Ref<System::Object> made = managed::FindClass(kImage, "RuntimeTests", "Team")->CreateUninitialized();
    ASSERT_FALSE(made.IsNull());
    EXPECT_EQ(made->GetClass(), Team::StaticClass());
    // Abstract classes, interfaces and value types have no instances of their own.
    EXPECT_TRUE(System::Attribute::StaticClass()->CreateUninitialized().IsNull());
    EXPECT_TRUE(IScorer::StaticClass()->CreateUninitialized().IsNull());
    EXPECT_TRUE(Point::StaticClass()->CreateUninitialized().IsNull());
    EXPECT_TRUE(System::String::StaticClass()->CreateUninitialized().IsNull());
}
