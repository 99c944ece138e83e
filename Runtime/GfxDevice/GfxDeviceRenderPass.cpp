// Render-target checks, the render-pass front end and the render-pass emulation of the base
// device.

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

namespace GfxDeviceRenderPassDetail
{
// First and last subpass that draw into an attachment, and whether any subpass reads it.
struct AttachmentUsage
{
    int32_t firstUse = 0x7ffffff;
    int32_t lastUse = 0;
    bool readAsInput = false;
};

int32_t ResolveLoad(int32_t action, int32_t subPass, const AttachmentUsage& usage)
{
    if (action == kLoadActionClear || action == kLoadActionDontCare)
        return subPass > usage.firstUse ? kLoadActionLoad : action;
    return kLoadActionLoad;
}

int32_t ResolveStore(int32_t action, int32_t subPass, const AttachmentUsage& usage)
{
    if (action == kStoreActionDontCare)
        return subPass >= usage.lastUse && !usage.readAsInput ? kStoreActionDontCare : kStoreActionStore;
    return kStoreActionStore; // resolves happen when the pass ends
}

int32_t SignedField(uint32_t value, int shift, int bits)
{
    const uint32_t field = (value >> shift) & ((1u << bits) - 1);
    const uint32_t sign = 1u << (bits - 1);
    return static_cast<int32_t>(field ^ sign) - static_cast<int32_t>(sign);
}

bool IndexInRange(int32_t index, size_t count)
{
    return index >= 0 && static_cast<size_t>(index) < count;
}
}

// ---- attachment records

void RenderPassAttachmentDesc::SetClearColor(const ColorRGBAf& color)
{
    std::memcpy(clearValue, &color, sizeof(color));
}

ColorRGBAf RenderPassAttachmentDesc::GetClearColor() const
{
    ColorRGBAf color;
    std::memcpy(&color, clearValue, sizeof(color));
    return color;
}

void RenderPassAttachmentDesc::SetClearDepthStencil(float depth, uint32_t stencil)
{
    std::memcpy(&clearValue[0], &depth, sizeof(depth));
    clearValue[1] = stencil;
}

float RenderPassAttachmentDesc::GetClearDepth() const
{
    float depth;
    std::memcpy(&depth, &clearValue[0], sizeof(depth));
    return depth;
}

uint32_t RenderPassAttachmentDesc::GetClearStencil() const
{
    return clearValue[1];
}

int32_t RenderPassAttachmentDesc::GetDepthSlice() const
{
    return GfxDeviceRenderPassDetail::SignedField(target, 0, 20);
}

int32_t RenderPassAttachmentDesc::GetMipLevel() const
{
    return GfxDeviceRenderPassDetail::SignedField(target, 20, 8);
}

int32_t RenderPassAttachmentDesc::GetCubeFace() const
{
    return GfxDeviceRenderPassDetail::SignedField(target, 28, 4);
}

uint32_t RenderPassAttachmentDesc::MakeTarget(int32_t depthSlice, int32_t mipLevel, int32_t cubeFace)
{
    return (static_cast<uint32_t>(depthSlice) & 0xFFFFFu) | ((static_cast<uint32_t>(mipLevel) & 0xFFu) << 20)
        | ((static_cast<uint32_t>(cubeFace) & 0xFu) << 28);
}

// ---- render targets

void GfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    const int32_t count = std::clamp(setup.colorCount, 0, kMaxColorRenderTargets);
    for (int32_t i = 0; i < count; ++i)
    {
        if (setup.colors[i] != nullptr && setup.colors[i]->colorSurface == 0)
        {
            ErrorString("SetRenderTargets: Cannot set a depth surface as a color render target");
            return;
        }
    }
    if (setup.depth != nullptr && setup.depth->colorSurface == 1)
    {
        ErrorString("SetRenderTargets: Cannot set a color surface as a depth render target");
        return;
    }
    m_ActiveCubeFace = setup.cubeFace;
    m_ActiveMipLevel = setup.mipLevel;
    m_ActiveDepthSlice = setup.depthSlice;
    m_StateDirty = 1;
    SetRenderTargetsImpl(setup);
}

// ---- the render-pass front end

bool GfxDevice::ValidateRenderPass(const RenderPassSetup& setup) const
{
    using GfxDeviceRenderPassDetail::IndexInRange;
    if (setup.attachments.empty())
        return ErrorString("BeginRenderPass: No attachments specified"), false;
    if (setup.subPasses.empty())
        return ErrorString("BeginRenderPass: No subpasses specified"), false;
    int32_t width = 0, height = 0, samples = 0;
    for (size_t i = 0; i < setup.attachments.size(); ++i)
    {
        const RenderSurfaceHandle surface = setup.attachments[i].surface;
        if (surface == nullptr)
            return ErrorString("BeginRenderPass: Attachment surface == NULL"), false;
        if (i == 0 || width == 0 || height == 0)
        {
            width = surface->width;
            height = surface->height;
            samples = surface->samples;
            continue;
        }
        if (surface->width == 0 || surface->height == 0)
            continue;
        if (surface->width != width || surface->height != height)
        {
            ErrorStringMsg("BeginRenderPass: Attachment resolutions must match: (%dx%d) vs (%dx%d) in attachment %d",
                width, height, surface->width, surface->height, static_cast<int>(i));
            return false;
        }
        if (surface->samples != samples)
            return ErrorString("BeginRenderPass: Attachment AA sample counts must match"), false;
    }
    if (setup.depthAttachment != -1)
    {
        if (!IndexInRange(setup.depthAttachment, setup.attachments.size()))
            return ErrorString("BeginRenderPass: Depth attachment index out of range"), false;
        if (setup.attachments[setup.depthAttachment].surface->colorSurface != 0)
            return ErrorString("BeginRenderPass: Cannot use color surface as depth attachment"), false;
    }
    for (const RenderSubPassDesc& subPass : setup.subPasses)
    {
        // The emulation binds at most eight colour targets and eight framebuffer inputs.
        if (subPass.colorAttachments.size() > kMaxColorRenderTargets)
            return ErrorString("BeginRenderPass: More than 8 color attachments in a subpass"), false;
        if (subPass.inputAttachments.size() > kMaxColorRenderTargets)
            return ErrorString("BeginRenderPass: More than 8 input attachments in a subpass"), false;
        for (int32_t index : subPass.inputAttachments)
        {
            if (!IndexInRange(index, setup.attachments.size()))
                return ErrorString("BeginRenderPass: Input attachment index out of range"), false;
        }
        for (int32_t index : subPass.colorAttachments)
        {
            if (!IndexInRange(index, setup.attachments.size()))
                return ErrorString("BeginRenderPass: Color attachment index out of range"), false;
            if (setup.attachments[index].surface->colorSurface == 0)
                return ErrorString("BeginRenderPass: Cannot use depth surface as color attachment"), false;
        }
    }
    return true;
}

void GfxDevice::BeginRenderPass(const RenderPassSetup& setup)
{
    if (!ValidateRenderPass(setup))
        return;
    if (&setup != &m_RenderPass)
    {
        m_RenderPass.subPasses = setup.subPasses;
        m_RenderPass.attachments = setup.attachments;
    }
    m_RenderPass.depthAttachment = setup.depthAttachment;
    m_CurrentSubPass = 0;
    BeginRenderPassImpl(m_RenderPass);
}

void GfxDevice::NextSubPass()
{
    if (m_CurrentSubPass == -1)
    {
        ErrorString("NextSubPass: Not inside a renderpass");
        return;
    }
    ++m_CurrentSubPass;
    if (static_cast<size_t>(m_CurrentSubPass) < m_RenderPass.subPasses.size())
        NextSubPassImpl();
    else
        ErrorString("NextSubPass: Already at the last subpass");
}

void GfxDevice::EndRenderPass()
{
    if (m_CurrentSubPass == -1)
    {
        ErrorString("EndRenderPass: Not inside a renderpass");
        return;
    }
    EndRenderPassImpl();
    m_CurrentSubPass = -1;
}

TextureID GfxDevice::GetFramebufferInputTexture(int32_t k) const
{
    return k >= 0 && k < kMaxColorRenderTargets ? m_FramebufferInputs[k] : 0;
}

// ---- the emulation

void GfxDevice::ResolveSubPassActions(const RenderPassSetup& setup)
{
    using namespace GfxDeviceRenderPassDetail;
    std::vector<AttachmentUsage> usage(setup.attachments.size());
    const int32_t subPassCount = static_cast<int32_t>(setup.subPasses.size());
    if (setup.depthAttachment != -1)
    {
        usage[setup.depthAttachment].firstUse = 0;
        usage[setup.depthAttachment].lastUse = subPassCount - 1;
    }
    for (int32_t j = 0; j < subPassCount; ++j)
    {
        for (int32_t index : setup.subPasses[j].inputAttachments)
            usage[index].readAsInput = true;
        for (int32_t index : setup.subPasses[j].colorAttachments)
        {
            usage[index].firstUse = std::min(usage[index].firstUse, j);
            usage[index].lastUse = std::max(usage[index].lastUse, j);
        }
    }
    m_SubPassActions.assign(subPassCount, SubPassActions{});
    for (int32_t j = 0; j < subPassCount; ++j)
    {
        SubPassActions& actions = m_SubPassActions[j];
        for (int32_t index : setup.subPasses[j].colorAttachments)
        {
            const RenderPassAttachmentDesc& attachment = setup.attachments[index];
            actions.colorLoadActions.push_back(ResolveLoad(attachment.loadAction, j, usage[index]));
            actions.colorStoreActions.push_back(ResolveStore(attachment.storeAction, j, usage[index]));
        }
        if (setup.depthAttachment != -1)
        {
            const RenderPassAttachmentDesc& depth = setup.attachments[setup.depthAttachment];
            actions.depthLoadAction = ResolveLoad(depth.loadAction, j, usage[setup.depthAttachment]);
            actions.depthStoreAction = ResolveStore(depth.storeAction, j, usage[setup.depthAttachment]);
        }
    }
}

void GfxDevice::BeginRenderPassImpl(const RenderPassSetup& setup)
{
    ResolveSubPassActions(setup);
    NextSubPassImpl();
}

void GfxDevice::NextSubPassImpl()
{
    const RenderPassSetup& pass = m_RenderPass;
    if (m_CurrentSubPass < 0 || static_cast<size_t>(m_CurrentSubPass) >= pass.subPasses.size()
        || m_SubPassActions.size() != pass.subPasses.size())
        return;
    const RenderSubPassDesc& subPass = pass.subPasses[m_CurrentSubPass];
    const SubPassActions& actions = m_SubPassActions[m_CurrentSubPass];
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.flags = kRenderTargetFlagRenderPass;
    setup.colorCount = static_cast<int32_t>(subPass.colorAttachments.size());
    uint32_t clearFlags = 0;
    ColorRGBAf clearColor;
    float clearDepth = 0.0f;
    uint32_t clearStencil = 0;
    for (int32_t i = 0; i < setup.colorCount; ++i)
    {
        const RenderPassAttachmentDesc& attachment = pass.attachments[subPass.colorAttachments[i]];
        setup.colors[i] = attachment.surface;
        setup.colorLoadActions[i] = static_cast<uint8_t>(actions.colorLoadActions[i]);
        setup.colorStoreActions[i] = static_cast<uint8_t>(actions.colorStoreActions[i]);
        if (actions.colorLoadActions[i] == kLoadActionClear)
        {
            clearColor = attachment.GetClearColor();
            clearFlags |= 1;
        }
    }
    if (setup.colorCount > 0)
    {
        const RenderPassAttachmentDesc& first = pass.attachments[subPass.colorAttachments[0]];
        setup.mipLevel = first.GetMipLevel();
        setup.cubeFace = first.GetCubeFace();
        setup.depthSlice = first.GetDepthSlice();
    }
    if (pass.depthAttachment != -1)
    {
        const RenderPassAttachmentDesc& depth = pass.attachments[pass.depthAttachment];
        setup.depth = depth.surface;
        setup.depthLoadAction = static_cast<uint8_t>(actions.depthLoadAction);
        setup.depthStoreAction = static_cast<uint8_t>(actions.depthStoreAction);
        if (actions.depthLoadAction == kLoadActionClear)
        {
            clearDepth = depth.GetClearDepth();
            clearStencil = depth.GetClearStencil();
            clearFlags |= 6;
        }
        if (subPass.extraTargetFlag)
            setup.flags |= kRenderTargetFlagSubPassExtra;
    }
    SetRenderTargets(setup);
    if (clearFlags != 0)
        Clear(clearFlags, clearColor, clearDepth, static_cast<int32_t>(clearStencil));
    for (size_t k = 0; k < subPass.inputAttachments.size(); ++k)
        m_FramebufferInputs[k] = pass.attachments[subPass.inputAttachments[k]].surface->textureID;
}

void GfxDevice::EndRenderPassImpl()
{
    for (const RenderPassAttachmentDesc& attachment : m_RenderPass.attachments)
    {
        if (attachment.storeAction != kStoreActionResolve && attachment.storeAction != kStoreActionStoreAndResolve)
            continue;
        const RenderSurfaceHandle surface = attachment.surface;
        if (surface == nullptr || surface->resolveSurface == nullptr)
        {
            ErrorString("Error: Attempting to resolve render surface with no resolve target specified.");
            continue;
        }
        if (surface->samples <= 1)
        {
            ErrorString("Error: Attempting to resolve a render surface that isn't antialiased.");
            continue;
        }
        if (surface->colorSurface)
            ResolveColorSurface(surface, surface->resolveSurface);
        else
            ResolveDepthIntoTexture(surface, surface->resolveSurface);
    }
}
