#include "Runtime/Camera/Blit.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixHelpers.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTargetEntry.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace BlitDetail
{
const char* const kShaderNames[kBlitShaderCount] = {
    "Hidden/BlitCopy",
    "Hidden/VR/BlitTexArraySlice",
    "Hidden/BlitCopyDepth",
    "Hidden/ConvertTexture",
    "Hidden/BlitToDepth",
    "Hidden/BlitToDepth_MSAA",
    "Hidden/VR/BlitTexArraySliceToDepth",
    "Hidden/VR/BlitTexArraySliceToDepth_MSAA",
};

// Built-in keyword indices the blits switch.
constexpr int32_t kKeywordSinglePassStereo = 27;
constexpr int32_t kKeywordStereoInstancing = 29;
constexpr int32_t kKeywordStereoMultiview = 30;
// XR usage of a render texture holding both eyes.
constexpr int32_t kXRUsageTwoEyes = 2;
// Immediate-mode primitive kind of a quad.
constexpr int32_t kImmediateQuads = 2;
// Surface flag the image effects set on multisampled surfaces.
constexpr uint32_t kSurfaceFlagImageEffects = 4;

Material* g_Materials[kBlitShaderCount] = {};
TexturePropertyName g_MainTex;
int32_t g_CameraDepthST[4] = {-1, -1, -1, -1};
int32_t g_ArraySliceIndex = -1;

void ClearCache(void*)
{
    ClearBlitMaterialCache();
}

StaticInitializeAndCleanup g_Registration(nullptr, &ClearCache, 0);

int32_t KeywordOfMode(int32_t mode)
{
    switch (mode)
    {
        case kStereoModeSideBySide: return kKeywordSinglePassStereo;
        case kStereoModeInstanced: return kKeywordStereoInstancing;
        case kStereoModeMultiview: return kKeywordStereoMultiview;
        default: return -1;
    }
}

void SetModeKeyword(ShaderKeywordSet& keywords, int32_t mode, bool on)
{
    const int32_t keyword = KeywordOfMode(mode);
    if (keyword < 0)
        return;
    if (on)
        keywords.Enable(keyword);
    else
        keywords.Disable(keyword);
}

int32_t XRUsageOf(const Texture* texture)
{
    const RenderTexture* rt = dynamic_cast<const RenderTexture*>(texture);
    return rt != nullptr ? rt->GetVRUsage() : 0;
}

Matrix4x4f UnitOrtho()
{
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    return ortho;
}

// Wireframe off for the blit, back as it was afterwards.
class WireframeRestore
{
public:
    explicit WireframeRestore(GfxDevice& device) : m_Device(device), m_Saved(device.GetWireframe())
    {
        device.SetWireframe(false);
    }
    ~WireframeRestore() { m_Device.SetWireframe(m_Saved); }
    WireframeRestore(const WireframeRestore&) = delete;
    WireframeRestore& operator=(const WireframeRestore&) = delete;

private:
    GfxDevice& m_Device;
    bool m_Saved;
};

// Puts a two-eye destination in a single-pass mode for the blit (double-wide for one slice,
// instancing for two), or takes a device in a single-pass mode out of it, and restores the
// device's mode, eye, stereo matrices and the mode keywords when it closes.
class StereoBlitScope
{
public:
    StereoBlitScope(GfxDevice& device, ShaderPassContext& state, RenderTexture* destination)
        : m_Device(device), m_State(state), m_PreviousMode(device.GetStereoMode()),
          m_SavedEye(device.GetStereoActiveEye())
    {
        if (destination != nullptr && destination->GetVRUsage() == kXRUsageTwoEyes)
        {
            device.SaveStereoMatrices();
            m_Mode = destination->GetDescriptor().volumeDepth < 2 ? kStereoModeSideBySide : kStereoModeInstanced;
            device.SetSinglePassStereo(m_Mode);
            SetModeKeyword(state.keywords, m_PreviousMode, false);
            SetModeKeyword(state.keywords, m_Mode, true);
        }
        else if (m_PreviousMode != kStereoModeOff)
            device.SetSinglePassStereo(kStereoModeOff);
        SetupMatrices();
    }
    ~StereoBlitScope()
    {
        if (m_Mode != kStereoModeOff)
        {
            m_Device.RestoreStereoMatrices();
            m_Device.SetStereoActiveEye(m_SavedEye);
            SetModeKeyword(m_State.keywords, m_Mode, false);
            SetModeKeyword(m_State.keywords, m_PreviousMode, true);
        }
        if (m_Mode != m_PreviousMode)
            m_Device.SetSinglePassStereo(m_PreviousMode);
    }
    StereoBlitScope(const StereoBlitScope&) = delete;
    StereoBlitScope& operator=(const StereoBlitScope&) = delete;

    int32_t GetMode() const { return m_Mode; }
    GfxDevice& GetDevice() const { return m_Device; }

private:
    void SetupMatrices()
    {
        const Matrix4x4f ortho = UnitOrtho();
        Matrix4x4f identity;
        identity.SetIdentity();
        if (m_Mode == kStereoModeOff)
        {
            m_Device.SetProjectionMatrix(ortho);
            m_Device.SetViewMatrix(identity);
            return;
        }
        m_Device.SetWorldMatrix(identity);
        const bool invert = m_Device.GetInvertProjectionMatrix();
        IVRDevice* vr = GetIVRDevice();
        if (vr != nullptr && (vr->GetEyeTextureDesc().flags & VREyeTextureDesc::kFlagFlipped) == 0)
            m_Device.SetInvertProjectionMatrix(false);
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            m_Device.SetStereoMatrix(eye, kStereoMatrixProjection, ortho);
            m_Device.SetStereoMatrix(eye, kStereoMatrixView, identity);
        }
        m_Device.SetInvertProjectionMatrix(invert);
    }

    GfxDevice& m_Device;
    ShaderPassContext& m_State;
    int32_t m_Mode = kStereoModeOff;
    int32_t m_PreviousMode;
    int32_t m_SavedEye;
};

// The destination's surfaces (created when needed), else the back buffer's, bound as the one
// colour target.
void BindBlitDestination(GfxDevice& device, RenderTexture* destination, int32_t depthSlice, int32_t cubeFace,
    uint32_t flags)
{
    RenderSurfaceHandle color = device.GetBackBufferColorSurface();
    RenderSurfaceHandle depth = device.GetBackBufferDepthSurface();
    int32_t slice = 0;
    RenderTexture* owner = nullptr;
    if (destination != nullptr && destination->Create())
    {
        color = destination->GetColorSurface();
        depth = destination->GetDepthSurface();
        owner = destination;
        const int32_t dimension = destination->GetDimension();
        if (dimension == kTexDimension2DArray || dimension == kTexDimension3D || dimension == kTexDimensionCubeArray)
            slice = depthSlice;
    }
    RenderTexture::SetActiveSurfaces(1, &color, depth, owner, 0, cubeFace, slice, flags);
}

void SetBlitDestination(GfxDevice& device, RenderTexture* destination, int32_t depthSlice, uint32_t options,
    int32_t cubeFace)
{
    bool bind = (options & kBlitSetRenderTarget) != 0;
    uint32_t flags = 0;
    const RenderTexture* active = RenderTexture::GetActive(0);
    if (active != nullptr && active->GetAntiAliasing() > 1)
    {
        bind = true;
        flags = RenderTexture::kActiveResolveAlways;
    }
    // The device keeps its binding across draws, so an unasked rebind is never needed.
    if (!bind)
        return;
    if (options & kBlitKeepViewport)
        flags |= RenderTexture::kActiveKeepViewport;
    BindBlitDestination(device, destination, depthSlice, cubeFace, flags);
}

void SetSheetTexture(ShaderPropertySheet& sheet, const TexturePropertyName& name, Texture* texture)
{
    sheet.GetOrAddTextureProperty(name);
    sheet.SetTextureByID(name.name, texture != nullptr ? texture->GetTextureID() : 0,
        texture != nullptr ? texture->GetDimension() : kTexDimension2D, XRUsageOf(texture));
}

struct EyeSetup
{
    const ShaderPropertySheet* materialSheet;
    ShaderPropertySheet* temporary;
    bool setMainTextureST;
    Vector2f scale;
    Vector2f offset;
    bool sourceIsEyeTexture;
};

void SetupBlitEyeProperties(const StereoBlitScope& scope, int32_t eye, const EyeSetup& setup)
{
    Vector4f e(1.0f, 1.0f, 0.0f, 0.0f);
    IVRDevice* vr = GetIVRDevice();
    if (vr != nullptr && vr->RendersEyeTextures())
    {
        const Rectf viewport = vr->GetEyeTextureViewportRect();
        e = Vector4f(viewport.width, viewport.height, viewport.x, viewport.y);
        if (scope.GetMode() == kStereoModeSideBySide)
        {
            scope.GetDevice().SetStereoActiveEye(eye == 0 ? 1 << 1 : 1 << 2);
            e.x *= 0.5f;
            e.z = 0.5f * float(eye) + viewport.x;
        }
    }
    ShaderPropertySheet& temporary = *setup.temporary;
    if (setup.setMainTextureST)
    {
        Vector4f st(setup.scale.x, setup.scale.y, setup.offset.x, setup.offset.y);
        if (setup.sourceIsEyeTexture)
            st = Vector4f(setup.scale.x * e.x, setup.scale.y * e.y, setup.offset.x * e.x + e.z,
                setup.offset.y * e.y + e.w);
        temporary.SetVector(g_MainTex.scaleOffset, st);
    }
    if (setup.materialSheet != nullptr)
    {
        const ShaderPropertySheet& sheet = *setup.materialSheet;
        const int32_t vectorBegin = sheet.GetSectionBegin(kShaderPropVector);
        for (int32_t i = sheet.GetSectionBegin(kShaderPropTexture); i < sheet.GetSectionEnd(kShaderPropTexture); ++i)
        {
            const ShaderTextureValue& value = sheet.GetTexture(i);
            if (value.xrUsage != 0 && value.scaleOffsetIndex >= 0)
                temporary.SetVector(sheet.GetNameID(vectorBegin + value.scaleOffsetIndex), e);
        }
    }
    for (int32_t id : g_CameraDepthST)
        temporary.SetVector(id, e);
}

// The quad's texture rectangle: a padded texture samples its data part only.
struct BlitRect SourceRect(const Texture* source)
{
    struct BlitRect rect{0.0f, 0.0f, 1.0f, 1.0f};
    if (source != nullptr && source->GetLightmapFormat() == Texture::kTexUsageLightmapPadded && source->GetGLWidth() > 0 &&
        source->GetGLHeight() > 0)
    {
        rect.width = float(source->GetDataWidth()) / float(source->GetGLWidth());
        rect.height = float(source->GetDataHeight()) / float(source->GetGLHeight());
    }
    return rect;
}

bool IsDepthRenderTexture(const Texture* texture)
{
    const RenderTexture* rt = dynamic_cast<const RenderTexture*>(texture);
    return rt != nullptr && (rt->GetColorFormat() == kRTFormatDepth || rt->GetColorFormat() == kRTFormatShadowmap);
}

void CopyActiveTargetInto(RenderTexture& destination)
{
    Rectf region(0.0f, 0.0f, float(destination.GetWidth()), float(destination.GetHeight()));
    RenderManager* manager = GetRenderManagerPtr();
    if (Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr)
        region = camera->GetPixelRect();
    const RectInt pixels = RoundRectToPixels(region);
    int32_t x = pixels.x, y = pixels.y, width = pixels.width, height = pixels.height;
    destination.ClampRect(x, y, width, height);
    destination.GrabPixels(x, y, width, height);
}
}

void InitializeBlitPropertyNames()
{
    using namespace BlitDetail;
    if (g_MainTex.name != -1)
        return;
    g_MainTex.name = ShaderPropertyID("_MainTex");
    g_MainTex.scaleOffset = ShaderPropertyID("_MainTex_ST");
    g_MainTex.texelSize = ShaderPropertyID("_MainTex_TexelSize");
    g_MainTex.decode = ShaderPropertyID("_MainTex_HDR");
    const char* const depthNames[4] = {"_CameraDepthTexture_ST", "_CameraDepthNormalsTexture_ST",
        "_LastCameraDepthTexture_ST", "_LastCameraDepthNormalsTexture_ST"};
    for (int i = 0; i < 4; ++i)
        g_CameraDepthST[i] = ShaderPropertyID(depthNames[i]);
    g_ArraySliceIndex = ShaderPropertyID("_ArraySliceIndex");
}

Material* GetBlitMaterial(int32_t index)
{
    using namespace BlitDetail;
    if (index < 0 || index >= kBlitShaderCount)
        return nullptr;
    if (g_Materials[index] != nullptr)
        return g_Materials[index];
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kShaderNames[index]) : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to blit. Shader is not yet initialized!");
        return nullptr;
    }
    g_Materials[index] = Material::CreateFromShader(shader, Material::kDefaultMaterialHideFlags);
    return g_Materials[index];
}

Material* GetConvertTextureMaterial()
{
    return GetBlitMaterial(kBlitShaderConvertTexture);
}

void ClearBlitMaterialCache()
{
    for (Material*& material : BlitDetail::g_Materials)
        material = nullptr;
}

int32_t ApplyShaderPass(const SharedMaterialData& materialData, ShaderPassContext& state, Shader& shader, int32_t pass)
{
    const RuntimeShader* form = shader.GetParsedShader();
    if (form == nullptr || form->activeSubShader < 0 || size_t(form->activeSubShader) >= form->subShaders.size())
        return -1;
    const SubShader& subShader = *form->subShaders[size_t(form->activeSubShader)];
    if (pass < 0 || pass >= subShader.GetPassCount())
        return -1;
    ShaderPass& shaderPass = *subShader.GetPass(pass);
    if (shaderPass.GetKind() != kShaderPassNormal)
        return -1;
    return shaderPass.Apply(int32_t(materialData.stateKey), materialData.properties, state, &shader, nullptr, nullptr,
        nullptr);
}

void Blit(ShaderPassContext& state, Texture* source, RenderTexture* destination, int32_t depthSlice,
          const Vector2f& scale, const Vector2f& offset, uint32_t options)
{
    using namespace BlitDetail;
    InitializeBlitPropertyNames();
    if (source == nullptr && destination != nullptr)
    {
        CopyActiveTargetInto(*destination);
        return;
    }
    if (source == static_cast<Texture*>(destination))
        return;
    Material* material = GetBlitMaterial(IsDepthRenderTexture(source) ? kBlitShaderCopyDepth : kBlitShaderCopy);
    if (material != nullptr)
        BlitWithMaterial(state, source, destination, depthSlice, material, -1, options, -1, scale, offset);
}

void BlitWithMaterial(ShaderPassContext& state, Texture* source, RenderTexture* destination, int32_t depthSlice,
                      Material* material, int32_t pass, uint32_t options, int32_t cubeFace, const Vector2f& scale,
                      const Vector2f& offset)
{
    using namespace BlitDetail;
    InitializeBlitPropertyNames();
    if (material == nullptr)
        return;
    // Acquiring brings an out-of-date record up to date first.
    SharedMaterialData* data = material->AcquireSharedData();
    if (data == nullptr)
        return;
    Shader* shader = material->GetShader();
    if ((options & kBlitSetMainTexture) == 0 && data->properties != nullptr && data->properties->FindTexture(g_MainTex.name) >= 0)
        options |= kBlitSetMainTexture;
    BlitMaterialPasses(state, source, destination, depthSlice, *data, material->GetName(), shader, pass, options, cubeFace,
        scale, offset);
    data->Release();
}

void BlitMaterialPasses(ShaderPassContext& state, Texture* source, RenderTexture* destination, int32_t depthSlice,
    const SharedMaterialData& materialData, const char* materialName, Shader* shader, int32_t pass, uint32_t options,
    int32_t cubeFace, const Vector2f& scale, const Vector2f& offset)
{
    using namespace BlitDetail;
    InitializeBlitPropertyNames();
    const RuntimeShader* form = shader != nullptr ? shader->GetParsedShader() : nullptr;
    const bool hasSubShader =
        form != nullptr && form->activeSubShader >= 0 && size_t(form->activeSubShader) < form->subShaders.size();
    const int32_t passCount = hasSubShader ? form->subShaders[size_t(form->activeSubShader)]->GetPassCount() : 0;
    if (pass < -1 || pass >= passCount)
    {
        ErrorStringMsg("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass,
            materialName != nullptr ? materialName : "", passCount);
        return;
    }
    const int32_t firstPass = pass == -1 ? 0 : pass;
    const int32_t endPass = pass == -1 ? passCount : pass + 1;

    GfxDevice& device = GetGfxDevice();
    GfxDeviceMatrixSaver matrices(device);
    WireframeRestore wireframe(device);
    const ShaderKeywordSet savedKeywords = state.keywords;
    {
        StereoBlitScope scope(device, state, destination);
        SetBlitDestination(device, destination, depthSlice, options, cubeFace);
        const bool flip = source != nullptr && source->GetTexelSize().y < 0.0f;
        const struct BlitRect rect = SourceRect(source);
        for (int w = 0; w < 4; ++w)
            state.keywords.words[w] |= materialData.keywords.words[w];
        ShaderPropertySheet temporary(kMemTempAlloc);
        temporary.Reserve(8);
        temporary.ReserveValueBytes(160);
        if (options & kBlitSetMainTexture)
            SetSheetTexture(temporary, g_MainTex, source);
        const EyeSetup setup{materialData.properties, &temporary, (options & kBlitSetMainTexture) != 0, scale, offset,
            XRUsageOf(source) != 0};
        if (FillFullScreenQuad(device, flip, rect))
        {
            const int32_t eyes = scope.GetMode() == kStereoModeSideBySide ? 2 : 1;
            for (int32_t eye = 0; eye < eyes; ++eye)
            {
                SetupBlitEyeProperties(scope, eye, setup);
                for (int32_t p = firstPass; p < endPass; ++p)
                {
                    const int32_t channels = ApplyShaderPass(materialData, state, *shader, p);
                    if (channels == -1)
                        continue;
                    device.SetShaderPropertiesCopied(temporary);
                    DrawFullScreenQuad(device, uint32_t(channels));
                }
            }
        }
        // The scope sets its own mode keywords back as it closes; the merged ones go below.
    }
    state.keywords = savedKeywords;
}

void BlitRectWithBuiltinShader(Texture* source, const Vector2f& uvMin, const Vector2f& uvMax,
    RenderTexture* destination, const Vector2f& posMin, const Vector2f& posMax, bool flipV, int32_t shaderIndex,
    float arraySliceIndex, float depthSlice)
{
    using namespace BlitDetail;
    InitializeBlitPropertyNames();
    Material* material = GetBlitMaterial(shaderIndex);
    if (material == nullptr)
        return;
    if (shaderIndex == kBlitShaderTexArraySlice || shaderIndex == kBlitShaderTexArraySliceToDepth ||
        shaderIndex == kBlitShaderTexArraySliceToDepthMSAA)
        material->SetFloat(g_ArraySliceIndex, arraySliceIndex);
    BlitRect(source, uvMin, uvMax, destination, posMin, posMax, flipV, material, depthSlice,
        shaderIndex >= kBlitShaderToDepth && shaderIndex <= kBlitShaderTexArraySliceToDepthMSAA);
}

void BlitRect(Texture* source, const Vector2f& uvMin, const Vector2f& uvMax, RenderTexture* destination,
    const Vector2f& posMin, const Vector2f& posMax, bool flipV, Material* material, float depthSlice,
    bool depthSource)
{
    using namespace BlitDetail;
    InitializeBlitPropertyNames();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const int32_t slice = std::isfinite(depthSlice) ? int32_t(std::clamp(depthSlice, -1.0f, 65535.0f)) : 0;
    RenderTexture::SetActive(destination, 0, -1, std::max(slice, 0), 0);
    bool bound = false;
    if (source != nullptr && material->GetProperties().FindTexture(g_MainTex.name) >= 0)
    {
        RenderTexture* depthTexture = dynamic_cast<RenderTexture*>(source);
        if (depthSource && depthTexture != nullptr && depthTexture->GetSecondaryTextureID() != 0)
            material->SetTextureFromDepthSurface(g_MainTex.name, depthTexture->GetSecondaryTextureID(), depthTexture->GetDimension());
        else
            material->SetTexture(g_MainTex.name, source);
        material->SetTextureScaleAndOffset(g_MainTex.name, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        bound = true;
    }
    ShaderPassContext& state = GetGlobalShaderState();
    GfxDeviceMatrixSaver matrices(device);
    GfxDeviceStereoMatrixSaver stereoMatrices(device);
    const bool allSlices = depthSlice < 0.0f;
    const int32_t savedMode = device.GetStereoMode();
    if (allSlices)
    {
        // The stereo saver above saves nothing while stereo is off: keep the eyes' matrices here.
        device.SaveStereoMatrices();
        device.SetSinglePassStereo(kStereoModeInstanced);
        state.keywords.Enable(kKeywordStereoInstancing);
        SetupUnitOrthoMatricesStereo(device, -1.0f, 100.0f);
    }
    SetupUnitOrthoMatrices(device, -1.0f, 100.0f);
    const float vA = flipV ? uvMax.y : uvMin.y;
    const float vB = flipV ? uvMin.y : uvMax.y;
    const int32_t passCount = material->GetPassCount();
    for (int32_t pass = 0; pass < passCount; ++pass)
    {
        const int32_t channels = material->SetPass(pass, state, 0, 0);
        device.ImmediateBegin(kImmediateQuads, uint32_t(channels));
        device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
        device.ImmediateTexCoordAll(uvMin.x, vA, 0.0f);
        device.ImmediateVertex(posMin.x, posMin.y, 0.1f);
        device.ImmediateTexCoordAll(uvMin.x, vB, 0.0f);
        device.ImmediateVertex(posMin.x, posMax.y, 0.1f);
        device.ImmediateTexCoordAll(uvMax.x, vB, 0.0f);
        device.ImmediateVertex(posMax.x, posMax.y, 0.1f);
        device.ImmediateTexCoordAll(uvMax.x, vA, 0.0f);
        device.ImmediateVertex(posMax.x, posMin.y, 0.1f);
        device.ImmediateEnd();
    }
    if (allSlices)
    {
        state.keywords.Disable(kKeywordStereoInstancing);
        device.SetSinglePassStereo(savedMode);
        device.RestoreStereoMatrices();
    }
    if (bound)
        material->SetTexture(g_MainTex.name, nullptr);
}

bool PlatformUsesSurfaceFlags()
{
    return true;
}

void SetRenderTextureSurfaceFlags(RenderTexture* texture, bool on)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color = texture != nullptr ? texture->GetColorSurface() : device.GetBackBufferColorSurface();
    RenderSurfaceHandle depth = texture != nullptr ? texture->GetDepthSurface() : device.GetBackBufferDepthSurface();
    if (color == nullptr || color->samples < 2)
        return;
    const uint32_t flags = on ? BlitDetail::kSurfaceFlagImageEffects : 0;
    device.SetRenderSurfaceFlags(color, flags);
    if (depth != nullptr)
        device.SetRenderSurfaceFlags(depth, flags);
}

void DiscardRenderTextureContents(RenderTexture* texture)
{
    if (texture == nullptr || !texture->Create())
        return;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color = texture->GetColorSurface();
    if (color != nullptr && color != device.GetBackBufferColorSurface())
        device.DiscardContents(color);
    RenderSurfaceHandle depth = texture->GetDepthSurface();
    if (depth != nullptr)
        device.DiscardContents(depth);
}
