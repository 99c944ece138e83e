#include "Runtime/Camera/SharedRendererScene.h"

#include <new>
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Memory/MemoryManager.h"

SharedRendererScene::SharedRendererScene(MemLabelId label)
    : m_Label(label), m_Queue(label), m_ShadowCasterQueue(label)
{
}

SharedRendererScene::~SharedRendererScene()
{
    m_Queue.WaitForReaders();
    m_Queue.Cleanup(false);
    SyncFence(shadowCasterCullingFence);
    SyncFence(shadowCasterExtractionFence);
    if (m_LightmapData != nullptr)
        m_LightmapData->Release();
}

void SharedRendererScene::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        const MemLabelId label = m_Label;
        this->~SharedRendererScene();
        KELVO_FREE(label, this);
    }
}

void SharedRendererScene::SetLightmapData(LightmapSharedData* data)
{
    if (data != nullptr)
        data->AddRef();
    if (m_LightmapData != nullptr)
        m_LightmapData->Release();
    m_LightmapData = data;
}

bool ExtractSceneRenderNodes(CullingOutput& cullResults, RenderNodeQueue& queue)
{
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount];
    const SceneNode* sources[kRenderNodeVisibleListCount] = {};
    for (int i = 0; i < kRenderNodeVisibleListCount; ++i)
    {
        sources[i] = cullResults.visibleNodeSources[i];
        if (sources[i] != nullptr)
            lists[i] = RenderNodeVisibleList{cullResults.visibleNodes[i].data(), int32_t(cullResults.visibleNodes[i].size())};
    }
    return FinishRenderNodeQueue(PrepareRenderNodeQueue(queue, lists, sources, 0, 0, JobFence()));
}

SharedRendererScene* GetOrCreateSharedRendererScene(CullingOutput& cullResults)
{
    if (cullResults.rendererScene != nullptr)
        return cullResults.rendererScene;
    void* memory = KELVO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SharedRendererScene), 8);
    SharedRendererScene* scene = new (memory) SharedRendererScene(kMemTempJobAlloc);
    cullResults.rendererScene = scene;
    ExtractSceneRenderNodes(cullResults, scene->GetQueue());
    // A scene without lights, probes or shadows: the light, probe and shadow-caster copies stay
    // empty and no shadow job starts.
    LightmapSharedData* lightmaps = GetLightmapSharedData(GetLightmapSettingsPtr());
    scene->SetLightmapData(lightmaps);
    if (lightmaps != nullptr)
        lightmaps->Release();
    scene->m_RealtimeGI = false;
    return scene;
}

void ReleaseSharedRendererScene(CullingOutput& cullResults)
{
    if (cullResults.rendererScene == nullptr)
        return;
    SharedRendererScene* scene = cullResults.rendererScene;
    cullResults.rendererScene = nullptr;
    scene->Release();
}

uint32_t RunRenderNodeProviders(RenderNodeProviderList& providers, RenderNodeQueue& queue, uint32_t count,
    const void* cullingData, const void* cameraData, PageAllocator& allocator)
{
    for (RenderNodeProvider* provider : providers)
        count = provider->AppendNodes(queue, count, cullingData, cameraData, allocator);
    return count;
}

void FinishRenderNodeProviders(RenderNodeProviderList& providers)
{
    for (RenderNodeProvider* provider : providers)
        provider->Finish();
    providers.clear_dealloc();
}

LightmapSharedData* GetLightmapSharedData(LightmapSettings* settings)
{
    return settings != nullptr ? settings->AcquireSharedData() : nullptr;
}
