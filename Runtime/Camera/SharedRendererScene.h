#pragma once
// SharedRendererScene: the snapshot a camera's render loops draw from once the camera has
// culled: the render nodes extracted from the visible renderers, a second node queue for the
// shadow-caster work, the frame's sorting groups and a counted reference to the lightmap data.
// The culling results build it on first request and hold one reference; render passes that
// outlive the culling step take their own. The last release destroys it.
//
// Created and filled on the main thread; the reference count is atomic so that passes on
// other threads may hold and drop it.

#include <atomic>
#include <cstdint>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Utilities/dynamic_array.h"

class CullingOutput;
class LightmapSettings;
class LightmapSharedData;

class SharedRendererScene
{
public:
    explicit SharedRendererScene(MemLabelId label);
    SharedRendererScene(const SharedRendererScene&) = delete;
    SharedRendererScene& operator=(const SharedRendererScene&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release cleans the nodes, waits for the scene's jobs and frees it.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    RenderNodeQueue& GetQueue() { return m_Queue; }
    RenderNodeQueue& GetShadowCasterQueue() { return m_ShadowCasterQueue; }
    // The frame's lightmap data (one reference held), or null without lightmap settings.
    LightmapSharedData* GetLightmapData() const { return m_LightmapData; }
    // Takes a reference of the data (and drops the one held before).
    void SetLightmapData(LightmapSharedData* data);
    bool IsRealtimeGIEnabled() const { return m_RealtimeGI; }

    JobFence shadowCasterCullingFence;
    JobFence shadowCasterExtractionFence;

private:
    ~SharedRendererScene();

    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount{1};
    RenderNodeQueue m_Queue;
    RenderNodeQueue m_ShadowCasterQueue;
    LightmapSharedData* m_LightmapData = nullptr;
    bool m_RealtimeGI = false;

    friend SharedRendererScene* GetOrCreateSharedRendererScene(CullingOutput& cullResults);
};

// The results' scene, built and stored in them on the first call.
SharedRendererScene* GetOrCreateSharedRendererScene(CullingOutput& cullResults);
// Drops the results' reference (nothing without a scene).
void ReleaseSharedRendererScene(CullingOutput& cullResults);
// Extracts the culled renderers of the results into the queue; false when nothing was visible.
bool ExtractSceneRenderNodes(CullingOutput& cullResults, RenderNodeQueue& queue);

// ---- render-node providers: extra node sources extraction consults in order

class RenderNodeProvider
{
public:
    virtual ~RenderNodeProvider() = default;
    // Appends nodes from `count` on; the new count.
    virtual uint32_t AppendNodes(RenderNodeQueue& queue, uint32_t count, const void* cullingData,
        const void* cameraData, PageAllocator& allocator) = 0;
    virtual void Finish() = 0;
};
typedef dynamic_array<RenderNodeProvider*> RenderNodeProviderList;

uint32_t RunRenderNodeProviders(RenderNodeProviderList& providers, RenderNodeQueue& queue, uint32_t count,
    const void* cullingData, const void* cameraData, PageAllocator& allocator);
// Each provider's finish, then the list is emptied and freed.
void FinishRenderNodeProviders(RenderNodeProviderList& providers);

// The lightmap settings' shared data, one reference added for the caller; null without settings.
LightmapSharedData* GetLightmapSharedData(LightmapSettings* settings);
