#pragma once
// IUmbra: the one interface through which culling reaches the occlusion module. The module
// (occlusion/UmbraModule) installs itself through SetIUmbra when the engine's modules start
// and clears it at shutdown; while GetIUmbra answers null, culling runs without occlusion and
// calls none of this. The base answers as an absent module would (null, 0, nothing).
//
// Loading, unloading, portal states and merging run on the main thread; the box and sphere
// tests run on culling jobs, each on its own result and output ranges.

#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

struct OcclusionCullingData;
namespace OcclusionKit
{
class Tome;
struct Visibility;
struct IndexList;
}

class IUmbra
{
public:
    IUmbra() = default;
    virtual ~IUmbra() = default;
    IUmbra(const IUmbra&) = delete;
    IUmbra& operator=(const IUmbra&) = delete;

    // Releases the per-render data culling handed over.
    virtual void ReleaseOcclusionData(OcclusionCullingData* data) = 0;

    // ---- baked data ("tomes")
    // Null (silently) for no data; null with the warning "Loading deprecated Occlusion Culling
    // is not supported. Please rebake the occlusion culling data." for data the kit refuses.
    virtual OcclusionKit::Tome* LoadTome(const uint8_t* data, size_t size);
    // Null is ignored.
    virtual void UnloadTome(OcclusionKit::Tome* tome);
    virtual size_t GetTomeSize(const OcclusionKit::Tome* tome);
    virtual int32_t GetObjectCount(const OcclusionKit::Tome* tome);
    // -1 when the tome carries no user ids.
    virtual int32_t GetObjectUserId(const OcclusionKit::Tome* tome, int32_t objectIndex);

    // ---- queries
    virtual void* AllocateQueryMemory();
    virtual void FreeQueryMemory(void* memory);
    virtual const uint8_t* GetOcclusionBuffer(const OcclusionKit::Visibility* visibility);
    // A result with the given label: an object list (unless one is given), a cluster list and a
    // zeroed occlusion buffer.
    virtual OcclusionKit::Visibility* CreateVisibility(const OcclusionKit::Tome* tome, int32_t* objectList,
        MemLabelId label);
    virtual void DestroyVisibility(OcclusionKit::Visibility* visibility, bool freeObjectList, MemLabelId label);
    // An index at or past the portal count logs the error "Invalid portal index"; a null tome
    // does nothing.
    virtual void SetPortalOpen(const OcclusionKit::Tome* tome, uint32_t* portalStates, int32_t portalIndex, bool open);
    // The first result takes the union of all results' objects and clusters; the target list's
    // count becomes the first result's object count.
    virtual void MergeVisibility(OcclusionKit::IndexList* target, const OcclusionKit::Tome* tome,
        OcclusionKit::Visibility* const* results, int32_t count);
    // Keeps, in order, the indices whose box (centre and half-size, six floats a record) passes
    // the occlusion buffer, and shrinks the count.
    virtual void CullBoxList(const float* boxes, const uint8_t* occlusionBuffer, OcclusionKit::IndexList& indices);
    // For records first..end - 1 (centre and extent, four floats a record): a visible cube sets
    // `bit` in its flag byte, a hidden one clears it when `clear` is set.
    virtual void MarkVisibleRange(const float* spheres, const uint8_t* occlusionBuffer, int32_t first, int32_t end,
        uint8_t* flags, uint8_t bit, bool clear);
};
