#pragma once
// GpuProgramParameters: the named inputs one GpuProgram reads, grouped by kind, and the
// value stream written from them when a pass is bound. The shader system fills it from a
// serialized sub-program, the OpenGL ES back-end from a linked program's reflection; then
// MakeReady sorts the value lists and sizes the stream once. Filled on the thread that
// creates the program before it is published; streams are prepared from any thread that
// only reads it. A value type: copies copy every list.
//
// Names are FastPropertyName ids; an "ordinary" name is one without built-in flags.
//
// The value stream (little-endian 32-bit words, appended to a byte array):
//   1. global value block: per value parameter i in sorted order a header
//      (element count << 16) | i, then the elements (4 bytes scalars, 16 vectors, 64
//      matrices); then the word 0xFFFF.
//   2. per constant buffer: a block like 1 with indices within the buffer, or only 0xFFFF
//      when the buffer is skipped (kind 2 for PrepareValues, any kind but 0 with patches).
//   3. texture block: count, then that many 16-byte GfxTextureParam.
//   4. buffer block: pairs (index in bufferParams, buffer handle), then 0xFFFFFFFF.
//   5. sampler block: count, then that many 8-byte SamplerParam.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
class ShaderPropertySheet;
struct BuiltinShaderParamValues;

enum ShaderParamType : int32_t
{
    kShaderParamFloat = 0,
    kShaderParamInt = 1,
    kShaderParamBool = 2,
    kShaderParamUInt = 5,
};

enum ConstantBufferKind : int32_t
{
    kConstantBufferOrdinary = 0,
    kConstantBufferInstancing = 1, // name begins with "KelvoInstancing"
    kConstantBufferBuiltin = 2, // a built-in stereo or draw-call buffer of the expected size
};

// ValuePatch: where PrepareValuesWithPatches wrote a value that did not come from the local
// sheet, so that a recorded display list can refresh it when played.
struct ValuePatch
{
    uint64_t offset; // absolute position of the value in the command stream
    int32_t nameID; // textures found among the built-ins: built-in index | 0xC0000000
    int32_t sourceIndex; // index in its source (a sheet texture: its value offset); -1 when found nowhere
    int32_t word3; // textures: the parameter's index
    int32_t word4; // textures: its sampler index
    uint32_t counts; // available count (low 16 bits), slot count (high 16 bits)
    uint32_t zero;
};
static_assert(sizeof(ValuePatch) == 32);

struct ValuePatchList
{
    enum Kind { kScalars = 0, kVectors = 1, kMatrices = 2, kTextures = 3, kBuffers = 4, kKindCount = 5 };
    dynamic_array<ValuePatch> patches[kKindCount];
    // Slot totals of scalars, vectors and matrices; numbers of texture and buffer patches.
    uint64_t totals[kKindCount] = {0, 0, 0, 0, 0};
};

struct GpuProgramParameters
{
    static constexpr uint8_t kValueFlagMatrix = 1;
    static constexpr uint8_t kValueFlagMatrixAsVectors = 2; // declared as an array of column vectors

    struct ValueParam
    {
        int32_t nameID;
        int32_t index; // byte offset in its constant buffer, or the register/location
        int32_t arraySize; // 0: not an array
        int32_t type; // ShaderParamType; other codes carried unchanged
        uint8_t rowCount;
        uint8_t columnCount;
        uint8_t flags; // kValueFlag...
    };
    struct TextureParam
    {
        int32_t nameID;
        int32_t index;
        int32_t samplerIndex; // -1 none
        int32_t multisampled;
        int32_t dimension; // 1 any, 2 2D, 3 3D, 4 cube, ...
    };
    struct UAVParam
    {
        int32_t nameID;
        int32_t index;
        int32_t originalIndex;
    };
    struct BufferParam
    {
        int32_t nameID;
        int32_t index;
        int32_t extra1; // back-end values, -1 when absent
        int32_t extra2;
    };
    struct StructMember
    {
        int32_t nameID;
        int32_t index;
        int32_t type;
        uint8_t rowCount;
        uint8_t columnCount;
    };
    struct StructParam
    {
        int32_t nameID;
        int32_t index;
        int32_t structSize;
        int32_t arraySize;
        dynamic_array<StructMember> members;
    };
    struct ConstantBufferParam
    {
        int32_t nameID = -1;
        dynamic_array<ValueParam> values;
        std::vector<StructParam> structs;
        int32_t size = 0; // bytes
        int32_t bindIndex = -1;
        ConstantBufferKind kind = kConstantBufferOrdinary;
        int32_t scalarCount = 0, vectorCount = 0, matrixCount = 0; // set by MakeReady
    };
    struct BuiltinMatrixParam
    {
        int32_t index = -1; // -1: not used by the program
        int16_t rowCount = 0;
        int16_t columnCount = 0;
        uint64_t constantBufferKey = 0; // buffer size << 32 | its name id; 0 outside buffers
        uint8_t flag = 0; // bit 1 of AddMatrixParam's flags
    };
    static constexpr int kBuiltinMatrixCount = 6;

    int32_t scalarCount = 0, vectorCount = 0, matrixCount = 0; // set by MakeReady
    int32_t valuesSize = 0; // upper bound of the prepared stream in bytes, set by MakeReady
    dynamic_array<ValueParam> valueParams;
    std::vector<TextureParam> textureParams;
    std::vector<UAVParam> uavParams;
    dynamic_array<BufferParam> bufferParams;
    dynamic_array<SamplerParam> samplers;
    std::vector<ConstantBufferParam> constantBuffers;
    dynamic_array<std::pair<int32_t, int32_t>> imageBindings; // the OpenGL ES back-end's
    std::vector<int32_t> uniformBlockMap; // the OpenGL ES back-end's
    BuiltinMatrixParam builtinMatrices[kBuiltinMatrixCount];

    // ---- filling (names are resolved to ids, added to the name table when new; ordinary
    // ids are appended to `names` when it is given)

    // A vector (rows 1, columns = dimension) to the constant buffer's values when
    // constantBuffer >= 0, else to valueParams; with a struct index, a member of that struct.
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dimension,
        int32_t constantBuffer, int32_t structIndex, dynamic_array<int32_t>* names);
    // As vectors. One of the six per-draw matrix names outside a struct also fills its
    // builtinMatrices entry; object-to-world and world-to-object then add nothing else.
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount,
        int32_t columnCount, int32_t constantBuffer, int32_t structIndex, uint8_t flags, dynamic_array<int32_t>* names);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multisampled, int32_t dimension,
        dynamic_array<int32_t>* names);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex, dynamic_array<int32_t>* names);
    void AddBufferParam(const char* name, int32_t index, dynamic_array<int32_t>* names, int32_t extra1 = -1,
        int32_t extra2 = -1);
    // A constant buffer (kind instancing for names beginning with "KelvoInstancing"); returns
    // its index for the additions above.
    int32_t AddConstantBuffer(const char* name, int32_t size, int32_t bindIndex);
    // A struct of a constant buffer; returns its index within the buffer.
    int32_t AddStructParam(int32_t constantBuffer, const char* name, int32_t index, int32_t arraySize,
        int32_t structSize);
    void AddSampler(uint32_t sampler, int32_t bindPoint);

    // Sorts the value lists by shape, counts their groups and computes valuesSize. Call once
    // after all additions.
    void MakeReady();
};

// ---- the value stream

// Appends the stream reading only `sheet`: values and buffers it lacks are left out, textures
// it lacks (or of another dimension) too; no samplers.
void PrepareValues(const GpuProgramParameters& parameters, const ShaderPropertySheet* sheet,
    dynamic_array<uint8_t>& stream);

// Appends the stream of every parameter, reading the local sheet, then the global one, then
// the built-ins of the installed device; a value found nowhere takes one zero element and a
// texture found nowhere sets `missingTexture`. Values not taken from the local sheet get a
// patch in `patches` (when given) at streamBase + their position. Writes at most valuesSize
// bytes: parameters changed after MakeReady stop the writer (a debug assertion) and the call
// returns false with the stream cut at the bound.
bool PrepareValuesWithPatches(const GpuProgramParameters& parameters, const ShaderPropertySheet* local,
    const ShaderPropertySheet* global, dynamic_array<uint8_t>& stream, uint64_t streamBase, ValuePatchList* patches,
    bool& missingTexture);

// Readers of the texture and sampler blocks: call the device's SetTextures or
// SetSamplerBindings when the count is not zero and return the position after the block.
const uint8_t* ReadTextureBlock(const uint8_t* position, GfxDevice& device, int32_t shaderStage);
const uint8_t* ReadSamplerBlock(const uint8_t* position, GfxDevice& device, int32_t shaderStage);
