#pragma once
// The runtime form of a shader: RuntimeShader holds SubShaders in order of preference, each
// a list of ShaderPasses shared by reference count (fallback copies and use-passes share
// passes), each pass with up to five stage programs (ShaderProgram.h) and its render state
// (ShaderRenderState.h). BuildRuntimeShader makes it from a shader's parsed form; the Shader
// object owns it, selects sub-shaders under the LOD limits and prunes what the device can't
// run.
//
// A pass is applied with a ShaderPassContext (also called GlobalShaderState by the camera
// code): the enabled keywords, the global property sheet and the pass-context flags. The
// process-wide context (GetGlobalShaderState) holds the global properties every material
// falls back to.
//
// Main thread, or the thread that renders; nothing here locks except the programs' and
// passes' unsupported lists.

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderRenderState.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Threading/SpinLock.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class Shader;
class ShaderPropertySheet;
struct SerializedShader;

// ---- the pass context

class ShaderPassContext
{
public:
    ShaderPassContext();
    ~ShaderPassContext();
    // A copy holds its own reference to the same global property sheet.
    ShaderPassContext(const ShaderPassContext& other);
    ShaderPassContext& operator=(const ShaderPassContext&) = delete;

    ShaderKeywordSet keywords;
    // The global property sheet (one reference held); null until CreateGlobalShaderProperties.
    ShaderPropertySheet* properties = nullptr;
    // Set: passes set their stencil state with the reference; clear: only the reference.
    uint8_t applyStencilState = 1;
    // Raised by the quad clear while it draws.
    uint8_t drawingQuadClear = 0;
    // Raised while a command buffer runs against this context.
    uint8_t executingCommandBuffer = 0;
};
typedef ShaderPassContext GlobalShaderState;

// The process-wide pass context.
ShaderPassContext& GetGlobalShaderState();
// Gives the process-wide context its (empty) global property sheet when it has none.
void CreateGlobalShaderProperties();
// Drops the process-wide context's sheet (shutdown).
void ReleaseGlobalShaderProperties();

// ---- passes

// What Apply binds: one sub-program per stage slot (0 stays empty).
struct ShaderPassRecord
{
    SubProgram* programs[6] = {};
};

// Replaces state objects when applying: bit 0 blend, bit 1 raster, bit 2 depth, bit 3
// stencil state and reference.
struct ShaderStateOverride
{
    uint32_t flags = 0;
    ShaderStateObjects objects;
    int32_t stencilRef = 0;
};

enum ShaderPassKind : int32_t
{
    kShaderPassNormal = 0,
    kShaderPassUse = 1,
    kShaderPassGrab = 2,
};

enum ShaderPassSelection : int32_t
{
    kPassProgramsUsable = 0,
    kPassProgramsErrorDisable = 1, // error shader's programs, shader scheduled for disabling
    kPassProgramsErrorPrune = 2, // error shader's programs (not applied), scheduled for pruning
};

class alignas(64) ShaderPass
{
public:
    static constexpr int kStageCount = 6;
    static constexpr int kMaxSelectionRetries = 10;
    // Pass flags.
    static constexpr int32_t kFlagSoftVegetation = 1;
    static constexpr int32_t kFlagOnlyDirectional = 2;
    // A fragment program of this type alone can't draw: the error shader's programs do.
    static constexpr int32_t kLinkedFragmentProgramType = 6;

    struct StateCacheEntry
    {
        int32_t key;
        ShaderStateObjects objects;
    };

    // Created with KELVO_NEW(ShaderPass, kMemShader)(kind): reference count 1.
    explicit ShaderPass(int32_t kind);
    ShaderPass(const ShaderPass&) = delete;
    ShaderPass& operator=(const ShaderPass&) = delete;

    void AddReference() { ++m_RefCount; }
    // The last release destroys the pass.
    void Release();
    int32_t GetReferenceCount() const { return m_RefCount; }

    // Whether the running device can draw the pass (warnings for missing stages).
    bool IsSupported(const char* shaderName) const;
    // Light-mode type and pass flags from the tags.
    void ComputeFlags();
    // Takes a reference of a program that has variants; else marks the program error.
    void SetProgram(int32_t stage, ShaderProgram* program);
    ShaderProgram* GetProgram(int32_t stage) const { return m_Programs[stage]; }
    // Drops from every program the variants listed unsupported in the pass.
    void RemoveUnsupportedVariants();
    int32_t SelectPrograms(Shader* shader, const ShaderPassContext& context, SubProgram* out[kStageCount]);
    // Binds programs and state; the vertex sub-program's reported value, -1 when nothing bound.
    int32_t Apply(int32_t stateKey, const ShaderPropertySheet* material, const ShaderPassContext& context, Shader* shader,
        const void* grabContext, ShaderPassRecord* record, const ShaderStateOverride* stateOverride);
    // Appends a state-cache entry for the key when there is none; true when it did.
    bool PrepareState(int32_t stateKey, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
    void CollectStateProperties(const ShaderPropertySheet* shaderDefaults, dynamic_array<int32_t>& shaderIds);
    uint32_t ComputeProgramHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet* material);

    // ---- fields the builder and the sub-shader code set and read
    int32_t GetKind() const { return m_Kind; }
    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name) { m_Name = name; }
    SerializedTagMap& GetTags() { return m_Tags; }
    const SerializedTagMap& GetTags() const { return m_Tags; }
    // The tag's value id, 0 when the pass lacks the tag.
    int32_t GetTagValue(int32_t tag) const;
    int32_t GetPassType() const { return m_PassType; }
    int32_t GetPassFlags() const { return m_PassFlags; }
    ShaderRenderStateValues& GetStateValues() { return m_State; }
    const ShaderRenderStateValues& GetStateValues() const { return m_State; }
    bool HasProgramError() const { return m_ProgramError; }
    bool StateDependsOnGlobals() const { return m_StateDependsOnGlobals; }
    const dynamic_array<int32_t>& GetStatePropertyIds() const { return m_StatePropertyIds; }
    dynamic_array<int32_t>& GetOwnerIds() { return m_OwnerIds; }
    const std::vector<StateCacheEntry>& GetStateCache() const { return m_StateCache; }
    int32_t GetGrabTextureName() const { return m_GrabTextureName; }
    void SetGrabTextureName(int32_t id) { m_GrabTextureName = id; }
    bool usesInstancing = false;
    bool usesProceduralInstancing = false;

private:
    ~ShaderPass();
    void MergeUnsupported(const ShaderProgram& program);
    bool HoldsUnsupportedVariant() const;
    void ErrorPrograms(SubProgram* out[kStageCount]) const;
    bool ResultFromStages(SubProgram* out[kStageCount]) const;

    std::vector<StateCacheEntry> m_StateCache;
    ShaderProgram* m_Programs[kStageCount] = {};
    bool m_ProgramError = false;
    dynamic_array<int32_t> m_StatePropertyIds{kMemDynamicArray};
    bool m_StateDependsOnGlobals = false;
    ShaderRenderStateValues m_State;
    std::vector<ShaderKeywordSet> m_Unsupported;
    mutable SpinLock m_Lock;
    core::string m_Name;
    int32_t m_Kind;
    int32_t m_RefCount = 1;
    int32_t m_PassFlags = 0;
    int32_t m_PassType = 0;
    SerializedTagMap m_Tags;
    int32_t m_GrabTextureName = -1;
    dynamic_array<int32_t> m_OwnerIds{kMemShader}; // sorted
};

// XXH32 (shader seed) of the first 32-bit words of the listed properties' current values;
// 0 for an empty list.
uint32_t ComputeStateKey(const dynamic_array<int32_t>& ids, const ShaderPropertySheet* material,
    const ShaderPropertySheet* global);

// ---- sub-shaders

class SubShader
{
public:
    static constexpr int kRenderPathCount = 6;

    SubShader();
    // A copy sharing the source's passes (derived flags cleared, queue -1).
    static SubShader* Clone(const SubShader& source);
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    void ResetBatchRecord();
    // Appends (with a reference each) every pass whose name equals `name` ignoring ASCII case.
    void CollectPassesByName(const core::string& name, std::vector<ShaderPass*>& out) const;
    // Removes passes the device can't run with their light-mode groups; false when the
    // sub-shader is unusable afterwards.
    bool RemoveUnsupportedPasses(const char* shaderName);
    // The light-mode table: entry v - 1 is the first pass whose LIGHTMODE value id is v.
    void RebuildLightModeTable();
    // Flags derived from the passes (selection's first step); logs undefined queues.
    void ComputeFlags(const Shader* shader);

    // The pass takes over the caller's reference.
    void AddPass(ShaderPass* pass) { m_Passes.push_back(pass); }
    int32_t GetPassCount() const { return int32_t(m_Passes.size()); }
    ShaderPass* GetPass(int32_t index) const { return m_Passes[size_t(index)]; }
    const std::vector<ShaderPass*>& GetPasses() const { return m_Passes; }
    const std::vector<int16_t>& GetLightModeTable() const { return m_LightModeTable; }
    SerializedTagMap& GetTags() { return m_Tags; }
    const SerializedTagMap& GetTags() const { return m_Tags; }
    int32_t GetTagValue(int32_t tag) const;

    int32_t lod = 0;
    int32_t batchStatus = 1;
    uint32_t perDrawGroupMask = 0;
    int32_t perDrawBufferSize = -1;
    int32_t perDrawGroupOffsets[9];
    uint32_t renderPathMask = 0;
    bool forwardAddPresent = false;
    bool forwardBaseDirectionalOnly = false;
    bool forwardAddShadows = false;
    bool litPath = false;
    bool fromFallback = false;
    bool castsShadows = true;
    int32_t shadowCasterPass = -1;
    int32_t queue = -1;

private:
    void RemovePassAt(size_t index);

    std::vector<ShaderPass*> m_Passes;
    std::vector<int16_t> m_LightModeTable;
    SerializedTagMap m_Tags;
};

// ---- the runtime shader

class RuntimeShader
{
public:
    RuntimeShader();
    ~RuntimeShader();
    RuntimeShader(const RuntimeShader&) = delete;
    RuntimeShader& operator=(const RuntimeShader&) = delete;

    // Chooses the active sub-shader and the one of each render path; sets queue and switches.
    void SelectSubShaders(const Shader* shader);
    void SetMaximumLOD(int32_t lod, const Shader* shader);
    int32_t GetTagValue(int32_t tag, bool activeOnly) const;
    int32_t GetSubShaderQueue(int32_t index) const;
    // The shader name of the first dependency named `name`; null when none.
    const core::string* FindDependency(const core::string& name) const;
    // Appends clones of the fallback's sub-shaders (passes shared).
    void AppendFallback(const SerializedShader& parsed, dynamic_array<int32_t>& dependencies, bool fromList);
    // Moves unusable sub-shaders to the removed list.
    void RemoveUnsupportedSubShaders();
    // Prunes and frees the removed sub-shaders; true when some sub-shader was removed.
    bool PruneSubShaders();
    // Reports missing dependencies, prunes, then collects the render states' property ids.
    void CheckDependencies(dynamic_array<int32_t>& dependencies, bool fromList);
    // Makes sure every pass has a render state for the key.
    void PrepareRenderStates(int32_t stateKey, const ShaderPropertySheet* material, const ShaderPropertySheet* global);

    std::vector<SubShader*> subShaders;
    std::vector<SubShader*> removedSubShaders;
    int32_t renderPathSubShaders[SubShader::kRenderPathCount];
    int32_t activeSubShader = 0;
    int32_t renderQueue = 2000;
    int32_t maximumLOD = -1;
    bool ignoreProjector = false;
    int32_t disableBatching = 0;
    bool anyLitPath = false;
    dynamic_array<int32_t> statePropertyIds{kMemDynamicArray};
    ShaderPropertySheet* defaultProperties = nullptr; // one reference held
    core::string name;
    core::string customEditorName;
    core::string fallbackName;
    std::vector<std::pair<core::string, core::string>> dependencies;
};

// The global maximum LOD every shader without its own limit uses (the largest int at first).
int32_t GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int32_t lod);
// The render-pipeline tag text sub-shaders' "RenderPipeline" tags must equal ("" none).
void SetShaderRenderPipelineTag(const core::string& tag);
const core::string& GetShaderRenderPipelineTag();
// "Background" 1000 ... "Overlay" 4000, with an optional signed offset; false when undefined.
bool ParseRenderQueue(const char* text, int32_t& queue);
// Upper-cases ASCII letters.
core::string ToUpperAscii(const core::string& text);

// ---- building (from the parsed form)

// The runtime form of a parsed shader, or null (after the console lines) when no sub-shader
// suits the device. `shader` names messages and serves the program data; may be null.
RuntimeShader* BuildRuntimeShader(const SerializedShader& parsed, dynamic_array<int32_t>& dependencies, bool fromList,
    Shader* shader);
