#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include "Runtime/Shaders/SerializedShaderTransfer.h"
#include "Runtime/Shaders/Tests/ShaderAssetFixture.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace SerializedShaderTestsDetail
{
std::string Hex(const dynamic_array<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes)
    {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// ---- older layouts, as stored data of earlier versions held them

// A property without its default texture.
struct PropertyWithoutTexture
{
    core::string m_Name = "_Future";
    int32_t m_Type = 7;
    float m_DefValue0 = 2.5f;
    static const char* GetTypeString() { return "SerializedProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_DefValue0, "m_DefValue[0]");
    }
};

// A state of version 1: one blend state at the state's own level, no fog mode nor program id.
struct StateVersion1
{
    core::string m_Name = "OLD";
    SerializedShaderFloatValue srcBlend{1.0f}, destBlend{10.0f}, srcBlendAlpha{1.0f}, destBlendAlpha{0.0f};
    SerializedShaderFloatValue blendOp{0.0f}, blendOpAlpha{0.0f}, colMask{14.0f};
    SerializedShaderFloatValue zTest{4.0f};
    static const char* GetTypeString() { return "SerializedShaderState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blendOp, "blendOp");
        transfer.Transfer(blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(colMask, "colMask");
        transfer.Transfer(zTest, "zTest");
    }
};

// A sub-program of version 1 without tier and program-data entry.
struct SubProgramVersion1
{
    std::vector<uint16_t> m_KeywordIndices{3};
    int8_t m_GpuProgramType = 5;
    static const char* GetTypeString() { return "SerializedSubProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_KeywordIndices, "m_KeywordIndices");
        transfer.Transfer(m_GpuProgramType, "m_GpuProgramType");
        transfer.Align();
    }
};

struct TextureWithoutSampler
{
    int32_t m_NameIndex = 2;
    int32_t m_Index = 6;
    bool m_MultiSampled = true;
    int8_t m_Dim = 3;
    static const char* GetTypeString() { return "TextureParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NameIndex, "m_NameIndex");
        transfer.Transfer(m_Index, "m_Index");
        transfer.Transfer(m_MultiSampled, "m_MultiSampled");
        transfer.Transfer(m_Dim, "m_Dim");
        transfer.Align();
    }
};

// Reads value from what stored was written as, through stored's own type tree.
template<class Stored, class Value>
bool SafeReadFrom(Stored& stored, Value& value)
{
    TypeTree tree;
    BuildTypeTree(stored, tree);
    dynamic_array<uint8_t> bytes = WriteToBuffer(stored);
    return SafeReadFromBuffer(value, tree, bytes);
}

// Every node of the tree whose type is typeName has this version.
void ExpectVersions(const TypeTree& tree, const char* typeName, int32_t version)
{
    int32_t seen = 0;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        if (std::strcmp(node.Type(), typeName) != 0)
            continue;
        ++seen;
        EXPECT_EQ(version, node.GetNode().m_Version) << typeName << " " << node.Name();
    }
    EXPECT_GT(seen, 0) << typeName;
}

using namespace ShaderAssetFixture;

TEST(SerializedShaderTests, TheTestShaderIsWrittenAsTheGeneratorWritesIt)
{
    SerializedShader shader = MakeParsedShader();
    const dynamic_array<uint8_t> expected = Bytes("parsed");
    const dynamic_array<uint8_t> written = WriteToBuffer(shader);
    EXPECT_EQ(Hex(expected), Hex(written));

    const SerializedPass& pass = shader.m_SubShaders[0].m_Passes[0];
    EXPECT_EQ(14u, pass.m_NameIndices.size()) << "_MainTex and PerDraw are named once";
    EXPECT_EQ(std::vector<uint16_t>({11}), pass.progVertex.m_SubPrograms[0].m_KeywordIndices);
}

TEST(SerializedShaderTests, BothReadsOfTheGeneratorsBytesGiveTheSameRecords)
{
    const dynamic_array<uint8_t> stored = Bytes("parsed");
    SerializedShader model = MakeParsedShader();
    TypeTree tree;
    BuildTypeTree(model, tree);

    SerializedShader binary;
    size_t end = 0;
    ASSERT_TRUE(ReadFromBuffer(binary, stored, kNoTransferFlags, &end));
    EXPECT_EQ(stored.size(), end);
    SerializedShader checked;
    ASSERT_TRUE(SafeReadFromBuffer(checked, tree, stored));

    for (SerializedShader* read : {&binary, &checked})
    {
        SCOPED_TRACE(read == &binary ? "binary read" : "type-tree-checked read");
        const SerializedPass& pass = read->m_SubShaders[0].m_Passes[0];
        const SerializedSubProgram& vertex = pass.progVertex.m_SubPrograms[0];
        EXPECT_STREQ("_Color", vertex.m_VectorParams[0].m_Name.c_str());
        EXPECT_STREQ("transform", vertex.m_ConstantBuffers[0].m_StructParams[0].m_MatrixMembers[0].m_Name.c_str());
        EXPECT_STREQ("_Instances", vertex.m_BufferParams[0].m_Name.c_str());
        EXPECT_TRUE(vertex.m_KeywordSet.IsEnabled(GetKeywordIndex("FOG_LINEAR")));
        EXPECT_EQ(ShaderPropertyID("_SrcBlend"), pass.m_State.rtBlend[0].srcBlend.name.index);
        EXPECT_EQ(0, pass.m_State.culling.name.index) << "an empty stored name is the empty name's id";
        EXPECT_EQ(-1, pass.m_State.rtBlend[0].destBlend.name.index) << "\"<noninit>\" is no property";
        EXPECT_EQ(2u, pass.m_State.m_Tags.size());
        EXPECT_EQ(kSerializedPassUse, read->m_SubShaders[0].m_Passes[1].m_Type);
        EXPECT_EQ(kSerializedPassGrab, read->m_SubShaders[1].m_Passes[0].m_Type);
        EXPECT_EQ(7, read->m_PropInfo.m_Props[5].m_Type);
        EXPECT_EQ(2, read->m_PropInfo.m_Props[4].m_DefTexture.m_TexDim);
        EXPECT_EQ(Hex(stored), Hex(WriteToBuffer(*read))) << "written again, the same bytes";
    }
}

TEST(SerializedShaderTests, StateAndSubProgramDeclareVersionTwoAndEverythingElseOne)
{
    SerializedShader model = MakeParsedShader();
    TypeTree tree;
    BuildTypeTree(model, tree);
    ExpectVersions(tree, "SerializedShaderState", 2);
    ExpectVersions(tree, "SerializedSubProgram", 2);
    for (const char* other : {"SerializedShader", "SerializedPass", "SerializedProperty", "SerializedSubShader",
             "SerializedTagMap", "SerializedShaderFloatValue", "VectorParameter", "ConstantBuffer", "StructParameter",
             "TextureParameter", "ParserBindChannels", "SerializedProgram"})
        ExpectVersions(tree, other, 1);
}

TEST(SerializedShaderTests, AbsentFieldsKeepTheirDefaultsAndVersionOneStatesMoveTheirBlendToTargetZero)
{
    PropertyWithoutTexture oldProperty;
    SerializedProperty property;
    ASSERT_TRUE(SafeReadFrom(oldProperty, property));
    EXPECT_EQ(1, property.m_DefTexture.m_TexDim);
    EXPECT_EQ(7, property.m_Type) << "an unknown type is kept";
    EXPECT_EQ(2.5f, property.m_DefValue[0]);

    StateVersion1 oldState;
    SerializedShaderState state;
    state.rtSeparateBlend = true;
    ASSERT_TRUE(SafeReadFrom(oldState, state));
    EXPECT_EQ(1.0f, state.rtBlend[0].srcBlend.val);
    EXPECT_EQ(10.0f, state.rtBlend[0].destBlend.val);
    EXPECT_EQ(14.0f, state.rtBlend[0].colMask.val);
    for (int32_t target = 1; target < SerializedShaderState::kRenderTargetCount; ++target)
    {
        EXPECT_EQ(1.0f, state.rtBlend[target].srcBlend.val) << target;
        EXPECT_EQ(0.0f, state.rtBlend[target].destBlend.val) << target;
        EXPECT_EQ(15.0f, state.rtBlend[target].colMask.val) << target;
    }
    EXPECT_FALSE(state.rtSeparateBlend);
    EXPECT_EQ(4.0f, state.zTest.val);
    EXPECT_EQ(-1, state.fogMode);
    EXPECT_EQ(-1, state.gpuProgramID);
    EXPECT_STREQ("OLD", state.m_Name.c_str());

    SubProgramVersion1 oldSub;
    SerializedSubProgram sub;
    ASSERT_TRUE(SafeReadFrom(oldSub, sub));
    EXPECT_EQ(SerializedSubProgram::kAnyHardwareTier, sub.m_ShaderHardwareTier);
    EXPECT_EQ(SerializedSubProgram::kNoBlobIndex, sub.m_BlobIndex);
    EXPECT_EQ(5, sub.m_GpuProgramType);
    EXPECT_EQ(std::vector<uint16_t>({3}), sub.m_KeywordIndices);

    TextureWithoutSampler oldTexture;
    TextureParameter texture;
    ASSERT_TRUE(SafeReadFrom(oldTexture, texture));
    EXPECT_EQ(-1, texture.m_SamplerIndex);
    EXPECT_EQ(6, texture.m_Index);
    EXPECT_TRUE(texture.m_MultiSampled);
    EXPECT_EQ(3, texture.m_Dim);
}

TEST(SerializedShaderTests, NewRecordsHaveTheDocumentedDefaults)
{
    SerializedShaderState state;
    EXPECT_EQ(1.0f, state.rtBlend[7].srcBlend.val);
    EXPECT_EQ(15.0f, state.rtBlend[7].colMask.val);
    EXPECT_FALSE(state.rtBlend[7].srcBlend.name.IsValid());
    EXPECT_EQ(0.0f, state.stencilOpBack.comp.val);

    std::vector<SamplerParameter> samplers(1);
    EXPECT_EQ(0u, samplers[0].sampler);
    EXPECT_EQ(-1, samplers[0].bindPoint);
    dynamic_array<ShaderBindChannel> channels(kMemTempAlloc);
    channels.resize(1);
    EXPECT_EQ(-1, channels[0].source);
    EXPECT_EQ(-1, channels[0].target);
}

TEST(SerializedShaderTests, PropertyNamesTravelAsTextWithNoneAsNoninit)
{
    SerializedShaderFloatValue none(3.0f);
    const dynamic_array<uint8_t> bytes = WriteToBuffer(none);
    const char kNoninit[] = "<noninit>";
    ASSERT_EQ(4u + 4u + 12u, bytes.size());
    EXPECT_EQ(0, std::memcmp(bytes.data() + 8, kNoninit, 9));

    const struct
    {
        const char* stored;
        int32_t id;
    } cases[] = {{"<noninit>", -1}, {"", 0}, {"_ValueTestsProperty", ShaderPropertyID("_ValueTestsProperty")}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        SerializedShaderFloatValue stored(1.0f);
        stored.name.index = ShaderPropertyID(c.stored);
        SerializedShaderFloatValue read;
        read.name.index = 12345;
        ASSERT_TRUE(ReadFromBuffer(read, WriteToBuffer(stored)));
        EXPECT_EQ(c.id, read.name.index);
    }
}

TEST(SerializedShaderTests, PassNameTablesKeepTheFirstIndexAndMaskedOffStagesStayUnnamed)
{
    // A stored table naming "_Twice" at 1 and again at 0: the first stored entry wins.
    SerializedPass empty;
    dynamic_array<uint8_t> bytes = WriteToBuffer(empty);
    SerializedPass single;
    SerializedPass::NameIndexMap table;
    dynamic_array<uint8_t> map(kMemTempAlloc);
    auto append = [&map](const void* data, size_t size) {
        map.insert(map.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    };
    const int32_t count = 2, first = 1, second = 0, length = 6;
    append(&count, 4);
    for (int32_t index : {first, second})
    {
        append(&length, 4);
        append("_Twice\0\0", 8);
        append(&index, 4);
    }
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.insert(stored.end(), map.begin(), map.end());
    stored.insert(stored.end(), bytes.begin() + 4, bytes.end());
    SerializedPass read;
    ASSERT_TRUE(ReadFromBuffer(read, stored));
    ASSERT_EQ(1u, read.m_NameIndices.size());
    EXPECT_EQ(1, read.m_NameIndices.begin()->second);

    // Program lists under a clear mask bit are not named.
    SerializedPass masked;
    masked.m_NameIndices.emplace(core::string("_Name"), 0);
    SerializedSubProgram sub;
    VectorParameter vector;
    vector.m_NameIndex = 0;
    sub.m_VectorParams.push_back(vector);
    masked.progVertex.m_SubPrograms.push_back(sub);
    ResolvePassNameIndices(masked);
    EXPECT_TRUE(masked.progVertex.m_SubPrograms[0].m_VectorParams[0].m_Name.empty());

    // Under a set bit, stored keyword indices set one bit each; an index the table lacks none.
    SerializedPass keyed;
    keyed.m_ProgramMask = 1u << kProgramStageVertex;
    const char* const names[] = {"KEYED_A", "KEYED_B", "KEYED_C"};
    for (int32_t i = 0; i < 3; ++i)
        keyed.m_NameIndices.emplace(core::string(names[i]), i);
    SerializedSubProgram keyedSub;
    keyedSub.m_KeywordIndices = {0, 1, 2, 9};
    keyed.progVertex.m_SubPrograms.push_back(keyedSub);
    ResolvePassNameIndices(keyed);
    const ShaderKeywordSet& set = keyed.progVertex.m_SubPrograms[0].m_KeywordSet;
    int32_t bits = 0;
    for (int32_t k = 0; k < ShaderKeywordRegistry::kMaxKeywords; ++k)
        bits += set.IsEnabled(k);
    EXPECT_EQ(3, bits);
    for (const char* name : names)
        EXPECT_TRUE(set.IsEnabled(GetKeywordIndex(name))) << name;
}

TEST(SerializedShaderTests, TagMapsGiveOneEntryPerStoredPairAndWriteInNameOrder)
{
    SerializedPass written;
    written.m_Tags[ShaderTagRegistry::GetID("TagTestsName")] = ShaderTagRegistry::GetID("TagTestsValue");
    const dynamic_array<uint8_t> bytes = WriteToBuffer(written);
    SerializedPass read;
    read.m_Tags[ShaderTagRegistry::GetID("TagTestsOther")] = 3;
    ASSERT_TRUE(ReadFromBuffer(read, bytes));
    ASSERT_TRUE(ReadFromBuffer(read, bytes));
    EXPECT_EQ(2u, read.m_Tags.size()) << "the read name once, the other entry kept";
    EXPECT_EQ(ShaderTagRegistry::GetID("TagTestsValue"), read.m_Tags[ShaderTagRegistry::GetID("TagTestsName")]);

    // Registered Z first, so its id is the smaller one; the text decides the order.
    SerializedTagMap tags;
    tags[ShaderTagRegistry::GetID("ZZ_TagOrder")] = 0;
    tags[ShaderTagRegistry::GetID("AA_TagOrder")] = 0;
    const dynamic_array<uint8_t> ordered = WriteToBuffer(tags);
    const std::string text(ordered.begin(), ordered.end());
    EXPECT_LT(text.find("AA_TagOrder"), text.find("ZZ_TagOrder"));
}
}
