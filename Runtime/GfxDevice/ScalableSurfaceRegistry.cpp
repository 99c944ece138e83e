#include "Runtime/GfxDevice/ScalableSurfaceRegistry.h"

#include <cmath>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Memory/RuntimeStatic.h"

namespace ScalableSurfaceRegistryFile
{
RuntimeStatic<ScalableSurfaceRegistry> g_Registry(kMemManager, "Rendering", "ScalableSurfaceRegistry");
}

ScalableSurfaceRegistry::ScalableSurfaceRegistry()
{
    FrameInfo& info = m_FrameInfo[m_FrameInfoIndex];
    // Nothing changes the quality level's vertical-sync count before the device exists.
    info = FrameInfo{m_WidthScale, m_HeightScale, 0};
    m_FrameInfoIndex = (m_FrameInfoIndex + 1) % kFrameInfoCount;
    // The registry may be created before any device: then there is no back buffer to tell.
    if (GfxDevice* device = GetGfxDevicePtr())
        device->SetBackBufferNativeTarget(&info);
}

void ScalableSurfaceRegistry::RegisterScalableSurface(RenderSurfaceHandle surface)
{
    m_Surfaces.insert(surface);
    if (m_WidthScale != 1.0f || m_HeightScale != 1.0f)
        GetGfxDevice().SetRenderSurfaceScale(surface, m_WidthScale, m_HeightScale);
}

bool ScalableSurfaceRegistry::UnregisterScalableSurface(RenderSurfaceHandle surface, bool reset)
{
    if (reset && (m_WidthScale != 1.0f || m_HeightScale != 1.0f))
        GetGfxDevice().SetRenderSurfaceScale(surface, 1.0f, 1.0f);
    return m_Surfaces.erase(surface) != 0;
}

int32_t ScalableSurfaceRegistry::ScaledSize(int32_t size, float factor)
{
    return static_cast<int32_t>(std::ceil(static_cast<double>(size) * static_cast<double>(factor)));
}

bool ScalableSurfaceRegistry::ShouldRegister(uint32_t createFlags, bool colorSurface)
{
    if ((createFlags & kSurfaceCreateDynamicallyScaled) == 0 || (createFlags & kSurfaceCreateFailed) != 0)
        return false;
    return colorSurface || (createFlags & kSurfaceCreateNoScaleRegistration) == 0;
}

ScalableSurfaceRegistry* GetScalableSurfaceRegistry()
{
    return ScalableSurfaceRegistryFile::g_Registry.Create();
}
