// The built-in textures against a numpy transcription of their formulas
// (tools/fixtures/builtin_textures.py), their property bindings and the kinds a device lacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"

namespace BuiltinTexturesTestsDetail
{
using namespace TextureTests;
using KelvoTesting::JournalGfxDevice;

const char* const kAllNames[] = {"KelvoNormalMap", "KelvoWhite", "KelvoBlack", "KelvoRandomRotation", "KelvoRed",
    "KelvoGrey", "KelvoLinearGrey", "KelvoGrayscaleRamp", "KelvoHalo", "KelvoAttenuation", "KelvoBlackCube",
    "KelvoDefault2D", "KelvoDefault3D", "KelvoDefault2DArray", "KelvoDefaultCubeArray", "KelvoDefaultCube",
    "KelvoDitherMask2D", "KelvoDitherMask3D", "KelvoNHxRoughness"};

std::map<std::string, std::vector<int64_t>> ReadFixture()
{
    std::map<std::string, std::vector<int64_t>> rows;
    std::ifstream file(KelvoTesting::SourceTreePath("Runtime/Graphics/Tests/fixtures/BuiltinTextures.txt"));
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream in(line);
        std::string name;
        size_t count = 0;
        in >> name >> count;
        std::vector<int64_t>& values = rows[name];
        values.resize(count);
        for (int64_t& value : values)
            in >> value;
    }
    return rows;
}

// The first image's bytes as values of `bytes` bytes each (little-endian).
std::vector<int64_t> Values(const Texture2D& texture, int32_t bytes, size_t count)
{
    const uint8_t* data = texture.GetTextureData()->m_Data.data();
    std::vector<int64_t> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = bytes == 2 ? int64_t(data[2 * i] | (data[2 * i + 1] << 8)) : int64_t(data[i]);
    return values;
}

// Built-in textures made by one test and destroyed after it; capabilities as the test sets them.
class BuiltinTexturesTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(InitializeRuntimeTypes()); }
    ~BuiltinTexturesTest() override { DestroyAll(); }
    // The textures go with the other engine objects in a player; here the test frees them.
    static void DestroyAll()
    {
        std::vector<Texture*> made;
        for (const char* name : kAllNames)
            if (Texture* texture = FindBuiltinTexture(name))
                made.push_back(texture);
        ReleaseBuiltinTextures();
        for (Texture* texture : made)
            Object::DestroyAndFree(texture);
    }
    void AllowEveryKind(bool allowed)
    {
        m_Caps.caps().has3DTextures = allowed;
        if (allowed)
            m_Caps.caps().shaderCaps |= 0x400u | 0x2000u;
        else
            m_Caps.caps().shaderCaps &= ~(0x400u | 0x2000u);
        m_Caps.caps().maxTextureArrayLayers = 2048;
    }
    Texture2D* Get2D(const char* name) { return static_cast<Texture2D*>(FindBuiltinTexture(name)); }

    JournalGfxDevice m_Device;
    CapsScope m_Caps;
};

TEST_F(BuiltinTexturesTest, ContentsMatchTheFormulas)
{
    AllowEveryKind(true);
    m_Caps.caps().attenuationTextureFormat = kTexFormatAlpha8;
    InitializeBuiltinTextures();
    const auto fixture = ReadFixture();
    ASSERT_EQ(7u, fixture.size());

    // The flat normal and red with alpha 0 and mips.
    for (int64_t value : Values(*GetNormalMapTexture(), 1, 64))
        EXPECT_TRUE(value == 0x7F || value == 0xFF);
    EXPECT_EQ((std::vector<int64_t>{0x7F, 0x7F, 0xFF, 0xFF}), Values(*GetNormalMapTexture(), 1, 4));
    EXPECT_EQ((std::vector<int64_t>{0xFF, 0, 0, 0}), Values(*GetRedTexture(), 1, 4));
    EXPECT_EQ(3, GetRedTexture()->GetMipmapCount());
    EXPECT_EQ(0, GetNormalMapTexture()->GetStoredColorSpace());
    EXPECT_EQ(1, GetWhiteTexture()->GetStoredColorSpace());
    EXPECT_EQ(kBuiltinGeneratedHideFlags, GetWhiteTexture()->GetHideFlags());
    EXPECT_EQ(kBuiltinTextureHideFlags, GetBlackCubeTexture()->GetHideFlags());

    EXPECT_EQ(fixture.at("KelvoRandomRotation"), Values(*Get2D("KelvoRandomRotation"), 1, 1024));
    const std::vector<int64_t> halo = Values(*GetHaloTexture(), 1, 4096);
    EXPECT_EQ(fixture.at("KelvoHalo"), halo);
    EXPECT_EQ(255, halo[32 * 64 + 32]);
    EXPECT_EQ(0, halo[0]);
    EXPECT_EQ(0, halo[4095]);
    const std::vector<int64_t> attenuation = Values(*GetAttenuationTexture(), 1, 1024);
    EXPECT_EQ(fixture.at("Attenuation8"), attenuation);
    EXPECT_EQ(255, attenuation.front());
    EXPECT_EQ(0, attenuation.back());
    EXPECT_EQ(1, GetAttenuationTexture()->GetSettings().m_WrapU);

    const std::vector<int64_t> mask = Values(*Get2D("KelvoDitherMask2D"), 1, 256);
    EXPECT_EQ(fixture.at("DitherMask"), mask);
    for (int32_t j = 0; j < 16; ++j)
    {
        EXPECT_EQ(0, mask[j]) << j; // cell 0 empty
        EXPECT_EQ(j == 0 ? 255 : 0, mask[16 + j]) << j; // cell 1: its first texel
        EXPECT_EQ(255, mask[240 + j]) << j; // cell 15 full
    }
    Texture3D* mask3D = static_cast<Texture3D*>(FindBuiltinTexture("KelvoDitherMask3D"));
    ASSERT_NE(nullptr, mask3D);
    EXPECT_EQ(0, std::memcmp(mask3D->GetImageData(), Get2D("KelvoDitherMask2D")->GetTextureData()->m_Data.data(), 256));

    Texture2D* lobe = Get2D("KelvoNHxRoughness");
    const bool wide = lobe->GetTextureFormat() == kTexFormatR16;
    const std::vector<int64_t> expected = fixture.at(wide ? "NHxRoughness16" : "NHxRoughness8");
    const std::vector<int64_t> got = Values(*lobe, wide ? 2 : 1, expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_LE(std::llabs(expected[i] - got[i]), 1) << i;
}

TEST_F(BuiltinTexturesTest, AttenuationFormatsTable)
{
    const auto fixture = ReadFixture();
    const struct
    {
        int32_t format;
        int32_t stored;
        const char* warning;
    } cases[] = {{kTexFormatR16, kTexFormatR16, nullptr}, {kTexFormatR8, kTexFormatR8, nullptr},
        {kTexFormatRGBA32, kTexFormatAlpha8, "TextureFormat 4 is not supported as attenuation texture, falling back to Alpha8"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        m_Caps.caps().attenuationTextureFormat = c.format;
        LogCapture log;
        InitializeBuiltinTextures();
        EXPECT_EQ(c.stored, GetAttenuationTexture()->GetTextureFormat());
        const bool wide = c.stored == kTexFormatR16;
        EXPECT_EQ(fixture.at(wide ? "Attenuation16" : "Attenuation8"), Values(*GetAttenuationTexture(), wide ? 2 : 1, 1024));
        if (c.warning != nullptr)
            EXPECT_TRUE(log.Contains(c.warning));
        DestroyAll();
    }
}

TEST_F(BuiltinTexturesTest, PropertiesBindByIndexAndASecondCallCreatesNothing)
{
    AllowEveryKind(true);
    InitializeBuiltinTextures();
    const char* const bound[23] = {"KelvoWhite", "KelvoBlack", "KelvoRed", "KelvoGrey", "KelvoGrey", "KelvoLinearGrey",
        "KelvoLinearGrey", "KelvoGrayscaleRamp", "KelvoGrayscaleRamp", "KelvoNormalMap", "KelvoBlackCube", "KelvoBlack",
        "KelvoBlack", "KelvoBlack", "KelvoWhite", "KelvoBlack", "KelvoBlack", "KelvoBlack", "KelvoDitherMask3D",
        "KelvoDitherMask2D", "KelvoRandomRotation", "KelvoNHxRoughness", "KelvoBlackCube"};
    const BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
    for (int32_t index = 0; index < 23; ++index)
    {
        SCOPED_TRACE(index);
        const Texture* texture = FindBuiltinTexture(bound[index]);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(int32_t(texture->GetTextureID()), values.textures[index][0]);
        EXPECT_EQ(texture->GetDimension(), values.textures[index][1]);
    }
    EXPECT_EQ(0, values.textures[23][0]);
    EXPECT_EQ(GetDefaultTexture(2), GetDefaultTexture(1));
    for (int32_t dimension = 1; dimension <= 6; ++dimension)
        EXPECT_NE(0u, GetDefaultTexture(dimension)) << dimension;
    EXPECT_EQ(0u, GetDefaultTexture(0));

    dynamic_array<Object*> before(kMemTempAlloc);
    Object::FindObjectsOfType(&Texture::GetTypeStatic(), before, false);
    InitializeBuiltinTextures();
    dynamic_array<Object*> after(kMemTempAlloc);
    Object::FindObjectsOfType(&Texture::GetTypeStatic(), after, false);
    EXPECT_EQ(before.size(), after.size());
}

TEST_F(BuiltinTexturesTest, KindsTheDeviceLacksAreNotCreated)
{
    AllowEveryKind(false);
    InitializeBuiltinTextures();
    EXPECT_EQ(0u, GetDefaultTexture(3));
    EXPECT_EQ(0u, GetDefaultTexture(5));
    EXPECT_EQ(0u, GetDefaultTexture(6));
    EXPECT_NE(0u, GetDefaultTexture(4));
    EXPECT_EQ(nullptr, FindBuiltinTexture("KelvoDitherMask3D"));
    EXPECT_EQ(0, m_Device.GetBuiltinParamValues().textures[18][0]);
    EXPECT_NE(0, m_Device.GetBuiltinParamValues().textures[19][0]);
}
}
