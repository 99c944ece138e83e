#include "occlusion/UmbraModule.h"

#include <algorithm>
#include <cstring>
#include <new>
#include "Platform/OcclusionKit/OcclusionKit.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

namespace UmbraModuleDetail
{
bool g_Created = false;

// The pieces CreateVisibility allocates, in one record so that they are freed together.
struct VisibilityRecord
{
    OcclusionKit::Visibility visibility;
    OcclusionKit::IndexList objects;
    OcclusionKit::IndexList clusters;
};

void HookIntoModule(void*)
{
    SetModuleLifecycleHooks("Umbra", &CreateUmbraModule, &DestroyUmbraModule);
}

void LeaveModule(void*)
{
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(UmbraModuleHooks, &HookIntoModule, &LeaveModule, 0);

bool IsCubeVisible(const uint8_t* buffer, const float* center, float extent)
{
    const float low[3] = {center[0] - extent, center[1] - extent, center[2] - extent};
    const float high[3] = {center[0] + extent, center[1] + extent, center[2] + extent};
    return OcclusionKit::IsBoxVisible(buffer, low, high);
}

void AddUnion(OcclusionKit::IndexList& target, const OcclusionKit::IndexList& other)
{
    for (int32_t i = 0; i < other.count && target.count < target.capacity; ++i)
        if (std::find(target.entries, target.entries + target.count, other.entries[i]) == target.entries + target.count)
            target.entries[target.count++] = other.entries[i];
}
}

void CreateUmbraModule()
{
    if (UmbraModuleDetail::g_Created)
        return;
    UmbraModuleDetail::g_Created = true;
    SetIUmbra(new (KELVO_MALLOC_ALIGNED(kMemCulling, sizeof(UmbraModule), 16)) UmbraModule);
}

void DestroyUmbraModule()
{
    if (!UmbraModuleDetail::g_Created)
        return;
    UmbraModuleDetail::g_Created = false;
    IUmbra* module = GetIUmbra();
    SetIUmbra(nullptr);
    if (module != nullptr)
    {
        module->~IUmbra();
        KELVO_FREE(kMemCulling, module);
    }
}

void UmbraModule::ReleaseOcclusionData(OcclusionCullingData*)
{
    // The per-render data stays with the culling code that made it; the module keeps none.
}

OcclusionKit::Tome* UmbraModule::LoadTome(const uint8_t* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
    OcclusionKit::Tome* tome = OcclusionKit::Tome::Load(data, size);
    if (tome == nullptr)
        WarningString("Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.");
    return tome;
}

void UmbraModule::UnloadTome(OcclusionKit::Tome* tome)
{
    delete tome;
}

size_t UmbraModule::GetTomeSize(const OcclusionKit::Tome* tome)
{
    return tome != nullptr ? tome->GetSize() : 0;
}

int32_t UmbraModule::GetObjectCount(const OcclusionKit::Tome* tome)
{
    return tome != nullptr ? int32_t(tome->GetObjectCount()) : 0;
}

int32_t UmbraModule::GetObjectUserId(const OcclusionKit::Tome* tome, int32_t objectIndex)
{
    if (tome == nullptr || !tome->HasUserIds() || objectIndex < 0 || uint32_t(objectIndex) >= tome->GetObjectCount())
        return -1;
    return tome->GetObject(uint32_t(objectIndex)).userId;
}

void* UmbraModule::AllocateQueryMemory()
{
    void* memory = KELVO_MALLOC_ALIGNED(kMemTempAlloc, OcclusionKit::kQueryMemorySize, 1);
    std::memset(memory, 0, OcclusionKit::kQueryMemorySize);
    return memory;
}

void UmbraModule::FreeQueryMemory(void* memory)
{
    if (memory != nullptr)
        KELVO_FREE(kMemTempAlloc, memory);
}

const uint8_t* UmbraModule::GetOcclusionBuffer(const OcclusionKit::Visibility* visibility)
{
    return visibility != nullptr ? visibility->occlusionBuffer : nullptr;
}

OcclusionKit::Visibility* UmbraModule::CreateVisibility(const OcclusionKit::Tome* tome, int32_t* objectList,
    MemLabelId label)
{
    using UmbraModuleDetail::VisibilityRecord;
    const uint32_t objects = tome != nullptr ? tome->GetObjectCount() : 0;
    const uint32_t clusters = tome != nullptr ? tome->GetClusterCount() : 0;
    VisibilityRecord* record = new (KELVO_MALLOC_ALIGNED(label, sizeof(VisibilityRecord), 16)) VisibilityRecord{};
    record->objects.entries = objectList != nullptr ? objectList
        : static_cast<int32_t*>(KELVO_MALLOC_ALIGNED(label, std::max<size_t>(objects, 1) * sizeof(int32_t), 16));
    record->objects.capacity = int32_t(objects);
    record->clusters.entries =
        static_cast<int32_t*>(KELVO_MALLOC_ALIGNED(label, std::max<size_t>(clusters, 1) * sizeof(int32_t), 16));
    record->clusters.capacity = int32_t(clusters);
    uint8_t* buffer = static_cast<uint8_t*>(KELVO_MALLOC_ALIGNED(label, OcclusionKit::kOcclusionBufferSize, 16));
    std::memset(buffer, 0, OcclusionKit::kOcclusionBufferSize);
    record->visibility = OcclusionKit::Visibility{&record->objects, &record->clusters, buffer};
    return &record->visibility;
}

void UmbraModule::DestroyVisibility(OcclusionKit::Visibility* visibility, bool freeObjectList, MemLabelId label)
{
    if (visibility == nullptr)
        return;
    // The visibility is the record's first member.
    UmbraModuleDetail::VisibilityRecord* record = reinterpret_cast<UmbraModuleDetail::VisibilityRecord*>(visibility);
    if (freeObjectList)
        KELVO_FREE(label, record->objects.entries);
    KELVO_FREE(label, record->clusters.entries);
    KELVO_FREE(label, record->visibility.occlusionBuffer);
    KELVO_FREE(label, record);
}

void UmbraModule::SetPortalOpen(const OcclusionKit::Tome* tome, uint32_t* portalStates, int32_t portalIndex, bool open)
{
    if (tome == nullptr)
        return;
    if (portalIndex < 0 || uint32_t(portalIndex) >= tome->GetPortalCount() || portalStates == nullptr)
    {
        ErrorString("Invalid portal index");
        return;
    }
    const uint32_t bit = 1u << (uint32_t(portalIndex) & 31);
    uint32_t& word = portalStates[uint32_t(portalIndex) >> 5];
    word = open ? (word | bit) : (word & ~bit);
}

void UmbraModule::MergeVisibility(OcclusionKit::IndexList* target, const OcclusionKit::Tome*,
    OcclusionKit::Visibility* const* results, int32_t count)
{
    if (count <= 0 || results[0] == nullptr)
        return;
    OcclusionKit::Visibility& first = *results[0];
    for (int32_t i = 1; i < count; ++i)
    {
        UmbraModuleDetail::AddUnion(*first.objects, *results[i]->objects);
        UmbraModuleDetail::AddUnion(*first.clusters, *results[i]->clusters);
        OcclusionKit::CombineOcclusionBuffers(first.occlusionBuffer, results[i]->occlusionBuffer);
    }
    if (target != nullptr)
    {
        if (target->entries != first.objects->entries)
            std::memcpy(target->entries, first.objects->entries,
                size_t(std::min(first.objects->count, target->capacity)) * sizeof(int32_t));
        target->count = std::min(first.objects->count, target->capacity);
    }
}

void UmbraModule::CullBoxList(const float* boxes, const uint8_t* occlusionBuffer, OcclusionKit::IndexList& indices)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < indices.count; ++i)
    {
        const float* box = boxes + size_t(indices.entries[i]) * 6;
        const float low[3] = {box[0] - box[3], box[1] - box[4], box[2] - box[5]};
        const float high[3] = {box[0] + box[3], box[1] + box[4], box[2] + box[5]};
        if (OcclusionKit::IsBoxVisible(occlusionBuffer, low, high))
            indices.entries[kept++] = indices.entries[i];
    }
    indices.count = kept;
}

void UmbraModule::MarkVisibleRange(const float* spheres, const uint8_t* occlusionBuffer, int32_t first, int32_t end,
    uint8_t* flags, uint8_t bit, bool clear)
{
    for (int32_t i = first; i < end; ++i)
    {
        if (UmbraModuleDetail::IsCubeVisible(occlusionBuffer, spheres + size_t(i) * 4, spheres[size_t(i) * 4 + 3]))
            flags[i] |= bit;
        else if (clear)
            flags[i] &= uint8_t(~bit);
    }
}
