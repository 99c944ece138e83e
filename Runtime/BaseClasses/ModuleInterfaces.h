#pragma once
// Optional module interfaces: one global pointer per interface through which the core reaches
// a module that may or may not be present. A module installs its implementation at start-up
// and clears it at shut-down; until then the getter answers null.

#include <cstddef>

class IVehicles;
class IVideo;
class IAnimation;
class ICaptureScreenshot;
class ITerrainManager;
class IWind;
class IParticleSystem;
class IPhysics2D;
class IRaycast;
class IUmbra;
class IAnalytics;
class IAnimationStateNetworkProvider;
class IAssetBundle;
class IAudio;
class ICloth;
class IEnlighten;
class IInput;
class ITerrainPhysics;
class IVRDevice;

void SetIVehicles(IVehicles* implementation);
void SetIVideo(IVideo* implementation);
IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* implementation);
ICaptureScreenshot* GetICaptureScreenshot();
void SetICaptureScreenshot(ICaptureScreenshot* implementation);
ITerrainManager* GetITerrainManager();
void SetITerrainManager(ITerrainManager* implementation);
IWind* GetIWind();
void SetIWind(IWind* implementation);
IParticleSystem* GetIParticleSystem();
void SetIParticleSystem(IParticleSystem* implementation);
IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* implementation);
IRaycast* GetIRaycast();
void SetIRaycast(IRaycast* implementation);
IUmbra* GetIUmbra();
void SetIUmbra(IUmbra* implementation);
void SetIAnalytics(IAnalytics* implementation);
IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider();
void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* implementation);
IAssetBundle* GetIAssetBundle();
void SetIAssetBundle(IAssetBundle* implementation);
IAudio* GetIAudio();
void SetIAudio(IAudio* implementation);
ICloth* GetICloth();
void SetICloth(ICloth* implementation);
IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* implementation);
IInput* GetIInput();
void SetIInput(IInput* implementation);
ITerrainPhysics* GetITerrainPhysics();
void SetITerrainPhysics(ITerrainPhysics* implementation);
IVRDevice* GetIVRDevice();
void SetIVRDevice(IVRDevice* implementation);

// Four boxes in structure-of-arrays form (centres and half-extents per axis).
struct FourAxisAlignedBoxes
{
    float centerX[4];
    float centerY[4];
    float centerZ[4];
    float extentX[4];
    float extentY[4];
    float extentZ[4];
};

// One listed box: centre, then half-extents.
struct AxisAlignedBoxCenterExtent
{
    float centerX, centerY, centerZ;
    float extentX, extentY, extentZ;
};

// For the raycast module: true as soon as one listed box overlaps one of the four (on every
// axis the distance of the centres is at most the sum of the half-extents); false for an
// empty list. A NaN coordinate overlaps nothing.
bool AnyBoxOverlaps(const FourAxisAlignedBoxes& four, const AxisAlignedBoxCenterExtent* boxes, size_t count);
