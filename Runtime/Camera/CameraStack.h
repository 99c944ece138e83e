#pragma once
// Camera stacks: neighbouring cameras of a render order that draw into the same place form a
// stack. A CameraStackRenderingState decides where the cameras of one stack really draw (the
// back buffer, the camera's own target, or an intermediate texture of the temporary pool),
// owns the built-in render textures the render loops ask for by number while the stack
// renders, and answers which texture is the current source, destination and final target.
// The render manager points at the state of the stack rendering now; a camera rendered on its
// own (Camera.Render, off-screen renders) uses a CameraStackScope, which sets up a state for
// the one camera and puts the previous one back afterwards.
//
// No XR device exists on this platform: stereo target types never come out of a stack here,
// but the type rules are kept for the eye-texture paths.
//
// Main thread.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/RenderTextureDesc.h"
#include "Runtime/Graphics/StereoRenderTexture.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class RenderTexture;

// The floating-point render-texture colour formats.
bool IsHDRTargetFormat(int32_t format);

// Where one camera draws; compared field by field except the derived counts.
struct CameraTargetKey
{
    static constexpr int kColorCount = 8;

    Rectf viewport{0.0f, 0.0f, 0.0f, 0.0f};
    RenderTexture* targetTexture = nullptr;
    RenderSurfaceHandle colors[kColorCount] = {};
    int32_t nonBackBufferColorCount = 0; // not compared
    RenderSurfaceHandle depth = nullptr;
    int32_t targetDisplay = 0;
    bool stereoEnabled = false;
    int32_t singlePassStereo = 0; // not compared

    static CameraTargetKey FromCamera(const Camera& camera);
    bool operator==(const CameraTargetKey& other) const;
    bool operator!=(const CameraTargetKey& other) const { return !(*this == other); }
};

// What a stack (or a camera rendering alone) asks of its targets: each the OR over its cameras.
struct CameraStackFlags
{
    bool needsIntermediate = false; // image effects or a forced render texture
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool dynamicResolution = false;
    bool hasCommandBuffers = false;

    static CameraStackFlags FromCamera(const Camera& camera);
    void Add(const CameraStackFlags& other);
};

struct CameraStack
{
    CameraStack() : cameras(kMemDynamicArray) {}

    dynamic_array<int32_t> cameras; // instance ids, in render order
    CameraTargetKey key; // the key of its last camera
    CameraStackFlags flags;
};

// Fills stacks from the cameras (instance ids) in order: every camera that resolves and is
// active and enabled; a camera whose key differs from the previous one's starts a new stack.
// MSAA is cleared for deferred stacks and quality anti-aliasing up to 1; HDR needs the tier's.
void BuildCameraStacks(const dynamic_array<int32_t>& cameras, dynamic_array<CameraStack>& stacks);
// 1 without multisampled render targets; else the quality level's anti-aliasing in 1..8.
int32_t GetMSAASampleCount();

class CameraStackRenderingState
{
public:
    static constexpr int kBuiltinTargetCount = 20;
    enum TargetType : int32_t
    {
        kTargetIntermediate = 0,
        kTargetCameraTarget = 1,
        kTargetBackBuffer = 2,
        kTargetStereoIntermediate = 3,
        kTargetEyeTexture = 4,
        kTargetStereoMultisampledIntermediate = 5,
    };
    enum BuiltinTarget : int32_t
    {
        kBuiltinCurrentActive = 1, // never cached
        kBuiltinDepthNormals = 4,
    };

    CameraStackRenderingState();
    // Gives back whatever the state still holds.
    ~CameraStackRenderingState();
    CameraStackRenderingState(const CameraStackRenderingState&) = delete;
    CameraStackRenderingState& operator=(const CameraStackRenderingState&) = delete;

    // ---- preparing
    // Every target none, every flag false (held textures are given back first).
    void Reset();
    void InitFromStack(const CameraStack& stack, bool renderToEyeTextureAllowed);
    // A camera rendering by itself; the camera's current target becomes the intermediate target.
    void InitFromCamera(Camera& camera);

    // ---- targets
    RenderTexture* GetSourceTarget() const { return GetTarget(true); }
    RenderTexture* GetDestinationTarget() const { return GetTarget(false); }
    RenderTexture* GetFinalTarget() const;
    // The texture the cameras draw into (allocated on first request for the intermediate types).
    RenderTexture* GetIntermediateTarget();
    bool IsLastCamera() const { return m_CurrentCamera != nullptr && m_CurrentCamera == m_LastCamera; }
    // The first camera does not clear colour, so what is in the target must be copied in.
    bool FirstCameraNeedsTargetCopy() const;
    bool UsesDynamicResolution() const;
    int32_t GetMSAASampleCount() const { return ::GetMSAASampleCount(); }

    // ---- current camera and settings
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    void SetExplicitTarget(RenderTexture* texture) { m_ExplicitTarget = texture; }
    void SetEyeIndex(int32_t eye) { m_EyeIndex = eye; }
    int32_t GetTargetType() const { return m_TargetType; }
    const CameraStackFlags& GetFlags() const { return m_Flags; }

    // ---- built-in targets
    // The cached texture of a type, made from the pool on first request; type 1 is the active
    // render texture. A failure warns "Failed to create temporary builtin render texture (type
    // %i size %ix%i color format %i depth format %i)" and is asked for again next time.
    RenderTexture* GetOrCreateBuiltinTarget(int32_t type, int32_t width, int32_t height, int32_t depthFormat,
        int32_t colorFormat, int32_t readWrite, uint32_t creationFlags, int32_t antiAliasing);
    RenderTexture* GetBuiltinTarget(int32_t type) const;
    // Every slot and the intermediate texture back to the pool.
    void ReleaseBuiltinTargets();
    // Hands stereo intermediates to the XR device: nothing without one.
    void NotifyXRDeviceOfStack() {}

private:
    RenderTexture* GetTarget(bool forSource) const;
    RenderTexture* GetStereoTarget(bool forSource) const;
    int32_t ChooseTargetType() const;
    RenderTextureDesc MonoTargetDescriptor() const;

    RenderTexture* m_BuiltinTargets[kBuiltinTargetCount]; // temporaries of the pool
    StereoRenderTexture m_Intermediate;
    int32_t m_TargetType;
    Camera* m_CurrentCamera;
    Camera* m_FirstCamera;
    Camera* m_LastCamera;
    Camera* m_LeftEyeCamera;
    Camera* m_RightEyeCamera;
    CameraTargetKey m_Key;
    RenderTexture* m_ExplicitTarget;
    int32_t m_EyeIndex;
    CameraStackFlags m_Flags;
    bool m_RenderToEyeTextureAllowed;
};

// One camera rendering by itself: a state for it made current in the render manager, the
// previous camera and stack put back (and the built-in targets released) when it goes.
class CameraStackScope
{
public:
    explicit CameraStackScope(Camera& camera);
    ~CameraStackScope();
    CameraStackScope(const CameraStackScope&) = delete;
    CameraStackScope& operator=(const CameraStackScope&) = delete;

    CameraStackRenderingState& GetState() { return m_State; }

private:
    int32_t m_PreviousCamera; // instance id: the camera may be gone when the scope closes
    CameraStackRenderingState* m_PreviousStack;
    CameraStackRenderingState m_State;
};
