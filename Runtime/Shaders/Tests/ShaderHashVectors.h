#pragma once
// The XXH32 vectors of tools/fixtures/shader_state_key_vectors.py (fixtures/ShaderStateKeys.txt).

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Testing/SourceTree.h"

struct ShaderHashVector
{
    std::string name;
    std::vector<uint8_t> bytes;
    uint32_t hash = 0;
};

inline std::vector<ShaderHashVector> ReadShaderHashVectors()
{
    std::vector<ShaderHashVector> result;
    std::ifstream in(KelvoTesting::SourceTreePath("Runtime/Shaders/Tests/fixtures/ShaderStateKeys.txt"));
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        ShaderHashVector v;
        std::string hex;
        uint64_t hash = 0;
        fields >> v.name >> hex >> hash;
        if (hex != "-")
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                v.bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
        v.hash = uint32_t(hash);
        result.push_back(v);
    }
    return result;
}

inline ShaderHashVector FindShaderHashVector(const std::string& name)
{
    for (const ShaderHashVector& v : ReadShaderHashVectors())
        if (v.name == name)
            return v;
    return ShaderHashVector();
}
