// Reflection by name: types by (assembly-qualified) name, methods by flags and parameter types,
// method equality across delegates, and delegate creation from a method.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Platform/ClassLibrary/ClassLibrary.h"
#include "Platform/ClassLibrary/MethodInfo.h"
#include "Platform/ClassLibrary/Tests/ClassLibraryTestSupport.h"

namespace MethodLookupTestsDetail
{
using managed::Ref;
using System::Reflection::BindingFlags;
using System::Reflection::MethodInfo;
using System::Reflection::TypeLookup;
constexpr const char* kImage = "MethodLookup.Tests.dll";
constexpr const char* kForwardedImage = "MethodLookup.Forwarded.Tests.dll";

class IMarker : public managed::Interface
{
    KELVO_INTERFACE(IMarker)
public:
    virtual void Mark() = 0;
};

class Base : public System::Object
{
    KELVO_CLASS(Base, System::Object)
public:
    void Inherited() {}
    void BasePrivate() {}
    void Take(int32_t) {}
};

class Subject : public Base, public IMarker
{
    KELVO_CLASS(Subject, Base)
public:
    void Mark() override {}
    void Take(Ref<System::Object>) {}
    void TakeLong(int64_t) {}
    void TakeMarker(Ref<IMarker>) {}
    void TakeBase(Ref<Base>) {}
    void Hidden() {}
    static void Shared() {}
    int32_t Answer() { return 42; }

    class Nested : public System::Object
    {
        KELVO_CLASS(Nested, System::Object)
    };
};

class Forwarded : public System::Object
{
    KELVO_CLASS(Forwarded, System::Object)
public:
    void Run() {}
};

class TakeIntAction : public managed::Delegate<void(int32_t)>
{
    KELVO_CLASS(TakeIntAction, managed::Delegate<void(int32_t)>)
};
class TakeSubjectAction : public managed::Delegate<void(Ref<Subject>)>
{
    KELVO_CLASS(TakeSubjectAction, managed::Delegate<void(Ref<Subject>)>)
};
class TakeObjectAction : public managed::Delegate<void(Ref<System::Object>)>
{
    KELVO_CLASS(TakeObjectAction, managed::Delegate<void(Ref<System::Object>)>)
};
class PlainAction : public managed::Delegate<void()>
{
    KELVO_CLASS(PlainAction, managed::Delegate<void()>)
};

void Unlisted() {}

Ref<MethodInfo> Find(const char* name, BindingFlags flags, const std::vector<Ref<System::Type>>& types)
{
    Ref<managed::Array<Ref<System::Type>>> array = managed::NewArray<Ref<System::Type>>(static_cast<int32_t>(types.size()));
    for (size_t i = 0; i < types.size(); ++i)
        array->Data()[i] = types[i];
    return TypeLookup::GetMethod(managed::TypeOf<Subject>(), managed::Str(name), flags, array);
}

const managed::Method* Listed(managed::Class* klass, const char* name, int32_t parameters = -1)
{
    return klass->FindMethod(name, parameters);
}

constexpr BindingFlags kAllInstance = BindingFlags::Instance | BindingFlags::Public | BindingFlags::NonPublic;
}

KELVO_REFLECT_IN(MethodLookupTestsDetail::IMarker, MethodLookupTestsDetail::kImage)
{
    KELVO_METHOD(Mark);
}
KELVO_REFLECT_IN(MethodLookupTestsDetail::Base, MethodLookupTestsDetail::kImage)
{
    KELVO_METHOD(Inherited);
    KELVO_METHOD(BasePrivate).Private();
    KELVO_METHOD(Take);
}
KELVO_REFLECT_IN(MethodLookupTestsDetail::Subject, MethodLookupTestsDetail::kImage)
{
    KELVO_METHOD(Mark);
    KELVO_METHOD(Take);
    KELVO_METHOD(TakeLong);
    KELVO_METHOD(TakeMarker);
    KELVO_METHOD(TakeBase);
    KELVO_METHOD(Hidden).Private();
    KELVO_METHOD(Shared);
    KELVO_METHOD(Answer);
    c.Interface<MethodLookupTestsDetail::IMarker>();
}
KELVO_REFLECT_NESTED_IN(MethodLookupTestsDetail::Subject, Nested, MethodLookupTestsDetail::kImage) {}
KELVO_REFLECT_IN(MethodLookupTestsDetail::Forwarded, MethodLookupTestsDetail::kForwardedImage)
{
    KELVO_METHOD(Run);
}
KELVO_REFLECT_IN(MethodLookupTestsDetail::TakeIntAction, MethodLookupTestsDetail::kImage) {}
KELVO_REFLECT_IN(MethodLookupTestsDetail::TakeSubjectAction, MethodLookupTestsDetail::kImage) {}
KELVO_REFLECT_IN(MethodLookupTestsDetail::TakeObjectAction, MethodLookupTestsDetail::kImage) {}
KELVO_REFLECT_IN(MethodLookupTestsDetail::PlainAction, MethodLookupTestsDetail::kImage) {}

namespace MethodLookupTestsDetail
{
TEST(MethodLookupTests, TypesAreFoundByNameAmongTheCompiledInImagesOnly)
{
    struct Case
    {
        const char* name;
        const char* defaultImage;
        managed::Class* expected;
    } cases[] = {
        {"MethodLookupTestsDetail.Subject", kImage, Subject::StaticClass()},
        {"MethodLookupTestsDetail.Subject", nullptr, nullptr}, // not in the class library
        {"MethodLookupTestsDetail.Subject, MethodLookup.Tests", nullptr, Subject::StaticClass()},
        {"MethodLookupTestsDetail.Subject, MethodLookup.Tests.dll", nullptr, Subject::StaticClass()},
        {"MethodLookupTestsDetail.Subject, MethodLookup.Tests, Version=1.0.0.0, Culture=neutral", nullptr, Subject::StaticClass()},
        {" MethodLookupTestsDetail.Subject ,  MethodLookup.Tests ", nullptr, Subject::StaticClass()},
        {"MethodLookupTestsDetail.Subject+Nested", kImage, Subject::Nested::StaticClass()},
        // An assembly forwards to the assemblies named under it.
        {"MethodLookupTestsDetail.Forwarded, MethodLookup", nullptr, Forwarded::StaticClass()},
        {"MethodLookupTestsDetail.Forwarded, MethodLookup.Tests", nullptr, nullptr},
        {"System.String", kImage, System::String::StaticClass()},
        {"System.String", nullptr, System::String::StaticClass()},
        {"System.Collections.Generic.List`1[[System.Int32]]", nullptr, nullptr},
        {"MethodLookupTestsDetail.Subject[]", kImage, nullptr},
        {"MethodLookupTestsDetail.Missing", kImage, nullptr},
        {"MethodLookupTestsDetail.Subject, Nowhere", kImage, nullptr},
        {"MethodLookupTestsDetail.Subject,", kImage, nullptr},
        {"", kImage, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Ref<System::Type> type = TypeLookup::GetType(managed::Str(c.name), c.defaultImage);
        EXPECT_EQ(c.expected, type.IsNull() ? nullptr : type->GetRuntimeClass());
    }
    EXPECT_TRUE(TypeLookup::GetType(Ref<System::String>(), kImage).IsNull());
}

TEST(MethodLookupTests, MethodsAreFoundByFlagsAndParameterTypes)
{
    using Flags = BindingFlags;
    const Ref<System::Type> intType = managed::TypeOf<int32_t>();
    struct Case
    {
        const char* name;
        BindingFlags flags;
        std::vector<Ref<System::Type>> types;
        const managed::Method* expected;
    } cases[] = {
        // Exact beats assignable, the derived class first.
        {"Take", kAllInstance, {intType}, Listed(Base::StaticClass(), "Take")},
        {"Take", kAllInstance, {managed::TypeOf<System::String>()}, Listed(Subject::StaticClass(), "Take")},
        {"TakeLong", kAllInstance, {intType}, Listed(Subject::StaticClass(), "TakeLong")}, // a primitive widening
        {"TakeLong", kAllInstance, {managed::TypeOf<double>()}, nullptr},
        {"TakeMarker", kAllInstance, {managed::TypeOf<Subject>()}, Listed(Subject::StaticClass(), "TakeMarker")}, // an interface
        {"TakeBase", kAllInstance, {managed::TypeOf<System::Object>()}, nullptr},
        {"Hidden", kAllInstance, {}, Listed(Subject::StaticClass(), "Hidden")},
        {"Hidden", Flags::Instance | Flags::Public, {}, nullptr},
        {"Inherited", kAllInstance, {}, Listed(Base::StaticClass(), "Inherited")},
        {"Inherited", kAllInstance | Flags::DeclaredOnly, {}, nullptr},
        {"BasePrivate", kAllInstance, {}, nullptr}, // inherited private methods never
        {"Shared", kAllInstance, {}, nullptr},
        {"Shared", Flags::Static | Flags::Public, {}, Listed(Subject::StaticClass(), "Shared")},
        {"Answer", kAllInstance, {intType}, nullptr},
        {"Missing", kAllInstance, {}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Ref<MethodInfo> found = Find(c.name, c.flags, c.types);
        EXPECT_EQ(c.expected, found.IsNull() ? nullptr : found->GetRuntimeMethod());
    }
    Ref<System::String> name = managed::Str("Take");
    Ref<System::Type> subject = managed::TypeOf<Subject>();
    EXPECT_EQ("ArgumentNullException", ClassLibraryTests::ManagedError([&] { TypeLookup::GetMethod(subject, nullptr, kAllInstance, managed::NewArray<Ref<System::Type>>(0)); }));
    EXPECT_EQ("ArgumentNullException", ClassLibraryTests::ManagedError([&] { TypeLookup::GetMethod(subject, name, kAllInstance, nullptr); }));
    EXPECT_EQ("ArgumentNullException",
        ClassLibraryTests::ManagedError([&] { TypeLookup::GetMethod(subject, name, kAllInstance, managed::NewArray<Ref<System::Type>>(1)); }));
    EXPECT_EQ("NullReferenceException", ClassLibraryTests::ManagedError([&] { TypeLookup::GetMethod(nullptr, name, kAllInstance, managed::NewArray<Ref<System::Type>>(0)); }));
}

TEST(MethodLookupTests, MethodInfosAreEqualWhenTheyStandForTheSameMethod)
{
    Ref<Subject> subject = managed::New<Subject>();
    Ref<MethodInfo> listed = MethodInfo::Of(Listed(Subject::StaticClass(), "Hidden"));
    // A delegate bound to a listed member gives that method.
    Ref<MethodInfo> fromMember = MethodInfo::OfDelegate(managed::Bind<PlainAction>(subject, &Subject::Hidden));
    EXPECT_TRUE(MethodInfo::op_Equality(listed, fromMember));
    EXPECT_TRUE(listed->Equals(fromMember));
    EXPECT_EQ(listed->GetHashCode(), fromMember->GetHashCode());
    EXPECT_EQ("Hidden", fromMember->get_Name()->ToUtf8());
    EXPECT_FALSE(MethodInfo::op_Equality(listed, MethodInfo::Of(Listed(Subject::StaticClass(), "Mark"))));
    // Unlisted bindings equal one another; a functor only itself.
    Ref<MethodInfo> unlisted = MethodInfo::OfDelegate(managed::Bind<PlainAction>(&Unlisted));
    EXPECT_TRUE(MethodInfo::op_Equality(unlisted, MethodInfo::OfDelegate(managed::Bind<PlainAction>(&Unlisted))));
    EXPECT_FALSE(MethodInfo::op_Equality(unlisted, listed));
    EXPECT_EQ("", unlisted->get_Name()->ToUtf8());
    EXPECT_TRUE(unlisted->get_IsStatic());
    Ref<PlainAction> functor = managed::BindFunctor<PlainAction>([]() {});
    EXPECT_TRUE(MethodInfo::op_Equality(MethodInfo::OfDelegate(functor), MethodInfo::OfDelegate(functor)));
    EXPECT_FALSE(MethodInfo::op_Equality(MethodInfo::OfDelegate(functor), MethodInfo::OfDelegate(managed::BindFunctor<PlainAction>([]() {}))));
    // A combined delegate stands for its last entry's method.
    Ref<PlainAction> combined = managed::Combine(managed::Bind<PlainAction>(&Unlisted), managed::Bind<PlainAction>(subject, &Subject::Hidden));
    EXPECT_TRUE(MethodInfo::op_Equality(listed, MethodInfo::OfDelegate(combined)));
    EXPECT_TRUE(MethodInfo::OfDelegate(Ref<PlainAction>()).IsNull());
    EXPECT_TRUE(MethodInfo::op_Equality(nullptr, nullptr));
    EXPECT_FALSE(MethodInfo::op_Equality(listed, nullptr));
}

TEST(MethodLookupTests, DelegatesAreMadeOnlyFromMethodsThatFit)
{
    Ref<Subject> subject = managed::New<Subject>();
    Ref<System::Object> target = subject;
    Ref<MethodInfo> takeInt = MethodInfo::Of(Listed(Base::StaticClass(), "Take"));
    Ref<MethodInfo> takeBase = MethodInfo::Of(Listed(Subject::StaticClass(), "TakeBase"));
    Ref<MethodInfo> hidden = MethodInfo::Of(Listed(Subject::StaticClass(), "Hidden"));
    Ref<MethodInfo> answer = MethodInfo::Of(Listed(Subject::StaticClass(), "Answer"));
    Ref<MethodInfo> takeLong = MethodInfo::Of(Listed(Subject::StaticClass(), "TakeLong"));
    Ref<MethodInfo> shared = MethodInfo::Of(Listed(Subject::StaticClass(), "Shared"));
    Ref<MethodInfo> run = MethodInfo::Of(Listed(Forwarded::StaticClass(), "Run"));
    using System::Reflection::CreateDelegate;
    // A base-class parameter takes the delegate's derived argument; not the other way round.
    EXPECT_EQ("none", ClassLibraryTests::ManagedError([&] { CreateDelegate<TakeSubjectAction>(target, takeBase)->Invoke(subject); }));
    EXPECT_EQ("ArgumentException", ClassLibraryTests::ManagedError([&] { CreateDelegate<TakeObjectAction>(target, takeBase); }));
    // Unless the shared body names the type it was made for.
    EXPECT_EQ("none", ClassLibraryTests::ManagedError([&] { CreateDelegate<TakeObjectAction>(target, takeBase, Subject::StaticClass()); }));
    EXPECT_EQ("none", ClassLibraryTests::ManagedError([&] { CreateDelegate<TakeIntAction>(target, takeInt)->Invoke(3); }));
    EXPECT_EQ("none", ClassLibraryTests::ManagedError([&] { CreateDelegate<PlainAction>(nullptr, shared)->Invoke(); }));
    for (const Ref<MethodInfo>& misfit : {hidden, answer, takeLong})
        EXPECT_EQ("ArgumentException", ClassLibraryTests::ManagedError([&] { CreateDelegate<TakeIntAction>(target, misfit); }));
    EXPECT_EQ("ArgumentException", ClassLibraryTests::ManagedError([&] { CreateDelegate<PlainAction>(target, run); })) << "a target of another class";
    EXPECT_EQ("ArgumentNullException", ClassLibraryTests::ManagedError([&] { CreateDelegate<PlainAction>(nullptr, hidden); }));
    EXPECT_EQ("ArgumentNullException", ClassLibraryTests::ManagedError([&] { CreateDelegate<PlainAction>(target, nullptr); }));
    Ref<MethodInfo> unlisted = MethodInfo::OfDelegate(managed::Bind<PlainAction>(&Unlisted));
    EXPECT_EQ("ArgumentException", ClassLibraryTests::ManagedError([&] { CreateDelegate<PlainAction>(nullptr, unlisted); }));
    // The delegate keeps the method's identity.
    Ref<PlainAction> made = CreateDelegate<PlainAction>(target, hidden);
    EXPECT_EQ(hidden->GetRuntimeMethod(), made->GetMethodInfo());
    EXPECT_TRUE(MethodInfo::op_Equality(hidden, MethodInfo::OfDelegate(made)));
}

TEST(MethodLookupTests, PrimitiveTypesAreTheNumbersBooleanCharAndPointers)
{
    EXPECT_TRUE(managed::TypeOf<bool>()->get_IsPrimitive());
    EXPECT_TRUE(managed::TypeOf<char16_t>()->get_IsPrimitive());
    EXPECT_TRUE(managed::TypeOf<int32_t>()->get_IsPrimitive());
    EXPECT_TRUE(managed::TypeOf<uint64_t>()->get_IsPrimitive());
    EXPECT_TRUE(managed::TypeOf<double>()->get_IsPrimitive());
    EXPECT_TRUE(managed::TypeOf<void*>()->get_IsPrimitive());
    EXPECT_FALSE(managed::TypeOf<System::String>()->get_IsPrimitive());
    EXPECT_FALSE(managed::TypeOf<System::Object>()->get_IsPrimitive());
    EXPECT_FALSE(managed::TypeOf<System::Reflection::BindingFlags>()->get_IsPrimitive());
    EXPECT_FALSE(managed::TypeOf<System::DateTime>()->get_IsPrimitive());
}
}
