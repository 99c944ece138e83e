#pragma once
// GlslGpuProgramGLES: the OpenGL ES device's GPU program, built from one GLSL text whose
// stages sit in "#ifdef VERTEX", "#ifdef FRAGMENT", "#ifdef GEOMETRY", "#ifdef HULL" and
// "#ifdef DOMAIN" blocks; text outside the blocks (the "#version" line, shared declarations)
// goes in front of every stage. The program compiles and links the stages, binds the vertex
// attribute names to fixed locations (vertex channel order), and reflects the linked
// program's loose uniforms and samplers into the creation record's parameter set.
//
// One linked GL program exists per instancing array size (a variant); the first has key 0.
// Loose uniform values live in a shadow cache, NaN-filled so that the first write counts as
// a change; a variant uploads only the entries stamped since its own last upload.
//
// The thread that owns the GL context; no locks.

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Shaders/GpuProgram.h"

class ApiLayerGLES;
class GfxDevice;
struct Matrix4x4f;
struct VertexChannelsInfo;
struct VertexStream;

enum GlslStage : int32_t
{
    kGlslStageVertex = 0,
    kGlslStageFragment = 1,
    kGlslStageGeometry = 2,
    kGlslStageHull = 3,
    kGlslStageDomain = 4,
    kGlslStageCount = 5,
};

enum GlslCompileResult : int32_t
{
    kGlslCompiled = 0,
    kGlslStageFailed = 1,
    kGlslLinkFailed = 2,
    kGlslStageUnsupported = 3,
};

// The placeholder a source names where the runtime instancing array size goes (35 characters).
extern const char* const kGlslInstancingPlaceholder;

// ---- text steps of the build (free functions so that tests reach them without GL)
struct GlslStageTexts
{
    std::string text[kGlslStageCount];
};
// Each stage block's text with the shared remainder in front (for texts longer than 2
// characters), trimmed of spaces, newlines and tabs at both ends.
GlslStageTexts SplitGlslStages(const std::string& source);
// Positions of the placeholder in the text, the first two occurrences left out. `found`
// tells whether the text names the placeholder at all.
std::vector<size_t> FindInstancingPlaceholders(const std::string& text, bool& found);
// Overwrites each recorded placeholder in place with the size, padded with spaces to 35.
void WriteInstancingSize(std::string& text, const std::vector<size_t>& positions, int32_t size);
// Binds the next location (0, 1, ...) to every attribute name of the channel table found in
// the vertex text, in table order, setting the channel's bit in `channelMask`. When the count
// has reached `maxVertexAttribs` logs "Shader uses too many vertex attributes for this
// platform (max is %i)" and returns false with the mask untouched.
bool BindGlslAttributeLocations(ApiLayerGLES& api, const std::string& vertexText, uint32_t program,
    int32_t maxVertexAttribs, int32_t& channelMask);
// The primitive count of `elements` vertices or indices drawn with the engine topology.
uint64_t GlslPrimitiveCount(int32_t topology, uint64_t elements);

class GlslGpuProgramGLES final : public GpuProgram
{
public:
    // Builds, reflects into CreateParameters(creation) and fills creation.vertexChannelMask.
    // A failed build prints "Note: Creation of internal variant of shader '%s' failed.\n"
    // ("<unknown>" without a name) and leaves the program unsupported.
    GlslGpuProgramGLES(ApiLayerGLES& api, const std::string& source, GpuProgramCreationParams& creation);
    ~GlslGpuProgramGLES() override;

    // ---- values
    // Reads the global value block of a value stream written for `parameters` (the set this
    // program reflected) into the uniform cache, then hands the texture block to the device's
    // SetTextures. Returns the position after the texture block.
    const uint8_t* ApplyValues(const GpuProgramParameters& parameters, const uint8_t* stream, GfxDevice& device,
        uint32_t stamp);
    // Writes a built-in per-draw matrix (kPerDrawMatrix...) into the current variant when the
    // program uses it and the value changed.
    void SetBuiltinMatrix(int32_t builtin, const Matrix4x4f& matrix);
    bool UsesBuiltinMatrix(int32_t builtin) const { return m_Builtins[builtin].location >= 0; }

    // ---- draw path
    // Makes the variant of the size current (building it from the kept stage texts when
    // needed); true when the current variant changed. False, current kept, for a program that
    // kept no texts or a failed build.
    bool GetOrCreateInstancingVariant(int32_t size);
    // Variant selection, program binding when needed, then the upload of changed uniforms.
    void PrepareForDraw(uint32_t stamp, int32_t instancingSize);
    // The next PrepareForDraw binds the program again.
    void MarkNeedsApply() { m_CurrentVariant |= kNeedsApplyBit; }
    // Points every attribute location of the channel mask at its stream (offset plus base
    // vertex times stride); unbound locations 1 and up are disabled. A location at or above
    // maxVertexAttribs prints "OpenGL warning: Trying to bind too many vertex attributes (got
    // %i max is %i).\n".
    void SetupVertexAttributes(const VertexChannelsInfo& channels, const VertexStream* streams, int32_t streamCount,
        uint32_t baseVertex);

    // ---- queries
    uint32_t GetGLProgram() const;
    bool HasStage(int32_t stage) const { return m_HasStage[stage]; }
    int32_t GetVariantCount() const { return static_cast<int32_t>(m_Variants.size()); }
    int32_t GetCurrentInstancingSize() const;
    bool KeepsStageTexts() const { return m_KeepTexts; }
    // The stage text as compiled for the current variant's size.
    std::string GetStageText(int32_t stage) const;

private:
    static constexpr uint32_t kNeedsApplyBit = 0x80000000u;
    struct Variant
    {
        int32_t instancingSize = 0;
        uint32_t program = 0;
        uint32_t uploadStamp = 0;
        std::vector<int32_t> uniformLocations; // one per value parameter
        int32_t builtinLocations[6] = {-1, -1, -1, -1, -1, -1};
    };
    struct CacheEntry
    {
        int32_t offset = 0; // floats into m_Values
        uint32_t stamp = 0;
        int32_t arraySize = 0, type = 0;
        uint8_t rows = 0, columns = 0, flags = 0;
        std::string name; // for the locations of later variants
    };
    struct Builtin
    {
        int32_t location = -1;
        bool asVectors = false;
        std::string name;
        float value[16];
    };

    bool Build(const std::string& source, GpuProgramCreationParams& creation);
    GlslCompileResult CompileWithRetry(const std::string texts[kGlslStageCount], uint32_t& program,
        int32_t& channelMask);
    GlslCompileResult Compile(const std::string texts[kGlslStageCount], bool forceHighPrecision, uint32_t& program,
        int32_t& channelMask);
    void Reflect(GpuProgramParameters& parameters, GpuProgramCreationParams& creation);
    // Uniform block i binds to point i and becomes constant buffer i (with uniform buffers).
    void ReflectUniformBlocks(GpuProgramParameters& parameters);
    void ReflectUniform(GpuProgramParameters& parameters, GpuProgramCreationParams& creation, const char* name,
        int32_t size, uint32_t type, uint32_t activeIndex, int32_t& nextUnit);
    // A struct member of a uniform block (an element index and a member, or "Array." and a
    // member): element 0 records the struct (stride from element 1's same member) and turns
    // `name` into the member's and `offset` into its offset within the struct; true means go
    // on with the member (or with a name that is no struct member). Later elements only raise
    // the struct's element count. Members outside a block, names that do not parse, struct
    // parameters turned off and strides that cannot be found are logged and skipped (false).
    bool ReflectStructMember(GpuProgramParameters& parameters, const char* rawName, int32_t constantBuffer,
        int32_t& offset, std::string& name, int32_t& structIndex);
    void InitUniformCache(const GpuProgramParameters& parameters);
    void ResolveVariantLocations(Variant& variant);
    void WriteValue(int32_t parameter, const uint8_t* data, int32_t count, int32_t elementBytes, uint32_t stamp);
    void UploadChangedUniforms(Variant& variant);
    Variant& Current() { return m_Variants[m_CurrentVariant & ~kNeedsApplyBit]; }
    const Variant& Current() const { return m_Variants[m_CurrentVariant & ~kNeedsApplyBit]; }

    ApiLayerGLES& m_Api;
    std::vector<Variant> m_Variants; // sorted by instancing size
    uint32_t m_CurrentVariant = 0; // index, with kNeedsApplyBit
    bool m_KeepTexts = false;
    std::string m_StageTexts[kGlslStageCount]; // kept only when a stage names the placeholder
    std::vector<size_t> m_PlaceholderPositions[kGlslStageCount];
    bool m_HasStage[kGlslStageCount] = {};
    std::vector<CacheEntry> m_Cache;
    std::vector<float> m_Values;
    std::vector<std::pair<std::string, int32_t>> m_Samplers; // name, unit
    Builtin m_Builtins[6];
};

// The OpenGL ES device's program constructors, installed as the GpuProgramBackend while the
// device lives.
class GpuProgramBackendGLES final : public GpuProgramBackend
{
public:
    explicit GpuProgramBackendGLES(ApiLayerGLES& api) : m_Api(api) {}
    GpuProgram* CreateGlslProgram(const std::vector<uint8_t>& code, GpuProgramCreationParams& creation) override;

private:
    ApiLayerGLES& m_Api;
};
