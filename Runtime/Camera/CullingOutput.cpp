#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/SharedRendererScene.h"
// Culling results and the visible-renderer callbacks.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullScene.h"
#include "Runtime/Camera/DeviceMatrixHelpers.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/Graphics/RendererTypeCallbacks.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/BlockRange.h"
#include "Runtime/Threading/JobBatchDispatcher.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

VisibleRendererCallbackList& GetVisibleRendererCallbacks(int kind)
{
    return GetGlobalCallbacks().visibleRenderers[kind];
}

void DispatchRendererKind(VisibleRendererCallbackList& callbacks, BaseRenderer* const* renderers, int count, const CullingViewInfo& view)
{
    // The list marks itself as being invoked: entries removed by a callback are only
    // cleared until the walk ends, then compacted in order.
    callbacks.Invoke(renderers, count, view);
}

void DispatchVisibleRenderers(const dynamic_array<BaseRenderer*> (&renderersByKind)[kVisibleRendererKindCount], const CullingViewInfo& view)
{
    for (int kind = 0; kind < kVisibleRendererKindCount; ++kind)
    {
        const dynamic_array<BaseRenderer*>& renderers = renderersByKind[kind];
        if (renderers.empty())
            continue;
        DispatchRendererKind(GetVisibleRendererCallbacks(kind), renderers.data(), static_cast<int>(renderers.size()), view);
    }
}

CullingOutput::CullingOutput()
    : workBuffers{}
    , occlusionData(nullptr)
    , visibleByKind{
          dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
          dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
          dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
          dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
          dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
          dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc),
          dynamic_array<BaseRenderer*>(kMemTempJobAlloc), dynamic_array<BaseRenderer*>(kMemTempJobAlloc)}
    , sharedReferences(kMemTempJobAlloc)
    , useSharedFlags{false, false}
    , lights(kMemTempJobAlloc)
    , terrainCulling(nullptr)
    , extraBuffer(nullptr)
    , sharedCullingData(nullptr)
    , enabledFlags{true, true}
    , shadowDistance(-1.0f)
    , visibleNodes{dynamic_array<int32_t>(kMemTempJobAlloc), dynamic_array<int32_t>(kMemTempJobAlloc),
          dynamic_array<int32_t>(kMemTempJobAlloc), dynamic_array<int32_t>(kMemTempJobAlloc),
          dynamic_array<int32_t>(kMemTempJobAlloc), dynamic_array<int32_t>(kMemTempJobAlloc)}
    , willRenderRenderers(kMemTempJobAlloc)
{
    static_assert(kVisibleRendererKindCount == 14, "one initialiser per renderer kind");
}

CullingOutput::~CullingOutput()
{
    // Jobs may still write any buffer below: nothing is freed before they are done.
    SyncFences();
    ReleaseSharedRendererScene(*this);
    if (sharedCullingData != nullptr)
    {
        sharedCullingData->Release();
        sharedCullingData = nullptr;
    }
    IUmbra* umbra = GetIUmbra();
    if (occlusionData != nullptr && umbra != nullptr)
        umbra->ReleaseOcclusionData(occlusionData);
    occlusionData = nullptr;
    for (LightEntry& light : lights)
    {
        for (void*& buffer : light.workBuffers)
        {
            KELVO_FREE(kMemTempJobAlloc, buffer);
            buffer = nullptr;
        }
        if (light.occlusionData != nullptr && umbra != nullptr)
            umbra->ReleaseOcclusionData(light.occlusionData);
        light.occlusionData = nullptr;
    }
    for (void*& buffer : workBuffers)
    {
        KELVO_FREE(kMemTempJobAlloc, buffer);
        buffer = nullptr;
    }
    ITerrainManager* terrain = GetITerrainManager();
    if (terrain != nullptr)
        terrain->ReleaseCullingHandle(terrainCulling);
    terrainCulling = nullptr;
    KELVO_FREE(kMemTempJobAlloc, extraBuffer);
    extraBuffer = nullptr;
    ReleaseSharedReferences(sharedReferences);
}

void CullingOutput::SyncFences()
{
    JobFence* const order[kMainFenceCount] = {&mainFences[1], &mainFences[0], &mainFences[3], &mainFences[2]};
    for (JobFence* fence : order)
    {
        if (!fence->IsEmpty())
            SyncFence(*fence);
    }
    for (JobFence& fence : furtherFences)
    {
        if (!fence.IsEmpty())
            SyncFence(fence);
    }
    if (!finalFence.IsEmpty())
        SyncFence(finalFence);
    for (LightEntry& light : lights)
    {
        if (!light.fence.IsEmpty())
            SyncFence(light.fence);
    }
}

void CullingOutput::CopySharedReferences(const CullingOutput& from, CullingOutput& to)
{
    if (&from == &to)
        return;
    ReleaseSharedReferences(to.sharedReferences);
    to.sharedReferences.assign(from.sharedReferences.begin(), from.sharedReferences.end());
    for (SharedCullingObject* reference : to.sharedReferences)
    {
        if (reference != nullptr)
            reference->Retain();
    }
    to.useSharedFlags[0] = from.useSharedFlags[0];
    to.useSharedFlags[1] = from.useSharedFlags[1];
}

void CullingOutput::ReleaseSharedReferences(dynamic_array<SharedCullingObject*>& references)
{
    for (SharedCullingObject* reference : references)
    {
        if (reference != nullptr)
            reference->Release();
    }
    references.clear_dealloc();
}
