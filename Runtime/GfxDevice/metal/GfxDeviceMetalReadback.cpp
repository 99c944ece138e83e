// Read-back on the Metal device: synchronous pixel reads of the active render target (the
// device commits and waits for the GPU) and asynchronous reads of textures and compute
// buffers, delivered by the completion handler of the command buffer that copies them; and
// the frame timings the device records alongside.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <sched.h>
#include <vector>
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/GfxDevice/AsyncReadback.h"
#include "Runtime/GfxDevice/ImageReadback.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/FrameTimingManagerMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Graphics/Image/ImageView.h"
#include "Runtime/Logging/LogAssert.h"

namespace GfxDeviceMetalReadbackDetail
{
// The status is written by the completion handler on the GPU thread; the record's own field
// is updated from it when the owner asks (UpdateAsyncReadbackData).
struct AsyncReadbackDataMetal final : GfxAsyncReadbackData
{
    std::atomic<int32_t> gpuStatus{kAsyncReadbackStatusUnsupported};
    void Set(int32_t value)
    {
        gpuStatus.store(value, std::memory_order_release);
        status = value;
    }
};

constexpr const char kWriteOnlyBackBuffer[] =
    "Metal: Cannot read pixels from write-only backbuffer. Uncheck 'Metal Write-Only Backbuffer' in PlayerSettings.";
}

bool GfxDeviceMetal::ReadSurfacePixels(RenderSurfaceHandle handle, int32_t x, int32_t y, int32_t width,
    int32_t height, SurfacePixels& out)
{
    using namespace GfxDeviceMetalReadbackDetail;
    auto* surface = static_cast<RenderSurfaceMetal*>(handle);
    if (surface == nullptr)
        return false;
    // The pass after the read must see what was rendered before it.
    if (RenderSurfaceHandle color = m_Context.setup.colors[0])
        color->loadAction = kLoadActionLoad;
    if (m_Context.setup.depth != nullptr)
        m_Context.setup.depth->loadAction = kLoadActionLoad;
    m_Context.setup.colorLoadActions[0] = kLoadActionLoad;
    m_Context.setup.depthLoadAction = kLoadActionLoad;
    const bool resolved = surface->colorSurface && surface->secondTexture != nullptr && surface->samples > 1;
    MTLRef<MTLTexture> source = resolved ? surface->secondTexture : surface->texture;
    FinishRenderPass(true);
    CommitCommandBuffer(2);
    if (source == nullptr)
        return false;
    if (!GetInvertProjectionMatrix())
        y = int32_t(source->height()) - (y + height);
    out.format = ReadbackFormatFromMetal(source->pixelFormat());
    out.rowBytes = GetRowBytesFromWidthAndFormat(width, out.format);
    out.width = width;
    out.height = height;
    if (source->framebufferOnly)
    {
        ErrorString(kWriteOnlyBackBuffer);
        return false;
    }
    out.bytes.assign(size_t(out.rowBytes) * size_t(height), 0);
    const uint64_t slice = surface->dim == 4 && m_Context.setup.cubeFace >= 0 ? uint64_t(m_Context.setup.cubeFace) : 0;
    const MTLRegion region{{uint64_t(std::max(0, x)), uint64_t(std::max(0, y)), 0}, {uint64_t(width), uint64_t(height), 1}};
    return source->getBytes(out.bytes.data(), uint64_t(out.rowBytes), region, 0, slice);
}

bool GfxDeviceMetal::ReadSurfaceIntoRGBA(RenderSurfaceHandle surface, int32_t x, int32_t y, int32_t width,
    int32_t height, uint8_t* rgba32)
{
    SurfacePixels pixels;
    const bool read = ReadSurfacePixels(surface, x, y, width, height, pixels);
    EnsureCommandBuffer();
    if (!read)
        return false;
    const ImageView source(width, height, pixels.rowBytes, pixels.format, pixels.bytes.data());
    FlipImageVertical(source);
    BlitImageCore(source, ImageView(width, height, width * 4, 4, rgba32), 0);
    return true;
}

bool GfxDeviceMetal::CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0 || left < 0 || bottom < 0
        || int64_t(left) + width > m_BackBufferColor->width || int64_t(bottom) + height > m_BackBufferColor->height)
        return false;
    return ReadSurfaceIntoRGBA(m_BackBufferColor, left, bottom, width, height, rgba32);
}

bool GfxDeviceMetal::ReadbackImage(ImageReference* image, int32_t left, int32_t bottom, int32_t width, int32_t height,
    int32_t destX, int32_t destY)
{
    ImageReadbackTarget target;
    RenderSurfaceHandle color = m_Context.setup.colors[0];
    if (color == nullptr || !DescribeReadbackImage(image, target))
        return false;
    const bool inside = width > 0 && height > 0 && left >= 0 && bottom >= 0 && int64_t(left) + width <= color->width
        && int64_t(bottom) + height <= color->height && destX >= 0 && destY >= 0
        && int64_t(destX) + width <= target.width && int64_t(destY) + height <= target.height;
    if (!inside)
    {
        ErrorString("Reading pixels out of bounds of the current active render texture");
        return false;
    }
    if (color->flags & kSurfaceCreateMemoryless)
        return false;
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    if (!ReadSurfaceIntoRGBA(color, left, bottom, width, height, rgba.data()))
        return false;
    return WriteReadbackPixels(target, destX, destY, width, height, rgba.data());
}

// ---- asynchronous read-back

GfxAsyncReadbackData* GfxDeviceMetal::CreateAsyncReadbackData()
{
    return new GfxDeviceMetalReadbackDetail::AsyncReadbackDataMetal();
}

void GfxDeviceMetal::DeleteAsyncReadbackData(GfxAsyncReadbackData*& data)
{
    delete data;
    data = nullptr;
}

void GfxDeviceMetal::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    auto* metal = static_cast<GfxDeviceMetalReadbackDetail::AsyncReadbackDataMetal*>(data);
    if (metal == nullptr)
        return;
    int32_t status = metal->gpuStatus.load(std::memory_order_acquire);
    while (wait && status == kAsyncReadbackStatusInFlight)
    {
        sched_yield();
        status = metal->gpuStatus.load(std::memory_order_acquire);
    }
    metal->status = status;
}

void GfxDeviceMetal::RequestAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequest* request)
{
    using namespace GfxDeviceMetalReadbackDetail;
    auto* metal = static_cast<AsyncReadbackDataMetal*>(data);
    if (metal == nullptr)
        return;
    FinishRenderPass(true);
    EndComputeEncoder();
    // Every refused request says so: a reused record must not report old data as done.
    metal->Set(kAsyncReadbackStatusUnsupported);
    if (request == nullptr || request->kind < kAsyncReadbackBuffer || request->kind > kAsyncReadbackCubeArray)
        return;
    // In flight before the work is handed over: the GPU thread may finish it before the request
    // returns, and its status must not be overwritten afterwards.
    metal->Set(kAsyncReadbackStatusInFlight);
    const bool started = request->kind == kAsyncReadbackBuffer ? RequestBufferReadback(*metal, *request)
                                                               : RequestTextureReadback(*metal, *request);
    if (!started)
        metal->Set(kAsyncReadbackStatusUnsupported);
}

bool GfxDeviceMetal::RequestBufferReadback(GfxAsyncReadbackData& data, const AsyncReadbackRequest& request)
{
    BufferMetal* buffer = GetComputeBuffer(request.resourceID);
    if (buffer == nullptr || buffer->allocation.buffer == nullptr)
        return false;
    buffer->allocation.frame = m_Scratch.CurrentFrame();
    const uint64_t length = buffer->GetDataSize();
    if (length > uint64_t(INT32_MAX) || !ValidateReadbackRequest(request, int32_t(length), 1, 1, 1))
        return false;
    MTLRef<MTLBuffer> shared = m_Device->newBufferWithLength(uint64_t(request.width));
    MTLRef<MTLBlitCommandEncoder> blit = GetBlitEncoder();
    blit->copyFromBuffer(buffer->allocation.buffer,
        buffer->allocation.offset + buffer->counterPrefix + uint64_t(request.x), shared, 0, uint64_t(request.width));
    blit->endEncoding();
    auto* metal = static_cast<GfxDeviceMetalReadbackDetail::AsyncReadbackDataMetal*>(&data);
    void* destination = request.destination;
    m_Context.commandBuffer->addCompletedHandler([metal, shared, destination](MTLCommandBuffer&) {
        std::memcpy(destination, shared->contents(), shared->length());
        metal->gpuStatus.store(0, std::memory_order_release);
    });
    CommitCommandBuffer(0);
    EnsureCommandBuffer();
    return true;
}

bool GfxDeviceMetal::RequestTextureReadback(GfxAsyncReadbackData& data, const AsyncReadbackRequest& request)
{
    MTLRef<MTLTexture> texture = m_TextureBindings->GetTexture(request.resourceID);
    if (texture == nullptr)
        return false;
    const bool volume = request.kind == kAsyncReadbackTexture3D;
    const uint32_t slices = volume ? uint32_t(texture->depth() * texture->arrayLength())
                                   : MetalTextureSliceCount(*texture);
    if (!ValidateReadbackRequest(request, int32_t(texture->width()), int32_t(texture->height()), int32_t(slices),
            int32_t(texture->mipmapLevelCount())))
        return false;
    const int32_t sourceFormat = ReadbackFormatFromMetal(texture->pixelFormat());
    const uint64_t rowBytes = uint64_t(GetRowBytesFromWidthAndFormat(request.width, sourceFormat));
    const uint64_t imageBytes = rowBytes * uint64_t(request.height);
    MTLRef<MTLBuffer> shared = m_Device->newBufferWithLength(imageBytes * uint64_t(request.depth));
    MTLRef<MTLBlitCommandEncoder> blit = GetBlitEncoder();
    const MTLSize size{uint64_t(request.width), uint64_t(request.height), 1};
    // The stand-in's textures keep the layers of a volume as slices, so a volume is read
    // layer by layer like the slices of the other kinds.
    for (int32_t i = 0; i < request.depth; ++i)
    {
        const MTLOrigin origin{uint64_t(request.x), uint64_t(request.y), volume ? uint64_t(request.z + i) : 0};
        blit->copyFromTextureToBuffer(texture, volume ? 0 : uint64_t(request.z + i), uint64_t(request.mipLevel), origin,
            size, shared, uint64_t(i) * imageBytes, rowBytes, imageBytes);
    }
    blit->endEncoding();
    auto* metal = static_cast<GfxDeviceMetalReadbackDetail::AsyncReadbackDataMetal*>(&data);
    const uint32_t destinationFormat = uint32_t(request.format);
    const int32_t textureFormat = int32_t(GetTextureFormat(destinationFormat));
    const int32_t width = request.width, height = request.height, depth = request.depth;
    uint8_t* destination = static_cast<uint8_t*>(request.destination);
    m_Context.commandBuffer->addCompletedHandler([=](MTLCommandBuffer&) {
        const int32_t destinationRow = GetRowBytesFromWidthAndFormat(width, textureFormat);
        for (int32_t i = 0; i < depth; ++i)
        {
            uint8_t* image = static_cast<uint8_t*>(shared->contents()) + uint64_t(i) * imageBytes;
            const ImageView from(width, height, int32_t(rowBytes), sourceFormat, image);
            BlitImageCore(from, ImageView(width, height, destinationRow, textureFormat,
                                 destination + i * size_t(height) * size_t(destinationRow)),
                0);
        }
        metal->gpuStatus.store(0, std::memory_order_release);
    });
    CommitCommandBuffer(0);
    EnsureCommandBuffer();
    return true;
}

// ---- frame timing

uint64_t FrameTimingManagerMetal::Now()
{
    using Ticks = std::chrono::duration<uint64_t, std::ratio<1, 10000000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void FrameTimingManagerMetal::OnBeginFrame(uint64_t stamp)
{
    Mutex::AutoLock lock(m_Lock);
    m_Ring[m_Position].startTime = stamp;
}

void FrameTimingManagerMetal::OnEndFrame(uint64_t stamp)
{
    Mutex::AutoLock lock(m_Lock);
    Entry& entry = m_Ring[m_Position];
    entry.endTime = stamp;
    if (entry.gpuAccumulator != 0.0)
    {
        entry.gpuTime = entry.gpuAccumulator;
        entry.gpuAccumulator = 0.0;
    }
}

void FrameTimingManagerMetal::OnPresent(uint64_t stamp)
{
    Mutex::AutoLock lock(m_Lock);
    m_Position = (m_Position + 1) % kRingSize;
    m_Ring[m_Position].presentTime = stamp;
    ++m_FrameCount;
}

void FrameTimingManagerMetal::SetFrameTimingData(const uint32_t* record)
{
    Mutex::AutoLock lock(m_Lock);
    m_Ring[m_Position].timingRecord = record;
}

void FrameTimingManagerMetal::AddGPUTime(double seconds)
{
    Mutex::AutoLock lock(m_Lock);
    m_Ring[m_Position].gpuAccumulator += seconds;
}

void FrameTimingManagerMetal::CaptureRecentFrames()
{
    Mutex::AutoLock lock(m_Lock);
    m_CapturedCount = 0;
    for (int32_t back = 1; back <= 2; ++back)
    {
        const Entry& entry = m_Ring[(m_Position - back + kRingSize) % kRingSize];
        if (entry.timingRecord == nullptr)
            break;
        CapturedFrameTiming& captured = m_Captured[m_CapturedCount++];
        captured.presentTime = entry.presentTime;
        captured.cpuFrameTimeMs = double(entry.endTime - entry.startTime) / 10000.0;
        captured.endTime = entry.endTime;
        captured.gpuFrameTimeMs = entry.gpuTime * 1000.0;
        captured.presentationValues[0] = entry.timingRecord[1];
        captured.presentationValues[1] = entry.timingRecord[0];
        captured.presentationValues[2] = entry.timingRecord[2];
    }
}
