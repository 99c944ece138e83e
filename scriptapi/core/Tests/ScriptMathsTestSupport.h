#pragma once
// Test support of the script maths tests: the reference table written by
// tools/fixtures/script_maths_vectors.py, and the engine's internal calls registered once.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Testing/SourceTree.h"

namespace ScriptMathsTests
{
// One row: its name, inputs and expected outputs as written (hex float bits or decimals).
struct VectorRow
{
    std::string name;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;

    float InputFloat(size_t i) const { return FloatFromHex(inputs[i]); }
    float OutputFloat(size_t i) const { return FloatFromHex(outputs[i]); }
    int64_t OutputInt(size_t i) const { return std::stoll(outputs[i]); }
    int64_t InputInt(size_t i) const { return std::stoll(inputs[i]); }

    static float FloatFromHex(const std::string& text)
    {
        const uint32_t bits = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
};

// The rows of that name, in file order; empty when the fixture is missing.
inline std::vector<VectorRow> ReadVectorRows(const std::string& name)
{
    std::vector<VectorRow> rows;
    std::ifstream file(KelvoTesting::SourceTreePath("scriptapi/core/Tests/fixtures/ScriptMathsVectors.txt"));
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream words(line);
        VectorRow row;
        words >> row.name;
        if (row.name != name)
            continue;
        std::string word;
        bool outputs = false;
        while (words >> word)
        {
            if (word == ":")
                outputs = true;
            else
                (outputs ? row.outputs : row.inputs).push_back(word);
        }
        rows.push_back(row);
    }
    return rows;
}

inline uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The script members forward to the real bodies; registering again replaces nothing new.
inline void EnsureInternalCalls()
{
    static const bool registered = [] {
        RegisterAllInternalCalls();
        return true;
    }();
    (void)registered;
}
}
