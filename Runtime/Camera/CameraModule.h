#pragma once
// What the camera module sets up once for every camera: the shader property names that camera
// rendering binds, the process-wide list of every constructed camera (AllCameras), the module's
// block of numeric constants, and the per-camera cache of shadow results (CameraShadowCache)
// that lives for the length of one camera render. The camera's script messages ("OnPreCull",
// "OnPreRender", "OnPostRender") are the shared identifiers of MessageIdentifiers.h.
//
// The render textures the camera draws into and the temporary buffers it borrows belong to the
// render-texture code: the camera reaches them through CameraRenderTextures, whose default
// object knows no texture (no size, no surfaces) and releases nothing.
//
// Main thread.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class RenderTexture;
struct TierGraphicsSettings;

// ---- render textures, as the camera needs them

class CameraRenderTextures
{
public:
    virtual ~CameraRenderTextures() = default;
    // The texture's size (with scaled, its dynamically scaled size); false when the id is not
    // a render texture.
    virtual bool GetSize(int32_t texture, bool scaled, int32_t& width, int32_t& height) { return false; }
    // Creates the texture's GPU resources when it has none and answers its colour and depth
    // surfaces; false (both null) when it cannot.
    virtual bool GetSurfaces(int32_t texture, RenderSurfaceHandle& color, RenderSurfaceHandle& depth) { return false; }
    // Releases the texture's GPU resources (the object stays).
    virtual void ReleaseResources(int32_t texture) {}
    // RenderBufferManager::ReleaseTempBuffer: gives a temporary texture back to the pool.
    virtual void ReleaseTempBuffer(RenderTexture* texture) {}
};
CameraRenderTextures& GetCameraRenderTextures();
// Installs an implementation (null: the default) and returns the previous one (null for the default).
CameraRenderTextures* SetCameraRenderTextures(CameraRenderTextures* textures);

// ---- shader property names

struct CameraPropertyNames
{
    FastPropertyName cameraDepthTexture; // "_CameraDepthTexture"
    FastPropertyName cameraDepthNormalsTexture; // "_CameraDepthNormalsTexture"
    FastPropertyName cameraODSWorldTexture; // "_CameraODSWorldTexture"
    FastPropertyName lastCameraDepthTexture; // "_LastCameraDepthTexture"
    FastPropertyName lastCameraDepthNormalsTexture; // "_LastCameraDepthNormalsTexture"
    FastPropertyName reflection; // "_Reflection"
    // Cube-map blur ("Hidden/CubeBlur") and blend ("Hidden/CubeBlend"); "_Level" serves both.
    FastPropertyName mainTex, texel, level, scale, radius;
    FastPropertyName texA, texB, value;
};
// The names, resolved on first use (all -1 before the property-name table starts).
const CameraPropertyNames& GetCameraPropertyNames();

// ---- the graphics tier cameras render at

// The graphics settings' tier the device runs at (GraphicsCaps::activeTier); null without
// graphics settings.
const TierGraphicsSettings* GetActiveTierSettings();

// ---- what other modules run before camera renders

struct CameraRenderCallbacks
{
    // Before a script's stand-alone render of a camera (not for preview cameras).
    CallbackArray<Camera&> beforeStandaloneRender;
    // Before every render of a camera.
    CallbackArray<Camera&> beforeRender;
};
CameraRenderCallbacks& GetCameraRenderCallbacks();

// ---- all cameras

// Every constructed camera, in construction order until a removal swaps the last one into the
// removed place. Null outside the engine's start-up .. shutdown window.
dynamic_array<Camera*>* GetAllCameras();
// Appends (constructors) and removes by swapping the last entry in (ReleaseMainThreadResources).
void AddToAllCameras(Camera& camera);
void RemoveFromAllCameras(Camera& camera);

// ---- numeric constants (the block every rendering module keeps its own copy of)

struct CameraModuleConstants
{
    Vector3f zero[2];
    ColorRGBAf colorA; // (34, 44, 54, 255) / 255
    ColorRGBAf colorB; // (35, 31, 32, 255) / 255
    Vector4f smallEpsilon; // 0.001
    Vector4f tinyEpsilon; // 1e-35
    int64_t invalidID64;
    int32_t invalidID32[2]; // -1, 0
    Vector4f packing[4]; // (-1/127 x3, 0); (1, 1, 1, 0); 1/31; 32
    Vector4f unitVectors[9];
    uint32_t channelMasks[4][4]; // the four channels of an RGBA32 word; the alpha mask's last lane 0
    uint32_t bitFlags[4]; // 1, 2, 4, 8
    Vector4f ranges[3]; // 1/14, 15/14, 16
    bool globalIlluminationAvailable;
    Vector4f luminanceWeights; // (0.2126, 0.7152, 0.0722, 0)
};
const CameraModuleConstants& GetCameraModuleConstants();

// ---- shadow results of one camera render

// The cached shadow result of one light, as the forward shadow code produces it. The shadow
// map is a temporary texture the cache holds until it is cleared.
struct CameraShadowEntry
{
    int32_t lightInstanceID = 0;
    RenderTexture* shadowMap = nullptr; // temporary, released by CameraShadowCache::Clear
    Matrix4x4f worldToShadow[4]; // one per cascade
    Vector4f cascadeSplits;
    int32_t cascadeCount = 0;
    Vector4f cascadeSpheres[4];
    int32_t shadowFlags = 0;
};

class CameraShadowCache
{
public:
    CameraShadowCache();
    // Returns the textures still held, as Clear does: dropping them would leak pool entries.
    ~CameraShadowCache();
    CameraShadowCache(const CameraShadowCache&) = delete;
    CameraShadowCache& operator=(const CameraShadowCache&) = delete;

    // The entry of a light; null when the light is not cached.
    const CameraShadowEntry* Find(int32_t lightInstanceID) const;
    // Stores a copy under entry.lightInstanceID, replacing an entry of the same light (its
    // texture is released first, unless it is the same texture).
    void Insert(const CameraShadowEntry& entry);
    // Returns every entry's shadow map once to the temporary pool, then forgets them all.
    void Clear();
    size_t GetCount() const { return m_Entries.size(); }

private:
    dynamic_array<CameraShadowEntry> m_Entries; // kMemShadow, ascending light id
};
