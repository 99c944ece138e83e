#include "Runtime/Shaders/GrabPasses.h"

#include <algorithm>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace GrabPasses
{
struct NamedGrab
{
    int32_t propertyID;
    RenderTexture* texture;
};

struct Temporaries
{
    RenderTexture* unnamed = nullptr;
    dynamic_array<NamedGrab> named{kMemDynamicArray};
};

Temporaries& GetTemporaries()
{
    static Temporaries temporaries;
    return temporaries;
}

constexpr uint32_t kGrabFlags = kRTFlagAutoGenerateMips | kRTFlagAllowVerticalFlip;
constexpr int32_t kBilinearFilter = 1;
const char* const kTemporaryName = "GrabPass Temp";

RenderTexture* NewTemporary(const RenderTextureDesc& desc)
{
    RenderTexture* texture = GetRenderBufferManager().GetTextures().GetTempBuffer(desc);
    if (texture != nullptr)
        texture->SetName(kTemporaryName);
    return texture;
}

// The copy lands in the resolve surface of a multisampled texture, else its colour surface.
RenderSurfaceHandle CopySurface(const RenderTexture& texture)
{
    return texture.GetResolveSurface() != nullptr ? texture.GetResolveSurface() : texture.GetColorSurface();
}

// The texture with its texel size, scale (1, 1) and offset (0, 0).
void PublishTexture(int32_t propertyID, const RenderTexture& texture, ShaderPropertySheet& sheet)
{
    ShaderTextureBindingValue value;
    value.textureID = texture.GetTextureID();
    value.dimension = texture.GetDimension();
    value.xrUsage = texture.GetVRUsage();
    const Vector2f texel = texture.GetTexelSize();
    value.texelSize = Vector4f(texel.x, texel.y, float(texture.GetDataWidth()), float(texture.GetDataHeight()));
    const TexturePropertyName name(propertyID);
    sheet.SetTextureValue(name, &value);
    const float scale[2] = {1.0f, 1.0f}, offset[2] = {0.0f, 0.0f};
    sheet.SetTextureScaleOffset(name, scale, offset);
}
}

// ---- the record set

void GrabTextureSet::Clear()
{
    for (auto& [id, record] : m_Records)
    {
        KELVO_DELETE(record->sheet, m_Label);
        KELVO_DELETE(record, m_Label);
    }
    m_Records.clear();
}

const GrabPassRecord* GrabTextureSet::Find(int32_t propertyID) const
{
    const auto found = m_Records.find(propertyID);
    return found != m_Records.end() ? found->second : nullptr;
}

GrabPassRecord* GrabTextureSet::Find(int32_t propertyID)
{
    const auto found = m_Records.find(propertyID);
    return found != m_Records.end() ? found->second : nullptr;
}

// ---- temporaries

RenderTextureDesc ComputeGrabTextureDesc(const Camera& camera, RectInt& grabRect)
{
    RenderTextureDesc desc;
    desc.colorFormat = kRTFormatARGB32;
    desc.flags = GrabPasses::kGrabFlags;
    GfxDevice& device = GetGfxDevice();
    if (const RenderTexture* active = RenderTexture::GetActive(0))
    {
        const RenderTextureDesc& source = active->GetDescriptor();
        desc.width = source.width;
        desc.height = source.height;
        desc.volumeDepth = source.volumeDepth;
        desc.dimension = source.dimension;
        desc.colorFormat = source.colorFormat;
        if (active->IsDynamicallyScalable())
            desc.flags |= kRTFlagDynamicallyScalable;
        grabRect = RectInt{0, 0, source.width, source.height};
    }
    else
    {
        grabRect = camera.GetPixelRectRounded();
        desc.width = grabRect.width;
        desc.height = grabRect.height;
        desc.colorFormat = camera.GetAllowHDR() ? device.GetDefaultHDRRenderTextureFormat()
                                                : device.GetDefaultRenderTextureFormat();
        if (camera.GetAllowDynamicResolution())
            desc.flags |= kRTFlagDynamicallyScalable;
    }
    desc.depthFormat = kDepthFormatNone;
    if (desc.colorFormat != device.GetDefaultRenderTextureFormat())
        desc.flags |= kRTFlagSRGB;
    return desc;
}

RenderTexture* GetGrabTexture(const Camera& camera, int32_t propertyID, bool unnamed, bool grabNow, bool& reused)
{
    using namespace GrabPasses;
    RectInt rect;
    const RenderTextureDesc desc = ComputeGrabTextureDesc(camera, rect);
    reused = false;
    Temporaries& temporaries = GetTemporaries();
    RenderTexture* texture = nullptr;
    if (unnamed)
    {
        // The earlier copy goes back first, so back-to-back unnamed grabs can share one texture.
        if (temporaries.unnamed != nullptr)
            GetRenderBufferManager().GetTextures().ReleaseTempBuffer(temporaries.unnamed);
        temporaries.unnamed = texture = NewTemporary(desc);
    }
    else
    {
        for (const NamedGrab& grab : temporaries.named)
            if (grab.propertyID == propertyID && grab.texture != nullptr)
            {
                reused = true;
                return grab.texture;
            }
        texture = NewTemporary(desc);
        temporaries.named.push_back(NamedGrab{propertyID, texture});
    }
    if (texture == nullptr)
        return nullptr;
    texture->Create();
    texture->CorrectVerticalTexelSize(true);
    if (grabNow)
        texture->GrabPixels(rect.x, rect.y, rect.width, rect.height);
    texture->SetFilterMode(kBilinearFilter);
    return texture;
}

int32_t GetGrabPassProperty(const ShaderPass& pass, bool& unnamed)
{
    static const int32_t s_GrabTexture = ShaderPropertyID("_GrabTexture");
    unnamed = pass.GetGrabTextureName() == -1;
    return unnamed ? s_GrabTexture : pass.GetGrabTextureName();
}

// ---- the two forms

void ApplyGrabPass(const ShaderPass& pass, const ShaderPassContext& context)
{
    RenderManager* manager = GetRenderManagerPtr();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    bool unnamed = false, reused = false;
    const int32_t property = GetGrabPassProperty(pass, unnamed);
    RenderTexture* texture = GetGrabTexture(*camera, property, unnamed, true, reused);
    if (texture != nullptr && context.properties != nullptr)
        GrabPasses::PublishTexture(property, *texture, *context.properties);
}

bool RecordGrabPass(GrabTextureSet& set, const ShaderPass& pass, const Camera& camera)
{
    bool unnamed = false, reused = false;
    const int32_t property = GetGrabPassProperty(pass, unnamed);
    if (set.Find(property) != nullptr)
        return true;
    RenderTexture* texture = GetGrabTexture(camera, property, unnamed, false, reused);
    if (texture == nullptr || GrabPasses::CopySurface(*texture) == nullptr)
        return false;

    const MemLabelId label = set.GetLabel();
    GrabPassRecord* record = KELVO_NEW(GrabPassRecord, label)();
    record->sheet = KELVO_NEW(ShaderPropertySheet, label)(label);
    record->nativeTexture = texture->GetTextureID();
    record->surface = GrabPasses::CopySurface(*texture);
    // No XR device on this platform: the camera never renders stereo, so its render rectangle.
    RectInt& rect = record->grabRect;
    rect = camera.GetPixelRectRounded();
    texture->ClampRect(rect.x, rect.y, rect.width, rect.height);
    GrabPasses::PublishTexture(property, *texture, *record->sheet);
    record->flags = (unnamed ? GrabPassRecord::kUnnamed : 0u) | (reused ? GrabPassRecord::kGrabbed : 0u);
    record->width = texture->GetDataWidth();
    record->height = texture->GetDataHeight();
    record->texelWidth = texture->GetTexelSize().x;
    record->texelHeight = texture->GetTexelSize().y;
    set.Insert(property, record);
    if (ShaderPropertySheet* global = GetGlobalShaderState().properties)
        global->CopyTextureProperty(property, *record->sheet);
    return true;
}

void ApplyRecordedGrabPass(const ShaderPass& pass, const ShaderPassContext& context, GrabTextureSet& set)
{
    bool unnamed = false;
    const int32_t property = GetGrabPassProperty(pass, unnamed);
    GrabPassRecord* record = set.Find(property);
    if (record == nullptr)
        return;
    const bool namedAndGrabbed = (record->flags & GrabPassRecord::kUnnamed) == 0
        && (record->flags & GrabPassRecord::kGrabbed) != 0;
    if (!namedAndGrabbed)
    {
        const RectInt& rect = record->grabRect;
        GetGfxDevice().GrabIntoRenderTexture(record->surface, nullptr, rect.x, rect.y, rect.width, rect.height);
        record->flags |= GrabPassRecord::kGrabbed;
    }
    if (context.properties != nullptr)
        context.properties->CopyTextureProperty(property, *record->sheet);
}

// ---- end of a camera

void ReleaseGrabTextures()
{
    GrabPasses::Temporaries& temporaries = GrabPasses::GetTemporaries();
    RenderBufferManager::Textures& pool = GetRenderBufferManager().GetTextures();
    if (temporaries.unnamed != nullptr)
        pool.ReleaseTempBuffer(temporaries.unnamed);
    temporaries.unnamed = nullptr;
    for (const GrabPasses::NamedGrab& grab : temporaries.named)
        pool.ReleaseTempBuffer(grab.texture);
    temporaries.named.clear();
}

void ForgetGrabTextures()
{
    GrabPasses::Temporaries& temporaries = GrabPasses::GetTemporaries();
    temporaries.unnamed = nullptr;
    temporaries.named.clear();
}

RenderTexture* GetUnnamedGrabTexture()
{
    return GrabPasses::GetTemporaries().unnamed;
}

int32_t GetNamedGrabTextureCount()
{
    return int32_t(GrabPasses::GetTemporaries().named.size());
}
