// Shader variant collections: the stored form and the warm-up draws on the journal device.
#include <gtest/gtest.h>
#include <string>

#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Shaders/GpuPrograms/ShaderVariantCollection.h"
#include "Runtime/Shaders/Tests/MaterialFixture.h"
#include "serialize/MapTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"

using MaterialFixture::MaterialTest;
using namespace RuntimeShaderFixture;

namespace ShaderVariantCollectionTestsDetail
{
// The stored form written field by field.
struct StoredVariant
{
    core::string keywords;
    int32_t passType = 0;

    static const char* GetTypeString() { return "VariantInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(keywords, "keywords");
        transfer.Align();
        transfer.Transfer(passType, "passType");
    }
};

struct StoredShaderInfo
{
    std::vector<StoredVariant> variants;

    static const char* GetTypeString() { return "ShaderInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(variants, "variants", "set");
    }
};

struct StoredCollection
{
    core::string m_Name;
    dynamic_array<std::pair<PPtr<Shader>, StoredShaderInfo>> shaders{kMemTempAlloc};

    static const char* GetTypeString() { return "ShaderVariantCollection"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        MapTransfer<std::pair<PPtr<Shader>, StoredShaderInfo>> map{shaders};
        transfer.Transfer(map, "m_Shaders");
    }
};

StoredVariant Variant(const char* keywords, int32_t passType)
{
    StoredVariant v;
    v.keywords = keywords;
    v.passType = passType;
    return v;
}

// A FORWARDBASE pass whose vertex program reports the position channel.
SerializedPass ForwardPass(const char* name)
{
    SerializedPass pass = Pass(name, "FORWARDBASE");
    pass.progVertex.m_SubPrograms[0].m_Channels.m_SourceMap = 1;
    return pass;
}

// Restores the global maximum LOD.
struct LODScope
{
    explicit LODScope(int32_t lod) : saved(GetGlobalMaximumShaderLOD()) { SetGlobalMaximumShaderLOD(lod); }
    ~LODScope() { SetGlobalMaximumShaderLOD(saved); }
    int32_t saved;
};
}

using namespace ShaderVariantCollectionTestsDetail;

TEST_F(MaterialTest, CollectionsReadTheFirstEntryPerShaderAndWriteKeywordsNormalised)
{
    // Keyword names stay registered for the process: each run of the test brings new ones.
    static int s_Run = 0;
    const std::string run = "_R" + std::to_string(++s_Run);
    const std::string a = "SVC_A" + run, b = "SVC_B" + run, c = "SVC_C" + run;
    Shader* shader = MakeShader("Test/Warm", {});
    const int32_t before = ShaderKeywordRegistry::GetKeywordCount();
    StoredCollection stored;
    stored.m_Name = "Warm";
    StoredShaderInfo first;
    first.variants = {Variant(("  " + b + "  " + a + " ").c_str(), 4), Variant("", 15)};
    StoredShaderInfo second;
    second.variants = {Variant(c.c_str(), 8)};
    stored.shaders.push_back({PPtr<Shader>(shader), first});
    stored.shaders.push_back({PPtr<Shader>(shader), second});

    ShaderVariantCollection* collection = objects.Make<ShaderVariantCollection>();
    ASSERT_TRUE(ReadObjectFromBuffer(*collection, WriteToBuffer(stored), kNoTransferFlags));
    ASSERT_EQ(1u, collection->GetShaders().size());
    const ShaderVariantCollection::ShaderInfo& info = collection->GetShaders().begin()->second;
    ASSERT_EQ(2u, info.variants.size());
    ShaderKeywordSet expected;
    expected.Enable(GetKeywordIndex(a.c_str()));
    expected.Enable(GetKeywordIndex(b.c_str()));
    EXPECT_EQ(expected, info.variants[0].keywords);
    EXPECT_EQ(15, info.variants[1].passType);
    // Every new name was registered while reading, the dropped entry's too.
    EXPECT_EQ(before + 3, ShaderKeywordRegistry::GetKeywordCount());

    StoredCollection normalised;
    normalised.m_Name = "Warm";
    StoredShaderInfo written;
    written.variants = {Variant((a + " " + b).c_str(), 4), Variant("", 15)};
    normalised.shaders.push_back({PPtr<Shader>(shader), written});
    SettingsTests::ExpectSameBytes(WriteToBuffer(normalised), SettingsTests::WrittenBytes(*collection));
}

TEST_F(MaterialTest, WarmUpDrawsEachMatchingPassOnceAndOnlyOnce)
{
    LODScope lod(100);
    Shader* shader = objects.Make<Shader>();
    shader->GetOrCreateParsedForm() = ParsedShader("Test/Warm",
        {SubShaderOf({ForwardPass("A"), Pass("Other")}, 50), SubShaderOf({ForwardPass("B")}, 80),
            SubShaderOf({ForwardPass("C")}, 200)});
    shader->EnsureRuntimeForm();
    ShaderVariantCollection* collection = objects.Make<ShaderVariantCollection>();
    collection->AddVariant(PPtr<Shader>(shader), ShaderKeywordSet(), 4);
    collection->AddVariant(PPtr<Shader>(shader), ShaderKeywordSet(), 15);
    collection->AddVariant(PPtr<Shader>(shader), ShaderKeywordSet(), 8);

    collection->WarmUp();
    // Sub-shaders at LOD 50 and 80 draw their forward pass; the one at 200 is over the limit.
    EXPECT_EQ(2u, device.device.DrawnRanges().size());
    for (const DrawBuffersRange& range : device.device.DrawnRanges())
    {
        EXPECT_EQ(3u, range.vertexCount);
        EXPECT_EQ(0u, range.instanceCount);
    }
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_FALSE(device.device.IsInsideFrame());
    collection->WarmUp();
    EXPECT_EQ(2u, device.device.DrawnRanges().size());
}

TEST_F(MaterialTest, WarmUpDrawsNothingOnTheNullDevice)
{
    Shader* shader = MakeShader("Test/Warm", {}, {ForwardPass("A")});
    ShaderDevice nullDevice(kGfxRendererNull);
    ShaderVariantCollection* collection = objects.Make<ShaderVariantCollection>();
    collection->AddVariant(PPtr<Shader>(shader), ShaderKeywordSet(), 4);
    collection->WarmUp();
    EXPECT_TRUE(nullDevice.device.DrawnRanges().empty());
    EXPECT_TRUE(nullDevice.device.LinesStartingWith("SetShaders").empty());
    EXPECT_TRUE(collection->IsWarmedUp());
}

TEST_F(MaterialTest, InstancedWarmUpDrawsEveryThirtyTwoInstancesUpToTheLayoutsMaximum)
{
    GraphicsCaps caps;
    caps.hasInstancing = true;
    caps.maxConstantBufferSize = 65536;
    caps.maxInstancesPerDraw = 0;
    InitInstancingSupportFor(&caps, kGfxRendererMetal);
    SerializedPass pass = ForwardPass("A");
    pass.m_HasInstancingVariant = true;
    ConstantBuffer instanced;
    instanced.m_Name = "KelvoInstancing_Props";
    instanced.m_Size = 16 * 100;
    StructParameter array;
    array.m_Name = "PropsArray";
    array.m_Index = 0;
    array.m_ArraySize = 100;
    array.m_StructSize = 16;
    VectorParameter member;
    member.m_Name = "_A";
    member.m_Index = 0;
    member.m_Dim = 4;
    array.m_VectorMembers.push_back(member);
    instanced.m_StructParams.push_back(array);
    pass.progVertex.m_SubPrograms[0].m_ConstantBuffers.push_back(instanced);
    Shader* shader = MakeShader("Test/Instanced", {}, {pass});
    ShaderVariantCollection* collection = objects.Make<ShaderVariantCollection>();
    collection->AddVariant(PPtr<Shader>(shader), Keys({"INSTANCING_ON"}), 4);
    collection->WarmUp();
    InitInstancingSupportFor(nullptr, kGfxRendererNull);

    std::vector<uint32_t> counts;
    for (const DrawBuffersRange& range : device.device.DrawnRanges())
        counts.push_back(range.instanceCount);
    EXPECT_EQ((std::vector<uint32_t>{32, 64, 96, 100}), counts);
    EXPECT_EQ(0u, device.device.GetDynamicVBO().GetInstanceCount());
}
