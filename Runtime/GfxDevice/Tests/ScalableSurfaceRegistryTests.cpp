#include <gtest/gtest.h>

#include <string>
#include "Runtime/GfxDevice/ScalableSurfaceRegistry.h"
#include "Runtime/Testing/JournalGfxDevice.h"

using KelvoTesting::JournalGfxDevice;

namespace ScalableSurfaceRegistryTestsDetail
{
// Two distinct surface handles; the registry only keeps their addresses.
RenderSurfaceBase g_SurfaceA{};
RenderSurfaceBase g_SurfaceB{};
}

using namespace ScalableSurfaceRegistryTestsDetail;

// Before the fix, creating the registry without a device called the missing device.
TEST(ScalableSurfaceRegistryTests, CreationWithoutADeviceSkipsTheBackBufferAndWithOneTellsIt)
{
    GfxDevice* previous = SetGfxDevice(nullptr);
    {
        ScalableSurfaceRegistry registry;
        EXPECT_EQ(1.0f, registry.GetWidthScale());
        EXPECT_EQ(1.0f, registry.GetHeightScale());
    }
    SetGfxDevice(previous);
    JournalGfxDevice device;
    ScalableSurfaceRegistry registry;
    EXPECT_EQ(1, device.Count("SetBackBufferNativeTarget"));
}

TEST(ScalableSurfaceRegistryTests, WithFactorsOfOneRegistrationNeverReachesTheDevice)
{
    JournalGfxDevice device;
    ScalableSurfaceRegistry registry;
    registry.RegisterScalableSurface(&g_SurfaceA);
    registry.RegisterScalableSurface(&g_SurfaceA);
    EXPECT_EQ(1u, registry.GetSurfaceCount()) << "a surface registered twice is one entry";
    EXPECT_TRUE(registry.UnregisterScalableSurface(&g_SurfaceA, true));
    EXPECT_FALSE(registry.UnregisterScalableSurface(&g_SurfaceA, true));
    EXPECT_TRUE(device.LinesStartingWith("SetRenderSurfaceScale").empty());
}

TEST(ScalableSurfaceRegistryTests, OtherFactorsAreAppliedOnRegistrationAndResetOnRequest)
{
    JournalGfxDevice device;
    ScalableSurfaceRegistry registry;
    registry.SetScaleFactorsForTests(0.5f, 0.75f);
    registry.RegisterScalableSurface(&g_SurfaceA);
    registry.RegisterScalableSurface(&g_SurfaceA);
    EXPECT_EQ(2, device.Count("SetRenderSurfaceScale 0.500000 0.750000")) << "also for a surface already there";
    // A surface never registered: false, and the device is called only with reset.
    EXPECT_FALSE(registry.UnregisterScalableSurface(&g_SurfaceB, false));
    EXPECT_EQ(0, device.Count("SetRenderSurfaceScale 1.000000 1.000000"));
    EXPECT_FALSE(registry.UnregisterScalableSurface(&g_SurfaceB, true));
    EXPECT_EQ(1, device.Count("SetRenderSurfaceScale 1.000000 1.000000"));
    EXPECT_TRUE(registry.UnregisterScalableSurface(&g_SurfaceA, false));
}

TEST(ScalableSurfaceRegistryTests, TheBaseDeviceRegistersScaledSurfacesByTheirCreationFlags)
{
    JournalGfxDevice device;
    ScalableSurfaceRegistry& registry = *GetScalableSurfaceRegistry();
    struct Case
    {
        const char* name;
        bool color;
        uint32_t flags;
        bool registered;
    };
    const Case cases[] = {
        {"depth, scaled", false, kSurfaceCreateDynamicallyScaled, true},
        {"depth, scaled but kept out", false, kSurfaceCreateDynamicallyScaled | kSurfaceCreateNoScaleRegistration,
            false},
        {"colour, scaled (the depth-only flag does not apply)", true,
            kSurfaceCreateDynamicallyScaled | kSurfaceCreateNoScaleRegistration, true},
        {"colour, not scaled", true, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceHandle surface = c.color ? device.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, c.flags)
                                              : device.CreateRenderDepthSurface(0, 64, 64, 1, 1, 2, 2, c.flags);
        EXPECT_EQ(c.registered, registry.IsRegistered(surface));
        RenderSurfaceHandle kept = surface;
        device.DestroyRenderSurface(surface);
        EXPECT_FALSE(registry.IsRegistered(kept)) << "destruction unregisters";
    }
    // A surface whose creation failed is not registered.
    device.surfaceCreationSucceeds = false;
    RenderSurfaceHandle failed =
        device.CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, kSurfaceCreateDynamicallyScaled);
    EXPECT_FALSE(registry.IsRegistered(failed));
    device.DestroyRenderSurface(failed);
}

TEST(ScalableSurfaceRegistryTests, ScaledSizesRoundUp)
{
    EXPECT_EQ(1000, ScalableSurfaceRegistry::ScaledSize(1000, 1.0f));
    EXPECT_EQ(750, ScalableSurfaceRegistry::ScaledSize(1000, 0.75f));
    EXPECT_EQ(334, ScalableSurfaceRegistry::ScaledSize(1000, 0.3335f));
}
