// RenderTexture: the object, its descriptor setters, queries, stored form and the list of
// every render texture. Surfaces and the active target are in RenderTextureSurfaces.cpp.
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTextureCaps.h"
#include <algorithm>
#include <cmath>
#include <type_traits>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScalableSurfaceRegistry.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/RenderTargetCameras.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/InstalledService.h"

namespace RenderTextureDetail
{
// The head and tail of the process-wide list.
RenderTexture* g_ListHead = nullptr;
RenderTexture* g_ListTail = nullptr;
InstalledService<RenderTargetCameras> g_Cameras;

void SetFlag(uint32_t& flags, uint32_t bit, bool on)
{
    flags = on ? (flags | bit) : (flags & ~bit);
}

int32_t FullMipChain(int32_t width, int32_t height)
{
    int32_t size = std::max(width, height), count = 1;
    while (size > 1)
    {
        size >>= 1;
        ++count;
    }
    return count;
}
}

RenderTextureCaps& GetRenderTextureCaps()
{
    static RenderTextureCaps s_Caps;
    return s_Caps;
}

RenderTargetCameras& GetRenderTargetCameras()
{
    return RenderTextureDetail::g_Cameras.Get();
}

RenderTargetCameras* InstallRenderTargetCameras(RenderTargetCameras* cameras)
{
    return RenderTextureDetail::g_Cameras.Install(cameras);
}

const int32_t RenderTexture::kBytesPerPixel[kRTFormatCount] = {
    4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4, 4, 4, 8, 2, 8, 4, 2};

RenderTexture::RenderTexture(MemLabelId label, CreationMode mode) : Texture(label, mode)
{
    m_SecondaryTexID = CreateTextureID();
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
}

RenderTexture::~RenderTexture()
{
    FreeTextureID(m_SecondaryTexID);
}

void RenderTexture::ResetToDefaults()
{
    Texture::ResetToDefaults();
    m_Desc = RenderTextureDesc();
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
}

void RenderTexture::ReleaseMainThreadResources()
{
    Release();
    GetRenderTargetCameras().OnRenderTextureDestroyed(*this);
    UnlinkFromList();
    TextureIdMap::Remove(m_SecondaryTexID);
    Texture::ReleaseMainThreadResources();
}

void RenderTexture::OnAfterLoad(AfterLoadMode mode)
{
    Texture::OnAfterLoad(mode);
    SanitizeDescriptor(m_Desc);
    ResolveColorFormat();
    LinkIntoList();
    UpdateTexelSizeAndMipCount((m_Desc.flags & kRTFlagMipMap) != 0);
}

bool RenderTexture::IsDepthTexture() const
{
    return IsDepthRenderTextureFormat(uint32_t(m_Desc.colorFormat));
}

bool RenderTexture::IsMemoryless() const
{
    return (m_Desc.memoryless & (IsDepthTexture() ? kRTMemorylessDepth : kRTMemorylessColor)) != 0;
}

int32_t RenderTexture::GetDataDepth() const
{
    switch (m_Desc.dimension)
    {
        case kTexDimension3D: case kTexDimension2DArray: case kTexDimensionCubeArray: return m_Desc.volumeDepth;
        case kTexDimensionCube: return 6;
        default: return 1;
    }
}

bool RenderTexture::SanitizeDescriptor(RenderTextureDesc& desc)
{
    desc.width = std::max(desc.width, 1);
    desc.height = std::max(desc.height, 1);
    desc.volumeDepth = std::max(desc.volumeDepth, 1);
    desc.antiAliasing = std::clamp(desc.antiAliasing, 1, 32);
    const bool depthFormat = IsDepthRenderTextureFormat(uint32_t(desc.colorFormat));
    if (depthFormat)
        desc.flags &= ~uint32_t(kRTFlagMipMap);
    if (desc.dimension == kTexDimensionCube)
        desc.height = desc.width;
    return depthFormat;
}

void RenderTexture::ResolveColorFormat()
{
    m_ResolvedColorFormat = m_Desc.colorFormat;
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    if (m_Desc.colorFormat == kRTFormatDefault)
        m_ResolvedColorFormat = device->GetDefaultRenderTextureFormat();
    else if (m_Desc.colorFormat == kRTFormatDefaultHDR)
        m_ResolvedColorFormat = device->GetDefaultHDRRenderTextureFormat();
}

void RenderTexture::UpdateTexelSizeAndMipCount(bool hasMips)
{
    m_MipCount = 1;
    if (m_Desc.width == 0 || m_Desc.height == 0)
        return;
    SetTexelSize(1.0f / float(m_Desc.width), 1.0f / float(m_Desc.height));
    if (hasMips)
        m_MipCount = RenderTextureDetail::FullMipChain(m_Desc.width, m_Desc.height);
}

// ---- the list of every render texture

void RenderTexture::LinkIntoList()
{
    using namespace RenderTextureDetail;
    UnlinkFromList();
    m_ListPrevious = g_ListTail;
    m_ListNext = nullptr;
    if (g_ListTail != nullptr)
        g_ListTail->m_ListNext = this;
    else
        g_ListHead = this;
    g_ListTail = this;
}

void RenderTexture::UnlinkFromList()
{
    using namespace RenderTextureDetail;
    if (m_ListPrevious == nullptr && g_ListHead != this)
        return;
    (m_ListPrevious != nullptr ? m_ListPrevious->m_ListNext : g_ListHead) = m_ListNext;
    (m_ListNext != nullptr ? m_ListNext->m_ListPrevious : g_ListTail) = m_ListPrevious;
    m_ListPrevious = m_ListNext = nullptr;
}

void RenderTexture::ReleaseAll()
{
    SetActive(nullptr);
    for (RenderTexture* texture = RenderTextureDetail::g_ListHead; texture != nullptr; texture = texture->m_ListNext)
        texture->Release();
}

// ---- setters

bool RenderTexture::RefuseWhenCreated(const char* property) const
{
    if (!IsCreated())
        return false;
    ErrorStringObjectMsg(GetInstanceID(), "Setting %s of already created render texture is not supported!", property);
    return true;
}

void RenderTexture::SetWidth(int32_t width)
{
    if (RefuseWhenCreated("width"))
        return;
    m_Desc.width = width;
    UpdateTexelSizeAndMipCount((m_Desc.flags & kRTFlagMipMap) != 0);
}

void RenderTexture::SetHeight(int32_t height)
{
    if (RefuseWhenCreated("height"))
        return;
    m_Desc.height = height;
    UpdateTexelSizeAndMipCount((m_Desc.flags & kRTFlagMipMap) != 0);
}

void RenderTexture::SetColorFormat(int32_t format)
{
    if (format < 0 || format >= kRTFormatCount)
        return ErrorStringObject("Invalid RenderTextureFormat!", GetInstanceID());
    if (RefuseWhenCreated("color format"))
        return;
    m_Desc.colorFormat = format;
    ResolveColorFormat();
}

void RenderTexture::SetDepthFormat(int32_t format)
{
    if (format < 0 || format >= kDepthFormatCount)
        return ErrorStringObject("Invalid DepthBufferFormat!", GetInstanceID());
    if (format == m_Desc.depthFormat || RefuseWhenCreated("depth format"))
        return;
    m_Desc.depthFormat = format;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (RefuseWhenCreated("mipmap mode"))
        return;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool supported = caps == nullptr || caps->hasMipMappedRenderTextures;
    RenderTextureDetail::SetFlag(m_Desc.flags, kRTFlagMipMap, mipMap && supported);
    UpdateTexelSizeAndMipCount((m_Desc.flags & kRTFlagMipMap) != 0);
}

void RenderTexture::SetAutoGenerateMips(bool autoGenerate)
{
    if (autoGenerate == ((m_Desc.flags & kRTFlagAutoGenerateMips) != 0) || RefuseWhenCreated("mipmap generation"))
        return;
    RenderTextureDetail::SetFlag(m_Desc.flags, kRTFlagAutoGenerateMips, autoGenerate);
}

void RenderTexture::SetSRGBReadWrite(bool srgb)
{
    if (srgb == ((m_Desc.flags & kRTFlagSRGB) != 0) || RefuseWhenCreated("sRGB mode"))
        return;
    RenderTextureDetail::SetFlag(m_Desc.flags, kRTFlagSRGB, srgb);
}

void RenderTexture::SetAntiAliasing(int32_t samples)
{
    if (samples < 1)
        return ErrorStringObject("Invalid antiAliasing value (must be at least 1)", GetInstanceID());
    if (samples == m_Desc.antiAliasing || RefuseWhenCreated("anti-aliasing"))
        return;
    m_Desc.antiAliasing = samples;
}

void RenderTexture::SetVolumeDepth(int32_t depth)
{
    if (depth == m_Desc.volumeDepth || RefuseWhenCreated("volume depth"))
        return;
    m_Desc.volumeDepth = depth;
}

void RenderTexture::SetDimension(int32_t dimension)
{
    if (dimension < kTexDimension2D || dimension > kTexDimensionCubeArray)
        return ErrorStringObjectMsg(GetInstanceID(),
            "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)",
            dimension);
    if (dimension == m_Desc.dimension || RefuseWhenCreated("dimension"))
        return;
    m_Desc.dimension = dimension;
}

void RenderTexture::SetBindTextureMS(bool bindMS)
{
    if (bindMS && m_Desc.dimension != kTexDimension2D && m_Desc.dimension != kTexDimension2DArray)
        return ErrorStringObject("Invalid operation for this texture type", GetInstanceID());
    if (bindMS == IsBindMS() || RefuseWhenCreated("bind as Texture2DMS"))
        return;
    RenderTextureDetail::SetFlag(m_Desc.flags, kRTFlagBindMS, bindMS);
}

void RenderTexture::SetVRUsage(int32_t usage)
{
    if (usage == m_Desc.vrUsage || RefuseWhenCreated("XR usage"))
        return;
    m_Desc.vrUsage = usage;
}

void RenderTexture::SetEyeTexture(bool eyeTexture)
{
    if (eyeTexture == ((m_Desc.flags & kRTFlagEyeTexture) != 0) || RefuseWhenCreated("eye texture"))
        return;
    RenderTextureDetail::SetFlag(m_Desc.flags, kRTFlagEyeTexture, eyeTexture);
}

void RenderTexture::SetAllocateWithVRDevice(bool color, bool depth)
{
    if (color != m_AllocateColorWithVRDevice && !RefuseWhenCreated("allocate color with VR device"))
        m_AllocateColorWithVRDevice = color;
    if (depth != m_AllocateDepthWithVRDevice && !RefuseWhenCreated("allocate depth with VR device"))
        m_AllocateDepthWithVRDevice = depth;
}

void RenderTexture::SetEnableRandomWrite(bool enable)
{
    if (enable == IsRandomWriteEnabled() || RefuseWhenCreated("random write mode"))
        return;
    RenderTextureDetail::SetFlag(m_Desc.flags, kRTFlagRandomWrite, enable);
}

void RenderTexture::SetUseDynamicScale(bool enable)
{
    if (enable == ((m_Desc.flags & kRTFlagDynamicallyScalable) != 0) || RefuseWhenCreated("dynamic scaling"))
        return;
    RenderTextureDetail::SetFlag(m_Desc.flags, kRTFlagDynamicallyScalable, enable);
}

void RenderTexture::SetShadowSamplingMode(int32_t mode)
{
    if (m_Desc.colorFormat != kRTFormatShadowmap || mode == m_Desc.shadowSamplingMode)
        return;
    m_Desc.shadowSamplingMode = mode;
    ApplySettings();
}

void RenderTexture::SetRenderTextureDescriptor(const RenderTextureDesc& desc)
{
    if (RefuseWhenCreated("render texture desc"))
        return;
    // The raw copy first; the replayed setters then check and derive what they own.
    m_Desc.memoryless = desc.memoryless;
    m_Desc.vrUsage = desc.vrUsage;
    m_Desc.flags = desc.flags;
    m_Desc.colorFormat = desc.colorFormat;
    m_Desc.depthFormat = desc.depthFormat;
    m_Desc.dimension = desc.dimension;
    m_Desc.shadowSamplingMode = desc.shadowSamplingMode;
    m_Desc.width = desc.width;
    m_Desc.height = desc.height;
    m_Desc.antiAliasing = desc.antiAliasing;
    m_Desc.volumeDepth = desc.volumeDepth;
    SetWidth(desc.width);
    SetHeight(desc.height);
    SetColorFormat(desc.colorFormat);
    SetDepthFormat(desc.depthFormat);
    SetMipMap((desc.flags & kRTFlagMipMap) != 0);
    SetSRGBReadWrite((desc.flags & kRTFlagSRGB) != 0);
    RenderTextureDetail::SetFlag(m_Desc.flags, kRTFlagBindDepthMS, (desc.flags & kRTFlagBindDepthMS) != 0);
    SetAntiAliasing(desc.antiAliasing);
    SetBindTextureMS((desc.flags & kRTFlagBindMS) != 0);
    SetShadowSamplingMode(desc.shadowSamplingMode);
    SetDimension(desc.dimension);
}

// ---- queries

bool RenderTexture::IsDynamicallyScalable() const
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return (m_Desc.flags & kRTFlagDynamicallyScalable) != 0 && caps != nullptr && caps->supportsDynamicResolution;
}

int32_t RenderTexture::GetScaledWidth() const
{
    ScalableSurfaceRegistry* registry = GetScalableSurfaceRegistry();
    if (!IsDynamicallyScalable() || registry == nullptr)
        return m_Desc.width;
    return int32_t(std::ceil(float(m_Desc.width) * registry->GetWidthScale()));
}

int32_t RenderTexture::GetScaledHeight() const
{
    ScalableSurfaceRegistry* registry = GetScalableSurfaceRegistry();
    if (!IsDynamicallyScalable() || registry == nullptr)
        return m_Desc.height;
    return int32_t(std::ceil(float(m_Desc.height) * registry->GetHeightScale()));
}

bool RenderTexture::GetSRGBReadWrite() const
{
    if ((m_Desc.flags & kRTFlagSRGB) == 0 || GetActiveColorSpace() != kColorSpaceLinear)
        return false;
    GfxDevice* device = GetGfxDevicePtr();
    return device == nullptr || m_Desc.colorFormat != device->GetDefaultHDRRenderTextureFormat();
}

bool RenderTexture::IsFlippedWhenRendered() const
{
    return (m_Desc.flags & kRTFlagAllowVerticalFlip) != 0 && !GetRenderTextureCaps().hasTopDownRenderTextures;
}

void RenderTexture::CorrectVerticalTexelSize(bool positive)
{
    if (GetRenderTextureCaps().hasTopDownRenderTextures)
        return;
    const Vector2f texel = GetTexelSize();
    const float height = std::fabs(texel.y);
    SetTexelSize(texel.x, positive ? height : -height);
}

intptr_t RenderTexture::GetNativeDepthTexturePtr() const
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return 0;
    return device->GetNativeTexturePointer(m_HasDepthTexture ? m_SecondaryTexID : GetTextureID());
}

void RenderTexture::SetTextureProperty(int32_t nameID, ShaderPropertySheet& properties) const
{
    properties.SetTextureByID(nameID, GetTextureID(), m_Desc.dimension, m_Desc.vrUsage);
}

// ---- stored form

template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapReferencesTransfer>)
        return;
    else
    {
        using RenderTextureDetail::SetFlag;
        // The flags travel as separate bytes; flags outside the stored form keep their values.
        bool mipMap = (m_Desc.flags & kRTFlagMipMap) != 0;
        bool generateMips = (m_Desc.flags & kRTFlagAutoGenerateMips) != 0;
        bool srgb = (m_Desc.flags & kRTFlagSRGB) != 0;
        bool dynamicScale = (m_Desc.flags & kRTFlagDynamicallyScalable) != 0;
        bool bindMS = (m_Desc.flags & kRTFlagBindMS) != 0;
        int32_t depthFormat = m_Desc.depthFormat, colorFormat = m_Desc.colorFormat, dimension = m_Desc.dimension;
        transfer.Transfer(m_Desc.width, "m_Width");
        transfer.Transfer(m_Desc.height, "m_Height");
        transfer.Transfer(m_Desc.antiAliasing, "m_AntiAliasing");
        transfer.Transfer(depthFormat, "m_DepthFormat");
        transfer.Transfer(colorFormat, "m_ColorFormat");
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Transfer(generateMips, "m_GenerateMips");
        transfer.Transfer(srgb, "m_SRGB");
        transfer.Transfer(dynamicScale, "m_UseDynamicScale");
        transfer.Transfer(bindMS, "m_BindMS");
        transfer.Align();
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(dimension, "m_Dimension");
        transfer.Transfer(m_Desc.volumeDepth, "m_VolumeDepth");
        m_Desc.depthFormat = depthFormat;
        m_Desc.colorFormat = colorFormat;
        m_Desc.dimension = dimension;
        SetFlag(m_Desc.flags, kRTFlagMipMap, mipMap);
        SetFlag(m_Desc.flags, kRTFlagAutoGenerateMips, generateMips);
        SetFlag(m_Desc.flags, kRTFlagSRGB, srgb);
        SetFlag(m_Desc.flags, kRTFlagDynamicallyScalable, dynamicScale);
        SetFlag(m_Desc.flags, kRTFlagBindMS, bindMS);
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(RenderTexture, kClassIDRenderTexture, "Core");
