#pragma once
// The process-wide registry of scalable render surfaces: surfaces created with
// kSurfaceCreateDynamicallyScaled follow a global width and height factor, so rendering can
// run at a reduced resolution without new textures. The registry holds the two factors (1.0
// unless changed), the set of live scalable surfaces, and tells the device to apply the
// factors to a surface when it is registered. Scaled sizes are the ceiling of size x factor.
//
// Created on first use (label Manager, alignment 16) and destroyed by the start-up list's
// clean-up run. Surfaces are registered on the main thread; the factors are read anywhere.

#include <cstdint>
#include <set>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ScalableSurfaceRegistry
{
public:
    // What the device's back buffer receives with SetBackBufferNativeTarget.
    struct FrameInfo
    {
        float widthScale;
        float heightScale;
        int32_t vSyncCount;
    };
    static constexpr int kFrameInfoCount = 3;

    // Factors 1.0; hands the first frame record to the device when one exists (none yet at
    // start-up: the device is told when it is created).
    ScalableSurfaceRegistry();

    float GetWidthScale() const { return m_WidthScale; }
    float GetHeightScale() const { return m_HeightScale; }
    // Adds the surface (once); unless both factors are exactly 1.0 asks the device to scale it,
    // also when it was registered before.
    void RegisterScalableSurface(RenderSurfaceHandle surface);
    // With reset and a factor other than 1.0 first scales the surface back to 1.0; then
    // removes it. Returns whether it was registered.
    bool UnregisterScalableSurface(RenderSurfaceHandle surface, bool reset);
    bool IsRegistered(RenderSurfaceHandle surface) const { return m_Surfaces.count(surface) != 0; }
    size_t GetSurfaceCount() const { return m_Surfaces.size(); }

    // ---- for tests: nothing in the program changes the factors
    void SetScaleFactorsForTests(float widthScale, float heightScale)
    {
        m_WidthScale = widthScale;
        m_HeightScale = heightScale;
    }

    // ceil(size x factor).
    static int32_t ScaledSize(int32_t size, float factor);

    // Whether the base device registers a surface with these creation flags: scaled, created,
    // and a colour surface or a depth surface not kept out of the registry.
    static bool ShouldRegister(uint32_t createFlags, bool colorSurface);

private:
    float m_WidthScale = 1.0f;
    float m_HeightScale = 1.0f;
    std::set<RenderSurfaceHandle> m_Surfaces;
    FrameInfo m_FrameInfo[kFrameInfoCount] = {};
    int32_t m_FrameInfoIndex = 0;
};

// The registry, created on first use (null only after the clean-up run).
ScalableSurfaceRegistry* GetScalableSurfaceRegistry();
