#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/LightProbeGroup.h"
#include "Runtime/Testing/GameObjectWorld.h"

namespace LightProbeGroupTestsDetail
{
using KelvoTesting::GameObjectWorld;

std::vector<LightProbeGroup*> ActiveGroups()
{
    std::vector<LightProbeGroup*> out;
    for (size_t i = 0; i < LightProbeGroup::GetActiveCount(); ++i)
        out.push_back(LightProbeGroup::GetActive(i));
    EXPECT_EQ(nullptr, LightProbeGroup::GetActive(LightProbeGroup::GetActiveCount()));
    return out;
}

TEST(LightProbeGroupTests, GroupsAreListedWhileEnabledAndActiveInOrderOfEnabling)
{
    GameObjectWorld world;
    GameObject& first = world.CreateGameObject("first");
    GameObject& second = world.CreateGameObject("second");
    LightProbeGroup& a = world.AddComponent<LightProbeGroup>(first);
    LightProbeGroup& b = world.AddComponent<LightProbeGroup>(second);
    EXPECT_EQ((std::vector<LightProbeGroup*>{&a, &b}), ActiveGroups());

    a.SetEnabled(false);
    EXPECT_EQ((std::vector<LightProbeGroup*>{&b}), ActiveGroups());
    a.SetEnabled(true);
    EXPECT_EQ((std::vector<LightProbeGroup*>{&b, &a}), ActiveGroups());

    second.SetActive(false);
    EXPECT_EQ((std::vector<LightProbeGroup*>{&a}), ActiveGroups());
    second.SetActive(true);
    EXPECT_EQ((std::vector<LightProbeGroup*>{&a, &b}), ActiveGroups());

    world.DestroyComponent(a);
    EXPECT_EQ((std::vector<LightProbeGroup*>{&b}), ActiveGroups());
    world.DestroyGameObject(second);
    EXPECT_TRUE(ActiveGroups().empty());
}

TEST(LightProbeGroupTests, FactoryBuildsAnEnabledUnlistedGroupWithoutGameObject)
{
    const RTTI& type = LightProbeGroup::GetTypeStatic();
    EXPECT_STREQ("LightProbeGroup", type.className);
    Object* made = Object::CreateFromType(&type, &type, 0, kMemBaseObject, kCreationModeDefault);
    ASSERT_NE(nullptr, made);
    LightProbeGroup* group = static_cast<LightProbeGroup*>(made);
    EXPECT_EQ(nullptr, group->GetGameObjectPtr());
    EXPECT_TRUE(group->GetEnabled());
    EXPECT_FALSE(group->IsRegisteredWithManager());
    EXPECT_EQ(0u, LightProbeGroup::GetActiveCount());
    Object::DestroyAndFree(made);
}
}
