#include "Runtime/BaseClasses/ModuleInterfaces.h"

#include <atomic>
#include <cmath>

namespace ModuleInterfacesDetail
{
constinit std::atomic<IVehicles*> g_IVehicles{nullptr};
constinit std::atomic<IVideo*> g_IVideo{nullptr};
constinit std::atomic<IAnalytics*> g_IAnalytics{nullptr};
constinit std::atomic<IAnimation*> g_IAnimation{nullptr};
constinit std::atomic<ICaptureScreenshot*> g_ICaptureScreenshot{nullptr};
constinit std::atomic<ITerrainManager*> g_ITerrainManager{nullptr};
constinit std::atomic<IWind*> g_IWind{nullptr};
constinit std::atomic<IParticleSystem*> g_IParticleSystem{nullptr};
constinit std::atomic<IPhysics2D*> g_IPhysics2D{nullptr};
constinit std::atomic<IRaycast*> g_IRaycast{nullptr};
constinit std::atomic<IUmbra*> g_IUmbra{nullptr};
constinit std::atomic<IAnimationStateNetworkProvider*> g_IAnimationStateNetworkProvider{nullptr};
constinit std::atomic<IAssetBundle*> g_IAssetBundle{nullptr};
constinit std::atomic<IAudio*> g_IAudio{nullptr};
constinit std::atomic<ICloth*> g_ICloth{nullptr};
constinit std::atomic<IEnlighten*> g_IEnlighten{nullptr};
constinit std::atomic<IInput*> g_IInput{nullptr};
constinit std::atomic<ITerrainPhysics*> g_ITerrainPhysics{nullptr};
constinit std::atomic<IVRDevice*> g_IVRDevice{nullptr};
}

void SetIVehicles(IVehicles* implementation)
{
    ModuleInterfacesDetail::g_IVehicles.store(implementation, std::memory_order_release);
}

void SetIVideo(IVideo* implementation)
{
    ModuleInterfacesDetail::g_IVideo.store(implementation, std::memory_order_release);
}

void SetIAnalytics(IAnalytics* implementation)
{
    ModuleInterfacesDetail::g_IAnalytics.store(implementation, std::memory_order_release);
}

IAnimation* GetIAnimation()
{
    return ModuleInterfacesDetail::g_IAnimation.load(std::memory_order_acquire);
}

void SetIAnimation(IAnimation* implementation)
{
    ModuleInterfacesDetail::g_IAnimation.store(implementation, std::memory_order_release);
}

ICaptureScreenshot* GetICaptureScreenshot()
{
    return ModuleInterfacesDetail::g_ICaptureScreenshot.load(std::memory_order_acquire);
}

void SetICaptureScreenshot(ICaptureScreenshot* implementation)
{
    ModuleInterfacesDetail::g_ICaptureScreenshot.store(implementation, std::memory_order_release);
}

ITerrainManager* GetITerrainManager()
{
    return ModuleInterfacesDetail::g_ITerrainManager.load(std::memory_order_acquire);
}

void SetITerrainManager(ITerrainManager* implementation)
{
    ModuleInterfacesDetail::g_ITerrainManager.store(implementation, std::memory_order_release);
}

IWind* GetIWind()
{
    return ModuleInterfacesDetail::g_IWind.load(std::memory_order_acquire);
}

void SetIWind(IWind* implementation)
{
    ModuleInterfacesDetail::g_IWind.store(implementation, std::memory_order_release);
}

IParticleSystem* GetIParticleSystem()
{
    return ModuleInterfacesDetail::g_IParticleSystem.load(std::memory_order_acquire);
}

void SetIParticleSystem(IParticleSystem* implementation)
{
    ModuleInterfacesDetail::g_IParticleSystem.store(implementation, std::memory_order_release);
}

IPhysics2D* GetIPhysics2D()
{
    return ModuleInterfacesDetail::g_IPhysics2D.load(std::memory_order_acquire);
}

void SetIPhysics2D(IPhysics2D* implementation)
{
    ModuleInterfacesDetail::g_IPhysics2D.store(implementation, std::memory_order_release);
}

IRaycast* GetIRaycast()
{
    return ModuleInterfacesDetail::g_IRaycast.load(std::memory_order_acquire);
}

void SetIRaycast(IRaycast* implementation)
{
    ModuleInterfacesDetail::g_IRaycast.store(implementation, std::memory_order_release);
}

IUmbra* GetIUmbra()
{
    return ModuleInterfacesDetail::g_IUmbra.load(std::memory_order_acquire);
}

void SetIUmbra(IUmbra* implementation)
{
    ModuleInterfacesDetail::g_IUmbra.store(implementation, std::memory_order_release);
}

IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider()
{
    return ModuleInterfacesDetail::g_IAnimationStateNetworkProvider.load(std::memory_order_acquire);
}

void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* implementation)
{
    ModuleInterfacesDetail::g_IAnimationStateNetworkProvider.store(implementation, std::memory_order_release);
}

IAssetBundle* GetIAssetBundle()
{
    return ModuleInterfacesDetail::g_IAssetBundle.load(std::memory_order_acquire);
}

void SetIAssetBundle(IAssetBundle* implementation)
{
    ModuleInterfacesDetail::g_IAssetBundle.store(implementation, std::memory_order_release);
}

IAudio* GetIAudio()
{
    return ModuleInterfacesDetail::g_IAudio.load(std::memory_order_acquire);
}

void SetIAudio(IAudio* implementation)
{
    ModuleInterfacesDetail::g_IAudio.store(implementation, std::memory_order_release);
}

ICloth* GetICloth()
{
    return ModuleInterfacesDetail::g_ICloth.load(std::memory_order_acquire);
}

void SetICloth(ICloth* implementation)
{
    ModuleInterfacesDetail::g_ICloth.store(implementation, std::memory_order_release);
}

IEnlighten* GetIEnlighten()
{
    return ModuleInterfacesDetail::g_IEnlighten.load(std::memory_order_acquire);
}

void SetIEnlighten(IEnlighten* implementation)
{
    ModuleInterfacesDetail::g_IEnlighten.store(implementation, std::memory_order_release);
}

IInput* GetIInput()
{
    return ModuleInterfacesDetail::g_IInput.load(std::memory_order_acquire);
}

void SetIInput(IInput* implementation)
{
    ModuleInterfacesDetail::g_IInput.store(implementation, std::memory_order_release);
}

ITerrainPhysics* GetITerrainPhysics()
{
    return ModuleInterfacesDetail::g_ITerrainPhysics.load(std::memory_order_acquire);
}

void SetITerrainPhysics(ITerrainPhysics* implementation)
{
    ModuleInterfacesDetail::g_ITerrainPhysics.store(implementation, std::memory_order_release);
}

IVRDevice* GetIVRDevice()
{
    return ModuleInterfacesDetail::g_IVRDevice.load(std::memory_order_acquire);
}

void SetIVRDevice(IVRDevice* implementation)
{
    ModuleInterfacesDetail::g_IVRDevice.store(implementation, std::memory_order_release);
}

bool AnyBoxOverlaps(const FourAxisAlignedBoxes& four, const AxisAlignedBoxCenterExtent* boxes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const AxisAlignedBoxCenterExtent& b = boxes[i];
        for (int k = 0; k < 4; ++k)
        {
            // Written as "<=" so that a NaN anywhere fails the test.
            if (std::fabs(four.centerX[k] - b.centerX) <= four.extentX[k] + b.extentX
                && std::fabs(four.centerY[k] - b.centerY) <= four.extentY[k] + b.extentY
                && std::fabs(four.centerZ[k] - b.centerZ) <= four.extentZ[k] + b.extentZ)
                return true;
        }
    }
    return false;
}
