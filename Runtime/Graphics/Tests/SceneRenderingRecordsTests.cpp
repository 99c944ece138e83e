#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Runtime/Graphics/CullingJobSupport.h"
#include "Runtime/Graphics/SceneRenderingRecords.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/IdentifierTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace SceneRenderingRecordsTestsDetail
{
using SettingsTests::ObjectHolder;
using SettingsTests::ReadFixture;

using SettingsTests::ExpectSameBytes;
using SettingsTests::RemapVisits;
using SettingsTests::WrittenBytes;

// Occlusion settings of version 1 with the old visibility data.
struct StoredOldOcclusion
{
    dynamic_array<uint8_t> pvs{kMemTempAlloc};
    GUID scene{5, 6, 7, 8};
    static const char* GetTypeString() { return "OcclusionCullingSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(pvs, "m_PVSData");
        transfer.Transfer(scene, "m_SceneGUID");
    }
};

struct StoredProbe
{
    int32_t version = 1;
    float intensity = 0.5f;
    static const char* GetTypeString() { return "ReflectionProbe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(intensity, "m_IntensityMultiplier");
    }
};

TEST(SceneRenderingRecordsTests, OcclusionSettingsStoredFormsEqualTheIndependentLayout)
{
    ObjectHolder objects;
    OcclusionCullingSettings* settings = objects.Make<OcclusionCullingSettings>();
    TypeTree tree;
    GenerateTypeTree(*settings, tree, kNoTransferFlags);
    SettingsTests::ExpectSameLines(SettingsTests::ReadFixtureText("occlusion_settings_tree.txt"),
        SettingsTests::TreeLines(tree));
    const dynamic_array<uint8_t> values = ReadFixture("occlusion_settings_values.bin");
    ASSERT_TRUE(ReadObjectFromBuffer(*settings, values, kNoTransferFlags));
    EXPECT_EQ(GUID(1, 2, 3, 0xDEADBEEF), settings->m_SceneGUID);
    EXPECT_EQ(50, settings->m_OcclusionCullingData.GetInstanceID());
    ASSERT_EQ(2u, settings->m_StaticRenderers.size());
    EXPECT_EQ(54, settings->m_StaticRenderers[1].GetInstanceID());
    ExpectSameBytes(values, WrittenBytes(*settings, kNoTransferFlags));
    EXPECT_EQ((std::vector<int32_t>{50, 52, 54, 56}), RemapVisits(*settings));
}

TEST(SceneRenderingRecordsTests, OldOcclusionDataAsksForARebakeOnlyWhenItHeldAny)
{
    ObjectHolder objects;
    for (size_t bytes : {size_t(0), size_t(3)})
    {
        SCOPED_TRACE(bytes);
        OcclusionCullingSettings* settings = objects.Make<OcclusionCullingSettings>();
        StoredOldOcclusion stored;
        stored.pvs.resize_initialized(bytes, 7);
        LogCapture log;
        ASSERT_TRUE(SafeReadObjectFromValue(stored, *settings));
        EXPECT_EQ(bytes != 0 ? 1 : 0, log.CountContaining("Occlusion culling data is out of date. Please rebake"));
        EXPECT_EQ(bytes != 0 ? 1u : 0u, log.Messages().size());
        EXPECT_EQ(GUID(5, 6, 7, 8), settings->m_SceneGUID);
    }
}

TEST(SceneRenderingRecordsTests, ReflectionProbeStoredFormsEqualTheIndependentLayout)
{
    ObjectHolder objects;
    ReflectionProbe* probe = objects.Make<ReflectionProbe>();
    TypeTree tree;
    GenerateTypeTree(*probe, tree, kOmitGameObjectLink);
    SettingsTests::ExpectSameLines(SettingsTests::ReadFixtureText("reflection_probe_tree.txt"),
        SettingsTests::TreeLines(tree));
    const dynamic_array<uint8_t> values = ReadFixture("reflection_probe_values.bin");
    ASSERT_TRUE(ReadObjectFromBuffer(*probe, values, kOmitGameObjectLink));
    EXPECT_EQ(2, probe->m_Mode);
    EXPECT_EQ(256, probe->m_Resolution);
    EXPECT_EQ(3, probe->m_UpdateFrequency);
    EXPECT_EQ(30.0f, probe->m_BoxSize.z);
    EXPECT_EQ(-0.5f, probe->m_BoxOffset.y);
    EXPECT_EQ(100.0f, probe->m_ShadowDistance);
    EXPECT_EQ(2u, probe->m_ClearFlags);
    EXPECT_EQ(0.2f, probe->m_BackGroundColor.g);
    EXPECT_EQ(0xFFFFFFF7u, probe->m_CullingMask.m_Bits);
    EXPECT_EQ(0.5f, probe->m_IntensityMultiplier);
    EXPECT_EQ(1.25f, probe->m_BlendDistance);
    EXPECT_FALSE(probe->m_BoxProjection);
    EXPECT_TRUE(probe->m_UseOcclusionCulling);
    EXPECT_EQ(-7, probe->m_Importance);
    EXPECT_EQ(40, probe->m_CustomBakedTexture.GetInstanceID());
    EXPECT_EQ(42, probe->m_BakedTexture.GetInstanceID());
    ExpectSameBytes(values, WrittenBytes(*probe, kOmitGameObjectLink));
    EXPECT_EQ((std::vector<int32_t>{40, 42}), RemapVisits(*probe, kOmitGameObjectLink));
}

TEST(SceneRenderingRecordsTests, VersionOneProbeIntensitiesMoveToGammaSpace)
{
    ObjectHolder objects;
    struct Case
    {
        int32_t version;
        float stored, expected;
    };
    for (const Case& c : {Case{1, 0.5f, 0.7354f}, Case{1, 2.0f, 1.3703f}, Case{2, 0.5f, 0.5f}, Case{1, 1.0f, 1.0f},
             Case{1, -2.0f, 0.0f}, Case{1, 0.002f, 0.02584f}})
    {
        SCOPED_TRACE(c.stored);
        ReflectionProbe* probe = objects.Make<ReflectionProbe>();
        StoredProbe stored;
        stored.version = c.version;
        stored.intensity = c.stored;
        ASSERT_TRUE(SafeReadObjectFromValue(stored, *probe));
        EXPECT_NEAR(c.expected, probe->m_IntensityMultiplier, 1e-4f);
    }
}

TEST(SceneRenderingRecordsTests, BoxUnionExtendsTheBoxByEveryBox)
{
    MinMaxBox box{{0, 0, 0}, {1, 1, 1}};
    UnionBoxes(nullptr, 0, &box);
    EXPECT_EQ(0.0f, box.min[0]);
    EXPECT_EQ(1.0f, box.max[2]);
    const MinMaxBox boxes[] = {{{-2, 0.5f, 0}, {0.5f, 3, 1}}, {{0, 0, -4}, {0, 0, 0}}};
    UnionBoxes(boxes, 2, &box);
    EXPECT_EQ(-2.0f, box.min[0]);
    EXPECT_EQ(-4.0f, box.min[2]);
    EXPECT_EQ(3.0f, box.max[1]);
    EXPECT_EQ(1.0f, box.max[0]);
    UnionBoxes(boxes, 2, nullptr); // a null box: nothing
}

struct LightDouble : LightBakeQueries
{
    int32_t GetBakeQuery() const override { return bakeQuery; }
    int32_t GetBakedChannelIndex() const override { return channel; }
    int32_t GetBakedMode() const override { return mode; }
    int32_t bakeQuery = 0, channel = 0, mode = 0;
};

TEST(SceneRenderingRecordsTests, LightShadowsCountAsBakedByQueryChannelAndMode)
{
    struct Case
    {
        const char* what;
        int32_t bakeQuery, channel, mode;
        bool defaultValue, expected;
    };
    const Case cases[] = {
        {"baked query", 2, -1, 5, false, true},
        {"mixed query", 1, -1, 5, false, true},
        {"no channel", 0, -1, 1, true, false},
        {"mode 0 answers the default", 0, 2, 0, true, true},
        {"mode 0 answers the default (false)", 0, 2, 0, false, false},
        {"mode 1", 0, 0, 1, false, true},
        {"other mode", 0, 0, 3, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LightDouble light;
        light.bakeQuery = c.bakeQuery;
        light.channel = c.channel;
        light.mode = c.mode;
        EXPECT_EQ(c.expected, LightShadowsCountAsBaked(light, c.defaultValue));
    }
    struct QueryCase
    {
        int32_t type, kind, second, expected;
    };
    const QueryCase queries[] = {
        {3, 0, 0, 2}, {4, 1, 0, 2}, {1, 2, 0, 2}, {1, 1, 1, 1}, {1, 1, 2, 0}, {2, 4, 1, 0}, {0, 7, 1, 0}};
    for (const QueryCase& q : queries)
    {
        SCOPED_TRACE(q.type * 100 + q.kind * 10 + q.second);
        EXPECT_EQ(q.expected, ComputeLightBakeQuery(q.type, q.kind, q.second));
    }
}

TEST(SceneRenderingRecordsTests, DefaultRendererJobDataIsTheSameWhenFilledCreatedOrCopied)
{
    int context = 0;
    DefaultRendererJobData filled{nullptr, 5, 9};
    FillDefaultRendererJobData(filled, &context);
    DefaultRendererJobData* created = CreateDefaultRendererJobData(&context, kMemTempAlloc);
    created->index = 12;
    created->payload = 77;
    DefaultRendererJobData* copied = CopyDefaultRendererJobData(&context, created, kMemTempAlloc);
    const DefaultRendererJobData* const records[] = {&filled, copied};
    for (const DefaultRendererJobData* d : records)
    {
        EXPECT_EQ(&context, d->context);
        EXPECT_EQ(-1, d->index);
        EXPECT_EQ(0u, d->payload);
    }
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(copied) % 8);
    FreeDefaultRendererJobData(created, kMemTempAlloc);
    FreeDefaultRendererJobData(copied, kMemTempAlloc);
}
}
