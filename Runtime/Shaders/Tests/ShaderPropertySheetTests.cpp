#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

namespace ShaderPropertySheetTestsDetail
{
int32_t Id(const char* name)
{
    return ShaderPropertyID(name);
}

TEST(ShaderPropertySheetTests, PropertiesKeepTheirKindSectionsWhateverTheOrderOfSetting)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetBuffer(Id("_SheetBuf"), 0x1234, 0);
    sheet.SetTextureByID(Id("_SheetTex"), 17, 5, 2);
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
    EXPECT_EQ(5, texture.secondWord);
    EXPECT_EQ(2, texture.dimension);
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

TEST(ShaderPropertySheetTests, ArraysGrowInPlaceOfTheOldValueAndAreCappedAt1023)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    const float two[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    sheet.SetArray(Id("_SheetArr"), kShaderPropVector, two, 2);
    const int32_t index = sheet.FindVector(Id("_SheetArr"));
    EXPECT_EQ(2, sheet.GetArraySize(index));
    std::vector<float> many(4 * 1100, 1.0f);
    LogCapture log;
    sheet.SetArray(Id("_SheetArr"), kShaderPropVector, many.data(), 1100);
    EXPECT_EQ(1023, sheet.GetArraySize(index));
    EXPECT_EQ(1, sheet.GetPropertyCount());
    EXPECT_EQ(std::vector<std::string>{"Property (_SheetArr) exceeds maximum allowed array size (1100). Cap to (1023)."},
        log.Messages());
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

TEST(ShaderPropertySheetTests, TheFlatCopyRebuildsTheSameSheet)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetFloat(Id("_FlatF"), 3.0f);
    sheet.SetVector(Id("_FlatV"), Vector4f(1, 2, 3, 4));
    const float scale[2] = {2, 3};
    const float offset[2] = {0.5f, 0.25f};
    sheet.SetTextureWithScaleOffset(Id("_FlatT"), 9, 2, scale, offset);
    sheet.SetBuffer(Id("_FlatB"), 44, 0);
    sheet.SetKey(0xBEEF);
    std::vector<uint8_t> flat(sheet.GetFlatSize());
    EXPECT_EQ(sheet.GetValueSize() + 4 * (2 * size_t(sheet.GetPropertyCount())) + 32, flat.size());
    sheet.WriteFlat(flat.data());

    ShaderPropertySheet copy(kMemTempAlloc);
    ASSERT_TRUE(copy.ReadFlat(flat.data(), flat.size()));
    ASSERT_EQ(sheet.GetPropertyCount(), copy.GetPropertyCount());
    for (int k = 0; k < kShaderPropKindCount; ++k)
        EXPECT_EQ(sheet.GetSectionEnd(ShaderPropertyKind(k)), copy.GetSectionEnd(ShaderPropertyKind(k)));
    for (int32_t i = 0; i < sheet.GetPropertyCount(); ++i)
    {
        EXPECT_EQ(sheet.GetNameID(i), copy.GetNameID(i));
        EXPECT_EQ(sheet.GetDescriptor(i), copy.GetDescriptor(i));
    }
    EXPECT_EQ(0, std::memcmp(sheet.GetValueData(), copy.GetValueData(), sheet.GetValueSize()));
    EXPECT_EQ(0xBEEFu, copy.GetKey());
    const int32_t st = copy.FindVector(Id("_FlatT_ST"));
    ASSERT_GE(st, 0);
    EXPECT_TRUE(copy.IsTextureOwned(st));
    EXPECT_EQ(Vector4f(2, 3, 0.5f, 0.25f), copy.GetVector(st));

    ShaderPropertySheet empty(kMemTempAlloc);
    std::vector<uint8_t> emptyFlat(empty.GetFlatSize());
    empty.WriteFlat(emptyFlat.data());
    EXPECT_EQ(32u, emptyFlat.size());
    EXPECT_TRUE(copy.ReadFlat(emptyFlat.data(), emptyFlat.size()));
    EXPECT_TRUE(copy.IsEmpty());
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
        {"counts differ", 12, 2, 0},
        {"section end past the count", 0, 9, 0},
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

TEST(ShaderPropertySheetTests, LookupsGoLocalThenGlobalThenBuiltinsThenDefault)
{
    ShaderPropertySheet local(kMemTempAlloc), global(kMemTempAlloc);
    local.SetVector(Id("_LookV"), Vector4f(1, 1, 1, 1));
    global.SetVector(Id("_LookV"), Vector4f(2, 2, 2, 2));
    global.SetVector(Id("_LookG"), Vector4f(3, 3, 3, 3));
    global.SetTextureByID(Id("_LookT"), 5, 0, 3);
    BuiltinShaderParamValues builtins;
    builtins.vectors[2].x = 9.0f;

    ShaderPropertyLookup found = FindVectorProperty(&local, &global, Id("_LookV"), &builtins);
    EXPECT_EQ(kShaderPropertySourceLocal, found.source);
    EXPECT_EQ(1.0f, static_cast<const float*>(found.value)[0]);
    found = FindVectorProperty(&local, &global, Id("_LookG"), &builtins);
    EXPECT_EQ(kShaderPropertySourceGlobal, found.source);
    EXPECT_EQ(global.FindVector(Id("_LookG")), found.sourceIndex);
    found = FindVectorProperty(&local, &global, Id("kelvo_LightColor"), &builtins);
    EXPECT_EQ(kShaderPropertySourceBuiltin, found.source);
    EXPECT_EQ(8, found.count);
    EXPECT_EQ(9.0f, static_cast<const float*>(found.value)[8]);
    found = FindVectorProperty(&local, &global, Id("_LookNowhere"), &builtins);
    EXPECT_EQ(kShaderPropertySourceMissing, found.source);
    EXPECT_EQ(1, found.count);
    EXPECT_EQ(0.0f, static_cast<const float*>(found.value)[0]);
    found = FindVectorProperty(nullptr, nullptr, Id("kelvo_LightColor"), nullptr);
    EXPECT_EQ(kShaderPropertySourceMissing, found.source) << "no device, no built-ins";

    EXPECT_EQ(kShaderPropertySourceGlobal, FindTextureProperty(&local, &global, Id("_LookT"), 3).source);
    EXPECT_EQ(kShaderPropertySourceGlobal, FindTextureProperty(&local, &global, Id("_LookT"), 1).source);
    EXPECT_EQ(kShaderPropertySourceMissing, FindTextureProperty(&local, &global, Id("_LookT"), 2).source)
        << "another dimension does not count";
    found = FindTextureProperty(&local, &global, Id("black"), 2, &builtins);
    EXPECT_EQ(kShaderPropertySourceBuiltin, found.source);
    EXPECT_EQ(1, found.sourceIndex);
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
}
