#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Shaders/CompiledProgramEntry.h"
#include "Runtime/Shaders/Tests/ShaderAssetFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace CompiledProgramEntryTestsDetail
{
using ShaderAssetFixture::Bytes;

SerializedSubProgramPtr Read(const dynamic_array<uint8_t>& entry, size_t& codeOffset)
{
    return ReadCompiledProgramEntry(entry.data(), entry.data() + entry.size(), codeOffset);
}

SerializedSubProgramPtr Read(const dynamic_array<uint8_t>& entry)
{
    size_t codeOffset = 0;
    return Read(entry, codeOffset);
}

TEST(CompiledProgramEntryTests, TheGeneratorsEntryFillsEveryList)
{
    const dynamic_array<uint8_t> entry = Bytes("entry.main");
    size_t codeOffset = 0;
    SerializedSubProgramPtr sub = Read(entry, codeOffset);
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ(4, sub->m_GpuProgramType);
    EXPECT_TRUE(sub->m_KeywordSet.IsEnabled(GetKeywordIndex("FOG_LINEAR")));
    EXPECT_TRUE(sub->m_KeywordSet.IsEnabled(GetKeywordIndex("SHADOWS_ON")));

    const std::string code(sub->m_Code.begin(), sub->m_Code.end());
    EXPECT_EQ(0u, code.find("#version 300 es\n#ifdef VERTEX\n"));
    ASSERT_LE(codeOffset + code.size(), entry.size());
    EXPECT_EQ(0, std::memcmp(entry.data() + codeOffset, code.data(), code.size()));

    // (0, 0), then (1, 5) replaced by (2, 5); the binding to 0xFFFFFFFF is skipped.
    ASSERT_EQ(2u, sub->m_Channels.m_Channels.size());
    EXPECT_EQ(0, sub->m_Channels.m_Channels[0].target);
    EXPECT_EQ(5, sub->m_Channels.m_Channels[1].target);
    EXPECT_EQ(2, sub->m_Channels.m_Channels[1].source);
    EXPECT_EQ(0x7u, sub->m_Channels.m_SourceMap) << "both sources of target 5, and the stored word";

    // Section 0 goes to the global lists whatever its name; its structure is not recorded.
    ASSERT_EQ(2u, sub->m_VectorParams.size());
    EXPECT_STREQ("_Color", sub->m_VectorParams[0].m_Name.c_str());
    EXPECT_STREQ("Orphan.m", sub->m_VectorParams[1].m_Name.c_str());
    ASSERT_EQ(1u, sub->m_MatrixParams.size());
    EXPECT_STREQ("kelvo_MatrixV", sub->m_MatrixParams[0].m_Name.c_str());
    EXPECT_EQ(16, sub->m_MatrixParams[0].m_Index);
    EXPECT_EQ(4, sub->m_MatrixParams[0].m_RowCount);

    ASSERT_EQ(1u, sub->m_ConstantBuffers.size());
    const ConstantBuffer& buffer = sub->m_ConstantBuffers[0];
    EXPECT_STREQ("PerDraw", buffer.m_Name.c_str());
    EXPECT_EQ(96, buffer.m_Size);
    ASSERT_EQ(2u, buffer.m_VectorParams.size());
    EXPECT_STREQ("Other.color", buffer.m_VectorParams[0].m_Name.c_str());
    EXPECT_EQ(3, buffer.m_VectorParams[0].m_Dim);
    ASSERT_EQ(1u, buffer.m_StructParams.size());
    const StructParameter& light = buffer.m_StructParams[0];
    EXPECT_STREQ("Light", light.m_Name.c_str());
    EXPECT_EQ(32, light.m_Index);
    EXPECT_EQ(80, light.m_StructSize);
    ASSERT_EQ(1u, light.m_VectorMembers.size());
    EXPECT_STREQ("color", light.m_VectorMembers[0].m_Name.c_str());
    ASSERT_EQ(1u, light.m_MatrixMembers.size());
    EXPECT_STREQ("world", light.m_MatrixMembers[0].m_Name.c_str());

    // Resources; kind 7 is skipped.
    ASSERT_EQ(1u, sub->m_TextureParams.size());
    const TextureParameter& texture = sub->m_TextureParams[0];
    EXPECT_EQ(3, texture.m_Index);
    EXPECT_EQ(1, texture.m_SamplerIndex);
    EXPECT_TRUE(texture.m_MultiSampled);
    EXPECT_EQ(2, texture.m_Dim);
    ASSERT_EQ(1u, sub->m_ConstantBufferBindings.size());
    EXPECT_EQ(2, sub->m_ConstantBufferBindings[0].m_Index);
    ASSERT_EQ(1u, sub->m_BufferParams.size());
    EXPECT_STREQ("_Buffer", sub->m_BufferParams[0].m_Name.c_str());
    EXPECT_EQ(4, sub->m_BufferParams[0].m_Index);
    ASSERT_EQ(1u, sub->m_UAVParams.size());
    EXPECT_EQ(1, sub->m_UAVParams[0].m_Index);
    EXPECT_EQ(6, sub->m_UAVParams[0].m_OriginalIndex);
    ASSERT_EQ(1u, sub->m_Samplers.size());
    EXPECT_EQ(9u, sub->m_Samplers[0].sampler);
    EXPECT_EQ(3, sub->m_Samplers[0].bindPoint);
    EXPECT_EQ(-1, texture.m_NameIndex);
}

TEST(CompiledProgramEntryTests, VersionsDecideAcceptanceTexturesAndStructures)
{
    EXPECT_EQ(nullptr, Read(Bytes("entry.old")));
    const dynamic_array<uint8_t> old = Bytes("entry.old");
    EXPECT_EQ(0u, PeekCompiledProgramType(old.data(), old.data() + old.size()));
    const dynamic_array<uint8_t> oldest = Bytes("entry.oldest_known");
    EXPECT_NE(nullptr, Read(oldest));
    EXPECT_EQ(9u, PeekCompiledProgramType(oldest.data(), oldest.data() + oldest.size()));
    EXPECT_EQ(0u, PeekCompiledProgramType(oldest.data(), oldest.data() + 7));

    const struct
    {
        const char* entry;
        int32_t sampler;
        bool multiSampled;
        int32_t dim;
    } textures[] = {
        {"entry.texture_2017", 0, false, 3}, // low byte of B, no word X
        {"entry.texture_2018", 0, true, 4}, // X not 0
        {"entry.texture_packed", 7, true, 2}, // sampler B, X = 5: bit 0 and dimension 2
    };
    for (const auto& c : textures)
    {
        SCOPED_TRACE(c.entry);
        SerializedSubProgramPtr sub = Read(Bytes(c.entry));
        ASSERT_NE(nullptr, sub);
        ASSERT_EQ(1u, sub->m_TextureParams.size());
        EXPECT_EQ(2, sub->m_TextureParams[0].m_Index);
        EXPECT_EQ(c.sampler, sub->m_TextureParams[0].m_SamplerIndex);
        EXPECT_EQ(c.multiSampled, sub->m_TextureParams[0].m_MultiSampled);
        EXPECT_EQ(c.dim, sub->m_TextureParams[0].m_Dim);
    }

    SerializedSubProgramPtr noStructs = Read(Bytes("entry.no_structs"));
    ASSERT_NE(nullptr, noStructs);
    ASSERT_EQ(1u, noStructs->m_ConstantBuffers.size());
    EXPECT_STREQ("S.a", noStructs->m_ConstantBuffers[0].m_VectorParams[0].m_Name.c_str());
    EXPECT_STREQ("a", noStructs->m_VectorParams[0].m_Name.c_str());
}

TEST(CompiledProgramEntryTests, ShortEntriesFailWithoutReadingPastTheirEnd)
{
    EXPECT_EQ(nullptr, Read(Bytes("entry.code_past_end")));

    // Each cut in memory of exactly its own length, so that any read past it is caught.
    const dynamic_array<uint8_t> entry = Bytes("entry.main");
    for (size_t length = 0; length < entry.size(); ++length)
    {
        std::vector<uint8_t> cut(entry.begin(), entry.begin() + length);
        size_t codeOffset = 0;
        EXPECT_EQ(nullptr, ReadCompiledProgramEntry(cut.data(), cut.data() + cut.size(), codeOffset)) << length;
        EXPECT_EQ(length < 8 ? 0u : 4u, PeekCompiledProgramType(cut.data(), cut.data() + cut.size())) << length;
    }
}

TEST(CompiledProgramEntryTests, ASourceWithoutASourceMapBitIsRefused)
{
    // A source of 32 would shift past the 32-bit map.
    LogCapture log;
    SerializedSubProgramPtr sub = Read(Bytes("entry.big_source"));
    ASSERT_NE(nullptr, sub);
    ASSERT_EQ(1u, sub->m_Channels.m_Channels.size());
    EXPECT_EQ(1, sub->m_Channels.m_Channels[0].source);
    EXPECT_EQ(0x2u, sub->m_Channels.m_SourceMap);
    EXPECT_TRUE(log.Contains("Invalid channel binding (32 to 1)"));
}

TEST(CompiledProgramEntryTests, EntriesAreFoundByNumberOnlyInsideTheData)
{
    const dynamic_array<uint8_t> data = Bytes("programdata.14");
    const dynamic_array<uint8_t> main = Bytes("entry.main");
    const uint8_t* entry = nullptr;
    size_t length = 0;
    ASSERT_TRUE(FindProgramDataEntry(data, 2, entry, length));
    ASSERT_EQ(main.size(), length);
    EXPECT_EQ(0, std::memcmp(main.data(), entry, length));
    EXPECT_FALSE(FindProgramDataEntry(data, 3, entry, length)) << "entry N of N";

    dynamic_array<uint8_t> cut(kMemTempAlloc);
    cut.assign(data.begin(), data.end() - 1);
    EXPECT_FALSE(FindProgramDataEntry(cut, 2, entry, length)) << "reaches past the data";
    EXPECT_TRUE(FindProgramDataEntry(cut, 1, entry, length));

    dynamic_array<uint8_t> table(kMemTempAlloc);
    const uint8_t hugeCount[] = {0xFF, 0xFF, 0xFF, 0x0F, 4, 0, 0, 0, 0, 0, 0, 0};
    table.assign(hugeCount, hugeCount + sizeof(hugeCount));
    EXPECT_FALSE(FindProgramDataEntry(table, 0, entry, length)) << "a table that does not fit";
    EXPECT_FALSE(FindProgramDataEntry(dynamic_array<uint8_t>(kMemTempAlloc), 0, entry, length));
}
}

namespace CompiledProgramEntryTestsDetail
{
// Damaged entries: seeded byte changes over the generator's entry; every read ends, within
// the entry's bytes (ASan), with a record or null.
TEST(CompiledProgramEntryTests, DamagedEntriesNeverReadOutsideThemselves)
{
    const dynamic_array<uint8_t> entry = Bytes("entry.main");
    ShaderAssetFixture::DamageSequence sequence(0x69u);
    LogCapture log;
    int32_t read = 0;
    for (int32_t round = 0; round < 3000; ++round)
    {
        std::vector<uint8_t> damaged(entry.begin(), entry.end());
        sequence.Damage(damaged.data(), damaged.size(), 0, 4);
        size_t codeOffset = 0;
        SerializedSubProgramPtr sub = ReadCompiledProgramEntry(damaged.data(), damaged.data() + damaged.size(), codeOffset);
        if (sub != nullptr)
        {
            ++read;
            EXPECT_LE(codeOffset + sub->m_Code.size(), damaged.size());
        }
    }
    EXPECT_GT(read, 0) << "some changes leave a readable entry";
}
}
