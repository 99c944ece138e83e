// The core module's attribute classes and the attribute queries the engine calls by name.

#include <gtest/gtest.h>
#include <string>
#include "Platform/ClassLibrary/Attributes.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/AttributeHelperEngine.h"
#include "scriptapi/core/Attributes.h"
#include "scriptapi/core/Component.h"

namespace AttributeTestsDetail
{
constexpr const char* kImage = "ScriptApiAttributes.Tests.dll";

class Needed : public KelvoEngine::MonoBehaviour
{
    KELVO_CLASS(Needed, KelvoEngine::MonoBehaviour)
};
class AlsoNeeded : public KelvoEngine::MonoBehaviour
{
    KELVO_CLASS(AlsoNeeded, KelvoEngine::MonoBehaviour)
};
// Right below MonoBehaviour, one attribute with only type0.
class DirectOne : public KelvoEngine::MonoBehaviour
{
    KELVO_CLASS(DirectOne, KelvoEngine::MonoBehaviour)
};
class Middle : public KelvoEngine::MonoBehaviour
{
    KELVO_CLASS(Middle, KelvoEngine::MonoBehaviour)
};
// Two levels down, one attribute with only type0.
class DeepOne : public Middle
{
    KELVO_CLASS(DeepOne, Middle)
};
// Right below MonoBehaviour, two attributes.
class DirectTwo : public KelvoEngine::MonoBehaviour
{
    KELVO_CLASS(DirectTwo, KelvoEngine::MonoBehaviour)
};
// Single instance and executes always, ordered 7.
class SingleBase : public KelvoEngine::MonoBehaviour
{
    KELVO_CLASS(SingleBase, KelvoEngine::MonoBehaviour)
};
class SingleDerived : public SingleBase
{
    KELVO_CLASS(SingleDerived, SingleBase)
};
// Executes in edit mode only.
class EditOnly : public KelvoEngine::MonoBehaviour
{
    KELVO_CLASS(EditOnly, KelvoEngine::MonoBehaviour)
};
class WrongOrderCarrier : public KelvoEngine::MonoBehaviour
{
    KELVO_CLASS(WrongOrderCarrier, KelvoEngine::MonoBehaviour)
};
// A not-inherited attribute class.
class NotInheritedAttribute : public System::Attribute
{
    KELVO_CLASS(NotInheritedAttribute, System::Attribute)
};
}

using namespace AttributeTestsDetail;
KELVO_REFLECT_IN(Needed, kImage) {}
KELVO_REFLECT_IN(AlsoNeeded, kImage) {}
KELVO_REFLECT_IN(DirectOne, kImage)
{
    c.Attribute<KelvoEngine::RequiresComponentsAttribute>(managed::TypeOf<Needed>());
}
KELVO_REFLECT_IN(Middle, kImage) {}
KELVO_REFLECT_IN(DeepOne, kImage)
{
    c.Attribute<KelvoEngine::RequiresComponentsAttribute>(managed::TypeOf<Needed>());
}
KELVO_REFLECT_IN(DirectTwo, kImage)
{
    c.Attribute<KelvoEngine::RequiresComponentsAttribute>(managed::Ref<System::Type>(), managed::TypeOf<AlsoNeeded>());
    c.Attribute<KelvoEngine::RequiresComponentsAttribute>(managed::TypeOf<Needed>());
}
KELVO_REFLECT_IN(SingleBase, kImage)
{
    c.Attribute<KelvoEngine::SingleInstanceComponentAttribute>();
    c.Attribute<KelvoEngine::ExecuteAlways>();
    c.Attribute<KelvoEngine::DefaultExecutionOrder>(7);
    c.Attribute<NotInheritedAttribute>();
}
KELVO_REFLECT_IN(SingleDerived, kImage) {}
KELVO_REFLECT_IN(EditOnly, kImage)
{
    c.Attribute<KelvoEngine::ExecuteInEditMode>();
}
KELVO_REFLECT_IN(WrongOrderCarrier, kImage) {}
KELVO_REFLECT_IN(NotInheritedAttribute, kImage)
{
    c.Attribute<System::AttributeUsageAttribute>(System::AttributeTargets::Class, false, false);
}

namespace
{
using managed::Ref;
using managed::TypeOf;
using KelvoEngine::AttributeHelperEngine;

// Calls an AttributeHelperEngine member by name with one type object, as the engine does.
Ref<System::Object> CallByName(const char* name, const Ref<System::Type>& type)
{
    const managed::Method* method = AttributeHelperEngine::StaticClass()->FindMethod(name, 1);
    EXPECT_NE(nullptr, method) << name;
    void* arguments[] = {type.GetObject()};
    return method->Invoke(nullptr, arguments);
}

std::vector<std::string> TypeNames(const Ref<System::Object>& result)
{
    std::vector<std::string> names;
    Ref<managed::Array<Ref<System::Type>>> types = managed::Cast<managed::Array<Ref<System::Type>>>(result);
    for (int32_t i = 0; i < types->get_Length(); ++i)
        {
        Ref<System::Type> type = types[i];
        names.push_back(type.IsNull() ? "null" : managed::ToUtf8(type->get_Name()));
    }
    return names;
}

TEST(AttributeTests, RequiredComponentsKeepNullsOnlyForOneAttributeRightBelowMonoBehaviour)
{
    struct Case
    {
        Ref<System::Type> type;
        std::vector<std::string> names;
    } cases[] = {
        {TypeOf<DirectOne>(), {"Needed", "null", "null"}},
        {TypeOf<DeepOne>(), {"Needed"}},
        {TypeOf<DirectTwo>(), {"AlsoNeeded", "Needed"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(managed::ToUtf8(c.type->get_Name()));
        EXPECT_EQ(c.names, TypeNames(CallByName("GetRequiredComponents", c.type)));
    }
    EXPECT_TRUE(CallByName("GetRequiredComponents", TypeOf<SingleDerived>()).IsNull());
}

TEST(AttributeTests, SingleInstanceExecuteModeAndOrderFollowTheChain)
{
    Ref<System::Object> parent = CallByName("GetParentTypeDisallowingMultipleInclusion", TypeOf<SingleDerived>());
    EXPECT_EQ(TypeOf<SingleBase>().GetObject(), parent.GetObject());
    EXPECT_TRUE(CallByName("GetParentTypeDisallowingMultipleInclusion", TypeOf<DirectOne>()).IsNull());
    EXPECT_EQ(2, managed::Unbox<int32_t>(CallByName("CheckIsEditorScript", TypeOf<SingleDerived>())));
    EXPECT_EQ(1, managed::Unbox<int32_t>(CallByName("CheckIsEditorScript", TypeOf<EditOnly>())));
    EXPECT_EQ(0, managed::Unbox<int32_t>(CallByName("CheckIsEditorScript", TypeOf<DirectOne>())));
    EXPECT_EQ(7, managed::Unbox<int32_t>(CallByName("GetDefaultExecutionOrderFor", TypeOf<SingleDerived>())));
    EXPECT_EQ(0, managed::Unbox<int32_t>(CallByName("GetDefaultExecutionOrderFor", TypeOf<DirectOne>())));
}

TEST(AttributeTests, ANullTypeGivesEmptyAnswersButTheOrderQueryRaises)
{
    EXPECT_TRUE(CallByName("GetParentTypeDisallowingMultipleInclusion", nullptr).IsNull());
    EXPECT_TRUE(CallByName("GetRequiredComponents", nullptr).IsNull());
    EXPECT_EQ(0, managed::Unbox<int32_t>(CallByName("CheckIsEditorScript", nullptr)));
    EXPECT_THROW(CallByName("GetDefaultExecutionOrderFor", nullptr), managed::Catch<System::NullReferenceException>);
}

TEST(AttributeTests, TypeQueriesHonourInheritanceAndNonInheritedUsage)
{
    using System::AttributeQueries;
    EXPECT_TRUE(AttributeQueries::IsDefined(TypeOf<SingleBase>(), TypeOf<NotInheritedAttribute>(), true));
    EXPECT_FALSE(AttributeQueries::IsDefined(TypeOf<SingleDerived>(), TypeOf<NotInheritedAttribute>(), true));
    EXPECT_TRUE(AttributeQueries::IsDefined(TypeOf<SingleDerived>(), TypeOf<KelvoEngine::ExecuteAlways>(), true));
    EXPECT_FALSE(AttributeQueries::IsDefined(TypeOf<SingleDerived>(), TypeOf<KelvoEngine::ExecuteAlways>(), false));
    // The base attribute class matches every attribute.
    EXPECT_EQ(4, AttributeQueries::GetCustomAttributes(TypeOf<SingleBase>(), TypeOf<System::Attribute>(), false)->get_Length());
    EXPECT_EQ(0, AttributeQueries::GetCustomAttributes(TypeOf<Middle>(), TypeOf<System::Attribute>(), true)->get_Length());
    EXPECT_THROW(AttributeQueries::IsDefined(TypeOf<Middle>(), nullptr, true), managed::Catch<System::ArgumentNullException>);
    EXPECT_THROW(AttributeQueries::IsDefined(nullptr, TypeOf<System::Attribute>(), true), managed::Catch<System::NullReferenceException>);
}

TEST(AttributeTests, AttributesCarryTheirConstructorData)
{
    Ref<KelvoEngine::MultilineTextAreaAttribute> lines = managed::New<KelvoEngine::MultilineTextAreaAttribute>();
    EXPECT_EQ(3, lines->minLines);
    EXPECT_EQ(3, lines->maxLines);
    Ref<KelvoEngine::ColorFieldAttribute> colour = managed::New<KelvoEngine::ColorFieldAttribute>(true);
    EXPECT_TRUE(colour->showAlpha);
    EXPECT_FALSE(colour->hdr);
    EXPECT_EQ(0.0f, colour->minBrightness);
    EXPECT_EQ(8.0f, colour->maxBrightness);
    EXPECT_EQ(0.125f, colour->minExposure);
    EXPECT_EQ(3.0f, colour->maxExposure);
    EXPECT_TRUE(managed::New<KelvoEngine::ColorFieldAttribute>(false, true)->hdr);

    using KelvoEngine::DefaultArgumentValueAttribute;
    Ref<DefaultArgumentValueAttribute> none = managed::New<DefaultArgumentValueAttribute>(Ref<System::String>());
    Ref<DefaultArgumentValueAttribute> otherNone = managed::New<DefaultArgumentValueAttribute>(Ref<System::String>());
    Ref<DefaultArgumentValueAttribute> text = managed::New<DefaultArgumentValueAttribute>(managed::Str("a"));
    EXPECT_TRUE(none->Equals(otherNone));
    EXPECT_FALSE(none->Equals(text));
    EXPECT_FALSE(text->Equals(none));
    EXPECT_TRUE(text->Equals(managed::New<DefaultArgumentValueAttribute>(managed::Str("a"))));
    EXPECT_FALSE(none->Equals(managed::Str("a")));

    Ref<KelvoEngine::ReturnTypeRuleAttribute> rule =
        managed::New<KelvoEngine::ReturnTypeRuleAttribute>(managed::Box(System::AttributeTargets::Field));
    EXPECT_EQ("Field", managed::ToUtf8(rule->ToString()));

    Ref<KelvoEngine::RequiresComponentsAttribute> one = managed::New<KelvoEngine::RequiresComponentsAttribute>(TypeOf<Needed>());
    EXPECT_FALSE(one->type0.IsNull());
    EXPECT_TRUE(one->type1.IsNull());
    EXPECT_TRUE(one->type2.IsNull());
    EXPECT_TRUE(managed::New<KelvoEngine::Serialization::FormerlySerializedAsAttribute>(Ref<System::String>())->get_oldName().IsNull());
    Ref<KelvoEngine::ComponentMenuAttribute> menu = managed::New<KelvoEngine::ComponentMenuAttribute>(managed::Str("UI/Button"));
    EXPECT_EQ(0, menu->m_Order);
}

TEST(AttributeTests, TrackedReferencesWithPointerZeroEqualNullAndEachOther)
{
    using KelvoEngine::TrackedReference;
    Ref<TrackedReference> a = managed::New<TrackedReference>();
    Ref<TrackedReference> b = managed::New<TrackedReference>();
    EXPECT_TRUE(TrackedReference::op_Equality(a, b));
    EXPECT_TRUE(TrackedReference::op_Equality(a, nullptr));
    EXPECT_TRUE(TrackedReference::op_Equality(nullptr, b));
    EXPECT_FALSE(TrackedReference::op_Implicit(a));
    b->m_Ptr = &b;
    EXPECT_FALSE(TrackedReference::op_Equality(a, b));
    EXPECT_TRUE(TrackedReference::op_Inequality(b, nullptr));
    EXPECT_TRUE(TrackedReference::op_Implicit(b));
    EXPECT_TRUE(a->Equals(Ref<System::Object>()));
    EXPECT_FALSE(b->Equals(Ref<System::Object>(a)));
}

TEST(AttributeTests, MissingObjectExceptionsResolutionsAndBootConfigurations)
{
    Ref<KelvoEngine::MissingObjectException> missing = managed::New<KelvoEngine::MissingObjectException>("no such thing");
    EXPECT_EQ(static_cast<int32_t>(0x80004003u), missing->get_HResult());
    EXPECT_EQ("no such thing", managed::ToUtf8(missing->get_Message()));
    EXPECT_FALSE(managed::ToUtf8(managed::New<KelvoEngine::MissingObjectException>()->get_Message()).empty());

    KelvoEngine::Resolution resolution;
    resolution.m_Width = 1920;
    resolution.m_Height = 1080;
    resolution.m_RefreshRate = 60;
    EXPECT_EQ("1920 x 1080 @ 60Hz", managed::ToUtf8(resolution.ToString()));

    const managed::Method* wrap = KelvoEngine::BootConfigData::StaticClass()->FindMethod("WrapBootConfigData", 1);
    ASSERT_NE(nullptr, wrap);
    int handle = 0;
    void* nativeHandle = &handle;
    void* arguments[] = {&nativeHandle};
    Ref<KelvoEngine::BootConfigData> wrapped = managed::Cast<KelvoEngine::BootConfigData>(wrap->Invoke(nullptr, arguments));
    EXPECT_EQ(&handle, wrapped->m_Ptr);
    void* zero = nullptr;
    void* zeroArguments[] = {&zero};
    EXPECT_THROW(wrap->Invoke(nullptr, zeroArguments), managed::Catch<System::ArgumentException>);
}
}
