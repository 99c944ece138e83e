#pragma once
// GPU instancing: writing the per-instance values of one instanced draw into the memory of its
// instancing constant buffers, at each property's offset and array stride, converted to the
// type the shader declared (float bits unchanged, half rounded with ties away from zero, int
// truncated toward zero).
//
// Three packers, one per source of values: render nodes and the per-instance records the
// render loop gathered (PackRenderNodeInstances), the array properties of one property sheet
// (PackSheetInstances) and one raw array (PackSingleArrayInstances). They share the walk over
// the layout's properties, the writing of built-in groups as one block and the fall-back to the
// draw's shared sheet. Instance i of a draw (absolute index first + i) is written at
// buffers[bufferIndex] + offset + i * stride: the memory holds only this draw's instances.
//
// None reports a status: a property that cannot be written is logged as a warning and left
// as the memory held it. The render-node and sheet packers run in jobs and read only what the
// job copied or keeps alive; the single-array packer runs on the calling thread.

#include <cstdint>
#include "Runtime/GfxDevice/InstancingLayout.h"

class RenderNodeQueue;
class ShaderPropertySheet;
struct Vector4f;

// The properties of a layout as the packers read them (a copy the job owns, or the layout's).
struct InstancingPackProperties
{
    const InstancedProperty* properties = nullptr;
    uint32_t count = 0;
    uint32_t builtinGroupMask = 0;
};

// One 16-byte slot of a per-instance data record. Slot 0 of a record holds the render-node
// index and the sub-mesh index as 32-bit words; the other slots hold float4 values.
struct InstanceDataSlot
{
    float values[4];

    static InstanceDataSlot Header(uint32_t nodeIndex, uint32_t subMeshIndex);
    uint32_t GetNodeIndex() const;
    uint32_t GetSubMeshIndex() const;
};
static_assert(sizeof(InstanceDataSlot) == 16);

// Light-probe values and the instance sheet of a draw of one mesh many times.
class InstancingSource
{
public:
    enum GivenBits : uint8_t
    {
        kGivenSHA = 1 << 0,
        kGivenSHB = 1 << 1,
        kGivenOcclusion = 1 << 2,
    };
    // The sprite group (led by built-in 2) and the lightmap group (built-in 12).
    static constexpr uint32_t kDefaultNoMergeMask = 0x1004;

    InstancingSource() { InitDefault(); }
    InstancingSource(const InstancingSource& other);
    InstancingSource& operator=(const InstancingSource& other);
    ~InstancingSource();

    // Mask 0x1004, no sheet, nothing given, occlusion channel 0.
    void InitDefault();
    // Takes a reference on the sheet (may be null). A missing SHA or SHB keeps its group from
    // being written as one block; a given occlusion clears the channel (-1), a missing one
    // takes `channel` with zero occlusion.
    void Init(const ShaderPropertySheet* sheet, const Vector4f* sha, const Vector4f* shb, const Vector4f* occlusion,
        int32_t channel);

    uint32_t noMergeMask = kDefaultNoMergeMask;
    const ShaderPropertySheet* instanceValues = nullptr; // one reference held
    float shA[3][4] = {};
    float shB[4][4] = {};
    float occlusion[4] = {};
    int32_t occlusionChannel = 0; // component of "kelvo_ProbesOcclusion" that goes into kelvo_SHC.w; -1 none
    uint8_t givenMask = 0;
};

// What the render-node packer reads besides the nodes.
struct RenderNodeInstanceData
{
    uint32_t noMergeMask = 0;
    const InstanceDataSlot* records = nullptr; // indexed by absolute instance x slotsPerInstance
    uint32_t slotsPerInstance = 1;
    uint32_t shSlot = 0;
    uint32_t occlusionSlot = 0;
    uint32_t lightmapSlot = 0;
    const RenderNodeQueue* queue = nullptr; // outlives the job
};

// One raw array with an element per instance.
struct SingleInstanceArray
{
    uint32_t noMergeMask = 0;
    const void* data = nullptr; // elements of 4, 16 or 64 bytes by shape
    InstancedShape shape = kInstancedScalar;
    uint32_t elementCount = 0;
    int32_t nameID = -1;
};

// Where a value was found.
enum InstancedValueSource : int32_t
{
    kInstancedValueInFirst = 0,
    kInstancedValueInSecond = 1,
    kInstancedValueNowhere = 2,
};

// Searches the section of `shape` of the first sheet (may be null), then of the second (may be
// null). Nowhere gives index -1 and offset 0.
InstancedValueSource FindInstancedPropertyValue(int32_t nameID, InstancedShape shape, const ShaderPropertySheet* first,
    const ShaderPropertySheet* second, int32_t& index, uint32_t& valueOffset);

// True when the render node of the record belongs to a sprite renderer; otherwise logs
// "Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers.
// Values are undefined." with the node's instance ID and returns false.
bool CheckSpriteRendererForInstancing(const InstanceDataSlot& record, const RenderNodeQueue& queue);

// User properties from the nodes' custom sheets (looked up once per run of equal keys), the
// built-ins from the nodes and the records. Logs "Instancing: Ignore property '%s' because the
// data type is not supported. Values are undefined." and "Instancing: Unhandled property '%s'.
// Values are undefined." for what it cannot write.
void PackRenderNodeInstances(const InstancingPackProperties& properties, void* const* buffers, uint32_t first,
    uint32_t count, const ShaderPropertySheet* shared, const RenderNodeInstanceData& data);
// Explicit light-probe values, the instance sheet's object-to-world matrices, then the instance
// sheet's arrays (element k for absolute instance k), the shared sheet or defaults (zeros; ones
// for "kelvo_ProbesOcclusion").
void PackSheetInstances(const InstancingPackProperties& properties, void* const* buffers, uint32_t first,
    uint32_t count, const ShaderPropertySheet* shared, const InstancingSource& source);
// Writes only the property named like the array; a shape mismatch logs "Instancing: Property
// '%s' type mismatched. Values are undefined.".
void PackSingleArrayInstances(const InstancingPackProperties& properties, void* const* buffers, uint32_t first,
    uint32_t count, const ShaderPropertySheet* shared, const SingleInstanceArray& array);
