#pragma once
// GPU instancing: how the per-instance constant buffers of a shader pass are laid out.
//
// An InstancingLayout is built on the thread that prepares an instanced draw from the
// parameters of the pass's programs: which properties the shader reads per instance (buffer,
// offset, array stride), which of them are engine built-ins, which properties it reads as
// ordinary per-draw values, and how many instances one draw may carry. Once built it is only
// read (the packers copy its property array into their jobs).
//
// The process-wide support flags are written once per device initialisation, when the
// graphics capabilities are ready, and only read afterwards. The built-in table and the
// "kelvo_BaseInstanceID" name are made once, before any draw.

#include <cstdint>
#include <utility>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/dynamic_array.h"

class GraphicsCaps;
class ShaderPropertySheet;
struct GpuProgramParameters;
struct ShaderKeywordSet;

// ---- support flags
enum InstancingSupportFlags : uint32_t
{
    kInstancingSupported = 1u << 0,
    kInstancingRuntimeArraySize = 1u << 1, // arrays declared with 2 elements are sized at run time
    kInstancingRoundedArraySize = 1u << 2, // bound counts round up to 32, buffer sizes to 2048 bytes
    kInstancingExactBufferSize = 1u << 3, // buffers are bound with exactly the size the instances need
};
constexpr uint32_t kNoInstancingLimit = 0xFFFFFFFFu;

// Computes the flags, the buffer size limit and the device's instance limit from the
// capabilities and the device kind (the graphicsCapsReady callback does this for the
// installed device).
void InitInstancingSupportFor(const GraphicsCaps* caps, GraphicsDeviceType renderer);
void InitInstancingSupport();
uint32_t GetInstancingSupportFlags();
uint32_t GetInstancingBufferSizeLimit();
uint32_t GetDeviceMaxInstanceCount();
bool IsInstancingSupported();
bool UsesRoundedInstancingArrays();

// The keyword numbers of the instancing switch in the first word of a keyword set.
constexpr int32_t kKeywordInstancingOn = 25; // "INSTANCING_ON"
constexpr int32_t kKeywordProceduralInstancingOn = 26; // "PROCEDURAL_INSTANCING_ON"
enum InstancingKeywordMode : int32_t
{
    kInstancingKeywordOff = 0,
    kInstancingKeywordOn = 1,
    kInstancingKeywordProcedural = 2,
};
// Clears both instancing keywords and sets the one of the mode (neither for other modes).
void SetInstancingKeyword(ShaderKeywordSet& keywords, int32_t mode);

// ---- the built-in per-instance properties
enum BuiltinInstancedPropertyIndex : uint8_t
{
    kInstancedRenderingLayer = 0,
    kInstancedLODFade = 1,
    kInstancedSpriteFlip = 2,
    kInstancedSpriteColor = 3,
    kInstancedSHAr = 4,
    kInstancedSHAg = 5,
    kInstancedSHAb = 6,
    kInstancedSHBr = 7,
    kInstancedSHBg = 8,
    kInstancedSHBb = 9,
    kInstancedSHC = 10,
    kInstancedProbesOcclusion = 11,
    kInstancedLightmapST = 12,
    kInstancedDynamicLightmapST = 13,
    kInstancedObjectToWorld = 14,
    kInstancedWorldToObject = 15,
    kBuiltinInstancedPropertyCount = 16,
    kInstancedUserProperty = 255,
};

struct BuiltinInstancedProperty
{
    int32_t propertyNameID;
    int32_t arrayNameID;
    uint8_t componentCount;
    uint8_t groupSize; // consecutive rows from this one that may be written as one block; 0 leads no group
    const char* typeName;
};
// The 16 rows, made on first use (thread-safe).
const BuiltinInstancedProperty* GetBuiltinInstancedProperties();
// "kelvo_BaseInstanceID": the index of a draw's first instance inside the instancing buffers.
int32_t GetBaseInstanceIDName();

// ---- one per-instance property
enum InstancedBaseType : uint8_t
{
    kInstancedFloat = 0,
    kInstancedHalf = 1,
    kInstancedInt = 2,
};
enum InstancedShape : uint8_t
{
    kInstancedScalar = 0,
    kInstancedVector = 1,
    kInstancedMatrix = 2,
};
// The usage of a name read per draw rather than per instance.
constexpr int32_t kInstancingUsagePerDraw = 3;

struct InstancedProperty
{
    int32_t nameID; // for a built-in, the table's property name
    uint8_t bufferIndex;
    uint8_t builtinIndex; // BuiltinInstancedPropertyIndex
    uint8_t typeFlags; // bits 0-3 base type, bits 4-5 shape
    uint8_t componentCount;
    uint16_t offset; // of instance 0's value in the buffer
    uint16_t stride;

    InstancedBaseType GetBaseType() const { return InstancedBaseType(typeFlags & 0x0F); }
    InstancedShape GetShape() const { return InstancedShape((typeFlags >> 4) & 0x03); }
    uint32_t GetByteSize() const { return uint32_t(componentCount) * (GetBaseType() == kInstancedHalf ? 2u : 4u); }
};
static_assert(sizeof(InstancedProperty) == 12);

class InstancingLayout
{
public:
    typedef std::pair<int32_t, int32_t> Usage; // (name ID, shape or kInstancingUsagePerDraw)

    InstancingLayout();

    // ---- building
    // Back to the constructed state, except that runtimeArraySize starts as the support flag.
    void Reset();
    // Build from the parameters of the pass's program stages; empty stages are skipped.
    void BuildForPass(const GpuShaderStageProgram stages[kShaderStageCount]);
    // Builds from the parameter sets in order. Logs, as warnings, "Instancing: CB '%s' has
    // non-struct arrays. Ignoring." (the buffer is skipped) and "Instancing: Ignore non-array
    // property '%s' declared in CB '%s'." (the struct is skipped). A pass whose per-instance
    // arrays would fit no instance within the buffer limit is not instanceable
    // (maxInstances kNoInstancingLimit).
    void Build(const GpuProgramParameters* const* parameters, int32_t count);
    // Stores a per-instance property at its sorted place; none for a duplicate place or an
    // unsupported member type.
    const InstancedProperty* AddProperty(int32_t nameID, uint8_t bufferIndex, int32_t memberType, int32_t rowCount,
        int32_t columnCount, uint32_t stride, uint32_t offset);

    // ---- reading
    const Usage* FindUsage(int32_t nameID) const;
    // Whether renderers whose own property sheet is this one can be drawn instanced: only
    // single float, vector and matrix values whose names the pass reads per instance in the
    // same shape (or not at all).
    bool CanInstanceWith(const ShaderPropertySheet& sheet) const;
    // The shape of the per-instance data record for slotCount 16-byte slots: returns the
    // instance count; the outputs may be null.
    uint32_t GetInstanceDataLayout(uint32_t slotCount, uint32_t* slotsPerInstance, uint32_t* shSlot,
        uint32_t* occlusionSlot, uint32_t* lightmapSlot) const;
    bool IsInstanceable() const { return maxInstances != kNoInstancingLimit; }

    bool runtimeArraySize = false;
    uint32_t maxInstances = kNoInstancingLimit;
    uint32_t builtinMask = 0;
    const ShaderPropertySheet* sharedProperties = nullptr; // the caller's; not owned
    dynamic_array<Usage> usage; // sorted by name ID, one entry per name
    dynamic_array<uint64_t> bufferKeys; // name ID low 32 bits, declared size high 32 bits
    dynamic_array<uint32_t> lastPropertyOfBuffer;
    dynamic_array<InstancedProperty> properties; // sorted by (bufferIndex, offset)
    uint32_t builtinGroupMask = 0;

private:
    void AddBuffer(const GpuProgramParameters& parameters, size_t bufferIndex);
    void FindBuiltinGroups();
    void FindLastProperties();
    void SizeRuntimeArrays();
    void AddPerDrawUsages(const GpuProgramParameters& parameters);
};
