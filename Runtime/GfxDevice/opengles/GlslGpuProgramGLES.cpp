#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/BuiltinParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramTextHelpers.h"

const char* const kGlslInstancingPlaceholder = "KELVO_RUNTIME_INSTANCING_ARRAY_SIZE";

namespace GlslGpuProgramGLESImpl
{
constexpr size_t kPlaceholderLength = 35;
constexpr int32_t kMaxNameLength = 1024;
constexpr const char* kVectorisedMatrixPrefix = "hlslcc_mtx";

// Attribute names per vertex channel, in the order they are searched and bound.
struct AttributeName
{
    const char* name;
    int32_t channel;
};
const AttributeName kAttributeNames[] = {
    {"_glesVertex", 0}, {"in_POSITION0", 0}, {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1}, {"in_NORMAL0", 1}, {"_glesTANGENT", 2}, {"in_TANGENT0", 2}, {"_glesColor", 3},
    {"in_COLOR0", 3}, {"_glesMultiTexCoord0", 4}, {"in_TEXCOORD0", 4}, {"_glesMultiTexCoord1", 5},
    {"in_TEXCOORD1", 5}, {"_glesMultiTexCoord2", 6}, {"in_TEXCOORD2", 6}, {"_glesMultiTexCoord3", 7},
    {"in_TEXCOORD3", 7}, {"_glesMultiTexCoord4", 8}, {"in_TEXCOORD4", 8}, {"_glesMultiTexCoord5", 9},
    {"in_TEXCOORD5", 9}, {"_glesMultiTexCoord6", 10}, {"in_TEXCOORD6", 10}, {"_glesMultiTexCoord7", 11},
    {"in_TEXCOORD7", 11}, {"_glesBLENDWEIGHT", 12}, {"in_BLENDWEIGHT0", 12}, {"_glesBLENDINDICES", 13},
    {"in_BLENDINDICES0", 13},
};
static_assert(sizeof(kAttributeNames) / sizeof(kAttributeNames[0]) == 30);

// Stage codes of the layer's CompileShader, in GlslStage order.
const int32_t kLayerStage[kGlslStageCount] = {0, 4, 3, 1, 2};
const char* const kStageDefines[kGlslStageCount] = {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};

std::string Trim(const std::string& text)
{
    const char* blanks = " \n\t";
    const size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

uint32_t QuietNaNBits()
{
    return 0x7FC00000u;
}

// Shape of a GL uniform type: value type, rows, columns; rows 0 for non-value types.
struct UniformShape
{
    int32_t type;
    int32_t rows, columns;
};
UniformShape ShapeOf(uint32_t glType)
{
    switch (glType)
    {
        case GL_FLOAT: return {kShaderParamFloat, 1, 1};
        case GL_FLOAT_VEC2: return {kShaderParamFloat, 1, 2};
        case GL_FLOAT_VEC3: return {kShaderParamFloat, 1, 3};
        case GL_FLOAT_VEC4: return {kShaderParamFloat, 1, 4};
        case GL_INT: return {kShaderParamInt, 1, 1};
        case GL_INT_VEC2: return {kShaderParamInt, 1, 2};
        case GL_INT_VEC3: return {kShaderParamInt, 1, 3};
        case GL_INT_VEC4: return {kShaderParamInt, 1, 4};
        case GL_BOOL: return {kShaderParamBool, 1, 1};
        case GL_BOOL_VEC2: return {kShaderParamBool, 1, 2};
        case GL_BOOL_VEC3: return {kShaderParamBool, 1, 3};
        case GL_BOOL_VEC4: return {kShaderParamBool, 1, 4};
        case GL_UNSIGNED_INT: return {kShaderParamUInt, 1, 1};
        case GL_UNSIGNED_INT_VEC2: return {kShaderParamUInt, 1, 2};
        case GL_UNSIGNED_INT_VEC3: return {kShaderParamUInt, 1, 3};
        case GL_UNSIGNED_INT_VEC4: return {kShaderParamUInt, 1, 4};
        case GL_FLOAT_MAT2: return {kShaderParamFloat, 2, 2};
        case GL_FLOAT_MAT3: return {kShaderParamFloat, 3, 3};
        case GL_FLOAT_MAT4: return {kShaderParamFloat, 4, 4};
        case GL_FLOAT_MAT2x3: return {kShaderParamFloat, 3, 2};
        case GL_FLOAT_MAT2x4: return {kShaderParamFloat, 4, 2};
        case GL_FLOAT_MAT3x2: return {kShaderParamFloat, 2, 3};
        case GL_FLOAT_MAT3x4: return {kShaderParamFloat, 4, 3};
        case GL_FLOAT_MAT4x2: return {kShaderParamFloat, 2, 4};
        case GL_FLOAT_MAT4x3: return {kShaderParamFloat, 3, 4};
        default: return {0, 0, 0};
    }
}

// Calls visit(name, size, type, index) for every active uniform of the program.
template <typename Visit>
void ForEachActiveUniform(const GLESFunctions& gl, uint32_t program, Visit&& visit)
{
    GLint count = 0;
    gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        char name[kMaxNameLength] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.glGetActiveUniform(program, GLuint(i), sizeof(name), &length, &size, &type, name);
        visit(name, size, type, GLuint(i));
    }
}

// Element sizes of the three groups of a value block: scalars, vectors, matrices.
int32_t ElementBytes(size_t index, const GpuProgramParameters& parameters)
{
    if (int32_t(index) < parameters.scalarCount)
        return 4;
    return int32_t(index) < parameters.scalarCount + parameters.vectorCount ? 16 : 64;
}

// Writes a value record into a uniform block in the std140 layout: a single scalar or
// vector packed, array elements and matrix columns 16 bytes apart.
void WriteBlockValue(UniformBufferCacheGLES& cache, int32_t record, const GpuProgramParameters::ValueParam& value,
    const uint8_t* data, int32_t count, int32_t elementBytes)
{
    count = std::min(count, std::max(value.arraySize, 1));
    const int32_t rows = value.rowCount, columns = value.columnCount;
    for (int32_t e = 0; e < count; ++e)
    {
        const uint8_t* element = data + size_t(e) * size_t(elementBytes);
        if (rows <= 1)
        {
            const uint32_t offset = uint32_t(value.index + e * 16);
            cache.Update(record, offset, element, uint32_t(std::min(columns * 4, elementBytes)));
            continue;
        }
        // Column c of the 4x4 input starts at float 4c; a block matrix column is `rows` floats.
        for (int32_t c = 0; c < columns; ++c)
            cache.Update(record, uint32_t(value.index + (e * columns + c) * 16), element + c * 16,
                uint32_t(rows * 4));
    }
}
}

// ---- text steps

GlslStageTexts SplitGlslStages(const std::string& source)
{
    using namespace GlslGpuProgramGLESImpl;
    GlslStageTexts stages;
    core::string remainder(source.c_str());
    for (int32_t stage = 0; stage < kGlslStageCount; ++stage)
    {
        core::string rest;
        stages.text[stage] = ExtractIfdefSection(kStageDefines[stage], remainder, &rest).c_str();
        remainder = rest;
    }
    const std::string common = remainder.c_str();
    for (std::string& text : stages.text)
    {
        if (text.size() > 2)
            text = common + text;
        text = Trim(text);
    }
    return stages;
}

std::vector<size_t> FindInstancingPlaceholders(const std::string& text, bool& found)
{
    std::vector<size_t> positions;
    int32_t occurrence = 0;
    for (size_t at = text.find(kGlslInstancingPlaceholder); at != std::string::npos;
         at = text.find(kGlslInstancingPlaceholder, at + 1))
    {
        // The first two name the size in the declarations the compiler keeps as they are.
        if (++occurrence > 2)
            positions.push_back(at);
    }
    found = occurrence > 0;
    return positions;
}

void WriteInstancingSize(std::string& text, const std::vector<size_t>& positions, int32_t size)
{
    std::string value = std::to_string(size);
    value.resize(GlslGpuProgramGLESImpl::kPlaceholderLength, ' ');
    for (size_t at : positions)
        if (at + value.size() <= text.size())
            text.replace(at, value.size(), value);
}

bool BindGlslAttributeLocations(ApiLayerGLES& api, const std::string& vertexText, uint32_t program,
    int32_t maxVertexAttribs, int32_t& channelMask)
{
    int32_t mask = 0;
    int32_t count = 0;
    for (const GlslGpuProgramGLESImpl::AttributeName& attribute : GlslGpuProgramGLESImpl::kAttributeNames)
    {
        if (vertexText.find(attribute.name) == std::string::npos)
            continue;
        if (count >= maxVertexAttribs)
        {
            ErrorStringMsg("Shader uses too many vertex attributes for this platform (max is %i)", maxVertexAttribs);
            return false;
        }
        api.GL().glBindAttribLocation(program, count++, attribute.name);
        mask |= 1 << attribute.channel;
    }
    channelMask = mask;
    return true;
}

uint64_t GlslPrimitiveCount(int32_t topology, uint64_t n)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return n / 3;
        case kPrimitiveTriangleStrip: return n < 2 ? 0 : n - 2;
        case kPrimitiveQuads: return (n / 2) & ~uint64_t(1);
        case kPrimitiveLines: return n / 2;
        case kPrimitiveLineStrip: return n == 0 ? 0 : n - 1;
        case kPrimitivePoints: return n;
        default: return 0;
    }
}

// ---- construction

GlslGpuProgramGLES::GlslGpuProgramGLES(ApiLayerGLES& api, const std::string& source,
    GpuProgramCreationParams& creation)
    : m_Api(api)
{
    stage = kGpuProgramStageLinked;
    notSupported = true;
    for (Builtin& builtin : m_Builtins)
        std::fill(std::begin(builtin.value), std::end(builtin.value), std::nanf(""));
    if (!Build(source, creation))
    {
        for (Variant& variant : m_Variants)
            m_Api.DeleteProgram(variant.program);
        m_Variants.clear();
        PrintfConsole("Note: Creation of internal variant of shader '%s' failed.\n",
            creation.name != nullptr ? creation.name : "<unknown>");
        return;
    }
    GpuProgramParameters& parameters = *CreateParameters(creation);
    m_Api.UseProgram(Current().program, m_HasStage[kGlslStageHull]);
    Reflect(parameters, creation);
    InitUniformCache(parameters);
    const int32_t maxUnits = GetGraphicsCapsGLES().maxTextureUnits;
    if (maxUnits > 0 && int32_t(parameters.textureParams.size()) > maxUnits)
    {
        PrintfConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
            creation.name != nullptr ? creation.name : "<unknown>");
        return;
    }
    notSupported = false;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    for (Variant& variant : m_Variants)
        m_Api.DeleteProgram(variant.program);
}

bool GlslGpuProgramGLES::Build(const std::string& source, GpuProgramCreationParams& creation)
{
    GlslStageTexts stages = SplitGlslStages(source);
    for (int32_t i = 0; i < kGlslStageCount; ++i)
    {
        bool found = false;
        m_PlaceholderPositions[i] = FindInstancingPlaceholders(stages.text[i], found);
        m_KeepTexts = m_KeepTexts || found;
    }
    std::string compiled[kGlslStageCount];
    const int32_t size = GetGraphicsCapsGLES().runtimeInstancingArraySize;
    for (int32_t i = 0; i < kGlslStageCount; ++i)
    {
        compiled[i] = stages.text[i];
        WriteInstancingSize(compiled[i], m_PlaceholderPositions[i], size);
        if (m_KeepTexts)
            m_StageTexts[i] = stages.text[i];
    }
    m_Variants.emplace_back();
    int32_t mask = -1;
    if (CompileWithRetry(compiled, m_Variants.back().program, mask) != kGlslCompiled)
        return false;
    for (int32_t i = 0; i < kGlslStageCount; ++i)
        m_HasStage[i] = !compiled[i].empty();
    vertexChannelMask = mask;
    creation.vertexChannelMask = mask;
    return true;
}

GlslCompileResult GlslGpuProgramGLES::CompileWithRetry(const std::string texts[kGlslStageCount], uint32_t& program,
    int32_t& channelMask)
{
    GlslCompileResult result = Compile(texts, false, program, channelMask);
    // Some drivers link only with high precision forced into the fragment stage.
    if (result == kGlslLinkFailed && !GetGraphicsCapsGLES().hasHighPrecisionFragment)
        result = Compile(texts, true, program, channelMask);
    return result;
}

GlslCompileResult GlslGpuProgramGLES::Compile(const std::string texts[kGlslStageCount], bool forceHighPrecision,
    uint32_t& program, int32_t& channelMask)
{
    using namespace GlslGpuProgramGLESImpl;
    uint32_t shaders[kGlslStageCount] = {};
    bool failed = false;
    for (int32_t i = 0; i < kGlslStageCount && !failed; ++i)
    {
        if (texts[i].empty())
            continue;
        std::string text = texts[i];
        if (i == kGlslStageFragment && forceHighPrecision)
        {
            const char* branch = "#ifdef GL_FRAGMENT_PRECISION_HIGH";
            const size_t at = text.find(branch);
            if (at != std::string::npos)
                text.replace(at, std::strlen(branch), std::string("#if 1").append(std::strlen(branch) - 5, ' '));
        }
        shaders[i] = m_Api.CompileShader(kLayerStage[i], text.c_str());
        failed = shaders[i] == 0;
    }
    if (failed)
    {
        for (uint32_t& shader : shaders)
            m_Api.DeleteShader(shader);
        return kGlslStageFailed;
    }
    program = m_Api.CreateGraphicsProgram(shaders[kGlslStageVertex], shaders[kGlslStageHull],
        shaders[kGlslStageDomain], shaders[kGlslStageGeometry], shaders[kGlslStageFragment]);
    BindGlslAttributeLocations(m_Api, texts[kGlslStageVertex], program, GetGraphicsCapsGLES().maxVertexAttribs,
        channelMask);
    m_Api.LinkProgram(program);
    for (uint32_t& shader : shaders)
    {
        if (shader != 0)
            m_Api.GL().glDetachShader(program, shader);
        m_Api.DeleteShader(shader);
    }
    return m_Api.CheckProgram(program) ? kGlslCompiled : kGlslLinkFailed;
}

// ---- reflection

void GlslGpuProgramGLES::Reflect(GpuProgramParameters& parameters, GpuProgramCreationParams& creation)
{
    int32_t nextUnit = 0;
    ReflectUniformBlocks(parameters);
    GlslGpuProgramGLESImpl::ForEachActiveUniform(m_Api.GL(), Current().program,
        [&](const char* name, GLint size, GLenum type, GLuint index) {
            if (std::strncmp(name, "gl_", 3) != 0)
                ReflectUniform(parameters, creation, name, size, type, index, nextUnit);
        });
    parameters.MakeReady();
}

void GlslGpuProgramGLES::ReflectUniformBlocks(GpuProgramParameters& parameters)
{
    if (!GetGraphicsCapsGLES().hasUniformBuffers)
        return;
    const GLESFunctions& gl = m_Api.GL();
    const GLuint program = Current().program;
    parameters.constantBuffers.clear();
    GLint count = 0;
    gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        gl.glUniformBlockBinding(program, GLuint(i), GLuint(i));
        char name[GlslGpuProgramGLESImpl::kMaxNameLength] = {};
        GLsizei length = 0;
        gl.glGetActiveUniformBlockName(program, GLuint(i), sizeof(name), &length, name);
        GLint size = 0;
        gl.glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        parameters.AddConstantBuffer(name, size, i);
    }
}

void GlslGpuProgramGLES::ReflectUniform(GpuProgramParameters& parameters, GpuProgramCreationParams& creation,
    const char* rawName, int32_t size, uint32_t type, uint32_t activeIndex, int32_t& nextUnit)
{
    using namespace GlslGpuProgramGLESImpl;
    const GLESFunctions& gl = m_Api.GL();
    GLint location = gl.glGetUniformLocation(Current().program, rawName);
    // A member of a uniform block has no location: its byte offset takes its place and its
    // block is its constant buffer.
    int32_t constantBuffer = -1;
    if (location < 0)
    {
        if (!GetGraphicsCapsGLES().hasUniformBuffers)
            return;
        GLint block = -1, offset = -1;
        gl.glGetActiveUniformsiv(Current().program, 1, &activeIndex, GL_UNIFORM_BLOCK_INDEX, &block);
        gl.glGetActiveUniformsiv(Current().program, 1, &activeIndex, GL_UNIFORM_OFFSET, &offset);
        if (block < 0 || block >= GLint(parameters.constantBuffers.size()) || offset < 0)
            return;
        constantBuffer = block;
        location = offset;
    }
    std::string name = rawName;
    int32_t structIndex = -1;
    if (!ReflectStructMember(parameters, rawName, constantBuffer, location, name, structIndex))
        return;
    uint8_t flags = 0;
    if (name.compare(0, std::strlen(kVectorisedMatrixPrefix), kVectorisedMatrixPrefix) == 0)
    {
        if (type != GL_FLOAT_VEC4)
            return ErrorStringMsg("GLSL: Invalid type in hlslcc vectorized matrix");
        const int32_t rows = name.size() > 12 ? name[10] - '0' : 0, columns = name.size() > 12 ? name[12] - '0' : 0;
        if (rows < 2 || rows > 4 || columns < 2 || columns > 4)
            return ErrorStringMsg("GLSL: Invalid matrix dimensions in shader!");
        static const uint32_t kMatrixTypes[3][3] = {{GL_FLOAT_MAT2, GL_FLOAT_MAT2x3, GL_FLOAT_MAT2x4},
            {GL_FLOAT_MAT3x2, GL_FLOAT_MAT3, GL_FLOAT_MAT3x4}, {GL_FLOAT_MAT4x2, GL_FLOAT_MAT4x3, GL_FLOAT_MAT4}};
        type = kMatrixTypes[rows - 2][columns - 2];
        size /= columns;
        name.erase(0, 13);
        if (size == 1 && EndsWith(name, "[0]"))
            name.resize(name.size() - 3);
        flags = GpuProgramParameters::kValueFlagMatrixAsVectors;
    }
    int32_t arraySize = 0;
    if (EndsWith(name, "[0]"))
    {
        name.resize(name.size() - 3);
        arraySize = size;
    }
    else if (size > 1)
        return ErrorStringMsg("GLSL: unsupported array parameter '%s'", name.c_str());
    else if (name.compare(0, 11, "hlslcc_zcmp") == 0)
        name.erase(0, 11);

    const int32_t samplerKind = TranslationGLES::SamplerKind(type);
    if (samplerKind > 0 && constantBuffer < 0)
    {
        const int32_t unit = nextUnit++;
        gl.glUniform1i(location, unit);
        m_Samplers.emplace_back(rawName, unit);
        const bool multisampled = type == GL_SAMPLER_2D_MULTISAMPLE || type == GL_INT_SAMPLER_2D_MULTISAMPLE
            || type == GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE;
        if (samplerKind == 7)
            parameters.AddBufferParam(name.c_str(), int32_t(uint32_t(unit) | 0x80000000u), creation.usedNames);
        else
            parameters.AddTextureParam(name.c_str(), unit, -1, multisampled, samplerKind, creation.usedNames);
        return;
    }
    const UniformShape shape = ShapeOf(type);
    if (shape.rows == 0)
        return;
    if (shape.rows == 1)
        parameters.AddVectorParam(name.c_str(), location, arraySize, shape.type, shape.columns, constantBuffer,
            structIndex, creation.usedNames);
    else
        parameters.AddMatrixParam(name.c_str(), location, arraySize, shape.type, shape.rows, shape.columns,
            constantBuffer, structIndex, flags, creation.usedNames);
    if (constantBuffer >= 0)
        return;
    // The per-draw matrices are set by the device, not through the value cache.
    for (int32_t builtin = 0; builtin < GpuProgramParameters::kBuiltinMatrixCount; ++builtin)
        if (parameters.builtinMatrices[builtin].index == location && m_Builtins[builtin].location < 0)
        {
            m_Builtins[builtin].location = location;
            m_Builtins[builtin].asVectors = flags != 0;
            m_Builtins[builtin].name = rawName;
        }
}

bool GlslGpuProgramGLES::ReflectStructMember(GpuProgramParameters& parameters, const char* rawName,
    int32_t constantBuffer, int32_t& offset, std::string& name, int32_t& structIndex)
{
    core::string structName, memberName, error;
    int32_t element = 0;
    if (!ParseStructParameterName(rawName, structName, memberName, element, error))
        return true;
    if (constantBuffer < 0)
    {
        ErrorStringMsg("GLSL: struct parameter '%s' resides outside of a uniform block.", rawName);
        return false;
    }
    if (!error.empty())
    {
        ErrorStringMsg("GLSL: %s. Ignoring.", error.c_str());
        return false;
    }
    if (!AreStructParametersAccepted())
    {
        WarningStringMsg("GLSL: ignoring struct parameter '%s'.", rawName);
        return false;
    }
    std::vector<GpuProgramParameters::StructParam>& structs = parameters.constantBuffers[size_t(constantBuffer)].structs;
    const int32_t nameID = FastPropertyName(structName.c_str()).index;
    auto found = std::find_if(structs.begin(), structs.end(),
        [nameID](const GpuProgramParameters::StructParam& s) { return s.nameID == nameID; });
    if (element != 0)
    {
        // Later elements only tell how many there are.
        if (found == structs.end())
        {
            ErrorStringMsg("GLSL: unexpected struct parameter '%s'.", rawName);
            return false;
        }
        found->arraySize = std::max(found->arraySize, element + 1);
        return false;
    }
    // The same member of element 1 gives the struct's stride.
    const GLESFunctions& gl = m_Api.GL();
    const std::string second = std::string(structName.c_str()) + "[1]." + memberName.c_str();
    const char* secondName = second.c_str();
    GLuint secondIndex = GL_INVALID_INDEX;
    gl.glGetUniformIndices(Current().program, 1, &secondName, &secondIndex);
    if (secondIndex == GL_INVALID_INDEX)
    {
        ErrorStringMsg("GLSL: Cannot determine the struct size for '%s'.", rawName);
        return false;
    }
    GLint secondOffset = 0;
    gl.glGetActiveUniformsiv(Current().program, 1, &secondIndex, GL_UNIFORM_OFFSET, &secondOffset);
    if (found == structs.end())
    {
        structIndex = parameters.AddStructParam(constantBuffer, structName.c_str(), offset, 1, secondOffset - offset);
    }
    else
    {
        structIndex = int32_t(found - structs.begin());
        // A member before the ones seen so far moves the struct's start; the earlier members
        // keep their place in the buffer.
        if (offset < found->index)
        {
            for (GpuProgramParameters::StructMember& member : found->members)
                member.index += found->index - offset;
            found->index = offset;
        }
    }
    offset -= structs[size_t(structIndex)].index;
    name = memberName.c_str();
    return true;
}

void GlslGpuProgramGLES::InitUniformCache(const GpuProgramParameters& parameters)
{
    m_Cache.clear();
    int32_t offset = 0;
    Variant& variant = Current();
    for (const GpuProgramParameters::ValueParam& param : parameters.valueParams)
    {
        CacheEntry entry;
        entry.offset = offset;
        entry.arraySize = param.arraySize;
        entry.type = param.type;
        entry.rows = param.rowCount;
        entry.columns = param.columnCount;
        entry.flags = param.flags;
        offset += std::max(param.arraySize, 1) * param.rowCount * param.columnCount;
        variant.uniformLocations.push_back(param.index);
        m_Cache.push_back(entry);
    }
    uint32_t nan = GlslGpuProgramGLESImpl::QuietNaNBits();
    float nanValue;
    std::memcpy(&nanValue, &nan, 4);
    m_Values.assign(size_t(offset), nanValue);
    // Names let later variants find their own locations.
    GlslGpuProgramGLESImpl::ForEachActiveUniform(m_Api.GL(), variant.program,
        [&](const char* name, GLint, GLenum, GLuint) {
        const GLint location = m_Api.GL().glGetUniformLocation(variant.program, name);
        for (size_t p = 0; p < m_Cache.size(); ++p)
            if (variant.uniformLocations[p] == location && location >= 0)
                m_Cache[p].name = name;
    });
    for (int32_t builtin = 0; builtin < 6; ++builtin)
        variant.builtinLocations[builtin] = m_Builtins[builtin].location;
}

// ---- variants

uint32_t GlslGpuProgramGLES::GetGLProgram() const
{
    return m_Variants.empty() ? 0 : Current().program;
}

int32_t GlslGpuProgramGLES::GetCurrentInstancingSize() const
{
    return m_Variants.empty() ? -1 : Current().instancingSize;
}

std::string GlslGpuProgramGLES::GetStageText(int32_t stageIndex) const
{
    std::string text = m_StageTexts[stageIndex];
    WriteInstancingSize(text, m_PlaceholderPositions[stageIndex],
        Current().instancingSize == 0 ? GetGraphicsCapsGLES().runtimeInstancingArraySize : Current().instancingSize);
    return text;
}

bool GlslGpuProgramGLES::GetOrCreateInstancingVariant(int32_t size)
{
    if (m_Variants.empty() || Current().instancingSize == size)
        return false;
    for (size_t i = 0; i < m_Variants.size(); ++i)
        if (m_Variants[i].instancingSize == size)
        {
            m_CurrentVariant = uint32_t(i) | (m_CurrentVariant & kNeedsApplyBit);
            return true;
        }
    if (!m_KeepTexts)
        return false;
    std::string texts[kGlslStageCount];
    for (int32_t i = 0; i < kGlslStageCount; ++i)
    {
        texts[i] = m_StageTexts[i];
        WriteInstancingSize(texts[i], m_PlaceholderPositions[i], size);
    }
    Variant variant;
    variant.instancingSize = size;
    int32_t mask = -1;
    if (CompileWithRetry(texts, variant.program, mask) != kGlslCompiled)
        return false;
    m_Api.UseProgram(variant.program, m_HasStage[kGlslStageHull]);
    ResolveVariantLocations(variant);
    auto at = std::lower_bound(m_Variants.begin(), m_Variants.end(), size,
        [](const Variant& v, int32_t key) { return v.instancingSize < key; });
    at = m_Variants.insert(at, std::move(variant));
    m_CurrentVariant = uint32_t(at - m_Variants.begin());
    return true;
}

void GlslGpuProgramGLES::ResolveVariantLocations(Variant& variant)
{
    const GLESFunctions& gl = m_Api.GL();
    for (const CacheEntry& entry : m_Cache)
        variant.uniformLocations.push_back(entry.name.empty() ? -1 : gl.glGetUniformLocation(variant.program,
            entry.name.c_str()));
    for (int32_t builtin = 0; builtin < 6; ++builtin)
        variant.builtinLocations[builtin] = m_Builtins[builtin].name.empty()
            ? -1
            : gl.glGetUniformLocation(variant.program, m_Builtins[builtin].name.c_str());
    for (const auto& [name, unit] : m_Samplers)
        gl.glUniform1i(gl.glGetUniformLocation(variant.program, name.c_str()), unit);
    if (GetGraphicsCapsGLES().hasUniformBuffers)
    {
        GLint blocks = 0;
        gl.glGetProgramiv(variant.program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        for (GLint i = 0; i < blocks; ++i)
            gl.glUniformBlockBinding(variant.program, GLuint(i), GLuint(i));
    }
    // Everything cached must reach the new program once.
    for (CacheEntry& entry : m_Cache)
        entry.stamp = std::max(entry.stamp, variant.uploadStamp);
}

// ---- values

const uint8_t* GlslGpuProgramGLES::ApplyValues(const GpuProgramParameters& parameters, const uint8_t* stream,
    GfxDevice& device, uint32_t stamp)
{
    for (;;)
    {
        uint32_t header;
        std::memcpy(&header, stream, 4);
        stream += 4;
        if ((header & 0xFFFFu) == 0xFFFFu)
            break;
        const uint32_t index = header & 0xFFFFu, count = header >> 16;
        const int32_t elementBytes = GlslGpuProgramGLESImpl::ElementBytes(index, parameters);
        if (index < m_Cache.size())
            WriteValue(int32_t(index), stream, int32_t(count), elementBytes, stamp);
        stream += size_t(elementBytes) * count;
    }
    // Constant-buffer blocks go into the device's uniform buffers (one per name and size,
    // shared by every program that declares the block), bound at the block's index.
    GfxDeviceGLES* gles = dynamic_cast<GfxDeviceGLES*>(&device);
    for (size_t buffer = 0; buffer < parameters.constantBuffers.size(); ++buffer)
    {
        const GpuProgramParameters::ConstantBufferParam& cb = parameters.constantBuffers[buffer];
        int32_t record = -1;
        if (gles != nullptr && cb.size > 0)
        {
            UniformBufferCacheGLES& cache = gles->GetUniformBuffers();
            record = cache.FindOrAdd(uint64_t(uint32_t(cb.size)) << 32 | uint32_t(cb.nameID), nullptr, 0);
            cache.SetBindIndex(record, cb.bindIndex);
        }
        for (;;)
        {
            uint32_t header;
            std::memcpy(&header, stream, 4);
            stream += 4;
            if ((header & 0xFFFFu) == 0xFFFFu)
                break;
            const uint32_t index = header & 0xFFFFu, count = header >> 16;
            const int32_t bytes = int32_t(index) < cb.scalarCount ? 4
                : int32_t(index) < cb.scalarCount + cb.vectorCount ? 16 : 64;
            if (record >= 0 && index < cb.values.size())
                GlslGpuProgramGLESImpl::WriteBlockValue(gles->GetUniformBuffers(), record, cb.values[index], stream,
                    int32_t(count), bytes);
            stream += size_t(bytes) * count;
        }
    }
    return ReadTextureBlock(stream, device, kGpuProgramStageVertex);
}

void GlslGpuProgramGLES::WriteValue(int32_t parameter, const uint8_t* data, int32_t count, int32_t elementBytes,
    uint32_t stamp)
{
    CacheEntry& entry = m_Cache[size_t(parameter)];
    count = std::min(count, std::max(entry.arraySize, 1));
    const int32_t rows = entry.rows, columns = entry.columns;
    float scratch[500];
    const int32_t perElement = rows * columns;
    if (count * perElement > 500 || perElement == 0)
        return;
    for (int32_t e = 0; e < count; ++e)
    {
        float element[16];
        std::memcpy(element, data + size_t(e) * size_t(elementBytes), size_t(std::min(elementBytes, 64)));
        if (rows == 1)
            std::memcpy(scratch + e * perElement, element, sizeof(float) * size_t(columns));
        else
            for (int32_t c = 0; c < columns; ++c)
                for (int32_t r = 0; r < rows; ++r)
                    scratch[e * perElement + c * rows + r] = element[c * 4 + r];
    }
    float* cached = m_Values.data() + entry.offset;
    const size_t bytes = sizeof(float) * size_t(count * perElement);
    if (std::memcmp(cached, scratch, bytes) == 0)
        return;
    std::memcpy(cached, scratch, bytes);
    entry.stamp = stamp;
}

void GlslGpuProgramGLES::SetBuiltinMatrix(int32_t builtin, const Matrix4x4f& matrix)
{
    Builtin& slot = m_Builtins[builtin];
    const int32_t location = m_Variants.empty() ? -1 : Current().builtinLocations[builtin];
    if (location < 0)
        return;
    if (std::memcmp(slot.value, matrix.GetPtr(), sizeof(slot.value)) == 0)
        return;
    std::memcpy(slot.value, matrix.GetPtr(), sizeof(slot.value));
    if (slot.asVectors)
        m_Api.GL().glUniform4fv(location, 4, slot.value);
    else
        m_Api.GL().glUniformMatrix4fv(location, 1, GL_FALSE, slot.value);
}

void GlslGpuProgramGLES::PrepareForDraw(uint32_t stamp, int32_t instancingSize)
{
    if (m_Variants.empty())
        return;
    const bool changed = GetOrCreateInstancingVariant(instancingSize);
    if (changed || (m_CurrentVariant & kNeedsApplyBit))
    {
        m_CurrentVariant &= ~kNeedsApplyBit;
        m_Api.UseProgram(Current().program, m_HasStage[kGlslStageHull]);
        // Another program may have been current since: the built-ins are set again.
        for (Builtin& builtin : m_Builtins)
            std::fill(std::begin(builtin.value), std::end(builtin.value), std::nanf(""));
    }
    UploadChangedUniforms(Current());
    Current().uploadStamp = stamp;
}

void GlslGpuProgramGLES::UploadChangedUniforms(Variant& variant)
{
    const GLESFunctions& gl = m_Api.GL();
    for (size_t i = 0; i < m_Cache.size(); ++i)
    {
        const CacheEntry& entry = m_Cache[i];
        const GLint location = variant.uniformLocations[i];
        if (entry.stamp < variant.uploadStamp || location < 0)
            continue;
        const float* values = m_Values.data() + entry.offset;
        if (std::isnan(values[0]) && entry.stamp == 0)
            continue; // never written
        const GLsizei count = std::max(entry.arraySize, 1);
        if (entry.rows == 4 && entry.columns == 4)
        {
            if (entry.flags & GpuProgramParameters::kValueFlagMatrixAsVectors)
                gl.glUniform4fv(location, count * 4, values);
            else
                gl.glUniformMatrix4fv(location, count, GL_FALSE, values);
            continue;
        }
        if (entry.rows != 1)
            continue;
        if (entry.type == kShaderParamFloat)
        {
            decltype(gl.glUniform1fv) forms[4] = {gl.glUniform1fv, gl.glUniform2fv, gl.glUniform3fv, gl.glUniform4fv};
            forms[entry.columns - 1](location, count, values);
            continue;
        }
        int32_t ints[256];
        const int32_t n = std::min(count * entry.columns, 256);
        for (int32_t k = 0; k < n; ++k)
            ints[k] = static_cast<int32_t>(values[k]);
        if (entry.type == kShaderParamUInt)
        {
            decltype(gl.glUniform1uiv) forms[4] = {gl.glUniform1uiv, gl.glUniform2uiv, gl.glUniform3uiv,
                gl.glUniform4uiv};
            forms[entry.columns - 1](location, count, reinterpret_cast<const GLuint*>(ints));
        }
        else
        {
            decltype(gl.glUniform1iv) forms[4] = {gl.glUniform1iv, gl.glUniform2iv, gl.glUniform3iv, gl.glUniform4iv};
            forms[entry.columns - 1](location, count, ints);
        }
    }
}

// ---- vertex input

void GlslGpuProgramGLES::SetupVertexAttributes(const VertexChannelsInfo& channels, const VertexStream* streams,
    int32_t streamCount, uint32_t baseVertex)
{
    const int32_t maxAttribs = std::min(GetGraphicsCapsGLES().maxVertexAttribs, kGLMaxVertexAttribs);
    uint32_t bound = 0;
    int32_t location = 0;
    for (int32_t channel = 0; channel < VertexChannelsInfo::kChannelCount; ++channel)
    {
        if (vertexChannelMask < 0 || !((vertexChannelMask >> channel) & 1))
            continue;
        const int32_t index = location++;
        const ChannelInfo& info = channels.channels[channel];
        if (info.dimension == 0 || info.stream >= streamCount || streams[info.stream].buffer == nullptr)
            continue;
        if (index >= maxAttribs)
        {
            PrintfConsole("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", index,
                maxAttribs);
            continue;
        }
        const VertexStream& stream = streams[info.stream];
        DataBufferGLES* data = static_cast<BufferGLES*>(stream.buffer)->GetDataBuffer();
        if (data == nullptr)
            continue;
        m_Api.SetVertexAttrib(index, data->GetName(), info.format, info.dimension & ChannelInfo::kDimensionMask,
            stream.stride, uint64_t(info.offset) + uint64_t(baseVertex) * stream.stride);
        bound |= 1u << index;
    }
    for (int32_t index = 1; index < maxAttribs; ++index)
        if (!((bound >> index) & 1u))
            m_Api.DisableVertexAttrib(index);
}

// ---- the back-end

GpuProgram* GpuProgramBackendGLES::CreateGlslProgram(const std::vector<uint8_t>& code,
    GpuProgramCreationParams& creation)
{
    const std::string source(code.begin(), code.end());
    return new GlslGpuProgramGLES(m_Api, source, creation);
}
