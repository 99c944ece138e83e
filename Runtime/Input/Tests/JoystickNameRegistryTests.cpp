#include <gtest/gtest.h>

#include "Platform/ScriptRuntime/Clock.h"
#include "Runtime/Input/JoystickNameRegistry.h"

namespace JoystickNameRegistryTestsDetail
{
managed::VirtualClock g_Clock;
double& g_Now = g_Clock.now;

class JoystickNameRegistryTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Now = 0.0;
        m_SavedClock = managed::InstallClock(&g_Clock);
    }
    void TearDown() override { managed::InstallClock(m_SavedClock); }

    static dynamic_array<core::string> Names(std::initializer_list<const char*> names)
    {
        dynamic_array<core::string> out;
        for (const char* n : names)
            out.push_back(core::string(n));
        return out;
    }

private:
    managed::Clock* m_SavedClock = nullptr; // null for the system clock
};

TEST_F(JoystickNameRegistryTests, CustomNamesGetStableNumbers)
{
    JoystickNameRegistry registry;
    EXPECT_EQ(-2.0, registry.GetLastRefresh());
    EXPECT_EQ(-1, registry.GetOrAdd(nullptr, true));
    EXPECT_EQ(-1, registry.GetOrAdd("Left Controller", false));
    EXPECT_EQ(0, registry.GetOrAdd("Left Controller", true));
    EXPECT_EQ(1, registry.GetOrAdd("Right Controller", true));
    EXPECT_EQ(0, registry.GetOrAdd("Left Controller", false));
    EXPECT_EQ(1, registry.GetOrAdd("Right Controller", true));
    EXPECT_EQ(-1, registry.GetOrAdd("left controller", false));
    ASSERT_EQ(2u, registry.GetCustomNames().size());
    EXPECT_TRUE(registry.GetCustomNames()[0].connected);
    EXPECT_TRUE(registry.SetConnected("Left Controller", false));
    EXPECT_FALSE(registry.GetCustomNames()[0].connected);
    EXPECT_FALSE(registry.SetConnected("Headset", true));
    EXPECT_FALSE(registry.SetConnected(nullptr, true));
}

TEST_F(JoystickNameRegistryTests, PlatformNamesComeFirstAndAreDroppedAfterASecond)
{
    JoystickNameRegistry registry;
    // The first lookup refreshes (more than a second since -2).
    EXPECT_EQ(0, registry.GetOrAdd("Pad", true));
    EXPECT_EQ(0.0, registry.GetLastRefresh());
    registry.SetPlatformNames(Names({"Gamepad A", "Gamepad B"}));
    struct Step
    {
        double now;
        int32_t expected;
        double lastRefresh;
    };
    // A second exactly is not more than a second.
    const Step steps[] = {{0.5, 2, 0.0}, {1.0, 2, 0.0}, {1.25, 0, 1.25}, {1.5, 0, 1.25}};
    for (const Step& s : steps)
    {
        g_Now = s.now;
        EXPECT_EQ(s.expected, registry.GetOrAdd("Pad", false)) << s.now;
        EXPECT_EQ(s.lastRefresh, registry.GetLastRefresh()) << s.now;
    }
    // Misses do not refresh.
    registry.SetPlatformNames(Names({"Gamepad A"}));
    g_Now = 10.0;
    EXPECT_EQ(-1, registry.GetOrAdd("Other", false));
    EXPECT_EQ(1u, registry.GetPlatformNames().size());
}

TEST_F(JoystickNameRegistryTests, TheProcessWideRegistryExists)
{
    EXPECT_NE(nullptr, GetJoystickNameRegistry());
}

TEST_F(JoystickNameRegistryTests, RegisteringAndConnectingThroughTheProcessWideRegistry)
{
    JoystickNameRegistry* registry = GetJoystickNameRegistry();
    ASSERT_NE(nullptr, registry);
    const int32_t number = RegisterJoystickName("Registry Test Hand");
    ASSERT_GE(number, 0);
    const size_t entry = static_cast<size_t>(number) - registry->GetPlatformNames().size();
    ASSERT_LT(entry, registry->GetCustomNames().size());
    EXPECT_STREQ("Registry Test Hand", registry->GetCustomNames()[entry].name.c_str());
    EXPECT_TRUE(registry->GetCustomNames()[entry].connected);
    EXPECT_EQ(number, RegisterJoystickName("Registry Test Hand"));
    EXPECT_EQ(-1, RegisterJoystickName(nullptr));

    SetJoystickConnected("Registry Test Hand", false);
    EXPECT_FALSE(registry->GetCustomNames()[entry].connected);
    // An unknown name changes nothing.
    const size_t count = registry->GetCustomNames().size();
    SetJoystickConnected("Registry Test Unknown", true);
    SetJoystickConnected(nullptr, true);
    EXPECT_EQ(count, registry->GetCustomNames().size());
    EXPECT_FALSE(registry->GetCustomNames()[entry].connected);
    SetJoystickConnected("Registry Test Hand", true);
    EXPECT_TRUE(registry->GetCustomNames()[entry].connected);
}
}
