#include <gtest/gtest.h>

#include "plugininterface/ShaderCompilerPlugin.h"

namespace ShaderCompilerPluginTestsDetail
{
// Puts the configuration and the list back as they were.
class ShaderCompilerPluginTests : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, GetShaderCompilerExtPluginConfigure()) << "created at start-up";
        ASSERT_NE(nullptr, GetShaderCompilerPluginList());
        m_Saved = *GetShaderCompilerExtPluginConfigure();
    }
    void TearDown() override
    {
        *GetShaderCompilerExtPluginConfigure() = m_Saved;
        GetShaderCompilerPluginList()->clear();
    }

private:
    KelvoShaderCompilerExtPluginConfigure m_Saved;
};

TEST_F(ShaderCompilerPluginTests, WithNothingRegisteredEveryQueryIsFalse)
{
    ShaderKeywordSet all;
    for (int32_t i = 0; i < ShaderKeywordRegistry::kMaxKeywords; ++i)
        all.Enable(i);
    EXPECT_FALSE(UsesReservedKeywords(all));
    for (int32_t type : {0, 1, 5, 23, 31, 33, 200})
    {
        EXPECT_FALSE(AnyPluginHandlesVariantType(type)) << type;
        EXPECT_FALSE(AnyPluginHandlesCreationType(all, type)) << type;
    }
}

TEST_F(ShaderCompilerPluginTests, ReservedKeywordsAreMatchedByAnySharedKeyword)
{
    KelvoShaderCompilerExtPluginConfigure& configure = *GetShaderCompilerExtPluginConfigure();
    IKelvoShaderCompilerExtPluginConfigure& plugin = configure;
    plugin.ReserveKeyword(nullptr);
    EXPECT_TRUE(configure.GetReservedKeywords().IsEmpty());
    plugin.ReserveKeyword("PLUGIN_RESERVED_KEYWORD");
    const int32_t reserved = GetKeywordIndex("PLUGIN_RESERVED_KEYWORD");

    ShaderKeywordSet onlyReserved;
    onlyReserved.Enable(reserved);
    EXPECT_TRUE(UsesReservedKeywords(onlyReserved));
    ShaderKeywordSet others;
    others.Enable(GetKeywordIndex("SPOT"));
    others.Enable(GetKeywordIndex("FOG_EXP"));
    EXPECT_FALSE(UsesReservedKeywords(others));
    others.Enable(reserved);
    EXPECT_TRUE(UsesReservedKeywords(others));

    plugin.AddProgramTypeMaskA(1);
    plugin.AddProgramTypeMaskA(4);
    plugin.AddProgramTypeMaskB(8);
    EXPECT_EQ(5u, configure.GetProgramTypeMaskA());
    EXPECT_EQ(8u, configure.GetProgramTypeMaskB());
}

TEST_F(ShaderCompilerPluginTests, ProgramTypesTestTheirBitModulo32)
{
    ShaderCompilerPluginEntry entry;
    entry.creationProgramTypeMask = 1u << 1;
    entry.variantProgramTypeMask = 1u << 5;
    GetShaderCompilerPluginList()->push_back(entry);
    const ShaderKeywordSet none;
    EXPECT_TRUE(AnyPluginHandlesCreationType(none, 33));
    EXPECT_TRUE(AnyPluginHandlesCreationType(none, 1));
    EXPECT_FALSE(AnyPluginHandlesCreationType(none, 32));
    EXPECT_FALSE(AnyPluginHandlesVariantType(33));
    EXPECT_TRUE(AnyPluginHandlesVariantType(37));
    EXPECT_TRUE(AnyPluginHandlesVariantType(5));
}
}
