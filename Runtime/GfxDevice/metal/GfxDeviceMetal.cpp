#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include <cstring>
#include "Platform/iOS/Foundation/NSAutoreleasePool.h"
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/FrameTimingManagerMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/GfxDeviceEventSender.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/MetalShellServices.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/StereoBufferNames.h"

namespace GfxDeviceMetalDetail
{
std::atomic<GfxDeviceMetal*> g_CurrentDevice{nullptr};
}

GfxDeviceMetal* CreateMetalGfxDevice()
{
    ResolveMetalClasses();
    MetalShellServices& shell = GetMetalShellServices();
    shell.InitRendering();
    MTLDevice* device = shell.GetMetalDevice();
    if (device == nullptr)
        return nullptr;
    // Older systems' heap descriptors lack the two properties; setting them must do nothing.
    if (MTLClass* heap = MTLClassNamed("MTLHeapDescriptor"))
    {
        if (!heap->instancesRespondToSelector("storageMode"))
            heap->addMethod("setStorageMode:");
        if (!heap->instancesRespondToSelector("size"))
            heap->addMethod("setSize:");
    }
    if (GraphicsCaps* caps = GetGraphicsCaps())
        InitMetalGraphicsCaps(*device, *caps);
    return new GfxDeviceMetal(*device);
}

GfxDeviceMetal* GetCurrentMetalGfxDevice()
{
    return GfxDeviceMetalDetail::g_CurrentDevice.load(std::memory_order_acquire);
}

MTLCommandBuffer* KelvoCurrentMTLCommandBuffer()
{
    GfxDeviceMetal* device = GetCurrentMetalGfxDevice();
    return device != nullptr ? device->GetCurrentCommandBuffer() : nullptr;
}

void RunInAutoreleasePoolImpl(void (*call)(void*), void* context)
{
    NSAutoreleasePool pool;
    call(context);
}

GfxDeviceMetal::GfxDeviceMetal(MTLDevice& device)
    : GfxDeviceMetalBase(kMemGfxDevice), m_Device(&device), m_Scratch(device)
{
    m_GeneralScratch = std::make_unique<MetalScratchBuffer>(m_Scratch, kMetalScratchGeneral, 0x400000, 16, 4);
    m_HeapScratch = std::make_unique<MetalScratchBuffer>(m_Scratch, kMetalScratchHeap, 0x400000, 1, 4);
    m_ConstantBuffers = std::make_unique<MetalConstantBuffers>(*m_GeneralScratch);
    m_ConstantBuffers->OnFrameStart();
    m_TextureBindings = std::make_unique<MetalTextureBindings>(device);
    // Handed-out textures receive their new contents on the buffer the pass was encoded on.
    m_Context.endOfPassCallback = [](void* self) {
        auto* metal = static_cast<GfxDeviceMetal*>(self);
        metal->m_TextureBindings->ApplyPendingTextureCopies(*metal);
    };
    m_Context.endOfPassArgument = this;
    m_FrameTiming = KELVO_NEW(FrameTimingManagerMetal, kMemGfxDevice)();
    m_Renderer = kGfxRendererMetal;
    m_MaxBufferedFrames = kFramesInFlight;
    GfxDeviceMetal::InvalidateState();
    GfxDeviceMetalDetail::g_CurrentDevice.store(this, std::memory_order_release);
    // The semaphore starts empty; one signal per frame in flight opens the slots.
    m_FrameSemaphore.Signal(kFramesInFlight);
    SetUpBackBufferSurfaces();
    m_RenderPassFormatsList.reserve(16);
    InitializeStereo();
    // Native plug-ins learn of the device once it can record work.
    NotifyGfxDeviceEvent(m_Device, kGfxRendererMetal, kGfxDeviceCreatedEvent);
}

void GfxDeviceMetal::InitializeStereo()
{
    GetSinglePassStereoSupport().Initialize(this, *this, GetBuiltinStereoConstantBufferIds());
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    NotifyGfxDeviceEvent(nullptr, kGfxRendererMetal, kGfxDeviceDestroyedEvent);
    FinishRenderPass(true);
    CommitCommandBuffer(2);
    delete m_ClearVertexProgram;
    delete m_ClearFragmentProgram;
    m_DepthStencilCache.Clear();
    m_ConstantBuffers.reset();
    m_GeneralScratch.reset();
    m_HeapScratch.reset();
    m_Scratch.ReleaseRetiredChunks(true);
    for (RenderSurfaceHandle* surface : {&m_BackBufferColor, &m_BackBufferDepth})
    {
        DeallocRenderSurfaceObject(*surface);
        *surface = nullptr;
    }
    GfxDeviceMetal* self = this;
    GfxDeviceMetalDetail::g_CurrentDevice.compare_exchange_strong(self, nullptr);
}

void GfxDeviceMetal::SetUpBackBufferSurfaces()
{
    for (bool color : {true, false})
    {
        RenderSurfaceHandle surface = AllocRenderSurfaceObject(color);
        surface->samples = 1;
        surface->mipCount = 1;
        surface->dim = 2;
        surface->backBuffer = 1;
        (color ? m_BackBufferColor : m_BackBufferDepth) = surface;
    }
    m_Context.setup.colors[0] = m_BackBufferColor;
    m_Context.setup.depth = m_BackBufferDepth;
    m_Context.setup.colorCount = 1;
    m_Context.setup.cubeFace = -1;
}

// ---- state

void GfxDeviceMetal::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_RasterDirty = m_DepthStencilDirty = 1;
    ResetBufferBindings();
    if (m_ConstantBuffers != nullptr)
        m_ConstantBuffers->OnInvalidate();
    m_CurrentPipeline = nullptr;
    m_CurrentComputeProgram = nullptr;
    m_CurrentComputePipeline = nullptr;
    // Forgetting the stencil reference makes the next stencil state apply its own.
    m_Context.stencilRef = -1;
}

void GfxDeviceMetal::BeginFrame()
{
    GfxDevice::BeginFrame();
    GetFrameTimingMetal().OnBeginFrame(FrameTimingManagerMetal::Now());
}

void GfxDeviceMetal::EndFrame()
{
    GfxDevice::EndFrame();
    GetFrameTimingMetal().OnEndFrame(FrameTimingManagerMetal::Now());
}

FrameTimingManagerMetal& GfxDeviceMetal::GetFrameTimingMetal() const
{
    return *static_cast<FrameTimingManagerMetal*>(GetFrameTimingManager());
}

template<typename State, typename Key>
const State* GfxDeviceMetal::Canonical(std::vector<std::unique_ptr<State>>& states, const Key& key)
{
    for (const std::unique_ptr<State>& state : states)
    {
        if (std::memcmp(&state->sourceState, &key, sizeof(Key)) == 0)
            return state.get();
    }
    states.push_back(std::make_unique<State>(State{key}));
    return states.back().get();
}

const DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& state)
{
    return Canonical(m_BlendStates, state);
}

const DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthState& state)
{
    return Canonical(m_DepthStates, state);
}

const DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& state)
{
    return Canonical(m_StencilStates, state);
}

const DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& state)
{
    return Canonical(m_RasterStates, state);
}

void GfxDeviceMetal::SetBlendState(const DeviceBlendState* state)
{
    m_Context.blendState = state;
}

void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    if (m_Context.rasterState != state)
        m_RasterDirty = 1;
    m_Context.rasterState = state;
}

void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    if (m_Context.depthState != state)
        m_DepthStencilDirty = 1;
    m_Context.depthState = state;
}

void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    if (m_Context.stencilState != state || m_Context.stencilRef != stencilRef)
        m_DepthStencilDirty = 1;
    m_Context.stencilState = state;
    m_Context.stencilRef = stencilRef;
}

void GfxDeviceMetal::SetInvertProjectionMatrix(bool enable)
{
    if (enable != GetInvertProjectionMatrix())
        m_DepthStencilDirty = 1;
    GfxDevice::SetInvertProjectionMatrix(enable);
}

// ---- command buffers and frames

MTLRef<MTLCommandQueue> GfxDeviceMetal::ChooseQueue() const
{
    MetalShellServices& shell = GetMetalShellServices();
    const bool second = shell.IsVRPresenting() && m_Context.backBufferPass;
    return shell.GetCommandQueue(second);
}

void GfxDeviceMetal::EnsureCommandBuffer()
{
    MTLRef<MTLCommandQueue> queue = ChooseQueue();
    if (queue == nullptr)
        queue = m_Queue != nullptr ? m_Queue : m_Device->newCommandQueue();
    if (queue != m_Queue && m_Context.commandBuffer != nullptr)
    {
        InvalidateState();
        CommitCommandBuffer(0);
    }
    m_Queue = queue;
    if (m_Context.commandBuffer == nullptr)
        m_Context.commandBuffer = m_Queue->commandBuffer();
}

void GfxDeviceMetal::CommitCommandBuffer(int32_t wait)
{
    if (m_Context.commandBuffer == nullptr)
        return;
    EndComputeEncoder();
    auto waitFor = [wait](MTLCommandBuffer& buffer) {
        if (wait == 2)
            buffer.waitUntilCompleted();
        else if (wait == 1)
            buffer.waitUntilScheduled();
    };
    if (m_Context.computeCommandBuffer != nullptr)
    {
        m_Context.computeCommandBuffer->commit();
        waitFor(*m_Context.computeCommandBuffer);
    }
    m_GeneralScratch->MarkCommitted();
    m_ConstantBuffers->OnCommit();
    m_Context.commandBuffer->enqueue();
    m_Context.commandBuffer->commit();
    waitFor(*m_Context.commandBuffer);
    m_Context.commandBuffer.reset();
    m_Context.computeCommandBuffer.reset();
}

void GfxDeviceMetal::CommitFrame()
{
    m_FrameSemaphore.WaitForSignal();
    if (m_Context.commandBuffer == nullptr)
        m_FrameSemaphore.Signal();
    else
    {
        const uint32_t frame = m_Scratch.currentFrame.load(std::memory_order_relaxed);
        FrameTimingManagerMetal* timing = &GetFrameTimingMetal();
        m_Context.commandBuffer->addCompletedHandler([this, frame, timing](MTLCommandBuffer& buffer) {
            timing->AddGPUTime(buffer.GPUEndTime() - buffer.GPUStartTime());
            m_Scratch.lastCompletedFrame.store(frame, std::memory_order_release);
            m_FrameSemaphore.Signal();
        });
    }
    CommitCommandBuffer(0);
}

void GfxDeviceMetal::PresentFrame(int32_t)
{
    FinishRenderPass(false);
    GetFrameTimingMetal().OnPresent(FrameTimingManagerMetal::Now());
    KelvoFrameStats stats{};
    FillFrameStats(GetFrameStats(), stats);
    MetalShellServices& shell = GetMetalShellServices();
    shell.CallbackPresent(stats);
    CommitFrame();
    shell.EndFrameRendering();
    shell.StartFrameRendering();
    BeginNextFrame(shell.GetMainColorSurface(), shell.GetMainDepthSurface());
}

void GfxDeviceMetal::BeginNextFrame(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    m_Scratch.currentFrame.fetch_add(1, std::memory_order_seq_cst);
    EnsureCommandBuffer();
    SetBackBufferColorDepthSurface(color, depth);
    for (RenderSurfaceHandle surface : {m_BackBufferColor, m_BackBufferDepth})
    {
        surface->loadAction = kLoadActionClear;
        if (GetGraphicsCapsMetal().metalHasDepthResolve)
            static_cast<RenderSurfaceMetal*>(surface)->metalFlags = 0;
    }
    RenderTargetSetup setup{};
    setup.colors[0] = m_BackBufferColor;
    setup.depth = m_BackBufferDepth;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    setup.colorLoadActions[0] = m_BackBufferColor->loadAction;
    setup.depthLoadAction = m_BackBufferDepth->loadAction;
    SetRenderTargets(setup);
    ResetFrameScratch();
}

void GfxDeviceMetal::FinishFrame()
{
    FinishRenderPass(false);
    CommitFrame();
}

void GfxDeviceMetal::FinishRendering()
{
    FinishRenderingAndWait(0);
}

void GfxDeviceMetal::FinishRenderingAndWait(int32_t wait)
{
    FinishRenderPass(true);
    CommitCommandBuffer(wait);
}

void GfxDeviceMetal::FlushAndRestart()
{
    FinishRendering();
    EnsureCommandBuffer();
}

void GfxDeviceMetal::SplitCommandBufferIfEnabled()
{
    if (!GetGraphicsCapsMetal().metalSplitCommandBuffers)
        return;
    if (m_Context.renderEncoder == nullptr && m_Context.parallelEncoder == nullptr)
        CommitCommandBuffer(0);
    else
        m_Context.splitPending = true;
}

MTLComputeCommandEncoder* GfxDeviceMetal::GetComputeEncoder()
{
    if (m_Context.computeEncoder != nullptr)
        return m_Context.computeEncoder.get();
    EnsureCommandBuffer();
    if (m_Context.computeCommandBuffer == nullptr)
    {
        // Enqueued at once, so its work runs before the frame buffer's open pass.
        m_Context.computeCommandBuffer = m_Queue->commandBuffer();
        m_Context.computeCommandBuffer->enqueue();
    }
    m_Context.computeEncoder = m_Context.computeCommandBuffer->computeCommandEncoder();
    return m_Context.computeEncoder.get();
}

void GfxDeviceMetal::EndComputeEncoder()
{
    if (m_Context.computeEncoder == nullptr)
        return;
    m_Context.computeEncoder->endEncoding();
    m_Context.computeEncoder.reset();
    m_CurrentComputePipeline = nullptr;
}

MTLRef<MTLBlitCommandEncoder> GfxDeviceMetal::GetBlitEncoder()
{
    EnsureCommandBuffer();
    return m_Context.commandBuffer->blitCommandEncoder();
}

void GfxDeviceMetal::DestroyGpuProgramParameters(GpuProgramParameters* parameters)
{
    (void)parameters;
}
