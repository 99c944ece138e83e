#include "Runtime/Camera/CullScene.h"
// The culling driver.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullingOutput.h"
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

namespace CullSceneDetail
{
constexpr int kNodeCullingFence = 0;
constexpr int kCollectionFence = 1;

// The collection job's input: freed by the job.
struct Collection
{
    CullingOutput* result;
    const SceneCullingParameters* parameters;
    bool typeHasCallbacks[kVisibleRendererKindCount];
};

void CollectRenderers(void* userData)
{
    Collection* collection = static_cast<Collection*>(userData);
    CullingOutput& result = *collection->result;
    for (int l = 0; l < kSceneNodeListCount; ++l)
    {
        const SceneNodeList& list = collection->parameters->lists[l];
        for (int32_t index : result.visibleNodes[l])
        {
            const SceneNode& node = list.nodes[index];
            if ((node.flags & SceneNode::kHasWillRenderObject) != 0)
                result.willRenderRenderers.push_back(node.renderer);
            const int kind = node.renderer->GetDrawSettings().GetRendererType();
            if (kind < kVisibleRendererKindCount && collection->typeHasCallbacks[kind])
                result.visibleByKind[kind].push_back(node.renderer);
        }
    }
    KELVO_DELETE(collection, kMemTempJobAlloc);
}

void SendWillRenderObject(const CullingOutput& result)
{
    dynamic_array<RendererSceneMember*> members(kMemTempAlloc);
    for (BaseRenderer* renderer : result.willRenderRenderers)
    {
        if (RendererSceneMember* member = renderer->GetSceneMember())
            members.push_back(member);
    }
    GetRendererScene().SendWillRenderObject(members.data(), int32_t(members.size()));
}
}

void CullScene(CullingOutput& result, const SceneCullingParameters& parameters, const SceneCullingContext& context)
{
    using namespace CullSceneDetail;
    JobFence& nodeCulling = result.mainFences[kNodeCullingFence];
    ScheduleSceneNodeCulling(nodeCulling, result, parameters, context);

    // Which types anyone listens for is read now, on the main thread that registers them.
    Collection* collection = KELVO_NEW(Collection, kMemTempJobAlloc)();
    collection->result = &result;
    collection->parameters = &parameters;
    for (int kind = 0; kind < kVisibleRendererKindCount; ++kind)
        collection->typeHasCallbacks[kind] = GetVisibleRendererCallbacks(kind).GetCount() != 0;
    ScheduleJobDepends(result.mainFences[kCollectionFence], &CollectRenderers, collection, nodeCulling);

    SyncFence(nodeCulling);
    const dynamic_array<int32_t>& statics = result.visibleNodes[kSceneNodeListStatic];
    const dynamic_array<int32_t>& dynamics = result.visibleNodes[kSceneNodeListDynamic];
    GetRendererScene().MarkVisible(statics.data(), int32_t(statics.size()), dynamics.data(), int32_t(dynamics.size()));

    SyncFence(result.mainFences[kCollectionFence]);
    SendWillRenderObject(result);
    if (RendererTypeCallbacks* types = GetRendererTypeCallbacksPtr())
        types->ProcessAllChanges(nullptr);
}
