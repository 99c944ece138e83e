#pragma once
// Reads Runtime/Shaders/Tests/fixtures/ShaderPropertyVectors.txt, written by
// tools/fixtures/shader_property_vectors.py.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Testing/SourceTree.h"

namespace ShaderPropertyFixture
{
// The lines that start with `kind`, split into words.
inline std::vector<std::vector<std::string>> Lines(const std::string& kind)
{
    std::ifstream in(KelvoTesting::SourceTreePath("Runtime/Shaders/Tests/fixtures/ShaderPropertyVectors.txt"));
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::vector<std::string> fields;
        std::string word;
        while (words >> word)
            fields.push_back(word);
        if (!fields.empty() && fields[0] == kind)
            lines.push_back(fields);
    }
    return lines;
}

inline uint32_t Hex(const std::string& text)
{
    return uint32_t(std::stoul(text, nullptr, 16));
}

// A float given as the hex of its bits.
inline float Float(const std::string& text)
{
    const uint32_t bits = Hex(text);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
}
