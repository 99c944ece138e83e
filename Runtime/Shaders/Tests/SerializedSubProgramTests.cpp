#include <gtest/gtest.h>

#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Testing/LogCapture.h"

namespace SerializedSubProgramTestsDetail
{
TEST(SerializedSubProgramTests, WithoutAConstantBufferDottedNamesStayWholeAndStructsAreIgnored)
{
    SerializedSubProgram sub;
    sub.AddStructParam("S", 0, 1, 32);
    sub.AddVectorParam("S.x", 4, 0, 0, 4);
    sub.AddMatrixParam("_M", 8, 0, 0, 4);
    ASSERT_EQ(1u, sub.m_VectorParams.size());
    EXPECT_STREQ("S.x", sub.m_VectorParams[0].m_Name.c_str());
    EXPECT_EQ(-1, sub.m_VectorParams[0].m_NameIndex);
    EXPECT_EQ(4, sub.m_VectorParams[0].m_Dim);
    EXPECT_EQ(1u, sub.m_MatrixParams.size());
    EXPECT_TRUE(sub.m_ConstantBuffers.empty());
}

TEST(SerializedSubProgramTests, ParametersGoToTheLastBufferAndToItsNamedStruct)
{
    SerializedSubProgram sub;
    sub.AddConstantBuffer("First", 16);
    sub.AddConstantBuffer("Globals", 128);
    sub.AddStructParam("S", 0, 2, 32);
    sub.AddVectorParam("S.x", 0, 0, 0, 4);
    sub.AddMatrixParam("S.m", 16, 0, 0, 4);
    sub.AddVectorParam("T.y", 32, 0, 0, 2);
    sub.AddVectorParam("_Color", 48, 0, 0, 4);
    ASSERT_EQ(2u, sub.m_ConstantBuffers.size());
    EXPECT_TRUE(sub.m_ConstantBuffers[0].m_VectorParams.empty());
    const ConstantBuffer& globals = sub.m_ConstantBuffers[1];
    EXPECT_EQ(128, globals.m_Size);
    ASSERT_EQ(1u, globals.m_StructParams.size());
    const StructParameter& s = globals.m_StructParams[0];
    ASSERT_EQ(1u, s.m_VectorMembers.size());
    EXPECT_STREQ("x", s.m_VectorMembers[0].m_Name.c_str());
    ASSERT_EQ(1u, s.m_MatrixMembers.size());
    EXPECT_STREQ("m", s.m_MatrixMembers[0].m_Name.c_str());
    ASSERT_EQ(2u, globals.m_VectorParams.size());
    EXPECT_STREQ("T.y", globals.m_VectorParams[0].m_Name.c_str()) << "no struct T: the full name";
    EXPECT_STREQ("_Color", globals.m_VectorParams[1].m_Name.c_str());
    EXPECT_TRUE(sub.m_VectorParams.empty());
}

TEST(ParserBindChannelsTests, ALaterBindingOfATargetReplacesItsSource)
{
    ParserBindChannels channels;
    channels.Bind(5, 7, false, nullptr);
    channels.Bind(6, 7, false, nullptr);
    ASSERT_EQ(1u, channels.m_Channels.size());
    EXPECT_EQ(6, channels.m_Channels[0].source);
    EXPECT_EQ(7, channels.m_Channels[0].target);
    EXPECT_EQ((1u << 5) | (1u << 6), channels.m_SourceMap);
    EXPECT_EQ(1u << 6, channels.ComputeSourceMap());

    channels.Bind(3, -1, false, nullptr);
    EXPECT_EQ(1u, channels.m_Channels.size()) << "a binding to nowhere adds no entry";
    EXPECT_NE(0u, channels.m_SourceMap & (1u << 3));
}

TEST(ParserBindChannelsTests, ValidationRefusesBindingsOutsideTheAcceptedRanges)
{
    const struct
    {
        int32_t source, target;
        bool valid;
    } cases[] = {
        {0, 0, true}, {0, 20, true}, {7, -1, true}, {30, 28, true}, {1, 1, true}, {3, 3, true}, {4, 12, true},
        {11, 4, true}, {1, 2, false}, {0, 1, false}, {12, 5, false}, {4, 13 - 1, true}, {2, 29, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.source << " to " << c.target);
        ShaderErrors errors;
        ParserBindChannels channels;
        channels.Bind(c.source, c.target, true, &errors);
        EXPECT_EQ(c.valid, !errors.HasErrors());
        EXPECT_EQ(c.valid ? (1u << c.source) : 0u, channels.m_SourceMap);
        if (!c.valid)
        {
            ASSERT_EQ(1u, errors.GetErrors().size());
            const ShaderErrors::Error& error = errors.GetErrors()[0];
            EXPECT_STREQ(("Invalid channel binding (" + std::to_string(c.source) + " to " +
                             std::to_string(c.target) + ")").c_str(), error.message.c_str());
            EXPECT_EQ(-1, error.line);
            EXPECT_TRUE(error.file.empty());
        }
    }
}

// Regression: a source of 32 or more shifted a 32-bit map by its value (undefined behaviour).
TEST(ParserBindChannelsTests, SourcesWithoutABitAreRefusedEvenWithoutValidation)
{
    for (int32_t source : {32, 200, -1})
    {
        SCOPED_TRACE(source);
        ShaderErrors errors;
        ParserBindChannels channels;
        channels.Bind(source, 20, false, &errors);
        EXPECT_TRUE(channels.m_Channels.empty());
        EXPECT_EQ(0u, channels.m_SourceMap);
        ASSERT_EQ(1u, errors.GetErrors().size());
        EXPECT_STREQ(("Invalid channel binding (" + std::to_string(source) + " to 20)").c_str(),
            errors.GetErrors()[0].message.c_str());
    }
    LogCapture log;
    ParserBindChannels channels;
    channels.Bind(40, 20, false, nullptr);
    EXPECT_EQ(std::vector<std::string>{"Invalid channel binding (40 to 20)"}, log.Messages());
    channels.Bind(31, 20, false, nullptr);
    EXPECT_EQ(1u << 31, channels.m_SourceMap);
}

TEST(SerializedSubProgramTests, TheDefaultTexturePropertyIsEmptyAndOfAnyDimension)
{
    SerializedTextureProperty property;
    EXPECT_TRUE(property.m_DefaultName.empty());
    EXPECT_EQ(1, property.m_TexDim);
}
}
