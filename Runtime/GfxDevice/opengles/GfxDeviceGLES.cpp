#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GLESShellEntryPoints.h"
#include "Runtime/GfxDevice/opengles/GLESShellServices.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace GfxDeviceGLESImpl
{
GfxDeviceGLES* g_ActiveDevice = nullptr;

SurfaceSetupGLES PairSetup(RenderSurfaceGLES* color, RenderSurfaceGLES* depth)
{
    SurfaceSetupGLES setup;
    setup.colors[0] = color;
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.depth = depth;
    return setup;
}

template <typename T>
std::vector<uint8_t> KeyBytes(const T& value)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(bytes, bytes + sizeof(T));
}

template <typename Device, typename Desc, typename Map>
const Device* FindOrAdd(Map& map, const Desc& description)
{
    std::unique_ptr<Device>& slot = map[KeyBytes(description)];
    if (!slot)
        slot.reset(new Device{description});
    return slot.get();
}
}

GfxDeviceGLES::GfxDeviceGLES() : m_Contexts(std::make_unique<ContextTableGLES>())
{
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    if (!m_Initialized)
        return;
    GetGLESShellServices().MakeMasterGraphicsContextCurrentGLES();
    if (&GetGpuProgramBackend() == m_ProgramBackend.get())
        SetGpuProgramBackend(m_PreviousBackend);
    m_VertexDeclarations.reset();
    ReleaseDeviceResources();
    m_Compute.reset(); // its GL buffers go back to the pool first
    m_UniformBuffers.reset();
    DestroyDataBufferPool();
    m_TextureUnits.reset();
    m_Contexts.reset();
    if (GetApiLayerGLES() == &m_Api)
        SetApiLayerGLES(nullptr);
    if (GfxDeviceGLESImpl::g_ActiveDevice == this)
        GfxDeviceGLESImpl::g_ActiveDevice = nullptr;
    GetGLESShellServices().ReleaseGraphicsContextGLES();
}

bool GfxDeviceGLES::Init(int32_t level)
{
    // Kind 11 without an OpenGL ES context from the shell gives no level to ask for.
    if (level < kGLLevelES20 || level > kGLLevelCore45)
    {
        ErrorStringMsg("OpenGL ES device: no context level to create (%d)", level);
        return false;
    }
    // A device without a master context would fail at its first GL call.
    if (!GetGLESShellServices().CreateMasterGraphicsContextGLES(level == kGLLevelES20 ? 2 : 3))
        return false;
    if (level == kGLLevelES20)
        SetRenderer(kGfxRendererOpenGLES20);
    else if (level >= kGLLevelES30 && level <= kGLLevelES31AEP)
        SetRenderer(kGfxRendererOpenGLES3x);
    else if (level >= kGLLevelCore32)
        SetRenderer(kGfxRendererOpenGLCore);
    if (!m_Api.Init(level))
        return false;
    m_Initialized = true;
    m_TextureUnits = std::make_unique<TextureUnitsGLES>(m_Api);
    m_ProgramBackend = std::make_unique<GpuProgramBackendGLES>(m_Api);
    m_PreviousBackend = SetGpuProgramBackend(m_ProgramBackend.get());
    m_VertexDeclarations = std::make_unique<VertexDeclarationCacheGLES>(false);
    m_FrameTiming = new FrameTimingManager();
    SetApiLayerGLES(&m_Api);
    GfxDeviceGLESImpl::g_ActiveDevice = this;
    SetActiveContext(MasterGLContextMarker());

    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (caps.hasKHRDebug && m_Api.GL().glDebugMessageInsert != nullptr)
        m_Api.GL().glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0,
            GL_DEBUG_SEVERITY_NOTIFICATION, -1, "OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    PrintfConsole("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
        level >= kGLLevelES20 && level <= kGLLevelES31AEP ? " ES " : " ", caps.majorVersion, caps.minorVersion,
        GetContextLevelName(level).c_str(), static_cast<int>(reinterpret_cast<intptr_t>(m_Api.GetCurrentContext())));

    m_DefaultDepth = CreateDepthState(GfxDepthState{0, 0});
    InvalidateState();
    CreateDefaultVertexBuffers();
    InitializeStereo();
    return true;
}

GfxDevice* CreateDeviceGLES(int32_t rendererKind)
{
    int32_t level = kGLLevelNone;
    if (rendererKind == kGfxRendererOpenGLES20)
        level = kGLLevelES20;
    else if (rendererKind == kGfxRendererOpenGLES3x)
        level = GetGLESShellServices().GetRenderingAPI() - 1;
    auto device = std::make_unique<GfxDeviceGLES>();
    if (!device->Init(level))
        return nullptr;
    return device.release();
}

FramebufferManagerGLES& GfxDeviceGLES::GetFramebufferManager()
{
    return *GetCurrentFramebufferManager(*m_Contexts);
}

void GfxDeviceGLES::SetActiveContext(void* nativeContext)
{
    ActivateContext(*m_Contexts, m_Api, nativeContext);
    m_SRGBWriteApplied = false; // the activation reset GL_FRAMEBUFFER_SRGB with the state cache
    ApplySRGBWrite();
    if (m_TextureUnits)
        m_TextureUnits->Reset();
    FramebufferManagerGLES& manager = GetFramebufferManager();
    manager.ProcessDeferredReleases();
    manager.SetForcedClear([this](uint32_t flags, const float color[4], float depth, int32_t stencil) {
        ClearWithForcedState(flags, color, depth, stencil);
    });
    m_Blend = nullptr;
    m_Depth = nullptr;
    m_Stencil = nullptr;
    m_Raster = nullptr;
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    GLESShellServices& shell = GetGLESShellServices();
    void* context = shell.GetMainDisplayGLContext();
    if (context == nullptr)
        context = shell.GetMainDisplayGLContext();
    shell.SetCurrentGLContext(context);
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    m_Api.Submit(0);
    GetGLESShellServices().SetCurrentGLContext(nullptr);
}

bool GfxDeviceGLES::HandleInvalidState()
{
    bool mustRecreate = false;
    if (!GetGLESShellServices().CheckContextRecreation(mustRecreate))
        return false;
    if (mustRecreate)
    {
        GetDataBufferPool().ForgetAll();
        ReleaseContexts(*m_Contexts);
        ActivateContext(*m_Contexts, m_Api, MasterGLContextMarker());
    }
    InvalidateState();
    return true;
}

void GfxDeviceGLES::SetBackBufferFramebuffer(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth,
    uint32_t framebuffer)
{
    GetFramebufferManager().SetDefaultFramebuffer(color, depth, GLContextHandle{framebuffer, m_Api.GetCurrentContext()});
    m_Api.BindFramebuffer(0, GetFramebufferManager().GetDefaultFramebufferHandle());
    GetFramebufferManager().InvalidateState();
}

// ---- state objects

const DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    return GfxDeviceGLESImpl::FindOrAdd<DeviceBlendState>(m_BlendStates, state);
}

const DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return GfxDeviceGLESImpl::FindOrAdd<DeviceDepthState>(m_DepthStates, state);
}

const DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return GfxDeviceGLESImpl::FindOrAdd<DeviceStencilState>(m_StencilStates, state);
}

const DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return GfxDeviceGLESImpl::FindOrAdd<DeviceRasterState>(m_RasterStates, state);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    // Without depth storage nothing is written or tested.
    const RenderSurfaceGLES* depth = GetFramebufferManager().GetActiveSetup().depth;
    if (depth == nullptr || (depth->flags & kSurfaceGLESNoStorage))
        state = m_DefaultDepth;
    if (state == nullptr || state == m_Depth)
        return;
    const GLESFunctions& gl = m_Api.GL();
    const GfxDepthState& next = state->sourceState;
    if (m_Depth == nullptr || m_Depth->sourceState.depthFunc != next.depthFunc)
        gl.glDepthFunc(TranslationGLES::CompareFunction(next.depthFunc));
    if (m_Depth == nullptr || m_Depth->sourceState.depthWrite != next.depthWrite)
        gl.glDepthMask(next.depthWrite ? GL_TRUE : GL_FALSE);
    m_Depth = state;
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    if (state == nullptr || (state == m_Stencil && stencilRef == m_StencilRef))
        return;
    m_Api.SetStencilState(&state->sourceState, stencilRef);
    m_Stencil = state;
    m_StencilRef = stencilRef;
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    if (state == nullptr)
        state = m_RequestedRaster;
    if (state == nullptr)
        return;
    m_RequestedRaster = state;
    GfxRasterState derived = state->sourceState;
    if (m_GlobalBias != 0.0f || m_GlobalSlopeBias != 0.0f)
    {
        derived.depthBias = static_cast<int32_t>(std::trunc(m_GlobalBias + static_cast<float>(derived.depthBias)));
        derived.slopeScaledDepthBias += m_GlobalSlopeBias;
    }
    if (m_ForcedCull != -1)
        derived.cullMode = m_ForcedCull;
    const DeviceRasterState* chosen = CreateRasterState(derived);
    if (chosen == m_Raster)
        return;
    const GfxRasterState* previous = m_Raster != nullptr ? &m_Raster->sourceState : nullptr;
    if (previous == nullptr || previous->cullMode != derived.cullMode)
        m_Api.SetCullMode(derived.cullMode);
    if (GetGraphicsCapsGLES().hasDepthClamp && (previous == nullptr || previous->depthClip != derived.depthClip))
    {
        if (derived.depthClip)
            m_Api.Disable(kGLCapDepthClamp);
        else
            m_Api.Enable(kGLCapDepthClamp);
    }
    if (previous == nullptr || previous->depthBias != derived.depthBias
        || previous->slopeScaledDepthBias != derived.slopeScaledDepthBias)
    {
        m_Api.GL().glPolygonOffset(derived.slopeScaledDepthBias, static_cast<float>(derived.depthBias));
        if (derived.depthBias == 0 && derived.slopeScaledDepthBias == 0.0f)
            m_Api.Disable(kGLCapPolygonOffsetFill);
        else
            m_Api.Enable(kGLCapPolygonOffsetFill);
    }
    m_Raster = chosen;
}

void GfxDeviceGLES::SetForceCullMode(int32_t cullMode)
{
    m_ForcedCull = cullMode;
    SetRasterState(nullptr);
}

void GfxDeviceGLES::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    m_GlobalBias = bias;
    m_GlobalSlopeBias = slopeBias;
}

void GfxDeviceGLES::ApplyFrontFace()
{
    m_Api.GL().glFrontFace(m_TargetFlip == m_UserBackface ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetGlobalInvertedWinding(bool inverted)
{
    if (m_UserBackface == inverted)
        return;
    m_UserBackface = inverted;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetInvertedWinding(bool inverted)
{
    if (m_TargetFlip == inverted)
        return;
    m_TargetFlip = inverted;
    ApplyFrontFace();
}

// ---- viewport, scissor and clears

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    GetFramebufferManager().SetViewport(rect);
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    if (!m_ScissorEnabled)
    {
        m_Api.Enable(kGLCapScissorTest);
        m_ScissorEnabled = true;
    }
    m_Scissor = rect;
    GetFramebufferManager().SetScissor(rect);
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    m_Api.Disable(kGLCapScissorTest);
    m_ScissorEnabled = false;
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil)
{
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    GetFramebufferManager().Clear(clearFlags, rgba, depth, stencil);
}

void GfxDeviceGLES::ClearWithForcedState(uint32_t flags, const float color[4], float depth, int32_t stencil)
{
    const GLESFunctions& gl = m_Api.GL();
    uint32_t bits = 0;
    if (flags & 1u)
    {
        GfxBlendState forced = m_Blend != nullptr ? m_Blend->sourceState : GfxBlendState{};
        for (GfxBlendTargetState& target : forced.targets)
            target.writeMask = 0xF;
        if (m_Blend == nullptr)
            for (GfxBlendTargetState& target : forced.targets)
                target.srcColor = target.srcAlpha = 1;
        SetBlendState(CreateBlendState(forced));
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & 2u)
    {
        GfxDepthState forced = m_Depth != nullptr ? m_Depth->sourceState : GfxDepthState{};
        forced.depthWrite = 1;
        const DeviceDepthState* state = CreateDepthState(forced);
        if (state != m_Depth)
        {
            gl.glDepthMask(GL_TRUE);
            m_Depth = state;
        }
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & 4u)
    {
        GfxStencilState forced = m_Stencil != nullptr ? m_Stencil->sourceState : GfxStencilState{};
        forced.writeMask = 0xFF;
        SetStencilState(CreateStencilState(forced), m_StencilRef);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits == 0)
        return;
    if (flags & 1u)
        gl.glClearColor(color[0], color[1], color[2], color[3]);
    if (flags & 2u)
        gl.glClearDepthf(depth);
    if (flags & 4u)
        gl.glClearStencil(stencil);
    gl.glClear(bits);
}

// ---- frames

void GfxDeviceGLES::BeginFrame()
{
    GfxDevice::BeginFrame();
    GetFramebufferManager().BeginFrame();
}

void GfxDeviceGLES::EndFrame()
{
    GetFramebufferManager().InvalidateDefaultDepthStencil(true);
    GetDataBufferPool().EndFrame();
    GfxDevice::EndFrame();
}

void GfxDeviceGLES::PresentFrame(int32_t)
{
    // The colour is presented first; only then may the driver drop it.
    GetGLESShellServices().PresentGLES();
    if (GetGraphicsCapsGLES().hasInvalidateFramebuffer)
    {
        FramebufferManagerGLES& manager = GetFramebufferManager();
        manager.BindCurrent(0);
        manager.InvalidateAttachments(1u, false);
    }
}

void GfxDeviceGLES::FinishRendering()
{
    m_Api.Submit(0);
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_TextureUnits->Reset();
    m_Api.InitStateCache(*m_Contexts);
    m_Blend = nullptr;
    m_Depth = nullptr;
    m_Stencil = nullptr;
    m_Raster = nullptr;
    ApplyFrontFace();
    // The state cache has just disabled GL_FRAMEBUFFER_SRGB where the device controls it.
    m_SRGBWriteApplied = false;
    ApplySRGBWrite();
    GetFramebufferManager().InvalidateState();
}

void GfxDeviceGLES::BeforePluginEvent()
{
    GetFramebufferManager().ApplyPending(false);
    m_Api.CheckErrors("OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/GfxDeviceGLES", 340);
}

void GfxDeviceGLES::AfterPluginEvent()
{
    m_Api.CheckErrors("OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/GfxDeviceGLES", 345);
    InvalidateState();
}

// ---- buffers and render targets

GfxBuffer* GfxDeviceGLES::CreateGfxBuffer(const GfxBufferDesc& desc)
{
    BufferGLES* buffer = new BufferGLES(desc);
    // Compute shaders bind buffers by the id handed out with them.
    if (desc.id != 0 && desc.target == kGfxBufferTargetCompute)
    {
        buffer->m_ComputeBindingID = desc.id;
        RegisterComputeBuffer(desc.id, buffer);
    }
    return buffer;
}

void GfxDeviceGLES::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    static_cast<BufferGLES*>(buffer)->Upload(data);
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    static_cast<BufferGLES*>(buffer)->Upload(data);
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size)
{
    return static_cast<BufferGLES*>(buffer)->BeginWrite(offset, size);
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten)
{
    static_cast<BufferGLES*>(buffer)->EndWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    ForgetComputeBuffer(buffer);
    delete buffer;
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int32_t index)
{
    return index >= 0 && index < 8 ? GetFramebufferManager().GetActiveSetup().colors[index] : nullptr;
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    return GetFramebufferManager().GetActiveSetup().depth;
}

int32_t GfxDeviceGLES::GetActiveRenderTargetCount()
{
    return GetFramebufferManager().GetActiveSetup().colorCount;
}

// ---- the shell's entry points

int32_t QueryGLExtension(const char* name)
{
    ApiLayerGLES* api = GetApiLayerGLES();
    return api != nullptr && api->QueryExtension(name) ? 1 : 0;
}

void BindFramebufferCached(int32_t binding, uint32_t name, void* context)
{
    if (ApiLayerGLES* api = GetApiLayerGLES(); api != nullptr && (binding == 0 || binding == 1))
        api->BindFramebuffer(binding, GLContextHandle{name, context});
}

void SetStateCacheContext(void* context)
{
    if (ApiLayerGLES* api = GetApiLayerGLES())
        api->SetCurrentContext(context);
}

void ForgetTextureInStateCache(uint32_t name)
{
    if (ApiLayerGLES* api = GetApiLayerGLES())
        api->UnbindTextureEverywhere(name);
}

void RegisterFramebufferForSurfaces(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, uint32_t name, void* context)
{
    if (GfxDeviceGLES* device = GfxDeviceGLESImpl::g_ActiveDevice)
        device->GetFramebufferManager().RegisterFramebuffer(GfxDeviceGLESImpl::PairSetup(color, depth),
            GLContextHandle{name, context});
}

uint32_t FindOrCreateFramebufferForSurfaces(RenderSurfaceGLES* color, RenderSurfaceGLES* depth)
{
    GfxDeviceGLES* device = GfxDeviceGLESImpl::g_ActiveDevice;
    return device != nullptr
        ? device->GetFramebufferManager().GetFramebuffer(GfxDeviceGLESImpl::PairSetup(color, depth)).name
        : 0;
}

void SetBackBufferFramebuffer(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, uint32_t framebuffer)
{
    if (GfxDeviceGLES* device = GfxDeviceGLESImpl::g_ActiveDevice; device != nullptr && color != nullptr && depth != nullptr)
        device->SetBackBufferFramebuffer(*color, *depth, framebuffer);
}
