#include "Runtime/Graphics/RendererTypeCallbacks.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace RendererTypeCallbacksDetail
{
const char* const kRendererTypeNames[kRendererTypeCount] = {"Unknown", "MeshRenderer", "SkinnedMeshRenderer",
    "SpriteRenderer", "TilemapRenderer", "TrailRenderer", "LineRenderer", "ParticleSystemRenderer", "BillboardRenderer",
    "VFXRenderer", "SpriteMask", "SpriteShapeRenderer", "IntermediateRenderer", "QuadTreeBatchedNodeRenderer"};

RendererTypeCallbacks* g_RendererTypeCallbacks = nullptr;

inline uint64_t SystemBit(int32_t system) { return system >= 0 ? 1ull << system : 0; }
}

using namespace RendererTypeCallbacksDetail;

const char* GetRendererTypeName(int32_t type)
{
    return type >= 0 && type < kRendererTypeCount ? kRendererTypeNames[type] : nullptr;
}

RendererTypeCallbacks::RendererTypeCallbacks(TransformChangeDispatch& dispatch) : m_Dispatch(dispatch) {}

RendererTypeCallbacks::~RendererTypeCallbacks()
{
    for (Entry& entry : m_Entries)
        if (entry.registered)
            m_Dispatch.UnregisterSystem(entry.system);
}

bool RendererTypeCallbacks::Register(int32_t type, uint64_t extraMask, RendererUpdateCallback update,
    RendererCreateBatchJobData createBatch, RendererCreateSingleJobData createSingle, RendererFinishCallback finish)
{
    if (type < 0 || type >= kRendererTypeCount)
    {
        ErrorStringMsg("Renderer type %d is out of range", type);
        return false;
    }
    Entry& entry = m_Entries[type];
    if (entry.registered)
    {
        ErrorStringMsg("Renderer type %s is already registered", kRendererTypeNames[type]);
        return false;
    }
    const int32_t system = m_Dispatch.RegisterSystem(kRendererTypeNames[type], kRendererChangeKinds);
    if (system < 0)
        return false;
    entry.registered = true;
    entry.system = system;
    entry.interestMask = extraMask | SystemBit(system);
    entry.update = update;
    entry.createBatch = createBatch;
    entry.createSingle = createSingle;
    entry.finish = finish;
    m_RendererSystemMask = m_Dispatch.GetSystemsForKinds(kRendererSystemKind);
    return true;
}

void RendererTypeCallbacks::SetExtraCallback(int32_t type, RendererExtraCallback callback)
{
    if (type >= 0 && type < kRendererTypeCount)
        m_Entries[type].extra = callback;
}

void RendererTypeCallbacks::InvokeExtraCallbacks(void* context)
{
    for (const Entry& entry : m_Entries)
        if (entry.extra != nullptr)
            entry.extra(context, m_Context);
}

bool RendererTypeCallbacks::IsRegistered(int32_t type) const
{
    return type >= 0 && type < kRendererTypeCount && m_Entries[type].registered;
}

int32_t RendererTypeCallbacks::GetSystem(int32_t type) const { return IsRegistered(type) ? m_Entries[type].system : -1; }

uint64_t RendererTypeCallbacks::GetInterestMask(int32_t type) const
{
    return IsRegistered(type) ? m_Entries[type].interestMask : 0;
}

RendererTypeJobData* RendererTypeCallbacks::CreateBatchJobData(const Entry& entry, void* context)
{
    RendererTypeJobData* jobData = entry.createBatch(context, kRendererJobDataForJobs);
    jobData->context = m_Context;
    jobData->systemBit = SystemBit(entry.system);
    return jobData;
}

void RendererTypeCallbacks::CollectAndUpdate(const Entry& entry, RendererTypeJobData* jobData)
{
    m_Dispatch.CollectChanges(entry.interestMask, entry.update, jobData);
}

void RendererTypeCallbacks::ProcessAllChanges(void* context)
{
    RendererTypeJobData* jobData[kRendererTypeCount] = {};
    for (int i = 0; i < kRendererTypeCount; ++i)
        if (m_Entries[i].registered)
            jobData[i] = CreateBatchJobData(m_Entries[i], context);
    for (int i = 0; i < kRendererTypeCount; ++i)
        if (m_Entries[i].registered)
            CollectAndUpdate(m_Entries[i], jobData[i]);
    for (int i = 0; i < kRendererTypeCount; ++i)
        if (m_Entries[i].registered)
            m_Entries[i].finish(jobData[i], kRendererJobDataForJobs);
}

void RendererTypeCallbacks::ProcessChanges(void* context, int32_t type)
{
    if (!IsRegistered(type))
        return;
    const Entry& entry = m_Entries[type];
    RendererTypeJobData* jobData = CreateBatchJobData(entry, context);
    CollectAndUpdate(entry, jobData);
    entry.finish(jobData, kRendererJobDataForJobs);
}

const RendererTypeCallbacks::Entry* RendererTypeCallbacks::EntryOf(const IRendererTypeMember& renderer) const
{
    const int32_t type = renderer.GetRendererTypeIndex();
    return type >= 0 && type < kRendererTypeCount ? &m_Entries[type] : nullptr;
}

bool RendererTypeCallbacks::IsUpToDate(IRendererTypeMember& renderer) const
{
    const Entry* entry = EntryOf(renderer);
    if (entry == nullptr || entry->system < 0)
        return false;
    const TransformAccess access = renderer.GetRendererTransform().GetTransformAccess();
    return m_Dispatch.IsSystemInterested(*access.hierarchy, access.index, entry->system) &&
        (access.hierarchy->changedMasks[access.index] & entry->interestMask) == 0;
}

void RendererTypeCallbacks::UpdateSingleRenderer(IRendererTypeMember& renderer, void* context)
{
    if (IsUpToDate(renderer))
        return;
    const Entry* entry = EntryOf(renderer);
    if (entry == nullptr || entry->createSingle == nullptr || entry->update == nullptr)
        return;
    RendererTypeJobData* jobData = entry->createSingle(context, renderer, kRendererJobDataForJobs);
    jobData->context = m_Context;
    jobData->systemBit = SystemBit(entry->system);
    if (renderer.GetRendererSceneHandle() == -1)
        jobData->renderer = nullptr;

    const TransformAccess access = renderer.GetRendererTransform().GetTransformAccess();
    uint64_t& pending = access.hierarchy->changedMasks[access.index];
    const uint64_t changed = (pending & entry->interestMask) | jobData->systemBit;
    pending &= ~entry->interestMask;
    entry->update(jobData, 0, &access, &changed, 1);
    entry->finish(jobData, kRendererJobDataForJobs);
}

void RendererTypeCallbacks::MarkTransformChanged(IRendererTypeMember& renderer)
{
    const TransformAccess access = renderer.GetRendererTransform().GetTransformAccess();
    MarkTransformChanges(*access.hierarchy, static_cast<int32_t>(access.index), m_RendererSystemMask, 0);
    m_Dispatch.QueueHierarchy(*access.hierarchy);
}

void RendererTypeCallbacks::AddRenderer(IRendererTypeMember& renderer)
{
    const Entry* entry = EntryOf(renderer);
    if (entry == nullptr || entry->system < 0)
        return;
    const TransformAccess access = renderer.GetRendererTransform().GetTransformAccess();
    m_Dispatch.SetSystemInterested(*access.hierarchy, static_cast<int32_t>(access.index), entry->system, true);
    MarkTransformChanged(renderer);
}

void RendererTypeCallbacks::RemoveRenderer(IRendererTypeMember& renderer)
{
    const Entry* entry = EntryOf(renderer);
    if (entry == nullptr || entry->system < 0)
        return;
    const TransformAccess access = renderer.GetRendererTransform().GetTransformAccess();
    m_Dispatch.SetSystemInterested(*access.hierarchy, static_cast<int32_t>(access.index), entry->system, false);
}

RendererTypeCallbacks* GetRendererTypeCallbacksPtr() { return g_RendererTypeCallbacks; }
void SetRendererTypeCallbacks(RendererTypeCallbacks* table) { g_RendererTypeCallbacks = table; }
