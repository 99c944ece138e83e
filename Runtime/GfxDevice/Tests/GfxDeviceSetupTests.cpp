#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/BootConfig.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopSystems.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

using KelvoTesting::JournalGfxDevice;

namespace GfxDeviceSetupTestsDetail
{
BootConfigData* MakeConfig(const std::vector<std::pair<const char*, const char*>>& entries)
{
    BootConfigData* config = new BootConfigData();
    for (const auto& entry : entries)
        config->Set(entry.first, entry.second);
    return config;
}

TEST(GfxDeviceSetupTests, ThreadingModeChoice)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> options;
        bool batch;
        int cpus;
        GfxDeviceThreadingMode mode;
    };
    const Case cases[] = {
        {"defaults", {}, false, 4, kDeviceThreadingWorker},
        {"direct wins over threaded", {{"force-gfx-direct", nullptr}, {"force-gfx-mt", nullptr}}, false, 4,
            kDeviceThreadingDirect},
        {"single-threaded client", {{"force-gfx-st", "1"}}, false, 4, kDeviceThreadingClientInline},
        {"batch mode", {}, true, 4, kDeviceThreadingClientInline},
        {"one CPU", {}, false, 1, kDeviceThreadingDirect},
        {"threading disabled", {{"gfx-disable-mt-rendering", "yes"}}, false, 4, kDeviceThreadingDirect},
        {"disable option off", {{"gfx-disable-mt-rendering", "off"}}, false, 4, kDeviceThreadingWorker},
        {"unparsable value is the default", {{"force-gfx-direct", "maybe"}}, false, 4, kDeviceThreadingWorker},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<BootConfigData> config(MakeConfig(c.options));
        EXPECT_EQ(c.mode, ChooseGfxDeviceThreadingMode(*config, c.batch, c.cpus));
    }
}

TEST(GfxDeviceSetupTests, RendererAdjustment)
{
    for (GraphicsDeviceType renderer : {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore})
    {
        for (int mode = 0; mode <= 5; ++mode)
            EXPECT_EQ(kDeviceThreadingDirect, AdjustGfxDeviceThreadingMode(GfxDeviceThreadingMode(mode), renderer));
    }
    // The no-device kind keeps the mode: creation fails for it anyway.
    EXPECT_EQ(kDeviceThreadingWorker, AdjustGfxDeviceThreadingMode(kDeviceThreadingWorker, kGfxRendererNull));
    EXPECT_EQ(kDeviceThreadingDirect, AdjustGfxDeviceThreadingMode(kDeviceThreadingWorker, GraphicsDeviceType(1)));
    EXPECT_EQ(kDeviceThreadingDirect, AdjustGfxDeviceThreadingMode(kDeviceThreadingWorker, GraphicsDeviceType(24)));
    for (int mode = 0; mode <= 2; ++mode)
        EXPECT_EQ(mode, AdjustGfxDeviceThreadingMode(GfxDeviceThreadingMode(mode), kGfxRendererMetal));
    EXPECT_EQ(kDeviceThreadingWorkerJobs, AdjustGfxDeviceThreadingMode(kDeviceThreadingWorkerNativeJobs, kGfxRendererMetal));
    EXPECT_EQ(kDeviceThreadingWorkerNativeJobs,
        AdjustGfxDeviceThreadingMode(kDeviceThreadingWorkerNativeJobs, GraphicsDeviceType(18)));
}

// The device factory and shell hooks of these tests.
int32_t g_ShellApi = kShellApiOpenGLES3;
int g_InitializedCalls = 0;
int g_BeforeCreatedCalls = 0;
int g_FrameCallbackCalls = 0;

GfxDevice* MakeJournalDevice(GraphicsDeviceType renderer)
{
    return new JournalGfxDevice(renderer);
}

void CountBeforeCreated()
{
    ++g_BeforeCreatedCalls;
}

class GfxDeviceSetupFixture : public ::testing::Test
{
protected:
    GfxDeviceSetupFixture() : m_Previous(SetGfxDevice(nullptr)), m_PreviousReal(GetRealGfxDevicePtr())
    {
        SetRealGfxDevice(nullptr);
        SetRenderingApiQuery([] { return g_ShellApi; });
        SetRealGfxDeviceFactory(MakeJournalDevice);
        SetGfxInitializedCallback([] { ++g_InitializedCalls; });
        GetGlobalCallbacks().beforeGfxDeviceCreated.Register(CountBeforeCreated);
        g_InitializedCalls = g_BeforeCreatedCalls = 0;
        SetConsoleHook([](int, const char*, va_list) {
            ++s_ConsoleLines;
            return true;
        });
        s_ConsoleLines = 0;
    }
    ~GfxDeviceSetupFixture() override
    {
        DestroyGfxDevice();
        SetConsoleHook(nullptr);
        GetGlobalCallbacks().beforeGfxDeviceCreated.Unregister(CountBeforeCreated);
        SetRenderingApiQuery(nullptr);
        SetRealGfxDeviceFactory(nullptr);
        SetGfxInitializedCallback(nullptr);
        SetPlayerLoopUpdateFunction(PlayerLoopSystemIndex("PreLateUpdate/EndGraphicsJobsAfterScriptUpdate"), nullptr);
        SetPlayerLoopUpdateFunction(PlayerLoopSystemIndex("PostLateUpdate/EndGraphicsJobsAfterScriptLateUpdate"), nullptr);
        SetGfxDeviceThreadingMode(kDeviceThreadingDirect);
        SetGfxDevice(m_Previous);
        SetRealGfxDevice(m_PreviousReal);
        g_ShellApi = kShellApiOpenGLES3;
    }

    static inline int s_ConsoleLines = 0;
    GfxDevice* m_Previous;
    GfxDevice* m_PreviousReal;
};

TEST_F(GfxDeviceSetupFixture, OpenGLESRunsDirectWithOneDeviceAndNoConsoleLine)
{
    BootConfigData config;
    GfxDevice* device = InitializeGfxDevice(config, false, 4);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(device, &GetGfxDevice());
    EXPECT_EQ(device, &GetRealGfxDevice());
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_EQ(kGfxRendererOpenGLES3x, device->GetRenderer());
    EXPECT_EQ(kDeviceThreadingDirect, GetGfxDeviceThreadingMode());
    EXPECT_EQ(0, s_ConsoleLines);
    EXPECT_EQ(1, g_BeforeCreatedCalls);
    EXPECT_EQ(1, g_InitializedCalls);
    EXPECT_EQ(-1, device->GetActiveCubeFace());
    EXPECT_EQ(1, static_cast<JournalGfxDevice*>(device)->Count("SetRenderTargetsImpl 1"));
    EXPECT_TRUE(device->IsActiveRenderTargetBackBuffer());
    EXPECT_EQ(device->GetBackBufferDepthSurface(), device->GetActiveRenderDepthSurface());
}

TEST_F(GfxDeviceSetupFixture, NoRenderingApiMeansNoDeviceAndTheChosenModeBack)
{
    g_ShellApi = 0;
    BootConfigData config;
    EXPECT_EQ(nullptr, InitializeGfxDevice(config, false, 4));
    EXPECT_EQ(kDeviceThreadingWorker, GetGfxDeviceThreadingMode());
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_EQ(0, g_InitializedCalls);
}

TEST_F(GfxDeviceSetupFixture, GraphicsJobsSyncPointFromTheOption)
{
    std::unique_ptr<BootConfigData> config(MakeConfig({{"gfx-jobs-sync", "AFTER-SCRIPT-UPDATE"}}));
    GfxDevice* device = InitializeGfxDevice(*config, false, 4);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxJobsSyncAfterScriptUpdate, device->GetGfxJobsSyncPoint());
    g_FrameCallbackCalls = 0;
    device->RegisterFrameCallback([](GfxDevice&, bool) { ++g_FrameCallbackCalls; });
    SyncGraphicsJobs(kGfxJobsSyncEndOfFrame);
    EXPECT_EQ(0, g_FrameCallbackCalls);
    SyncGraphicsJobs(kGfxJobsSyncAfterScriptUpdate);
    EXPECT_EQ(2, g_FrameCallbackCalls);
    SyncGraphicsJobs(kGfxJobsSyncAlways);
    EXPECT_EQ(4, g_FrameCallbackCalls);
    // The player loop's hook syncs at the same point.
    RunPlayerLoopSystem(PlayerLoopSystemIndex("PreLateUpdate/EndGraphicsJobsAfterScriptUpdate"));
    EXPECT_EQ(6, g_FrameCallbackCalls);
    RunPlayerLoopSystem(PlayerLoopSystemIndex("PostLateUpdate/EndGraphicsJobsAfterScriptLateUpdate"));
    EXPECT_EQ(6, g_FrameCallbackCalls);
}

TEST_F(GfxDeviceSetupFixture, UnknownSyncWordsKeepTheDefault)
{
    for (const char* word : {"end-of-frame", "Wait-For-Present", "soon", ""})
    {
        SCOPED_TRACE(word);
        std::unique_ptr<BootConfigData> config(MakeConfig({{"gfx-jobs-sync", word}}));
        JournalGfxDevice device(kGfxRendererMetal);
        ApplyGfxJobsSyncOption(device, *config);
        const int32_t expected = std::string(word) == "Wait-For-Present" ? kGfxJobsSyncWaitForPresent : 0;
        EXPECT_EQ(expected, device.GetGfxJobsSyncPoint());
    }
}

TEST_F(GfxDeviceSetupFixture, ThreadedMetalPutsTheClientInFrontOfTheConcreteDevice)
{
    g_ShellApi = kShellApiMetal;
    BootConfigData config;
    GfxDevice* threaded = InitializeGfxDevice(config, false, 4);
    ASSERT_NE(nullptr, threaded);
    EXPECT_EQ(1, s_ConsoleLines);
    EXPECT_EQ(kDeviceThreadingWorker, GetGfxDeviceThreadingMode());
    EXPECT_TRUE(threaded->IsClientDevice());
    EXPECT_EQ(kGfxRendererMetal, threaded->GetRenderer());
    ASSERT_NE(nullptr, GetRealGfxDevicePtr());
    EXPECT_NE(threaded, GetRealGfxDevicePtr());
    DestroyGfxDevice();
    EXPECT_EQ(nullptr, GetRealGfxDevicePtr());
    std::unique_ptr<BootConfigData> direct(MakeConfig({{"force-gfx-direct", nullptr}}));
    GfxDevice* device = InitializeGfxDevice(*direct, false, 4);
    ASSERT_NE(nullptr, device);
    EXPECT_FALSE(device->IsClientDevice());
    EXPECT_EQ(kGfxRendererMetal, device->GetRenderer());
}

TEST_F(GfxDeviceSetupFixture, DestroyingTheDeviceClearsBothPointersAndTheCapabilityTexts)
{
    BootConfigData config;
    ASSERT_NE(nullptr, InitializeGfxDevice(config, false, 4));
    GetGraphicsCaps()->rendererName = "Test";
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_EQ(nullptr, GetRealGfxDevicePtr());
    EXPECT_EQ(0u, GetGraphicsCaps()->rendererName.size());
    DestroyGfxDevice();
}

TEST_F(GfxDeviceSetupFixture, TheRealDeviceThreadIsTheLastOneStored)
{
    JournalGfxDevice* device = new JournalGfxDevice(kGfxRendererMetal);
    SetRealGfxDevice(device);
    SetRealGfxDeviceThread(static_cast<uint64_t>(GetCurrentThreadID()));
    EXPECT_TRUE(IsRealGfxDeviceThread());
    bool onOther = true;
    std::thread other([&] { onOther = IsRealGfxDeviceThread(); });
    other.join();
    EXPECT_FALSE(onOther);
    DestroyRealGfxDevice();
    EXPECT_EQ(nullptr, GetRealGfxDevicePtr());
}
}
