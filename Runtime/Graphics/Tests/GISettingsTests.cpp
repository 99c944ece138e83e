#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Export/Tests/CoreModuleWorldFixture.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/ScriptRenderPipelineSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScopedManager.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace GISettingsTestsDetail
{
constexpr const char* kImage = "GISettingsTests.Tests.dll";

bool g_Answer = true;
bool g_Throw = false;
std::vector<int32_t> g_AskedBakeTypes;

// The render pipeline's script answer, registered under the name the engine invokes.
class SupportedRenderingFeatures : public System::Object
{
    KELVO_CLASS(SupportedRenderingFeatures, System::Object)
public:
    static void IsLightmapBakeTypeSupportedByRef(int32_t bakeType, void* isSupported)
    {
        g_AskedBakeTypes.push_back(bakeType);
        if (g_Throw)
            managed::Raise<System::InvalidOperationException>("pipeline failed");
        *static_cast<bool*>(isSupported) = g_Answer;
    }
};
}

KELVO_REFLECT_IN(GISettingsTestsDetail::SupportedRenderingFeatures, GISettingsTestsDetail::kImage)
{
    KELVO_METHOD(IsLightmapBakeTypeSupportedByRef);
}

namespace GISettingsTestsDetail
{
TEST(GISettings, DefaultsAndTheStoredRecordOrder)
{
    const GISettings defaults;
    EXPECT_EQ(8, defaults.m_UpdateBudget);
    EXPECT_EQ(1.0f, defaults.m_RealtimeParameter);
    EXPECT_EQ(1.0f, defaults.m_BounceScale);
    EXPECT_EQ(1.0f, defaults.m_AlbedoBoost);
    EXPECT_EQ(0u, defaults.m_EnvironmentLightingMode);
    EXPECT_EQ(1.0f, defaults.m_IndirectOutputScale);
    EXPECT_TRUE(defaults.m_EnableBakedLightmaps);
    EXPECT_TRUE(defaults.m_EnableRealtimeLightmaps);

    GISettings record;
    record.m_BounceScale = 2.0f;
    record.m_IndirectOutputScale = 3.0f;
    record.m_AlbedoBoost = 4.0f;
    record.m_EnvironmentLightingMode = 1;
    record.m_EnableRealtimeLightmaps = false;
    const dynamic_array<uint8_t> bytes = WriteToBuffer(record);
    ASSERT_EQ(20u, bytes.size());
    float floats[3];
    std::memcpy(floats, bytes.data(), 12);
    EXPECT_EQ(2.0f, floats[0]);
    EXPECT_EQ(3.0f, floats[1]); // m_IndirectOutputScale comes second
    EXPECT_EQ(4.0f, floats[2]);
    EXPECT_EQ(1, bytes[12]);
    EXPECT_EQ(1, bytes[16]);
    EXPECT_EQ(0, bytes[17]);
    GISettings read;
    read.m_UpdateBudget = 3;
    ASSERT_TRUE(ReadFromBuffer(read, bytes));
    EXPECT_EQ(3.0f, read.m_IndirectOutputScale);
    EXPECT_EQ(1u, read.m_EnvironmentLightingMode);
    EXPECT_EQ(3, read.m_UpdateBudget); // not stored: kept
}

TEST(GISettings, ABakedEnvironmentWithoutBakedLightmapsIsWrittenAsRealtime)
{
    GISettings record;
    record.m_EnvironmentLightingMode = 1;
    record.m_EnableBakedLightmaps = false;
    const dynamic_array<uint8_t> bytes = WriteToBuffer(record);
    EXPECT_EQ(0, bytes[12]);
    EXPECT_EQ(1u, record.m_EnvironmentLightingMode);
    GISettings read;
    read.m_EnvironmentLightingMode = 1;
    ASSERT_TRUE(ReadFromBuffer(read, bytes));
    EXPECT_EQ(0u, read.m_EnvironmentLightingMode);
}

struct StoredVersion1
{
    bool writeDynamicEnv = true;
    bool dynamicEnv = false;
    static const char* GetTypeString() { return "GISettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        float bounce = 1.5f;
        transfer.Transfer(bounce, "m_BounceScale");
        if (writeDynamicEnv)
            transfer.Transfer(dynamicEnv, "m_DynamicEnv");
        transfer.Align();
    }
};

TEST(GISettings, Version1DynamicEnvironmentGivesTheMode)
{
    struct Case
    {
        bool written, value;
        uint32_t mode;
    };
    for (const Case& c : {Case{true, false, 1}, Case{true, true, 0}, Case{false, false, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.written << c.value);
        StoredVersion1 stored;
        stored.writeDynamicEnv = c.written;
        stored.dynamicEnv = c.value;
        TypeTree tree;
        BuildTypeTree(stored, tree);
        GISettings read;
        read.m_EnvironmentLightingMode = 7;
        ASSERT_TRUE(SafeReadFromBuffer(read, tree, WriteToBuffer(stored)));
        EXPECT_EQ(c.mode, read.m_EnvironmentLightingMode);
        EXPECT_EQ(1.5f, read.m_BounceScale);
    }
}

class GISettingsScriptTests : public KelvoTesting::CoreModuleWorldFixture
{
protected:
    GISettingsScriptTests() : CoreModuleWorldFixture(kImage) {}
    void SetUp() override
    {
        CoreModuleWorldFixture::SetUp();
        ScriptingMethodPtr& slot = GetCoreModuleScriptingClasses()->supportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef;
        m_SavedSlot = slot;
        slot = SupportedRenderingFeatures::StaticClass()->FindMethod("IsLightmapBakeTypeSupportedByRef");
        m_Previous = SetRenderPipelineLightmapSupport(&GetScriptRenderPipelineLightmapSupport());
        g_Answer = true;
        g_Throw = false;
        g_AskedBakeTypes.clear();
    }
    void TearDown() override
    {
        SetRenderPipelineLightmapSupport(m_Previous);
        GetCoreModuleScriptingClasses()->supportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef = m_SavedSlot;
        CoreModuleWorldFixture::TearDown();
    }

private:
    ScriptingMethodPtr m_SavedSlot{};
    RenderPipelineLightmapSupport* m_Previous = nullptr;
};

TEST_F(GISettingsScriptTests, TheRealtimeTestsAskThePipelineEveryTime)
{
    struct Case
    {
        const char* name;
        bool answer, raises, realtimeLightmaps, bakedLightmaps;
        uint32_t mode;
        bool realtimeGI, realtimeEnvironment;
    };
    const Case cases[] = {
        {"defaults", true, false, true, true, 0, true, true},
        {"no realtime lightmaps", true, false, false, true, 0, false, false},
        {"baked environment", true, false, true, true, 1, true, false},
        {"baked environment without baked lightmaps", true, false, true, false, 1, true, true},
        {"pipeline says no", false, false, true, true, 0, false, false},
        {"pipeline throws", true, true, true, true, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Answer = c.answer;
        g_Throw = c.raises;
        g_AskedBakeTypes.clear();
        GISettings settings;
        settings.m_EnableRealtimeLightmaps = c.realtimeLightmaps;
        settings.m_EnableBakedLightmaps = c.bakedLightmaps;
        settings.m_EnvironmentLightingMode = c.mode;
        LogCapture log;
        EXPECT_EQ(c.realtimeGI, settings.IsRealtimeGIEnabled());
        EXPECT_EQ(c.realtimeEnvironment, settings.IsEnvironmentLightingRealtime());
        EXPECT_EQ(c.raises ? 2 : 0, log.CountContaining("pipeline failed"));
        // Nothing is cached: each test asked again, for the realtime bake type.
        EXPECT_EQ(std::vector<int32_t>(2, GISettings::kLightmapBakeTypeRealtime), g_AskedBakeTypes);
    }
}

TEST(GISettings, TheCurrentSettingsAreMadePrivateBeforeTheyAreHandedOut)
{
    KelvoTesting::ScopedManager<LightmapSettings> settings(kManagerLightmapSettings);
    LightmapSharedData* held = settings->AcquireSharedData();
    GISettings* current = GetGISettings();
    ASSERT_NE(nullptr, current);
    current->m_BounceScale = 9.0f;
    EXPECT_EQ(1.0f, held->m_GISettings.m_BounceScale);
    EXPECT_EQ(9.0f, settings->GetGISettingsForReading().m_BounceScale);
    held->Release();
}
}
