#pragma once
// Shader (class id 48): a shader asset as stored. It holds its parsed form (SerializedShader,
// the records of properties, sub-shaders, passes and programs), the compiled programs of the
// one shader-compiler platform the running device can use (the program data, whose layout is
// CompiledProgramEntry.h), its shader dependencies, the textures it may not have replaced,
// and the baked flag. Main thread, or the loading thread while it is read.
//
// Stored form, after the NamedObject fields:
//   | # | field                    | type                                          |
//   |---|--------------------------|-----------------------------------------------|
//   | 1 | "m_ParsedForm"           | SerializedShader                              |
//   | 2 | "platforms"              | vector of unsigned int (aligned)              |
//   | 3 | "offsets"                | vector of unsigned int (aligned)              |
//   | 4 | "compressedLengths"      | vector of unsigned int (aligned)              |
//   | 5 | "decompressedLengths"    | vector of unsigned int (aligned)              |
//   | 6 | "compressedBlob"         | vector of UInt8 (aligned)                     |
//   | 7 | "m_Dependencies"         | vector of PPtr<Shader> (aligned)              |
//   | 8 | "m_NonModifiableTextures"| map of (string, PPtr<Texture>)                |
//   | 9 | "m_ShaderIsBaked"        | bool, aligned                                 |
// Fields 2 to 6 are one table, a row per platform: (platform, offset and length of its LZ4
// block in compressedBlob, decompressed length). Reading decompresses the running device's
// row into the program data and drops the rest; the engine's own write stores the five
// arrays empty (the content builder writes rows with WriteWithProgramRows).

#include <cstdint>
#include <map>
#include <memory>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class BinaryWriteTransfer;
class IDecompressor;
class RuntimeShader;
class ShaderPass;
class ShaderPropertySheet;
class Texture;

// The program rows of a shader as stored (fields 2 to 6 above).
struct ShaderProgramRows
{
    // Label Shader even while a shader is read: in temporary memory a blob of a few hundred
    // kilobytes would be fresh pages on every read, costing about a third of the LZ4 time.
    explicit ShaderProgramRows(MemLabelId label = kMemShader)
        : platforms(label), offsets(label), compressedLengths(label), decompressedLengths(label), compressedBlob(label)
    {
    }

    dynamic_array<uint32_t> platforms;
    dynamic_array<uint32_t> offsets;
    dynamic_array<uint32_t> compressedLengths;
    dynamic_array<uint32_t> decompressedLengths;
    dynamic_array<uint8_t> compressedBlob;
};

// The shader-compiler platform whose programs a renderer kind runs (kShaderPlatformNone for
// kinds without one of their own).
uint32_t GetShaderCompilerPlatform(GraphicsDeviceType renderer);
constexpr uint32_t kShaderPlatformNone = 21;

// The row to decompress for a renderer: 0 for kGfxRendererNull (no device: the first row,
// silently); otherwise the first row of the renderer's platform, or 0 after logging "Desired
// shader compiler platform %u is not available in shader blob" with that platform.
uint32_t FindPlatformIndexInBlob(const dynamic_array<uint32_t>& platforms, GraphicsDeviceType renderer);
// The same for the running device (kGfxRendererNull when there is none).
uint32_t FindPlatformIndexInBlob(const dynamic_array<uint32_t>& platforms);

enum DecompressPlatformResult : int32_t
{
    kPlatformProgramsDecompressed = 0,
    // A zero length or a block outside the blob: nothing done, the data as it was.
    kPlatformProgramsNoRow,
    // A length LZ4 can not produce from the block, or a block that does not decompress to
    // exactly its length: the data is emptied.
    kPlatformProgramsFailed,
};
// Decompresses one row's block, blob[offset, offset + compressedLength), into programData
// (resized to decompressedLength) with the LZ4 decompressor.
[[nodiscard]] DecompressPlatformResult DecompressPlatformPrograms(IDecompressor& decompressor,
    const dynamic_array<uint8_t>& blob, dynamic_array<uint8_t>& programData, uint32_t decompressedLength,
    uint32_t compressedLength, uint32_t offset);

// What the batch compatibility analysis records for a whole shader.
struct ShaderBatchRecord
{
    static constexpr int kMaxMaterialTextures = 64;
    enum LayoutKind : int32_t
    {
        kLayoutPlain = 0,
        kLayoutMatrix = 1, // two or more rows
        kLayoutArray = 2,
    };
    struct MaterialTexture
    {
        int32_t propertyID;
        int32_t dimension;
    };
    struct LayoutEntry
    {
        int32_t propertyID;
        int32_t kind; // LayoutKind
        int32_t offset; // bytes into the per-material buffer
        int32_t size;
        bool isInteger; // parameter type int or uint
    };

    void Reset()
    {
        materialTextureCount = 0;
        perMaterialLayout.clear();
        perMaterialBufferSize = -1;
        batchCompatible = false;
    }

    MaterialTexture materialTextures[kMaxMaterialTextures] = {};
    int32_t materialTextureCount = 0; // in order of first use
    std::vector<LayoutEntry> perMaterialLayout; // sorted by property id, one entry per id
    int32_t perMaterialBufferSize = -1; // -1 until a "KelvoPerMaterial" buffer is seen
    bool batchCompatible = false; // some sub-shader passed
};

class Shader final : public NamedObject
{
    KELVO_DECLARE_OBJECT(Shader, NamedObject)
public:
    typedef std::map<core::string, PPtr<Texture>> TextureMap;

    Shader(MemLabelId label, CreationMode mode);

    // ---- the stored parts
    // The parsed form; null once released.
    SerializedShader* GetParsedForm() const { return m_ParsedForm.get(); }
    // The parsed form, made empty first when there is none.
    SerializedShader& GetOrCreateParsedForm();
    void ReleaseParsedForm() { m_ParsedForm.reset(); }
    // "m_Name" of the parsed form while it exists and is not empty, else the name kept when
    // the runtime form was built.
    core::string GetShaderName() const;
    // The running device's platform programs (CompiledProgramEntry.h); empty when none.
    const dynamic_array<uint8_t>& GetProgramData() const { return m_ProgramData; }
    dynamic_array<PPtr<Shader>>& GetDependencies() { return m_Dependencies; }
    TextureMap& GetNonModifiableTextures() { return m_NonModifiableTextures; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    void SetBaked(bool baked) { m_ShaderIsBaked = baked; }

    // The batch compatibility analysis of the runtime form (BatchCompatibility.h).
    ShaderBatchRecord& GetBatchRecord() { return m_BatchRecord; }
    const ShaderBatchRecord& GetBatchRecord() const { return m_BatchRecord; }

    // Builds the runtime form when a rebuild is pending (a shader found by name while it
    // still waits for its after-load step).
    void EnsureRuntimeFormLoaded();

    // ---- the runtime form
    // After load the parsed form becomes the runtime form (then the parsed form and the
    // program data are freed); a shader without a usable one draws with the error shader's,
    // the default runtime form.
    RuntimeShader* GetParsedShader() const { return m_RuntimeForm; }
    bool IsSupported() const;
    // Builds the runtime form when there is none or a rebuild is pending, then selects.
    void EnsureRuntimeForm();
    void BuildRuntimeForm();
    // Selects sub-shaders and finds the shadow-caster pass.
    void UpdateRuntimeState();
    int32_t GetActiveSubShaderIndex() const;
    // Null when the sub-shader casts no shadows; its own shadow-caster pass, else the shader's.
    ShaderPass* GetShadowCasterPass(int32_t subShaderIndex, int32_t& passIndex) const;
    int32_t FindSubShaderWithTag(int32_t tag, int32_t value) const;
    // Program data entry `index`; false when the data is empty or has no such entry.
    bool GetProgramData(uint32_t index, const uint8_t*& data, size_t& length) const;
    void SetMaximumLOD(int32_t lod);
    // A new sheet with the runtime form's default property values (null without one).
    ShaderPropertySheet* CreatePropertySheet(MemLabelId label) const;
    // The dependency shader named `name` (looked up by its shader name); null when none.
    Shader* GetDependency(const core::string& name);

    // ---- process-wide
    // Where the error and clear shaders come from: the built-in resources, whose manager
    // sits above the shader system and installs this at graphics start-up.
    typedef Shader* (*BuiltinShaderLoader)(const char* name);
    static void SetBuiltinShaderLoader(BuiltinShaderLoader loader);
    // "Internal-ErrorShader.shader" of the built-in resources, loaded on first use; its
    // runtime form becomes the default runtime form.
    static Shader* GetErrorShader();
    static Shader* GetErrorShaderCached();
    // "Internal-Clear.shader", loaded on first use.
    static Shader* GetClearShader();
    static RuntimeShader* GetDefaultRuntimeForm();
    static int32_t GetGlobalMaximumLOD();
    static void SetGlobalMaximumLOD(int32_t lod);
    // Pass application's reports: the shader is pruned or switched to the error shader at
    // the next ProcessScheduled.
    static void ScheduleDisable(Shader* shader);
    static void SchedulePrune(Shader* shader);
    // Prunes, then disables what was scheduled (every frame and after each camera).
    static void ProcessScheduled();
    // Shutdown: forgets the error and clear shaders and the default runtime form.
    static void ReleaseDefaults();

    // ---- object hooks
    void OnAfterLoad(AfterLoadMode mode) override;
    void OnAfterLoadThreaded() override;
    void ReleaseMainThreadResources() override;

    // ---- for the content builder
    // Writes the stored form with these program rows instead of the five empty arrays.
    void WriteWithProgramRows(BinaryWriteTransfer& transfer, ShaderProgramRows& rows);

protected:
    ~Shader() override;

private:
    struct ParsedFormDeleter
    {
        void operator()(SerializedShader* form) const { KelvoDeleteObject(form, kMemShader); }
    };

    template<class TransferFunction>
    void TransferFields(TransferFunction& transfer, ShaderProgramRows& rows);
    // The running device's row of the rows read, into m_ProgramData.
    void LoadProgramData(const ShaderProgramRows& rows);

    void FindShadowCasterPass();
    void ReleaseRuntimeForm();

    RuntimeShader* m_RuntimeForm = nullptr; // owned when m_OwnsRuntimeForm
    bool m_OwnsRuntimeForm = false;
    ShaderPass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
    core::string m_ShaderName;
    bool m_NeedsRebuild = false;
    std::unique_ptr<SerializedShader, ParsedFormDeleter> m_ParsedForm; // label Shader
    dynamic_array<uint8_t> m_ProgramData{kMemShader};
    dynamic_array<PPtr<Shader>> m_Dependencies{kMemShader};
    TextureMap m_NonModifiableTextures;
    bool m_ShaderIsBaked = false;
    ShaderBatchRecord m_BatchRecord;
};
