// What rect transforms and cloning do with real scripts: the core module's
// RectTransform.SendReapplyDrivenProperties hands the rect transform's wrapper to the script
// event, and the twins of script components are bound to their source's script and wake once.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Transform/RectTransform.h"
#include "scriptapi/core/RectTransform.h"

namespace ScriptHostCloneTestsDetail
{
std::vector<void*> g_Reapplied; // the native objects behind the wrappers received
std::vector<std::string> g_Awakes;

void RecordReapplied(managed::Ref<KelvoEngine::RectTransform> rect)
{
    g_Reapplied.push_back(rect.IsNull() ? nullptr : rect->m_CachedPtr);
}

// A script component that logs its Awake with its game object's name.
class Waker : public ScriptAssetTests::CoreMonoBehaviour
{
    KELVO_CLASS(Waker, ScriptAssetTests::CoreMonoBehaviour)
public:
    void Awake()
    {
        const ::Object* native = static_cast<const ::Object*>(m_CachedPtr);
        g_Awakes.push_back(native != nullptr ? native->GetName() : "?");
    }
};

class ScriptHostCloneTests : public ScriptAssetTests::ScriptAssetFixture
{
protected:
    void SetUp() override
    {
        ScriptAssetFixture::SetUp();
        ASSERT_NE(nullptr, manager);
        g_Reapplied.clear();
        g_Awakes.clear();
        world = std::make_unique<KelvoTesting::GameObjectWorld>([](MessageHandler& handler) {
            MonoBehaviour::RegisterMessageHandlers(handler);
            UI::RectTransform::InitializeClass();
        });
    }
    void TearDown() override
    {
        world.reset();
        UI::RectTransform::CleanupClass();
        ScriptAssetFixture::TearDown();
    }

    MonoBehaviour& AddScript(GameObject& gameObject, ScriptingClassPtr klass)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::CreateFromType(&Object::GetTypeStatic(), &MonoBehaviour::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
        behaviour->ResetToDefaults();
        behaviour->SetEnabled(true);
        EXPECT_TRUE(behaviour->SetScriptClass(klass));
        gameObject.AppendComponent(*behaviour);
        return *behaviour;
    }

    std::unique_ptr<KelvoTesting::GameObjectWorld> world;
};
}

using namespace ScriptHostCloneTestsDetail;

KELVO_REFLECT_AS_IN(ScriptHostCloneTestsDetail::Waker, "", "Waker", ScriptAssetTests::kScriptImage) {}

TEST_F(ScriptHostCloneTests, TheScriptMethodReceivesTheRectTransformsWrapper)
{
    // The real core module answers for the engine's classes here, not the bridge's test module.
    manager->SetAssemblies({"KelvoEngine.dll", "KelvoEngine.CoreModule.dll"}, {0, 2});
    monoManager->LoadAssemblies();
    // The script bridge's class hook installs the core module's method.
    MonoBehaviour::InitializeClass();
    BuildCoreModuleScriptingClasses();
    manager->BuildNativeTypeTables();
    ASSERT_NE(nullptr, GetRectTransformScriptBridge().GetSendReapplyDrivenPropertiesMethod());
    ASSERT_NE(nullptr, GetManagerFromContext(kManagerScriptingManager));

    GameObject& gameObject = world->CreateEmptyGameObject("Panel");
    UI::RectTransform& rect = world->AddComponent<UI::RectTransform>(gameObject);
    using Handler = KelvoEngine::RectTransform::ReapplyDrivenProperties;
    const managed::Ref<Handler> handler = managed::Bind<Handler>(&RecordReapplied);
    KelvoEngine::RectTransform::add_reapplyDrivenProperties(handler);
    g_Reapplied.clear();
    rect.SendReapplyDrivenProperties();
    KelvoEngine::RectTransform::remove_reapplyDrivenProperties(handler);
    EXPECT_EQ((std::vector<void*>{&rect}), g_Reapplied);
}

TEST_F(ScriptHostCloneTests, ScriptTwinsAreBoundToTheSourcesScriptAndWakeOnce)
{
    GameObject& source = world->CreateGameObject("Pitcher");
    MonoBehaviour& behaviour = AddScript(source, Waker::StaticClass());
    ASSERT_EQ((std::vector<std::string>{"Pitcher"}), g_Awakes);
    g_Awakes.clear();

    Object* clone = CloneSingle(source);
    ASSERT_NE(nullptr, clone);
    MonoBehaviour* twin = static_cast<GameObject*>(clone)->QueryComponent<MonoBehaviour>();
    ASSERT_NE(nullptr, twin);
    ASSERT_NE(&behaviour, twin);
    EXPECT_EQ(behaviour.GetClass(), twin->GetClass());
    EXPECT_FALSE(twin->GetInstance().IsNull());
    EXPECT_NE(behaviour.GetInstance().Get(), twin->GetInstance().Get());
    EXPECT_TRUE(twin->DidAwake());
    EXPECT_EQ((std::vector<std::string>{"Pitcher(Clone)"}), g_Awakes);
}
