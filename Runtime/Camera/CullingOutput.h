#pragma once
// CullingOutput: what the culling of one camera render produces and the camera reads
// afterwards: the fences of the culling jobs, their work buffers, the visible renderers
// by renderer kind, the shadow-casting lights with their own visible sets, occlusion and
// terrain handles and references to shared scene data. This file owns the container's
// lifetime (construction, waiting, copying shared references, destruction) and the
// dispatch of visible renderers to the callbacks each renderer kind registers in the
// global callback record; filling the container is the culling's business.
//
// Threads: culling jobs write the container on workers; the main thread reads it only
// after SyncFences (or the fence of the part it reads). Shared references count
// atomically.

#include <cstdint>
#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/SharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;
class Camera;
class Shader;
class SharedRendererScene;
struct SceneNode;
struct OcclusionCullingData;
struct TerrainCullingData;

// The terrain module's release of its culling handle; installed through SetITerrainManager.
class ITerrainManager
{
public:
    virtual ~ITerrainManager() = default;
    virtual void ReleaseCullingHandle(TerrainCullingData* handle) = 0;
};

// Scene data shared between culling results (and their copies): freed with its own
// label when the last reference goes.
class SharedCullingObject : public ThreadSharedObject<SharedCullingObject>
{
public:
    explicit SharedCullingObject(MemLabelId label) : ThreadSharedObject<SharedCullingObject>(label) {}
};

// The viewer every visible-renderer callback receives. Cameras and light shadow views
// fill it (their own classes build it); the unnamed values are theirs to interpret.
struct CullingViewInfo
{
    enum ViewerKind : int32_t
    {
        kViewerCamera = 0,
        kViewerLightShadow = 1,
    };

    int32_t viewerKind = kViewerCamera;
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Matrix4x4f worldToClip;
    Quaternionf viewerRotation;
    float lodParameters[2] = {0.0f, 0.0f};
    float lodBias = 0.0f;
    int32_t viewerValues[2] = {0, 0};
    float farPlane = 0.0f;
    uint8_t viewerFlag = 0;
    uint8_t isLight = 0; // 0 for a camera, 1 for a light's shadow view

    // The view of one camera render (view: the view matrix of this render): camera type in
    // viewerValues[0], the frustum width at the far plane and the near plane in lodParameters,
    // the far plane, the culling matrix as worldToClip, orthographic in viewerFlag.
    static CullingViewInfo FromCamera(const Camera& camera, const Matrix4x4f& view);
};

// ---- visible-renderer callbacks

constexpr int kVisibleRendererKindCount = GlobalCallbacks::kVisibleRendererKindCount;
// Kind of a renderer type number: its low 6 bits.
inline int GetRendererKind(int32_t rendererType)
{
    return rendererType & 63;
}
// The global list of one kind (0..13).
VisibleRendererCallbackList& GetVisibleRendererCallbacks(int kind);

// Calls every callback of the list once with (user data when registered with it,
// renderers, count, view). A callback may unregister itself or others meanwhile: the
// remaining ones are still called in order and the list is compacted afterwards.
void DispatchRendererKind(VisibleRendererCallbackList& callbacks, BaseRenderer* const* renderers, int count, const CullingViewInfo& view);
// For every kind whose list of renderers is not empty, that kind's callbacks.
void DispatchVisibleRenderers(const dynamic_array<BaseRenderer*> (&renderersByKind)[kVisibleRendererKindCount], const CullingViewInfo& view);

// ---- the container

class CullingOutput
{
public:
    static constexpr int kMainFenceCount = 4;
    static constexpr int kWorkBufferCount = 6;
    static constexpr int kFurtherFenceCount = 2;

    // Shadow-casting light: its own work buffers (TempJobAlloc), fence and occlusion data.
    struct LightEntry
    {
        void* workBuffers[kWorkBufferCount] = {};
        JobFence fence;
        OcclusionCullingData* occlusionData = nullptr;
    };

    // Every fence empty, every pointer null, every array empty, the two flags true and the
    // shadow distance -1.
    CullingOutput();
    // Waits for the culling jobs, then releases shared data, occlusion and terrain
    // handles and frees every buffer.
    ~CullingOutput();
    CullingOutput(const CullingOutput&) = delete;
    CullingOutput& operator=(const CullingOutput&) = delete;

    // ---- waiting
    // Waits for and clears every non-empty fence: main fences 1, 0, 3 (the last), 2 and
    // then the further fences and the light fences.
    void SyncFences();

    // ---- shared references
    // to takes from's shared references (each retained once more) and its flags.
    static void CopySharedReferences(const CullingOutput& from, CullingOutput& to);
    // Releases every reference of the array and empties it.
    static void ReleaseSharedReferences(dynamic_array<SharedCullingObject*>& references);

    // ---- filled by the culling (public: the camera code writes them)
    JobFence mainFences[kMainFenceCount];
    void* workBuffers[kWorkBufferCount]; // TempJobAlloc, owned
    OcclusionCullingData* occlusionData; // released through IUmbra
    dynamic_array<BaseRenderer*> visibleByKind[kVisibleRendererKindCount];
    dynamic_array<SharedCullingObject*> sharedReferences; // each holds one reference
    bool useSharedFlags[2];
    dynamic_array<LightEntry> lights;
    JobFence furtherFences[kFurtherFenceCount];
    JobFence finalFence;
    TerrainCullingData* terrainCulling; // released through ITerrainManager
    void* extraBuffer; // TempJobAlloc, owned
    SharedCullingObject* sharedCullingData; // one reference, or null
    bool enabledFlags[2];
    float shadowDistance;
    // Per scene node list (SceneCulling.h), the indices of its visible nodes.
    static constexpr int kSceneNodeListCount = 6;
    dynamic_array<int32_t> visibleNodes[kSceneNodeListCount];
    // Visible renderers whose game objects receive "OnWillRenderObject".
    dynamic_array<BaseRenderer*> willRenderRenderers;

    // ---- what a camera's culling decided (Camera::PerformCulling); the render reads it
    bool isValid = false; // culled completely: nothing renders from results that are not
    uint32_t requestFlags = 0; // Camera::CullingRequestFlags of the culling
    int32_t renderingPath = 1; // the camera's actual rendering path
    bool cullLights = false;
    bool cullReflectionProbes = false;
    bool stereo = false;
    bool useShadowMask = false;
    Shader* replacementShader = nullptr; // none: no replacement
    int32_t replacementTag = 0; // shader tag id of the replacement
    // The culling inputs; they live as long as the culling jobs that read them.
    SceneCullingContext sceneCulling;
    SceneCullingParameters sceneNodes;
    // The node arrays the visible node lists index (the culled scene lists); null: none.
    const SceneNode* visibleNodeSources[kSceneNodeListCount] = {};
    // What the render loops draw from, built on first request (one reference held).
    SharedRendererScene* rendererScene = nullptr;
};
