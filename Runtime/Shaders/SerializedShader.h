#pragma once
// SerializedShader: the parsed form of a shader's source, stored inside the shader asset as
// "m_ParsedForm". It lists the material properties with their defaults, the sub-shaders in
// order of preference with their passes (SerializedPass.h) and tags, the fallback and custom
// editor names, and named dependencies on other shaders. The shader object builds its
// runtime form from it, then lets it go.
//
// Stored form (every record type version 1; SerializedShaderTransfer.h):
//   SerializedShader     "m_PropInfo" {"m_Props" vector of SerializedProperty}, "m_SubShaders",
//                        "m_Name", "m_CustomEditorName", "m_FallbackName", "m_Dependencies",
//                        "m_DisableNoSubshadersMessage" bool (aligned)
//   SerializedProperty   "m_Name", "m_Description", "m_Attributes" vector of string, "m_Type"
//                        int, "m_Flags" unsigned int, "m_DefValue[0]" .. "m_DefValue[3]"
//                        float, "m_DefTexture" {"m_DefaultName" string, "m_TexDim" int}
//   SerializedSubShader  "m_Passes", "m_Tags", "m_LOD" int
//   dependency           "from" string, "to" string
// Absent fields keep the defaults below.

#include <cstdint>
#include <vector>
#include "Runtime/Shaders/SerializedPass.h"
#include "Runtime/Utilities/CoreString.h"

// Material property kinds of m_Type; other values are kept but give no default.
enum SerializedPropertyType : int32_t
{
    kSerializedPropertyColor = 0,
    kSerializedPropertyVector = 1,
    kSerializedPropertyFloat = 2,
    kSerializedPropertyRange = 3,
    kSerializedPropertyTexture = 4,
};

// m_Flags bits that decide whether a default is gamma (converted in linear colour space).
enum SerializedPropertyFlags : uint32_t
{
    kSerializedPropertyFlagHDR = 0x10,
    kSerializedPropertyFlagGamma = 0x20,
};

struct SerializedProperty
{
    core::string m_Name;
    core::string m_Description;
    std::vector<core::string> m_Attributes;
    int32_t m_Type = kSerializedPropertyColor; // SerializedPropertyType
    uint32_t m_Flags = 0;
    float m_DefValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SerializedTextureProperty m_DefTexture;

    KELVO_SHADER_RECORD_TRANSFER("SerializedProperty");
};

struct SerializedProperties
{
    std::vector<SerializedProperty> m_Props;

    KELVO_SHADER_RECORD_TRANSFER("SerializedProperties");
};

struct SerializedSubShader
{
    std::vector<SerializedPass> m_Passes;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;

    KELVO_SHADER_RECORD_TRANSFER("SerializedSubShader");
};

// A named dependency: "to" names the shader the dependency "from" stands for.
struct SerializedShaderDependency
{
    core::string from;
    core::string to;

    KELVO_SHADER_RECORD_TRANSFER("SerializedShaderDependency");
};

struct SerializedShader
{
    SerializedProperties m_PropInfo;
    std::vector<SerializedSubShader> m_SubShaders;
    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    std::vector<SerializedShaderDependency> m_Dependencies;
    // No "Shader is not supported on this GPU" lines when no sub-shader suits the device.
    bool m_DisableNoSubshadersMessage = false;

    KELVO_SHADER_RECORD_TRANSFER("SerializedShader");
};
