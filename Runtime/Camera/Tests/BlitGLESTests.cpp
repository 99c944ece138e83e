// Blits on Mesa (pixels read back from the render textures) and, on the journal device with a
// fake XR device, the stereo paths and the state every blit puts back.
#include <gtest/gtest.h>

#include <string>
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Tests/BlitTestSupport.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

using namespace BlitTesting;

namespace BlitGLESTestsDetail
{
const Vector2f kOne(1.0f, 1.0f);
const Vector2f kZero(0.0f, 0.0f);

// Texel (x, y) of the 4 x 4 source as the GPU holds it.
uint32_t SourceTexel(int32_t x, int32_t y)
{
    const int i = y * 4 + x;
    return uint32_t(16 * i) | uint32_t(255 - 16 * i) << 8 | uint32_t(7 * i) << 16 | 0xFF000000u;
}

// An XR device that renders eye textures over the whole texture.
class FakeXRDevice : public IVRDevice
{
public:
    bool IsActive() const override { return true; }
    bool RendersEyeTextures() const override { return true; }
    Rectf GetEyeTextureViewportRect() const override { return Rectf(0.0f, 0.0f, 1.0f, 1.0f); }
};

struct XRDeviceScope
{
    explicit XRDeviceScope(IVRDevice* device) : previous(GetIVRDevice()) { SetIVRDevice(device); }
    ~XRDeviceScope() { SetIVRDevice(previous); }
    IVRDevice* previous;
};

// The "_MainTex_ST" of every sheet the device received, in order.
std::vector<Vector4f> MainTexST(const KelvoTesting::JournalGfxDevice& device)
{
    std::vector<Vector4f> out;
    for (const std::vector<uint8_t>& flat : device.CopiedProperties())
    {
        ShaderPropertySheet sheet(kMemTempAlloc);
        if (!sheet.ReadFlat(flat.data(), flat.size()))
            continue;
        const int32_t index = sheet.FindVector(ShaderPropertyID("_MainTex_ST"));
        if (index >= 0)
            out.push_back(sheet.GetVector(index));
    }
    return out;
}
}

using namespace BlitGLESTestsDetail;

TEST(BlitGLES, ACopyReadsBackByteForByteAndAFlippedSourceComesOutFlipped)
{
    KELVO_REQUIRE_GL();
    MesaBlit mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    BlitShaders shaders(mesa.objects);
    Texture2D* source = MakeSource(mesa.objects);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(SourceTexel(x, y), Texel(mesa.fixture, source->GetTextureID(), x, y));
    for (bool flipped : {false, true})
    {
        SCOPED_TRACE(flipped ? "flipped" : "upright");
        const Vector2f texel = source->GetTexelSize();
        source->SetTexelSize(texel.x, flipped ? -std::abs(texel.y) : std::abs(texel.y));
        RenderTexture* target = mesa.Target();
        LogCapture log;
        Blit(GetGlobalShaderState(), source, target, 0, kOne, kZero, kBlitSetRenderTarget);
        EXPECT_TRUE(log.Messages().empty());
        ASSERT_TRUE(target->IsCreated());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(SourceTexel(x, flipped ? 3 - y : y), Texel(mesa.fixture, target->GetTextureID(), x, y))
                    << x << "," << y;
    }
}

TEST(BlitGLES, SourceEqualToDestinationDrawsAndLogsNothing)
{
    KELVO_REQUIRE_GL();
    MesaBlit mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    BlitShaders shaders(mesa.objects);
    RenderTexture* target = mesa.Target();
    LogCapture log;
    Blit(GetGlobalShaderState(), target, target, 0, kOne, kZero, kBlitSetRenderTarget);
    Blit(GetGlobalShaderState(), nullptr, nullptr, 0, kOne, kZero, kBlitSetRenderTarget);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_FALSE(target->IsCreated());
}

TEST(BlitGLES, ADepthSourceUsesTheDepthCopyShader)
{
    KELVO_REQUIRE_GL();
    MesaBlit mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    BlitShaders shaders(mesa.objects);
    // The depth copy draws green here, so the pixels tell which shader drew.
    Shader* depthCopy = shaders.Add("Hidden/BlitCopyDepth", {GlslPass(SolidProgram("0.0, 1.0, 0.0, 1.0"))});
    RenderTexture* depth = mesa.Target();
    depth->SetColorFormat(kRTFormatDepth);
    RenderTexture* target = mesa.Target();
    Blit(GetGlobalShaderState(), depth, target, 0, kOne, kZero, kBlitSetRenderTarget);
    ASSERT_NE(nullptr, GetBlitMaterial(kBlitShaderCopyDepth));
    EXPECT_EQ(depthCopy, GetBlitMaterial(kBlitShaderCopyDepth)->GetShader());
    EXPECT_EQ(0xFF00FF00u, Texel(mesa.fixture, target->GetTextureID(), 1, 1));
}

TEST(BlitGLES, AMissingShaderIsReportedAndLookedForAgain)
{
    SettingsTests::ObjectHolder objects;
    BlitShaders shaders(objects, BlitShaders::kNoShaders);
    LogCapture log;
    EXPECT_EQ(nullptr, GetBlitMaterial(kBlitShaderCopy));
    EXPECT_EQ(1, log.CountContaining("Unable to blit. Shader is not yet initialized!"));
    Shader* copy = shaders.Add("Hidden/BlitCopy", {GlslPass(CopyProgram())});
    Material* material = GetBlitMaterial(kBlitShaderCopy);
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(copy, material->GetShader());
    EXPECT_EQ(61u, material->GetHideFlags());
    EXPECT_EQ(material, GetBlitMaterial(kBlitShaderCopy));
    EXPECT_EQ(1, log.CountContaining("Unable to blit."));
}

TEST(BlitGLES, PassNumbersOutsideTheShaderAreRefusedAndMinusOneDrawsAllPasses)
{
    KELVO_REQUIRE_GL();
    MesaBlit mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    BlitShaders shaders(mesa.objects);
    // Pass 0 writes red, pass 1 adds green: both passes give yellow.
    SerializedPass additive = GlslPass(SolidProgram("0.0, 1.0, 0.0, 1.0"), "B");
    additive.m_State.rtBlend[0].srcBlend.val = 1.0f;
    additive.m_State.rtBlend[0].destBlend.val = 1.0f;
    Shader* shader = MakeShader(mesa.objects, "Test/TwoPasses", {GlslPass(SolidProgram("1.0, 0.0, 0.0, 1.0"), "A"), additive});
    Material* material = Material::CreateFromShader(shader, 0);
    material->SetName("Two");
    RenderTexture* target = mesa.Target();
    ASSERT_TRUE(target->Create());
    RenderTexture::SetActive(target);
    mesa.fixture.device->Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    LogCapture log;
    BlitWithMaterial(GetGlobalShaderState(), nullptr, target, 0, material, 3, kBlitSetRenderTarget, -1, kOne, kZero);
    EXPECT_EQ(1, log.CountContaining("Invalid pass number (3) for Graphics.Blit (Material \"Two\" with 2 passes)"));
    EXPECT_EQ(0xFFFF0000u, Texel(mesa.fixture, target->GetTextureID(), 1, 1));
    BlitWithMaterial(GetGlobalShaderState(), nullptr, target, 0, material, -1, kBlitSetRenderTarget, -1, kOne, kZero);
    EXPECT_EQ(0xFF00FFFFu, Texel(mesa.fixture, target->GetTextureID(), 1, 1));
    BlitWithMaterial(GetGlobalShaderState(), nullptr, target, 0, material, 0, kBlitSetRenderTarget, -1, kOne, kZero);
    EXPECT_EQ(0xFF0000FFu, Texel(mesa.fixture, target->GetTextureID(), 1, 1));
    Object::DestroyAndFree(material);
}

TEST(BlitGLES, NoSourceCopiesTheActiveTarget)
{
    KELVO_REQUIRE_GL();
    MesaBlit mesa;
    ASSERT_NE(nullptr, mesa.fixture.device);
    BlitShaders shaders(mesa.objects);
    RenderTexture* active = mesa.Target();
    ASSERT_TRUE(active->Create());
    RenderTexture::SetActive(active);
    mesa.fixture.device->Clear(1, ColorRGBAf(1, 0, 1, 1), 1.0f, 0);
    RenderTexture* copy = mesa.Target();
    Blit(GetGlobalShaderState(), nullptr, copy, 0, kOne, kZero, kBlitNone);
    EXPECT_EQ(0xFFFF00FFu, Texel(mesa.fixture, copy->GetTextureID(), 2, 2));
}

class BlitJournal : public ::testing::Test
{
protected:
    BlitJournal() : error(objects), shaders(objects, BlitShaders::kAnyDevicePrograms)
    {
        device.device.programChannelMask = 1 | 16;
        device.device.keepCopiedProperties = true;
    }
    ~BlitJournal() override { RenderTexture::SetActive(nullptr, 0, -1, 0, RenderTexture::kActiveNoResolve); }

    RenderTexture* EyeTarget(int32_t volumeDepth)
    {
        RenderTexture* texture = objects.Make<RenderTexture>();
        texture->SetWidth(8);
        texture->SetHeight(4);
        texture->SetVRUsage(2);
        if (volumeDepth > 1)
        {
            texture->SetDimension(kTexDimension2DArray);
            texture->SetVolumeDepth(volumeDepth);
        }
        return texture;
    }

    RuntimeShaderFixture::ShaderDevice device;
    CommandBufferTesting::RenderableCaps renderable;
    SettingsTests::ObjectHolder objects;
    RuntimeShaderFixture::ErrorShaderScope error;
    BlitShaders shaders;
    FakeXRDevice xr;
};

TEST_F(BlitJournal, ATwoEyeDestinationIsDrawnPerEyeOrInstancedAndEverythingComesBack)
{
    XRDeviceScope scope(&xr);
    ShaderPassContext state;
    state.keywords.Enable(3);
    const ShaderKeywordSet keywords = state.keywords;
    device.device.SetStereoActiveEye(3);
    device.device.SetWireframe(true);
    Matrix4x4f view;
    view.SetIdentity();
    view.m_Data[12] = 4.0f;
    device.device.SetViewMatrix(view);
    const struct
    {
        int32_t volumeDepth;
        int draws;
        int32_t mode;
    } cases[] = {{1, 2, 1}, {2, 1, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.volumeDepth);
        RenderTexture* source = EyeTarget(c.volumeDepth);
        RenderTexture* target = EyeTarget(c.volumeDepth);
        device.device.ClearJournal();
        const size_t before = device.device.CopiedProperties().size();
        Blit(state, source, target, 0, kOne, kZero, kBlitSetRenderTarget);
        EXPECT_EQ(size_t(c.draws), device.device.CopiedProperties().size() - before);
        EXPECT_EQ(1, device.device.Count("SetSinglePassStereo " + std::to_string(c.mode)));
        EXPECT_EQ(1, device.device.Count("SetSinglePassStereo 0"));
        EXPECT_TRUE(keywords == state.keywords);
        EXPECT_EQ(0, device.device.GetStereoMode());
        EXPECT_EQ(3, device.device.GetStereoActiveEye());
        EXPECT_TRUE(device.device.GetWireframe());
        EXPECT_EQ(4.0f, device.device.GetViewMatrix().m_Data[12]);
    }
}

TEST_F(BlitJournal, AnEyeTextureSourceGetsEachEyesHalfAsScaleAndOffset)
{
    XRDeviceScope scope(&xr);
    ShaderPassContext state;
    RenderTexture* source = EyeTarget(1);
    RenderTexture* target = EyeTarget(1);
    const size_t before = device.device.CopiedProperties().size();
    Blit(state, source, target, 0, kOne, kZero, kBlitSetRenderTarget);
    std::vector<Vector4f> st = MainTexST(device.device);
    st.erase(st.begin(), st.begin() + std::min(before, st.size()));
    ASSERT_EQ(2u, st.size());
    EXPECT_EQ(Vector4f(0.5f, 1.0f, 0.0f, 0.0f), st[0]);
    EXPECT_EQ(Vector4f(0.5f, 1.0f, 0.5f, 0.0f), st[1]);
}

TEST_F(BlitJournal, ArraySliceRectanglesBindTheDepthSurfaceAndNegativeSlicesInstance)
{
    ShaderPassContext& state = GetGlobalShaderState();
    RenderTexture* source = objects.Make<RenderTexture>();
    source->SetWidth(4);
    source->SetHeight(4);
    source->SetDimension(kTexDimension2DArray);
    source->SetVolumeDepth(2);
    ASSERT_TRUE(source->Create());
    RenderTexture* target = objects.Make<RenderTexture>();
    target->SetWidth(4);
    target->SetHeight(4);
    BlitRectWithBuiltinShader(source, kZero, kOne, target, kZero, kOne, false, kBlitShaderTexArraySliceToDepth, 1.0f, 0.0f);
    Material* material = GetBlitMaterial(kBlitShaderTexArraySliceToDepth);
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(1.0f, material->GetFloat(ShaderPropertyID("_ArraySliceIndex")));
    // Unbound after the draw; the depth-surface id was what the pass read.
    EXPECT_EQ(nullptr, material->GetTexture(ShaderPropertyID("_MainTex")));
    device.device.ClearJournal();
    BlitRectWithBuiltinShader(source, kZero, kOne, target, kZero, kOne, false, kBlitShaderTexArraySlice, 0.0f, -1.0f);
    EXPECT_EQ(1, device.device.Count("SetSinglePassStereo 2"));
    EXPECT_EQ(1, device.device.Count("SetSinglePassStereo 0"));
    EXPECT_FALSE(state.keywords.IsEnabled(29));
}
