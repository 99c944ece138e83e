#pragma once
// Scene node culling: turns each of the six node lists a camera culls (static and dynamic
// scene nodes, the scene's and the camera's intermediate renderers, the terrain's two lists)
// into the indices of its visible nodes, in jobs over blocks of nodes, by a fixed chain of
// tests: per-node visibility (layer, scene, renderer present, removal, LOD), the view
// frustum or the occlusion test, the per-layer cull distances and an optional custom filter.
// The node tests are shared with shadow-caster culling.
//
// Inputs are read-only while the jobs run (the renderer scene queues its changes meanwhile);
// block jobs of one list write disjoint ranges of its output, and the list's combine step
// alone compacts it.

#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Utilities/dynamic_array.h"

class CullingOutput;
struct SceneNode;

constexpr int kSceneNodeListCount = 6;
constexpr int kMaxCullingPlaneCount = 12;
constexpr int kSceneCullingMinimumBlock = 256;

enum SceneNodeListIndex : int32_t
{
    kSceneNodeListStatic = 0,
    kSceneNodeListDynamic = 1,
    kSceneNodeListSceneIntermediate = 2,
    kSceneNodeListCameraIntermediate = 3,
    kSceneNodeListTerrainFirst = 4,
    kSceneNodeListTerrainSecond = 5,
};

enum LayerCullMode : int32_t
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

// May shorten the survivor list (indices into nodes and bounds) in place.
typedef void (*SceneCullingFilter)(const SceneNode* nodes, const AABB* bounds, int32_t* indices, int32_t& count,
    void* userData);

// The occlusion kit's box visibility test, as culling sees it. Implementations run on jobs.
class SceneCullingOcclusion
{
public:
    virtual ~SceneCullingOcclusion() = default;
    // Keeps, in order, the indices whose bounds the occlusion data shows as visible.
    virtual void CullBoxes(const AABB* bounds, int32_t* indices, int32_t& count) const = 0;
};

struct SceneCullingContext
{
    uint32_t cullingMask = 0xFFFFFFFFu; // one bit per layer
    uint64_t sceneCullingMask = ~0ull;
    Plane planes[kMaxCullingPlaneCount];
    int32_t planeCount = 0;
    float layerCullDistances[32] = {};
    int32_t layerCullMode = kLayerCullNone;
    Vector3f planarCullNormal;
    Vector3f cameraPosition;
    // Per LOD data set, the active-LOD byte of each LOD group; null without LOD data.
    const uint8_t* const* lodActiveMasks = nullptr;
    SceneCullingFilter customFilter = nullptr;
    void* customFilterUserData = nullptr;
};

struct SceneNodeList
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    int32_t count = 0;
};

struct SceneCullingParameters
{
    SceneNodeList lists[kSceneNodeListCount];
    // With occlusion: list 0's output already holds the static nodes the occlusion query
    // found visible; the other lists go through `occlusion`.
    bool useOcclusion = false;
    const SceneCullingOcclusion* occlusion = nullptr;
};

// ---- the node tests
// Layer in the culling mask, a scene bit shared, a renderer, no removal pending, and no LOD
// group or an active LOD of the node's.
bool IsSceneNodeVisible(const SceneNode& node, const SceneCullingContext& context);
// Spherical: within the layer's distance (0: no limit); planar: not wholly behind the plane.
bool IsWithinLayerCullDistance(const AABB& bounds, const SceneNode& node, const SceneCullingContext& context);
// No plane has the whole box on its negative side.
bool IsInsideFrustum(const AABB& bounds, const Plane* planes, int32_t planeCount);
int32_t CountNonEmptyNodeLists(const SceneNodeList (&lists)[kSceneNodeListCount]);
// min(ceil(count / 256), 2 x workers + 2, 16) blocks, 1 without workers.
int32_t GetSceneCullingBlockCount(int32_t nodeCount);

// Schedules the culling of every non-empty list into output.visibleNodes and combines the
// lists' fences into `fence`. The parameters and context must outlive the fence; the
// output's lists are sized here.
void ScheduleSceneNodeCulling(JobFence& fence, CullingOutput& output, const SceneCullingParameters& parameters,
    const SceneCullingContext& context);
