// The render-surface owner map and the per-camera intermediate renderer lists.
#include "Runtime/Graphics/RenderSurfaceOwners.h"
#include <new>
#include "Runtime/BaseClasses/OpenAddressingTable.h"
#include "Runtime/Memory/MemoryManager.h"

namespace RenderSurfaceOwnersDetail
{
struct SurfaceTraits
{
    static constexpr int kStartShift = 3;
    static uint32_t Hash(RenderSurfaceHandle key)
    {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) * 0x5497FDB5u);
    }
    static bool Equal(RenderSurfaceHandle a, RenderSurfaceHandle b) { return a == b; }
};
struct CameraTraits
{
    static constexpr int kStartShift = 3;
    static uint32_t Hash(int32_t key) { return JenkinsIntegerHash(static_cast<uint32_t>(key)); }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};
typedef OpenAddressingTable<RenderSurfaceHandle, RenderTexture*, SurfaceTraits> SurfaceTable;

SurfaceTable& Owners()
{
    static SurfaceTable s_Owners(kMemRenderer);
    return s_Owners;
}
}

void RenderSurfaceOwners::Set(RenderSurfaceHandle surface, RenderTexture* owner)
{
    if (surface == nullptr)
        return;
    RenderSurfaceOwnersDetail::Owners().assign(surface, owner);
}

bool RenderSurfaceOwners::Erase(RenderSurfaceHandle surface)
{
    return surface != nullptr && RenderSurfaceOwnersDetail::Owners().erase(surface);
}

RenderTexture* RenderSurfaceOwners::Find(RenderSurfaceHandle surface)
{
    if (surface == nullptr)
        return nullptr;
    auto* bucket = RenderSurfaceOwnersDetail::Owners().find(surface);
    return bucket != nullptr ? bucket->value : nullptr;
}

void RenderSurfaceOwners::Clear()
{
    RenderSurfaceOwnersDetail::Owners().clear_dealloc();
}

uint32_t RenderSurfaceOwners::GetBucketCount()
{
    return RenderSurfaceOwnersDetail::Owners().bucket_count();
}

uint32_t RenderSurfaceOwners::GetFreeBudget()
{
    return RenderSurfaceOwnersDetail::Owners().free_budget();
}

size_t RenderSurfaceOwners::GetCount()
{
    return RenderSurfaceOwnersDetail::Owners().size();
}

// ---- CameraRendererLists

struct CameraRendererLists::Table
{
    OpenAddressingTable<int32_t, IntermediateRendererList*, RenderSurfaceOwnersDetail::CameraTraits> lists{
        kMemRenderer};
};

CameraRendererLists::CameraRendererLists() : m_Table(KELVO_NEW(Table, kMemRenderer)())
{
}

CameraRendererLists::~CameraRendererLists()
{
    m_Table->lists.for_each([](auto& bucket) {
        bucket.value->~IntermediateRendererList();
        KELVO_FREE(kMemRenderer, bucket.value);
    });
    if (&GetCameraIntermediateRendererLists() == this)
        SetCameraIntermediateRendererLists(nullptr);
    m_Table->~Table();
    KELVO_FREE(kMemRenderer, m_Table);
}

IntermediateRendererList* CameraRendererLists::Get(int32_t cameraID)
{
    if (IntermediateRendererList* list = Find(cameraID))
        return list;
    IntermediateRendererList* list = KELVO_NEW(IntermediateRendererList, kMemRenderer)();
    m_Table->lists.insert(cameraID, list);
    return list;
}

IntermediateRendererList* CameraRendererLists::Find(int32_t cameraID) const
{
    auto* bucket = m_Table->lists.find(cameraID);
    return bucket != nullptr ? bucket->value : nullptr;
}

void CameraRendererLists::Truncate(int32_t cameraID, size_t count)
{
    if (IntermediateRendererList* list = Find(cameraID))
        list->ClearFrom(count);
}

void CameraRendererLists::TruncateAll()
{
    m_Table->lists.for_each([](auto& bucket) { bucket.value->ClearFrom(0); });
}

void CameraRendererLists::Remove(int32_t cameraID)
{
    auto* bucket = m_Table->lists.find(cameraID);
    if (bucket == nullptr)
        return;
    IntermediateRendererList* list = bucket->value;
    m_Table->lists.erase(bucket);
    list->~IntermediateRendererList();
    KELVO_FREE(kMemRenderer, list);
}

size_t CameraRendererLists::GetCount() const
{
    return m_Table->lists.size();
}

uint32_t CameraRendererLists::GetBucketCount() const
{
    return m_Table->lists.bucket_count();
}

uint32_t CameraRendererLists::GetFreeBudget() const
{
    return m_Table->lists.free_budget();
}
