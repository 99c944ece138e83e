#pragma once
// GpuProgramMetal: one Metal shader program stage (vertex or fragment). It keeps the Metal
// Shading Language source and the entry-point name, compiles the source into a library on
// first use and hands out the entry-point function, once per subpass attachment remap (the
// remap enters the source as two defines). A vertex program also keeps the tessellation
// settings of its data and the cache of render pipeline states that use it, so pipelines
// die with their program.
//
// Compiled data of the Metal program types (32-bit little-endian words):
//
// | offset | size | meaning                                                        |
// |--------|------|----------------------------------------------------------------|
// | 0      | 4    | 0xF00DCAFE; any other value: the older format (source offset)  |
// | 4      | 4    | entry-name offset (older format: the name starts here)         |
// | 8      | 4    | header version (2)                                              |
// | 12     | 4    | source offset; the source runs to the end of the data           |
// | 16     | 16   | partition mode, winding, max tessellation factor, patches/group |
// | 32     | 4    | tessellation buffer index (header version 2 and later)          |
//
// Used on the thread that owns the device; the pipeline cache allows lock-free readers.

#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Platform/iOS/Metal/MTLTypes.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Shaders/GpuProgram.h"

class MTLDevice;
class MTLFunction;
class MTLLibrary;
class MTLRenderPipelineState;

constexpr uint32_t kMetalProgramMagic = 0xF00DCAFEu;

class GpuProgramMetal final : public GpuProgram
{
public:
    typedef GfxDoubleCache<metal::PipeKey, MTLRef<MTLRenderPipelineState>, GfxGenericHash<metal::PipeKey>,
        MemCmpEqualTo<metal::PipeKey>>
        PipelineCache;

    explicit GpuProgramMetal(MTLDevice& device);
    ~GpuProgramMetal() override;

    // Fills the program from compiled data of type 23 (vertex) or 24 (fragment); data no
    // longer than its source offset leaves the program without source.
    static GpuProgramMetal* Create(MTLDevice& device, int32_t programType, const std::vector<uint8_t>& data);
    // From shader data: stage by type; the failed flag is set when the function for the
    // default remap cannot be made.
    void CreateFromShaderSource(int32_t programType, const char* entryName, const char* source, size_t length);
    // From source held by the engine (built-in programs): true when the entry point exists.
    bool CreateFromSource(int32_t stage, const char* source, size_t length, const char* entryName);
    // The entry-point function for the remap, compiled on first use; a nil result is not kept.
    MTLRef<MTLFunction> GetFunction(uint64_t remap);
    MTLRef<MTLFunction> GetPatchKernel() const { return m_PatchKernel; }
    PipelineCache& GetPipelineCache() { return m_PipelineCache; }

    std::string name; // empty: none
    uint32_t headerMagic = kMetalProgramMagic;
    uint32_t entryNameOffset = 36;
    uint32_t headerVersion = 2;
    uint32_t sourceOffset = 0;
    uint32_t tessellationPartitionMode = 0;
    uint32_t tessellationWinding = 0;
    uint32_t maxTessellationFactor = 0; // 0: not given
    uint32_t patchesPerThreadgroup = 0; // 0: not given
    uint32_t tessellationBufferIndex = 0;
    uint64_t tessellationFactorStepFunction = 0; // 0 constant, 1 per patch
    uint64_t patchType = 0;
    int64_t patchControlPointCount = -1;
    uint32_t controlPointStride = 0;
    uint32_t patchDataStride = 0;
    int32_t programStage = 0;

private:
    MTLDevice& m_Device;
    std::string m_Source;
    std::string m_EntryName;
    std::map<uint64_t, MTLRef<MTLFunction>> m_Functions;
    MTLRef<MTLFunction> m_PatchKernel;
    PipelineCache m_PipelineCache;
};

// A library of the source for the remap, or null. Fast math unless the source contains
// "KELVO_DISABLE_FASTMATH"; a remap other than the default prepends the two defines
// "#define XLT_REMAP_I {..}\n#define XLT_REMAP_O {..}" and a newline. A compile error
// prints "%s\n%s\n\n" (description, failure reason) and then the whole source.
MTLRef<MTLLibrary> CreateMetalLibraryFromSource(MTLDevice& device, const char* source, size_t length, uint64_t remap);
// The function, or null after printing "Metal: Failed to get shader entry point '%s'\n".
MTLRef<MTLFunction> GetEntryPointFunction(MTLLibrary& library, const char* name);

// The value types of program parameters as the writer converts them.
enum MetalParameterType : int32_t
{
    kMetalParamFloat = 0,
    kMetalParamInt = 1,
    kMetalParamBool = 2,
    kMetalParamHalf = 3,
    kMetalParamShort = 4,
};
// Writes count floats at destination converted to the type: floats as they are, bools as a
// byte 1 for any non-zero value, halves rounded to nearest with ties away from zero (too
// large: infinity), shorts and ints truncated toward zero (NaN and out-of-range values
// saturate). Returns the bytes written.
size_t WriteMetalParameterValues(uint8_t* destination, const float* values, size_t count, int32_t type);
