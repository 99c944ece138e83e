// The base device's buffers, drawing helpers, dynamic batching, shared-data release,
// skinning defaults and render surfaces.

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScalableSurfaceRegistry.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Memory/MemoryManager.h"

namespace GfxDeviceBuffersDetail
{
// Guards the first creation of a device's dynamic vertex buffer against a second thread.
std::mutex g_DynamicVBOCreation;

const uint32_t kScratchKind0Element[4] = {0x00FF0000u, 0xFF0000FFu, 0xFFFFFFFFu, 0x00000000u};
const float kScratchKind1Element[7] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f};

uint64_t NextPowerOfTwo(uint64_t n)
{
    uint64_t power = 1;
    while (power < n)
        power <<= 1;
    return power;
}

uint64_t TicksNow()
{
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

uint64_t PrimitiveCount(uint32_t topology, uint64_t indices)
{
    switch (topology)
    {
        case kPrimitiveTriangles:
        case kPrimitiveQuads: return indices / 3;
        case kPrimitiveTriangleStrip: return indices < 2 ? 0 : indices - 2;
        case kPrimitiveLines: return indices / 2;
        case kPrimitiveLineStrip: return indices == 0 ? 0 : indices - 1;
        case kPrimitivePoints: return indices;
        default: return 0;
    }
}

uint32_t MipCountFor(int32_t width, int32_t height, int32_t depth)
{
    int32_t size = width > height ? width : height;
    size = depth > size ? depth : size;
    uint32_t count = 1;
    while (size > 1)
    {
        size >>= 1;
        ++count;
    }
    return count;
}
}

GfxBuffer* GfxDevice::CreateFilledBuffer(GfxBufferTarget target, uint32_t stride, const void* data, uint64_t size)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.stride = stride;
    GfxBuffer* buffer = CreateGfxBuffer(desc);
    if (buffer != nullptr)
        InitializeBuffer(buffer, data, 0);
    return buffer;
}

GfxBuffer* GfxDevice::CreateDynamicBuffer(DynamicBufferScratch** scratch, uint64_t size, int32_t target, int32_t)
{
    if (scratch != nullptr)
        *scratch = nullptr;
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = static_cast<GfxBufferTarget>(target);
    desc.usage = kGfxBufferUsageDynamic;
    return CreateGfxBuffer(desc);
}

void GfxDevice::ResizeDynamicBuffer(DynamicBufferScratch*, GfxBuffer*, uint64_t)
{
}

void* GfxDevice::MapDynamicBuffer(GfxBuffer* buffer)
{
    return BeginBufferWrite(buffer, 0, 0);
}

void GfxDevice::UpdateBufferRanges(GfxBuffer* buffer, const GfxBufferRange* ranges, int32_t count, uint64_t begin,
    uint64_t end, uint32_t)
{
    if (end < begin)
        return;
    uint8_t* map = static_cast<uint8_t*>(BeginBufferWrite(buffer, begin, end - begin));
    if (map == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        // A range outside [begin, end) would write past the mapped memory.
        if (static_cast<uint64_t>(ranges[i].offset) + ranges[i].size > end - begin)
            continue;
        std::memcpy(map + ranges[i].offset, ranges[i].source, ranges[i].size);
    }
    EndBufferWrite(buffer, end - begin);
}

void GfxDevice::DrawBatch(const GfxDrawBatch&)
{
}

VertexDeclaration* GfxDevice::GetVertexDeclaration(const VertexChannelsInfo&)
{
    return nullptr;
}

VertexDeclaration* GfxDevice::GetVertexDeclarationCached(const VertexChannelsInfo& channels, int32_t cacheIndex)
{
    if (cacheIndex < 0 || cacheIndex >= kVertexDeclarationFrontCaches)
        return GetVertexDeclaration(channels);
    return m_VertexDeclarationMRU[cacheIndex].Get(*this, channels);
}

GfxBuffer* GfxDevice::AcquireScratchBuffer(int32_t kind, uint64_t vertexCount, uint64_t& stride)
{
    using namespace GfxDeviceBuffersDetail;
    const int32_t index = kind == 1 ? 1 : 0;
    GfxBuffer*& buffer = m_DefaultVertexBuffers[index];
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps != nullptr && caps->supportsZeroStrideStreams)
    {
        stride = 0;
        return buffer;
    }
    const uint64_t elementSize = kScratchElementSize[index];
    const uint64_t count = vertexCount < 1 ? 1 : vertexCount;
    stride = elementSize;
    if (buffer != nullptr && buffer->GetBufferSize() >= count * elementSize)
        return buffer;
    if (buffer != nullptr)
        DeleteBuffer(buffer);
    const uint64_t elements = NextPowerOfTwo(count);
    std::vector<uint8_t> data(static_cast<size_t>(elements * elementSize));
    const void* element = index == 0 ? static_cast<const void*>(kScratchKind0Element) : kScratchKind1Element;
    for (uint64_t i = 0; i < elements; ++i)
        std::memcpy(data.data() + i * elementSize, element, elementSize);
    buffer = CreateFilledBuffer(kGfxBufferTargetVertex, static_cast<uint32_t>(elementSize), data.data(), data.size());
    return buffer;
}

void GfxDevice::CreateDefaultVertexBuffers()
{
    uint64_t stride = 0;
    AcquireScratchBuffer(0, 1, stride);
    AcquireScratchBuffer(1, 1, stride);
}

GfxBuffer* GfxDevice::GetQuadIndexBuffer(int32_t quadCount)
{
    const bool wide = quadCount > kQuadIndexBuffer16Quads;
    if (!wide && m_QuadIndexBuffer16 != nullptr)
        return m_QuadIndexBuffer16;
    if (wide)
    {
        const GraphicsCaps* caps = GetGraphicsCaps();
        if (caps == nullptr || !caps->has32BitIndexBuffers)
            return nullptr;
        if (m_QuadIndexBuffer32 != nullptr && m_QuadIndexBuffer32Quads >= quadCount)
            return m_QuadIndexBuffer32;
        if (m_QuadIndexBuffer32 != nullptr)
            DeleteBuffer(m_QuadIndexBuffer32);
        m_QuadIndexBuffer32 = nullptr;
        m_QuadIndexBuffer32Quads = 0;
    }
    const uint32_t quads = static_cast<uint32_t>(wide ? quadCount : kQuadIndexBuffer16Quads);
    const uint32_t indexSize = wide ? 4 : 2;
    std::vector<uint8_t> data(static_cast<size_t>(quads) * 6 * indexSize);
    for (uint32_t q = 0; q < quads; ++q)
    {
        const uint32_t indices[6] = {4 * q, 4 * q + 1, 4 * q + 2, 4 * q, 4 * q + 2, 4 * q + 3};
        for (int i = 0; i < 6; ++i)
        {
            uint8_t* at = data.data() + (static_cast<size_t>(q) * 6 + i) * indexSize;
            if (wide)
                std::memcpy(at, &indices[i], 4);
            else
            {
                const uint16_t narrow = static_cast<uint16_t>(indices[i]);
                std::memcpy(at, &narrow, 2);
            }
        }
    }
    GfxBuffer* buffer = CreateFilledBuffer(kGfxBufferTargetIndex, indexSize, data.data(), data.size());
    if (wide)
    {
        m_QuadIndexBuffer32 = buffer;
        m_QuadIndexBuffer32Quads = buffer != nullptr ? quadCount : 0;
    }
    else
        m_QuadIndexBuffer16 = buffer;
    return buffer;
}

void GfxDevice::ReleaseDeviceResources()
{
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer != nullptr)
            DeleteBuffer(buffer);
        buffer = nullptr;
    }
    if (m_QuadIndexBuffer16 != nullptr)
        DeleteBuffer(m_QuadIndexBuffer16);
    if (m_QuadIndexBuffer32 != nullptr)
        DeleteBuffer(m_QuadIndexBuffer32);
    m_QuadIndexBuffer16 = m_QuadIndexBuffer32 = nullptr;
    m_QuadIndexBuffer32Quads = 0;
    if (DynamicVBO* vbo = m_DynamicVBO.load())
        vbo->ReleaseBuffers();
}

DynamicVBO& GfxDevice::GetDynamicVBO()
{
    if (DynamicVBO* vbo = m_DynamicVBO.load(std::memory_order_acquire))
        return *vbo;
    std::lock_guard<std::mutex> lock(GfxDeviceBuffersDetail::g_DynamicVBOCreation);
    if (m_DynamicVBO.load() == nullptr)
        m_DynamicVBO.store(KELVO_NEW(DynamicVBO, m_MemLabel)(*this), std::memory_order_release);
    return *m_DynamicVBO.load();
}

void GfxDevice::DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
    const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration)
{
    const int32_t stride = indexBuffer != nullptr ? static_cast<int32_t>(indexBuffer->GetIndexStride()) : 2;
    DrawBuffers(indexBuffer, stride, streams, streamCount, ranges, rangeCount, declaration);
}

void GfxDevice::LinkDeviceBuffer(GfxBuffer* buffer)
{
    UnlinkDeviceBuffer(buffer);
    buffer->m_LinkNext = m_BufferListHead.m_LinkNext;
    buffer->m_LinkPrevious = &m_BufferListHead;
    m_BufferListHead.m_LinkNext->m_LinkPrevious = buffer;
    m_BufferListHead.m_LinkNext = buffer;
}

void GfxDevice::UnlinkDeviceBuffer(GfxBuffer* buffer)
{
    if (buffer->m_LinkNext == nullptr)
        return;
    buffer->m_LinkPrevious->m_LinkNext = buffer->m_LinkNext;
    buffer->m_LinkNext->m_LinkPrevious = buffer->m_LinkPrevious;
    buffer->m_LinkNext = buffer->m_LinkPrevious = nullptr;
}

// ---- drawing and geometry jobs

void GfxDevice::DrawBuffers(GfxBuffer*, int32_t, const VertexStream*, int32_t, const DrawBuffersRange*, int32_t,
    VertexDeclaration*)
{
}

void GfxDevice::DrawBuffersIndirect(GfxBuffer*, const VertexStream*, int32_t, VertexDeclaration*, int32_t, int32_t,
    uint32_t)
{
}

void GfxDevice::ReserveSharedGeometryBuffer(int32_t, uint64_t, uint64_t)
{
}

// ---- dynamic batching

void GfxDevice::BeginDynamicBatching(uint32_t channelWordA, uint32_t channelWordB, uint64_t vertexStride,
    const VertexChannelsInfo* channels, uint64_t maxVertices, uint64_t maxIndices, int32_t topology)
{
    DynamicBatchState& batch = m_DynamicBatch;
    batch = DynamicBatchState{};
    batch.startTicks = GfxDeviceBuffersDetail::TicksNow();
    batch.channelWordA = channelWordA;
    batch.channelWordB = channelWordB;
    batch.maxVertices = maxVertices;
    batch.maxIndices = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    batch.topology = static_cast<uint32_t>(topology);
    batch.vertexStride = vertexStride;
    batch.channels = channels;
    DynamicVBOChunk chunk;
    const int32_t chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    batch.active = GetDynamicVBO().GetChunk(static_cast<uint32_t>(vertexStride), maxVertices, sizeof(uint16_t),
        batch.maxIndices, chunkTopology, chunk) ? 1 : 0;
    batch.vertexWrite = chunk.vertices;
    batch.indexWrite = chunk.indices;
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const uint8_t* vertices, uint32_t firstVertex,
    uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t)
{
    DynamicBatchState& batch = m_DynamicBatch;
    if (!batch.active)
        return;
    std::vector<uint16_t> source(indices, indices + indexCount);
    if (batch.topology == kPrimitiveQuads)
    {
        std::vector<uint16_t> expanded;
        for (uint32_t q = 0; q + 3 < indexCount; q += 4)
        {
            const uint16_t a = indices[q], b = indices[q + 1], c = indices[q + 2], d = indices[q + 3];
            expanded.insert(expanded.end(), {a, b, c, a, c, d});
        }
        source.swap(expanded);
    }
    const bool joinStrip = batch.topology == kPrimitiveTriangleStrip && batch.indicesWritten > 0 && !source.empty();
    const uint64_t extra = joinStrip ? 2 + (batch.indicesWritten & 1) : 0;
    // A mesh that does not fit is dropped whole: the chunk's room is fixed.
    if (batch.indicesWritten + extra + source.size() > batch.maxIndices
        || batch.verticesWritten + vertexCount > batch.maxVertices)
        return;
    const int64_t rebase = static_cast<int64_t>(batch.verticesWritten) - static_cast<int64_t>(firstVertex);
    uint16_t* out = batch.indexWrite;
    if (joinStrip)
    {
        // Degenerate triangles join the strips; an odd count gets one more to keep the winding.
        const uint16_t last = out[-1];
        const uint16_t first = static_cast<uint16_t>(source[0] + rebase);
        *out++ = last;
        if (batch.indicesWritten & 1)
            *out++ = last;
        *out++ = first;
    }
    for (uint16_t index : source)
        *out++ = static_cast<uint16_t>(index + rebase);
    const uint64_t stride = batch.vertexStride;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        uint8_t* destination = batch.vertexWrite + v * stride;
        std::memcpy(destination, vertices + (static_cast<uint64_t>(firstVertex) + v) * stride, stride);
        if (stride >= 3 * sizeof(float))
        {
            float position[3];
            std::memcpy(position, destination, sizeof(position));
            float transformed[3];
            for (int row = 0; row < 3; ++row)
                transformed[row] = matrix.Get(row, 0) * position[0] + matrix.Get(row, 1) * position[1]
                    + matrix.Get(row, 2) * position[2] + matrix.Get(row, 3);
            std::memcpy(destination, transformed, sizeof(transformed));
        }
    }
    batch.vertexWrite += vertexCount * stride;
    batch.indexWrite = out;
    batch.indicesWritten += extra + source.size();
    batch.verticesWritten += vertexCount;
    ++batch.meshesBatched;
}

void GfxDevice::EndDynamicBatching(uint32_t transformType)
{
    DynamicBatchState& batch = m_DynamicBatch;
    if (!batch.active)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    vbo.ReleaseChunk(batch.verticesWritten, batch.indicesWritten);
    SetWorldMatrixAndType(Matrix4x4f(), transformType);
    // Front cache 1 serves dynamic batching.
    vbo.DrawChunk(batch.channels != nullptr ? GetVertexDeclarationCached(*batch.channels, 1) : nullptr);
    GfxDeviceStats& stats = m_FrameStats;
    ++stats.dynamicBatches;
    stats.dynamicBatchedDrawCalls += static_cast<int32_t>(batch.meshesBatched);
    stats.dynamicBatchingTicks += GfxDeviceBuffersDetail::TicksNow() - batch.startTicks;
    stats.dynamicBatchedVertices += batch.verticesWritten;
    stats.dynamicBatchedPrimitives += GfxDeviceBuffersDetail::PrimitiveCount(batch.topology, batch.indicesWritten);
    batch.active = 0;
    batch.vertexWrite = nullptr;
    batch.indexWrite = nullptr;
}

void GfxDevice::AddSetPassCallStat()
{
    ++m_FrameStats.setPassCalls;
}

// ---- shared data: the owners of these records define them; the base drops the reference

namespace GfxDeviceBuffersDetail
{
std::atomic<SharedMeshDataRelease> g_SharedMeshDataRelease{nullptr};
std::atomic<SharedTextureDataRelease> g_SharedTextureDataRelease{nullptr};
}

SharedMeshDataRelease SetSharedMeshDataRelease(SharedMeshDataRelease release)
{
    return GfxDeviceBuffersDetail::g_SharedMeshDataRelease.exchange(release);
}

void GfxDevice::ReleaseSharedMeshData(SharedMeshData* data)
{
    const SharedMeshDataRelease release = GfxDeviceBuffersDetail::g_SharedMeshDataRelease.load();
    if (data != nullptr && release != nullptr)
        release(data);
}

SharedTextureDataRelease SetSharedTextureDataRelease(SharedTextureDataRelease release)
{
    return GfxDeviceBuffersDetail::g_SharedTextureDataRelease.exchange(release);
}

void GfxDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    const SharedTextureDataRelease release = GfxDeviceBuffersDetail::g_SharedTextureDataRelease.load();
    if (data != nullptr && release != nullptr)
        release(data);
}

void GfxDevice::ReleaseThreadSharedObject(GfxThreadSharedObject* object)
{
    if (object != nullptr && object->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete object;
}

// ---- skinning

SkinPoseBuffer* GfxDevice::CreateSkinPoseBuffer()
{
    return nullptr;
}

void GfxDevice::InitSkinPoseBuffer(SkinPoseBuffer*)
{
}

SkinPoseBuffer* GfxDevice::CreateAndInitSkinPoseBuffer()
{
    SkinPoseBuffer* buffer = CreateSkinPoseBuffer();
    InitSkinPoseBuffer(buffer);
    return buffer;
}

void GfxDevice::DeleteSkinPoseBuffer(SkinPoseBuffer*)
{
}

void GfxDevice::UpdateSkinPoseBuffer(SkinPoseBuffer*, SkinBoneData*)
{
}

void GfxDevice::SkinOnGPU(const VertexStream*, const SkinMeshInfo&)
{
}

// ---- render surfaces

RenderSurfaceHandle GfxDevice::AllocRenderSurfaceObject(bool colorSurface)
{
    const int32_t size = GetRenderSurfaceObjectSize(colorSurface);
    const size_t bytes = static_cast<size_t>(size) < sizeof(RenderSurfaceBase) ? sizeof(RenderSurfaceBase) : size;
    void* memory = KELVO_MALLOC_ALIGNED(kMemGfxDevice, bytes, 16);
    std::memset(memory, 0, bytes);
    RenderSurfaceHandle surface = static_cast<RenderSurfaceHandle>(memory);
    surface->samples = 1;
    surface->colorSurface = colorSurface ? 1 : 0;
    return surface;
}

void GfxDevice::DeallocRenderSurfaceObject(RenderSurfaceHandle surface)
{
    if (surface != nullptr)
        KELVO_FREE(kMemGfxDevice, surface);
}

RenderSurfaceHandle GfxDevice::CreateRenderSurface(bool color, TextureID texture, int32_t width, int32_t height,
    int32_t samples, int32_t depth, int32_t dimension, int32_t format, uint32_t createFlags)
{
    RenderSurfaceHandle surface = AllocRenderSurfaceObject(color);
    surface->textureID = texture;
    surface->width = surface->scaledWidth = static_cast<uint16_t>(width);
    surface->height = surface->scaledHeight = static_cast<uint16_t>(height);
    surface->depth = static_cast<uint16_t>(depth);
    surface->samples = static_cast<uint8_t>(samples);
    surface->flags = createFlags;
    surface->dim = dimension;
    surface->backBuffer = 0;
    if (createFlags & kSurfaceCreateMemoryless)
    {
        surface->loadAction = kLoadActionDontCare;
        surface->storeAction = kStoreActionDontCare;
    }
    if (createFlags & kSurfaceCreateMipmap)
        surface->mipCount = static_cast<uint8_t>(
            GfxDeviceBuffersDetail::MipCountFor(width, height, dimension == 3 ? depth : 0));
    const bool created = color ? CreateColorSurfacePlatform(surface, format) : CreateDepthSurfacePlatform(surface, format);
    if (!created)
        surface->flags |= kSurfaceCreateFailed;
    surface->loadAction = kLoadActionDontCare;
    return surface;
}

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID texture, int32_t width, int32_t height,
    int32_t samples, int32_t depth, int32_t dimension, int32_t format, uint32_t createFlags)
{
    RenderSurfaceHandle surface =
        CreateRenderSurface(true, texture, width, height, samples, depth, dimension, format, createFlags);
    if (ScalableSurfaceRegistry::ShouldRegister(surface->flags, true))
        GetScalableSurfaceRegistry()->RegisterScalableSurface(surface);
    return surface;
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID texture, int32_t width, int32_t height,
    int32_t samples, int32_t depth, int32_t dimension, int32_t depthFormat, uint32_t createFlags)
{
    RenderSurfaceHandle surface =
        CreateRenderSurface(false, texture, width, height, samples, depth, dimension, depthFormat, createFlags);
    if (ScalableSurfaceRegistry::ShouldRegister(surface->flags, false))
        GetScalableSurfaceRegistry()->RegisterScalableSurface(surface);
    return surface;
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    if (surface == nullptr || surface->backBuffer)
        return;
    if (IsGfxDevice())
        GetGfxDevice().WaitForPendingJobs();
    if (ScalableSurfaceRegistry::ShouldRegister(surface->flags, surface->colorSurface != 0))
        GetScalableSurfaceRegistry()->UnregisterScalableSurface(surface, false);
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurfaceObject(surface);
    surface = nullptr;
}

RenderSurfaceHandle GfxDevice::CreateAliasRenderSurface(TextureID newID, RenderSurfaceHandle source)
{
    RenderSurfaceHandle surface = AllocRenderSurfaceObject(source->colorSurface != 0);
    CopyRenderSurfaceDesc(surface, source);
    const TextureID oldID = surface->textureID;
    surface->textureID = newID;
    AliasRenderSurfacePlatform(surface, oldID);
    if (ScalableSurfaceRegistry::ShouldRegister(surface->flags, surface->colorSurface != 0))
        GetScalableSurfaceRegistry()->RegisterScalableSurface(surface);
    return surface;
}

void GfxDevice::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle)
{
}

void GfxDevice::IgnoreNextRestoreOnActiveTargets()
{
}

void GfxDevice::IgnoreNextRestore(RenderSurfaceHandle)
{
}

int32_t GfxDevice::GetActiveRenderSurfaces(RenderSurfaceHandle* colors, RenderSurfaceHandle* depth)
{
    const int32_t count = GetActiveRenderTargetCount();
    for (int32_t i = 0; i < count; ++i)
        colors[i] = GetActiveRenderColorSurface(i);
    *depth = GetActiveRenderDepthSurface();
    return count;
}

int32_t GfxDevice::GetActiveRenderTargetWidth()
{
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->width : 0;
}

int32_t GfxDevice::GetActiveRenderTargetHeight()
{
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->height : 0;
}

bool GfxDevice::IsActiveRenderTargetBackBuffer()
{
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    return surface != nullptr && surface->backBuffer != 0;
}

RenderSurfaceHandle GfxDevice::GetBackBufferColorSurface()
{
    return m_BackBufferColor;
}

RenderSurfaceHandle GfxDevice::GetBackBufferDepthSurface()
{
    return m_BackBufferDepth;
}

void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (m_BackBufferColor != nullptr && color != nullptr)
    {
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
        m_BackBufferColor->backBuffer = 1;
    }
    if (m_BackBufferDepth != nullptr && depth != nullptr)
    {
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
        m_BackBufferDepth->backBuffer = 1;
    }
}

void GfxDevice::SetBackBufferNativeTarget(void*)
{
}

void GfxDevice::SetColorSurfaceActiveHint(RenderSurfaceHandle, bool)
{
}

void GfxDevice::SetDepthSurfaceActiveHint(RenderSurfaceHandle, bool)
{
}

void GfxDevice::SetColorSurfaceLoadStore(RenderSurfaceHandle, int32_t, int32_t, bool, float)
{
}

void GfxDevice::SetDepthSurfaceLoadStore(RenderSurfaceHandle, bool, int32_t, int32_t, bool, float)
{
}

void GfxDevice::SetRenderSurfaceScale(RenderSurfaceHandle, float, float)
{
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceHandle destination, RenderSurfaceHandle source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    std::memcpy(destination, source, static_cast<size_t>(GetRenderSurfaceObjectSize(source->colorSurface != 0)));
}

void GfxDevice::AliasRenderSurfacePlatform(RenderSurfaceHandle, TextureID)
{
}
