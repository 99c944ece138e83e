#pragma once
// UmbraModule: the occlusion module, the one implementation of IUmbra, forwarding to the
// occlusion kit (Platform/OcclusionKit). It exists from the engine modules' start to their
// shutdown (the "Umbra" module's lifecycle hooks create and destroy it, label Culling) and is
// reached through GetIUmbra. It keeps no data of its own.

#include "Runtime/Camera/IUmbra.h"

class UmbraModule final : public IUmbra
{
public:
    void ReleaseOcclusionData(OcclusionCullingData* data) override;
    OcclusionKit::Tome* LoadTome(const uint8_t* data, size_t size) override;
    void UnloadTome(OcclusionKit::Tome* tome) override;
    size_t GetTomeSize(const OcclusionKit::Tome* tome) override;
    int32_t GetObjectCount(const OcclusionKit::Tome* tome) override;
    int32_t GetObjectUserId(const OcclusionKit::Tome* tome, int32_t objectIndex) override;
    void* AllocateQueryMemory() override;
    void FreeQueryMemory(void* memory) override;
    const uint8_t* GetOcclusionBuffer(const OcclusionKit::Visibility* visibility) override;
    OcclusionKit::Visibility* CreateVisibility(const OcclusionKit::Tome* tome, int32_t* objectList,
        MemLabelId label) override;
    void DestroyVisibility(OcclusionKit::Visibility* visibility, bool freeObjectList, MemLabelId label) override;
    void SetPortalOpen(const OcclusionKit::Tome* tome, uint32_t* portalStates, int32_t portalIndex,
        bool open) override;
    void MergeVisibility(OcclusionKit::IndexList* target, const OcclusionKit::Tome* tome,
        OcclusionKit::Visibility* const* results, int32_t count) override;
    void CullBoxList(const float* boxes, const uint8_t* occlusionBuffer, OcclusionKit::IndexList& indices) override;
    void MarkVisibleRange(const float* spheres, const uint8_t* occlusionBuffer, int32_t first, int32_t end,
        uint8_t* flags, uint8_t bit, bool clear) override;
};

// The module's creation and destruction (the "Umbra" module's hooks): creation installs a
// module unless this pair already made one; destruction frees only the one it made.
void CreateUmbraModule();
void DestroyUmbraModule();
