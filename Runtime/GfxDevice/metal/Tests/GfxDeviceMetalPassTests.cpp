// The Metal device's render targets, passes, clears, viewport and store actions.
#include <gtest/gtest.h>
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetalPasses.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceScope.h"
#include "Runtime/Testing/ConsoleCapture.h"

using MetalTests::MetalDeviceScope;
using MetalTests::ScopedEnvironment;

namespace
{
// A render-texture colour (RGBA8) and depth-with-stencil pair of the size, destroyed with the scope.
struct RenderTexture
{
    RenderTexture(GfxDeviceMetal& d, int32_t width, int32_t height) : device(d)
    {
        color = device.CreateRenderColorSurface(0, width, height, 1, 1, 2, 7, 0);
        depth = device.CreateRenderDepthSurface(0, width, height, 1, 1, 2, 2, 0);
    }
    // The device is taken back to the back buffer first: it must not keep the surfaces bound.
    ~RenderTexture()
    {
        device.FinishRenderPass(true);
        MetalTests::BindBackBuffer(device);
        device.DestroyRenderSurface(color);
        device.DestroyRenderSurface(depth);
    }
    RenderTargetSetup Setup(uint8_t load = kLoadActionLoad) const
    {
        RenderTargetSetup setup{};
        setup.colors[0] = color;
        setup.depth = depth;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        setup.colorLoadActions[0] = load;
        setup.depthLoadAction = load;
        return setup;
    }
    GfxDeviceMetal& device;
    RenderSurfaceHandle color, depth;
};
}

TEST(GfxDeviceMetalPasses, SettingTargetsOnlyRecordsAndADepthClearOpensThePassWithLoadActions)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    RenderTexture target(device, 64, 32);
    device.SetRenderTargets(target.Setup());
    EXPECT_FALSE(device.GetCommandContext().inPass);
    EXPECT_TRUE(scope.Metal().JournalLinesWith("renderCommandEncoder").empty());
    device.Clear(2, ColorRGBAf(1, 1, 1, 1), 0.25f, 0);
    const MetalCommandContext& context = device.GetCommandContext();
    ASSERT_TRUE(context.inPass);
    ASSERT_NE(nullptr, context.passDescriptor);
    EXPECT_EQ(MTLLoadActionLoad, context.passDescriptor->colorAttachments[0].loadAction);
    EXPECT_EQ(MTLLoadActionClear, context.passDescriptor->depthAttachment.loadAction);
    EXPECT_DOUBLE_EQ(0.75, context.passDescriptor->depthAttachment.clearDepth);
    EXPECT_EQ(MTLLoadActionLoad, context.passDescriptor->stencilAttachment.loadAction);
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("renderCommandEncoder").size());

    // The same surfaces with other load actions keep the encoder.
    MTLRenderCommandEncoder* encoder = context.renderEncoder.get();
    device.SetRenderTargets(target.Setup(kLoadActionDontCare));
    EXPECT_EQ(encoder, device.GetCommandContext().renderEncoder.get());
    EXPECT_EQ(kLoadActionDontCare, device.GetCommandContext().setup.colorLoadActions[0]);
    // Other surfaces end it.
    RenderTexture other(device, 64, 32);
    device.SetRenderTargets(other.Setup());
    EXPECT_FALSE(device.GetCommandContext().inPass);
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("endEncoding").size());
}

TEST(GfxDeviceMetalPasses, AClearInsideAnOpenPassDrawsTheFarPlaneAndStencilZero)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    device.EnsureRenderPass();
    scope.Metal().ClearJournal();
    device.Clear(7, ColorRGBAf(0, 1, 0, 1), 0.5f, 5);
    const std::vector<std::string> states = scope.Metal().JournalLinesWith("setDepthStencilState");
    ASSERT_EQ(1u, states.size());
    // Compare always (7), writes on, both faces' pass operation Zero (1), labelled.
    EXPECT_NE(std::string::npos, states[0].find("{depth 7 write 1 front {compare 7 fail 0 depthFail 0 pass 1 read 255 "
                                                 "write 255} back {compare 7 fail 0 depthFail 0 pass 1 read 255 write 255} "
                                                 "label DepthState}"));
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("setStencilReferenceValue 0").size());
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("drawPrimitives 4 0 4 1").size());
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("setRenderPipelineState Hidden/InternalClearMetal").size());
    EXPECT_EQ(MetalTests::kInitLine, console.Text());
}

TEST(GfxDeviceMetalPasses, ViewportsAreFlippedOnTheBackBufferOnly)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope(MTLHostProfile(), 200, 100);
    GfxDeviceMetal& device = *scope.device;
    device.EnsureRenderPass();
    device.SetViewport(RectInt{0, 0, 100, 50});
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("setViewport 0 50 100 50 0 1").size());
    EXPECT_EQ((RectInt{0, 0, 100, 50}), device.GetViewport());

    RenderTexture target(device, 200, 100);
    device.SetRenderTargets(target.Setup());
    device.EnsureRenderPass();
    scope.Metal().ClearJournal();
    device.SetViewport(RectInt{0, 0, 100, 50});
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("setViewport 0 0 100 50 0 1").size());

    const RectInt flipped = FlipRectForMetalTarget(device.GetBackBufferColorSurface(), RectInt{10, 90, 20, 30});
    EXPECT_EQ((RectInt{10, 0, 20, 10}), flipped); // clamped to the surface
}

TEST(GfxDeviceMetalPasses, AttachmentSubresourcesAreClampedToTheTexture)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    MTLTextureDescriptor descriptor;
    descriptor.mipmapLevelCount = 4;
    descriptor.width = descriptor.height = 8;
    MTLRef<MTLTexture> texture = scope.Metal().newTextureWithDescriptor(descriptor);
    struct Case
    {
        int32_t dimension, mip, face, slice;
        uint64_t level, arraySlice, depthPlane;
    };
    const Case cases[] = {{4, 0, 7, 0, 0, 5, 0}, {4, 0, -1, 0, 0, 0, 0}, {3, 0, -1, -2, 0, 0, 0}, {3, 0, -1, 3, 0, 0, 3},
        {2, 9, -1, 4, 3, 0, 0}, {2, -1, -1, 0, 0, 0, 0}, {5, 1, -1, 6, 1, 6, 0}, {6, 0, 2, -1, 0, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dimension * 100 + c.mip * 10 + c.slice);
        RenderSurfaceBase surface{};
        surface.dim = c.dimension;
        MTLRenderPassAttachmentDescriptor attachment;
        SetAttachmentSubresource(attachment, &surface, c.mip, c.face, c.slice, texture.get());
        EXPECT_EQ(c.level, attachment.level);
        EXPECT_EQ(c.arraySlice, attachment.slice);
        EXPECT_EQ(c.depthPlane, attachment.depthPlane);
    }
}

TEST(GfxDeviceMetalPasses, StoreActionsFollowTheirTable)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GraphicsCapsMetal& caps = GetGraphicsCapsMetal();
    struct Case
    {
        bool storeAndResolve;
        int32_t action;
        uint32_t flags;
        MTLStorageMode mode;
        bool hasResolve, requested;
        MTLStoreAction expected;
    };
    const Case cases[] = {
        {true, kStoreActionStore, 0, MTLStorageModeMemoryless, true, false, MTLStoreActionMultisampleResolve},
        {true, kStoreActionDontCare, 0, MTLStorageModePrivate, true, false, MTLStoreActionMultisampleResolve},
        {true, kStoreActionStore, 0, MTLStorageModePrivate, true, false, MTLStoreActionStoreAndMultisampleResolve},
        {false, kStoreActionStore, 0, MTLStorageModePrivate, true, false, MTLStoreActionMultisampleResolve},
        {true, kStoreActionResolve, 0, MTLStorageModePrivate, true, true, MTLStoreActionStoreAndMultisampleResolve},
        {true, kStoreActionResolve, 0, MTLStorageModePrivate, true, false, MTLStoreActionMultisampleResolve},
        {true, kStoreActionDontCare, 0, MTLStorageModePrivate, false, false, MTLStoreActionDontCare},
        {true, kStoreActionResolve, 0, MTLStorageModePrivate, false, false, MTLStoreActionStore},
        {true, kStoreActionStore, 0, MTLStorageModePrivate, false, false, MTLStoreActionStore},
        {false, kStoreActionDontCare, kMetalSurfaceAutoResolve, MTLStorageModePrivate, false, false, MTLStoreActionStore},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.action * 10 + c.hasResolve);
        caps.metalHasStoreAndResolve = c.storeAndResolve;
        EXPECT_EQ(c.expected, GetStoreAction(c.action, c.flags, c.mode, c.hasResolve, c.requested));
    }
}

TEST(GfxDeviceMetalPasses, DiscardingTheBoundDepthSurfaceMakesItsStoreActionDontCare)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    RenderTexture target(device, 16, 16);
    device.SetRenderTargets(target.Setup());
    device.DiscardContents(target.depth);
    EXPECT_EQ(kStoreActionDontCare, device.GetCommandContext().setup.depthStoreAction);
    EXPECT_EQ(kStoreActionStore, device.GetCommandContext().setup.colorStoreActions[0]);
    EXPECT_EQ(kLoadActionDontCare, target.depth->loadAction);
    GetGraphicsCapsMetal().metalHasDeferredStoreActions = false;
    device.EnsureRenderPass();
    EXPECT_EQ(MTLStoreActionDontCare, device.GetCommandContext().passDescriptor->depthAttachment.storeAction);
    EXPECT_EQ(MTLStoreActionStore, device.GetCommandContext().passDescriptor->colorAttachments[0].storeAction);
}

TEST(GfxDeviceMetalPasses, DeferredStoreActionsAreSetWhenTheEncoderEnds)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    ASSERT_TRUE(GetGraphicsCapsMetal().metalHasDeferredStoreActions);
    RenderTexture target(device, 16, 16);
    device.SetRenderTargets(target.Setup());
    device.EnsureRenderPass();
    EXPECT_EQ(MTLStoreActionUnknown, device.GetCommandContext().passDescriptor->colorAttachments[0].storeAction);
    device.DiscardContents(target.depth);
    device.FinishRenderPass(true);
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("setColorStoreAction 1 0").size());
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("setDepthStoreAction 0").size());
    EXPECT_EQ(1u, scope.Metal().JournalLinesWith("setStencilStoreAction 0").size());
}

TEST(GfxDeviceMetalPasses, WithSplittingEveryTargetChangeCommits)
{
    for (const char* value : {"1", "0"})
    {
        SCOPED_TRACE(value);
        ScopedEnvironment environment("KELVO_METAL_SPLITTING_CB_COMMITS", value);
        KelvoTesting::ConsoleCapture console;
        MetalDeviceScope scope;
        GfxDeviceMetal& device = *scope.device;
        RenderTexture a(device, 16, 16), b(device, 16, 16);
        const bool split = value[0] == '1';
        device.SetRenderTargets(a.Setup());
        device.EnsureRenderPass();
        device.SetRenderTargets(b.Setup());
        device.EnsureRenderPass();
        device.SetRenderTargets(a.Setup());
        EXPECT_EQ(split ? 3u : 0u, scope.Metal().JournalLinesWith(" commit").size());
        // With an encoder open the commit waits for the end of its pass.
        device.EnsureRenderPass();
        device.SplitCommandBufferIfEnabled();
        EXPECT_EQ(split, device.GetCommandContext().splitPending);
        EXPECT_EQ(split ? 3u : 0u, scope.Metal().JournalLinesWith(" commit").size());
        device.FinishRenderPass(true);
        EXPECT_EQ(split ? 4u : 0u, scope.Metal().JournalLinesWith(" commit").size());
        EXPECT_FALSE(device.GetCommandContext().splitPending);
        EXPECT_NE(nullptr, device.GetCurrentCommandBuffer());
    }
}

TEST(GfxDeviceMetalPasses, SubpassesRemapTheirAttachmentsAroundTheDepthAttachment)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    RenderTexture a(device, 16, 16), b(device, 16, 16);
    RenderPassSetup pass;
    pass.attachments.resize(3);
    pass.attachments[0].surface = a.color;
    pass.attachments[1].surface = a.depth;
    pass.attachments[2].surface = b.color;
    pass.depthAttachment = 1;
    RenderSubPassDesc first;
    first.colorAttachments = {0};
    RenderSubPassDesc second;
    second.colorAttachments = {2};
    second.inputAttachments = {0, 1};
    pass.subPasses = {first, second};
    device.BeginRenderPass(pass);
    EXPECT_EQ(2, device.GetCommandContext().setup.colorCount);
    EXPECT_EQ(a.depth, device.GetCommandContext().setup.depth);
    EXPECT_EQ(0x7654321076543210ull, device.GetFragmentInputRemap());
    device.NextSubPass();
    // Output 0 is attachment 2, one below the depth attachment's place: 1; inputs 0 and 7.
    EXPECT_EQ(0x7654321176543270ull, device.GetFragmentInputRemap());
    device.EndRenderPass();
    EXPECT_EQ(kMetalDefaultRemap, device.GetFragmentInputRemap());
}
