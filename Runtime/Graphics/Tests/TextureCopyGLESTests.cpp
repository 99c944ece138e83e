// Texture copies, conversions and custom render texture updates on the OpenGL ES device over
// Mesa: what the device holds afterwards reads back through framebuffers.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include "Runtime/GfxDevice/opengles/TextureUnitsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/CustomRenderTexture.h"
#include "Runtime/Graphics/CustomRenderTextureManager.h"
#include "Runtime/Graphics/ProceduralDraws.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureBlitter.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/RuntimeShaderFixture.h"
#include "Runtime/Testing/InstalledGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace TextureCopyGLESTestsDetail
{
using namespace TextureTests;

// A full-target triangle sampling _MainTex.
const char* const kBlitProgram =
    "#version 300 es\n#ifdef VERTEX\nout highp vec2 uv;\n"
    "void main() { vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)); uv = p;\n"
    "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n#endif\n"
    "#ifdef FRAGMENT\nprecision mediump float;\nuniform mediump sampler2D _MainTex;\nin highp vec2 uv;\n"
    "layout(location = 0) out mediump vec4 SV_Target0;\nvoid main() { SV_Target0 = texture(_MainTex, uv); }\n#endif\n";

// Custom render texture zones: six vertices per zone around its normalised centre, red.
const char* const kZoneProgram =
    "#version 300 es\n#ifdef VERTEX\nuniform highp vec4 CustomRenderTextureCenters[16];\n"
    "uniform highp vec4 CustomRenderTextureSizesAndRotations[16];\n"
    "void main() { int zone = gl_VertexID / 6; int corner = gl_VertexID - zone * 6;\n"
    "  vec2 c[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));\n"
    "  vec2 p = CustomRenderTextureCenters[zone].xy + 0.5 * c[corner] * CustomRenderTextureSizesAndRotations[zone].xy;\n"
    "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n#endif\n"
    "#ifdef FRAGMENT\nprecision mediump float;\nlayout(location = 0) out mediump vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vec4(1.0, 0.0, 0.0, 1.0); }\n#endif\n";

// One GLSL ES 3 pass drawing over whatever is there.
Shader* MakeShader(ObjectHolder& objects, const char* name, const char* code)
{
    using namespace RuntimeShaderFixture;
    SerializedPass pass = Pass("P");
    pass.m_State.zTest.val = 8.0f;
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = 0.0f;
    for (SerializedProgram* program : {&pass.progVertex, &pass.progFragment})
        program->m_SubPrograms = {Variant(code, {}, 4)};
    Shader* shader = objects.Make<Shader>();
    shader->GetOrCreateParsedForm() = ParsedShader(name, {SubShaderOf({pass})});
    shader->OnAfterLoad(kAfterLoadFromFile);
    return shader;
}

// The test's blit: the source drawn over the destination by the engine's material path.
struct MesaBlitter : TextureBlitter
{
    explicit MesaBlitter(Material* material) : material(material) {}
    void Blit(ShaderPassContext& state, Texture* source, RenderTexture* destination) override
    {
        RenderTexture::SetActive(destination);
        material->SetTexture(ShaderPropertyID("_MainTex"), source);
        if (material->SetPass(0, state, 0, 0) != -1)
            DrawProcedural(kPrimitiveTriangles, 3, 1);
    }
    void BlitCubeFace(ShaderPassContext&, Texture*, RenderTexture*, int32_t) override {}
    void BlitWithMaterial(ShaderPassContext&, Texture*, RenderTexture*, Material*, int32_t, int32_t) override {}
    Material* material;
};

struct Mesa
{
    Mesa() : fixture(32, 32), installed(fixture.device.get()) {}
    ~Mesa() { RenderTexture::SetActive(nullptr, 0, -1, 0, RenderTexture::kActiveNoResolve); }
    uint32_t Texel(TextureID texture, int32_t layer, int32_t x, int32_t y)
    {
        const TextureRecordGLES* record = GetTextureRecord(texture);
        EXPECT_NE(nullptr, record);
        return record == nullptr
            ? 0
            : KelvoTesting::ReadTexel(fixture.device->GetApiLayer(), record->name, record->target, layer, 0, x, y);
    }
    KelvoTesting::GLESDeviceFixture fixture;
    KelvoTesting::InstalledGfxDevice installed;
    ObjectHolder objects;
};

uint32_t CpuTexel(const uint8_t* rgba, int32_t width, int32_t x, int32_t y)
{
    uint32_t texel = 0;
    std::memcpy(&texel, rgba + (y * width + x) * 4, 4);
    return texel;
}

void Number(uint8_t* bytes, size_t count, uint8_t seed)
{
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(seed + i * 7);
}
}
using namespace TextureCopyGLESTestsDetail;

TEST(TextureCopyGLES, WholeSliceFaceAndRegionCopiesReadBackAsTheSource)
{
    KELVO_REQUIRE_GL();
    Mesa mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);

    Texture2D* a = MakeNumbered(mesa.objects, 8, 8, false);
    Texture2D* b = mesa.objects.Make<Texture2D>();
    ASSERT_TRUE(b->InitTexture(8, 8, kTexFormatRGBA32, 0));
    a->UploadTexture();
    b->UploadTexture();
    ASSERT_TRUE(CopyTexture(a, b));
    const uint8_t* pixels = a->GetTextureData()->GetMipData(0, 0);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{5, 3}, std::pair{7, 7}})
        EXPECT_EQ(CpuTexel(pixels, 8, x, y), mesa.Texel(b->GetTextureID(), 0, x, y)) << x << "," << y;

    // A region: source (1, 2) 3 x 4 lands at (4, 3); outside it the old texels stay.
    Texture2D* c = mesa.objects.Make<Texture2D>();
    ASSERT_TRUE(c->InitTexture(8, 8, kTexFormatRGBA32, 0));
    std::memset(c->GetTextureData()->m_Data.data(), 0, c->GetTextureData()->m_Data.size());
    c->UploadTexture();
    ASSERT_TRUE(CopyTexture(a, 0, 0, 1, 2, 3, 4, c, 0, 0, 4, 3));
    EXPECT_EQ(CpuTexel(pixels, 8, 1, 2), mesa.Texel(c->GetTextureID(), 0, 4, 3));
    EXPECT_EQ(CpuTexel(pixels, 8, 3, 5), mesa.Texel(c->GetTextureID(), 0, 6, 6));
    EXPECT_EQ(0u, mesa.Texel(c->GetTextureID(), 0, 3, 3));
    EXPECT_EQ(0u, mesa.Texel(c->GetTextureID(), 0, 7, 3));
    // The CPU copy matches what the device holds.
    EXPECT_EQ(CpuTexel(pixels, 8, 3, 5), CpuTexel(c->GetTextureData()->GetMipData(0, 0), 8, 6, 6));

    // Slice 1 of one array into slice 0 of another.
    Texture2DArray* sourceArray = mesa.objects.Make<Texture2DArray>();
    Texture2DArray* destinationArray = mesa.objects.Make<Texture2DArray>();
    ASSERT_TRUE(sourceArray->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    ASSERT_TRUE(destinationArray->InitTexture(4, 4, 2, kTexFormatRGBA32, false));
    Number(sourceArray->GetImageDataForEditing(), sourceArray->GetDataSize(), 3);
    sourceArray->Apply(false);
    destinationArray->Apply(false);
    ASSERT_TRUE(CopyTexture(sourceArray, 1, destinationArray, 0));
    const uint8_t* slice1 = sourceArray->GetImageData() + sourceArray->GetSliceSize();
    EXPECT_EQ(CpuTexel(slice1, 4, 2, 1), mesa.Texel(destinationArray->GetTextureID(), 0, 2, 1));
    EXPECT_EQ(CpuTexel(slice1, 4, 3, 3), mesa.Texel(destinationArray->GetTextureID(), 0, 3, 3));

    // Face 3 of one cube into face 0 of another.
    Cubemap* sourceCube = mesa.objects.Make<Cubemap>();
    Cubemap* destinationCube = mesa.objects.Make<Cubemap>();
    ASSERT_TRUE(sourceCube->InitTexture(4, 4, kTexFormatRGBA32, 0));
    ASSERT_TRUE(destinationCube->InitTexture(4, 4, kTexFormatRGBA32, 0));
    Number(sourceCube->GetTextureData()->m_Data.data(), sourceCube->GetTextureData()->m_Data.size(), 11);
    sourceCube->UploadTexture();
    destinationCube->UploadTexture();
    ASSERT_TRUE(CopyTexture(sourceCube, 3, 0, destinationCube, 0, 0));
    const uint8_t* face3 = sourceCube->GetTextureData()->GetMipData(3, 0);
    EXPECT_EQ(CpuTexel(face3, 4, 1, 2), mesa.Texel(destinationCube->GetTextureID(), 0, 1, 2));
    EXPECT_EQ(CpuTexel(face3, 4, 3, 0), mesa.Texel(destinationCube->GetTextureID(), 0, 3, 0));
}

TEST(TextureCopyGLES, ConvertingRGBA32IntoRGB565ReadsBackConverted)
{
    KELVO_REQUIRE_GL();
    Mesa mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    CapsScope caps;
    caps.caps().copyTextureSupport |= kCopyTextureSupportRTToTexture;
    CreateGlobalShaderProperties();
    Material* material =
        Material::CreateFromShader(MakeShader(mesa.objects, "Test/Blit", kBlitProgram), 0);
    MesaBlitter blitter(material);
    std::optional<BlitterScope> installed(&blitter);

    // Colours 565 holds exactly: 132 is 16/31 of 255, 130 is 32/63.
    Texture2D* source = mesa.objects.Make<Texture2D>();
    ASSERT_TRUE(source->InitTexture(8, 8, kTexFormatRGBA32, 0));
    uint8_t* pixels = source->GetTextureData()->m_Data.data();
    for (int32_t i = 0; i < 64; ++i)
    {
        const uint8_t left[4] = {132, 130, 255, 255}, right[4] = {0, 255, 0, 255};
        std::memcpy(pixels + i * 4, (i % 8) < 4 ? left : right, 4);
    }
    source->UploadTexture();
    Texture2D* destination = mesa.objects.Make<Texture2D>();
    ASSERT_TRUE(destination->InitTexture(8, 8, kTexFormatRGB565, 0));
    destination->UploadTexture();
    GetGfxDevice().SetSRGBWrite(false);
    const bool converted = ConvertTexture(source, 0, destination, 0);
    installed.reset(); // before the material goes
    ASSERT_TRUE(converted);
    EXPECT_EQ(0xFFFF8284u, mesa.Texel(destination->GetTextureID(), 0, 1, 5));
    EXPECT_EQ(0xFF00FF00u, mesa.Texel(destination->GetTextureID(), 0, 6, 2));
    EXPECT_FALSE(GetGfxDevice().GetSRGBWrite());
    EXPECT_EQ(0u, GetRenderBufferManager().GetTextures().GetInUseCount());
    GetRenderBufferManager().GetTextures().Cleanup();
    Object::DestroyAndFree(material);
}

TEST(CustomRenderTextureGLES, ATwoZoneUpdateChangesOnlyTheZones)
{
    KELVO_REQUIRE_GL();
    Mesa mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    CreateGlobalShaderProperties();
    const bool ownManager = GetCustomRenderTextureManager() == nullptr;
    CreateCustomRenderTextureManager();
    Material* material = Material::CreateFromShader(MakeShader(mesa.objects, "Test/Zones", kZoneProgram), 0);
    CustomRenderTexture* texture = mesa.objects.Make<CustomRenderTexture>();
    texture->SetWidth(64);
    texture->SetHeight(64);
    texture->SetMaterial(material);
    texture->SetInitColor(ColorRGBAf(0, 0, 1, 1));
    texture->SetInitializationMode(CustomRenderTexture::kModeOnLoad);
    texture->SetUpdateMode(CustomRenderTexture::kModeOnLoad);
    CustomRenderTexture::UpdateZoneInfo zones[2];
    zones[0].updateZoneCenter = Vector3f(0.25f, 0.5f, 0.5f);
    zones[0].updateZoneSize = Vector3f(0.25f, 0.25f, 1.0f);
    zones[1].updateZoneCenter = Vector3f(0.75f, 0.5f, 0.5f);
    zones[1].updateZoneSize = Vector3f(0.25f, 0.25f, 1.0f);
    texture->SetUpdateZones(zones, 2);
    texture->OnAfterLoad(kAfterLoadCreatedByCode);
    ASSERT_TRUE(GetCustomRenderTextureManager()->IsRegistered(texture));
    GetCustomRenderTextureManager()->Update(false, 1, 0.0f);
    EXPECT_EQ(1, texture->GetUpdateCount());

    constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u;
    const struct
    {
        int32_t x, y;
        uint32_t expected;
    } texels[] = {{16, 32, kRed}, {9, 25, kRed}, {22, 38, kRed}, {48, 32, kRed}, {32, 32, kBlue}, {7, 32, kBlue},
        {16, 20, kBlue}, {48, 44, kBlue}, {2, 2, kBlue}, {61, 61, kBlue}};
    for (const auto& t : texels)
        EXPECT_EQ(t.expected, mesa.Texel(texture->GetTextureID(), 0, t.x, t.y)) << t.x << "," << t.y;
    if (ownManager)
        DestroyCustomRenderTextureManager();
    Object::DestroyAndFree(material);
}
