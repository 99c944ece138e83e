// Render targets, passes and clears of the Metal device: targets are recorded, a Metal pass
// opens lazily with load and store actions taken from the engine's per-attachment actions.
#include <algorithm>
#include <cstring>
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetalPasses.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/MetalShellServices.h"

namespace GfxDeviceMetalPassesDetail
{
RenderSurfaceMetal* AsMetal(RenderSurfaceHandle surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}

bool SameTargets(const RenderTargetSetup& a, const RenderTargetSetup& b)
{
    return std::equal(a.colors, a.colors + kMaxColorRenderTargets, b.colors) && a.depth == b.depth
        && a.colorCount == b.colorCount && a.mipLevel == b.mipLevel && a.cubeFace == b.cubeFace
        && a.depthSlice == b.depthSlice;
}

MTLLoadAction LoadActionFor(uint8_t engineAction)
{
    return engineAction == kLoadActionClear ? MTLLoadActionClear
        : (engineAction == kLoadActionDontCare ? MTLLoadActionDontCare : MTLLoadActionLoad);
}

MTLTextureType TextureTypeFor(int32_t dimension, uint8_t samples)
{
    switch (dimension)
    {
        case 3: return MTLTextureType3D;
        case 4: return MTLTextureTypeCube;
        case 5: return MTLTextureType2DArray;
        case 6: return MTLTextureTypeCubeArray;
        default: return samples > 1 ? MTLTextureType2DMultisample : MTLTextureType2D;
    }
}

// The internal clear program: position at attribute 0, colour at attribute 3, both
// matrices from the "VGlobals" constant buffer at buffer index 0.
const char kClearProgramSource[] =
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct VGlobals { float4 hlslcc_mtx4x4kelvo_ObjectToWorld[4]; float4 hlslcc_mtx4x4kelvo_MatrixVP[4]; };\n"
    "struct ClearIn { float4 position [[attribute(0)]]; half4 color [[attribute(3)]]; };\n"
    "struct ClearOut { float4 position [[position]]; half4 color; };\n"
    "vertex ClearOut mtlClearVertexShader(ClearIn in [[stage_in]], constant VGlobals& globals [[buffer(0)]])\n"
    "{\n"
    "    ClearOut out;\n"
    "    float4 world = globals.hlslcc_mtx4x4kelvo_ObjectToWorld[0] * in.position.x\n"
    "        + globals.hlslcc_mtx4x4kelvo_ObjectToWorld[1] * in.position.y\n"
    "        + globals.hlslcc_mtx4x4kelvo_ObjectToWorld[2] * in.position.z\n"
    "        + globals.hlslcc_mtx4x4kelvo_ObjectToWorld[3];\n"
    "    out.position = globals.hlslcc_mtx4x4kelvo_MatrixVP[0] * world.x + globals.hlslcc_mtx4x4kelvo_MatrixVP[1] * world.y\n"
    "        + globals.hlslcc_mtx4x4kelvo_MatrixVP[2] * world.z + globals.hlslcc_mtx4x4kelvo_MatrixVP[3] * world.w;\n"
    "    out.color = in.color;\n"
    "    return out;\n"
    "}\n"
    "fragment half4 mtlClearFragmentShader(ClearOut in [[stage_in]]) { return in.color; }\n";
}

using GfxDeviceMetalPassesDetail::AsMetal;

void SetAttachmentSubresource(MTLRenderPassAttachmentDescriptor& attachment, RenderSurfaceHandle surface, int32_t mip,
    int32_t face, int32_t slice, const MTLTexture* texture)
{
    const int64_t levels = texture != nullptr ? static_cast<int64_t>(texture->mipmapLevelCount()) : 1;
    attachment.level = static_cast<uint64_t>(std::clamp<int64_t>(mip, 0, std::max<int64_t>(0, levels - 1)));
    attachment.slice = 0;
    attachment.depthPlane = 0;
    switch (surface->dim)
    {
        case 5: case 6: attachment.slice = static_cast<uint64_t>(std::max(slice, 0)); break;
        case 3: attachment.depthPlane = static_cast<uint64_t>(std::max(slice, 0)); break;
        case 4: attachment.slice = static_cast<uint64_t>(std::clamp(face, 0, 5)); break;
        default: break;
    }
}

MTLStoreAction GetStoreAction(int32_t storeAction, uint32_t metalFlags, MTLStorageMode storageMode, bool hasResolve,
    bool resolveRequested)
{
    const bool storeAndResolve = GetGraphicsCapsMetal().metalHasStoreAndResolve;
    int32_t s = storeAction;
    if ((metalFlags & kMetalSurfaceAutoResolve) && !storeAndResolve)
        s = kStoreActionStore;
    if (hasResolve)
    {
        if (storageMode == MTLStorageModeMemoryless || s == kStoreActionDontCare)
            return MTLStoreActionMultisampleResolve;
        if (resolveRequested || s == kStoreActionStore || s == kStoreActionStoreAndResolve)
            return storeAndResolve ? MTLStoreActionStoreAndMultisampleResolve : MTLStoreActionMultisampleResolve;
        return MTLStoreActionMultisampleResolve;
    }
    return s == kStoreActionDontCare || s > kStoreActionDontCare ? MTLStoreActionDontCare : MTLStoreActionStore;
}

RectInt FlipRectForMetalTarget(RenderSurfaceHandle target, const RectInt& rect)
{
    if (target == nullptr || !(target->backBuffer || (target->flags & kSurfaceCreateTopOrigin)))
        return rect;
    const int32_t h = target->height;
    const int32_t a = h - rect.y - rect.height, b = h - rect.y;
    RectInt flipped = rect;
    flipped.y = std::max(0, std::min(a, b));
    flipped.height = std::max(0, std::max(a, b) - flipped.y);
    return flipped;
}

// ---- surfaces

int32_t GfxDeviceMetal::GetRenderSurfaceObjectSize(bool)
{
    return sizeof(RenderSurfaceMetal);
}

RenderSurfaceHandle GfxDeviceMetal::AllocRenderSurfaceObject(bool colorSurface)
{
    void* memory = KELVO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(RenderSurfaceMetal), 16);
    RenderSurfaceMetal* surface = new (memory) RenderSurfaceMetal();
    surface->samples = 1;
    surface->colorSurface = colorSurface ? 1 : 0;
    return surface;
}

void GfxDeviceMetal::DeallocRenderSurfaceObject(RenderSurfaceHandle surface)
{
    if (surface == nullptr)
        return;
    AsMetal(surface)->~RenderSurfaceMetal();
    KELVO_FREE(kMemGfxDevice, surface);
}

void GfxDeviceMetal::RegisterSurfaceTexture(RenderSurfaceMetal& surface)
{
    if (surface.textureID == 0 || surface.texture == nullptr)
        return;
    m_TextureBindings->RegisterTexture(surface.textureID, surface.texture);
    if (surface.colorSurface && surface.secondTexture != nullptr)
        m_TextureBindings->SetResolveTexture(surface.textureID, surface.secondTexture);
}

MTLRef<MTLTexture> GfxDeviceMetal::GetTextureForID(TextureID texture) const
{
    return m_TextureBindings->GetTexture(texture);
}

bool GfxDeviceMetal::CreateColorSurfacePlatform(RenderSurfaceHandle handle, int32_t format)
{
    RenderSurfaceMetal& surface = *AsMetal(handle);
    MTLTextureDescriptor descriptor;
    descriptor.textureType = GfxDeviceMetalPassesDetail::TextureTypeFor(surface.dim, surface.samples);
    descriptor.pixelFormat = static_cast<MTLPixelFormat>(RenderTextureFormatToMetal(format, false));
    descriptor.width = surface.width;
    descriptor.height = surface.height;
    descriptor.depth = surface.dim == 3 ? std::max<uint16_t>(1, surface.depth) : 1;
    descriptor.arrayLength = surface.dim == 5 || surface.dim == 6 ? std::max<uint16_t>(1, surface.depth) : 1;
    descriptor.mipmapLevelCount = std::max<uint8_t>(1, surface.mipCount);
    descriptor.sampleCount = surface.samples;
    descriptor.storageMode = (surface.flags & kSurfaceCreateMemoryless) ? MTLStorageModeMemoryless : MTLStorageModePrivate;
    surface.texture = m_Device->newTextureWithDescriptor(descriptor);
    if (surface.samples > 1)
    {
        descriptor.textureType = MTLTextureType2D;
        descriptor.sampleCount = 1;
        descriptor.storageMode = MTLStorageModePrivate;
        surface.secondTexture = m_Device->newTextureWithDescriptor(descriptor);
    }
    RegisterSurfaceTexture(surface);
    return true;
}

bool GfxDeviceMetal::CreateDepthSurfacePlatform(RenderSurfaceHandle handle, int32_t depthFormat)
{
    RenderSurfaceMetal& surface = *AsMetal(handle);
    surface.depthFormat = depthFormat;
    if (depthFormat == 0)
        return true;
    MTLTextureDescriptor descriptor;
    descriptor.textureType = GfxDeviceMetalPassesDetail::TextureTypeFor(surface.dim, surface.samples);
    descriptor.pixelFormat = static_cast<MTLPixelFormat>(DepthFormatToMetal(depthFormat));
    descriptor.width = surface.width;
    descriptor.height = surface.height;
    descriptor.sampleCount = surface.samples;
    descriptor.storageMode = (surface.flags & kSurfaceCreateMemoryless) ? MTLStorageModeMemoryless : MTLStorageModePrivate;
    surface.texture = m_Device->newTextureWithDescriptor(descriptor);
    if (const uint32_t stencil = StencilFormatToMetal(depthFormat))
    {
        descriptor.pixelFormat = static_cast<MTLPixelFormat>(stencil);
        surface.secondTexture = m_Device->newTextureWithDescriptor(descriptor);
    }
    RegisterSurfaceTexture(surface);
    return true;
}

void GfxDeviceMetal::DestroyRenderSurfacePlatform(RenderSurfaceHandle handle)
{
    RenderSurfaceMetal& surface = *AsMetal(handle);
    if (surface.textureID != 0)
        m_TextureBindings->ReleaseTexture(surface.textureID);
    surface.texture.reset();
    surface.secondTexture.reset();
    surface.depthResolve.reset();
    surface.stencilResolve.reset();
}

void GfxDeviceMetal::SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    for (auto [destination, source] : {std::pair{m_BackBufferColor, color}, std::pair{m_BackBufferDepth, depth}})
    {
        if (destination == nullptr || source == nullptr)
            continue;
        RenderSurfaceMetal& d = *AsMetal(destination);
        const RenderSurfaceMetal& s = *AsMetal(source);
        // The same storage keeps the flags the device gave it.
        const bool same = d.textureID == s.textureID && d.width == s.width && d.height == s.height;
        const uint32_t keptFlags = d.metalFlags;
        const int32_t keptFormat = d.depthFormat;
        static_cast<RenderSurfaceBase&>(d) = static_cast<const RenderSurfaceBase&>(s);
        d.texture = s.texture;
        d.secondTexture = s.secondTexture;
        d.metalFlags = same ? keptFlags : s.metalFlags;
        if (d.colorSurface)
            d.displaySurface = s.displaySurface;
        else
        {
            d.depthFormat = same ? keptFormat : s.depthFormat;
            d.depthResolve = s.depthResolve;
            d.stencilResolve = s.stencilResolve;
        }
        d.backBuffer = 1;
    }
    FinishRenderPass(false);
}

void GfxDeviceMetal::SetRenderSurfaceFlags(RenderSurfaceHandle handle, uint32_t flags)
{
    RenderSurfaceMetal& surface = *AsMetal(handle);
    uint32_t kept = flags;
    if ((flags & kMetalSurfaceAutoResolve) && !GetGraphicsCapsMetal().metalHasStoreAndResolve)
    {
        const RenderTargetSetup& setup = m_Context.setup;
        bool bound = setup.depth != nullptr && AsMetal(setup.depth)->texture == surface.texture;
        for (int32_t i = 0; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
            bound = bound || (setup.colors[i] != nullptr && AsMetal(setup.colors[i])->texture == surface.texture);
        if (bound && surface.texture != nullptr)
            kept &= ~kMetalSurfaceAutoResolve;
    }
    surface.metalFlags = kept;
}

RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderColorSurface(int32_t index)
{
    return index >= 0 && index < kMaxColorRenderTargets ? m_Context.setup.colors[index] : nullptr;
}

RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderDepthSurface()
{
    return m_Context.setup.depth;
}

int32_t GfxDeviceMetal::GetActiveRenderTargetCount()
{
    return m_Context.setup.colorCount;
}

void GfxDeviceMetal::DiscardContents(RenderSurfaceHandle& surface)
{
    if (surface == nullptr)
        return;
    surface->loadAction = kLoadActionDontCare;
    RenderTargetSetup& setup = m_Context.setup;
    for (int32_t i = 0; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        if (setup.colors[i] == surface)
            setup.colorStoreActions[i] = kStoreActionDontCare;
    }
    if (setup.depth == surface)
        setup.depthStoreAction = kStoreActionDontCare;
}

// ---- targets and passes

void GfxDeviceMetal::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    if (GfxDeviceMetalPassesDetail::SameTargets(setup, m_Context.setup))
    {
        // Only the actions changed: the open pass goes on.
        std::memcpy(m_Context.setup.colorLoadActions, setup.colorLoadActions, sizeof(setup.colorLoadActions));
        std::memcpy(m_Context.setup.colorStoreActions, setup.colorStoreActions, sizeof(setup.colorStoreActions));
        m_Context.setup.depthLoadAction = setup.depthLoadAction;
        m_Context.setup.depthStoreAction = setup.depthStoreAction;
        m_Context.setup.flags = setup.flags;
        return;
    }
    ApplyRenderTargets(setup, nullptr, nullptr, nullptr);
    SplitCommandBufferIfEnabled();
}

void GfxDeviceMetal::ApplyRenderTargets(const RenderTargetSetup& setup, const float (*clearColors)[4],
    const float* depth, const int32_t* stencil)
{
    if (GetGraphicsCapsMetal().metalNeedsSurfaceWorkaround)
    {
        const RenderTargetSetup& old = m_Context.setup;
        for (int32_t i = 0; i < old.colorCount && i < kMaxColorRenderTargets; ++i)
        {
            if (old.colors[i] != nullptr && old.colors[i]->samples > 1 && old.colors[i] != setup.colors[i])
                AsMetal(old.colors[i])->metalFlags = 0;
        }
        if (old.depth != nullptr && old.depth->samples > 1 && old.depth != setup.depth)
            AsMetal(old.depth)->metalFlags = 0;
    }
    FinishRenderPass(false);
    m_Context.setup = setup;
    ResetViewportAndScissor();
    if (clearColors != nullptr)
        std::memcpy(m_ClearColors, clearColors, sizeof(float) * 4 * std::clamp(setup.colorCount, 0, 8));
    else
        std::memset(m_ClearColors, 0, sizeof(m_ClearColors));
    m_DepthClear = depth != nullptr ? *depth : 0.0f;
    m_StencilClear = stencil != nullptr ? *stencil : 0;
}

void GfxDeviceMetal::ResetViewportAndScissor()
{
    const RenderSurfaceHandle target = m_Context.setup.colors[0];
    int32_t width = 0, height = 0;
    if (target != nullptr)
    {
        const bool scaled = target->scaledWidth != 0 && target->scaledHeight != 0;
        const int32_t shift = std::clamp(m_Context.setup.mipLevel, 0, 15);
        width = (scaled ? target->scaledWidth : target->width) >> shift;
        height = (scaled ? target->scaledHeight : target->height) >> shift;
    }
    m_Context.viewport = m_Context.scissor = RectInt{0, 0, width, height};
}

void GfxDeviceMetal::FinishRenderPass(bool keepTargets)
{
    if (!m_Context.inPass)
        return;
    EndRenderEncoder();
    RenderTargetSetup& setup = m_Context.setup;
    for (int32_t i = 0; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        RenderSurfaceMetal* surface = AsMetal(setup.colors[i]);
        const uint32_t mips = kSurfaceCreateMipmap | kSurfaceMetalAutoGenerateMips;
        if (surface != nullptr && surface->texture != nullptr && (surface->flags & mips) == mips)
        {
            MTLRef<MTLBlitCommandEncoder> blit = GetBlitEncoder();
            blit->generateMipmapsForTexture(surface->texture);
            blit->endEncoding();
        }
    }
    if (!keepTargets)
    {
        setup.colors[0] = m_BackBufferColor;
        setup.colorCount = 1;
        setup.depth = m_BackBufferDepth;
        setup.mipLevel = 0;
    }
    ResetViewportAndScissor();
}

void GfxDeviceMetal::EnsureRenderPass()
{
    if (!m_Context.inPass)
        BeginMetalRenderPass(0, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
}

void GfxDeviceMetal::BeginMetalRenderPass(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil)
{
    const GraphicsCapsMetal& caps = GetGraphicsCapsMetal();
    const RenderTargetSetup& setup = m_Context.setup;
    auto pass = std::make_unique<MTLRenderPassDescriptor>();
    bool hasResolve[8] = {};
    RenderPassFormats formats;
    std::memset(&formats, 0, sizeof(formats));
    for (int32_t i = 0; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        RenderSurfaceMetal* surface = AsMetal(setup.colors[i]);
        if (surface == nullptr || surface->texture == nullptr)
            continue;
        MTLRef<MTLTexture> t = surface->texture;
        MTLRef<MTLTexture> x = surface->textureID != 0 ? GetTextureForID(surface->textureID) : nullptr;
        MTLRef<MTLTexture> r;
        if (surface->samples >= 2)
            r = x != nullptr ? x
                : (surface->secondTexture != nullptr && !(surface->flags & kSurfaceMetalSecondNotResolve) ? surface->secondTexture
                                                                                                          : nullptr);
        if (r != nullptr && (surface->metalFlags & kMetalSurfaceAutoResolve) && !caps.metalHasStoreAndResolve)
        {
            t = r;
            r.reset();
        }
        if (surface->displaySurface != nullptr)
        {
            if (MTLRef<MTLTexture> drawable = GetMetalShellServices().AcquireDrawableTexture(surface->displaySurface))
            {
                if (surface->secondTexture != nullptr)
                {
                    surface->secondTexture = drawable;
                    if (r != nullptr)
                        r = drawable;
                }
                else
                {
                    surface->texture = drawable;
                    t = drawable;
                }
                surface->displaySurface = nullptr;
            }
        }
        MTLRenderPassColorAttachmentDescriptor& a = pass->colorAttachments[i];
        a.texture = t;
        SetAttachmentSubresource(a, surface, setup.mipLevel, setup.cubeFace, setup.depthSlice, t.get());
        const float* c = (clearFlags & 1) ? &color.r : m_ClearColors[i];
        a.clearColor = MTLClearColor{c[0], c[1], c[2], c[3]};
        a.loadAction = (clearFlags & 1) ? MTLLoadActionClear
                                        : GfxDeviceMetalPassesDetail::LoadActionFor(setup.colorLoadActions[i]);
        a.storeAction = caps.metalHasDeferredStoreActions
            ? MTLStoreActionUnknown
            : GetStoreAction(setup.colorStoreActions[i], surface->metalFlags, t->storageMode(), r != nullptr, false);
        a.resolveTexture = r != nullptr ? r : (x != nullptr ? x : surface->secondTexture);
        hasResolve[i] = r != nullptr;
        formats.colorFormats[i] = static_cast<uint16_t>(t->pixelFormat());
    }
    if (RenderSurfaceMetal* d = AsMetal(setup.depth))
        AttachDepthAndStencil(*pass, *d, clearFlags, depth, stencil, formats);
    EnsureCommandBuffer();
    EndComputeEncoder();
    BeginRenderEncoder(std::move(pass), false);
    std::copy(hasResolve, hasResolve + 8, m_Context.resolveFlags);
    InvalidateState();
    RenderSurfaceMetal* first = AsMetal(setup.colors[0]);
    formats.sampleCount = first == nullptr ? 1
        : ((first->metalFlags & kMetalSurfaceAutoResolve) && !caps.metalHasStoreAndResolve ? 1 : first->samples);
    formats.colorCount = static_cast<uint8_t>(std::clamp(setup.colorCount, 0, 8));
    m_RenderPassFormatsIndex = GetRenderPassFormatsIndex(formats);
    SetViewport(m_Context.viewport);
    if (m_Context.scissorEnabled)
        SetScissorRectDirect(m_Context.scissor);
}

void GfxDeviceMetal::AttachDepthAndStencil(MTLRenderPassDescriptor& pass, RenderSurfaceMetal& d, uint32_t clearFlags,
    float depth, int32_t stencil, RenderPassFormats& formats)
{
    const GraphicsCapsMetal& caps = GetGraphicsCapsMetal();
    const RenderTargetSetup& setup = m_Context.setup;
    const bool autoResolve = (d.metalFlags & kMetalSurfaceAutoResolve) != 0;
    const bool renderIntoResolve = autoResolve && !caps.metalHasStoreAndResolve;
    if (d.samples > 1 && renderIntoResolve && d.depthResolve == nullptr)
    {
        MTLTextureDescriptor descriptor;
        descriptor.width = d.width;
        descriptor.height = d.height;
        const int32_t format = d.depthFormat != 0 ? d.depthFormat : 2;
        descriptor.pixelFormat = static_cast<MTLPixelFormat>(DepthFormatToMetal(format));
        d.depthResolve = m_Device->newTextureWithDescriptor(descriptor);
        if (const uint32_t stencilFormat = StencilFormatToMetal(format))
        {
            descriptor.pixelFormat = static_cast<MTLPixelFormat>(stencilFormat);
            d.stencilResolve = m_Device->newTextureWithDescriptor(descriptor);
        }
    }
    const MTLStoreAction stored = setup.depthStoreAction == kStoreActionDontCare ? MTLStoreActionDontCare : MTLStoreActionStore;
    if (d.texture != nullptr)
    {
        MTLRenderPassDepthAttachmentDescriptor& a = pass.depthAttachment;
        a.texture = renderIntoResolve && d.depthResolve != nullptr ? d.depthResolve : d.texture;
        SetAttachmentSubresource(a, &d, setup.mipLevel, setup.cubeFace, setup.depthSlice, a.texture.get());
        // Depth is kept reversed: the engine's 1.0 is Metal's 0.0.
        a.clearDepth = 1.0 - ((clearFlags & 2) ? depth : m_DepthClear);
        a.loadAction = (clearFlags & 2) ? MTLLoadActionClear : GfxDeviceMetalPassesDetail::LoadActionFor(setup.depthLoadAction);
        a.storeAction = stored;
        if (d.depthResolve != nullptr && !autoResolve && caps.metalHasDepthResolve && !caps.metalHasStoreAndResolve)
        {
            a.storeAction = MTLStoreActionMultisampleResolve;
            a.resolveTexture = d.depthResolve;
        }
        if (caps.metalHasDeferredStoreActions)
            a.storeAction = MTLStoreActionUnknown;
        formats.depthFormat = static_cast<uint16_t>(a.texture->pixelFormat());
    }
    if (d.secondTexture != nullptr)
    {
        MTLRenderPassStencilAttachmentDescriptor& a = pass.stencilAttachment;
        a.texture = renderIntoResolve && d.stencilResolve != nullptr ? d.stencilResolve : d.secondTexture;
        SetAttachmentSubresource(a, &d, setup.mipLevel, setup.cubeFace, setup.depthSlice, a.texture.get());
        a.clearStencil = static_cast<uint32_t>((clearFlags & 4) ? stencil : m_StencilClear);
        a.loadAction = (clearFlags & 4) ? MTLLoadActionClear : GfxDeviceMetalPassesDetail::LoadActionFor(setup.depthLoadAction);
        a.storeAction = stored;
        if (d.stencilResolve != nullptr && autoResolve && caps.metalHasDepthResolve && !caps.metalHasStoreAndResolve)
            a.loadAction = MTLLoadActionClear;
        if (caps.metalHasDeferredStoreActions)
            a.storeAction = MTLStoreActionUnknown;
        formats.stencilFormat = static_cast<uint16_t>(a.texture->pixelFormat());
    }
}

void GfxDeviceMetal::BeginRenderEncoder(std::unique_ptr<MTLRenderPassDescriptor> descriptor, bool parallel)
{
    const RenderSurfaceMetal* back = AsMetal(m_BackBufferColor);
    m_Context.backBufferPass = back != nullptr && back->texture != nullptr
        && descriptor->colorAttachments[0].texture == back->texture;
    for (int i = 0; i < 8; ++i)
        m_Context.resolveFlags[i] = descriptor->colorAttachments[i].resolveTexture != nullptr;
    EnsureCommandBuffer();
    m_Context.parallel = parallel;
    if (parallel)
        m_Context.parallelEncoder = m_Context.commandBuffer->parallelRenderCommandEncoderWithDescriptor(*descriptor);
    else
        m_Context.renderEncoder = m_Context.commandBuffer->renderCommandEncoderWithDescriptor(*descriptor);
    m_Context.passDescriptor = std::move(descriptor);
    m_Context.inPass = true;
    if (m_Context.renderEncoder != nullptr)
        m_TextureBindings->ApplyRenderTextureBindings(*m_Context.renderEncoder, true);
}

void GfxDeviceMetal::EndRenderEncoder()
{
    const GraphicsCapsMetal& caps = GetGraphicsCapsMetal();
    const RenderTargetSetup& setup = m_Context.setup;
    MTLRenderPassDescriptor* pass = m_Context.passDescriptor.get();
    if (caps.metalHasDeferredStoreActions && pass != nullptr)
    {
        auto setColor = [this](MTLStoreAction action, uint64_t i) {
            m_Context.parallel ? m_Context.parallelEncoder->setColorStoreAction(action, i)
                               : m_Context.renderEncoder->setColorStoreAction(action, i);
        };
        for (int32_t i = 0; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
        {
            const MTLRenderPassColorAttachmentDescriptor& a = pass->colorAttachments[i];
            if (a.storeAction != MTLStoreActionUnknown || a.texture == nullptr)
                continue;
            const RenderSurfaceMetal* surface = AsMetal(setup.colors[i]);
            setColor(GetStoreAction(setup.colorStoreActions[i], surface != nullptr ? surface->metalFlags : 0,
                         a.texture->storageMode(), a.resolveTexture != nullptr, m_Context.resolveFlags[i]),
                i);
        }
        const bool dontCare = setup.depthStoreAction == kStoreActionDontCare;
        if (pass->depthAttachment.storeAction == MTLStoreActionUnknown && pass->depthAttachment.texture != nullptr)
        {
            const MTLStoreAction action = pass->depthAttachment.resolveTexture != nullptr
                ? MTLStoreActionMultisampleResolve
                : (dontCare ? MTLStoreActionDontCare : MTLStoreActionStore);
            m_Context.parallel ? m_Context.parallelEncoder->setDepthStoreAction(action)
                               : m_Context.renderEncoder->setDepthStoreAction(action);
        }
        if (pass->stencilAttachment.storeAction == MTLStoreActionUnknown && pass->stencilAttachment.texture != nullptr)
        {
            const MTLStoreAction action = dontCare ? MTLStoreActionDontCare : MTLStoreActionStore;
            m_Context.parallel ? m_Context.parallelEncoder->setStencilStoreAction(action)
                               : m_Context.renderEncoder->setStencilStoreAction(action);
        }
    }
    m_Context.passDescriptor.reset();
    const bool plain = !m_Context.parallel;
    if (m_Context.parallelEncoder != nullptr)
        m_Context.parallelEncoder->endEncoding();
    if (m_Context.renderEncoder != nullptr)
        m_Context.renderEncoder->endEncoding();
    m_Context.parallelEncoder.reset();
    m_Context.renderEncoder.reset();
    m_Context.parallel = false;
    if (plain && m_Context.splitPending)
    {
        CommitCommandBuffer(0);
        EnsureCommandBuffer();
        m_Context.splitPending = false;
    }
    m_Context.inPass = false;
    if (m_Context.endOfPassCallback != nullptr)
        m_Context.endOfPassCallback(m_Context.endOfPassArgument);
}

// ---- viewport and scissor

RectInt GfxDeviceMetal::FlipRectForTarget(const RectInt& rect) const
{
    return FlipRectForMetalTarget(m_Context.setup.colors[0], rect);
}

void GfxDeviceMetal::SetViewport(const RectInt& rect)
{
    m_Context.viewport = rect;
    if (GetStereoMode() != 1)
        SetViewportDirect(rect);
}

void GfxDeviceMetal::SetViewportDirect(const RectInt& rect)
{
    m_Context.viewport = rect;
    const RectInt flipped = FlipRectForTarget(rect);
    if (m_Context.renderEncoder != nullptr)
        m_Context.renderEncoder->setViewport(MTLViewport{double(float(flipped.x)), double(float(flipped.y)),
            double(float(flipped.width)), double(float(flipped.height)), 0.0, 1.0});
}

void GfxDeviceMetal::SetScissorRect(const RectInt& rect)
{
    m_Context.scissorEnabled = true;
    SetScissorRectDirect(rect);
}

void GfxDeviceMetal::SetScissorRectDirect(const RectInt& rect)
{
    m_Context.scissor = rect;
    const RectInt flipped = FlipRectForTarget(rect);
    if (m_Context.renderEncoder != nullptr && m_Context.scissorEnabled)
        m_Context.renderEncoder->setScissorRect(MTLScissorRect{uint64_t(std::max(0, flipped.x)),
            uint64_t(std::max(0, flipped.y)), uint64_t(std::max(0, flipped.width)), uint64_t(std::max(0, flipped.height))});
}

void GfxDeviceMetal::DisableScissor()
{
    const RenderSurfaceHandle target = m_Context.setup.colors[0];
    if (target != nullptr)
        SetScissorRectDirect(RectInt{0, 0, target->width, target->height});
    m_Context.scissorEnabled = false;
}

// ---- clears

void GfxDeviceMetal::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil)
{
    if (!m_Context.inPass)
    {
        BeginMetalRenderPass(clearFlags, color, depth, stencil);
        return;
    }
    if (m_ClearVertexProgram == nullptr)
    {
        m_ClearVertexProgram = new GpuProgramMetal(*m_Device);
        m_ClearVertexProgram->name = "Hidden/InternalClearMetal";
        const char* source = GfxDeviceMetalPassesDetail::kClearProgramSource;
        m_ClearVertexProgram->CreateFromSource(1, source, std::strlen(source), "mtlClearVertexShader");
        m_ClearVertexProgram->vertexChannelMask = 9;
    }
    if (m_ClearFragmentProgram == nullptr)
    {
        m_ClearFragmentProgram = new GpuProgramMetal(*m_Device);
        m_ClearFragmentProgram->name = "Hidden/InternalClearMetal";
        const char* source = GfxDeviceMetalPassesDetail::kClearProgramSource;
        m_ClearFragmentProgram->CreateFromSource(2, source, std::strlen(source), "mtlClearFragmentShader");
    }
    ClearByDraw(clearFlags, color);
}

void GfxDeviceMetal::ClearByDraw(uint32_t clearFlags, const ColorRGBAf& color)
{
    const DeviceBlendState* savedBlend = m_Context.blendState;
    const DeviceRasterState* savedRaster = m_Context.rasterState;
    const DeviceDepthState* savedDepth = m_Context.depthState;
    const DeviceStencilState* savedStencil = m_Context.stencilState;
    const int32_t savedRef = m_Context.stencilRef;

    GfxBlendState blend{};
    for (GfxBlendTargetState& target : blend.targets)
        target = GfxBlendTargetState{0xF, 1, 0, 1, 0, 0, 0, 0};
    if (!(clearFlags & 1))
        blend.targets[0].writeMask = 0;
    GfxDepthState depth{static_cast<uint8_t>((clearFlags & 2) ? 1 : 0), 8};
    GfxStencilState stencil{};
    stencil.readMask = stencil.writeMask = 0xFF;
    stencil.frontFunc = stencil.backFunc = 8;
    if (clearFlags & 4)
    {
        stencil.enabled = 1;
        stencil.frontPass = stencil.backPass = 1; // Zero
    }
    GfxRasterState raster{};
    raster.depthClip = 1;
    SetBlendState(CreateBlendState(blend));
    SetDepthState(CreateDepthState(depth));
    SetStencilState(CreateStencilState(stencil), 0);
    SetRasterState(CreateRasterState(raster));

    // The quad lies on the far plane of the unit orthographic projection: depth ends at the
    // far plane and stencil at 0 whatever values the caller gave.
    metal::PipeKey key;
    std::memset(&key, 0, sizeof(key));
    key.vertexProgram = m_ClearVertexProgram;
    key.fragmentProgram = m_ClearFragmentProgram;
    key.blendState = m_Context.blendState;
    key.attachmentRemap = kMetalDefaultRemap;
    key.renderPassFormatsIndex = m_RenderPassFormatsIndex;
    key.firstVertexBufferIndex = 1;
    std::memset(key.streamStrides, 0xFF, sizeof(key.streamStrides));
    MTLRef<MTLRenderPipelineState> pipeline = GetRenderPipelineState(*m_ClearVertexProgram, key);
    MTLRef<MTLDepthStencilState> depthStencil = GetDepthStencilState(MakeDepthStencilKey());
    MTLRenderCommandEncoder* encoder = m_Context.renderEncoder.get();
    if (encoder != nullptr && pipeline != nullptr)
    {
        const float quad[4][8] = {{0, 0, -100, 1, color.r, color.g, color.b, color.a},
            {0, 1, -100, 1, color.r, color.g, color.b, color.a}, {1, 1, -100, 1, color.r, color.g, color.b, color.a},
            {1, 0, -100, 1, color.r, color.g, color.b, color.a}};
        encoder->setRenderPipelineState(pipeline.get());
        encoder->setDepthStencilState(depthStencil.get());
        encoder->setStencilReferenceValue(0);
        encoder->setVertexBytes(quad, sizeof(quad), 1);
        encoder->drawPrimitives(4, 0, 4, 1); // a triangle strip over the quad's corners in fan order
    }
    SetBlendState(savedBlend);
    SetRasterState(savedRaster);
    SetDepthState(savedDepth);
    SetStencilState(savedStencil, savedRef);
}

// ---- engine render passes

void GfxDeviceMetal::BeginRenderPassImpl(const RenderPassSetup& pass)
{
    RenderTargetSetup setup{};
    float clearColors[8][4] = {};
    float depth = 0.0f;
    int32_t stencil = 0;
    for (size_t i = 0; i < pass.attachments.size(); ++i)
    {
        const RenderPassAttachmentDesc& a = pass.attachments[i];
        if (static_cast<int32_t>(i) == pass.depthAttachment)
        {
            setup.depth = a.surface;
            setup.depthLoadAction = static_cast<uint8_t>(a.loadAction);
            setup.depthStoreAction = static_cast<uint8_t>(a.storeAction);
            depth = a.GetClearDepth();
            stencil = static_cast<int32_t>(a.GetClearStencil());
            continue;
        }
        if (setup.colorCount >= kMaxColorRenderTargets)
            continue;
        const int32_t slot = setup.colorCount++;
        setup.colors[slot] = a.surface;
        setup.colorLoadActions[slot] = static_cast<uint8_t>(a.loadAction);
        setup.colorStoreActions[slot] = static_cast<uint8_t>(a.storeAction);
        const ColorRGBAf c = a.GetClearColor();
        clearColors[slot][0] = c.r, clearColors[slot][1] = c.g, clearColors[slot][2] = c.b, clearColors[slot][3] = c.a;
    }
    m_DepthAttachmentIndex = pass.depthAttachment;
    if (!pass.attachments.empty())
    {
        setup.depthSlice = pass.attachments[0].GetDepthSlice();
        setup.mipLevel = pass.attachments[0].GetMipLevel();
        setup.cubeFace = pass.attachments[0].GetCubeFace();
    }
    ApplyRenderTargets(setup, clearColors, &depth, &stencil);
    SplitCommandBufferIfEnabled();
    NextSubPassImpl();
}

void GfxDeviceMetal::NextSubPassImpl()
{
    const RenderPassSetup& pass = GetRenderPass();
    const int32_t index = GetCurrentSubPass();
    if (index < 0 || index >= static_cast<int32_t>(pass.subPasses.size()))
        return;
    const RenderSubPassDesc& sub = pass.subPasses[static_cast<size_t>(index)];
    const int32_t depth = m_DepthAttachmentIndex;
    auto field = [depth](int32_t attachment) {
        return static_cast<uint64_t>((depth >= 0 && depth < attachment ? attachment - 1 : attachment) & 0xF);
    };
    uint64_t output = 0, input = 0;
    for (int32_t i = 0; i < 8; ++i)
    {
        const size_t at = static_cast<size_t>(i);
        const uint64_t o = at < sub.colorAttachments.size() ? field(sub.colorAttachments[at]) : uint64_t(i);
        uint64_t in = uint64_t(i);
        if (at < sub.inputAttachments.size())
            in = sub.inputAttachments[at] == depth ? 7 : field(sub.inputAttachments[at]);
        output |= o << (4 * i);
        input |= in << (4 * i);
    }
    m_FragmentInputRemap = input | (output << 32);
}

void GfxDeviceMetal::EndRenderPassImpl()
{
    m_FragmentInputRemap = kMetalDefaultRemap;
}

void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    RenderSurfaceMetal* source = AsMetal(sourceHandle);
    RenderSurfaceMetal* destination = AsMetal(destinationHandle);
    if (source == nullptr || destination == nullptr)
        return;
    const MTLRef<MTLTexture> q = source->secondTexture != nullptr ? source->secondTexture : source->texture;
    if (source->flags & kSurfaceCreateMemoryless)
    {
        destination->texture = q;
        RegisterSurfaceTexture(*destination);
        return;
    }
    const RenderTargetSetup& setup = m_Context.setup;
    if (source->textureID != 0)
    {
        for (int32_t i = 0; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
        {
            if (setup.colors[i] == sourceHandle && m_Context.passDescriptor != nullptr
                && m_Context.passDescriptor->colorAttachments[i].resolveTexture != nullptr)
            {
                destination->texture = m_Context.passDescriptor->colorAttachments[i].resolveTexture;
                RegisterSurfaceTexture(*destination);
                return;
            }
        }
        return;
    }
    for (int32_t i = 0; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        if (setup.colors[i] == sourceHandle)
            m_Context.resolveFlags[i] = true;
    }
    FinishRenderPass(true);
    if (q == nullptr || destination->texture == nullptr)
        return;
    MTLRef<MTLBlitCommandEncoder> blit = GetBlitEncoder();
    blit->copyFromTexture(q, 0, 0, MTLOrigin{0, 0, 0}, MTLSize{source->width, source->height, 1}, destination->texture,
        0, 0, MTLOrigin{0, 0, 0});
    blit->endEncoding();
}
