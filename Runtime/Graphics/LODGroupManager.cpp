#include "Runtime/Graphics/LODGroupManager.h"
// Selection records, per-camera masks and fades, and the two transform passes of LOD groups.

#include <algorithm>
#include <cmath>
#include <cstring>
#include "PlatformDependent/dOvivuZivove/TimeSinceStartup.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/LODGroup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyWalks.h"
#include "Runtime/Utilities/IndexAllocator.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace LODGroupManagerDetail
{
// Manager indices are shared by every manager; the scene entries hold them in 16 bits.
IndexAllocator g_ManagerIndices(0);
LODGroupManager* g_Global = nullptr;
const char* const kPositionRotationSystemName = "kSystemLODGroupPositionRotation";
const char* const kScaleSystemName = "kSystemLODGroupScale";
constexpr uint32_t kPositionRotationKinds = 3;
constexpr uint32_t kScaleKinds = 4;
constexpr float kMinimumSize = 1e-6f;
constexpr float kMinimumFadeWidth = 1e-5f;

inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

inline float BitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline bool IsAnimated(uint32_t parameter)
{
    return parameter == LODGroupManager::kFadeAnimated || parameter == LODGroupManager::kFadeAnimatedBothWays;
}

inline uint64_t SystemBit(int32_t system) { return system >= 0 ? 1ull << system : 0; }

void CreateGlobalManager(void*)
{
    if (g_Global == nullptr)
        g_Global = KELVO_NEW(LODGroupManager, kMemRenderer)(kMemRenderer);
}

void DestroyGlobalManager(void*)
{
    if (g_Global != nullptr)
        KELVO_DELETE(g_Global, kMemRenderer);
    g_Global = nullptr;
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(LODGroupManager, &CreateGlobalManager, &DestroyGlobalManager, 1);

// The registered group of a transform's game object for this manager, or null.
LODGroup* RegisteredGroupOf(const TransformAccess& access, const dynamic_array<LODSelectionRecord>& records)
{
    Transform* transform = access.hierarchy->transforms[access.index];
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    LODGroup* group = gameObject != nullptr ? gameObject->QueryComponent<LODGroup>() : nullptr;
    if (group == nullptr)
        return nullptr;
    const uint32_t index = group->GetGroupIndex();
    return index != 0 && index < records.size() && records[index].group == group ? group : nullptr;
}
}

using namespace LODGroupManagerDetail;

LODGroupManager* GetLODGroupManagerPtr() { return g_Global; }

LODGroupManager* SetLODGroupManager(LODGroupManager* manager)
{
    LODGroupManager* previous = g_Global;
    g_Global = manager;
    return previous;
}

LODGroupManager::LODGroupManager(MemLabelId label)
    : m_Label(label), m_ManagerIndex(g_ManagerIndices.Allocate()), m_Records(label), m_CameraData(label)
{
    m_Records.push_back(LODSelectionRecord{});
    EnsureTransformSystems();
}

LODGroupManager::~LODGroupManager()
{
    for (CameraLODData* data : m_CameraData)
        KELVO_DELETE(data, m_Label);
    m_CameraData.clear();
    g_ManagerIndices.Free(m_ManagerIndex);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr(); dispatch != nullptr && dispatch == m_Dispatch)
    {
        dispatch->UnregisterSystem(m_PositionRotationSystem);
        dispatch->UnregisterSystem(m_ScaleSystem);
    }
}

void LODGroupManager::EnsureTransformSystems()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch != m_Dispatch)
    {
        // Handles of a dispatch that is gone mean nothing to its successor.
        m_PositionRotationSystem = m_ScaleSystem = -1;
        m_Dispatch = dispatch;
    }
    if (dispatch == nullptr)
        return;
    if (m_PositionRotationSystem < 0)
        m_PositionRotationSystem = dispatch->RegisterSystem(kPositionRotationSystemName, kPositionRotationKinds);
    if (m_ScaleSystem < 0)
        m_ScaleSystem = dispatch->RegisterSystem(kScaleSystemName, kScaleKinds);
}

void LODGroupManager::SetTransformInterest(Transform& transform, bool on)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const TransformAccess access = transform.GetTransformAccess();
    if (dispatch == nullptr || dispatch != m_Dispatch || access.hierarchy == nullptr)
        return;
    for (int32_t system : {m_PositionRotationSystem, m_ScaleSystem})
        if (system >= 0 && (on || dispatch->IsSystemInterested(*access.hierarchy, int32_t(access.index), system)))
            dispatch->SetSystemInterested(*access.hierarchy, int32_t(access.index), system, on);
}

// ---- records

uint32_t LODGroupManager::AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, bool registerTransform,
    float worldSize)
{
    if (m_Records.size() >= m_MaxRecordCount)
    {
        WarningStringObject("Reaching maximum allowed number of LODGroups. Skipping.", group.GetInstanceID());
        return 0;
    }
    const uint32_t index = uint32_t(m_Records.size());
    m_Records.push_back(LODSelectionRecord{});
    if (registerTransform)
    {
        EnsureTransformSystems();
        if (Transform* transform = group.GetGroupTransform())
            SetTransformInterest(*transform, true);
    }
    UpdateLODGroupParameters(index, group, worldReferencePoint, worldSize);
    for (CameraLODData* data : m_CameraData)
    {
        data->masks.push_back(0);
        data->fades.push_back(0.0f);
    }
    m_Records[index].forcedMask = 0;
    return index;
}

void LODGroupManager::RemoveLODGroup(uint32_t index)
{
    if (index == 0 || index >= m_Records.size())
        return;
    if (Transform* transform = m_Records[index].group != nullptr ? m_Records[index].group->GetGroupTransform() : nullptr)
        SetTransformInterest(*transform, false);
    const size_t last = m_Records.size() - 1;
    if (m_Records[last].group != nullptr)
        m_Records[last].group->SetGroupIndex(index);
    m_Records[index] = m_Records[last];
    m_Records.pop_back();
    for (CameraLODData* data : m_CameraData)
    {
        data->masks[index] = data->masks[last];
        data->fades[index] = data->fades[last];
        data->masks.pop_back();
        data->fades.pop_back();
    }
}

void LODGroupManager::UpdateLODGroupParameters(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint,
    float worldSize)
{
    LODSelectionRecord& record = m_Records[index];
    const uint32_t count = group.GetLODCount();
    // The record has room for kMaxLODs: a longer list (not yet cut by the consistency check)
    // must not write past it.
    const uint32_t used = std::min<uint32_t>(count, LODSelectionRecord::kMaxLODs);
    record.worldReferencePoint = worldReferencePoint;
    record.worldSize = worldSize;
    record.group = &group;
    record.lodCount = used;
    std::fill(record.distances, record.distances + LODSelectionRecord::kMaxLODs, 0.0f);
    std::fill(record.fadeParameters, record.fadeParameters + LODSelectionRecord::kMaxLODs, 0u);

    const int32_t fadeMode = group.GetFadeMode();
    int32_t bandFadeCount = 0;
    if (fadeMode == kLODFadeBandFade)
        bandFadeCount = group.IsLastLODBillboard() ? std::max<int32_t>(int32_t(count), 2) - 2 : int32_t(count) - 1;
    const bool animated = group.GetAnimateCrossFading();
    float cull = 0.0f;
    for (uint32_t i = 0; i < used; ++i)
    {
        const float height = group.GetScreenRelativeHeight(i);
        record.distances[i] = worldSize / height;
        cull = std::max(cull, record.distances[i]);
        if (!(std::fabs(worldSize) > kMinimumSize))
            continue;
        const int32_t at = int32_t(i);
        if (at < bandFadeCount)
        {
            record.fadeParameters[i] = kFadeBand;
            continue;
        }
        if (fadeMode == kLODFadeNone)
            continue;
        bool stop;
        if (animated)
        {
            record.fadeParameters[i] = at > bandFadeCount ? kFadeAnimatedBothWays : kFadeAnimated;
            stop = i >= 7;
        }
        else
        {
            stop = i > 6;
            const float width = group.GetFadeTransitionWidth(i);
            if (!stop && width > kMinimumFadeWidth)
            {
                const float previous = i == 0 ? 1.0f : group.GetScreenRelativeHeight(i - 1);
                const float band = worldSize / height - worldSize / (height + width * (previous - height));
                record.fadeParameters[i] = FloatBits(std::max(0.0f, band));
            }
        }
        if (stop)
        {
            if (group.GetRendererEntryCount(i) != 0)
                WarningStringObjectMsg(group.GetInstanceID(), "Cross-fading from LOD%d to Culled is disabled.", int(i));
            break;
        }
    }
    record.cullDistance = cull;
}

void LODGroupManager::Reserve(uint32_t n)
{
    m_Records.reserve(n);
    for (CameraLODData* data : m_CameraData)
    {
        data->masks.reserve(n);
        data->fades.reserve(n);
    }
}

void LODGroupManager::Clear()
{
    m_Records.resize_uninitialized(1);
    for (CameraLODData* data : m_CameraData)
    {
        data->masks.resize_uninitialized(1);
        data->fades.resize_uninitialized(1);
    }
}

// ---- per frame

void LODGroupManager::MovedGroupsJob(void* userData, int, const TransformAccess* accesses, const uint64_t*, int count)
{
    LODGroupManager& manager = *static_cast<LODGroupManager*>(userData);
    for (int i = 0; i < count; ++i)
    {
        LODGroup* group = RegisteredGroupOf(accesses[i], manager.m_Records);
        if (group == nullptr)
            continue;
        manager.m_Records[group->GetGroupIndex()].worldReferencePoint = TransformPointInHierarchy(
            *accesses[i].hierarchy, int32_t(accesses[i].index), group->GetLocalReferencePoint());
    }
}

void LODGroupManager::UpdateTransforms()
{
    EnsureTransformSystems();
    if (m_Dispatch == nullptr || m_PositionRotationSystem < 0 || m_ScaleSystem < 0)
        return;
    m_Dispatch->CollectChanges(SystemBit(m_PositionRotationSystem), &MovedGroupsJob, this);
    // Sizes and distances follow a scale change; few groups are rescaled, so this stays here.
    dynamic_array<TransformAccess> accesses(kMemTempAlloc);
    m_Dispatch->GetChangedTransforms(SystemBit(m_ScaleSystem), accesses);
    for (const TransformAccess& access : accesses)
    {
        LODGroup* group = RegisteredGroupOf(access, m_Records);
        if (group == nullptr)
            continue;
        Transform& transform = *access.hierarchy->transforms[access.index];
        UpdateLODGroupParameters(group->GetGroupIndex(), *group, transform.TransformPoint(group->GetLocalReferencePoint()),
            group->GetSize() * group->GetWorldSpaceScale());
    }
}

CameraLODData* LODGroupManager::FindCameraData(int32_t cameraID)
{
    for (CameraLODData* data : m_CameraData)
        if (data->cameraID == cameraID)
            return data;
    return nullptr;
}

LODMaskResult LODGroupManager::CalculateLODMasks(int32_t cameraID, const LODParameters& parameters, float deltaTime)
{
    CameraLODData* data = FindCameraData(cameraID);
    if (data == nullptr)
    {
        data = KELVO_NEW(CameraLODData, m_Label)(m_Label);
        data->cameraID = cameraID;
        data->masks.resize_initialized(m_Records.size(), 0);
        data->fades.resize_initialized(m_Records.size(), 0.0f);
        m_CameraData.push_back(data);
    }
    const double now = GetTimeSinceStartup();
    const double since = now - data->lastRefresh;
    if (since < 0.0 || since > kRefreshInterval)
    {
        data->lastRefresh = now;
        SelectLODs(*data, parameters, deltaTime);
    }
    return LODMaskResult{data->masks.data(), data->fades.data(), uint32_t(data->masks.size())};
}

void LODGroupManager::SelectLODs(CameraLODData& data, const LODParameters& parameters, float deltaTime)
{
    const float pi = 3.14159265358979323846f;
    const float height = parameters.isOrthographic ? parameters.orthoSize
                                                   : std::tan(parameters.fieldOfView / 360.0f * 2.0f * pi * 0.5f);
    const float scale = 2.0f * height / m_LODBias;
    const float step = deltaTime / m_CrossFadeDuration;
    data.fades[0] = 0.0f;
    for (size_t r = 1; r < m_Records.size(); ++r)
    {
        const LODSelectionRecord& record = m_Records[r];
        const float distance = parameters.isOrthographic ? scale
                                                         : scale * Magnitude(record.worldReferencePoint - parameters.cameraPosition);
        SelectLOD(record, m_MaximumLODLevel, data.masks[r], data.fades[r], distance, step);
    }
}

void LODGroupManager::SelectLOD(const LODSelectionRecord& record, int32_t firstLOD, uint8_t& mask, float& fade,
    float relativeDistance, float fadeStep)
{
    if (record.forcedMask != 0)
    {
        mask = record.forcedMask;
        fade = 0.0f;
        return;
    }
    const int32_t count = int32_t(record.lodCount);
    const float d = relativeDistance;
    if (count > firstLOD && record.cullDistance > d)
    {
        int32_t i = std::max(firstLOD, 0);
        while (i < count && !(record.distances[i] > d))
            ++i;
        if (i == count)
        {
            mask = 0;
            fade = 0.0f;
            return;
        }
        const uint8_t bit = uint8_t(1u << i);
        const uint32_t parameter = record.fadeParameters[i];
        if (parameter != 0 && (parameter & kFadeBand) == 0)
        {
            const float width = BitsFloat(parameter);
            const float remaining = record.distances[i] - d;
            mask = remaining < width ? uint8_t(bit | (bit << 1)) : bit;
            fade = remaining < width ? remaining / width : 0.0f;
        }
        else if (parameter == kFadeBand)
        {
            const float start = i == 0 ? record.worldSize : record.distances[i - 1];
            mask = bit;
            fade = (d - start) / (record.distances[i] - start);
        }
        else if (IsAnimated(parameter))
        {
            if (!AdvanceAnimatedCrossFade(parameter, bit, mask, fade, fadeStep))
                mask = bit, fade = 0.0f;
        }
        else
            mask = bit, fade = 0.0f;
        return;
    }
    if (count == 0 || count > 7 || !IsAnimated(record.fadeParameters[count - 1]))
    {
        mask = 0;
        fade = 0.0f;
        return;
    }
    // The last LOD fades out to, and back in from, the culled state.
    const uint8_t culled = uint8_t(1u << count);
    const uint8_t lastBit = uint8_t(culled >> 1);
    if (fadeStep <= 0.0f)
        mask = culled, fade = 0.0f;
    else if (mask == lastBit)
        mask = uint8_t(culled | lastBit), fade = 1.0f;
    else if (mask == uint8_t(culled | lastBit))
    {
        fade -= fadeStep;
        if (fade <= 0.0f)
            mask = culled, fade = 0.0f;
    }
    else
        mask = culled, fade = 0.0f;
}

bool LODGroupManager::AdvanceAnimatedCrossFade(uint32_t parameter, uint8_t bit, uint8_t& mask, float& fade, float fadeStep)
{
    if (fadeStep <= 0.0f)
        return false;
    const uint8_t previous = uint8_t(bit >> 1);
    if ((parameter & 2u) != 0)
    {
        if (mask == previous)
        {
            mask = uint8_t(bit | previous);
            fade = 1.0f;
            return true;
        }
        if (mask == uint8_t(bit | previous))
        {
            fade -= fadeStep;
            if (fade <= 0.0f)
                mask = bit, fade = 0.0f;
            return true;
        }
    }
    if (bit == 0x80)
        return false;
    const uint8_t next = uint8_t((bit << 1) & 0xFF);
    if (mask == next)
    {
        mask = uint8_t(bit | next);
        fade = 0.0f;
        return true;
    }
    if (mask == uint8_t(bit | next))
    {
        fade += fadeStep;
        if (fade >= 1.0f)
            mask = bit, fade = 0.0f;
        return true;
    }
    return false;
}

void LODGroupManager::PurgeCameraLODData()
{
    const double now = GetTimeSinceStartup();
    for (size_t i = 0; i < m_CameraData.size();)
    {
        if (now - m_CameraData[i]->lastRefresh > double(m_CrossFadeDuration))
        {
            KELVO_DELETE(m_CameraData[i], m_Label);
            m_CameraData[i] = m_CameraData.back();
            m_CameraData.pop_back();
        }
        else
            ++i;
    }
}

void LODGroupManager::RemoveCameraLODData(int32_t cameraID)
{
    for (size_t i = 0; i < m_CameraData.size(); ++i)
    {
        if (m_CameraData[i]->cameraID != cameraID)
            continue;
        KELVO_DELETE(m_CameraData[i], m_Label);
        m_CameraData[i] = m_CameraData.back();
        m_CameraData.pop_back();
        return;
    }
}

float CalculateLODFade(uint8_t membership, uint8_t active, float fade)
{
    const int bits = __builtin_popcount(active);
    if (bits == 1)
        return fade < 0.0f ? 0.0f : -fade; // a band fade is passed on negated
    if ((active & ~membership) == 0 || bits >= 3)
        return 0.0f;
    const float f = fade <= 0.5f ? std::clamp(fade, 0.001f, 0.499f) : std::clamp(fade, 0.501f, 0.999f);
    return ((membership >> 1) & active) != 0 ? 1.0f - f : f;
}
