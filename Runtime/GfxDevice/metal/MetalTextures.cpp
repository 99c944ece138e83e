#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include <algorithm>
#include <cstdio>
#include <vector>
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/ImageView.h"
#include "Runtime/Logging/LogAssert.h"

namespace MetalTexturesDetail
{
// The words of GfxTextureSamplingParams the sampler key is made of, in the record's order.
enum SamplingWord : int32_t
{
    kWordFilter = 0,
    kWordWrapU = 1,
    kWordWrapV = 2,
    kWordWrapW = 3,
    kWordAniso = 4,
    kWordHasMipMaps = 6,
};

constexpr uint64_t kTextureUsageShaderRead = 1, kTextureUsageRenderTarget = 4, kTextureUsagePixelFormatView = 16;

int32_t Log2(int32_t value)
{
    int32_t result = 0;
    while (value > 1)
        value >>= 1, ++result;
    return result;
}

// The least side a level of the format may have.
int32_t MinimumLevelSize(int32_t dimension, int32_t format)
{
    if ((dimension == 4 || dimension == 6) && (format == 32 || format == 33))
        return 16;
    if (format == 30 || format == 31)
        return 16;
    if (format == 32 || format == 33)
        return 8;
    return IsCompressedTextureFormat(format) ? 4 : 1;
}

bool IsPVRTC(int32_t format)
{
    return format >= 30 && format <= 33;
}

bool SameLayout(const MTLTexture& a, const MTLTexture& b)
{
    return a.textureType() == b.textureType() && a.mipmapLevelCount() == b.mipmapLevelCount()
        && MetalTextureSliceCount(a) == MetalTextureSliceCount(b) && a.width() == b.width() && a.height() == b.height()
        && a.depth() == b.depth();
}
}

uint32_t MetalTextureSliceCount(const MTLTexture& texture)
{
    switch (texture.textureType())
    {
        case MTLTextureType1DArray: case MTLTextureType2DArray: return uint32_t(texture.arrayLength());
        case MTLTextureTypeCube: return 6;
        default: return 1;
    }
}

// ---- records

MetalTextureRecord* MetalTextureBindings::FindMutable(TextureID id)
{
    if (id > kMaxTextureID)
    {
        ErrorStringMsg("Resource ID out of range in %s: %u (max is %u)", "GetResource", id, kMaxTextureID);
        return nullptr;
    }
    auto it = m_Records.find(id);
    return it != m_Records.end() ? &it->second : nullptr;
}

const MetalTextureRecord* MetalTextureBindings::Find(TextureID id) const
{
    auto it = m_Records.find(id);
    return it != m_Records.end() ? &it->second : nullptr;
}

MTLRef<MTLTexture> MetalTextureBindings::GetTexture(TextureID id) const
{
    const MetalTextureRecord* record = Find(id);
    return record != nullptr ? record->texture : nullptr;
}

TextureCopyPair MetalTextureBindings::GetCopyTexturePair(TextureID source, TextureID destination, bool forceView)
{
    TextureCopyPair pair;
    const MetalTextureRecord* from = FindMutable(source);
    const MetalTextureRecord* to = FindMutable(destination);
    if (from == nullptr || to == nullptr)
        return pair;
    MTLRef<MTLTexture> sourceTexture = from->resolveTexture != nullptr ? from->resolveTexture : from->texture;
    if (sourceTexture == nullptr || to->texture == nullptr)
        return pair;
    pair.source = sourceTexture;
    pair.destination = to->texture;
    pair.sliceCount = int32_t(std::min(MetalTextureSliceCount(*sourceTexture), MetalTextureSliceCount(*to->texture)));
    pair.mipCount = int32_t(std::min(sourceTexture->mipmapLevelCount(), to->texture->mipmapLevelCount()));
    pair.directCopy = true;
    if (sourceTexture->pixelFormat() != to->texture->pixelFormat())
    {
        if (!IsColorRenderableFormat(to->texture->pixelFormat()) || forceView)
        {
            // The stand-in offers plain format views only: levels and slices are those of the whole.
            pair.destination = to->texture->newTextureViewWithPixelFormat(sourceTexture->pixelFormat());
            if (pair.destination == nullptr)
                pair.source = nullptr;
        }
        else
            pair.directCopy = false;
    }
    pair.blockSize = int32_t(MetalBlockSize(sourceTexture->pixelFormat()));
    return pair;
}

void MetalTextureBindings::RegisterTexture(TextureID id, MTLRef<MTLTexture> texture)
{
    if (id > kMaxTextureID)
        return ErrorStringMsg("Resource ID out of range in %s: %u (max is %u)", "UpdateResource", id, kMaxTextureID);
    MetalTextureRecord& record = m_Records[id];
    record.texture = std::move(texture);
    record.resolveTexture.reset();
}

void MetalTextureBindings::SetResolveTexture(TextureID id, MTLRef<MTLTexture> texture)
{
    if (MetalTextureRecord* record = FindMutable(id))
        record->resolveTexture = std::move(texture);
}

void MetalTextureBindings::ReleaseTexture(TextureID id)
{
    auto it = m_Records.find(id);
    if (it == m_Records.end())
        return;
    if (it->second.handedOut)
        m_HandedOut.erase(id);
    m_Records.erase(it);
}

MTLRef<MTLTexture> MetalTextureBindings::GetNativeTexturePointer(TextureID id)
{
    MetalTextureRecord* record = FindMutable(id);
    if (record == nullptr)
        return nullptr;
    if (record->handedOut)
        return m_HandedOut[id];
    record->handedOut = true;
    m_HandedOut[id] = record->texture;
    return record->texture;
}

void MetalTextureBindings::SetTextureParams(TextureID id, const GfxTextureSamplingParams& params)
{
    MetalTextureRecord* record = FindMutable(id);
    if (record == nullptr)
        return;
    using namespace MetalTexturesDetail;
    auto byte = [](int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); };
    record->sampler.filter = byte(params.words[kWordFilter]);
    record->sampler.wrapU = byte(params.words[kWordWrapU]);
    record->sampler.wrapV = byte(params.words[kWordWrapV]);
    record->sampler.wrapW = byte(params.words[kWordWrapW]);
    record->sampler.aniso = byte(params.words[kWordAniso]);
    record->sampler.flags = params.words[kWordHasMipMaps] != 0 ? kSamplerKeyHasMips : 0;
}

// ---- uploads

int32_t MetalTextureBindings::LevelCount(int32_t dimension, int32_t uploadFormat, int32_t width, int32_t height,
    int32_t depth, int32_t mipCount)
{
    using namespace MetalTexturesDetail;
    const int32_t minimumLog = Log2(MinimumLevelSize(dimension, uploadFormat));
    if (mipCount <= minimumLog)
        return 1;
    const int32_t largest = std::max({width, height, dimension == 3 || dimension == 5 ? depth : 1, 1});
    return std::max(1, std::min(Log2(largest) + 1, mipCount - minimumLog));
}

bool MetalTextureBindings::UploadTexture(TextureID id, int32_t dimension, int32_t format, bool sRGB,
    const uint8_t* data, uint64_t dataSize, uint64_t sliceSize, int32_t width, int32_t height, int32_t depth,
    int32_t mipCount)
{
    using namespace MetalTexturesDetail;
    if (dimension == 6)
    {
        ErrorString("Metal: cube array textures are not supported on this device");
        return false;
    }
    if (width <= 0 || height <= 0 || depth <= 0)
        return false;
    int32_t uploadFormat = format;
    const MTLPixelFormat pixelFormat = static_cast<MTLPixelFormat>(TextureFormatToMetal(format, sRGB && dimension != 3, &uploadFormat));
    if (pixelFormat == MTLPixelFormatInvalid)
    {
        ErrorStringMsg("Metal: texture format %d is not supported", format);
        return false;
    }
    const int32_t levels = LevelCount(dimension, uploadFormat, width, height, depth, mipCount);
    const int32_t slices = dimension == 4 ? 6 : dimension == 5 ? depth : 1;
    const int32_t layers = dimension == 3 ? depth : 1;
    // Every image of every slice must be in the data: it comes from files.
    uint64_t chain = 0;
    for (int32_t level = 0; level < levels; ++level)
        chain += ComputeTextureImageSize(std::max(1, width >> level), std::max(1, height >> level), format)
            * uint64_t(std::max(1, layers >> level));
    if (sliceSize == 0)
        sliceSize = chain;
    if (data != nullptr && (sliceSize < chain || sliceSize * uint64_t(slices - 1) + chain > dataSize))
    {
        ErrorStringMsg("Metal: texture data of %llu bytes is too short for its %d levels",
            static_cast<unsigned long long>(dataSize), levels);
        return false;
    }
    MTLTextureDescriptor descriptor;
    descriptor.textureType = dimension == 3 ? MTLTextureType3D
        : dimension == 4                    ? MTLTextureTypeCube
        : dimension == 5                    ? MTLTextureType2DArray
                                            : MTLTextureType2D;
    descriptor.pixelFormat = pixelFormat;
    descriptor.width = uint64_t(width);
    descriptor.height = uint64_t(height);
    descriptor.depth = uint64_t(layers);
    descriptor.arrayLength = dimension == 5 ? uint64_t(depth) : 1;
    descriptor.mipmapLevelCount = uint64_t(levels);
    descriptor.usage = kTextureUsageShaderRead | kTextureUsageRenderTarget | kTextureUsagePixelFormatView;
    MTLRef<MTLTexture> texture = m_Device.newTextureWithDescriptor(descriptor);
    if (texture == nullptr)
    {
        ReleaseTexture(id);
        return false;
    }
    MetalTextureRecord* record = FindMutable(id);
    if (record == nullptr)
        RegisterTexture(id, texture);
    else if (!record->handedOut)
        record->texture = texture;
    else if (record->texture != nullptr && SameLayout(*record->texture, *texture))
    {
        m_PendingCopies.emplace_back(texture, id);
        record->texture = texture;
    }
    else
    {
        ErrorString("You are reformatting texture, after you got pointer to it (through GetNativeTexturePtr).\nThe "
                    "texture will be updated by creating new Native Texture, and texture returned to you before "
                    "will never be updated.\n");
        m_HandedOut.erase(id);
        record->handedOut = false;
        record->texture = texture;
    }
    if (data == nullptr)
        return true;
    std::vector<uint8_t> converted;
    for (int32_t slice = 0; slice < slices; ++slice)
    {
        const uint8_t* image = data + uint64_t(slice) * sliceSize;
        for (int32_t level = 0; level < levels; ++level)
        {
            const int32_t w = std::max(1, width >> level), h = std::max(1, height >> level);
            const uint64_t imageSize = ComputeTextureImageSize(w, h, format);
            const uint64_t rowBytes = uint64_t(GetRowBytesFromWidthAndFormat(w, uploadFormat));
            for (int32_t layer = 0; layer < std::max(1, layers >> level); ++layer, image += imageSize)
            {
                const uint8_t* bytes = image;
                if (uploadFormat != format)
                {
                    converted.assign(rowBytes * uint64_t(h), 0);
                    BlitImageCore(ImageView(w, h, GetRowBytesFromWidthAndFormat(w, format), format, const_cast<uint8_t*>(image)),
                        ImageView(w, h, int32_t(rowBytes), uploadFormat, converted.data()), 0);
                    bytes = converted.data();
                }
                const MTLRegion region{{0, 0, uint64_t(layer)}, {uint64_t(w), uint64_t(h), 1}};
                texture->replaceRegion(region, uint64_t(level), uint64_t(slice), bytes, IsPVRTC(uploadFormat) ? 0 : rowBytes);
            }
        }
    }
    return true;
}

void MetalTextureBindings::UploadTextureSubData2D(TextureID id, const uint8_t* data, uint64_t dataSize, int32_t x,
    int32_t y, int32_t width, int32_t height, int32_t format)
{
    const MetalTextureRecord* record = Find(id);
    if (record == nullptr || record->texture == nullptr || data == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0)
        return;
    const uint64_t rowBytes = uint64_t(GetRowBytesFromWidthAndFormat(width, format));
    if (rowBytes * uint64_t(height) > dataSize)
        return ErrorString("Metal: texture sub-data is too short for its rectangle");
    const MTLRegion region{{uint64_t(x), uint64_t(y), 0}, {uint64_t(width), uint64_t(height), 1}};
    record->texture->replaceRegion(region, 0, 0, data, rowBytes);
}

void MetalTextureBindings::ApplyPendingTextureCopies(GfxDeviceMetal& device)
{
    if (m_PendingCopies.empty())
        return;
    std::vector<std::pair<MTLRef<MTLTexture>, TextureID>> pending;
    pending.swap(m_PendingCopies);
    MTLRef<MTLBlitCommandEncoder> blit = device.GetBlitEncoder();
    for (const auto& [texture, id] : pending)
    {
        const MetalTextureRecord* record = Find(id);
        auto handed = m_HandedOut.find(id);
        if (record == nullptr || record->texture != texture || handed == m_HandedOut.end() || handed->second == nullptr)
            continue; // replaced again meanwhile
        const MTLRef<MTLTexture>& target = handed->second;
        const uint32_t slices = MetalTextureSliceCount(*target);
        for (uint32_t slice = 0; slice < slices; ++slice)
        {
            for (uint64_t level = 0; level < target->mipmapLevelCount(); ++level)
            {
                const MTLSize size{std::max<uint64_t>(1, target->width() >> level),
                    std::max<uint64_t>(1, target->height() >> level), std::max<uint64_t>(1, target->depth() >> level)};
                blit->copyFromTexture(texture, slice, level, MTLOrigin{0, 0, 0}, size, target, slice, level,
                    MTLOrigin{0, 0, 0});
            }
        }
    }
    blit->endEncoding();
}

// ---- samplers and bindings

MTLRef<MTLSamplerState> MetalTextureBindings::GetSamplerState(const SamplerKey& key)
{
    auto it = m_Samplers.find(key.Packed());
    if (it != m_Samplers.end())
        return it->second;
    MTLSamplerDescriptor descriptor;
    constexpr uint32_t kNearest = 0, kLinear = 1;
    descriptor.minFilter = descriptor.magFilter = key.filter == 0 ? kNearest : kLinear;
    descriptor.mipFilter = key.filter == 2 ? 2 : 1; // MTLSamplerMipFilterLinear / Nearest
    if (key.aniso != 0)
        descriptor.maxAnisotropy = std::min<uint64_t>(key.aniso, 16);
    constexpr uint32_t kAddress[4] = {2 /* Repeat */, 0 /* ClampToEdge */, 3 /* MirrorRepeat */, 3};
    descriptor.sAddressMode = kAddress[key.wrapU & 3];
    descriptor.tAddressMode = kAddress[key.wrapV & 3];
    descriptor.rAddressMode = kAddress[key.wrapW & 3];
    char label[64];
    std::snprintf(label, sizeof(label), "Sampler_flt%i_wrap%i%i%i", key.filter, key.wrapU, key.wrapV, key.wrapW);
    descriptor.label = label;
    MTLRef<MTLSamplerState> state = m_Device.newSamplerStateWithDescriptor(descriptor);
    m_Samplers.emplace(key.Packed(), state);
    return state;
}

void MetalTextureBindings::Range::Widen(int32_t slot)
{
    if (firstCurrent < 0)
        firstCurrent = lastCurrent = slot;
    else
        firstCurrent = std::min(firstCurrent, slot), lastCurrent = std::max(lastCurrent, slot);
    if (firstTotal < 0)
        firstTotal = firstCurrent, lastTotal = lastCurrent;
    else
        firstTotal = std::min(firstTotal, firstCurrent), lastTotal = std::max(lastTotal, lastCurrent);
}

const MetalTextureRecord& MetalTextureBindings::DefaultRecord()
{
    if (m_Default.texture == nullptr)
    {
        MTLTextureDescriptor descriptor;
        descriptor.pixelFormat = MTLPixelFormatRGBA8Unorm;
        descriptor.width = descriptor.height = 4;
        m_Default.texture = m_Device.newTextureWithDescriptor(descriptor);
        m_Default.sampler.wrapU = m_Default.sampler.wrapV = m_Default.sampler.wrapW = 1;
    }
    return m_Default;
}

int32_t MetalTextureBindings::SetTextureBinding(int32_t stage, int32_t textureSlot, int32_t samplerSlot,
    int32_t mipLevel, TextureID id)
{
    (void)mipLevel; // level views of writable textures are not offered by this device
    const MetalTextureRecord* record = FindMutable(id);
    if (record == nullptr)
    {
        if (id == 0)
            return 0;
        record = &DefaultRecord();
    }
    if (stage < 0 || stage >= kStages)
        return 1;
    if (textureSlot >= 0 && textureSlot < kTextureSlots && m_Textures[stage][textureSlot] != record->texture)
    {
        m_Textures[stage][textureSlot] = record->texture;
        m_TextureRanges[stage].Widen(textureSlot);
    }
    if (samplerSlot >= 0 && samplerSlot < kSamplerSlots)
    {
        const uint64_t key = record->sampler.Packed();
        if (m_BoundSamplerKeys[stage][samplerSlot] == key && m_BoundSamplers[stage][samplerSlot] != nullptr)
            return 1;
        m_BoundSamplerKeys[stage][samplerSlot] = key;
        m_BoundSamplers[stage][samplerSlot] = GetSamplerState(record->sampler);
        m_SamplerRanges[stage].Widen(samplerSlot);
    }
    return 1;
}

namespace MetalTexturesDetail
{
// The slots to send: total or current bounds; empty when the first is negative.
void Bounds(int32_t firstTotal, int32_t firstCurrent, int32_t lastTotal, int32_t lastCurrent, bool all,
    int32_t& first, int32_t& last)
{
    first = all ? firstTotal : firstCurrent;
    last = all ? lastTotal : lastCurrent;
}

void SetTextures(MTLRenderCommandEncoder& e, int32_t stage, MTLTexture* const* t, int32_t first, int32_t count)
{
    if (count == 1)
        stage == kMetalStageVertex ? e.setVertexTexture(t[0], first) : e.setFragmentTexture(t[0], first);
    else
        stage == kMetalStageVertex ? e.setVertexTextures(t, first, count) : e.setFragmentTextures(t, first, count);
}
void SetTextures(MTLComputeCommandEncoder& e, int32_t, MTLTexture* const* t, int32_t first, int32_t count)
{
    count == 1 ? e.setTexture(t[0], first) : e.setTextures(t, first, count);
}
void SetSampler(MTLRenderCommandEncoder& e, int32_t stage, MTLSamplerState* s, int32_t index)
{
    stage == kMetalStageVertex ? e.setVertexSamplerState(s, index) : e.setFragmentSamplerState(s, index);
}
void SetSampler(MTLComputeCommandEncoder& e, int32_t, MTLSamplerState* s, int32_t index)
{
    e.setSamplerState(s, index);
}
void SetSamplers(MTLRenderCommandEncoder& e, int32_t stage, MTLSamplerState* const* s, int32_t first, int32_t count)
{
    stage == kMetalStageVertex ? e.setVertexSamplerStates(s, first, count) : e.setFragmentSamplerStates(s, first, count);
}
void SetSamplers(MTLComputeCommandEncoder& e, int32_t, MTLSamplerState* const* s, int32_t first, int32_t count)
{
    e.setSamplerStates(s, first, count);
}
}

template<typename Encoder>
void MetalTextureBindings::ApplyStage(int32_t stage, int32_t encoderStage, Encoder& encoder, bool all)
{
    using namespace MetalTexturesDetail;
    int32_t first, last;
    const Range& textures = m_TextureRanges[stage];
    Bounds(textures.firstTotal, textures.firstCurrent, textures.lastTotal, textures.lastCurrent, all, first, last);
    if (first >= 0)
    {
        MTLTexture* raw[kTextureSlots];
        for (int32_t i = first; i <= last; ++i)
            raw[i - first] = m_Textures[stage][i].get();
        SetTextures(encoder, stage, raw, first, last - first + 1);
    }
    const Range& samplers = m_SamplerRanges[stage];
    Bounds(samplers.firstTotal, samplers.firstCurrent, samplers.lastTotal, samplers.lastCurrent, all, first, last);
    if (first >= 0)
    {
        MTLSamplerState* raw[kSamplerSlots];
        for (int32_t i = first; i <= last; ++i)
            raw[i - first] = m_BoundSamplers[stage][i].get();
        if (first == last || GetGraphicsCapsMetal().isNVIDIA)
        {
            for (int32_t i = first; i <= last; ++i)
                SetSampler(encoder, stage, raw[i - first], i);
        }
        else
            SetSamplers(encoder, stage, raw, first, last - first + 1);
    }
    if (encoderStage == stage)
    {
        m_TextureRanges[stage].ClearCurrent();
        m_SamplerRanges[stage].ClearCurrent();
    }
}

void MetalTextureBindings::ApplyRenderTextureBindings(MTLRenderCommandEncoder& encoder, bool all)
{
    ApplyStage(kMetalStageVertex, kMetalStageVertex, encoder, all);
    ApplyStage(kMetalStageFragment, kMetalStageFragment, encoder, all);
}

void MetalTextureBindings::ApplyComputeTextureBindings(MTLComputeCommandEncoder& encoder, bool all)
{
    ApplyStage(kMetalStageCompute, kMetalStageCompute, encoder, all);
}

void MetalTextureBindings::ResetBindings()
{
    for (int32_t stage = 0; stage < kStages; ++stage)
        ResetStageBindings(stage);
}

void MetalTextureBindings::ResetStageBindings(int32_t stage)
{
    if (stage < 0 || stage >= kStages)
        return;
    m_Textures[stage].fill(nullptr);
    m_BoundSamplers[stage].fill(nullptr);
    m_BoundSamplerKeys[stage].fill(0);
    m_TextureRanges[stage] = Range();
    m_SamplerRanges[stage] = Range();
}
