#pragma once
// The camera's render-loop object and the entry points the camera calls to run its rendering
// path: the render object lists built from the culling results' render nodes (opaque and
// transparent, with their sort distances), the path dispatch, and the steps every path shares
// after it (skybox, opaque image effects, the transparent queue, the camera matrices).
//
// The loops read the camera through RenderLoopCamera: the camera's values and the camera
// operations they call (set-up, clear, skybox, events, image effects). A render loop without
// its own RenderLoopCamera reads the Camera it belongs to.
//
// DoRenderLoop runs on the rendering (main) thread; the context and the scene it holds are
// reference counted atomically because render jobs release them on other threads.

#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class CameraShadowCache;
class CullingOutput;
class MonoBehaviour;
class RenderNodeQueue;
class Shader;
class ShaderPassContext;
class SharedRendererScene;
struct RenderLoopContext;
struct RenderNode;
typedef ShaderPassContext GlobalShaderState;

// One registered image effect: a script behaviour that answers the image-effect message.
struct ImageEffectEntry
{
    MonoBehaviour* behaviour = nullptr;
    bool transformsToLDR = false;
};

using ImageEffectList = dynamic_array<ImageEffectEntry>;

// Camera events the loops fire.
enum RenderLoopCameraEvent : int32_t
{
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
};

// What the render loops read of a camera and the camera operations they call.
class RenderLoopCamera
{
public:
    virtual ~RenderLoopCamera() = default;

    virtual Matrix4x4f GetViewMatrix() const = 0;
    // The projection, or with `jittered` false its non-jittered form.
    virtual Matrix4x4f GetProjectionMatrix(bool jittered) const = 0;
    virtual Vector3f GetPosition() const = 0;
    virtual RectInt GetRenderRectangle() const = 0;
    virtual int32_t GetCameraType() const = 0;
    virtual bool GetOrthographic() const = 0;
    // The transparency sort mode (0 default, 1 perspective, 2 orthographic, 3 custom axis) and
    // axis: the graphics settings' when the camera follows them, else its own.
    virtual int32_t GetTransparencySortMode() const = 0;
    virtual Vector3f GetTransparencySortAxis() const = 0;
    // The replacement shader and its tag id (0: no tag); null without replacement.
    virtual Shader* GetReplacementShader() const { return nullptr; }
    virtual int32_t GetReplacementTag() const { return 0; }
    virtual uint32_t GetDepthTextureMode() const { return 0; }
    virtual bool GetClearsWithSkybox() const { return false; }
    virtual bool GetUseJitteredProjectionForTransparent() const { return true; }
    virtual bool GetRendersStereo() const { return false; }

    // ---- camera operations
    // Binds the camera's target and matrices again (set-up flags 4 or 36).
    virtual void SetupRender(GlobalShaderState& state, int32_t flags) = 0;
    virtual void Clear(GlobalShaderState& state) = 0;
    virtual void RenderSkybox() = 0;
    virtual void FireCameraEvent(int32_t event, GlobalShaderState& state) = 0;
    // The camera stack's image effects (opaque-only ones, or all); their result becomes the
    // camera's current target. Nothing without image effects.
    virtual void RenderImageEffects(bool opaqueOnly) = 0;
};

// One per camera, created with it; the two image-effect lists persist with the camera.
struct RenderLoop
{
    explicit RenderLoop(Camera& camera);
    // A loop that reads its camera only through the view (no Camera object).
    explicit RenderLoop(RenderLoopCamera& view);

    Camera* camera;
    RenderLoopContext* context = nullptr; // the render in progress; null between renders
    ImageEffectList opaqueImageEffects;   // run after the opaque objects
    ImageEffectList finalImageEffects;    // run at the end of the camera's render
    // The camera as the loops read it; null: the camera itself.
    RenderLoopCamera* cameraView = nullptr;
};

RenderLoop* CreateRenderLoop(Camera& camera);
void DeleteRenderLoop(RenderLoop* loop);

// ---- render object records

struct RenderObjectData
{
    Shader* shader;
    uint32_t materialSortKey;
    uint32_t nodeIndex;
    int16_t queue;
    uint16_t subMeshIndex;
    int16_t subShaderIndex; // -1 until a loop chooses it (without replacement)
    int32_t rendererPriority;
    uint16_t materialSlot; // material index << 1
    float distance; // larger is nearer
    float viewDepth;
    uint32_t instancingKey;
    uint32_t sortingKey;
    uint32_t sortingGroupKey;
};
typedef dynamic_array<RenderObjectData> RenderObjectList;

constexpr int32_t kLastOpaqueRenderQueue = 2500;
// Queues at or above this are the overlay end of the transparent range.
constexpr int32_t kRenderQueueEnd = 5000;

// Transparency sort modes.
enum TransparencySortMode : int32_t
{
    kTransparencySortDefault = 0,
    kTransparencySortPerspective = 1,
    kTransparencySortOrthographic = 2,
    kTransparencySortCustomAxis = 3,
};

// Shared by the loops of one camera render, their jobs and scratches.
struct RenderLoopContext
{
    explicit RenderLoopContext(MemLabelId memoryLabel);

    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    RenderLoopCamera* camera = nullptr;
    CameraShadowCache* shadowCache = nullptr;
    Matrix4x4f viewMatrix;
    RectInt renderRect;
    Vector3f cameraPosition;
    Vector3f sortAxis;
    int32_t cameraType = 0;
    int32_t sortMode = kTransparencySortPerspective;
    bool replacementInUse = false;
    int32_t renderingPath = 1;
    int32_t stereoMode = 0;
    // The scene whose node queue the lists index (one reference held).
    SharedRendererScene* scene = nullptr;
    RenderNodeQueue* nodeQueue = nullptr;
    const RenderNode* nodes = nullptr;
    RenderObjectList opaque;
    RenderObjectList transparent;
    RenderLoopContext** holder = nullptr;
};

// Allocates the context (count 1) over the scene's node queue (one scene reference taken)
// and stores it through `out`, which the last release clears.
void CreateRenderLoopContext(RenderLoopCamera& camera, SharedRendererScene& scene, RenderLoopContext** out);
void AddRenderLoopContextReference(RenderLoopContext& context);
// Drops one reference; the last frees the lists, drops the scene and clears the holder.
void ReleaseRenderLoopContext(RenderLoopContext* context);

void SetupRenderLoopCamera(RenderLoopContext& context, bool replacementInUse);
// The sort distance (larger: nearer) and view depth of a point; NaN results become 0 so that
// the orders stay consistent.
void CalculateSortDistance(const RenderLoopContext& context, const Vector3f& point, float& distance, float& viewZ,
    float fudge);
// Appends one record per material slot of each drawable node to the context's lists.
void BuildRenderObjectLists(RenderLoopContext& context);

// The opaque orders of the deferred paths: true when a draws before b.
bool CompareRenderObjectsOpaque(const RenderObjectData& a, const RenderObjectData& b, const RenderNode* nodes,
    bool coarseDistance);
bool CompareRenderObjectsOpaqueTieBreak(const RenderObjectData& a, const RenderObjectData& b, const RenderNode* nodes,
    bool coarseDistance);
// Whether the coarse distance step applies on this device: off on GPUs where distance sorting
// of opaque objects buys nothing (the device layer says so at start-up).
bool UseCoarseDistanceOrder();
void SetRenderLoopNoDistanceSort(bool noDistanceSort);

// Runs the rendering path over the culling results: deferred shading (3), deferred lighting (2)
// or forward (anything else), then the steps every path shares.
void DoRenderLoop(RenderLoop& loop, int32_t renderingPath, CullingOutput& cullResults, CameraShadowCache& shadowCache);

// Runs the camera's opaque-only or final image effects (camera events 12/13 or 18/19).
void RenderImageEffectsOpaque(RenderLoop& loop, bool opaqueOnly);

void SetCameraMatricesForRender(RenderLoopCamera& camera, bool jittered);
// The fallback objects of a deferred path through the forward loop (fog off on path 3).
void RenderCameraFallbackObjects(int32_t renderingPath, RenderLoopContext& context, CullingOutput& cullResults,
    RenderObjectList& fallback);
