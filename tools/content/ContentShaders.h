#pragma once
// Shaders for content recipes: the compiled program entries and program data of the engine's
// shader asset (Runtime/Shaders/CompiledProgramEntry.h has the layout), encoded here, and the
// program rows compressed with liblz4 (one LZ4 block per platform) and written with the
// shader through ContentBuilder::SetObjectWriter, since the engine's own write stores a
// shader's rows empty.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Shader.h"

class ContentBuilder;
class Material;

// One compiled variant: a GLSL ES source in stage-block form ("#ifdef VERTEX" ... "#endif",
// "#ifdef FRAGMENT" ... "#endif") and what the engine binds to it.
struct ContentProgram
{
    uint32_t programType = 0; // GPU program type: 4 GLSL ES 3.00, 5 GLSL ES 1.00
    std::vector<std::string> keywords;
    std::string code;
    // Vertex input bindings (source channel, target).
    std::vector<std::pair<uint32_t, uint32_t>> bindings;
    // Global vector parameters: (name, column count, byte offset).
    struct Vector
    {
        std::string name;
        uint32_t columns;
        uint32_t index;
    };
    std::vector<Vector> vectors;
};

// The entry format version the builder writes.
constexpr uint32_t kContentProgramEntryVersion = 201802150;

// One entry in the engine's compiled-entry format.
std::vector<uint8_t> EncodeCompiledProgramEntry(const ContentProgram& program);
// The program data of one platform: the entry table, then the entries.
std::vector<uint8_t> EncodeProgramData(const std::vector<std::vector<uint8_t>>& entries);
// The rows of the shader asset: (platform, program data) compressed block after block. False
// when liblz4 refuses a row.
bool CompressProgramRows(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& rows, ShaderProgramRows& out);

// A shader placed at (file, pathID) whose parsed form is `form`, written with the rows. Null
// when the builder refused it or a row could not be compressed (the builder then refuses).
Shader* CreateContentShader(ContentBuilder& builder, const std::string& file, int64_t pathID, SerializedShader form,
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& rows);

// The recipes' small unlit shader: one sub-shader with one pass whose vertex and fragment
// programs are GLSL ES 3.00 (program type 4, platform row 9) and GLSL ES 1.00 (type 5, row 5)
// sources in stage-block form, of one colour property "_Color".
Shader* CreateUnlitContentShader(ContentBuilder& builder, const std::string& file, int64_t pathID, const char* name);
// The built-in resource shaders, at the path ids the engine's built-in table gives them:
// "Internal-ErrorShader.shader" (magenta), "Internal-Clear.shader" (eight passes: bit 0 of
// the pass number writes colour, bit 1 depth; vertex colours) and "Internal-Colored.shader"
// (vertex colours). False when the builder refused one.
constexpr int64_t kErrorShaderPathID = 17;
constexpr int64_t kClearShaderPathID = 68;
constexpr int64_t kColoredShaderPathID = 69;
bool CreateDefaultResourceShaders(ContentBuilder& builder, const std::string& file);
// A material at (file, pathID) of the shader whose saved colours are the given ones (the
// shader's other properties join when the material is loaded and built). Null when refused.
Material* CreateContentMaterial(ContentBuilder& builder, const std::string& file, int64_t pathID, const char* name,
    Shader& shader, const std::vector<std::pair<std::string, ColorRGBAf>>& colors);

// Its two sources, as the rows hold them.
extern const char* const kUnlitShaderGLSL300;
extern const char* const kUnlitShaderGLSL100;
