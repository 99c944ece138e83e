// RenderTexture: validation, surface creation and release, memory size, the active render
// target and the surface operations (mips, resolves, discards, grabs).
#include <algorithm>
#include <cmath>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScalableSurfaceRegistry.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/RenderSurfaceOwners.h"
#include "Runtime/Graphics/RenderTargetCameras.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTextureCaps.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Logging/LogAssert.h"

namespace RenderTextureSurfacesDetail
{
constexpr uint32_t kFormatUsageRandomWrite = 8;
constexpr int32_t kSmallestHalvedSize = 4;
int64_t g_TotalMemory = 0;

constexpr uint32_t FlagIf(bool condition, uint32_t flag)
{
    return condition ? flag : 0u;
}

bool IsPowerOfTwoSize(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

int32_t ResolveFormat(int32_t format, GfxDevice& device)
{
    if (format == kRTFormatDefault)
        return device.GetDefaultRenderTextureFormat();
    if (format == kRTFormatDefaultHDR)
        return device.GetDefaultHDRRenderTextureFormat();
    return format;
}

// Depth, or Shadowmap, on a device that renders it into a real depth buffer.
bool IsNativeDepthFormat(int32_t format, const GraphicsCaps& caps)
{
    return (format == kRTFormatDepth && GetRenderTextureCaps().hasNativeDepthRenderTextures)
        || (format == kRTFormatShadowmap && GetRenderTextureCaps().hasNativeShadowMaps);
}

bool Fail(const RenderTexture* owner, const char* message)
{
    ErrorStringObject(message, owner != nullptr ? owner->GetInstanceID() : 0);
    return false;
}

// Step 3 of the validation: a size the device refuses is halved while both sides are powers of
// two, down to 4; a device that refuses even that fails instead of halving for ever.
bool FitSize(RenderTextureDesc& desc, GfxDevice& device, const GraphicsCaps& caps, const RenderTexture* owner)
{
    if (device.IsRenderTargetSizeSupported(desc.width, desc.height, desc.colorFormat, desc.depthFormat))
        return true;
    if (!IsPowerOfTwoSize(desc.width) || !IsPowerOfTwoSize(desc.height))
        return Fail(owner, "RenderTexture.Create failed: requested size is too large.");
    if (caps.maxRenderTextureSize <= 3)
    {
        ErrorStringObjectMsg(owner != nullptr ? owner->GetInstanceID() : 0,
            "RenderTexture.Create failed: maxRenderTextureSize(%d) is too small", caps.maxRenderTextureSize);
        return false;
    }
    while (!device.IsRenderTargetSizeSupported(desc.width, desc.height, desc.colorFormat, desc.depthFormat))
    {
        if (desc.width <= kSmallestHalvedSize && desc.height <= kSmallestHalvedSize)
            return Fail(owner, "RenderTexture.Create failed: requested size is too large.");
        desc.width = std::max(desc.width / 2, kSmallestHalvedSize);
        desc.height = std::max(desc.height / 2, kSmallestHalvedSize);
    }
    return true;
}

bool CheckFormat(const RenderTextureDesc& desc, GfxDevice& device, const GraphicsCaps& caps,
    const RenderTexture* owner)
{
    const int32_t format = ResolveFormat(desc.colorFormat, device);
    const uint32_t graphicsFormat = GetRenderTextureGraphicsFormats(uint32_t(format)).linear;
    const int32_t id = owner != nullptr ? owner->GetInstanceID() : 0;
    if (!caps.IsFormatSupported(graphicsFormat, kFormatUsageRender))
    {
        ErrorStringObjectMsg(id, "RenderTexture.Create failed: format unsupported - %s (%d).",
            GetFormatString(graphicsFormat).c_str(), desc.colorFormat);
        return false;
    }
    if ((desc.flags & kRTFlagRandomWrite) && !caps.IsFormatSupported(graphicsFormat, kFormatUsageRandomWrite))
    {
        ErrorStringObjectMsg(id, "RenderTexture.Create failed: format unsupported for random writes - %s (%d).",
            GetFormatString(graphicsFormat).c_str(), desc.colorFormat);
        return false;
    }
    return true;
}

bool CheckDimension(const RenderTextureDesc& desc, const GraphicsCaps& caps, const RenderTexture* owner)
{
    switch (desc.dimension)
    {
        case kTexDimensionCube:
            if (!GetRenderTextureCaps().hasCubeRenderTextures
                || (IsDepthRenderTextureFormat(uint32_t(desc.colorFormat))
                    && !GetRenderTextureCaps().hasCubeDepthRenderTextures))
                return Fail(owner, "RenderTexture.Create failed: cubemap not supported.");
            return true;
        case kTexDimensionCubeArray:
            if (!(caps.shaderCaps & kShaderCapsCubeArray))
                return Fail(owner, "RenderTexture.Create failed: CubeArray textures are not supported.");
            return true;
        case kTexDimension2DArray:
            if (!(caps.shaderCaps & kShaderCaps2DArray))
                return Fail(owner, "RenderTexture.Create failed: 2DArray textures are not supported.");
            return true;
        case kTexDimension3D:
            if (!caps.has3DTextures || !(caps.supports3DRenderTextures || (desc.flags & kRTFlagRandomWrite)))
                return Fail(owner, "RenderTexture.Create failed: volume texture not supported.");
            return true;
        default: return true;
    }
}
}

int64_t RenderTexture::GetTotalMemorySize()
{
    return RenderTextureSurfacesDetail::g_TotalMemory;
}

// ---- validation

bool RenderTexture::ValidateDescriptor(RenderTextureDesc& desc, GfxDevice& device, const GraphicsCaps& caps,
    const RenderTexture* owner)
{
    using namespace RenderTextureSurfacesDetail;
    const int32_t id = owner != nullptr ? owner->GetInstanceID() : 0;
    if (desc.width < 1 || desc.height < 1)
        return Fail(owner, "RenderTexture.Create failed: width & height must be larger than 0");
    if (desc.dimension == kTexDimensionCube
        && (!IsPowerOfTwoSize(desc.width) || !IsPowerOfTwoSize(desc.height) || desc.width != desc.height))
        return Fail(owner, "RenderTexture.Create failed: cube maps must be power of two and width must match height");
    if (!FitSize(desc, device, caps, owner) || !CheckFormat(desc, device, caps, owner))
        return false;
    if ((!IsPowerOfTwoSize(desc.width) || !IsPowerOfTwoSize(desc.height)) && caps.npotSupport == kNPOTNone)
        return Fail(owner, "RenderTexture.Create failed: non-power-of-two sizes not supported.");
    if (!CheckDimension(desc, caps, owner))
        return false;
    if ((desc.flags & kRTFlagRandomWrite) && (desc.memoryless & kRTMemorylessColor))
    {
        WarningStringObject("RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not "
                            "compatible, excluding RenderTextureMemoryles.Color.", id);
        desc.memoryless &= ~uint32_t(kRTMemorylessColor);
    }
    const bool nativeDepth = IsNativeDepthFormat(desc.colorFormat, caps);
    if (desc.dimension == kTexDimension3D && (desc.depthFormat != kDepthFormatNone || nativeDepth))
        return Fail(owner, "RenderTexture.Create failed: 3D textures with depth are not supported.");
    if (nativeDepth && desc.depthFormat == kDepthFormatNone)
    {
        WarningStringObject("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                            "Changing to a 16 bit depth buffer.", id);
        desc.depthFormat = kDepthFormat16;
    }
    if (desc.colorFormat == kRTFormatShadowmap)
        desc.shadowSamplingMode = 0;
    return true;
}

// ---- creation

struct RenderTexture::SurfacePlan
{
    bool depthOnly = false;
    bool hasMips = false;
    int32_t samples = 1;
    bool directMS = false;
    TextureID colorID = 0, resolveID = 0, depthID = 0;
    bool depthTexture = false;
    uint32_t colorGraphicsFormat = 0;
    uint32_t colorFlags = 0, depthFlags = 0;
    bool makeResolve = false;
};

int32_t RenderTexture::ChooseSampleCount() const
{
    const GraphicsCaps& caps = *GetGraphicsCaps();
    int32_t samples = std::clamp(m_Desc.antiAliasing, 1, 32);
    if (m_Desc.depthFormat == kDepthFormatNone)
        return samples;
    const bool dimensionAllowsMSAA = m_Desc.dimension == kTexDimension2D
        || (m_Desc.dimension == kTexDimension2DArray && GetRenderTextureCaps().hasRenderTargetArrayMSAA);
    if (!GetRenderTextureCaps().hasRenderTargetMSAA || !dimensionAllowsMSAA)
        return 1;
    const GraphicsFormatPair pair = GetRenderTextureGraphicsFormats(uint32_t(m_ResolvedColorFormat));
    const uint32_t color = GetSRGBReadWrite() && pair.srgb != 0 ? pair.srgb : pair.linear;
    const uint32_t depth = ChooseDepthGraphicsFormat(m_Desc.depthFormat);
    for (; samples >= 2; samples /= 2)
    {
        // Counts the table does not know are tested with the single-sample usage.
        const uint32_t usage = GetSampleCountEntry(GetSampleCountIndex(uint32_t(samples))).usage;
        if (caps.IsFormatSupported(depth, usage) && caps.IsFormatSupported(color, usage))
            break;
    }
    return std::max(samples, 1);
}

void RenderTexture::PlanSurfaces(SurfacePlan& plan) const
{
    using namespace RenderTextureSurfacesDetail;
    const GraphicsCaps& caps = *GetGraphicsCaps();
    const uint32_t flags = m_Desc.flags;
    plan.depthOnly = IsNativeDepthFormat(m_Desc.colorFormat, caps);
    const bool pot = IsPowerOfTwoSize(m_Desc.width) && IsPowerOfTwoSize(m_Desc.height);
    plan.hasMips = (flags & kRTFlagMipMap) && caps.hasMipMappedRenderTextures && (pot || caps.npotSupport == kNPOTFull);
    plan.samples = ChooseSampleCount();
    const bool multisampled = plan.samples > 1;
    if (multisampled)
        plan.hasMips = false;
    const RenderTextureCaps& rtCaps = GetRenderTextureCaps();
    plan.directMS = (m_Desc.dimension == kTexDimension2D && rtCaps.hasMultisampledTextureBinding)
        || (m_Desc.dimension == kTexDimension2DArray && rtCaps.hasMultisampledArrayTextureBinding)
        || (flags & kRTFlagBindMS);
    if (plan.depthOnly)
    {
        if (!multisampled || (flags & (kRTFlagBindMS | kRTFlagBindDepthMS)))
            plan.depthID = GetTextureID();
    }
    else
    {
        (multisampled && !plan.directMS ? plan.resolveID : plan.colorID) = GetTextureID();
        const bool arrayDepth = m_Desc.dimension == kTexDimension2DArray
            && (!multisampled || (plan.directMS && m_Desc.vrUsage != 0));
        plan.depthTexture = (flags & kRTFlagDepthTexture)
            || (GetRenderTextureCaps().hasDepthTextures && m_Desc.depthFormat != kDepthFormatNone
                && ((m_Desc.dimension == kTexDimension2D && !multisampled) || arrayDepth));
        if (plan.depthTexture)
            plan.depthID = m_SecondaryTexID;
    }
    const GraphicsFormatPair pair = GetRenderTextureGraphicsFormats(uint32_t(m_ResolvedColorFormat));
    plan.colorGraphicsFormat = GetSRGBReadWrite() && pair.srgb != 0 ? pair.srgb : pair.linear;
    plan.makeResolve = multisampled && !plan.directMS && !(flags & (kRTFlagNoResolve | kRTFlagBindMS));

    const bool colorMemoryless = ((m_Desc.memoryless & kRTMemorylessColor) && m_Desc.antiAliasing == 1)
        || ((m_Desc.memoryless & kRTMemorylessMSAA) && m_Desc.antiAliasing >= 2);
    const bool scalable = IsDynamicallyScalable();
    uint32_t& c = plan.colorFlags;
    c |= FlagIf(plan.hasMips && !multisampled, kSurfaceCreateMipmap);
    c |= FlagIf(flags & kRTFlagAutoGenerateMips, kSurfaceAutoMips);
    c |= FlagIf(GetSRGBReadWrite(), kSurfaceSRGB);
    c |= FlagIf(flags & kRTFlagRandomWrite, kSurfaceRandomWrite);
    c |= FlagIf(!(flags & kRTFlagAllowVerticalFlip), kSurfaceCreateTopOrigin);
    c |= FlagIf(colorMemoryless, kSurfaceCreateMemoryless);
    c |= FlagIf(scalable, kSurfaceCreateDynamicallyScaled);
    c |= FlagIf(plan.depthOnly || (plan.colorID == 0 && !multisampled), kSurfaceNoTexture);
    c |= FlagIf(m_AllocateColorWithVRDevice, kSurfaceAllocateWithVRDevice);
    c |= FlagIf(m_Desc.vrUsage != 0, kSurfaceVRUsage);
    c |= FlagIf(flags & kRTFlagBindMS, kSurfaceBindMS);

    uint32_t& d = plan.depthFlags;
    d |= FlagIf(m_Desc.colorFormat == kRTFormatShadowmap, kSurfaceShadowmap);
    d |= FlagIf(flags & kRTFlagNoAcquireHint, kSurfaceNoAcquireHint);
    d |= FlagIf(!(flags & kRTFlagAllowVerticalFlip), kSurfaceCreateTopOrigin);
    d |= FlagIf(m_Desc.memoryless & kRTMemorylessDepth, kSurfaceCreateMemoryless);
    d |= FlagIf(scalable, kSurfaceCreateDynamicallyScaled);
    if (m_Desc.depthFormat == kDepthFormatNone)
        d |= kSurfaceNoDepth | FlagIf(plan.depthID == 0, kSurfaceNoTexture);
    d |= FlagIf(m_Desc.vrUsage != 0, kSurfaceVRUsage);
    d |= FlagIf(m_AllocateDepthWithVRDevice && m_Desc.vrUsage != 0, kSurfaceAllocateWithVRDevice);
    if ((flags & kRTFlagBindMS) || (multisampled && (flags & kRTFlagDepthTexture)))
        d |= kSurfaceBindMS;
}

bool RenderTexture::Create(bool skipValidation)
{
    return CreateSurfaces(nullptr, nullptr, skipValidation);
}

bool RenderTexture::Create(RenderSurfaceHandle existingColor, RenderSurfaceHandle existingDepth, bool skipValidation)
{
    return CreateSurfaces(existingColor, existingDepth, skipValidation);
}

bool RenderTexture::CreateSurfaces(RenderSurfaceHandle existingColor, RenderSurfaceHandle existingDepth,
    bool skipValidation)
{
    if (IsCreated())
        return true;
    GfxDevice* devicePtr = GetGfxDevicePtr();
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (devicePtr == nullptr || caps == nullptr)
        return false;
    GfxDevice& device = *devicePtr;
    DestroySurfaces();
    ResolveColorFormat();
    if (!skipValidation && !ValidateDescriptor(m_Desc, device, *caps, this))
        return false;
    UpdateTexelSizeAndMipCount(false);

    SurfacePlan plan;
    PlanSurfaces(plan);
    const auto aliasable = [](RenderSurfaceHandle s) { return s != nullptr && !(s->flags & kSurfaceNoTexture); };
    m_ColorSurface = aliasable(existingColor)
        ? device.CreateAliasRenderSurface(plan.colorID, existingColor)
        : device.CreateRenderColorSurface(plan.colorID, m_Desc.width, m_Desc.height, plan.samples, m_Desc.volumeDepth,
              m_Desc.dimension, int32_t(plan.colorGraphicsFormat), plan.colorFlags);
    if (plan.makeResolve)
        m_ResolveSurface = device.CreateRenderColorSurface(plan.resolveID, m_Desc.width, m_Desc.height, 1,
            m_Desc.volumeDepth, m_Desc.dimension, int32_t(plan.colorGraphicsFormat), plan.colorFlags);
    m_DepthSurface = aliasable(existingDepth)
        ? device.CreateAliasRenderSurface(plan.depthID, existingDepth)
        : device.CreateRenderDepthSurface(plan.depthID, m_Desc.width, m_Desc.height, plan.samples, m_Desc.volumeDepth,
              m_Desc.dimension, m_Desc.depthFormat, plan.depthFlags);
    m_HasDepthTexture = plan.depthTexture;
    m_DepthBoundMS = (plan.depthFlags & kSurfaceBindMS) != 0;
    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr || (plan.makeResolve && m_ResolveSurface == nullptr))
    {
        ErrorStringObject("RenderTexture.Create failed", GetInstanceID());
        DestroySurfaces();
        return false;
    }
    FinishCreation(plan.hasMips);
    return true;
}

void RenderTexture::FinishCreation(bool hasMips)
{
    GfxDevice& device = GetGfxDevice();
    m_MemorySize = ComputeMemorySize();
    RenderTextureSurfacesDetail::g_TotalMemory += m_MemorySize;
    TextureIdMap::Insert(GetTextureID(), this);
    if (m_HasDepthTexture)
        TextureIdMap::Insert(m_SecondaryTexID, this);
    device.SetRenderSurfaceName(m_ColorSurface, GetName());
    device.SetRenderSurfaceName(m_DepthSurface, GetName());
    RenderSurfaceOwners::Set(m_ColorSurface, this);
    RenderSurfaceOwners::Set(m_DepthSurface, this);
    m_ColorSpace = GetSRGBReadWrite() ? 1 : 0;
    UpdateTexelSizeAndMipCount(hasMips);
    ApplySettings();
}

int64_t RenderTexture::ComputeMemorySize() const
{
    const RenderTextureCaps& rtCaps = GetRenderTextureCaps();
    if (!IsCreated())
        return 0;
    const int64_t pixels = int64_t(m_Desc.width) * int64_t(m_Desc.height);
    const int32_t format = m_Desc.colorFormat >= 0 && m_Desc.colorFormat < kRTFormatCount ? m_Desc.colorFormat : 0;
    const int64_t bytesPerPixel = kBytesPerPixel[format];
    const bool memorylessSupported =
        m_Desc.antiAliasing > 1 ? rtCaps.hasMemorylessMSAARenderTextures : rtCaps.hasMemorylessRenderTextures;
    const bool colorMemoryless = m_ColorSurface != nullptr && (m_ColorSurface->flags & kSurfaceCreateMemoryless);
    int64_t size = colorMemoryless && memorylessSupported ? 0 : pixels * bytesPerPixel;
    if (m_Desc.dimension == kTexDimension3D || m_Desc.dimension == kTexDimension2DArray
        || m_Desc.dimension == kTexDimensionCubeArray)
        size *= m_Desc.volumeDepth;
    else if (m_Desc.dimension == kTexDimensionCube)
        size *= 6;
    if (m_Desc.flags & kRTFlagMipMap)
        size += size / 3;
    static const int64_t kDepthBytes[kDepthFormatCount] = {0, 2, 4};
    const int32_t depthFormat = std::clamp(m_Desc.depthFormat, 0, int32_t(kDepthFormatCount) - 1);
    const bool depthMemoryless = m_DepthSurface != nullptr && (m_DepthSurface->flags & kSurfaceCreateMemoryless);
    if (!(depthMemoryless && rtCaps.hasMemorylessRenderTextures))
        size += pixels * kDepthBytes[depthFormat];
    size *= m_Desc.antiAliasing;
    if (m_ResolveSurface != nullptr)
        size += pixels * bytesPerPixel;
    return size;
}

// ---- release

void RenderTexture::Release()
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device != nullptr && IsCreated())
    {
        RenderSurfaceHandle active[kMaxColorRenderTargets] = {};
        for (int32_t i = 0; i < kMaxColorRenderTargets; ++i)
            active[i] = device->GetActiveRenderColorSurface(i);
        const auto ours = [this](RenderSurfaceHandle s) {
            return s != nullptr && (s == m_ColorSurface || s == m_ResolveSurface || s == m_DepthSurface);
        };
        if (GetActive(0) == this)
        {
            WarningStringObject("Releasing render texture that is set to be RenderTexture.active!", GetInstanceID());
            SetActive(nullptr);
        }
        else if (std::any_of(active, active + kMaxColorRenderTargets, ours))
        {
            WarningStringObject("Releasing render texture that has a target bound as an active color surface!",
                GetInstanceID());
            SetActive(nullptr);
        }
        else if (device->GetActiveRenderDepthSurface() != nullptr
                 && device->GetActiveRenderDepthSurface() == m_DepthSurface)
        {
            WarningStringObject("Releasing render texture that has a target bound as an active depth surface!",
                GetInstanceID());
            SetActive(nullptr);
        }
    }
    DestroySurfaces();
}

void RenderTexture::DestroySurfaces()
{
    RenderSurfaceOwners::Erase(m_ColorSurface);
    RenderSurfaceOwners::Erase(m_DepthSurface);
    RenderTextureSurfacesDetail::g_TotalMemory -= m_MemorySize;
    m_MemorySize = 0;
    GfxDevice* device = GetGfxDevicePtr();
    for (RenderSurfaceHandle* surface : {&m_ColorSurface, &m_ResolveSurface, &m_DepthSurface})
    {
        if (*surface == nullptr)
            continue;
        GetRenderTargetCameras().OnRenderSurfaceDestroyed(*surface);
        if (device != nullptr)
            device->DestroyRenderSurface(*surface);
        *surface = nullptr;
    }
    m_HasDepthTexture = false;
    m_DepthBoundMS = false;
}

// ---- settings

void RenderTexture::ApplySettings()
{
    if (!IsCreated() || !IsGfxDevice())
        return;
    GLTextureSettings settings = m_TextureSettings;
    settings.RestrictFilterForRenderTextureFormat(uint32_t(m_ResolvedColorFormat));
    if (IsDepthTexture() || m_HasDepthTexture)
    {
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
        settings.m_Aniso = 0;
    }
    if (m_Desc.flags & kRTFlagEyeTexture)
        settings.m_Aniso = 0;
    const bool npot = !RenderTextureSurfacesDetail::IsPowerOfTwoSize(m_Desc.width)
        || !RenderTextureSurfacesDetail::IsPowerOfTwoSize(m_Desc.height);
    const int32_t colorSpace = GetSamplingColorSpace();
    settings.Apply(GetTextureID(), m_Desc.dimension, HasMipMap(), colorSpace, GetShadowSamplingMode(), npot);
    if (m_HasDepthTexture)
        settings.Apply(m_SecondaryTexID, m_Desc.dimension, HasMipMap(), colorSpace, GetShadowSamplingMode(), npot);
}

// ---- the active target

RenderTexture* RenderTexture::GetActive(int32_t index)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr || index < 0 || index >= kMaxColorRenderTargets)
        return nullptr;
    RenderSurfaceHandle surface = device->GetActiveRenderColorSurface(index);
    if (surface == nullptr)
        surface = device->GetActiveRenderDepthSurface();
    if (surface == nullptr || surface->backBuffer)
        return nullptr;
    return RenderSurfaceOwners::Find(surface);
}

bool RenderTexture::SetActive(RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
    uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    if (texture != nullptr && !texture->IsCreated())
        texture->Create();
    if (texture != nullptr && !texture->IsCreated())
        texture = nullptr; // nothing to render into: the back buffer stands in
    RenderSurfaceHandle color = device.GetBackBufferColorSurface();
    RenderSurfaceHandle depth = device.GetBackBufferDepthSurface();
    int32_t mip = 0;
    if (texture != nullptr)
    {
        color = texture->m_ColorSurface;
        depth = texture->m_DepthSurface;
        mip = texture->HasMipMap() ? std::clamp(mipLevel, 0, texture->GetMipmapCount() - 1) : 0;
    }
    return SetActiveSurfaces(1, &color, depth, texture, mip, cubeFace, depthSlice, flags);
}

namespace RenderTextureSurfacesDetail
{
// The memoryless rule: a memoryless surface neither loads nor stores.
void ApplyMemorylessActions(RenderSurfaceHandle surface, uint8_t& load, uint8_t& store, bool color)
{
    if (surface == nullptr || !(surface->flags & kSurfaceCreateMemoryless))
        return;
    if (load == kLoadActionLoad)
    {
        load = kLoadActionDontCare;
        WarningString(color ? "Ignoring color surface load action as it is memoryless"
                            : "Ignoring depth surface load action as it is memoryless");
    }
    if (store == kStoreActionStore)
    {
        store = kStoreActionDontCare;
        WarningString(color ? "Ignoring color surface store action as it is memoryless"
                            : "Ignoring depth surface store action as it is memoryless");
    }
}

void TakeStoredActions(RenderSurfaceHandle surface, bool discard, uint8_t& load, uint8_t& store)
{
    if (surface == nullptr)
        return;
    load = discard ? uint8_t(kLoadActionDontCare) : surface->loadAction;
    store = surface->storeAction;
    if (!(surface->flags & kSurfaceCreateMemoryless))
        surface->loadAction = surface->storeAction = 0;
}

bool InSetup(const RenderTargetSetup& setup, RenderSurfaceHandle surface)
{
    return std::find(setup.colors, setup.colors + setup.colorCount, surface) != setup.colors + setup.colorCount;
}

// Resolves the multisampled targets the new setup replaces (all of them when asked).
void ResolveReplacedTargets(GfxDevice& device, const RenderTargetSetup& setup, bool resolveAll)
{
    const int32_t count = device.GetActiveRenderTargetCount();
    for (int32_t i = 0; i < count && i < kMaxColorRenderTargets; ++i)
    {
        RenderSurfaceHandle active = device.GetActiveRenderColorSurface(i);
        if (active == nullptr || (!resolveAll && InSetup(setup, active)))
            continue;
        RenderTexture* owner = RenderSurfaceOwners::Find(active);
        if (owner == nullptr || owner->GetAntiAliasing() <= 1
            || (owner->GetDescriptor().flags & (kRTFlagNoResolve | kRTFlagBindMS)))
            continue;
        owner->ResolveAntiAliasedSurface();
    }
}

RectInt BackBufferViewport(bool backBuffer, bool stereo, int32_t width, int32_t height)
{
    RectInt rect;
    RenderTargetCameras& cameras = GetRenderTargetCameras();
    float x, y, w, h;
    if ((backBuffer || !stereo) && cameras.GetCurrentCameraPixelRect(rect))
        return rect;
    if (!backBuffer && stereo && cameras.GetCurrentCameraNormalizedViewport(x, y, w, h))
        return RectInt{int32_t(std::lround(x * width)), int32_t(std::lround(y * height)),
            int32_t(std::lround(w * width)), int32_t(std::lround(h * height))};
    if (stereo)
        return RectInt{0, 0, width, height};
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? RectInt{0, 0, screen->GetWidth(), screen->GetHeight()} : RectInt{0, 0, width, height};
}

RectInt TargetViewport(RenderSurfaceHandle color, int32_t mip, RenderTexture* owner)
{
    if (color == nullptr)
        return RectInt{};
    int32_t width = std::max(int32_t(color->width) >> mip, 1);
    int32_t height = std::max(int32_t(color->height) >> mip, 1);
    ScalableSurfaceRegistry* registry = GetScalableSurfaceRegistry();
    if ((color->flags & kSurfaceCreateDynamicallyScaled) && registry != nullptr)
    {
        width = int32_t(std::ceil(float(width) * registry->GetWidthScale()));
        height = int32_t(std::ceil(float(height) * registry->GetHeightScale()));
    }
    const bool backBuffer = color->backBuffer != 0 || owner == nullptr;
    const bool stereo = GetRenderTargetCameras().GetStereoEyeMode() != 0;
    if (backBuffer || stereo)
        return BackBufferViewport(backBuffer, stereo, owner != nullptr ? owner->GetWidth() : width,
            owner != nullptr ? owner->GetHeight() : height);
    return RectInt{0, 0, width, height};
}
}

bool RenderTexture::SetActiveSurfaces(int32_t count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
    RenderTexture* owner, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice, uint32_t flags)
{
    using namespace RenderTextureSurfacesDetail;
    GfxDevice& device = GetGfxDevice();
    RenderTargetSetup setup{};
    setup.colorCount = std::clamp(count, 0, kMaxColorRenderTargets);
    for (int32_t i = 0; i < setup.colorCount; ++i)
    {
        setup.colors[i] = colors[i];
        TakeStoredActions(colors[i], (flags & kActiveDiscardColor) != 0, setup.colorLoadActions[i],
            setup.colorStoreActions[i]);
        ApplyMemorylessActions(colors[i], setup.colorLoadActions[i], setup.colorStoreActions[i], true);
    }
    setup.depth = depth;
    TakeStoredActions(depth, (flags & kActiveDiscardDepth) != 0, setup.depthLoadAction, setup.depthStoreAction);
    ApplyMemorylessActions(depth, setup.depthLoadAction, setup.depthStoreAction, false);
    RenderSurfaceHandle first = setup.colorCount > 0 ? setup.colors[0] : depth;
    const int32_t chain = first != nullptr && !first->backBuffer ? std::max<int32_t>(first->mipCount, 1) : 1;
    setup.mipLevel = std::clamp(mipLevel, 0, chain - 1);
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    if (!(flags & kActiveNoResolve))
        ResolveReplacedTargets(device, setup, (flags & kActiveResolveAlways) != 0);
    device.SetRenderTargets(setup);
    if (!(flags & kActiveKeepViewport))
        device.SetViewport(TargetViewport(first, setup.mipLevel, owner));
    device.SetInvertProjectionMatrix(owner != nullptr && owner->IsFlippedWhenRendered());
    return true;
}

// ---- surface operations

void RenderTexture::GenerateMips()
{
    if (m_ColorSurface == nullptr)
        return ErrorStringObject("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does "
                                 "not have a color surface.", GetInstanceID());
    if (!(m_Desc.flags & kRTFlagMipMap))
        return ErrorStringObject("RenderTexture.GenerateMips failed: render texture does not have mip maps (set "
                                 "useMipMap to true).", GetInstanceID());
    if (m_Desc.flags & kRTFlagAutoGenerateMips)
        return ErrorStringObject("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated "
                                 "automatically (set autoGenerateMips to false to disable that behavior).",
            GetInstanceID());
    GetGfxDevice().GenerateRenderSurfaceMips(m_ColorSurface);
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    if (m_ResolveSurface != nullptr && m_ColorSurface != nullptr)
        GetGfxDevice().ResolveColorSurface(m_ColorSurface, m_ResolveSurface);
}

void RenderTexture::ResolveAntiAliasedSurfaceTo(RenderTexture& target)
{
    if (m_ColorSurface != nullptr && target.m_ColorSurface != nullptr)
        GetGfxDevice().ResolveColorSurface(m_ColorSurface, target.m_ColorSurface);
}

void RenderTexture::DiscardContents(bool discardColor, bool discardDepth)
{
    if (!IsCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    if (discardColor)
    {
        if (m_ColorSurface != nullptr)
            device.DiscardContents(m_ColorSurface);
        if (m_ResolveSurface != nullptr)
            device.DiscardContents(m_ResolveSurface);
    }
    if (discardDepth && m_DepthSurface != nullptr)
        device.DiscardContents(m_DepthSurface);
}

void RenderTexture::ClampRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
{
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Desc.width);
    height = std::min(height, m_Desc.height);
}

void RenderTexture::GrabPixels(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!Create())
        return;
    if (IsMemoryless())
        return ErrorStringObject("Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless "
                                 "flag from Texture.", GetInstanceID());
    ClampRect(x, y, width, height);
    GetGfxDevice().GrabIntoRenderTexture(m_ResolveSurface != nullptr ? m_ResolveSurface : m_ColorSurface,
        m_DepthSurface, x, y, width, height);
}

// Both devices of this platform treat the reuse hints as no-ops, so nothing is sent.
void RenderTexture::HintSurfacesReleased(bool)
{
}

void RenderTexture::HintSurfacesAcquired(uint32_t, int32_t, int32_t, int32_t, float)
{
}
