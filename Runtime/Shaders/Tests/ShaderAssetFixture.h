#pragma once
// Test support of the shader serialization tests: the generator's bytes
// (tools/fixtures/make_shader_assets.py -> fixtures/ShaderAssets.txt) and the test shader's
// parsed form built in code, field for field what the generator wrote.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace ShaderAssetFixture
{
// The bytes under a key of the fixture file; empty (and a failure) for a key it lacks.
inline dynamic_array<uint8_t> Bytes(const std::string& key)
{
    static const std::map<std::string, std::string> lines = [] {
        std::map<std::string, std::string> result;
        std::ifstream in(KelvoTesting::SourceTreePath("Runtime/Shaders/Tests/fixtures/ShaderAssets.txt"));
        std::string line;
        while (std::getline(in, line))
        {
            std::istringstream fields(line);
            std::string name, hex;
            fields >> name >> hex;
            result[name] = hex == "-" ? std::string() : hex;
        }
        return result;
    }();
    dynamic_array<uint8_t> bytes(kMemSerialization);
    auto found = lines.find(key);
    if (found == lines.end())
    {
        ADD_FAILURE() << "no fixture " << key;
        return bytes;
    }
    for (size_t i = 0; i + 1 < found->second.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(found->second.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A seeded sequence for the damage tests (a linear congruential generator's upper bits).
class DamageSequence
{
public:
    explicit DamageSequence(uint32_t seed) : m_State(seed) {}
    uint32_t Next()
    {
        m_State = m_State * 1664525u + 1013904223u;
        return m_State >> 8;
    }
    // Writes `changes` (1 to maxChanges) random bytes at positions from `from` on.
    void Damage(uint8_t* bytes, size_t size, size_t from, uint32_t maxChanges)
    {
        for (uint32_t changes = 1 + Next() % maxChanges; changes > 0; --changes)
            bytes[from + Next() % (size - from)] = uint8_t(Next());
    }

private:
    uint32_t m_State;
};

inline VectorParameter Vector(int32_t index, int32_t dim, const char* name)
{
    VectorParameter p;
    p.m_Name = name;
    p.m_Index = index;
    p.m_Dim = int8_t(dim);
    return p;
}

inline MatrixParameter Matrix(int32_t index, int32_t rows, const char* name)
{
    MatrixParameter p;
    p.m_Name = name;
    p.m_Index = index;
    p.m_RowCount = int8_t(rows);
    return p;
}

inline TextureParameter Texture(int32_t index, int32_t sampler, bool multiSampled, int32_t dim, const char* name)
{
    TextureParameter p;
    p.m_Name = name;
    p.m_Index = index;
    p.m_SamplerIndex = sampler;
    p.m_MultiSampled = multiSampled;
    p.m_Dim = dim;
    return p;
}

inline BufferBinding Binding(int32_t index, const char* name)
{
    BufferBinding b;
    b.m_Name = name;
    b.m_Index = index;
    return b;
}

inline SerializedShaderFloatValue Value(float value, const char* property = nullptr)
{
    SerializedShaderFloatValue v(value);
    if (property != nullptr)
        v.name.index = ShaderPropertyID(property);
    return v;
}

inline SerializedSubProgram VertexProgram()
{
    SerializedSubProgram sub;
    sub.m_BlobIndex = 0;
    sub.m_Channels.m_Channels.push_back(ShaderBindChannel{0, 0});
    sub.m_Channels.m_Channels.push_back(ShaderBindChannel{3, 4});
    sub.m_Channels.m_SourceMap = 0b1001;
    sub.m_KeywordSet.Enable(GetKeywordIndex("FOG_LINEAR"));
    sub.m_GpuProgramType = 4;
    sub.m_VectorParams.push_back(Vector(0, 4, "_Color"));
    sub.m_MatrixParams.push_back(Matrix(16, 4, "kelvo_ObjectToWorld"));
    sub.m_TextureParams.push_back(Texture(0, 0, false, 2, "_MainTex"));
    sub.m_BufferParams.push_back(Binding(2, "_Instances"));
    ConstantBuffer buffer;
    buffer.m_Name = "PerDraw";
    buffer.m_MatrixParams.push_back(Matrix(0, 4, "kelvo_WorldToObject"));
    buffer.m_VectorParams.push_back(Vector(64, 4, "_Tint"));
    StructParameter light;
    light.m_Name = "Light";
    light.m_Index = 80;
    light.m_ArraySize = 2;
    light.m_StructSize = 32;
    light.m_VectorMembers.push_back(Vector(0, 4, "color"));
    light.m_MatrixMembers.push_back(Matrix(16, 4, "transform"));
    buffer.m_StructParams.push_back(light);
    buffer.m_Size = 144;
    sub.m_ConstantBuffers.push_back(buffer);
    sub.m_ConstantBufferBindings.push_back(Binding(1, "PerDraw"));
    UAVParameter uav;
    uav.m_Name = "_Output";
    uav.m_Index = 0;
    uav.m_OriginalIndex = 5;
    sub.m_UAVParams.push_back(uav);
    sub.m_Samplers.push_back(SamplerParameter{7, 0});
    sub.m_ShaderRequirements = 0x21;
    return sub;
}

inline SerializedPass ForwardPass()
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    SerializedShaderState& state = pass.m_State;
    state.m_Name = "FORWARD";
    state.rtBlend[0].srcBlend = Value(1, "_SrcBlend");
    state.rtBlend[0].destBlend = Value(10);
    state.zWrite = Value(1, "_ZWrite");
    state.culling = Value(2, "");
    state.stencilRef = Value(3, "_Ref");
    state.fogEnd = Value(100);
    state.fogMode = 1;
    state.m_Tags[ShaderTagRegistry::GetID("LIGHTMODE")] = ShaderTagRegistry::GetID("FORWARDBASE");
    state.m_Tags[ShaderTagRegistry::GetID("Extra")] = ShaderTagRegistry::GetID("YesPlease");
    state.m_LOD = 7;
    state.lighting = true;
    pass.m_ProgramMask = (1u << kProgramStageVertex) | (1u << kProgramStageFragment);
    pass.progVertex.m_SubPrograms.push_back(VertexProgram());
    SerializedSubProgram fragment;
    fragment.m_BlobIndex = 1;
    fragment.m_KeywordSet.Enable(GetKeywordIndex("SHADOWS_ON"));
    fragment.m_GpuProgramType = 4;
    fragment.m_TextureParams.push_back(Texture(0, 0, false, 2, "_MainTex"));
    fragment.m_TextureParams.push_back(Texture(1, 1, true, 5, "_Detail"));
    pass.progFragment.m_SubPrograms.push_back(fragment);
    pass.m_HasInstancingVariant = true;
    pass.m_Name = "FORWARD";
    pass.m_Tags[ShaderTagRegistry::GetID("LIGHTMODE")] = ShaderTagRegistry::GetID("FORWARDBASE");
    return pass;
}

inline SerializedProperty Property(const char* name, const char* description, int32_t type, uint32_t flags,
    std::initializer_list<float> values)
{
    SerializedProperty p;
    p.m_Name = name;
    p.m_Description = description;
    p.m_Type = type;
    p.m_Flags = flags;
    int32_t i = 0;
    for (float v : values)
        p.m_DefValue[i++] = v;
    return p;
}

// The generator's "parsed" shader: two sub-shaders, property types 0-4 and 7, pass kinds 0,
// 1 and 2, property-driven state values and every parameter record kind.
inline SerializedShader MakeParsedShader()
{
    SerializedShader shader;
    std::vector<SerializedProperty>& props = shader.m_PropInfo.m_Props;
    props.push_back(Property("_Color", "Main Color", kSerializedPropertyColor, 0x10, {1, 0.5f, 0.25f, 1}));
    props.back().m_Attributes.push_back(core::string("HDR"));
    props.push_back(Property("_Offset", "Offset", kSerializedPropertyVector, 0x20, {1, 2, 3, 4}));
    props.push_back(Property("_Gloss", "Gloss", kSerializedPropertyFloat, 0, {0.5f, 0, 0, 0}));
    props.push_back(Property("_Cutoff", "Cutoff", kSerializedPropertyRange, 0, {0.25f, 0, 1, 0}));
    props.back().m_Attributes.push_back(core::string("Range"));
    props.push_back(Property("_MainTex", "Base", kSerializedPropertyTexture, 0, {0, 0, 0, 0}));
    props.back().m_DefTexture.m_DefaultName = "white";
    props.back().m_DefTexture.m_TexDim = 2;
    props.push_back(Property("_Future", "", 7, 0, {0, 0, 0, 0}));

    SerializedSubShader first;
    first.m_Passes.push_back(ForwardPass());
    SerializedPass use;
    use.m_Type = kSerializedPassUse;
    use.m_UseName = "Other/Shader/SHADOWCASTER";
    first.m_Passes.push_back(use);
    first.m_Tags[ShaderTagRegistry::GetID("RenderType")] = ShaderTagRegistry::GetID("Opaque");
    first.m_Tags[ShaderTagRegistry::GetID("QUEUE")] = ShaderTagRegistry::GetID("Geometry");
    first.m_LOD = 100;
    SerializedSubShader second;
    SerializedPass grab;
    grab.m_Type = kSerializedPassGrab;
    grab.m_HasProceduralInstancingVariant = true;
    grab.m_TextureName = "_GrabTex";
    grab.m_Tags[ShaderTagRegistry::GetID("QUEUE")] = ShaderTagRegistry::GetID("Transparent");
    second.m_Passes.push_back(grab);
    second.m_LOD = 200;
    shader.m_SubShaders.push_back(first);
    shader.m_SubShaders.push_back(second);
    shader.m_Name = "Test/Shader";
    shader.m_FallbackName = "Diffuse";
    shader.m_Dependencies.push_back(SerializedShaderDependency{core::string("BaseMap"), core::string("Hidden/BaseMap")});
    shader.m_DisableNoSubshadersMessage = true;
    return shader;
}
}
