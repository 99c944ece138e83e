#include "Runtime/Graphics/CullingJobSupport.h"

#include <algorithm>
#include <new>
#include "Runtime/Memory/MemoryManager.h"

void UnionBoxes(const MinMaxBox* boxes, int32_t count, MinMaxBox* box)
{
    if (box == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            box->min[axis] = std::min(box->min[axis], boxes[i].min[axis]);
            box->max[axis] = std::max(box->max[axis], boxes[i].max[axis]);
        }
    }
}

int32_t ComputeLightBakeQuery(int32_t lightType, int32_t outputKind, int32_t outputSecondValue)
{
    constexpr int32_t kAlwaysBakedTypeFirst = 3, kAlwaysBakedTypeLast = 4;
    constexpr int32_t kOutputBaked = 2, kOutputMixed = 1;
    if (lightType >= kAlwaysBakedTypeFirst && lightType <= kAlwaysBakedTypeLast)
        return 2;
    if (outputKind == kOutputBaked)
        return 2;
    if (outputKind == kOutputMixed)
        return outputSecondValue == 1 ? 1 : 0;
    return 0;
}

bool LightShadowsCountAsBaked(const LightBakeQueries& light, bool defaultValue)
{
    if (light.GetBakeQuery() != 0)
        return true;
    if (light.GetBakedChannelIndex() == kNoBakedChannel)
        return false;
    switch (light.GetBakedMode())
    {
        case kBakedModeDefault: return defaultValue;
        case kBakedModeBaked: return true;
        default: return false;
    }
}

void FillDefaultRendererJobData(DefaultRendererJobData& data, void* context)
{
    data.context = context;
    data.index = -1;
    data.payload = 0;
}

DefaultRendererJobData* CreateDefaultRendererJobData(void* context, MemLabelId label)
{
    void* memory = KELVO_MALLOC_ALIGNED(label, sizeof(DefaultRendererJobData), 8);
    DefaultRendererJobData* data = new (memory) DefaultRendererJobData;
    FillDefaultRendererJobData(*data, context);
    return data;
}

DefaultRendererJobData* CopyDefaultRendererJobData(void* context, const DefaultRendererJobData*, MemLabelId label)
{
    return CreateDefaultRendererJobData(context, label);
}

void FreeDefaultRendererJobData(DefaultRendererJobData* data, MemLabelId label)
{
    if (data != nullptr)
        KELVO_FREE(label, data);
}
