#include <gtest/gtest.h>

#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Testing/GameObjectWorld.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace LightManagerTestsDetail
{
using KelvoTesting::GameObjectWorld;

class CountingListener : public LightManager::Listener
{
public:
    void OnLightAdded(Light&) override { ++added; }
    void OnLightRemoved(Light&) override { ++removed; }
    void OnLightChanged(Light&) override { ++changed; }
    int added = 0, removed = 0, changed = 0;
};

class LightManagerTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = std::make_unique<GameObjectWorld>();
        InitializeLightManager();
    }
    void TearDown() override
    {
        world.reset();
        CleanupLightManager();
    }
    Light& MakeLight(const char* name)
    {
        GameObject& gameObject = world->CreateGameObject(name);
        return world->AddComponent<Light>(gameObject);
    }
    std::vector<Light*> Walk() const
    {
        std::vector<Light*> out;
        for (Light* light = GetLightManager().GetFirstLight(); light != nullptr; light = GetLightManager().GetNextLight(*light))
            out.push_back(light);
        return out;
    }
    static Transform& TransformOf(Light& light) { return GameObjectWorld::TransformOf(light.GetGameObject()); }

    std::unique_ptr<GameObjectWorld> world;
};

TEST_F(LightManagerTests, TheListKeepsTheOrderOfEnabling)
{
    CountingListener listener;
    GetLightManager().AddListener(listener);
    Light& a = MakeLight("A");
    Light& b = MakeLight("B");
    Light& c = MakeLight("C");
    EXPECT_EQ((std::vector<Light*>{&a, &b, &c}), Walk());
    b.SetEnabled(false);
    EXPECT_EQ((std::vector<Light*>{&a, &c}), Walk());
    b.SetEnabled(true);
    EXPECT_EQ((std::vector<Light*>{&a, &c, &b}), Walk());
    // Adding a listed light moves it to the end instead of listing it twice.
    GetLightManager().AddLight(a);
    EXPECT_EQ((std::vector<Light*>{&c, &b, &a}), Walk());
    EXPECT_EQ(5, listener.added);
    EXPECT_EQ(1, listener.removed);
    const int changedBefore = listener.changed;
    a.SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(changedBefore + 1, listener.changed);
    GetLightManager().RemoveListener(listener);
}

TEST_F(LightManagerTests, LightsOfATypeAreFoundByTheirLayerBit)
{
    Light& point = MakeLight("point");
    Light& sun = MakeLight("sun");
    sun.SetType(kLightDirectional);
    sun.GetWritableLightData().m_CullingMask.m_Bits = 1u << 5;
    Light& other = MakeLight("other sun");
    other.SetType(kLightDirectional);
    other.GetWritableLightData().m_CullingMask.m_Bits = 1u << 4;
    EXPECT_EQ(1u, GetLightManager().GetLights(kLightDirectional, 37).size());
    EXPECT_EQ(&sun, GetLightManager().GetLights(kLightDirectional, 37)[0]);
    EXPECT_EQ(&point, GetLightManager().GetLights(kLightPoint, 37)[0]);
    EXPECT_EQ(0u, GetLightManager().GetLights(kLightSpot, 5).size());
}

TEST_F(LightManagerTests, OnlyMovedRegisteredLightsAreRefreshed)
{
    LightManager& manager = GetLightManager();
    ASSERT_GE(manager.GetTRSSystem(), 0);
    EXPECT_STREQ("LightManager::kSystemTRS", GetTransformChangeDispatch().GetSystemName(manager.GetTRSSystem()));
    EXPECT_EQ(uint64_t(1) << manager.GetTRSSystem(),
        GetTransformChangeDispatch().GetSystemsForKinds(LightManager::kTRSChangeKinds) & (uint64_t(1) << manager.GetTRSSystem()));

    Light& moved = MakeLight("moved");
    Light& still = MakeLight("still");
    Light& off = MakeLight("off");
    off.SetEnabled(false);
    EXPECT_TRUE(manager.IsTransformUnchanged(moved));
    EXPECT_FALSE(manager.IsTransformUnchanged(off)); // not listed: counts as moved

    TransformOf(moved).SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    TransformOf(off).SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    EXPECT_FALSE(manager.IsTransformUnchanged(moved));
    EXPECT_TRUE(manager.IsTransformUnchanged(still));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), moved.GetLightData().m_LocalToWorld.GetPosition());

    moved.EnsureTransformCurrent();
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), moved.GetLightData().m_LocalToWorld.GetPosition());
    EXPECT_EQ(Vector4f(1.0f, 2.0f, 3.0f, 1.0f), moved.GetLightData().m_RenderRecord.position);
    EXPECT_TRUE(manager.IsTransformUnchanged(moved));
    // The unlisted light keeps its old matrices.
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), off.GetLightData().m_LocalToWorld.GetPosition());
    EXPECT_EQ(0u, manager.UpdateChangedLights());
}

TEST(LightManagerLifetime, TheRenderSettingsClassStartsAndStopsTheManager)
{
    GameObjectWorld world;
    ASSERT_EQ(nullptr, GetLightManagerPtr());
    RenderSettings::InitializeClass();
    ASSERT_NE(nullptr, GetLightManagerPtr());
    const int32_t system = GetLightManager().GetTRSSystem();
    EXPECT_NE(0u, GetTransformChangeDispatch().GetRegisteredSystems() & (uint64_t(1) << system));
    RenderSettings::CleanupClass();
    EXPECT_EQ(nullptr, GetLightManagerPtr());
    EXPECT_EQ(0u, GetTransformChangeDispatch().GetRegisteredSystems() & (uint64_t(1) << system));
}
}
