#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "Platform/ScriptRuntime/Tests/TestAssembly.h"

using namespace RuntimeTests;
using managed::Ref;

namespace StaticTestsDetail
{
std::atomic<int32_t> g_Constructions{0};

struct Config
{
    int32_t instanceIdOffset = -1; // as set by the static constructor
    Ref<System::String> label;
    Config()
    {
        ++g_Constructions;
        label = managed::Str("configured");
    }
};
managed::Static<Config> s_Config;

struct SelfReading
{
    int32_t first = 1;
    int32_t second;
    SelfReading();
};
managed::Static<SelfReading> s_SelfReading;
SelfReading::SelfReading()
{
    // The static constructor may read its own statics.
    second = s_SelfReading->first + 1;
}

struct Failing
{
    Failing()
    {
        if (++attempts == 1)
            managed::Raise<System::InvalidOperationException>("first attempt fails");
    }
    static int32_t attempts;
};
int32_t Failing::attempts = 0;
managed::Static<Failing> s_Failing;
}

using namespace StaticTestsDetail;

TEST(ManagedStatic, ConstructedOnceOnFirstAccessAndResettable)
{
    s_Config.Reset();
    int32_t before = g_Constructions;
    EXPECT_FALSE(s_Config.IsConstructed());
    EXPECT_EQ(s_Config->instanceIdOffset, -1);
    s_Config->instanceIdOffset = 24;
    EXPECT_EQ(s_Config->instanceIdOffset, 24);
    EXPECT_EQ(g_Constructions, before + 1);
    managed::ResetStatics();
    EXPECT_FALSE(s_Config.IsConstructed());
    EXPECT_EQ(s_Config->instanceIdOffset, -1); // a fresh start
    EXPECT_EQ(g_Constructions, before + 2);
}

TEST(ManagedStatic, OtherThreadsWaitForTheConstructor)
{
    s_Config.Reset();
    int32_t before = g_Constructions;
    std::vector<std::thread> threads;
    std::atomic<int32_t> sum{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { sum += s_Config->instanceIdOffset; });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(g_Constructions, before + 1);
    EXPECT_EQ(sum, -8);
}

TEST(ManagedStatic, ReentryAndFailure)
{
    EXPECT_EQ(s_SelfReading->second, 2);
    EXPECT_THROW(*s_Failing, managed::Thrown<System::InvalidOperationException>);
    EXPECT_FALSE(s_Failing.IsConstructed());
    (void)*s_Failing; // the next access tries again
    EXPECT_TRUE(s_Failing.IsConstructed());
}
