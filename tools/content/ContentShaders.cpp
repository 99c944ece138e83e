#include "tools/content/ContentShaders.h"

#include <lz4hc.h>
#include <memory>
#include "Runtime/Shaders/Material.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/MemoryCacheStream.h"
#include "tools/content/ContentBuilder.h"

namespace ContentShadersDetail
{
void Word(std::vector<uint8_t>& out, uint32_t value)
{
    for (int32_t shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(value >> shift));
}

// Length, bytes, zero bytes up to a multiple of 4.
void Text(std::vector<uint8_t>& out, const std::string& text)
{
    Word(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    while (out.size() % 4 != 0)
        out.push_back(0);
}
}

std::vector<uint8_t> EncodeCompiledProgramEntry(const ContentProgram& program)
{
    using namespace ContentShadersDetail;
    std::vector<uint8_t> out;
    Word(out, kContentProgramEntryVersion);
    Word(out, program.programType);
    for (int32_t unused = 0; unused < 4; ++unused)
        Word(out, 0);
    Word(out, uint32_t(program.keywords.size()));
    for (const std::string& keyword : program.keywords)
        Text(out, keyword);
    Text(out, program.code);
    uint32_t sourceMap = 0;
    for (const auto& [source, target] : program.bindings)
        sourceMap |= source < 32 ? uint32_t(1) << source : 0;
    Word(out, sourceMap);
    Word(out, uint32_t(program.bindings.size()));
    for (const auto& [source, target] : program.bindings)
    {
        Word(out, source);
        Word(out, target);
    }
    // One section, the global scope, without structures.
    Word(out, 1);
    Text(out, "");
    Word(out, 0);
    Word(out, uint32_t(program.vectors.size()));
    for (const ContentProgram::Vector& vector : program.vectors)
    {
        Text(out, vector.name);
        for (uint32_t word : {0u, 1u, vector.columns, 0u, 0u, vector.index})
            Word(out, word);
    }
    Word(out, 0);
    Word(out, 0); // no resources
    return out;
}

std::vector<uint8_t> EncodeProgramData(const std::vector<std::vector<uint8_t>>& entries)
{
    using namespace ContentShadersDetail;
    std::vector<uint8_t> out;
    Word(out, uint32_t(entries.size()));
    uint32_t offset = uint32_t(4 + 8 * entries.size());
    for (const std::vector<uint8_t>& entry : entries)
    {
        Word(out, offset);
        Word(out, uint32_t(entry.size()));
        offset += uint32_t(entry.size());
    }
    for (const std::vector<uint8_t>& entry : entries)
        out.insert(out.end(), entry.begin(), entry.end());
    return out;
}

bool CompressProgramRows(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& rows, ShaderProgramRows& out)
{
    for (const auto& [platform, data] : rows)
    {
        const int bound = LZ4_compressBound(int(data.size()));
        if (bound <= 0)
            return false;
        const size_t offset = out.compressedBlob.size();
        out.compressedBlob.resize_uninitialized(offset + size_t(bound));
        const int compressed = LZ4_compress_HC(reinterpret_cast<const char*>(data.data()),
            reinterpret_cast<char*>(out.compressedBlob.data() + offset), int(data.size()), bound, LZ4HC_CLEVEL_DEFAULT);
        if (compressed <= 0)
            return false;
        out.compressedBlob.resize_uninitialized(offset + size_t(compressed));
        out.platforms.push_back(platform);
        out.offsets.push_back(uint32_t(offset));
        out.compressedLengths.push_back(uint32_t(compressed));
        out.decompressedLengths.push_back(uint32_t(data.size()));
    }
    return true;
}

Shader* CreateContentShader(ContentBuilder& builder, const std::string& file, int64_t pathID, SerializedShader form,
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& rows)
{
    Shader* shader = builder.Create<Shader>(file, pathID);
    if (shader == nullptr)
        return nullptr;
    shader->SetName(form.m_Name.c_str());
    shader->GetOrCreateParsedForm() = std::move(form);
    auto compressed = std::make_shared<ShaderProgramRows>();
    const bool ok = CompressProgramRows(rows, *compressed);
    builder.SetObjectWriter(shader->GetInstanceID(), [compressed, ok](Object& object, dynamic_array<uint8_t>& data) {
        if (!ok)
            return false;
        data.clear_dealloc();
        MemoryCacheWriter sink(data);
        BinaryWriteTransfer transfer;
        transfer.SetupWrite(sink, kReadWriteFromSerializedFile);
        static_cast<Shader&>(object).WriteWithProgramRows(transfer, *compressed);
        const size_t written = transfer.GetCachedWriter().GetPosition();
        return transfer.CompleteWriting() && data.size() == written;
    });
    return ok ? shader : nullptr;
}

const char* const kUnlitShaderGLSL300 =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "uniform mediump vec4 _Color;\n"
    "out mediump vec4 SV_Target0;\n"
    "void main() { SV_Target0 = _Color; }\n"
    "#endif\n";

const char* const kUnlitShaderGLSL100 =
    "#ifdef VERTEX\n"
    "attribute highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "uniform mediump vec4 _Color;\n"
    "void main() { gl_FragColor = _Color; }\n"
    "#endif\n";

namespace ContentShadersDetail
{
// Shader-compiler platforms of the rows: OpenGL ES 3 and OpenGL ES 2 devices.
constexpr uint32_t kPlatformGLES3 = 9;
constexpr uint32_t kPlatformGLES2 = 5;
constexpr uint32_t kProgramGLSL300 = 4;
constexpr uint32_t kProgramGLSL100 = 5;

// A variant of a stage: its entry number is the stage's (0 vertex, 1 fragment) in every row.
SerializedSubProgram UnlitVariant(uint32_t programType, uint32_t entry)
{
    SerializedSubProgram sub;
    sub.m_GpuProgramType = int32_t(programType);
    sub.m_BlobIndex = entry;
    return sub;
}

SerializedShader UnlitForm(const char* name)
{
    SerializedShader form;
    form.m_Name = name;
    SerializedProperty color;
    color.m_Name = "_Color";
    color.m_Description = "Color";
    color.m_Type = kSerializedPropertyColor;
    for (float& value : color.m_DefValue)
        value = 1.0f;
    form.m_PropInfo.m_Props.push_back(color);
    SerializedPass pass;
    pass.m_ProgramMask = (1u << kProgramStageVertex) | (1u << kProgramStageFragment);
    for (uint32_t type : {kProgramGLSL300, kProgramGLSL100})
    {
        pass.progVertex.m_SubPrograms.push_back(UnlitVariant(type, 0));
        pass.progFragment.m_SubPrograms.push_back(UnlitVariant(type, 1));
    }
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(std::move(pass));
    form.m_SubShaders.push_back(std::move(subShader));
    return form;
}

std::vector<uint8_t> UnlitRow(uint32_t programType, const char* code)
{
    ContentProgram program;
    program.programType = programType;
    program.code = code;
    program.bindings.push_back({0, 0});
    program.vectors.push_back(ContentProgram::Vector{"_Color", 4, 0});
    const std::vector<uint8_t> entry = EncodeCompiledProgramEntry(program);
    return EncodeProgramData({entry, entry});
}
}

Shader* CreateUnlitContentShader(ContentBuilder& builder, const std::string& file, int64_t pathID, const char* name)
{
    using namespace ContentShadersDetail;
    return CreateContentShader(builder, file, pathID, UnlitForm(name),
        {{kPlatformGLES3, UnlitRow(kProgramGLSL300, kUnlitShaderGLSL300)},
            {kPlatformGLES2, UnlitRow(kProgramGLSL100, kUnlitShaderGLSL100)}});
}

namespace ContentShadersDetail
{
// The built-in shaders' sources: positions are taken as clip-space positions (the clear quad's
// unit square is mapped onto the target); colours from the vertices, or magenta.
const char* const kColoredSources[2][2] = {
    {"#version 300 es\n#ifdef VERTEX\nin highp vec4 in_POSITION0;\nin mediump vec4 in_COLOR0;\n"
     "out mediump vec4 vs_COLOR0;\nvoid main() { gl_Position = in_POSITION0; vs_COLOR0 = in_COLOR0; }\n#endif\n"
     "#ifdef FRAGMENT\nprecision mediump float;\nin mediump vec4 vs_COLOR0;\n"
     "layout(location = 0) out mediump vec4 SV_Target0;\nvoid main() { SV_Target0 = vs_COLOR0; }\n#endif\n",
        "#ifdef VERTEX\nattribute highp vec4 in_POSITION0;\nattribute mediump vec4 in_COLOR0;\n"
        "varying mediump vec4 vs_COLOR0;\nvoid main() { gl_Position = in_POSITION0; vs_COLOR0 = in_COLOR0; }\n#endif\n"
        "#ifdef FRAGMENT\nprecision mediump float;\nvarying mediump vec4 vs_COLOR0;\n"
        "void main() { gl_FragColor = vs_COLOR0; }\n#endif\n"},
    {"#version 300 es\n#ifdef VERTEX\nin highp vec4 in_POSITION0;\nin mediump vec4 in_COLOR0;\n"
     "out mediump vec4 vs_COLOR0;\nvoid main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); "
     "vs_COLOR0 = in_COLOR0; }\n#endif\n#ifdef FRAGMENT\nprecision mediump float;\nin mediump vec4 vs_COLOR0;\n"
     "layout(location = 0) out mediump vec4 SV_Target0;\nvoid main() { SV_Target0 = vs_COLOR0; }\n#endif\n",
        "#ifdef VERTEX\nattribute highp vec4 in_POSITION0;\nattribute mediump vec4 in_COLOR0;\n"
        "varying mediump vec4 vs_COLOR0;\nvoid main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); "
        "vs_COLOR0 = in_COLOR0; }\n#endif\n#ifdef FRAGMENT\nprecision mediump float;\nvarying mediump vec4 vs_COLOR0;\n"
        "void main() { gl_FragColor = vs_COLOR0; }\n#endif\n"},
};
const char* const kErrorSources[2] = {
    "#version 300 es\n#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\nprecision mediump float;\nlayout(location = 0) out mediump vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0); }\n#endif\n",
    "#ifdef VERTEX\nattribute highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\nprecision mediump float;\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }\n#endif\n"};

// A pass drawing over everything, writing colour (mask 15 or 0) and depth as asked.
SerializedPass BuiltinPass(bool writeColor, bool writeDepth)
{
    SerializedPass pass;
    pass.m_ProgramMask = (1u << kProgramStageVertex) | (1u << kProgramStageFragment);
    for (uint32_t type : {kProgramGLSL300, kProgramGLSL100})
    {
        pass.progVertex.m_SubPrograms.push_back(UnlitVariant(type, 0));
        pass.progFragment.m_SubPrograms.push_back(UnlitVariant(type, 1));
    }
    SerializedShaderState& state = pass.m_State;
    state.rtBlend[0].colMask.val = writeColor ? 15.0f : 0.0f;
    state.zTest.val = 8.0f;
    state.zWrite.val = writeDepth ? 1.0f : 0.0f;
    state.zClip.val = 1.0f;
    state.stencilReadMask.val = state.stencilWriteMask.val = 255.0f;
    for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
        op->comp.val = 8.0f;
    return pass;
}

SerializedShader BuiltinForm(const char* name, int passes)
{
    SerializedShader form;
    form.m_Name = name;
    SerializedSubShader subShader;
    for (int i = 0; i < passes; ++i)
        subShader.m_Passes.push_back(BuiltinPass(passes == 1 || (i & 1) != 0, (i & 2) != 0));
    form.m_SubShaders.push_back(std::move(subShader));
    return form;
}

std::vector<uint8_t> BuiltinRow(uint32_t programType, const char* code, bool colors)
{
    ContentProgram program;
    program.programType = programType;
    program.code = code;
    program.bindings.push_back({0, 0});
    if (colors)
        program.bindings.push_back({3, 3});
    const std::vector<uint8_t> entry = EncodeCompiledProgramEntry(program);
    return EncodeProgramData({entry, entry});
}

Shader* CreateBuiltinShader(ContentBuilder& builder, const std::string& file, int64_t pathID, const char* name,
    int passes, const char* const sources[2], bool colors)
{
    Shader* shader = CreateContentShader(builder, file, pathID, BuiltinForm(name, passes),
        {{kPlatformGLES3, BuiltinRow(kProgramGLSL300, sources[0], colors)},
            {kPlatformGLES2, BuiltinRow(kProgramGLSL100, sources[1], colors)}});
    if (shader != nullptr)
        shader->SetName(name);
    return shader;
}
}

bool CreateDefaultResourceShaders(ContentBuilder& builder, const std::string& file)
{
    using namespace ContentShadersDetail;
    // Object names are the built-in resource names the engine asks for.
    return CreateBuiltinShader(builder, file, kErrorShaderPathID, "Internal-ErrorShader.shader", 1, kErrorSources, false) &&
        CreateBuiltinShader(builder, file, kClearShaderPathID, "Internal-Clear.shader", 8, kColoredSources[1], true) &&
        CreateBuiltinShader(builder, file, kColoredShaderPathID, "Internal-Colored.shader", 1, kColoredSources[0], true);
}

Material* CreateContentMaterial(ContentBuilder& builder, const std::string& file, int64_t pathID, const char* name,
    Shader& shader, const std::vector<std::pair<std::string, ColorRGBAf>>& colors)
{
    Material* material = builder.Create<Material>(file, pathID);
    if (material == nullptr)
        return nullptr;
    material->SetName(name);
    material->SetShader(&shader);
    for (const auto& [property, color] : colors)
        material->GetSavedProperties().m_Colors[ShaderPropertyID(property.c_str())] = color;
    return material;
}
