#pragma once
// Camera: the component that turns the scene into an image. It owns the stored view settings
// (clears, projection inputs, viewport, clip planes, depth, culling mask, rendering path,
// target texture, stereo values), derives the matrices every render loop uses (view,
// projection, world-to-clip, culling), knows the size of what it draws into (a render texture,
// explicit target buffers or the screen) and converts points between screen, viewport and world
// space. Registered (active and enabled) cameras are listed by the render manager, which
// renders them every frame; every constructed camera is in AllCameras (CameraModule.h).
//
// Matrices: the view matrix follows the transform on every read while it is implicit; the
// projection and the non-oblique projection are recomputed on read when marked dirty. Every
// setter of a projection input marks both dirty.
//
// Stored form: version 2; after Behaviour's fields:
//
// | #  | field                     | stored as                                       |
// |----|---------------------------|-------------------------------------------------|
// | 1  | m_ClearFlags              | unsigned int                                    |
// | 2  | m_BackGroundColor         | ColorRGBA (gamma space)                         |
// | 3  | m_projectionMatrixMode    | int, aligned after                              |
// | 4  | m_SensorSize              | Vector2f (meta 0x200000)                        |
// | 5  | m_LensShift               | Vector2f (meta 0x200000)                        |
// | 6  | m_GateFitMode             | int                                             |
// | 7  | m_FocalLength             | float (meta 0x800000)                           |
// | 8  | m_NormalizedViewPortRect  | Rectf                                           |
// | 9  | near clip plane           | float                                           |
// | 10 | far clip plane            | float                                           |
// | 11 | field of view             | float (meta 0x800000)                           |
// | 12 | orthographic              | bool, aligned after                             |
// | 13 | orthographic size         | float                                           |
// | 14 | m_Depth                   | float                                           |
// | 15 | m_CullingMask             | BitField (m_Bits meta 0x400001)                 |
// | 16 | m_RenderingPath           | int (meta 0x800000)                             |
// | 17 | m_TargetTexture           | PPtr<RenderTexture>                             |
// | 18 | m_TargetDisplay           | int (meta 0x800000)                             |
// | 19 | m_TargetEye               | int                                             |
// | 20-24 | m_HDR, m_AllowMSAA, m_AllowDynamicResolution (meta 0x800000), m_ForceIntoRT, |
// |    | m_OcclusionCulling        | bool each, aligned after the last               |
// | 25 | m_StereoConvergence       | float                                           |
// | 26 | m_StereoSeparation        | float                                           |
//
// Main thread.

#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/IntegerVectors.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/CoreString.h"

class GameObject;
class RenderTexture;
class Shader;
class Transform;

// The physics modules as camera raycasts need them. The default object is "no module": no
// hit, and no cast is made.
class CameraPhysicsQueries
{
public:
    virtual ~CameraPhysicsQueries() = default;
    virtual bool Has3DPhysics() { return false; }
    virtual bool Has2DPhysics() { return false; }
    // The game object of the nearest collider hit in the physics scene of `scene` (the camera's
    // game object) along the normalized ray within distance on layerMask; null for no hit.
    virtual GameObject* Raycast(GameObject& scene, const Ray& ray, float distance, uint32_t layerMask) { return nullptr; }
    virtual GameObject* Raycast2D(GameObject& scene, const Ray& ray, float distance, uint32_t layerMask) { return nullptr; }
};
CameraPhysicsQueries& GetCameraPhysicsQueries();
CameraPhysicsQueries* SetCameraPhysicsQueries(CameraPhysicsQueries* queries);

class Camera final : public Behaviour
{
    KELVO_DECLARE_OBJECT(Camera, Behaviour)
public:
    static constexpr int32_t kVersion = 2;

    enum ClearFlags : uint32_t
    {
        kClearSkybox = 1,
        kClearSolidColor = 2,
        kClearDepthOnly = 3,
        kClearNothing = 4,
    };
    enum ProjectionMatrixMode : int32_t
    {
        kProjectionExplicit = 0, // set by script
        kProjectionImplicit = 1, // from field of view or orthographic size
        kProjectionPhysical = 2, // from sensor, focal length, lens shift and gate fit
    };
    enum GateFitMode : int32_t
    {
        kGateFitNone = 0, // the sensor's own aspect
        kGateFitVertical = 1,
        kGateFitHorizontal = 2,
        kGateFitFill = 3,
        kGateFitOverscan = 4,
    };
    enum RenderingPath : int32_t
    {
        kRenderPathUseGraphicsSettings = -1,
        kRenderPathVertex = 0,
        kRenderPathForward = 1,
        kRenderPathDeferredLighting = 2,
        kRenderPathDeferredShading = 3,
    };
    enum DepthTextureMode : uint32_t
    {
        kDepthTextureDepth = 1,
        kDepthTextureDepthNormals = 2,
        kDepthTextureMotionVectors = 4,
    };
    enum CameraType : int32_t
    {
        kCameraTypeGame = 1,
        kCameraTypePreview = 4, // fires no global before-render callbacks
        kCameraTypeVR = 8,
    };
    enum Eye : int32_t
    {
        kEyeLeft = 0,
        kEyeRight = 1,
        kEyeMono = 2,
    };
    static constexpr uint32_t kIgnoreRaycastLayerMask = 1u << 2;
    static constexpr int kLayerCount = 32;
    static constexpr int kMaxTargetBuffers = 8;
    static constexpr float kMinFieldOfView = 1e-5f;
    static constexpr float kMaxFieldOfView = 179.0f;
    static constexpr float kMinNearClip = 0.01f;

    // The matrix state save and restore copy.
    struct MatrixState
    {
        Matrix4x4f worldToCamera;
        Matrix4x4f projection;
        Matrix4x4f nonObliqueProjection;
        bool implicitWorldToCamera;
        int32_t projectionMatrixMode;
        bool implicitNonObliqueProjection;
    };

    Camera(MemLabelId label, CreationMode mode);

    // ---- object lifecycle
    // The stored defaults, except the culling mask, target texture, gate fit, dynamic
    // resolution, occlusion switch and the stereo values; aspect 1, both projections dirty.
    void ResetToDefaults() override;
    // Rendering path -1..3; perspective near >= 0.01 and far >= near + 0.01; orthographic forces
    // mode 1; physical sensor sizes >= 0.1; field of view in [1e-5, 179].
    void CheckConsistency() override;
    // Re-sorts a registered camera (unless the load mode says the fields came from the same
    // object), marks both projections dirty and re-derives an implicit aspect.
    void OnAfterLoad(AfterLoadMode mode) override;
    // Releases the target texture's GPU resources and leaves AllCameras.
    void ReleaseMainThreadResources() override;
    // Joins (leaves) the render manager; joining re-derives the aspect and resets the velocity
    // and the motion-vector matrices.
    void RegisterWithManager() override;
    void UnregisterFromManager() override;

    // ---- stored settings
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    // Stored unchecked; both projections marked dirty.
    void SetNear(float value);
    void SetFar(float value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value);
    bool GetOrthographic() const { return m_Orthographic; }
    // Nothing when unchanged; otherwise projection mode 1 (also for a physical camera).
    void SetOrthographic(bool orthographic);
    float GetDepth() const { return m_Depth; }
    // Takes effect in the render manager's order when the camera is next registered.
    void SetDepth(float depth) { m_Depth = depth; }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    int32_t GetCameraType() const { return m_CameraType; }
    void SetCameraType(int32_t type) { m_CameraType = type; }
    int32_t GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int32_t path) { m_RenderingPath = path; }
    bool GetAllowHDR() const { return m_HDR; }
    void SetAllowHDR(bool allow) { m_HDR = allow; }
    bool GetAllowMSAA() const { return m_AllowMSAA; }
    void SetAllowMSAA(bool allow) { m_AllowMSAA = allow; }
    // True only with the stored flag and device support (none here).
    bool GetAllowDynamicResolution() const;
    void SetAllowDynamicResolution(bool allow) { m_AllowDynamicResolution = allow; }
    bool GetForceIntoRenderTexture() const { return m_ForceIntoRT; }
    void SetForceIntoRenderTexture(bool force) { m_ForceIntoRT = force; }
    bool GetUseOcclusionCulling() const { return m_OcclusionCulling; }
    void SetUseOcclusionCulling(bool use) { m_OcclusionCulling = use; }
    int32_t GetTargetDisplay() const { return 0; }
    int32_t GetTargetEye() const { return m_TargetEye; }
    void SetTargetEye(int32_t eye) { m_TargetEye = eye; }
    float GetStereoSeparation() const { return m_StereoSeparation; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    // No VR device exists on this platform: the camera never renders eye by eye.
    bool GetStereoEnabled() const { return false; }

    // ---- field of view, physical properties and aspect
    float GetFieldOfView() const { return m_FieldOfView; }
    // Clamped to [1e-5, 179]; in physical mode the focal length follows.
    void SetFieldOfView(float degrees);
    float GetFocalLength() const { return m_FocalLength; }
    // Stored; in physical mode the field of view follows (focal length clamped to 1e-5..179 degrees).
    void SetFocalLength(float millimetres);
    bool GetUsePhysicalProperties() const { return m_ProjectionMatrixMode == kProjectionPhysical; }
    void SetUsePhysicalProperties(bool physical);
    Vector2f GetSensorSize() const { return m_SensorSize; }
    void SetSensorSize(const Vector2f& size);
    Vector2f GetLensShift() const { return m_LensShift; }
    void SetLensShift(const Vector2f& shift);
    int32_t GetGateFitMode() const { return m_GateFitMode; }
    void SetGateFitMode(int32_t mode);
    int32_t GetProjectionMatrixMode() const { return m_ProjectionMatrixMode; }
    float GetPhysicalFieldOfView() const { return m_PhysicalFieldOfView; }
    Vector2f GetPhysicalLensShift() const { return m_PhysicalLensShift; }
    float GetAspect() const { return m_Aspect; }
    // Stores an explicit aspect (no longer implicit); in physical mode re-fits the gate.
    void SetAspect(float aspect);
    bool IsAspectImplicit() const { return m_ImplicitAspect; }
    // aspect = pixel width / height (1 for a zero height), implicit again.
    void ResetAspect();
    void UpdateFieldOfViewFromFocalLength();
    void UpdateGateFitParameters();

    // ---- depth textures and sorting
    uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    // Motion vectors need the depth texture: bit 2 without bit 0 logs "Motion vectors require
    // depth texture for camera with name '%s'. Adding this flag to depthTextureMode." and adds bit 0.
    void SetDepthTextureMode(uint32_t mode);
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[kLayerCount]);
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    enum LayerCullMode : int32_t
    {
        kLayerCullPlanar = 1,
        kLayerCullSpherical = 2,
    };
    // Per layer: baseDistance + the cull distance (the far clip plane for 0); spherical
    // distances are radii and stay as stored. Answers the layer-cull mode.
    int32_t CalculateLayerCullDistances(float baseDistance, float (&out)[kLayerCount]) const;
    PPtr<Shader> GetReplacementShader() const { return m_ReplacementShader; }
    const core::string& GetReplacementTag() const { return m_ReplacementTag; }
    void SetReplacementShader(PPtr<Shader> shader, const char* tag);
    bool GetUseJitteredProjectionForTransparent() const { return m_UseJitteredProjectionForTransparent; }
    void SetUseJitteredProjectionForTransparent(bool use) { m_UseJitteredProjectionForTransparent = use; }

    // ---- matrices
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    // Explicit view (eye rendering, cube faces): stored, no longer following the transform.
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    Matrix4x4f GetCameraToWorldMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    // Explicit projection (mode 0); without an oblique near plane (m[2], m[6] zero) it is the
    // non-oblique projection as well.
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    const Matrix4x4f& GetNonObliqueProjectionMatrix() const;
    bool IsNonObliqueProjectionImplicit() const { return m_ImplicitNonObliqueProjection; }
    void SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix);
    const Matrix4x4f& GetNonJitteredProjectionMatrix() const { return m_NonJitteredProjection; }
    bool UsesNonJitteredProjection() const { return m_UseNonJitteredProjection; }
    const Matrix4x4f& GetWorldToClipMatrix() const;
    const Matrix4x4f& GetCullingMatrix() const;
    // The non-oblique projection with its depth range replaced by (near, far clip plane).
    Matrix4x4f GetSkyboxProjectionMatrix(float nearPlane) const;
    bool HasObliqueProjection() const;
    // The six planes of the culling matrix (left, right, bottom, top, near, far; normals point
    // inwards). With an implicit view the near and far planes are exact planes along the forward
    // axis. baseDistance: position . forward (explicit view: far plane distance - far clip).
    void CalculateCullingPlanes(Plane (&planes)[6], float& baseDistance) const;
    MatrixState SaveMatrixState() const;
    void RestoreMatrixState(const MatrixState& state);
    const Matrix4x4f& GetPreviousViewProjection() const { return m_PreviousViewProjection; }
    const Matrix4x4f& GetCurrentViewProjection() const { return m_CurrentViewProjection; }
    // Motion vectors: this frame's view-projection becomes the previous one.
    void CopyCurrentToPreviousViewProjection() { m_PreviousViewProjection = m_CurrentViewProjection; }

    // ---- near and far, frustum helpers
    // The stored planes in mode 1 or for a non-diagonal 3x3 block; else measured from the matrix.
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    Vector2f GetFrustumSizeAtDistance(float distance) const;
    float GetFrustumWidthAtFarPlane() const;
    // Four view-space corners at depth z: bottom-left, top-left, top-right, bottom-right.
    void CalculateFrustumCorners(const Rectf& viewport, float z, int32_t eye, Vector3f (&corners)[4]) const;
    Vector3f ViewportToCameraPoint(const Vector3f& point, int32_t eye) const;
    Vector3f GetPhysicalLensShiftFactors() const;
    // Valid cameras have a visible viewport, far > near and a non-degenerate projection.
    bool IsValidToRender() const;

    // ---- viewport and target
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    // Stores the viewport; re-derives an implicit aspect; re-fits a physical camera.
    void SetNormalizedViewportRect(const Rectf& rect);
    Rectf GetPixelRect(bool stereoAware = true, bool scaled = true) const;
    RectInt GetPixelRectRounded(bool scaled = true) const;
    // Pixel rectangle -> viewport through the target size ((0, 0, 0, 0) for a zero size).
    void SetPixelRect(const Rectf& rect);
    int2_storage GetRenderTargetSize(bool stereoAware = true, bool scaled = true) const;
    int32_t GetPixelWidth() const { return GetPixelRectRounded(false).width; }
    int32_t GetPixelHeight() const { return GetPixelRectRounded(false).height; }
    int32_t GetScaledPixelWidth() const { return GetPixelRectRounded(true).width; }
    int32_t GetScaledPixelHeight() const { return GetPixelRectRounded(true).height; }
    PPtr<RenderTexture> GetTargetTexture() const { return m_TargetTexture; }
    // Takes the texture's surfaces (creating them) or the back buffer's for none, then
    // SetTargetBuffers with one colour surface.
    void SetTargetTexture(PPtr<RenderTexture> texture);
    // Refuses a count outside 1..8 ("Camera.SetTargetBuffers: the colour buffer count must be
    // 1 to 8, got %d."). A camera whose screen/texture state changes moves between the render
    // manager's lists.
    bool SetTargetBuffers(PPtr<RenderTexture> texture, int32_t count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
        const PPtr<RenderTexture>* colorTextures);
    // What the camera draws into right now (none: the back buffer).
    PPtr<RenderTexture> GetCurrentTarget() const { return m_CurrentTarget; }
    void SetCurrentTarget(PPtr<RenderTexture> target) { m_CurrentTarget = target; }
    int32_t GetTargetColorBufferCount() const { return m_TargetBufferCount; }
    RenderSurfaceHandle GetTargetColorBuffer(int index) const { return m_TargetColorBuffers[index]; }
    RenderSurfaceHandle GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    // True when the camera draws into a render texture (no screen).
    bool HasTargetTexture() const;

    // ---- render textures going away
    // Every camera whose target surfaces are among `surfaces` (or whose target is `texture`) loses
    // them; an enabled camera without a target texture warns "Releasing a render texture which is
    // being used as a camera target (via Camera.SetTargetBuffers) for camera with name '%s'."
    static void OnRenderSurfacesDestroyed(int32_t texture, const RenderSurfaceHandle* surfaces, int count);
    // Every camera targeting the texture gets none; an enabled one logs "Releasing render texture
    // that is set as Camera.targetTexture!".
    static void OnRenderTextureReleased(int32_t texture);

    // ---- points (eye: kEyeLeft, kEyeRight, kEyeMono)
    Vector3f WorldToScreenPoint(const Vector3f& point, int32_t eye = kEyeMono) const;
    Vector3f WorldToViewportPoint(const Vector3f& point, int32_t eye = kEyeMono) const;
    Vector3f ViewportToWorldPoint(const Vector3f& point, int32_t eye = kEyeMono) const;
    // Logs "Screen position out of view frustum (screen pos %f, %f, %f) (Camera rect %d %d %d %d)"
    // and answers (0, 0, 0) when the point cannot be unprojected.
    Vector3f ScreenToWorldPoint(const Vector3f& point, int32_t eye = kEyeMono) const;
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;
    // Orthographic rays share the camera's forward direction. Failure logs "Screen position out
    // of view frustum (screen pos %f, %f) (Camera rect %d %d %d %d)" (not for an empty rectangle)
    // and answers a ray from the camera along (0, 0, 1).
    Ray ScreenPointToRay(const Vector2f& point, int32_t eye = kEyeMono) const;

    // ---- raycasts (null for distance ~0, no physics module or a zero direction)
    GameObject* RaycastTry(const Ray& ray, float distance) const;
    GameObject* RaycastTry2D(const Ray& ray, float distance) const;

    // ---- copying
    // Every setting and derived value of source (transform pose and layer too); render guards,
    // callbacks and temporaries stay. Null logs "Camera to copy from must not be null".
    void CopyFrom(const Camera* source);

    // ---- per-render state
    // m_Velocity from the transform's movement over the frame's delta time.
    void UpdateVelocity();
    const Vector3f& GetVelocity() const { return m_Velocity; }
    uint64_t GetSceneCullingMask() const { return kDefaultSceneCullingMask; }
    CameraShadowCache& GetShadowCache() { return m_ShadowCache; }
    bool IsRendering() const { return m_IsRendering; }
    bool IsStandaloneRendering() const { return m_IsStandaloneRendering; }
    bool IsCulling() const { return m_IsCulling; }

protected:
    ~Camera() override;

private:
    static constexpr uint64_t kDefaultSceneCullingMask = 1ull << 63;

    void MarkProjectionsDirty() const
    {
        m_ProjectionDirty = true;
        m_NonObliqueProjectionDirty = true;
    }
    void ComputeImplicitProjection(Matrix4x4f& out) const;
    Matrix4x4f GetDeviceViewProjection() const;
    void ResetMotionVectorMatrices();
    // The pixel rectangle and the matrices of a point conversion.
    struct ProjectionRecord
    {
        Rectf pixelRect;
        Rectf roundedRect;
        Matrix4x4f cameraToWorld;
        Matrix4x4f worldToClip;
    };
    ProjectionRecord MakeProjectionRecord(int32_t eye) const;
    // Null without a game object (or transform).
    Transform* GetTransformPtr() const;
    // False (no cast) for a distance of about 0, no module or a zero direction.
    bool PrepareRaycast(bool hasModule, const Ray& ray, float distance, Ray& normalized, uint32_t& layerMask) const;
    bool UnprojectForRay(const ProjectionRecord& record, const Vector3f& point, Vector3f& out) const;
    void ReRegisterWithRenderManager();

    // Stored settings
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    int32_t m_ProjectionMatrixMode;
    Vector2f m_SensorSize;
    Vector2f m_LensShift;
    int32_t m_GateFitMode;
    float m_FocalLength;
    Rectf m_NormalizedViewPortRect;
    float m_NearClip;
    float m_FarClip;
    float m_FieldOfView;
    bool m_Orthographic;
    float m_OrthographicSize;
    float m_Depth;
    BitField m_CullingMask;
    int32_t m_RenderingPath;
    PPtr<RenderTexture> m_TargetTexture;
    int32_t m_TargetDisplay;
    int32_t m_TargetEye;
    bool m_HDR;
    bool m_AllowMSAA;
    bool m_AllowDynamicResolution;
    bool m_ForceIntoRT;
    bool m_OcclusionCulling;
    float m_StereoConvergence;
    float m_StereoSeparation;

    // Run-time state
    float m_Aspect;
    bool m_ImplicitAspect;
    uint32_t m_DepthTextureMode;
    uint32_t m_EventMask;
    int32_t m_CameraType;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_LayerCullDistances[kLayerCount];
    bool m_LayerCullSpherical;
    PPtr<Shader> m_ReplacementShader;
    core::string m_ReplacementTag;
    int32_t m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    bool m_UseGlobalTransparencySort;
    bool m_UseJitteredProjectionForTransparent;
    float m_PhysicalFieldOfView;
    Vector2f m_PhysicalLensShift;
    PPtr<RenderTexture> m_CurrentTarget; // none: the back buffer
    RenderSurfaceHandle m_TargetColorBuffers[kMaxTargetBuffers];
    PPtr<RenderTexture> m_TargetColorTextures[kMaxTargetBuffers];
    int32_t m_TargetBufferCount;
    RenderSurfaceHandle m_TargetDepthBuffer;
    bool m_IsRendering;
    bool m_IsStandaloneRendering;
    bool m_IsCulling;
    bool m_RenderingStereoEyes;

    // Matrices (mutable: derived on read)
    mutable Matrix4x4f m_WorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    mutable Matrix4x4f m_NonObliqueProjectionMatrix;
    mutable Matrix4x4f m_CullingMatrix;
    Matrix4x4f m_PreviousViewProjection;
    Matrix4x4f m_CurrentViewProjection;
    Matrix4x4f m_NonJitteredProjection;
    bool m_UseNonJitteredProjection;
    mutable bool m_ProjectionDirty;
    mutable bool m_NonObliqueProjectionDirty;
    bool m_ImplicitWorldToCameraMatrix;
    bool m_ImplicitNonObliqueProjection;
    bool m_ImplicitCullingMatrix;

    CameraShadowCache m_ShadowCache;
};

// The projection of a physical camera: gate fit of the sensor to the aspect, lens shift in
// m[8] and m[9].
Matrix4x4f CalculateProjectionMatrixFromPhysicalProperties(const Vector2f& sensorSize, const Vector2f& lensShift,
    int32_t gateFitMode, float focalLength, float nearPlane, float farPlane, float aspect);
