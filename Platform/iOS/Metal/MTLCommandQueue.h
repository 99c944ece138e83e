#pragma once
// Command queues, command buffers and encoders of the recording stand-in.
//
// A command buffer goes NotEnqueued -> Enqueued -> Committed on the caller's thread, then
// Scheduled -> Completed on the host GPU thread, which takes committed buffers in queue order
// (enqueue order; commit enqueues a buffer that was not). The GPU thread runs the buffer's
// recorded work (blit copies act on the CPU bytes there), stamps GPUStartTime and GPUEndTime
// from a counter that advances one second per buffer, then runs the scheduled and completed
// handlers. Tests can hold the GPU thread (MTLHostGPU::Hold) so that committed buffers stay
// Committed until Release; waitUntilScheduled and waitUntilCompleted block meanwhile.
//
// Every call on a queue, buffer or encoder appends one journal line to its device
// ("cb3 enqueue", "render4 setViewport 0 50 100 50 0 1", "render4 endEncoding").
// Encoders and buffers are used on one thread at a time; the status and the handler lists
// are guarded because the GPU thread changes them.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include "Platform/iOS/Metal/MTLDescriptors.h"
#include "Platform/iOS/Metal/MTLTypes.h"

class MTLDevice;
class MTLCommandBuffer;
class MTLBuffer;
class MTLTexture;
class MTLRenderPipelineState;
class MTLComputePipelineState;
class MTLDepthStencilState;
class MTLSamplerState;

typedef std::function<void(MTLCommandBuffer&)> MTLCommandBufferHandler;

class MTLCommandQueue : public std::enable_shared_from_this<MTLCommandQueue>
{
public:
    MTLCommandQueue(MTLDevice& device, int number);
    MTLRef<MTLCommandBuffer> commandBuffer();
    MTLDevice& device() const { return m_Device; }
    const std::string& journalName() const { return m_Name; }
    std::string label;

private:
    MTLDevice& m_Device;
    std::string m_Name;
};

// The journal name and device of an encoder; every call records "<name> <call>".
class MTLCommandEncoder
{
public:
    MTLCommandEncoder(MTLCommandBuffer& buffer, const char* kind);
    virtual ~MTLCommandEncoder() = default;
    void endEncoding();
    bool isEnded() const { return m_Ended; }
    void setLabel(const std::string& text);
    void pushDebugGroup(const std::string& text) { Record("pushDebugGroup " + text); }
    void popDebugGroup() { Record("popDebugGroup"); }
    const std::string& journalName() const { return m_Name; }
    MTLCommandBuffer& commandBuffer() const { return m_Buffer; }

protected:
    void Record(const std::string& call);
    MTLRef<MTLCommandBuffer> m_Retained; // an encoder keeps its command buffer alive
    MTLCommandBuffer& m_Buffer;
    std::string m_Name;
    bool m_Ended = false;
};

class MTLRenderCommandEncoder : public MTLCommandEncoder
{
public:
    MTLRenderCommandEncoder(MTLCommandBuffer& buffer, const MTLRenderPassDescriptor& descriptor, const char* kind);
    // The pass as it was begun (a snapshot).
    const MTLRenderPassDescriptor& passDescriptor() const { return m_Pass; }

    void setViewport(const MTLViewport& viewport);
    void setScissorRect(const MTLScissorRect& rect);
    void setRenderPipelineState(MTLRenderPipelineState* state);
    void setDepthStencilState(MTLDepthStencilState* state);
    void setStencilReferenceValue(uint32_t value);
    void setCullMode(uint32_t mode);
    void setFrontFacingWinding(uint32_t winding);
    void setDepthBias(float bias, float slopeScale, float clamp);
    void setDepthClipMode(uint32_t mode);
    void setTriangleFillMode(uint32_t mode);
    void setVertexBuffer(MTLBuffer* buffer, uint64_t offset, uint64_t index);
    void setVertexBufferOffset(uint64_t offset, uint64_t index);
    void setFragmentBuffer(MTLBuffer* buffer, uint64_t offset, uint64_t index);
    void setFragmentBufferOffset(uint64_t offset, uint64_t index);
    void setVertexBytes(const void* bytes, uint64_t length, uint64_t index);
    // Ranged setters: "setVertexBuffers <first> <count> <offset>...".
    void setVertexBuffers(MTLBuffer* const* buffers, const uint64_t* offsets, uint64_t first, uint64_t count);
    void setFragmentBuffers(MTLBuffer* const* buffers, const uint64_t* offsets, uint64_t first, uint64_t count);
    void setVertexTexture(MTLTexture* texture, uint64_t index);
    void setFragmentTexture(MTLTexture* texture, uint64_t index);
    // Ranged setters: "setVertexTextures <first> <count>".
    void setVertexTextures(MTLTexture* const* textures, uint64_t first, uint64_t count);
    void setFragmentTextures(MTLTexture* const* textures, uint64_t first, uint64_t count);
    void setVertexSamplerState(MTLSamplerState* sampler, uint64_t index);
    void setFragmentSamplerState(MTLSamplerState* sampler, uint64_t index);
    void setVertexSamplerStates(MTLSamplerState* const* samplers, uint64_t first, uint64_t count);
    void setFragmentSamplerStates(MTLSamplerState* const* samplers, uint64_t first, uint64_t count);
    void drawPrimitives(uint32_t type, uint64_t start, uint64_t count, uint64_t instances);
    void drawIndexedPrimitives(uint32_t type, uint64_t count, uint32_t indexType, MTLBuffer* indices,
        uint64_t offset, uint64_t instances);
    // Arguments read by the GPU from the indirect buffer at the offset.
    void drawPrimitivesIndirect(uint32_t type, MTLBuffer* indirect, uint64_t indirectOffset);
    void drawIndexedPrimitivesIndirect(uint32_t type, uint32_t indexType, MTLBuffer* indices, uint64_t indexOffset,
        MTLBuffer* indirect, uint64_t indirectOffset);
    // Store actions decided when the pass ends (deferred store actions).
    void setColorStoreAction(MTLStoreAction action, uint64_t index);
    void setDepthStoreAction(MTLStoreAction action);
    void setStencilStoreAction(MTLStoreAction action);

private:
    MTLRenderPassDescriptor m_Pass;
};

class MTLParallelRenderCommandEncoder : public MTLCommandEncoder
{
public:
    MTLParallelRenderCommandEncoder(MTLCommandBuffer& buffer, const MTLRenderPassDescriptor& descriptor);
    // A sub-encoder of the same pass; the caller ends it before this one.
    MTLRef<MTLRenderCommandEncoder> renderCommandEncoder();
    void setColorStoreAction(MTLStoreAction action, uint64_t index);
    void setDepthStoreAction(MTLStoreAction action);
    void setStencilStoreAction(MTLStoreAction action);

private:
    MTLRenderPassDescriptor m_Pass;
};

class MTLComputeCommandEncoder : public MTLCommandEncoder
{
public:
    explicit MTLComputeCommandEncoder(MTLCommandBuffer& buffer) : MTLCommandEncoder(buffer, "compute") {}
    void setComputePipelineState(MTLComputePipelineState* state);
    void setBuffer(MTLBuffer* buffer, uint64_t offset, uint64_t index);
    void setBufferOffset(uint64_t offset, uint64_t index);
    void setBuffers(MTLBuffer* const* buffers, const uint64_t* offsets, uint64_t first, uint64_t count);
    void setTexture(MTLTexture* texture, uint64_t index);
    void setTextures(MTLTexture* const* textures, uint64_t first, uint64_t count);
    void setSamplerState(MTLSamplerState* sampler, uint64_t index);
    void setSamplerStates(MTLSamplerState* const* samplers, uint64_t first, uint64_t count);
    void dispatchThreadgroups(const MTLSize& groups, const MTLSize& threadsPerGroup);
    void dispatchThreadgroupsWithIndirectBuffer(MTLBuffer* indirect, uint64_t offset, const MTLSize& threadsPerGroup);
};

class MTLBlitCommandEncoder : public MTLCommandEncoder
{
public:
    explicit MTLBlitCommandEncoder(MTLCommandBuffer& buffer) : MTLCommandEncoder(buffer, "blit") {}
    // The copies act on the CPU bytes when the GPU thread runs the command buffer.
    void copyFromBuffer(const MTLRef<MTLBuffer>& source, uint64_t sourceOffset, const MTLRef<MTLBuffer>& destination,
        uint64_t destinationOffset, uint64_t size);
    void copyFromTexture(const MTLRef<MTLTexture>& source, uint64_t sourceSlice, uint64_t sourceLevel,
        const MTLOrigin& sourceOrigin, const MTLSize& size, const MTLRef<MTLTexture>& destination,
        uint64_t destinationSlice, uint64_t destinationLevel, const MTLOrigin& destinationOrigin);
    // Rows of a region (depth 1) of a texture into a buffer at the offset, rows bytesPerRow apart.
    void copyFromTextureToBuffer(const MTLRef<MTLTexture>& source, uint64_t sourceSlice, uint64_t sourceLevel,
        const MTLOrigin& sourceOrigin, const MTLSize& size, const MTLRef<MTLBuffer>& destination,
        uint64_t destinationOffset, uint64_t bytesPerRow, uint64_t bytesPerImage);
    void generateMipmapsForTexture(const MTLRef<MTLTexture>& texture);
    void fillBuffer(const MTLRef<MTLBuffer>& buffer, uint64_t offset, uint64_t length, uint8_t value);
};

class MTLCommandBuffer : public std::enable_shared_from_this<MTLCommandBuffer>
{
public:
    MTLCommandBuffer(MTLCommandQueue& queue, int number);

    // ---- the status sequence
    MTLCommandBufferStatus status() const;
    void enqueue();
    void commit();
    void waitUntilScheduled();
    void waitUntilCompleted();
    // Handlers run on the GPU thread; added after commit they are refused (the platform
    // asserts), which the journal records as "... addCompletedHandler refused".
    void addScheduledHandler(MTLCommandBufferHandler handler);
    void addCompletedHandler(MTLCommandBufferHandler handler);
    // Seconds on the host GPU clock; 0 until the buffer ran.
    double GPUStartTime() const;
    double GPUEndTime() const;

    // ---- encoders (one open at a time)
    MTLRef<MTLRenderCommandEncoder> renderCommandEncoderWithDescriptor(const MTLRenderPassDescriptor& descriptor);
    MTLRef<MTLParallelRenderCommandEncoder> parallelRenderCommandEncoderWithDescriptor(
        const MTLRenderPassDescriptor& descriptor);
    MTLRef<MTLComputeCommandEncoder> computeCommandEncoder();
    MTLRef<MTLBlitCommandEncoder> blitCommandEncoder();
    // Records presenting the drawable's texture when the buffer runs.
    void presentDrawable(const std::string& drawableName);

    void setLabel(const std::string& text);
    const std::string& journalName() const { return m_Name; }
    MTLCommandQueue& commandQueue() const { return m_Queue; }
    MTLDevice& device() const;

    // ---- for the encoders and the GPU thread
    void Record(const std::string& call);
    // Work the GPU thread runs, in encoding order.
    void AddGPUWork(std::function<void()> work);
    void RunOnGPU(double startTime);

private:
    void WaitFor(MTLCommandBufferStatus status);

    MTLRef<MTLCommandQueue> m_Retained; // a command buffer keeps its queue alive
    MTLCommandQueue& m_Queue;
    std::string m_Name;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    MTLCommandBufferStatus m_Status = MTLCommandBufferStatusNotEnqueued; // under m_Mutex
    std::vector<MTLCommandBufferHandler> m_ScheduledHandlers; // under m_Mutex
    std::vector<MTLCommandBufferHandler> m_CompletedHandlers; // under m_Mutex
    std::vector<std::function<void()>> m_GPUWork; // written before commit, read by the GPU thread
    double m_GPUStartTime = 0.0, m_GPUEndTime = 0.0; // under m_Mutex
};

// The host GPU thread: runs committed command buffers in enqueue order.
namespace MTLHostGPU
{
// While held, committed buffers wait (status Committed); Release lets them run.
void Hold();
void Release();
// Blocks until every committed buffer has completed (not while held).
void WaitIdle();
// Buffers completed since the process started.
int CompletedCount();
}
