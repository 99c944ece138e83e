#pragma once
// ComputeShader (class id 72): the asset holding compiled compute kernels for every graphics
// back end the project was built for, one variant per {renderer, level}. After load it turns
// the running device's variant into device programs, keeps per-kernel tables of what is bound
// where, fills its constant buffers from explicit values or from a property sheet at dispatch,
// checks that every resource a kernel uses is set, and dispatches.
//
// Invariants: at most 16 constant buffers per variant (the offset, size and handle tables hold
// 16; more are dropped with an error), the per-kernel tables hold 64 textures, 32 built-in
// samplers, 32 input buffers and 8 outputs. A parameter whose bytes would pass its buffer's
// byteSize is never written. Main thread only.
//
// Stored form (after the NamedObject fields): "variants", a "vector" of
//   ComputeShaderVariant: targetRenderer int, targetLevel int, kernels (vector of
//     ComputeShaderKernel), constantBuffers (vector of ComputeShaderCB, aligned),
//     resourcesResolved bool (aligned);
//   ComputeShaderKernel: name string, cbs / textures (vector of ComputeShaderResource),
//     builtinSamplers (vector of {sampler unsigned int, bindPoint int}), inBuffers, outBuffers,
//     code (vector of UInt8), threadGroupSize ("staticvector": count, then count unsigned ints;
//     the first three are kept, written always as 3);
//   ComputeShaderResource: name, generatedName (strings), bindPoint, samplerBindPoint,
//     texDimension (int);
//   ComputeShaderCB: name string, byteSize int, params (vector of ComputeShaderParam: name
//     string, type, offset, arraySize, rowCount, colCount int).
// Names are stored as text and registered as property names on read.

#include <cstdint>
#include <cstddef>
#include <set>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/BuiltinComputeShaders.h"
#include "Runtime/GfxDevice/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// ---- stored records

struct ComputeShaderResource
{
    FastPropertyName name;
    FastPropertyName generatedName;
    int32_t bindPoint = -1;
    int32_t samplerBindPoint = -1;
    // Not stored: what the device adds (the counter binding and offset of an append buffer).
    int32_t deviceBinding = -1;
    int32_t deviceOffset = -1;
    int32_t texDimension = -1; // -1: not checked
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "ComputeShaderResource"; }
};

struct ComputeShaderBuiltinSampler
{
    uint32_t sampler = 0; // packed sampler state
    int32_t bindPoint = -1;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
};

struct ComputeShaderParam
{
    // Stored types holding integers; every other type holds floats.
    static constexpr int32_t kTypeInt = 1;
    static constexpr int32_t kTypeInt2 = 4;
    static constexpr int32_t kTypeUInt = 5;

    FastPropertyName name;
    int32_t type = 0;
    int32_t offset = 0; // bytes from the start of its constant buffer
    int32_t arraySize = 0; // 0: not an array
    int32_t rowCount = 0;
    int32_t colCount = 0;

    // Float for one column, Vector for one row, Matrix otherwise.
    ShaderPropertyKind GetKind() const;
    // Rows of 2 or more: colCount x 16 per element; arrays: a 16-byte slot per element;
    // otherwise colCount x 4. 0 for negative shapes.
    int64_t GetByteSize() const;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "ComputeShaderParam"; }
};

struct ComputeShaderCB
{
    FastPropertyName name;
    int32_t byteSize = 0;
    std::vector<ComputeShaderParam> params;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "ComputeShaderCB"; }
};

// Threads per group in x, y and z; stored as a counted array of which three are kept.
struct ComputeThreadGroupSize
{
    uint32_t values[3] = {0, 0, 0};
};

struct ComputeShaderKernel
{
    FastPropertyName name;
    std::vector<ComputeShaderResource> cbs;
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderBuiltinSampler> builtinSamplers;
    std::vector<ComputeShaderResource> inBuffers;
    std::vector<ComputeShaderResource> outBuffers; // random-write targets
    std::vector<uint8_t> code;
    ComputeThreadGroupSize threadGroupSize;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "ComputeShaderKernel"; }
};

struct ComputeShaderVariant
{
    int32_t targetRenderer = 0;
    int32_t targetLevel = 0;
    std::vector<ComputeShaderKernel> kernels;
    std::vector<ComputeShaderCB> constantBuffers;
    bool resourcesResolved = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "ComputeShaderVariant"; }
};

class ComputeShader : public NamedObject
{
    KELVO_DECLARE_OBJECT(ComputeShader, NamedObject)
public:
    static constexpr int32_t kMaxConstantBuffers = 16;
    static constexpr int32_t kMaxTextures = 64;
    static constexpr int32_t kMaxBuiltinSamplers = 32;
    static constexpr int32_t kMaxInBuffers = 32;
    static constexpr int32_t kMaxOutputs = 8;
    // FindVariant's renderer meaning "the running device".
    static constexpr int32_t kRunningRenderer = 24;
    // Set in an output's bind point while a texture is bound there.
    static constexpr uint32_t kOutputTextureBit = 0x80000000u;

    struct KernelState
    {
        ComputeProgramHandle program = nullptr;
        int32_t cbBindPoints[kMaxConstantBuffers];
        int32_t textureCount = 0;
        int32_t textureBindPoints[kMaxTextures];
        int32_t textureSamplerBindPoints[kMaxTextures];
        TextureID textureIDs[kMaxTextures];
        int32_t textureDimensions[kMaxTextures];
        int32_t samplerCount = 0;
        uint32_t samplerStates[kMaxBuiltinSamplers];
        int32_t samplerBindPoints[kMaxBuiltinSamplers];
        int32_t inBufferCount = 0;
        int32_t inBufferBindPoints[kMaxInBuffers];
        int64_t inBufferExtra[kMaxInBuffers];
        uint32_t inBuffers[kMaxInBuffers];
        int32_t outputCount = 0;
        int32_t outputBindPoints[kMaxOutputs];
        int64_t outputExtra[kMaxOutputs];
        uint32_t outputBuffers[kMaxOutputs];
        TextureID outputTextures[kMaxOutputs];
        int32_t outputDimensions[kMaxOutputs];
        uint8_t outputMips[kMaxOutputs];
        std::vector<ComputeProgramReflection::Uniform> looseUniforms;
    };
    // An entry of the pull-from-sheet sets, ordered by name id.
    struct SheetEntry
    {
        int32_t nameID;
        ShaderPropertyKind kind;
        int32_t arraySize;
        bool operator<(const SheetEntry& other) const { return nameID < other.nameID; }
    };

    ComputeShader(MemLabelId label, CreationMode mode);

    // ---- variants and kernels
    // The variant for the back end (renderer 24: the running device, whose OpenGL level may
    // fall back to the highest lower level of its band); an empty variant is appended when none
    // matches. The reference lives until the variant list changes.
    ComputeShaderVariant& FindVariant(int32_t renderer, int32_t level);
    std::vector<ComputeShaderKernel>& GetKernels(int32_t renderer, int32_t level);
    std::vector<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    // Index of the kernel in the running device's variant; -1 after logging "Kernel '%s' not
    // found" (with the instance id).
    int32_t FindKernel(int32_t nameID);
    bool HasKernel(int32_t nameID);
    // False for an index not below the kernel count.
    bool GetKernelThreadGroupSize(int32_t kernel, uint32_t& x, uint32_t& y, uint32_t& z);
    int32_t GetKernelCount() const { return int32_t(m_Kernels.size()); }

    // ---- runtime state (OnAfterLoad builds it, ReleaseMainThreadResources frees the device side)
    void CreateKernels();
    void ReleaseKernels();
    void ClearRuntimeState();
    void OnAfterLoad(AfterLoadMode mode) override;
    void ReleaseMainThreadResources() override;

    // ---- values and bindings
    // Writes n bytes into the first constant-buffer parameter of that name (a changed value
    // dirties its buffer) or, when no parameter has it, into every kernel's loose uniform of
    // that name. Not from a sheet: the name is no longer pulled from sheets. Always true.
    bool SetValue(int32_t nameID, int32_t byteCount, const void* data, bool fromSheet = false);
    // Binds the texture to the kernel's texture slots of that name and its first output of
    // that name. False for a bad kernel index, or, logging "Attempting to bind Texture ID %d as
    // UAV, the texture wasn't created with the UAV usage flag set!", for an output binding of a
    // texture without random-write use.
    bool SetTexture(int32_t kernel, int32_t nameID, TextureID texture, int32_t dimension, int32_t mip,
        bool fromSheet = false, bool lacksRandomWrite = false);
    // Binds the buffer handle to the first input and the first output of that name. A bad
    // kernel index logs "Kernel index (%i) out of range" and answers false.
    bool SetBuffer(int32_t kernel, int32_t nameID, uint32_t bufferHandle, bool fromSheet = false);

    // ---- dispatch
    // Logs the first unset or mismatching resource (once per distinct message) and answers false.
    bool ValidateKernelResources(int32_t kernel);
    // Binds the program, pulls values and resources from the sheet (or the global sheet),
    // validates and hands constant buffers and resources to the device. False (logged) when
    // the dispatch must not happen.
    bool PrepareDispatch(int32_t kernel, const ShaderPropertySheet* sheet);
    // x, y and z must be at least 1 ("Thread group size must be above zero"); the kernel's
    // constant buffers are clean afterwards.
    bool Dispatch(int32_t kernel, int32_t x, int32_t y, int32_t z, const ShaderPropertySheet* sheet = nullptr);
    bool DispatchIndirect(int32_t kernel, uint32_t argsBuffer, uint32_t argsOffset,
        const ShaderPropertySheet* sheet = nullptr);

    // ---- state readers
    const KernelState* GetKernelState(int32_t kernel) const;
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    const uint8_t* GetConstantData() const { return m_ConstantData.data(); }
    uint32_t GetConstantDataSize() const { return uint32_t(m_ConstantData.size()); }
    int32_t GetConstantBufferOffset(int32_t index) const { return m_CBOffsets[index]; }
    const std::set<SheetEntry>& GetSheetParameters() const { return m_SheetParameters; }

protected:
    ~ComputeShader() override;

private:
    ComputeShaderVariant& RunningVariant() { return FindVariant(kRunningRenderer, 0); }
    // The variant the kernels were created from (the running one before that): the tables
    // index its lists even when the device changes afterwards.
    ComputeShaderVariant& RuntimeVariant();
    void InitKernelState(KernelState& state, const ComputeShaderKernel& kernel, const char* kernelName);
    void ResolveKernel(KernelState& state, ComputeShaderKernel& kernel, ComputeShaderVariant& variant);
    void LayoutConstantBuffers(ComputeShaderVariant& variant);
    bool WriteParameter(int32_t cb, const ComputeShaderParam& param, int32_t byteCount, const void* data, bool fromSheet);
    void PullFromSheet(int32_t kernel, const ShaderPropertySheet& sheet);
    void BuildBindings(const KernelState& state);
    void ClearKernelDirtyBits(int32_t kernel);
    bool IsKernelUsable(int32_t kernel);

    std::vector<ComputeShaderVariant> m_Variants;
    std::vector<KernelState> m_Kernels;
    size_t m_RuntimeVariant = SIZE_MAX;
    std::vector<uint8_t> m_ConstantData;
    uint32_t m_DirtyMask = 0;
    int32_t m_CBCount = 0;
    int32_t m_CBOffsets[kMaxConstantBuffers] = {};
    int32_t m_CBSizes[kMaxConstantBuffers] = {};
    ConstantBufferHandle m_CBHandles[kMaxConstantBuffers] = {};
    std::set<SheetEntry> m_SheetParameters;
    std::vector<std::set<SheetEntry>> m_KernelResources;
    ComputeResourceBindings m_Bindings; // reused by every dispatch
};

// A lookup of built-in compute shaders whose operations run on the real assets; the installer
// answers Find.
class ComputeShaderLookup : public BuiltinComputeShaderLookup
{
public:
    void SetValue(ComputeShader* shader, int32_t nameID, int32_t byteCount, const void* data) override;
    void SetBuffer(ComputeShader* shader, int32_t kernel, int32_t nameID, uint32_t bufferHandle) override;
    void Dispatch(ComputeShader* shader, int32_t kernel, int32_t groupsX, int32_t groupsY, int32_t groupsZ) override;
};
