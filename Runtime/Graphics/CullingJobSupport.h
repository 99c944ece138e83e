#pragma once
// Small pieces the culling and renderer-update jobs share: the union of bounding boxes, the
// test by which shadow culling decides whether a light's shadows count as baked, and the
// default per-renderer job data that renderer kinds register with the renderer update
// dispatcher. Any thread; nothing here keeps state.

#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

// A box as six floats: min x, y, z, then max x, y, z.
struct MinMaxBox
{
    float min[3];
    float max[3];
};

// Extends box by every one of the count boxes; nothing when box is null (or count is 0).
void UnionBoxes(const MinMaxBox* boxes, int32_t count, MinMaxBox* box);

// What the shadow test asks of a light (the lighting code answers it).
class LightBakeQueries
{
public:
    virtual ~LightBakeQueries() = default;
    // Non-zero when the light's shadows are baked (ComputeLightBakeQuery).
    virtual int32_t GetBakeQuery() const = 0;
    // The baked shadow-mask channel; kNoBakedChannel for none.
    virtual int32_t GetBakedChannelIndex() const = 0;
    // kBakedModeDefault answers the caller's default, kBakedModeBaked true, others false.
    virtual int32_t GetBakedMode() const = 0;
};
constexpr int32_t kNoBakedChannel = -1;
constexpr int32_t kBakedModeDefault = 0;
constexpr int32_t kBakedModeBaked = 1;

// The bake query from a light's type and baking output: 2 for light types 3 and 4; else
// output kind 2 answers 2, kind 1 answers 1 when its second value is 1 (else 0), any other
// kind 0.
int32_t ComputeLightBakeQuery(int32_t lightType, int32_t outputKind, int32_t outputSecondValue);
// True for a non-zero bake query; false without a baked channel; then by the baked mode.
bool LightShadowsCountAsBaked(const LightBakeQueries& light, bool defaultValue);

// The job data of renderers without their own: the dispatcher's context pointer, index -1, 0.
struct DefaultRendererJobData
{
    void* context;
    int32_t index;
    uint64_t payload;
};
void FillDefaultRendererJobData(DefaultRendererJobData& data, void* context);
// Allocated 8-byte aligned under label; freed with FreeDefaultRendererJobData.
DefaultRendererJobData* CreateDefaultRendererJobData(void* context, MemLabelId label);
// The same values as a new record: nothing is taken from the source.
DefaultRendererJobData* CopyDefaultRendererJobData(void* context, const DefaultRendererJobData* source,
    MemLabelId label);
void FreeDefaultRendererJobData(DefaultRendererJobData* data, MemLabelId label);
