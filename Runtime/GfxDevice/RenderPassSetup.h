#pragma once
// A render pass: attachments (render surfaces with load and store actions) and an ordered list
// of subpasses that draw into some attachments and read others as inputs. The attachment
// record travels unchanged in the threaded device's command stream (40 bytes).

#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct RenderPassAttachmentDesc
{
    RenderSurfaceHandle surface = nullptr; // must not be null
    int32_t loadAction = kLoadActionLoad; // RenderBufferLoadAction
    int32_t storeAction = kStoreActionStore; // RenderBufferStoreAction
    // Colour: RGBA floats. Depth: float depth, uint32 stencil, 8 reserved bytes.
    uint32_t clearValue[4] = {};
    // Bits 0-19 depth slice, 20-27 mip level, 28-31 cube face; each field signed.
    uint32_t target = 0;
    uint32_t reserved = 0;

    void SetClearColor(const ColorRGBAf& color);
    ColorRGBAf GetClearColor() const;
    void SetClearDepthStencil(float depth, uint32_t stencil);
    float GetClearDepth() const;
    uint32_t GetClearStencil() const;
    int32_t GetDepthSlice() const;
    int32_t GetMipLevel() const;
    int32_t GetCubeFace() const;
    static uint32_t MakeTarget(int32_t depthSlice, int32_t mipLevel, int32_t cubeFace);
};
static_assert(sizeof(RenderPassAttachmentDesc) == 40);

struct RenderSubPassDesc
{
    std::vector<int32_t> inputAttachments; // attachment indices read as inputs
    std::vector<int32_t> colorAttachments; // attachment indices drawn into, in output order
    uint8_t extraTargetFlag = 0; // with a depth attachment: the subpass's targets carry kRenderTargetFlagSubPassExtra
};

struct RenderPassSetup
{
    std::vector<RenderSubPassDesc> subPasses;
    std::vector<RenderPassAttachmentDesc> attachments;
    int32_t depthAttachment = -1; // -1: none
};

// The actions the render-pass emulation resolved for one subpass.
struct SubPassActions
{
    std::vector<int32_t> colorLoadActions;
    std::vector<int32_t> colorStoreActions;
    int32_t depthLoadAction = kLoadActionLoad;
    int32_t depthStoreAction = kStoreActionStore;
};
