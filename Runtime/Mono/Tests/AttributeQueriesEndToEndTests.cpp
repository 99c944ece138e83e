// The attribute manager's answers for script classes, computed by the core module's
// AttributeHelperEngine from the classes' attributes.

#include <gtest/gtest.h>
#include <vector>
#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "scriptapi/core/Attributes.h"
#include "scriptapi/core/Component.h"

namespace AttributeQueriesEndToEndDetail
{
constexpr const char* kAttributeImage = "AttributeQueriesEndToEnd.Tests.dll";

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
// Two levels down, two attributes.
class DeepTwo : public Middle
{
    KELVO_CLASS(DeepTwo, Middle)
};
// Single instance, ordered 7.
class SingleBase : public KelvoEngine::MonoBehaviour
{
    KELVO_CLASS(SingleBase, KelvoEngine::MonoBehaviour)
};
class SingleDerived : public SingleBase
{
    KELVO_CLASS(SingleDerived, SingleBase)
};
}

using namespace AttributeQueriesEndToEndDetail;
KELVO_REFLECT_IN(Needed, kAttributeImage) {}
KELVO_REFLECT_IN(AlsoNeeded, kAttributeImage) {}
KELVO_REFLECT_IN(DirectOne, kAttributeImage)
{
    c.Attribute<KelvoEngine::RequiresComponentsAttribute>(managed::TypeOf<Needed>());
}
KELVO_REFLECT_IN(Middle, kAttributeImage) {}
KELVO_REFLECT_IN(DeepTwo, kAttributeImage)
{
    c.Attribute<KelvoEngine::RequiresComponentsAttribute>(managed::Ref<System::Type>(), managed::TypeOf<AlsoNeeded>());
    c.Attribute<KelvoEngine::RequiresComponentsAttribute>(managed::TypeOf<Needed>());
}
KELVO_REFLECT_IN(SingleBase, kAttributeImage)
{
    c.Attribute<KelvoEngine::SingleInstanceComponentAttribute>();
    c.Attribute<KelvoEngine::DefaultExecutionOrder>(7);
}
KELVO_REFLECT_IN(SingleDerived, kAttributeImage) {}

namespace
{

class AttributeQueriesEndToEndTests : public ScriptAssetTests::ScriptAssetFixture
{
protected:
    void SetUp() override
    {
        ScriptAssetFixture::SetUp();
        CreateManagedAttributeManager();
        ManagedAttributeManager::ClearCaches();
    }
    void TearDown() override
    {
        ManagedAttributeManager::ClearCaches();
        DestroyManagedAttributeManager();
        ScriptAssetFixture::TearDown();
    }
    static ScriptingClassPtr Class(const char* name)
    {
        ScriptingClassPtr klass = managed::FindClass(kAttributeImage, "", name);
        EXPECT_NE(nullptr, klass) << name;
        return klass;
    }
};

TEST_F(AttributeQueriesEndToEndTests, RequiredComponentsSingleInstanceParentsAndOrdersReachTheEngine)
{
    ASSERT_NE(nullptr, monoManager);
    ManagedAttributeManager& attributes = *GetManagedAttributeManager();
    std::vector<ScriptingClassPtr> required;
    // Right below MonoBehaviour with one attribute: three entries, the nulls dropped here.
    attributes.GetRequiredComponentClasses(Class("DirectOne"), required);
    EXPECT_EQ(std::vector<ScriptingClassPtr>{Class("Needed")}, required);
    attributes.GetRequiredComponentClasses(Class("DeepTwo"), required);
    EXPECT_EQ((std::vector<ScriptingClassPtr>{Class("AlsoNeeded"), Class("Needed")}), required);
    attributes.GetRequiredComponentClasses(Class("Middle"), required);
    EXPECT_TRUE(required.empty());

    EXPECT_EQ(Class("SingleBase"), attributes.GetParentClassDisallowingMultipleInclusion(Class("SingleDerived")));
    EXPECT_EQ(nullptr, attributes.GetParentClassDisallowingMultipleInclusion(Class("DirectOne")));
    EXPECT_EQ(7, attributes.GetDefaultExecutionOrder(Class("SingleDerived")));
    EXPECT_EQ(0, attributes.GetDefaultExecutionOrder(Class("DirectOne")));
}
}
