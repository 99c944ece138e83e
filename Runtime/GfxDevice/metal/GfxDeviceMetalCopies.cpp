// Texture copies on Metal: a blit encoder copies slice by slice and level by level where the
// formats allow it; otherwise each slice and level is drawn through the final blit program, a
// textured quad in the destination's format.
#include <algorithm>
#include <cstdio>
#include <memory>
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLDescriptors.h"
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/Metal/MTLLibrary.h"
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"

namespace GfxDeviceMetalCopiesDetail
{
// A quad over the whole target: {x, y, u, v} per corner, two triangles.
constexpr char kFinalBlitSource[] = R"(#include <metal_stdlib>
using namespace metal;
struct BlitVertex { float4 xyuv [[attribute(0)]]; };
struct BlitFragment { float4 position [[position]]; float2 uv; };
vertex BlitFragment vprog(BlitVertex in [[stage_in]])
{
    BlitFragment out;
    out.position = float4(in.xyuv.xy, 0.0, 1.0);
    out.uv = in.xyuv.zw;
    return out;
}
fragment half4 fshader(BlitFragment in [[stage_in]], texture2d<half> source [[texture(0)]])
{
    constexpr sampler linearClamp(address::clamp_to_edge, filter::linear);
    return source.sample(linearClamp, in.uv);
}
)";
constexpr float kQuadVertices[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 3, 0};
constexpr MTLVertexFormat kMTLVertexFormatFloat4 = 31;
constexpr uint32_t kMTLPrimitiveTriangle = 3, kMTLIndexType16 = 0, kMTLCullNone = 0;

bool IsPVRTC(uint32_t pixelFormat)
{
    return pixelFormat >= 160 && pixelFormat <= 167;
}

uint64_t LevelSize(uint64_t size, uint32_t level, uint64_t minimum)
{
    return std::max(size >> level, minimum);
}
}

// One copy request: the pair's textures, where the copy starts on each side, how many slices
// and levels, and the extent at the first level.
struct GfxDeviceMetal::TextureCopy
{
    TextureCopyPair pair;
    uint32_t sourceSlice = 0, sourceMip = 0;
    MTLOrigin sourceOrigin{0, 0, 0};
    uint32_t destinationSlice = 0, destinationMip = 0;
    MTLOrigin destinationOrigin{0, 0, 0};
    int32_t sliceCount = 1, mipCount = 1;
    MTLSize extent{1, 1, 1};
};

void GfxDeviceMetal::CopyTexture(TextureID source, TextureID destination)
{
    TextureCopy copy;
    copy.pair = m_TextureBindings->GetCopyTexturePair(source, destination, false);
    if (copy.pair.source == nullptr)
        return;
    copy.sliceCount = copy.pair.sliceCount;
    copy.mipCount = copy.pair.mipCount;
    copy.extent = MTLSize{copy.pair.source->width(), copy.pair.source->height(), copy.pair.source->depth()};
    CopyTextureImage(copy);
}

void GfxDeviceMetal::CopyTextureElement(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t,
    TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t)
{
    using GfxDeviceMetalCopiesDetail::LevelSize;
    TextureCopy copy;
    copy.pair = m_TextureBindings->GetCopyTexturePair(source, destination, false);
    if (copy.pair.source == nullptr || sourceElement < 0 || sourceMip < 0 || destinationElement < 0
        || destinationMip < 0)
        return;
    copy.sourceSlice = uint32_t(sourceElement);
    copy.sourceMip = uint32_t(sourceMip);
    copy.destinationSlice = uint32_t(destinationElement);
    copy.destinationMip = uint32_t(destinationMip);
    // The source level's size, never below one block of a compressed format.
    const uint64_t block = uint64_t(std::max(copy.pair.blockSize, 1));
    const MTLTexture& from = *copy.pair.source;
    copy.extent = MTLSize{LevelSize(from.width(), copy.sourceMip, block), LevelSize(from.height(), copy.sourceMip, block),
        LevelSize(from.depth(), copy.sourceMip, 1)};
    CopyTextureImage(copy);
}

void GfxDeviceMetal::CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t,
    int32_t sourceX, int32_t sourceY, int32_t sourceZ, int32_t width, int32_t height, int32_t depth,
    TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t, int32_t destinationX,
    int32_t destinationY, int32_t destinationZ)
{
    TextureCopy copy;
    copy.pair = m_TextureBindings->GetCopyTexturePair(source, destination, false);
    if (copy.pair.source == nullptr || std::min({sourceElement, sourceMip, destinationElement, destinationMip}) < 0
        || std::min({sourceX, sourceY, sourceZ, destinationX, destinationY, destinationZ}) < 0
        || std::min({width, height, depth}) < 1)
        return;
    copy.sourceSlice = uint32_t(sourceElement);
    copy.sourceMip = uint32_t(sourceMip);
    copy.sourceOrigin = MTLOrigin{uint64_t(sourceX), uint64_t(sourceY), uint64_t(sourceZ)};
    copy.destinationSlice = uint32_t(destinationElement);
    copy.destinationMip = uint32_t(destinationMip);
    copy.destinationOrigin = MTLOrigin{uint64_t(destinationX), uint64_t(destinationY), uint64_t(destinationZ)};
    copy.extent = MTLSize{uint64_t(width), uint64_t(height), uint64_t(depth)};
    CopyTextureImage(copy);
}

void GfxDeviceMetal::CopyTextureImage(const TextureCopy& copy)
{
    using namespace GfxDeviceMetalCopiesDetail;
    EndRenderEncoder();
    const MTLRef<MTLTexture>& source = copy.pair.source;
    const MTLRef<MTLTexture>& destination = copy.pair.destination;
    if (source == nullptr || destination == nullptr)
        return;
    // PVRTC data cannot be cut: only whole levels may be copied in or out of it.
    const bool sourcePart = copy.sourceOrigin.x > 0 || copy.sourceOrigin.y > 0
        || copy.extent.width < source->LevelWidth(copy.sourceMip)
        || copy.extent.height < std::max<uint64_t>(1, source->height() >> copy.sourceMip);
    const bool destinationPart = copy.destinationOrigin.x > 0 || copy.destinationOrigin.y > 0
        || copy.extent.width < destination->LevelWidth(copy.destinationMip)
        || copy.extent.height < std::max<uint64_t>(1, destination->height() >> copy.destinationMip);
    if ((IsPVRTC(source->pixelFormat()) && sourcePart) || (IsPVRTC(destination->pixelFormat()) && destinationPart))
    {
        std::printf("Metal: CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel format\n");
        return;
    }

    if (!copy.pair.directCopy)
    {
        if (!MatchFinalBlitPipeline(*destination))
            return;
        for (int32_t i = 0; i < copy.sliceCount; ++i)
            for (int32_t j = 0; j < copy.mipCount; ++j)
                BlitDraw(source, copy.sourceSlice + uint32_t(i), copy.sourceMip + uint32_t(j), destination,
                    copy.destinationSlice + uint32_t(i), copy.destinationMip + uint32_t(j));
        return;
    }

    // Levels past either texture's chain are not copied.
    const int64_t sourceLevels = int64_t(source->mipmapLevelCount()) - copy.sourceMip;
    const int64_t destinationLevels = int64_t(destination->mipmapLevelCount()) - copy.destinationMip;
    const int64_t mipCount = std::min({int64_t(copy.mipCount), sourceLevels, destinationLevels});
    if (mipCount <= 0 || copy.sliceCount <= 0)
        return;
    const uint64_t block = uint64_t(std::max(copy.pair.blockSize, 1));
    MTLRef<MTLBlitCommandEncoder> blit = GetBlitEncoder();
    for (int32_t i = 0; i < copy.sliceCount; ++i)
    {
        for (uint32_t j = 0; j < uint32_t(mipCount); ++j)
        {
            const MTLSize size{LevelSize(copy.extent.width, j, block), LevelSize(copy.extent.height, j, block),
                LevelSize(copy.extent.depth, j, 1)};
            const MTLOrigin from{copy.sourceOrigin.x >> j, copy.sourceOrigin.y >> j, copy.sourceOrigin.z >> j};
            const MTLOrigin to{copy.destinationOrigin.x >> j, copy.destinationOrigin.y >> j,
                copy.destinationOrigin.z >> j};
            blit->copyFromTexture(source, copy.sourceSlice + uint32_t(i), copy.sourceMip + j, from, size, destination,
                copy.destinationSlice + uint32_t(i), copy.destinationMip + j, to);
        }
    }
    blit->endEncoding();
}

bool GfxDeviceMetal::MatchFinalBlitPipeline(const MTLTexture& destination)
{
    using namespace GfxDeviceMetalCopiesDetail;
    if (m_FinalBlit == nullptr)
    {
        auto blit = std::make_unique<FinalBlit>();
        MTLError error;
        MTLRef<MTLLibrary> library = m_Device->newLibraryWithSource(kFinalBlitSource, MTLCompileOptions{}, &error);
        if (library != nullptr)
        {
            blit->vertexFunction = library->newFunctionWithName("vprog");
            blit->fragmentFunction = library->newFunctionWithName("fshader");
        }
        blit->quadVertices = m_Device->newBufferWithBytes(kQuadVertices, sizeof(kQuadVertices));
        blit->quadIndices = m_Device->newBufferWithBytes(kQuadIndices, sizeof(kQuadIndices));
        blit->vertexDescriptor = std::make_shared<MTLVertexDescriptor>();
        blit->vertexDescriptor->attributes[0].format = kMTLVertexFormatFloat4;
        blit->vertexDescriptor->layouts[0].stride = 16;
        m_FinalBlit = std::move(blit);
    }
    FinalBlit& blit = *m_FinalBlit;
    if (blit.pipeline != nullptr && blit.pipelineFormat == destination.pixelFormat())
        return true;
    MTLRenderPipelineDescriptor descriptor;
    descriptor.label = "Final Blit";
    descriptor.vertexFunction = blit.vertexFunction;
    descriptor.fragmentFunction = blit.fragmentFunction;
    descriptor.vertexDescriptor = blit.vertexDescriptor;
    descriptor.colorAttachments[0].pixelFormat = destination.pixelFormat();
    MTLError error;
    blit.pipeline = m_Device->newRenderPipelineStateWithDescriptor(descriptor, &error);
    blit.pipelineFormat = destination.pixelFormat();
    if (blit.pipeline == nullptr)
        std::printf("Metal: Error creating pipeline state: %s\n%s\n", error.localizedDescription.c_str(),
            error.localizedFailureReason.c_str());
    return blit.pipeline != nullptr;
}

void GfxDeviceMetal::BlitDraw(const MTLRef<MTLTexture>& source, uint32_t sourceSlice, uint32_t sourceMip,
    const MTLRef<MTLTexture>& destination, uint32_t destinationSlice, uint32_t destinationMip)
{
    using namespace GfxDeviceMetalCopiesDetail;
    MTLRef<MTLTexture> input = source;
    if (sourceSlice != 0 || sourceMip != 0 || source->textureType() != MTLTextureType2D)
    {
        // Only one slice and level of a 2D, 2D-array or cube texture can be drawn from, as a view.
        const MTLTextureType type = source->textureType();
        const bool viewable = type == MTLTextureType2D || type == MTLTextureType2DArray || type == MTLTextureTypeCube;
        if (!viewable || !GetGraphicsCapsMetal().metalHasTextureViews)
            return;
        input = source->newTextureViewWithPixelFormat(source->pixelFormat(), MTLTextureType2D, sourceMip, 1,
            sourceSlice, 1);
        if (input == nullptr)
            return;
    }
    EndRenderEncoder();
    auto pass = std::make_unique<MTLRenderPassDescriptor>();
    pass->colorAttachments[0].texture = destination;
    pass->colorAttachments[0].slice = destinationSlice;
    pass->colorAttachments[0].level = destinationMip;
    pass->colorAttachments[0].loadAction = MTLLoadActionDontCare;
    pass->colorAttachments[0].storeAction = MTLStoreActionStore;
    BeginRenderEncoder(std::move(pass), false);
    InvalidateState();
    MTLRenderCommandEncoder& encoder = *m_Context.renderEncoder;
    encoder.setRenderPipelineState(m_FinalBlit->pipeline.get());
    encoder.setCullMode(kMTLCullNone);
    encoder.setVertexBuffer(m_FinalBlit->quadVertices.get(), 0, 0);
    encoder.setFragmentTexture(input.get(), 0);
    encoder.drawIndexedPrimitives(kMTLPrimitiveTriangle, 6, kMTLIndexType16, m_FinalBlit->quadIndices.get(), 0, 1);
    EndRenderEncoder();
}
