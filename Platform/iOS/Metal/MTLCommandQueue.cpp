#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include <algorithm>
#include <cstring>
#include <thread>
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/Metal/MTLResources.h"

namespace MTLHostGPUDetail
{
// The GPU thread and its queue of enqueued buffers. The thread starts with the first
// enqueue and stops at process exit.
class GPU
{
public:
    ~GPU()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop = true;
        }
        m_Wake.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
    }

    void Enqueue(const MTLRef<MTLCommandBuffer>& buffer)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Pending.push_back(buffer);
        if (!m_Thread.joinable())
            m_Thread = std::thread([this] { Run(); });
    }
    void Wake()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
        }
        m_Wake.notify_all();
    }
    void SetHeld(bool held)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Held = held;
        }
        m_Wake.notify_all();
    }
    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Idle.wait(lock, [this] { return m_Held || (!m_Running && !HeadCommitted()); });
    }
    int Completed()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Completed;
    }

private:
    bool HeadCommitted() const
    {
        return !m_Pending.empty() && m_Pending.front()->status() == MTLCommandBufferStatusCommitted;
    }
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Wake.wait(lock, [this] { return m_Stop || (!m_Held && HeadCommitted()); });
            if (m_Stop)
                return;
            MTLRef<MTLCommandBuffer> buffer = m_Pending.front();
            m_Pending.pop_front();
            const double start = m_Clock;
            m_Clock += 1.0;
            m_Running = true;
            lock.unlock();
            buffer->RunOnGPU(start);
            buffer.reset();
            lock.lock();
            m_Running = false;
            ++m_Completed;
            m_Idle.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Wake, m_Idle;
    std::deque<MTLRef<MTLCommandBuffer>> m_Pending;
    std::thread m_Thread;
    bool m_Held = false, m_Stop = false, m_Running = false;
    int m_Completed = 0;
    double m_Clock = 1.0;
};

GPU& TheGPU()
{
    static GPU s_GPU;
    return s_GPU;
}

std::string Number(uint64_t value)
{
    return std::to_string(value);
}
std::string Pointer(const void* object)
{
    return object == nullptr ? "nil" : "set";
}
}

namespace MTLHostGPU
{
void Hold()
{
    MTLHostGPUDetail::TheGPU().SetHeld(true);
}
void Release()
{
    MTLHostGPUDetail::TheGPU().SetHeld(false);
}
void WaitIdle()
{
    MTLHostGPUDetail::TheGPU().WaitIdle();
}
int CompletedCount()
{
    return MTLHostGPUDetail::TheGPU().Completed();
}
}

// ---- queue

MTLCommandQueue::MTLCommandQueue(MTLDevice& device, int number) : m_Device(device), m_Name("queue" + std::to_string(number))
{
}

MTLRef<MTLCommandBuffer> MTLCommandQueue::commandBuffer()
{
    auto buffer = std::make_shared<MTLCommandBuffer>(*this, m_Device.NextObjectNumber());
    m_Device.Record(m_Name + " commandBuffer " + buffer->journalName());
    return buffer;
}

// ---- encoders

MTLCommandEncoder::MTLCommandEncoder(MTLCommandBuffer& buffer, const char* kind)
    : m_Retained(buffer.shared_from_this()), m_Buffer(buffer), m_Name(kind + std::to_string(buffer.device().NextObjectNumber()))
{
}

void MTLCommandEncoder::Record(const std::string& call)
{
    m_Buffer.device().Record(m_Name + " " + call);
}

void MTLCommandEncoder::endEncoding()
{
    Record(m_Ended ? "endEncoding again" : "endEncoding");
    m_Ended = true;
}

void MTLCommandEncoder::setLabel(const std::string& text)
{
    Record("setLabel " + text);
}

MTLRenderCommandEncoder::MTLRenderCommandEncoder(MTLCommandBuffer& buffer, const MTLRenderPassDescriptor& descriptor,
    const char* kind)
    : MTLCommandEncoder(buffer, kind), m_Pass(descriptor)
{
}

void MTLRenderCommandEncoder::setViewport(const MTLViewport& v)
{
    char text[160];
    std::snprintf(text, sizeof(text), "setViewport %g %g %g %g %g %g", v.originX, v.originY, v.width, v.height, v.znear,
        v.zfar);
    Record(text);
}

void MTLRenderCommandEncoder::setScissorRect(const MTLScissorRect& r)
{
    using MTLHostGPUDetail::Number;
    Record("setScissorRect " + Number(r.x) + " " + Number(r.y) + " " + Number(r.width) + " " + Number(r.height));
}

void MTLRenderCommandEncoder::setRenderPipelineState(MTLRenderPipelineState* state)
{
    Record("setRenderPipelineState " + (state != nullptr ? state->label() : std::string("nil")));
}

void MTLRenderCommandEncoder::setDepthStencilState(MTLDepthStencilState* state)
{
    Record("setDepthStencilState " + (state != nullptr ? DescribeDepthStencil(state->descriptor()) : std::string("nil")));
}

void MTLRenderCommandEncoder::setStencilReferenceValue(uint32_t value)
{
    Record("setStencilReferenceValue " + std::to_string(value));
}

void MTLRenderCommandEncoder::setCullMode(uint32_t mode)
{
    Record("setCullMode " + std::to_string(mode));
}

void MTLRenderCommandEncoder::setFrontFacingWinding(uint32_t winding)
{
    Record("setFrontFacingWinding " + std::to_string(winding));
}

void MTLRenderCommandEncoder::setDepthBias(float bias, float slopeScale, float clamp)
{
    char text[96];
    std::snprintf(text, sizeof(text), "setDepthBias %g %g %g", bias, slopeScale, clamp);
    Record(text);
}

void MTLRenderCommandEncoder::setDepthClipMode(uint32_t mode)
{
    Record("setDepthClipMode " + std::to_string(mode));
}

void MTLRenderCommandEncoder::setTriangleFillMode(uint32_t mode)
{
    Record("setTriangleFillMode " + std::to_string(mode));
}

void MTLRenderCommandEncoder::setVertexBuffer(MTLBuffer* buffer, uint64_t offset, uint64_t index)
{
    Record("setVertexBuffer " + MTLHostGPUDetail::Pointer(buffer) + " " + std::to_string(offset) + " "
        + std::to_string(index));
}

namespace MTLHostGPUDetail
{
std::string RangedBuffers(const char* call, const uint64_t* offsets, uint64_t first, uint64_t count)
{
    std::string line = std::string(call) + " " + std::to_string(first) + " " + std::to_string(count);
    for (uint64_t i = 0; i < count; ++i)
        line += " " + std::to_string(offsets[i]);
    return line;
}
}

void MTLRenderCommandEncoder::setVertexBuffers(MTLBuffer* const*, const uint64_t* offsets, uint64_t first,
    uint64_t count)
{
    Record(MTLHostGPUDetail::RangedBuffers("setVertexBuffers", offsets, first, count));
}

void MTLRenderCommandEncoder::setFragmentBuffers(MTLBuffer* const*, const uint64_t* offsets, uint64_t first,
    uint64_t count)
{
    Record(MTLHostGPUDetail::RangedBuffers("setFragmentBuffers", offsets, first, count));
}

void MTLRenderCommandEncoder::drawPrimitivesIndirect(uint32_t type, MTLBuffer* indirect, uint64_t indirectOffset)
{
    Record("drawPrimitivesIndirect " + std::to_string(type) + " " + MTLHostGPUDetail::Pointer(indirect) + " "
        + std::to_string(indirectOffset));
}

void MTLRenderCommandEncoder::drawIndexedPrimitivesIndirect(uint32_t type, uint32_t indexType, MTLBuffer* indices,
    uint64_t indexOffset, MTLBuffer* indirect, uint64_t indirectOffset)
{
    Record("drawIndexedPrimitivesIndirect " + std::to_string(type) + " " + std::to_string(indexType) + " "
        + MTLHostGPUDetail::Pointer(indices) + " " + std::to_string(indexOffset) + " "
        + MTLHostGPUDetail::Pointer(indirect) + " " + std::to_string(indirectOffset));
}

void MTLRenderCommandEncoder::setVertexBufferOffset(uint64_t offset, uint64_t index)
{
    Record("setVertexBufferOffset " + std::to_string(offset) + " " + std::to_string(index));
}

void MTLRenderCommandEncoder::setFragmentBuffer(MTLBuffer* buffer, uint64_t offset, uint64_t index)
{
    Record("setFragmentBuffer " + MTLHostGPUDetail::Pointer(buffer) + " " + std::to_string(offset) + " "
        + std::to_string(index));
}

void MTLRenderCommandEncoder::setFragmentBufferOffset(uint64_t offset, uint64_t index)
{
    Record("setFragmentBufferOffset " + std::to_string(offset) + " " + std::to_string(index));
}

void MTLRenderCommandEncoder::setVertexBytes(const void*, uint64_t length, uint64_t index)
{
    Record("setVertexBytes " + std::to_string(length) + " " + std::to_string(index));
}

void MTLRenderCommandEncoder::setVertexTexture(MTLTexture* texture, uint64_t index)
{
    Record("setVertexTexture " + MTLHostGPUDetail::Pointer(texture) + " " + std::to_string(index));
}

void MTLRenderCommandEncoder::setFragmentTexture(MTLTexture* texture, uint64_t index)
{
    Record("setFragmentTexture " + MTLHostGPUDetail::Pointer(texture) + " " + std::to_string(index));
}

void MTLRenderCommandEncoder::setVertexTextures(MTLTexture* const*, uint64_t first, uint64_t count)
{
    Record("setVertexTextures " + std::to_string(first) + " " + std::to_string(count));
}

void MTLRenderCommandEncoder::setFragmentTextures(MTLTexture* const*, uint64_t first, uint64_t count)
{
    Record("setFragmentTextures " + std::to_string(first) + " " + std::to_string(count));
}

void MTLRenderCommandEncoder::setVertexSamplerState(MTLSamplerState* sampler, uint64_t index)
{
    Record("setVertexSamplerState " + MTLHostGPUDetail::Pointer(sampler) + " " + std::to_string(index));
}

void MTLRenderCommandEncoder::setFragmentSamplerState(MTLSamplerState* sampler, uint64_t index)
{
    Record("setFragmentSamplerState " + MTLHostGPUDetail::Pointer(sampler) + " " + std::to_string(index));
}

void MTLRenderCommandEncoder::setVertexSamplerStates(MTLSamplerState* const*, uint64_t first, uint64_t count)
{
    Record("setVertexSamplerStates " + std::to_string(first) + " " + std::to_string(count));
}

void MTLRenderCommandEncoder::setFragmentSamplerStates(MTLSamplerState* const*, uint64_t first, uint64_t count)
{
    Record("setFragmentSamplerStates " + std::to_string(first) + " " + std::to_string(count));
}

void MTLRenderCommandEncoder::drawPrimitives(uint32_t type, uint64_t start, uint64_t count, uint64_t instances)
{
    Record("drawPrimitives " + std::to_string(type) + " " + std::to_string(start) + " " + std::to_string(count) + " "
        + std::to_string(instances));
}

void MTLRenderCommandEncoder::drawIndexedPrimitives(uint32_t type, uint64_t count, uint32_t indexType,
    MTLBuffer* indices, uint64_t offset, uint64_t instances)
{
    Record("drawIndexedPrimitives " + std::to_string(type) + " " + std::to_string(count) + " "
        + std::to_string(indexType) + " " + MTLHostGPUDetail::Pointer(indices) + " " + std::to_string(offset) + " "
        + std::to_string(instances));
}

void MTLRenderCommandEncoder::setColorStoreAction(MTLStoreAction action, uint64_t index)
{
    Record("setColorStoreAction " + std::to_string(action) + " " + std::to_string(index));
}

void MTLRenderCommandEncoder::setDepthStoreAction(MTLStoreAction action)
{
    Record("setDepthStoreAction " + std::to_string(action));
}

void MTLRenderCommandEncoder::setStencilStoreAction(MTLStoreAction action)
{
    Record("setStencilStoreAction " + std::to_string(action));
}

MTLParallelRenderCommandEncoder::MTLParallelRenderCommandEncoder(MTLCommandBuffer& buffer,
    const MTLRenderPassDescriptor& descriptor)
    : MTLCommandEncoder(buffer, "parallel"), m_Pass(descriptor)
{
}

MTLRef<MTLRenderCommandEncoder> MTLParallelRenderCommandEncoder::renderCommandEncoder()
{
    auto encoder = std::make_shared<MTLRenderCommandEncoder>(m_Buffer, m_Pass, "render");
    Record("renderCommandEncoder " + encoder->journalName());
    return encoder;
}

void MTLParallelRenderCommandEncoder::setColorStoreAction(MTLStoreAction action, uint64_t index)
{
    Record("setColorStoreAction " + std::to_string(action) + " " + std::to_string(index));
}

void MTLParallelRenderCommandEncoder::setDepthStoreAction(MTLStoreAction action)
{
    Record("setDepthStoreAction " + std::to_string(action));
}

void MTLParallelRenderCommandEncoder::setStencilStoreAction(MTLStoreAction action)
{
    Record("setStencilStoreAction " + std::to_string(action));
}

void MTLComputeCommandEncoder::setComputePipelineState(MTLComputePipelineState* state)
{
    Record("setComputePipelineState " + MTLHostGPUDetail::Pointer(state));
}

void MTLComputeCommandEncoder::setBuffer(MTLBuffer* buffer, uint64_t offset, uint64_t index)
{
    Record("setBuffer " + MTLHostGPUDetail::Pointer(buffer) + " " + std::to_string(offset) + " "
        + std::to_string(index));
}

void MTLComputeCommandEncoder::setBufferOffset(uint64_t offset, uint64_t index)
{
    Record("setBufferOffset " + std::to_string(offset) + " " + std::to_string(index));
}

void MTLComputeCommandEncoder::setBuffers(MTLBuffer* const*, const uint64_t* offsets, uint64_t first, uint64_t count)
{
    Record(MTLHostGPUDetail::RangedBuffers("setBuffers", offsets, first, count));
}

void MTLComputeCommandEncoder::setTexture(MTLTexture* texture, uint64_t index)
{
    Record("setTexture " + MTLHostGPUDetail::Pointer(texture) + " " + std::to_string(index));
}

void MTLComputeCommandEncoder::setTextures(MTLTexture* const*, uint64_t first, uint64_t count)
{
    Record("setTextures " + std::to_string(first) + " " + std::to_string(count));
}

void MTLComputeCommandEncoder::setSamplerState(MTLSamplerState* sampler, uint64_t index)
{
    Record("setSamplerState " + MTLHostGPUDetail::Pointer(sampler) + " " + std::to_string(index));
}

void MTLComputeCommandEncoder::setSamplerStates(MTLSamplerState* const*, uint64_t first, uint64_t count)
{
    Record("setSamplerStates " + std::to_string(first) + " " + std::to_string(count));
}

void MTLComputeCommandEncoder::dispatchThreadgroups(const MTLSize& g, const MTLSize& t)
{
    using MTLHostGPUDetail::Number;
    Record("dispatchThreadgroups " + Number(g.width) + " " + Number(g.height) + " " + Number(g.depth) + " "
        + Number(t.width) + " " + Number(t.height) + " " + Number(t.depth));
}

void MTLComputeCommandEncoder::dispatchThreadgroupsWithIndirectBuffer(MTLBuffer* indirect, uint64_t offset,
    const MTLSize& t)
{
    using MTLHostGPUDetail::Number;
    Record("dispatchThreadgroupsWithIndirectBuffer " + MTLHostGPUDetail::Pointer(indirect) + " " + Number(offset) + " "
        + Number(t.width) + " " + Number(t.height) + " " + Number(t.depth));
}

void MTLBlitCommandEncoder::copyFromBuffer(const MTLRef<MTLBuffer>& source, uint64_t sourceOffset,
    const MTLRef<MTLBuffer>& destination, uint64_t destinationOffset, uint64_t size)
{
    using MTLHostGPUDetail::Number;
    const bool fits = source != nullptr && destination != nullptr && sourceOffset <= source->length()
        && size <= source->length() - sourceOffset && destinationOffset <= destination->length()
        && size <= destination->length() - destinationOffset;
    Record("copyFromBuffer " + Number(sourceOffset) + " " + Number(destinationOffset) + " " + Number(size)
        + (fits ? "" : " refused"));
    if (!fits)
        return;
    m_Buffer.AddGPUWork([source, sourceOffset, destination, destinationOffset, size] {
        std::memmove(static_cast<uint8_t*>(destination->contents()) + destinationOffset,
            static_cast<uint8_t*>(source->contents()) + sourceOffset, size);
    });
}

void MTLBlitCommandEncoder::copyFromTexture(const MTLRef<MTLTexture>& source, uint64_t sourceSlice,
    uint64_t sourceLevel, const MTLOrigin& sourceOrigin, const MTLSize& size, const MTLRef<MTLTexture>& destination,
    uint64_t destinationSlice, uint64_t destinationLevel, const MTLOrigin& destinationOrigin)
{
    using MTLHostGPUDetail::Number;
    Record("copyFromTexture slice " + Number(sourceSlice) + " level " + Number(sourceLevel) + " size "
        + Number(size.width) + " " + Number(size.height) + " " + Number(size.depth) + " to slice "
        + Number(destinationSlice) + " level " + Number(destinationLevel));
    if (source == nullptr || destination == nullptr)
        return;
    m_Buffer.AddGPUWork([=] {
        const uint64_t rowBytes = size.width * MTLTexture::BytesPerTexel(source->pixelFormat());
        std::vector<uint8_t> rows(rowBytes * size.height);
        if (source->getBytes(rows.data(), rowBytes, MTLRegion{sourceOrigin, size}, sourceLevel, sourceSlice))
            destination->replaceRegion(MTLRegion{destinationOrigin, size}, destinationLevel, destinationSlice,
                rows.data(), rowBytes);
    });
}

void MTLBlitCommandEncoder::copyFromTextureToBuffer(const MTLRef<MTLTexture>& source, uint64_t sourceSlice,
    uint64_t sourceLevel, const MTLOrigin& sourceOrigin, const MTLSize& size, const MTLRef<MTLBuffer>& destination,
    uint64_t destinationOffset, uint64_t bytesPerRow, uint64_t bytesPerImage)
{
    using MTLHostGPUDetail::Number;
    Record("copyFromTextureToBuffer slice " + Number(sourceSlice) + " level " + Number(sourceLevel) + " size "
        + Number(size.width) + " " + Number(size.height) + " " + Number(size.depth) + " to offset "
        + Number(destinationOffset));
    if (source == nullptr || destination == nullptr || destinationOffset > destination->length()
        || bytesPerImage > destination->length() - destinationOffset || bytesPerRow * size.height > bytesPerImage)
        return;
    m_Buffer.AddGPUWork([=] {
        source->getBytes(static_cast<uint8_t*>(destination->contents()) + destinationOffset, bytesPerRow,
            MTLRegion{sourceOrigin, size}, sourceLevel, sourceSlice);
    });
}

void MTLBlitCommandEncoder::generateMipmapsForTexture(const MTLRef<MTLTexture>& texture)
{
    Record("generateMipmapsForTexture " + (texture != nullptr ? texture->label : std::string("nil")));
}

void MTLBlitCommandEncoder::fillBuffer(const MTLRef<MTLBuffer>& buffer, uint64_t offset, uint64_t length,
    uint8_t value)
{
    const bool fits = buffer != nullptr && offset <= buffer->length() && length <= buffer->length() - offset;
    Record("fillBuffer " + std::to_string(offset) + " " + std::to_string(length) + (fits ? "" : " refused"));
    if (fits)
        m_Buffer.AddGPUWork([buffer, offset, length, value] {
            std::memset(static_cast<uint8_t*>(buffer->contents()) + offset, value, length);
        });
}

// ---- command buffers

MTLCommandBuffer::MTLCommandBuffer(MTLCommandQueue& queue, int number)
    : m_Retained(queue.shared_from_this()), m_Queue(queue), m_Name("cb" + std::to_string(number))
{
}

MTLDevice& MTLCommandBuffer::device() const
{
    return m_Queue.device();
}

void MTLCommandBuffer::Record(const std::string& call)
{
    device().Record(m_Name + " " + call);
}

MTLCommandBufferStatus MTLCommandBuffer::status() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Status;
}

void MTLCommandBuffer::enqueue()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Status != MTLCommandBufferStatusNotEnqueued)
            return;
        m_Status = MTLCommandBufferStatusEnqueued;
    }
    Record("enqueue");
    MTLHostGPUDetail::TheGPU().Enqueue(shared_from_this());
}

void MTLCommandBuffer::commit()
{
    enqueue();
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Status != MTLCommandBufferStatusEnqueued)
            return;
        m_Status = MTLCommandBufferStatusCommitted;
    }
    Record("commit");
    MTLHostGPUDetail::TheGPU().Wake();
}

void MTLCommandBuffer::WaitFor(MTLCommandBufferStatus status)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // A buffer that was never committed would wait forever on the platform; here it returns.
    if (m_Status < MTLCommandBufferStatusCommitted)
        return;
    m_Changed.wait(lock, [this, status] { return m_Status >= status; });
}

void MTLCommandBuffer::waitUntilScheduled()
{
    Record("waitUntilScheduled");
    WaitFor(MTLCommandBufferStatusScheduled);
}

void MTLCommandBuffer::waitUntilCompleted()
{
    Record("waitUntilCompleted");
    WaitFor(MTLCommandBufferStatusCompleted);
}

void MTLCommandBuffer::addScheduledHandler(MTLCommandBufferHandler handler)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    const bool refused = m_Status >= MTLCommandBufferStatusCommitted;
    if (!refused)
        m_ScheduledHandlers.push_back(std::move(handler));
    lock.unlock();
    Record(refused ? "addScheduledHandler refused" : "addScheduledHandler");
}

void MTLCommandBuffer::addCompletedHandler(MTLCommandBufferHandler handler)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    const bool refused = m_Status >= MTLCommandBufferStatusCommitted;
    if (!refused)
        m_CompletedHandlers.push_back(std::move(handler));
    lock.unlock();
    Record(refused ? "addCompletedHandler refused" : "addCompletedHandler");
}

double MTLCommandBuffer::GPUStartTime() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_GPUStartTime;
}

double MTLCommandBuffer::GPUEndTime() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_GPUEndTime;
}

MTLRef<MTLRenderCommandEncoder> MTLCommandBuffer::renderCommandEncoderWithDescriptor(
    const MTLRenderPassDescriptor& descriptor)
{
    auto encoder = std::make_shared<MTLRenderCommandEncoder>(*this, descriptor, "render");
    Record("renderCommandEncoder " + encoder->journalName());
    return encoder;
}

MTLRef<MTLParallelRenderCommandEncoder> MTLCommandBuffer::parallelRenderCommandEncoderWithDescriptor(
    const MTLRenderPassDescriptor& descriptor)
{
    auto encoder = std::make_shared<MTLParallelRenderCommandEncoder>(*this, descriptor);
    Record("parallelRenderCommandEncoder " + encoder->journalName());
    return encoder;
}

MTLRef<MTLComputeCommandEncoder> MTLCommandBuffer::computeCommandEncoder()
{
    auto encoder = std::make_shared<MTLComputeCommandEncoder>(*this);
    Record("computeCommandEncoder " + encoder->journalName());
    return encoder;
}

MTLRef<MTLBlitCommandEncoder> MTLCommandBuffer::blitCommandEncoder()
{
    auto encoder = std::make_shared<MTLBlitCommandEncoder>(*this);
    Record("blitCommandEncoder " + encoder->journalName());
    return encoder;
}

void MTLCommandBuffer::presentDrawable(const std::string& drawableName)
{
    Record("presentDrawable " + drawableName);
}

void MTLCommandBuffer::setLabel(const std::string& text)
{
    Record("setLabel " + text);
}

void MTLCommandBuffer::AddGPUWork(std::function<void()> work)
{
    m_GPUWork.push_back(std::move(work));
}

void MTLCommandBuffer::RunOnGPU(double startTime)
{
    for (const std::function<void()>& work : m_GPUWork)
        work();
    std::vector<MTLCommandBufferHandler> scheduled, completed;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Status = MTLCommandBufferStatusScheduled;
        m_GPUStartTime = startTime;
        m_GPUEndTime = startTime + 0.5;
        scheduled.swap(m_ScheduledHandlers);
    }
    m_Changed.notify_all();
    for (MTLCommandBufferHandler& handler : scheduled)
        handler(*this);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        completed.swap(m_CompletedHandlers);
    }
    // Completion handlers run before the status turns Completed and waiters wake, so a
    // waiter sees everything they did.
    for (MTLCommandBufferHandler& handler : completed)
        handler(*this);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Status = MTLCommandBufferStatusCompleted;
    }
    m_Changed.notify_all();
}
