// Depth-stencil states of the Metal device.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceScope.h"
#include "Runtime/Testing/ConsoleCapture.h"

using MetalTests::MetalDeviceScope;

namespace
{
GfxDeviceMetal::DepthStencilKey Key(const DeviceDepthState* depth, const DeviceStencilState* stencil, bool invert,
    bool hasDepth, bool hasStencil)
{
    GfxDeviceMetal::DepthStencilKey key;
    std::memset(&key, 0, sizeof(key));
    key.depthState = depth;
    key.stencilState = stencil;
    key.invertProjection = invert;
    key.hasDepthAttachment = hasDepth;
    key.hasStencilAttachment = hasStencil;
    return key;
}
}

TEST(DepthStencilStateMetal, DepthComparesAreMirroredAndStencilFacesMadeOnlyWhereTheyTest)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    const std::pair<uint8_t, MTLCompareFunction> depthCases[] = {{0, MTLCompareFunctionAlways},
        {1, MTLCompareFunctionNever}, {2, MTLCompareFunctionGreater}, {4, MTLCompareFunctionGreaterEqual},
        {5, MTLCompareFunctionLess}, {7, MTLCompareFunctionLessEqual}, {8, MTLCompareFunctionAlways}};
    for (const auto& c : depthCases)
    {
        SCOPED_TRACE(int(c.first));
        const DeviceDepthState* depth = device.CreateDepthState(GfxDepthState{1, c.first});
        MTLRef<MTLDepthStencilState> state = device.GetDepthStencilState(Key(depth, nullptr, false, true, true));
        ASSERT_NE(nullptr, state);
        EXPECT_EQ(c.second, state->descriptor().depthCompareFunction);
        EXPECT_TRUE(state->descriptor().depthWriteEnabled);
        EXPECT_EQ("DepthState", state->label());
    }

    GfxStencilState backOnly{};
    backOnly.readMask = 0x0F;
    backOnly.writeMask = 0xF0;
    backOnly.backFunc = 3;
    backOnly.backPass = 2;
    backOnly.backFail = 5;
    const DeviceStencilState* stencil = device.CreateStencilState(backOnly);
    const DeviceDepthState* depth = device.CreateDepthState(GfxDepthState{1, 2});
    MTLRef<MTLDepthStencilState> state = device.GetDepthStencilState(Key(depth, stencil, false, true, true));
    EXPECT_EQ(nullptr, state->descriptor().frontFaceStencil);
    ASSERT_NE(nullptr, state->descriptor().backFaceStencil);
    const MTLStencilDescriptor& back = *state->descriptor().backFaceStencil;
    EXPECT_EQ(MTLCompareFunctionEqual, back.stencilCompareFunction);
    EXPECT_EQ(MTLStencilOperationReplace, back.depthStencilPassOperation);
    EXPECT_EQ(MTLStencilOperationInvert, back.stencilFailureOperation);
    EXPECT_EQ(0x0Fu, back.readMask);
    EXPECT_EQ(0xF0u, back.writeMask);

    // No stencil plane: no stencil descriptors at all; no depth plane: no depth writes.
    MTLRef<MTLDepthStencilState> planeless = device.GetDepthStencilState(Key(depth, stencil, false, false, false));
    EXPECT_EQ(nullptr, planeless->descriptor().backFaceStencil);
    EXPECT_FALSE(planeless->descriptor().depthWriteEnabled);
}

TEST(DepthStencilStateMetal, EachKeyIsMadeOnceAndInvertedProjectionIsItsOwnEntry)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    GfxStencilState twoSided{};
    twoSided.frontFunc = 2;
    twoSided.backFunc = 6;
    const DeviceStencilState* stencil = device.CreateStencilState(twoSided);
    const DeviceDepthState* depth = device.CreateDepthState(GfxDepthState{0, 4});
    EXPECT_EQ(depth, device.CreateDepthState(GfxDepthState{0, 4}));
    const int before = scope.Metal().depthStencilStatesCreated();
    MTLRef<MTLDepthStencilState> straight = device.GetDepthStencilState(Key(depth, stencil, false, true, true));
    EXPECT_EQ(straight, device.GetDepthStencilState(Key(depth, stencil, false, true, true)));
    MTLRef<MTLDepthStencilState> inverted = device.GetDepthStencilState(Key(depth, stencil, true, true, true));
    EXPECT_NE(straight, inverted);
    EXPECT_EQ(before + 2, scope.Metal().depthStencilStatesCreated());
    EXPECT_EQ(MTLCompareFunctionLess, inverted->descriptor().frontFaceStencil->stencilCompareFunction);

    // Before 8.1 the faces swap under an inverted projection.
    GetGraphicsCapsMetal().metalBeforeOS8_1 = true;
    MTLRef<MTLDepthStencilState> old = device.CreateDepthStencilState(Key(depth, stencil, true, true, true));
    EXPECT_EQ(MTLCompareFunctionNotEqual, old->descriptor().frontFaceStencil->stencilCompareFunction);
    EXPECT_EQ(MTLCompareFunctionLess, old->descriptor().backFaceStencil->stencilCompareFunction);
}

TEST(DepthStencilStateMetal, TheKeyReadsTheBoundDepthPlanesAndTheProjection)
{
    KelvoTesting::ConsoleCapture console;
    MetalDeviceScope scope;
    GfxDeviceMetal& device = *scope.device;
    const DeviceDepthState* depth = device.CreateDepthState(GfxDepthState{1, 2});
    device.SetDepthState(depth);
    GfxDeviceMetal::DepthStencilKey key = device.MakeDepthStencilKey();
    EXPECT_EQ(depth, key.depthState);
    EXPECT_EQ(1, key.hasDepthAttachment);
    EXPECT_EQ(1, key.hasStencilAttachment);
    EXPECT_EQ(0, key.invertProjection);
    device.SetInvertProjectionMatrix(true);
    EXPECT_EQ(1, device.MakeDepthStencilKey().invertProjection);
    device.SetInvertProjectionMatrix(false);

    RenderSurfaceHandle color = device.CreateRenderColorSurface(0, 8, 8, 1, 1, 2, 7, 0);
    RenderSurfaceHandle noDepth = device.CreateRenderDepthSurface(0, 8, 8, 1, 1, 2, 0, 0);
    RenderTargetSetup setup{};
    setup.colors[0] = color;
    setup.depth = noDepth;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    device.SetRenderTargets(setup);
    key = device.MakeDepthStencilKey();
    EXPECT_EQ(0, key.hasDepthAttachment);
    EXPECT_FALSE(device.GetDepthStencilState(key)->descriptor().depthWriteEnabled);
    // Back to the back buffer before the surfaces go.
    setup.colors[0] = device.GetBackBufferColorSurface();
    setup.depth = device.GetBackBufferDepthSurface();
    device.SetRenderTargets(setup);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(noDepth);
}
