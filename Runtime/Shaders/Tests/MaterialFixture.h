#pragma once
// Test support of the material tests: shaders with properties built in code on the journal
// device, the error shader installed, and materials destroyed at the end of each test.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/RuntimeShaderFixture.h"
#include "Runtime/Testing/SourceTree.h"

namespace MaterialFixture
{
// The value under a key of tools/fixtures/make_material_records.py's output (a failure and
// "" for a key it lacks).
inline std::string Record(const std::string& key)
{
    static const std::map<std::string, std::string> lines = [] {
        std::map<std::string, std::string> result;
        std::ifstream in(KelvoTesting::SourceTreePath("Runtime/Shaders/Tests/fixtures/MaterialRecords.txt"));
        std::string name, value;
        while (in >> name >> value)
            result[name] = value;
        return result;
    }();
    auto found = lines.find(key);
    if (found == lines.end())
    {
        ADD_FAILURE() << "no record " << key;
        return std::string();
    }
    return found->second;
}

inline uint32_t RecordHash(const std::string& key)
{
    const std::string hex = Record(key);
    return hex.empty() ? 0u : uint32_t(std::stoul(hex, nullptr, 16));
}

inline dynamic_array<uint8_t> RecordBytes(const std::string& key)
{
    const std::string hex = Record(key);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline SerializedProperty Property(const char* name, int32_t type, std::initializer_list<float> values = {},
    uint32_t flags = 0)
{
    SerializedProperty p;
    p.m_Name = name;
    p.m_Type = type;
    p.m_Flags = flags;
    int32_t i = 0;
    for (float v : values)
        p.m_DefValue[i++] = v;
    if (type == kSerializedPropertyTexture)
        p.m_DefTexture.m_TexDim = 2;
    return p;
}

class MaterialTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Error = std::make_unique<RuntimeShaderFixture::ErrorShaderScope>(objects); }
    void TearDown() override
    {
        for (Object* object : m_Made)
            Object::DestroyAndFree(object);
        m_Made.clear();
        m_Error.reset();
    }

    // A shader of the properties, one sub-shader of the given passes (one plain pass by default).
    Shader* MakeShader(const char* name, std::vector<SerializedProperty> properties,
        std::vector<SerializedPass> passes = {RuntimeShaderFixture::Pass("P")})
    {
        Shader* shader = objects.Make<Shader>();
        SerializedShader parsed = RuntimeShaderFixture::ParsedShader(name, {RuntimeShaderFixture::SubShaderOf(passes)});
        parsed.m_PropInfo.m_Props = std::move(properties);
        shader->GetOrCreateParsedForm() = parsed;
        shader->SetName(name);
        shader->EnsureRuntimeForm();
        return shader;
    }
    template<class T>
    T* Keep(T* object)
    {
        if (object != nullptr)
            m_Made.push_back(object);
        return object;
    }
    Material* MaterialOf(Shader* shader) { return Keep(Material::CreateFromShader(shader, 0)); }
    Shader* ErrorShader() const { return m_Error->Get(); }

    // The device goes last: the shaders' programs are destroyed through it.
    RuntimeShaderFixture::ShaderDevice device;
    SettingsTests::ObjectHolder objects;

private:
    std::unique_ptr<RuntimeShaderFixture::ErrorShaderScope> m_Error;
    std::vector<Object*> m_Made;
};
}
