#pragma once
// LODGroupManager: one compact selection record per registered LOD group and, per camera, the
// active LOD masks and fade values computed from them once a frame. Record 0 is reserved
// (group index 0 means "no group"); records stay dense because a removal moves the last record
// into the freed slot, and every camera's arrays mirror the record order so that culling
// indexes masks and fades by group index.
//
// Masks: bit i set shows LOD i; 0 shows nothing. During a transition two adjacent bits are set
// and the fade tells how far it went (1 shows the nearer LOD fully, 0 the farther one). A bit
// equal to the LOD count stands for "culled" (possible with at most 7 LODs).
//
// Fade parameter of a LOD (32 bits per LOD in the record):
// | value            | meaning                                                               |
// |------------------|-----------------------------------------------------------------------|
// | 0                | no fade                                                               |
// | positive float w | distance cross-fade over a band of width w ending at the LOD distance |
// | -0 (0x80000000)  | band fade: the fade runs through the whole distance band of the LOD   |
// | 0x80000001       | animated cross-fade, changes from LOD i+1 to i only                   |
// | 0x80000003       | animated cross-fade, changes from LOD i+1 to i and from i-1 to i      |
//
// Threads: main thread, except the reference-point job of UpdateTransforms (each item writes
// only its own record's point).

#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class LODGroup;
class Transform;
class TransformChangeDispatch;
struct TransformAccess;

// How a group moves between adjacent LODs. The values are stored.
enum LODFadeMode : int32_t
{
    kLODFadeNone = 0,
    kLODFadeCrossFade = 1,
    kLODFadeBandFade = 2, // the fade runs through each LOD's whole distance band
};

// What the camera hands to the selection.
struct LODParameters
{
    bool isOrthographic = false;
    Vector3f cameraPosition = Vector3f(0, 0, 0);
    float fieldOfView = 60.0f; // vertical, degrees
    float orthoSize = 5.0f;
};

struct LODSelectionRecord
{
    static constexpr int kMaxLODs = 8;

    Vector3f worldReferencePoint;
    float worldSize;
    float cullDistance; // the largest LOD distance
    uint32_t lodCount;
    float distances[kMaxLODs]; // world size / screen-relative height
    uint32_t fadeParameters[kMaxLODs]; // bit patterns of the table above
    LODGroup* group;
    uint8_t forcedMask; // non-zero: the active mask is forced to it, with fade 0
};

// One camera's selection state; the arrays have one entry per record.
struct CameraLODData
{
    explicit CameraLODData(MemLabelId label) : masks(label), fades(label) {}
    int32_t cameraID = 0;
    double lastRefresh = 0.0; // seconds since start-up
    dynamic_array<uint8_t> masks;
    dynamic_array<float> fades;
};

struct LODMaskResult
{
    const uint8_t* masks;
    const float* fades;
    uint32_t count;
};

class LODGroupManager
{
public:
    static constexpr uint32_t kFadeBand = 0x80000000u;
    static constexpr uint32_t kFadeAnimated = 0x80000001u;
    static constexpr uint32_t kFadeAnimatedBothWays = 0x80000003u;
    // The group index has 28 bits in the renderer scene entries.
    static constexpr uint32_t kMaxRecordCount = 0x10000000u;
    // A camera's masks are recomputed at most once per this many seconds.
    static constexpr double kRefreshInterval = 0.001;

    // Takes a manager index from the shared allocator (the first manager made gets 0).
    explicit LODGroupManager(MemLabelId label = kMemRenderer);
    // Destroys the camera data, returns the index and unregisters the transform systems.
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    // ---- records
    // The new record's index; 0 (logged "Reaching maximum allowed number of LODGroups.
    // Skipping.") when the record count reached the limit. registerTransform makes the group's
    // transform interesting to both LOD transform systems.
    uint32_t AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, bool registerTransform,
        float worldSize);
    // Moves the last record into the slot (telling its group) and shrinks every camera's arrays.
    void RemoveLODGroup(uint32_t index);
    // Fills the record from the group; never more than kMaxLODs distances. Logs "Cross-fading
    // from LOD%d to Culled is disabled." for a cross-fade configured on LOD 7 with renderers.
    void UpdateLODGroupParameters(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint,
        float worldSize);
    uint32_t GetRecordCount() const { return uint32_t(m_Records.size()); }
    const LODSelectionRecord& GetRecord(uint32_t index) const { return m_Records[index]; }
    void SetForcedMask(uint32_t index, uint8_t mask) { m_Records[index].forcedMask = mask; }
    // Capacity for n records and n entries in every camera's arrays.
    void Reserve(uint32_t n);
    // Keeps record 0 and entry 0 of every camera's arrays.
    void Clear();

    // ---- per frame
    // Reference points of moved groups (a job), then the records of rescaled groups.
    void UpdateTransforms();
    // The camera's masks and fades (created on first use); recomputed unless they were
    // computed less than kRefreshInterval ago.
    LODMaskResult CalculateLODMasks(int32_t cameraID, const LODParameters& parameters, float deltaTime);
    // Drops the data of cameras not refreshed for longer than the cross-fade duration.
    void PurgeCameraLODData();
    void RemoveCameraLODData(int32_t cameraID);
    uint32_t GetCameraDataCount() const { return uint32_t(m_CameraData.size()); }

    // ---- settings
    uint32_t GetManagerIndex() const { return m_ManagerIndex; }
    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int32_t level) { m_MaximumLODLevel = level; }
    float GetCrossFadeDuration() const { return m_CrossFadeDuration; }
    void SetCrossFadeDuration(float seconds) { m_CrossFadeDuration = seconds; }

    // ---- selection steps (see the table above for parameters)
    static void SelectLOD(const LODSelectionRecord& record, int32_t firstLOD, uint8_t& mask, float& fade,
        float relativeDistance, float fadeStep);
    // Advances an animated transition towards the LOD whose bit is `bit`; false when it did
    // not handle the state.
    static bool AdvanceAnimatedCrossFade(uint32_t parameter, uint8_t bit, uint8_t& mask, float& fade, float fadeStep);

    // ---- transform systems (-1 when not registered)
    int32_t GetPositionRotationSystem() const { return m_PositionRotationSystem; }
    int32_t GetScaleSystem() const { return m_ScaleSystem; }

    // ---- for tests: the record count at which AddLODGroup refuses
    void SetMaxRecordCountForTests(uint32_t count) { m_MaxRecordCount = count; }

private:
    CameraLODData* FindCameraData(int32_t cameraID);
    void SelectLODs(CameraLODData& data, const LODParameters& parameters, float deltaTime);
    void EnsureTransformSystems();
    void SetTransformInterest(Transform& transform, bool on);
    static void MovedGroupsJob(void* userData, int jobIndex, const TransformAccess* accesses,
        const uint64_t* changed, int count);

    MemLabelId m_Label;
    uint32_t m_ManagerIndex;
    dynamic_array<LODSelectionRecord> m_Records;
    dynamic_array<CameraLODData*> m_CameraData; // owned, allocated under m_Label
    float m_LODBias = 1.0f;
    int32_t m_MaximumLODLevel = 0;
    float m_CrossFadeDuration = 0.5f;
    uint32_t m_MaxRecordCount = kMaxRecordCount;
    TransformChangeDispatch* m_Dispatch = nullptr; // the dispatch the two systems belong to
    int32_t m_PositionRotationSystem = -1;
    int32_t m_ScaleSystem = -1;
};

// The per-renderer fade of a render node: membership a, active mask b, fade x.
float CalculateLODFade(uint8_t membership, uint8_t active, float fade);

// The global manager (made at start-up, order 1); null outside that time.
LODGroupManager* GetLODGroupManagerPtr();
// Installs another (tests); returns the previous one. The caller owns both.
LODGroupManager* SetLODGroupManager(LODGroupManager* manager);
