#pragma once
// Readers of Runtime/GfxDevice/Tests/fixtures/DeviceTransforms.txt (reference transforms
// computed in double precision by tools/fixtures/gfx_device_transforms.py) for the device's
// transform and stereo tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Testing/SourceTree.h"

namespace DeviceTransformsFixture
{
// The next 16 numbers, column after column.
inline Matrix4x4f MatrixFrom(std::istringstream& in)
{
    Matrix4x4f m;
    for (float& value : m.m_Data)
    {
        double d = 0.0;
        in >> d;
        value = static_cast<float>(d);
    }
    return m;
}

// Float results against the double-precision reference, relative to each element's size.
inline void ExpectNear(const Matrix4x4f& expected, const Matrix4x4f& actual, const std::string& line,
    float relativeTolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
    {
        const float tolerance = relativeTolerance * std::max(1.0f, std::fabs(expected.m_Data[i]));
        EXPECT_NEAR(expected.m_Data[i], actual.m_Data[i], tolerance) << "element " << i << " of " << line.substr(0, 40);
    }
}

inline std::vector<std::string> FixtureLines()
{
    std::ifstream file(KelvoTesting::SourceTreePath("Runtime/GfxDevice/Tests/fixtures/DeviceTransforms.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}
}
