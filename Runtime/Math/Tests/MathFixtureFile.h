#pragma once
// Reads the maths tests' text fixtures: one record per line, a kind word followed by
// numbers (hexadecimal float literals or integers). Lines starting with '#' are comments.

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Testing/SourceTree.h"

namespace MathTestSupport
{
struct FixtureRecord
{
    std::string kind;
    std::vector<double> numbers;
};

// All records of a fixture under Runtime/Math/Tests/fixtures; empty when the file is missing.
inline std::vector<FixtureRecord> ReadFixtureRecords(const char* fileName)
{
    std::vector<FixtureRecord> records;
    std::ifstream file(KelvoTesting::SourceTreePath(std::string("Runtime/Math/Tests/fixtures/") + fileName));
    std::string line;
    while (std::getline(file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        FixtureRecord record;
        words >> record.kind;
        std::string word;
        while (words >> word)
            record.numbers.push_back(strtod(word.c_str(), nullptr));
        records.push_back(record);
    }
    return records;
}
}
