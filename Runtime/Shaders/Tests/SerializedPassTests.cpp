#include <gtest/gtest.h>

#include "Runtime/Shaders/SerializedPass.h"

namespace SerializedPassTestsDetail
{
SerializedSubProgram MakeSubProgram(const char* ownVector)
{
    SerializedSubProgram sub;
    sub.AddVectorParam(ownVector, 0, 0, 0, 4);
    sub.AddTextureParam("_MainTex", 0, 0, false, 2);
    sub.AddConstantBuffer("Globals", 64);
    sub.AddVectorParam("_Color", 0, 0, 0, 4);
    sub.AddStructParam("S", 16, 1, 16);
    sub.AddVectorParam("S.x", 16, 0, 0, 4);
    sub.AddConstantBufferBinding("Globals", 0);
    return sub;
}

SerializedPass MakePass()
{
    SerializedPass pass;
    pass.m_ProgramMask = (1u << kProgramStageVertex) | (1u << kProgramStageFragment);
    pass.progVertex.m_SubPrograms.push_back(MakeSubProgram("_VertexOnly"));
    pass.progFragment.m_SubPrograms.push_back(MakeSubProgram("_FragmentOnly"));
    pass.progFragment.m_SubPrograms[0].m_KeywordSet.Enable(GetKeywordIndex("FOG_LINEAR"));
    pass.progFragment.m_SubPrograms[0].m_KeywordSet.Enable(GetKeywordIndex("SPOT"));
    // A stage whose bit is clear is not visited.
    pass.progGeometry.m_SubPrograms.push_back(MakeSubProgram("_Unvisited"));
    return pass;
}

TEST(SerializedPassTests, SharedNamesGetOneEntryAndTheSamePassGivesTheSameTable)
{
    SerializedPass pass = MakePass();
    BuildPassNameIndices(pass);
    // _VertexOnly, _MainTex, Globals, _Color, S, x, then _FragmentOnly and the two keywords.
    const std::pair<const char*, int32_t> expected[] = {{"FOG_LINEAR", 8}, {"Globals", 2}, {"S", 4}, {"SPOT", 7},
        {"_Color", 3}, {"_FragmentOnly", 6}, {"_MainTex", 1}, {"_VertexOnly", 0}, {"x", 5}};
    ASSERT_EQ(std::size(expected), pass.m_NameIndices.size());
    size_t i = 0;
    for (const auto& entry : pass.m_NameIndices)
    {
        EXPECT_STREQ(expected[i].first, entry.first.c_str());
        EXPECT_EQ(expected[i].second, entry.second) << expected[i].first;
        ++i;
    }
    const SerializedSubProgram& fragment = pass.progFragment.m_SubPrograms[0];
    EXPECT_EQ(std::vector<uint16_t>({7, 8}), fragment.m_KeywordIndices) << "SPOT (index 0) first";
    EXPECT_EQ(6, fragment.m_VectorParams[0].m_NameIndex);
    EXPECT_EQ(2, fragment.m_ConstantBufferBindings[0].m_NameIndex);
    EXPECT_EQ(-1, pass.progGeometry.m_SubPrograms[0].m_VectorParams[0].m_NameIndex);

    const SerializedPass::NameIndexMap first = pass.m_NameIndices;
    BuildPassNameIndices(pass);
    EXPECT_EQ(first, pass.m_NameIndices);
    EXPECT_EQ(std::vector<uint16_t>({7, 8}), pass.progFragment.m_SubPrograms[0].m_KeywordIndices);
}

TEST(SerializedPassTests, ReadingRestoresNamesAndKeywordsByNameNotByIndex)
{
    SerializedPass written = MakePass();
    BuildPassNameIndices(written);

    // The reading side: records carry only indices; its registry numbers keywords otherwise,
    // which the table stands for by renaming the keyword entries to names new to it.
    SerializedPass read = written;
    for (int32_t stage : {kProgramStageVertex, kProgramStageFragment})
    {
        for (SerializedSubProgram& sub : read.GetProgram(ShaderProgramStage(stage)).m_SubPrograms)
        {
            sub.m_VectorParams[0].m_Name.clear();
            sub.m_ConstantBuffers[0].m_StructParams[0].m_VectorMembers[0].m_Name.clear();
            sub.m_KeywordSet.Clear();
        }
    }
    read.progVertex.m_SubPrograms[0].m_TextureParams[0].m_NameIndex = -1;
    read.progVertex.m_SubPrograms[0].m_TextureParams[0].m_Name.clear();
    ResolvePassNameIndices(read);

    const SerializedSubProgram& fragment = read.progFragment.m_SubPrograms[0];
    EXPECT_STREQ("_FragmentOnly", fragment.m_VectorParams[0].m_Name.c_str());
    EXPECT_STREQ("x", fragment.m_ConstantBuffers[0].m_StructParams[0].m_VectorMembers[0].m_Name.c_str());
    EXPECT_TRUE(read.progVertex.m_SubPrograms[0].m_TextureParams[0].m_Name.empty()) << "-1 keeps its empty name";
    core::string keywords;
    ShaderKeywordSet::ToString(fragment.m_KeywordSet, keywords);
    EXPECT_STREQ("FOG_LINEAR SPOT", keywords.c_str());

    // Keyword indices stand for names: a table naming other keywords gives those, at the
    // indices this process's registry has for them.
    SerializedPass renamed = written;
    auto spot = renamed.m_NameIndices.find(core::string("SPOT"));
    const int32_t spotIndex = spot->second;
    renamed.m_NameIndices.erase(spot);
    renamed.m_NameIndices.emplace(core::string("PASS_TEST_RENAMED"), spotIndex);
    ResolvePassNameIndices(renamed);
    const ShaderKeywordSet& set = renamed.progFragment.m_SubPrograms[0].m_KeywordSet;
    EXPECT_TRUE(set.IsEnabled(GetKeywordIndex("PASS_TEST_RENAMED")));
    EXPECT_TRUE(set.IsEnabled(GetKeywordIndex("FOG_LINEAR")));
    EXPECT_FALSE(set.IsEnabled(GetKeywordIndex("SPOT")));

    // An index missing from the table is skipped.
    SerializedPass missing = written;
    missing.progFragment.m_SubPrograms[0].m_KeywordIndices.push_back(500);
    ResolvePassNameIndices(missing);
    keywords.clear();
    ShaderKeywordSet::ToString(missing.progFragment.m_SubPrograms[0].m_KeywordSet, keywords);
    EXPECT_STREQ("FOG_LINEAR SPOT", keywords.c_str());
}

TEST(SerializedPassTests, ThePassTypeComesFromTheLightModeTag)
{
    const int32_t lightMode = ShaderTagRegistry::GetID("LIGHTMODE");
    const struct
    {
        const char* value; // null: no light-mode tag
        int32_t type;
    } cases[] = {
        {nullptr, 3}, {"FORWARDADD", 5}, {"ALWAYS", 0}, {"SRPDEFAULTUNLIT", 14}, {"SomethingElse", 13},
        {"forwardadd", 5}, // tag texts compare without case
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value != nullptr ? c.value : "none");
        SerializedTagMap tags;
        tags[ShaderTagRegistry::GetID("QUEUE")] = ShaderTagRegistry::GetID("FORWARDADD");
        if (c.value != nullptr)
            tags[lightMode] = ShaderTagRegistry::GetID(c.value);
        EXPECT_EQ(c.type, GetPassTypeFromTags(3, tags));
    }
    EXPECT_EQ("LIGHTMODE", ShaderTagRegistry::GetName(lightMode));
    EXPECT_EQ("<unknown tag>", ShaderTagRegistry::GetName(-5));
}
}
