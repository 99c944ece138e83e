#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Graphics/CubeFaceHarmonics.h"
#include "Runtime/Testing/SourceTree.h"

namespace CubeFaceHarmonicsTestsDetail
{
const Vector3f kU(1, 0, 0), kV(0, -1, 0), kC(0, 0, 1);

std::vector<uint8_t> UniformByteFace(int size, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < size * size; ++i)
        pixels.insert(pixels.end(), {0xFF, r, g, b});
    return pixels;
}

std::vector<uint8_t> FloatFace(const std::vector<float>& argb)
{
    std::vector<uint8_t> pixels(argb.size() * sizeof(float));
    memcpy(pixels.data(), argb.data(), pixels.size());
    return pixels;
}

CubeFaceImage Face(TextureFormat format, int size, const std::vector<uint8_t>& pixels)
{
    const size_t texel = format == kTexFormatARGBFloat ? 16 : 4;
    return CubeFaceImage{format, size, size * texel, pixels.data()};
}

TEST(CubeFaceHarmonicsTests, UniformFaceAddsASixthOfItsColourToTheConstantTerm)
{
    const float expectedPerUnit = 0.2820948f * 0.282095f * 12.566371f / 6.0f;
    for (int size : {1, 4, 17})
    {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> pixels = UniformByteFace(size, 255, 51, 0);
        SphericalHarmonicsL2 probe;
        probe.GetCoefficient(1, 0) = 1.0f;  // adds, never replaces
        ProjectCubeFaceToSH(probe, Face(kTexFormatARGB32, size, pixels), kU, kV, kC, false);
        EXPECT_NEAR(expectedPerUnit, probe.GetCoefficient(0, 0), 1e-5f);
        EXPECT_NEAR(1.0f + 0.2f * expectedPerUnit, probe.GetCoefficient(1, 0), 1e-5f);
        EXPECT_EQ(0.0f, probe.GetCoefficient(2, 0));
        EXPECT_NEAR(0.1667f, expectedPerUnit, 1e-4f);
    }
}

TEST(CubeFaceHarmonicsTests, OtherFormatsAndEmptyFacesLeaveTheProbeAlone)
{
    SphericalHarmonicsL2 before;
    before.GetCoefficient(0, 3) = 0.5f;
    const std::vector<uint8_t> pixels = UniformByteFace(2, 200, 100, 50);
    // An empty face once divided 4 pi by a weight sum of 0 and put NaN into the probe.
    const CubeFaceImage faces[] = {Face(kTexFormatRGBA32, 2, pixels), Face(kTexFormatARGB32, 0, pixels),
        Face(kTexFormatARGBFloat, 0, pixels)};
    for (const CubeFaceImage& face : faces)
    {
        SCOPED_TRACE(face.format);
        SphericalHarmonicsL2 probe = before;
        ProjectCubeFaceToSH(probe, face, kU, kV, kC, true);
        EXPECT_EQ(before, probe);
    }
}

TEST(CubeFaceHarmonicsTests, SRGBConversionKeepsFullWhiteAndRaisesBrightFloatsToTwoPointTwo)
{
    const float perUnit = 0.2820948f * 0.282095f * 12.566371f / 6.0f;
    struct Case
    {
        const char* name;
        TextureFormat format;
        std::vector<uint8_t> pixels;
        float linearRed;
    } cases[] = {
        {"byte 255", kTexFormatARGB32, UniformByteFace(1, 255, 0, 0), 1.0f},
        {"byte 128", kTexFormatARGB32, UniformByteFace(1, 128, 0, 0), powf((128 / 255.0f + 0.055f) / 1.055f, 2.4f)},
        {"byte 5 (linear segment)", kTexFormatARGB32, UniformByteFace(1, 5, 0, 0), 5 / 255.0f / 12.92f},
        {"float 1", kTexFormatARGBFloat, FloatFace({1, 1, 0, 0}), 1.0f},
        {"float 3", kTexFormatARGBFloat, FloatFace({1, 3, 0, 0}), powf(3.0f, 2.2f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SphericalHarmonicsL2 probe;
        ProjectCubeFaceToSH(probe, Face(c.format, 1, c.pixels), kU, kV, kC, true);
        EXPECT_NEAR(c.linearRed * perUnit, probe.GetCoefficient(0, 0), 1e-5f * (1 + c.linearRed));
    }
}

TEST(CubeFaceHarmonicsTests, SixFacesOfAnEnvironmentAgreeWithTheReferenceProjection)
{
    std::ifstream file(KelvoTesting::SourceTreePath("Runtime/Graphics/Tests/fixtures/CubeFaceHarmonics.txt"));
    ASSERT_TRUE(file.good());
    SphericalHarmonicsL2 probe;
    std::string line;
    int faces = 0;
    bool compared = false;
    while (std::getline(file, line))
    {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "face")
        {
            int size;
            Vector3f c, u, v;
            in >> size >> c.x >> c.y >> c.z >> u.x >> u.y >> u.z >> v.x >> v.y >> v.z;
            std::vector<float> argb;
            for (int i = 0; i < size * size; ++i)
            {
                float r, g, b;
                in >> r >> g >> b;
                argb.insert(argb.end(), {1.0f, r, g, b});
            }
            ASSERT_FALSE(in.fail());
            const std::vector<uint8_t> pixels = FloatFace(argb);
            ProjectCubeFaceToSH(probe, Face(kTexFormatARGBFloat, size, pixels), u, v, c, false);
            ++faces;
            continue;
        }
        ASSERT_EQ("probe", kind);
        for (int channel = 0; channel < 3; ++channel)
            for (int k = 0; k < 9; ++k)
            {
                double expected;
                in >> expected;
                EXPECT_NEAR(expected, probe.GetCoefficient(channel, k), 1e-3) << channel << " " << k;
            }
        compared = true;
    }
    EXPECT_EQ(6, faces);
    EXPECT_TRUE(compared);
}
}
