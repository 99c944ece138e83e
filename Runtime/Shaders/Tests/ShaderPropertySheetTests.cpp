#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/Tests/ShaderPropertyFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace ShaderPropertySheetTestsDetail
{
int32_t Id(const char* name)
{
    return ShaderPropertyID(name);
}

using ShaderPropertyFixture::Float;
using ShaderPropertyFixture::Hex;

// Installs a colour space for the life of the object (0 gamma, 1 linear).
class ScopedColorSpace : public PlayerSettingsColorSpaceSource
{
public:
    explicit ScopedColorSpace(int space) : m_Space(space) { SetPlayerSettingsColorSpaceSource(this); }
    ~ScopedColorSpace() override { SetPlayerSettingsColorSpaceSource(nullptr); }
    int GetActiveColorSpace() const override { return m_Space; }

private:
    int m_Space;
};

// A texture object as the sheet sees it.
class FakeSheetTexture : public ShaderSheetTexture
{
public:
    TextureID id = 7;
    TextureID alternateID = 8;
    int32_t dimension = 2;
    int32_t gpuWidth = 64, gpuHeight = 32, dataWidth = 60, dataHeight = 30;
    int32_t xrUsage = 0;
    bool none = false;
    bool multisampled = false;

    TextureID GetTextureID() const override { return id; }
    TextureID GetAlternateTextureID() const override { return alternateID; }
    int32_t GetDimension() const override { return dimension; }
    int32_t GetGPUWidth() const override { return gpuWidth; }
    int32_t GetGPUHeight() const override { return gpuHeight; }
    int32_t GetDataWidth() const override { return dataWidth; }
    int32_t GetDataHeight() const override { return dataHeight; }
    float GetTexelSizeX() const override { return 1.0f / float(gpuWidth); }
    float GetTexelSizeY() const override { return 1.0f / float(gpuHeight); }
    Vector4f GetDecodeValues(bool linear) const override { return linear ? Vector4f(2, 2, 0, 1) : Vector4f(3, 3, 0, 1); }
    int32_t GetXRUsage() const override { return xrUsage; }
    bool BindsAsNone() const override { return none; }
    bool IsMultisampled() const override { return multisampled; }
};

Vector4f DerivedVector(const ShaderPropertySheet& sheet, const char* name)
{
    const int32_t index = sheet.FindVector(Id(name));
    EXPECT_GE(index, 0) << name;
    if (index < 0)
        return Vector4f(-9, -9, -9, -9);
    EXPECT_TRUE(sheet.IsDerived(index)) << name;
    return sheet.GetVector(index);
}

TEST(ShaderPropertySheetTests, PropertiesKeepTheirKindSectionsWhateverTheOrderOfSetting)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetBufferID(Id("_SheetBuf"), 0x1234, 0);
    sheet.SetTextureByID(Id("_SheetTex"), 17, 2, 5);
    sheet.SetVector(Id("_SheetVec"), Vector4f(1, 2, 3, 4));
    sheet.SetFloat(Id("_SheetFloat"), 0.25f);
    Matrix4x4f matrix;
    matrix.m_Data[12] = 7.0f;
    sheet.SetMatrix(Id("_SheetMat"), matrix);
    sheet.SetFloat(Id("_SheetFloat2"), 2.0f);

    ASSERT_EQ(6, sheet.GetPropertyCount());
    const int32_t ends[] = {2, 3, 4, 5, 6};
    for (int k = 0; k < kShaderPropKindCount; ++k)
        EXPECT_EQ(ends[k], sheet.GetSectionEnd(ShaderPropertyKind(k))) << k;
    EXPECT_EQ(0, sheet.FindFloat(Id("_SheetFloat")));
    EXPECT_EQ(1, sheet.FindFloat(Id("_SheetFloat2")));
    EXPECT_EQ(-1, sheet.FindVector(Id("_SheetFloat"))) << "a name is searched within its kind";
    EXPECT_EQ(0.25f, sheet.GetFloat(0));
    EXPECT_EQ(Vector4f(1, 2, 3, 4), sheet.GetVector(sheet.FindVector(Id("_SheetVec"))));
    EXPECT_EQ(7.0f, sheet.GetMatrix(sheet.FindMatrix(Id("_SheetMat")))[12]);
    const ShaderTextureValue& texture = sheet.GetTexture(sheet.FindTexture(Id("_SheetTex")));
    EXPECT_EQ(17u, texture.textureID);
    EXPECT_EQ(5, texture.xrUsage);
    EXPECT_EQ(2, texture.dimension);
    EXPECT_EQ(1, texture.declaredDimension);
    EXPECT_EQ(-1, texture.fallbackNameID);
    EXPECT_EQ(-1, texture.scaleOffsetIndex) << "a texture set by ID has no derived vectors";
    EXPECT_EQ(0x1234u, sheet.GetBuffer(sheet.FindBuffer(Id("_SheetBuf"))));
    for (int32_t i = 0; i < sheet.GetPropertyCount(); ++i)
    {
        EXPECT_EQ(1, sheet.GetArraySize(i)) << i;
        EXPECT_LT(sheet.GetDescriptor(i) & ShaderPropertySheet::kOffsetMask, sheet.GetValueSize());
    }

    sheet.SetFloat(Id("_SheetFloat"), 0.5f);
    EXPECT_EQ(6, sheet.GetPropertyCount()) << "setting again replaces";
    EXPECT_EQ(0.5f, sheet.GetFloat(0));
}

// Regression: values past 1 MiB have no descriptor offset; they would have been written
// under a wrapped one.
TEST(ShaderPropertySheetTests, ValuesPastTheDescriptorsReachAreRefused)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    std::vector<float> matrices(16 * 1023, 2.0f);
    for (int i = 0; i < 16; ++i)
        sheet.SetArray(Id(("_FullM" + std::to_string(i)).c_str()), kShaderPropMatrix, matrices.data(), 1023);
    ASSERT_EQ(16, sheet.GetPropertyCount());
    LogCapture log;
    sheet.SetArray(Id("_FullOneMore"), kShaderPropMatrix, matrices.data(), 1023);
    sheet.SetFloat(Id("_FullFloat"), 1.0f); // still fits
    EXPECT_EQ(std::vector<std::string>{"Shader property sheet is full: property (_FullOneMore) is not set."},
        log.Messages());
    EXPECT_EQ(-1, sheet.FindMatrix(Id("_FullOneMore")));
    EXPECT_EQ(1.0f, sheet.GetFloat(sheet.FindFloat(Id("_FullFloat"))));
    EXPECT_EQ(2.0f, sheet.GetMatrix(sheet.FindMatrix(Id("_FullM15")))[16 * 1023 - 1]);
}

TEST(ShaderPropertySheetTests, AnInconsistentFlatCopyIsRefusedAndLeavesAnEmptySheet)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetVector(Id("_FlatBadV"), Vector4f(1, 2, 3, 4));
    std::vector<uint8_t> flat(sheet.GetFlatSize());
    sheet.WriteFlat(flat.data());
    struct Damage
    {
        const char* what;
        size_t offset;
        uint8_t value;
        size_t cut;
    } cases[] = {
        {"short", 0, 0, 8},
        {"first boundary not zero", 0, 1, 0},
        {"boundaries going down", 4, 9, 0},
        {"count past the buffer", 20, 9, 0},
        {"value offset past the values", 24 + 4 + 2, 0x1F, 0},
    };
    for (const Damage& d : cases)
    {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bad = flat;
        if (d.cut != 0)
            bad.resize(d.cut);
        else
            bad[d.offset] = d.value;
        ShaderPropertySheet copy(kMemTempAlloc);
        copy.SetFloat(Id("_Before"), 1.0f);
        EXPECT_FALSE(copy.ReadFlat(bad.data(), bad.size()));
        EXPECT_TRUE(copy.IsEmpty());
    }
}

TEST(ShaderPropertySheetTests, TheLastReleaseDestroysASharedSheet)
{
    ShaderPropertySheet* sheet = KELVO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    sheet->SetFloat(Id("_SharedF"), 1.0f);
    sheet->Retain();
    EXPECT_EQ(2, sheet->GetRefCount());
    sheet->Release();
    EXPECT_EQ(1, sheet->GetRefCount());
    sheet->Release(); // frees it; the sanitizer build reports a leak or a double free otherwise
}

TEST(ShaderPropertySheetTests, FindsStayInsideTheirKindAndAnswerTheFirstMatch)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    for (int32_t i = 0; i < 11; ++i)
        sheet.SetVector(100 + i, Vector4f(float(i), 0, 0, 0));
    for (int32_t i = 0; i < 6; ++i)
        sheet.SetFloat(200 + i, float(i));
    sheet.SetMatrix(110, Matrix4x4f()); // a vector's id under another kind
    sheet.SetVector(104, Vector4f(99, 0, 0, 0), ShaderPropertySheet::kSetAlwaysAdd);
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_EQ(6 + i, sheet.FindVector(100 + i)) << i;
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(i, sheet.FindFloat(200 + i)) << i;
    EXPECT_EQ(-1, sheet.FindVector(200));
    EXPECT_EQ(-1, sheet.FindFloat(100));
    EXPECT_EQ(-1, sheet.FindVector(111));
    EXPECT_EQ(18, sheet.FindMatrix(110));
    EXPECT_EQ(12, sheet.GetSectionEnd(kShaderPropVector) - sheet.GetSectionBegin(kShaderPropVector));
    EXPECT_EQ(4.0f, sheet.GetVector(sheet.FindVector(104)).x) << "the first of two entries answers";
    EXPECT_TRUE(sheet.HasProperty(110));
    EXPECT_FALSE(sheet.HasProperty(300));
}

TEST(ShaderPropertySheetTests, GammaMarkedValuesFollowTheColourSpace)
{
    const auto toLinear = ShaderPropertyFixture::Lines("tolinear");
    const auto toGamma = ShaderPropertyFixture::Lines("togamma");
    ASSERT_FALSE(toLinear.empty());
    ASSERT_FALSE(toGamma.empty());
    for (const auto& line : toLinear)
        EXPECT_FLOAT_EQ(Float(line[2]), ShaderGammaToLinear(Float(line[1]))) << line[1];
    for (const auto& line : toGamma)
        EXPECT_FLOAT_EQ(Float(line[2]), ShaderLinearToGamma(Float(line[1]))) << line[1];

    {
        ScopedColorSpace linear(1);
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetFloat(Id("_GammaF"), 0.5f, ShaderPropertySheet::kSetGamma);
        sheet.SetFloat(Id("_PlainF"), 0.5f);
        const int32_t gamma = sheet.FindFloat(Id("_GammaF"));
        EXPECT_FLOAT_EQ(0.21404114f, sheet.GetRawFloat(gamma));
        EXPECT_FLOAT_EQ(0.5f, sheet.GetFloat(gamma));
        EXPECT_EQ(0.5f, sheet.GetRawFloat(sheet.FindFloat(Id("_PlainF"))));
        // A colour: x, y, z converted, w as given.
        sheet.SetVector(Id("_GammaC"), Vector4f(0.5f, 1.0f, 0.0f, 0.5f), ShaderPropertySheet::kSetGamma);
        const int32_t colour = sheet.FindVector(Id("_GammaC"));
        const Vector4f raw = sheet.GetRawVector(colour);
        EXPECT_FLOAT_EQ(0.21404114f, raw.x);
        EXPECT_EQ(1.0f, raw.y);
        EXPECT_EQ(0.0f, raw.z);
        EXPECT_EQ(0.5f, raw.w);
        EXPECT_FLOAT_EQ(0.5f, sheet.GetVector(colour).x);
        // One component: the default is converted first, w never.
        sheet.SetVectorComponent(Id("_GammaPart"), 1, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), ShaderPropertySheet::kSetGamma, 0.5f);
        const Vector4f part = sheet.GetRawVector(sheet.FindVector(Id("_GammaPart")));
        EXPECT_FLOAT_EQ(0.21404114f, part.x);
        EXPECT_FLOAT_EQ(0.21404114f, part.y);
        EXPECT_EQ(0.5f, part.w);
        sheet.SetVectorComponent(Id("_GammaPart"), 3, Vector4f(), 0, 0.25f);
        EXPECT_EQ(0.25f, sheet.GetRawVector(sheet.FindVector(Id("_GammaPart"))).w);
        EXPECT_FLOAT_EQ(0.21404114f, sheet.GetRawVector(sheet.FindVector(Id("_GammaPart"))).x);
    }
    {
        ScopedColorSpace gamma(0);
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetFloat(Id("_GammaF"), 0.5f, ShaderPropertySheet::kSetGamma);
        const int32_t index = sheet.FindFloat(Id("_GammaF"));
        EXPECT_TRUE(sheet.IsGamma(index));
        EXPECT_EQ(0.5f, sheet.GetRawFloat(index));
        EXPECT_EQ(0.5f, sheet.GetFloat(index));
    }
}

TEST(ShaderPropertySheetTests, ArraysAreCappedAtTheMaximumAndAtTheirFirstSize)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    std::vector<float> many(4 * 2000, 1.0f);
    {
        LogCapture log;
        EXPECT_GE(sheet.SetArray(Id("_ArrBig"), kShaderPropVector, many.data(), 2000), 0);
        EXPECT_EQ(std::vector<std::string>{"Property (_ArrBig) exceeds maximum allowed array size (2000). Cap to (1023)."},
            log.Messages());
        EXPECT_EQ(1023, sheet.GetArraySize(sheet.FindVector(Id("_ArrBig"))));
    }
    std::vector<float> ten(10, 5.0f);
    sheet.SetArray(Id("_ArrTen"), kShaderPropFloat, ten.data(), 10);
    const int32_t index = sheet.FindFloat(Id("_ArrTen"));
    const size_t valuesBefore = sheet.GetValueSize();
    {
        LogCapture log;
        std::vector<float> more(1023, 7.0f);
        sheet.SetArray(Id("_ArrTen"), kShaderPropFloat, more.data(), 1023);
        EXPECT_EQ(std::vector<std::string>{"Property (_ArrTen) exceeds previous array size (1023 vs 10). Cap to previous size."},
            log.Messages());
    }
    EXPECT_EQ(10, sheet.GetArraySize(index));
    EXPECT_EQ(valuesBefore, sheet.GetValueSize()) << "values never move";
    const float* values = static_cast<const float*>(sheet.GetValuePointer(index));
    EXPECT_EQ(7.0f, values[0]);
    EXPECT_EQ(7.0f, values[9]);
    // A shorter array keeps the tail; no source clears.
    const float two[2] = {1, 2};
    sheet.SetArray(Id("_ArrTen"), kShaderPropFloat, two, 2);
    EXPECT_EQ(2.0f, values[1]);
    EXPECT_EQ(7.0f, values[2]);
    sheet.SetArray(Id("_ArrTen"), kShaderPropFloat, nullptr, 3);
    EXPECT_EQ(0.0f, values[2]);
    EXPECT_EQ(7.0f, values[3]);
    EXPECT_EQ(-1, sheet.SetArray(Id("_ArrNone"), kShaderPropFloat, two, 0));
    EXPECT_EQ(-1, sheet.FindFloat(Id("_ArrNone")));
}

TEST(ShaderPropertySheetTests, TexturesOwnTheirDerivedVectors)
{
    ScopedColorSpace gamma(0);
    ShaderPropertySheet sheet(kMemTempAlloc);
    FakeSheetTexture texture;
    sheet.SetTexture(TexturePropertyName(Id("_DerivedTex")), &texture);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), DerivedVector(sheet, "_DerivedTex_ST"));
    EXPECT_EQ(Vector4f(1.0f / 64, 1.0f / 32, 64, 32), DerivedVector(sheet, "_DerivedTex_TexelSize"));
    EXPECT_EQ(Vector4f(3, 3, 0, 1), DerivedVector(sheet, "_DerivedTex_HDR"));
    const ShaderTextureValue& value = sheet.GetTexture(sheet.FindTexture(Id("_DerivedTex")));
    EXPECT_EQ(7u, value.textureID);
    EXPECT_EQ(2, value.dimension);
    EXPECT_EQ(Id("_DerivedTex_ST"), sheet.GetNameID(sheet.GetSectionBegin(kShaderPropVector) + value.scaleOffsetIndex));
    EXPECT_EQ(Id("_DerivedTex_HDR"), sheet.GetNameID(sheet.GetSectionBegin(kShaderPropVector) + value.decodeIndex));

    // The alternate form: its own ID and the data size.
    sheet.SetTextureAlternate(TexturePropertyName(Id("_DerivedTex")), &texture);
    EXPECT_EQ(8u, sheet.GetTexture(sheet.FindTexture(Id("_DerivedTex"))).textureID);
    EXPECT_EQ(Vector4f(1.0f / 64, 1.0f / 32, 60, 30), DerivedVector(sheet, "_DerivedTex_TexelSize"));
    // None (or a texture that binds as none): ID 0, default texel size and decode values.
    texture.none = true;
    sheet.SetTexture(TexturePropertyName(Id("_DerivedTex")), &texture);
    EXPECT_EQ(0u, sheet.GetTexture(sheet.FindTexture(Id("_DerivedTex"))).textureID);
    EXPECT_EQ(0, sheet.GetTexture(sheet.FindTexture(Id("_DerivedTex"))).dimension);
    EXPECT_EQ(Vector4f(1, 1, 1, 1), DerivedVector(sheet, "_DerivedTex_TexelSize"));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), DerivedVector(sheet, "_DerivedTex_HDR"));
    const int32_t vectorCount = sheet.GetSectionEnd(kShaderPropVector) - sheet.GetSectionBegin(kShaderPropVector);
    EXPECT_EQ(3, vectorCount) << "binding again makes no new vectors";

    sheet.SetTextureByID(Id("_ByIDTex"), 5, 2);
    EXPECT_EQ(-1, sheet.FindVector(Id("_ByIDTex_ST")));
    EXPECT_EQ(-1, sheet.FindVector(Id("_ByIDTex_TexelSize")));
    // The script form: texel size and decode vectors on demand, no "_ST".
    texture.none = false;
    sheet.SetTextureForScript(Id("_ScriptTex"), &texture);
    EXPECT_EQ(-1, sheet.FindVector(Id("_ScriptTex_ST")));
    EXPECT_EQ(Vector4f(1.0f / 64, 1.0f / 32, 64, 32), DerivedVector(sheet, "_ScriptTex_TexelSize"));
    // Raw IDs.
    sheet.SetTextureRaw(TexturePropertyName(Id("_RawTex")), 16, 8, 99, 0.0625f, 0.125f);
    EXPECT_EQ(Vector4f(0.0625f, 0.125f, 16, 8), DerivedVector(sheet, "_RawTex_TexelSize"));
    EXPECT_EQ(2, sheet.GetTexture(sheet.FindTexture(Id("_RawTex"))).dimension);
    sheet.SetTextureRaw(TexturePropertyName(Id("_RawTex")), 16, 8, 0, 0.0625f, 0.125f);
    EXPECT_EQ(Vector4f(1, 1, 1, 1), DerivedVector(sheet, "_RawTex_TexelSize"));
    // Ready binding values.
    ShaderTextureBindingValue ready;
    ready.textureID = 31;
    ready.dimension = 4;
    ready.multisampled = 1;
    ready.texelSize = Vector4f(0.5f, 0.5f, 2, 2);
    ready.decodeValues = Vector4f(4, 4, 0, 1);
    sheet.SetTextureValue(TexturePropertyName(Id("_ReadyTex")), &ready);
    const ShaderTextureValue& readyRecord = sheet.GetTexture(sheet.FindTexture(Id("_ReadyTex")));
    EXPECT_EQ(31u, readyRecord.textureID);
    EXPECT_EQ(4, readyRecord.dimension);
    EXPECT_EQ(1, readyRecord.multisampled);
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 2, 2), DerivedVector(sheet, "_ReadyTex_TexelSize"));
    EXPECT_EQ(Vector4f(4, 4, 0, 1), DerivedVector(sheet, "_ReadyTex_HDR"));
    ready.textureID = 0;
    sheet.SetTextureValue(TexturePropertyName(Id("_ReadyTex")), &ready);
    EXPECT_EQ(0, sheet.GetTexture(sheet.FindTexture(Id("_ReadyTex"))).dimension);
    EXPECT_EQ(Vector4f(1, 1, 1, 1), DerivedVector(sheet, "_ReadyTex_TexelSize"));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), DerivedVector(sheet, "_ReadyTex_HDR"));
}

TEST(ShaderPropertySheetTests, DecodeValuesFollowTheColourSpaceAndCachedIdsAreUsed)
{
    ScopedColorSpace linear(1);
    ShaderPropertySheet sheet(kMemTempAlloc);
    FakeSheetTexture texture;
    TexturePropertyName name(Id("_CachedTex"));
    name.decode = Id("_CachedDecodeVector");
    sheet.SetTexture(name, &texture);
    EXPECT_EQ(Vector4f(2, 2, 0, 1), DerivedVector(sheet, "_CachedDecodeVector"));
    EXPECT_EQ(-1, sheet.FindVector(Id("_CachedTex_HDR")));
}

TEST(ShaderPropertySheetTests, ScaleOffsetSnapsNearlyDefaultValues)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    const TexturePropertyName name(Id("_SnapTex"));
    const struct
    {
        float scale[2];
        float offset[2];
        Vector4f written;
    } cases[] = {
        {{1.0000005f, 1.0f}, {0.0000005f, 0.0f}, Vector4f(1, 1, 0, 0)},
        {{1.0000005f, 1.1f}, {0.0f, 0.25f}, Vector4f(1.0000005f, 1.1f, 0.0f, 0.25f)},
        {{2.0f, 3.0f}, {-0.0000009f, 0.0000009f}, Vector4f(2, 3, 0, 0)},
    };
    for (const auto& c : cases)
    {
        sheet.SetTextureScaleOffset(name, c.scale, c.offset);
        const Vector4f written = DerivedVector(sheet, "_SnapTex_ST");
        EXPECT_EQ(c.written, written) << c.scale[0] << " " << c.scale[1];
    }
    sheet.SetTextureScaleOffsetComponent(name, 3, 0.5f);
    EXPECT_EQ(Vector4f(2, 3, 0, 0.5f), DerivedVector(sheet, "_SnapTex_ST"));
    sheet.SetTextureScaleOffsetComponent(TexturePropertyName(Id("_SnapNew")), 0, 4.0f);
    EXPECT_EQ(Vector4f(4, 1, 0, 0), DerivedVector(sheet, "_SnapNew_ST"));
}

TEST(ShaderPropertySheetTests, AWrongDimensionIsLoggedAndAssignedAllTheSame)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    ShaderTexturePropertyDefinition definition;
    definition.dimension = 2;
    definition.defaultName = "white";
    sheet.AddTextureProperty(TexturePropertyName(Id("_Dim2D")), &definition);
    EXPECT_EQ(ShaderPropertyID("white"), sheet.GetTexture(sheet.FindTexture(Id("_Dim2D"))).fallbackNameID);
    FakeSheetTexture volume;
    volume.dimension = 3;
    LogCapture log;
    sheet.SetTexture(TexturePropertyName(Id("_Dim2D")), &volume);
    EXPECT_EQ(std::vector<std::string>{"Error assigning 3D texture to 2D texture property '_Dim2D': Dimensions must match"},
        log.Messages());
    EXPECT_EQ(3, sheet.GetTexture(sheet.FindTexture(Id("_Dim2D"))).dimension);
    EXPECT_EQ(7u, sheet.GetTexture(sheet.FindTexture(Id("_Dim2D"))).textureID);
    // An "any" property and binding none log nothing.
    sheet.SetTexture(TexturePropertyName(Id("_DimAny")), &volume);
    sheet.SetTexture(TexturePropertyName(Id("_Dim2D")), nullptr);
    EXPECT_EQ(1u, log.Messages().size());
}

TEST(ShaderPropertySheetTests, ClearTextureIDClearsExactlyTheRecordsHoldingIt)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetTextureByID(Id("_ClearA"), 5, 2);
    sheet.SetTextureByID(Id("_ClearB"), 6, 2);
    sheet.SetTextureByID(Id("_ClearC"), 5, 3);
    sheet.SetBufferID(Id("_ClearBuffer"), 5);
    sheet.ClearTextureID(5);
    EXPECT_EQ(0u, sheet.GetTexture(sheet.FindTexture(Id("_ClearA"))).textureID);
    EXPECT_EQ(6u, sheet.GetTexture(sheet.FindTexture(Id("_ClearB"))).textureID);
    EXPECT_EQ(0u, sheet.GetTexture(sheet.FindTexture(Id("_ClearC"))).textureID);
    EXPECT_EQ(3, sheet.GetTexture(sheet.FindTexture(Id("_ClearC"))).dimension);
    EXPECT_EQ(5u, sheet.GetBuffer(sheet.FindBuffer(Id("_ClearBuffer"))));
}

TEST(ShaderPropertySheetTests, CopyTexturePropertyBringsItsDerivedVectors)
{
    ShaderPropertySheet source(kMemTempAlloc), target(kMemTempAlloc);
    FakeSheetTexture texture;
    source.SetTexture(TexturePropertyName(Id("_CopyTex")), &texture);
    const float scale[2] = {2, 2};
    const float offset[2] = {0.5f, 0};
    source.SetTextureScaleOffset(TexturePropertyName(Id("_CopyTex")), scale, offset);
    target.SetFloat(Id("_CopyOther"), 1.0f);
    target.CopyTextureProperty(Id("_CopyTex"), source);
    EXPECT_EQ(7u, target.GetTexture(target.FindTexture(Id("_CopyTex"))).textureID);
    EXPECT_EQ(Vector4f(2, 2, 0.5f, 0), DerivedVector(target, "_CopyTex_ST"));
    EXPECT_EQ(Vector4f(1.0f / 64, 1.0f / 32, 64, 32), DerivedVector(target, "_CopyTex_TexelSize"));
}

TEST(ShaderPropertySheetTests, HashesMatchTheIndependentOracleAndTheFlatForm)
{
    const auto hashes = ShaderPropertyFixture::Lines("sheethash");
    const auto flats = ShaderPropertyFixture::Lines("sheetflat");
    ASSERT_EQ(2u, hashes.size());
    ASSERT_EQ(2u, flats.size());
    ShaderPropertySheet sheet(kMemTempAlloc);
    EXPECT_EQ(0u, sheet.ComputeHash()) << "an empty sheet";
    sheet.SetFloat(3, 0.5f);
    sheet.SetVector(7, Vector4f(1, 2, 3, 4));
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = float(i);
    sheet.SetMatrix(9, matrix);
    sheet.SetTextureByID(11, 42, 2);
    sheet.SetBufferID(13, 0xABCD);
    for (size_t c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(hashes[c][1]);
        if (c == 1)
            sheet.SetFloat(3, 0.75f);
        EXPECT_EQ(Hex(hashes[c][3]), sheet.ComputeHash());
        EXPECT_EQ(Hex(hashes[c][2]), sheet.GetLayoutHash());
        EXPECT_EQ(Hex(hashes[c][3]), sheet.GetFullHash());
        std::vector<uint8_t> flat(sheet.GetFlatSize());
        EXPECT_EQ(sheet.GetValueSize() + 8 * 5 + 32, flat.size());
        sheet.WriteFlat(flat.data());
        std::string hex;
        char digits[3];
        for (uint8_t byte : flat)
        {
            std::snprintf(digits, sizeof(digits), "%02x", byte);
            hex += digits;
        }
        EXPECT_EQ(flats[c][2], hex);
    }
    EXPECT_EQ(Hex(hashes[0][2]), Hex(hashes[1][2])) << "a value change keeps the layout hash";
    // A copy hashes the same.
    ShaderPropertySheet copy(sheet, kMemTempAlloc);
    EXPECT_EQ(sheet.GetFullHash(), copy.ComputeHash());
    sheet.Clear(true);
    EXPECT_EQ(0u, sheet.GetFullHash());
    EXPECT_TRUE(sheet.IsEmpty());
}

TEST(ShaderPropertySheetTests, AFlatSheetReadsInPlaceAndFreesNothingOfTheBuffer)
{
    FakeSheetTexture texture;
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetFloat(Id("_FlatF"), 3.0f);
    sheet.SetTexture(TexturePropertyName(Id("_FlatT")), &texture);
    sheet.SetBufferID(Id("_FlatB"), 44);
    sheet.ComputeHash();
    std::vector<uint8_t> flat(sheet.GetFlatSize());
    sheet.WriteFlat(flat.data());

    ShaderPropertySheet* copy = KELVO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    copy->SetFloat(Id("_Owned"), 1.0f); // freed by the read
    ASSERT_TRUE(copy->ReadFlat(flat.data(), flat.size()));
    ASSERT_EQ(sheet.GetPropertyCount(), copy->GetPropertyCount());
    EXPECT_EQ(flat.data() + 24 + 8 * size_t(sheet.GetPropertyCount()), copy->GetValueData()) << "read in place";
    for (int k = 0; k < kShaderPropKindCount; ++k)
        EXPECT_EQ(sheet.GetSectionEnd(ShaderPropertyKind(k)), copy->GetSectionEnd(ShaderPropertyKind(k)));
    EXPECT_EQ(sheet.GetFullHash(), copy->GetFullHash());
    EXPECT_EQ(sheet.GetLayoutHash(), copy->GetLayoutHash());
    EXPECT_EQ(3.0f, copy->GetFloat(copy->FindFloat(Id("_FlatF"))));
    EXPECT_EQ(Vector4f(1.0f / 64, 1.0f / 32, 64, 32), DerivedVector(*copy, "_FlatT_TexelSize"));
    // Changing the view takes its own copy first; the buffer stays as written.
    const std::vector<uint8_t> before = flat;
    copy->SetFloat(Id("_FlatF"), 4.0f);
    copy->SetFloat(Id("_FlatNew"), 5.0f);
    EXPECT_EQ(before, flat);
    EXPECT_EQ(4.0f, copy->GetFloat(copy->FindFloat(Id("_FlatF"))));
    Release(copy); // the sanitizer build reports any free of the buffer
    Release(nullptr);

    ShaderPropertySheet empty(kMemTempAlloc);
    std::vector<uint8_t> emptyFlat(empty.GetFlatSize());
    empty.WriteFlat(emptyFlat.data());
    EXPECT_EQ(32u, emptyFlat.size());
    ShaderPropertySheet view(kMemTempAlloc);
    EXPECT_TRUE(view.ReadFlat(emptyFlat.data(), emptyFlat.size()));
    EXPECT_TRUE(view.IsEmpty());
}

TEST(ShaderPropertySheetTests, PendingPropertiesMergeAfterEachKindsExistingOnes)
{
    DynamicPropertySheet sheet(kMemTempAlloc);
    sheet.SetFloat(1, 1.0f);
    sheet.ShaderPropertySheet::SetVector(2, Vector4f(2, 2, 2, 2));
    sheet.SetTextureByID(3, 9, 2);
    sheet.SetBufferID(4, 8);
    sheet.SetMatrix(5, Matrix4x4f());
    EXPECT_FALSE(sheet.HasPendingProperties());
    const int32_t pendingVector = sheet.AddPendingProperty(20, kShaderPropVector, 1);
    sheet.AddPendingProperty(21, kShaderPropFloat, 1);
    sheet.AddPendingProperty(22, kShaderPropVector, 2);
    sheet.AddPendingProperty(23, kShaderPropMatrix, 1);
    sheet.AddPendingProperty(24, kShaderPropFloat, 1);
    EXPECT_TRUE(sheet.HasPendingProperties());
    EXPECT_EQ(0, sheet.FindPending(20, kShaderPropVector));
    EXPECT_EQ(2, sheet.FindPending(22, kShaderPropVector));
    EXPECT_EQ(-1, sheet.FindPending(20, kShaderPropFloat));
    EXPECT_EQ(-1, sheet.FindVector(20));
    sheet.MergePending();
    EXPECT_FALSE(sheet.HasPendingProperties());
    const int32_t expectedNames[] = {1, 21, 24, 2, 20, 22, 5, 23, 3, 4};
    ASSERT_EQ(10, sheet.GetPropertyCount());
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(expectedNames[i], sheet.GetNameID(i)) << i;
    const int32_t begins[] = {0, 3, 6, 8, 9, 10};
    for (int32_t k = 0; k < kShaderPropKindCount; ++k)
    {
        EXPECT_EQ(begins[k], sheet.GetSectionBegin(ShaderPropertyKind(k)));
        EXPECT_EQ(begins[k + 1], sheet.GetSectionEnd(ShaderPropertyKind(k)));
    }
    EXPECT_EQ(uint32_t(pendingVector), sheet.GetValueOffset(sheet.FindVector(20)));
    EXPECT_EQ(2, sheet.GetArraySize(sheet.FindVector(22)));
    EXPECT_EQ(9u, sheet.GetTexture(sheet.FindTexture(3)).textureID);
    EXPECT_EQ(8u, sheet.GetBuffer(sheet.FindBuffer(4)));
}

TEST(ShaderPropertySheetTests, DynamicVectorsAppendOrWriteTheirColourInPlace)
{
    DynamicPropertySheet sheet(kMemTempAlloc);
    sheet.ShaderPropertySheet::SetVector(7, Vector4f(0, 0, 0, 0), ShaderPropertySheet::kSetGamma);
    EXPECT_FALSE(sheet.HasPendingProperties());
    // The batcher's form: each call appends, the table is not searched.
    sheet.SetVector(7, Vector4f(1, 2, 3, 4), ShaderPropertySheet::kSetAlwaysAdd);
    sheet.SetVector(7, Vector4f(5, 6, 7, 8), ShaderPropertySheet::kSetAlwaysAdd);
    ASSERT_EQ(2u, sheet.GetPending().size());
    const uint32_t first = sheet.GetPending()[0].descriptor & ShaderPropertySheet::kOffsetMask;
    const uint32_t second = sheet.GetPending()[1].descriptor & ShaderPropertySheet::kOffsetMask;
    EXPECT_EQ(first + 16, second);
    EXPECT_EQ(1u << ShaderPropertySheet::kArraySizeShift, sheet.GetPending()[1].descriptor & ~ShaderPropertySheet::kOffsetMask);
    Vector4f read;
    std::memcpy(&read, sheet.GetValueData() + second, sizeof(read));
    EXPECT_EQ(Vector4f(5, 6, 7, 8), read);

    // Flags 1 on the table's colour: written in place, linearised in linear space only.
    for (int space : {0, 1})
    {
        SCOPED_TRACE(space);
        ScopedColorSpace colorSpace(space);
        sheet.SetVector(7, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), ShaderPropertySheet::kSetGamma);
        EXPECT_EQ(2u, sheet.GetPending().size());
        const float expected = space == 1 ? ShaderGammaToLinear(0.5f) : 0.5f;
        EXPECT_EQ(Vector4f(expected, expected, expected, 0.5f), sheet.GetRawVector(sheet.FindVector(7)));
    }
}

TEST(ShaderPropertySheetTests, ScriptBlocksAndReleases)
{
    ShaderPropertySheet* block = MaterialPropertyBlockScripting::Create();
    EXPECT_EQ(1, block->GetFlagByte());
    EXPECT_EQ(kMemRenderer.identifier, block->GetMemoryLabel().identifier);
    block->Retain();
    MaterialPropertyBlockScripting::Destroy(block);
    EXPECT_EQ(1, block->GetRefCount());
    MaterialPropertyBlockScripting::Destroy(block);
    MaterialPropertyBlockScripting::Destroy(nullptr);
}
}
