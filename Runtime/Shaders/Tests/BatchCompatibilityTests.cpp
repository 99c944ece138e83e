// Batch compatibility analysis over sub-programs built from parameter records.
#include <gtest/gtest.h>

#include "Runtime/Shaders/BatchCompatibility.h"
#include "Runtime/Shaders/Tests/MaterialFixture.h"

using MaterialFixture::MaterialTest;
using MaterialFixture::Property;
using namespace RuntimeShaderFixture;

namespace BatchCompatibilityTestsDetail
{
VectorParameter Vec(const char* name, int32_t offset, int32_t type = 0, int32_t dim = 4)
{
    VectorParameter p;
    p.m_Name = name;
    p.m_Index = offset;
    p.m_Type = type;
    p.m_Dim = int8_t(dim);
    return p;
}

MatrixParameter Mat(const char* name, int32_t offset)
{
    MatrixParameter p;
    p.m_Name = name;
    p.m_Index = offset;
    p.m_RowCount = 4;
    return p;
}

ConstantBuffer Buffer(const char* name, int32_t size, std::vector<VectorParameter> vectors,
    std::vector<MatrixParameter> matrices = {})
{
    ConstantBuffer buffer;
    buffer.m_Name = name;
    buffer.m_Size = size;
    buffer.m_VectorParams = std::move(vectors);
    buffer.m_MatrixParams = std::move(matrices);
    return buffer;
}

TextureParameter Tex(const char* name, int32_t index)
{
    TextureParameter p;
    p.m_Name = name;
    p.m_Index = index;
    p.m_SamplerIndex = index;
    p.m_Dim = 2;
    return p;
}

ConstantBuffer PerDraw()
{
    return Buffer("KelvoPerDraw", 672, {}, {Mat("kelvo_ObjectToWorld", 0), Mat("kelvo_WorldToObject", 64)});
}

// A pass whose vertex and fragment sub-programs carry the given buffers and textures.
SerializedPass PassWith(std::vector<ConstantBuffer> vertexBuffers, std::vector<ConstantBuffer> fragmentBuffers,
    std::vector<TextureParameter> vertexTextures = {}, std::vector<TextureParameter> fragmentTextures = {},
    std::vector<VectorParameter> looseVectors = {})
{
    SerializedPass pass = Pass("P");
    SerializedSubProgram& vertex = pass.progVertex.m_SubPrograms[0];
    SerializedSubProgram& fragment = pass.progFragment.m_SubPrograms[0];
    vertex.m_ConstantBuffers = std::move(vertexBuffers);
    fragment.m_ConstantBuffers = std::move(fragmentBuffers);
    vertex.m_TextureParams = std::move(vertexTextures);
    fragment.m_TextureParams = std::move(fragmentTextures);
    fragment.m_VectorParams = std::move(looseVectors);
    return pass;
}

std::vector<SerializedProperty> MaterialProperties()
{
    return {Property("_Color", kSerializedPropertyColor, {1, 1, 1, 1}), Property("_Gloss", kSerializedPropertyFloat),
        Property("_MainTex", kSerializedPropertyTexture), Property("_Detail", kSerializedPropertyTexture)};
}
}

using namespace BatchCompatibilityTestsDetail;

TEST_F(MaterialTest, EachBrokenRuleGivesItsStatus)
{
    const ConstantBuffer perMaterial = Buffer("KelvoPerMaterial", 32, {Vec("_Color", 0), Vec("_Gloss", 16, 0, 1)});
    struct Case
    {
        const char* what;
        std::vector<SerializedPass> passes;
        int32_t status;
    };
    const Case cases[] = {
        {"compatible", {PassWith({PerDraw(), perMaterial}, {perMaterial})}, kBatchCompatible},
        {"object matrix outside the per-draw buffer",
            {PassWith({Buffer("Other", 128, {}, {Mat("kelvo_ObjectToWorld", 0)}), perMaterial}, {})},
            kBatchBuiltinOutsidePerDraw},
        {"colour in another buffer", {PassWith({PerDraw(), Buffer("Other", 16, {Vec("_Color", 0)})}, {})},
            kBatchMaterialOutsidePerMaterial},
        {"loose colour", {PassWith({PerDraw(), perMaterial}, {}, {}, {}, {Vec("_Color", 0)})}, kBatchMaterialLoose},
        {"lightmap and reflection probe in two stages",
            {PassWith({PerDraw()}, {}, {Tex("kelvo_SpecCube0", 0)}, {Tex("kelvo_Lightmap", 1)})},
            kBatchBuiltinTexturesAcrossStages},
        {"a per-material bool", {PassWith({PerDraw(), Buffer("KelvoPerMaterial", 16, {Vec("_Gloss", 0, 2, 1)})}, {})},
            kBatchPerMaterialUnsupportedType},
        {"per-material sizes differ",
            {PassWith({PerDraw(), perMaterial}, {}), PassWith({PerDraw(), Buffer("KelvoPerMaterial", 64, {})}, {})},
            kBatchPerMaterialSizesDiffer},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Shader* shader = MakeShader("Test/Batch", MaterialProperties(), c.passes);
        const RuntimeShader* form = shader->GetParsedShader();
        ASSERT_NE(nullptr, form);
        EXPECT_EQ(c.status, form->subShaders[0]->batchStatus);
        EXPECT_EQ(c.status == kBatchCompatible, shader->GetBatchRecord().batchCompatible);
    }
}

TEST_F(MaterialTest, PerMaterialLayoutIsSortedWithEachPropertyOnceAndTexturesShareSlots)
{
    const ConstantBuffer perMaterial = Buffer("KelvoPerMaterial", 32, {Vec("_Gloss", 16, 0, 1), Vec("_Color", 0)});
    Shader* shader = MakeShader("Test/Batch", MaterialProperties(),
        {PassWith({PerDraw(), perMaterial}, {perMaterial}, {Tex("_MainTex", 0)}, {Tex("_Detail", 1), Tex("_MainTex", 0)}),
            PassWith({PerDraw(), perMaterial}, {perMaterial}, {}, {Tex("_MainTex", 2)})});
    const ShaderBatchRecord& record = shader->GetBatchRecord();
    EXPECT_TRUE(record.batchCompatible);
    EXPECT_EQ(32, record.perMaterialBufferSize);
    ASSERT_EQ(2u, record.perMaterialLayout.size());
    EXPECT_LT(record.perMaterialLayout[0].propertyID, record.perMaterialLayout[1].propertyID);
    ASSERT_EQ(2, record.materialTextureCount);
    EXPECT_EQ(ShaderPropertyID("_MainTex"), record.materialTextures[0].propertyID);
    EXPECT_EQ(ShaderPropertyID("_Detail"), record.materialTextures[1].propertyID);
    const SubProgram* fragment = shader->GetParsedShader()->subShaders[0]->GetPass(0)->GetProgram(kProgramStageFragment)->GetSubProgram(0);
    ASSERT_EQ(2, fragment->GetBatchRecord().textureCount);
    EXPECT_EQ(1, fragment->GetBatchRecord().textures[0].materialSlot);
    EXPECT_EQ(0, fragment->GetBatchRecord().textures[1].materialSlot);
}

// A 65th material texture was written past the shader's table.
TEST_F(MaterialTest, MoreMaterialTexturesThanTheTableHoldsLeaveTheSubShaderUnanalysed)
{
    // Thirteen passes of five textures each: no program binds more than a device allows.
    std::vector<SerializedProperty> properties;
    std::vector<SerializedPass> passes;
    std::vector<std::string> names;
    for (int i = 0; i < 65; ++i)
        names.push_back("_Tex" + std::to_string(i));
    for (int p = 0; p < 13; ++p)
    {
        std::vector<TextureParameter> textures;
        for (int i = 0; i < 5; ++i)
        {
            const std::string& name = names[size_t(p * 5 + i)];
            properties.push_back(Property(name.c_str(), kSerializedPropertyTexture));
            textures.push_back(Tex(name.c_str(), i));
        }
        passes.push_back(PassWith({PerDraw()}, {}, {}, textures));
    }
    Shader* shader = MakeShader("Test/Batch", properties, passes);
    ASSERT_TRUE(shader->IsSupported());
    EXPECT_EQ(kBatchAnalysisIncomplete, shader->GetParsedShader()->subShaders[0]->batchStatus);
    EXPECT_EQ(64, shader->GetBatchRecord().materialTextureCount);
}

TEST_F(MaterialTest, AShaderWithoutRuntimeFormIsLeftUntouched)
{
    Shader* shader = objects.Make<Shader>();
    shader->GetBatchRecord().perMaterialBufferSize = 77;
    AnalyzeBatchCompatibility(*shader);
    EXPECT_EQ(77, shader->GetBatchRecord().perMaterialBufferSize);
}
