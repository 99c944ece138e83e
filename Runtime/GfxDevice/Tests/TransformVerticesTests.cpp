// The batching vertex transform against numpy (tools/fixtures/transform_vertices.py) and its
// specialised kernels against the general algorithm.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/TransformVertices.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Testing/SourceTree.h"

namespace TransformVerticesTestsDetail
{
struct TransformFixtureCase
{
    std::string name;
    uint32_t flags = 0, colour = 0, floatsPerVertex = 0, extraOffset = 0, extraSize = 0;
    Matrix4x4f matrix;
    std::vector<float> source;
    std::vector<std::vector<std::string>> expected;
};

std::vector<TransformFixtureCase> ReadTransformFixture()
{
    std::istringstream in(KelvoTesting::ReadSourceTreeFile("Runtime/GfxDevice/Tests/fixtures/TransformVertices.txt"));
    std::vector<TransformFixtureCase> cases;
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "case")
        {
            TransformFixtureCase c;
            std::string rest = line.substr(5);
            c.name = rest.substr(0, rest.find('|'));
            std::istringstream numbers(rest.substr(rest.find('|') + 1));
            numbers >> std::hex >> c.flags >> c.colour >> std::dec >> c.floatsPerVertex >> c.extraOffset >> c.extraSize;
            cases.push_back(c);
        }
        else if (kind == "matrix")
        {
            for (float& value : cases.back().matrix.m_Data)
                words >> value;
        }
        else if (kind == "vertex")
        {
            float value;
            while (words >> value)
                cases.back().source.push_back(value);
        }
        else if (kind == "expected")
        {
            std::vector<std::string> vertex;
            std::string word;
            while (words >> word)
                vertex.push_back(word);
            cases.back().expected.push_back(vertex);
        }
    }
    return cases;
}

using TransformVerticesFunction = void (*)(
    void*, const Matrix4x4f&, uint32_t, const void*, uint32_t, const void*, uint32_t, uint32_t, uint64_t);

void CheckTransformCase(const TransformFixtureCase& c, TransformVerticesFunction transform)
{
    const uint32_t stride = GetTransformVerticesOutputStride(c.flags, c.extraSize);
    const uint32_t count = uint32_t(c.expected.size());
    ASSERT_EQ(c.expected[0].size() * 4, stride);
    std::vector<uint8_t> out(size_t(stride) * count + 4, 0xCD);
    const uint32_t sourceStride = c.floatsPerVertex * 4;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(c.source.data());
    transform(out.data(), c.matrix, count, source, sourceStride, source + c.extraOffset, sourceStride, c.extraSize,
        PackTransformVerticesFlags(c.flags, c.colour));
    for (uint32_t v = 0; v < count; ++v)
    {
        for (size_t w = 0; w < c.expected[v].size(); ++w)
        {
            SCOPED_TRACE("vertex " + std::to_string(v) + " word " + std::to_string(w));
            const std::string& word = c.expected[v][w];
            uint32_t bits;
            std::memcpy(&bits, out.data() + v * stride + w * 4, 4);
            if (word[0] == 'x')
            {
                EXPECT_EQ(uint32_t(std::stoul(word.substr(1), nullptr, 16)), bits);
                continue;
            }
            float actual;
            std::memcpy(&actual, &bits, 4);
            const double expected = std::stod(word.substr(1));
            EXPECT_NEAR(expected, actual, 1e-5 * std::max(1.0, std::fabs(expected)));
        }
    }
    EXPECT_EQ(0xCD, out[size_t(stride) * count]) << "written past the last vertex";
}

std::vector<float> RandomTransformFloats(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    std::vector<float> out(count);
    for (float& f : out)
        f = value(random);
    return out;
}

Matrix4x4f SkewedTransformMatrix()
{
    Matrix4x4f m;
    const std::vector<float> values = RandomTransformFloats(16, 7);
    for (int i = 0; i < 12; ++i)
        m.m_Data[i] = values[size_t(i)];
    m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0.0f;
    m.m_Data[12] = 1.5f;
    m.m_Data[13] = -0.75f;
    m.m_Data[14] = 3.0f;
    return m;
}
}

using namespace TransformVerticesTestsDetail;

TEST(TransformVerticesTests, OutputMatchesNumpyForEveryFlagCombination)
{
    const std::vector<TransformFixtureCase> cases = ReadTransformFixture();
    ASSERT_EQ(12u, cases.size());
    for (const TransformFixtureCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("with kernels");
            CheckTransformCase(c, &TransformVertices);
        }
        {
            SCOPED_TRACE("general");
            CheckTransformCase(c, &TransformVerticesGeneral);
        }
    }
}

TEST(TransformVerticesTests, EdgeCasesGiveTheirExactBytes)
{
    const float source[] = {1, 2, 3, 1, 0, 0, 0.5f, 0.25f};
    struct Case
    {
        const char* name;
        uint32_t flags;
        uint32_t extraSize;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"flip x mirrors the position, not the normal", kTransformNormals | kFlipX, 0, {-1, 2, 3, 1, 0, 0}},
        {"flip y", kFlipY, 0, {1, -2, 3}},
        {"default tangent with the negative sign", kWriteDefaultTangent | kNegativeSign, 0, {1, 2, 3, 1, 0, 0, -1}},
        {"default normal is the third column", kWriteDefaultNormal, 0, {1, 2, 3, 0, 0, 1}},
        {"an extra size of 6 copies 4 bytes", 0, 6, {1, 2, 3, 0.5f}},
    };
    const Matrix4x4f identity;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> out(c.expected.size() + 1, 99.0f);
        TransformVertices(out.data(), identity, 1, source, sizeof(source), source + 6, sizeof(source), c.extraSize,
            c.flags);
        EXPECT_EQ(c.expected, std::vector<float>(out.begin(), out.end() - 1));
        EXPECT_EQ(99.0f, out.back());
    }
}

TEST(TransformVerticesTests, ColourAndZeroTexCoordFollowThePosition)
{
    const float source[] = {4, 5, 6};
    uint8_t out[24];
    std::memset(out, 0xAB, sizeof(out));
    TransformVertices(out, Matrix4x4f(), 1, source, 12, nullptr, 0, 0,
        PackTransformVerticesFlags(kWriteColor | kWriteZeroTexCoord, 0xFF00FF00u));
    uint32_t colour;
    std::memcpy(&colour, out + 12, 4);
    EXPECT_EQ(0xFF00FF00u, colour);
    for (int i = 16; i < 24; ++i)
        EXPECT_EQ(0, out[i]) << i;
}

TEST(TransformVerticesTests, EverySpecialisedKernelEqualsTheGeneralForm)
{
    struct Layout
    {
        const char* name;
        uint32_t flags;
        uint32_t sourceStride;
        uint32_t extraOffset;
        uint32_t extraSize;
        uint32_t colour;
    };
    std::vector<Layout> layouts;
    for (uint32_t extra = 0; extra <= 20; extra += 4)
    {
        layouts.push_back({"positions", 0, 12 + extra, 12, extra, 0});
        layouts.push_back({"positions, flipped", kFlipX | kFlipY, 12 + extra, 12, extra, 0});
        layouts.push_back({"position and normal", kTransformNormals, 24 + extra, 24, extra, 0});
        layouts.push_back({"position, normal and tangent", kTransformNormals | kTransformTangents, 40 + extra, 40,
            extra, 0});
    }
    layouts.push_back({"sprite", kWriteColor | kNegativeSign, 20, 12, 8, 0x11223344});
    layouts.push_back({"sprite with normal", kWriteColor | kNegativeSign | kWriteDefaultNormal, 20, 12, 8, 0x55667788});
    layouts.push_back({"sprite with normal and tangent",
        kWriteColor | kNegativeSign | kWriteDefaultNormal | kWriteDefaultTangent, 20, 12, 8, 0x99AABBCC});
    const Matrix4x4f matrix = SkewedTransformMatrix();
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(layout.extraSize) + " extra bytes");
        for (uint32_t count : {1u, 2u, 37u})
        {
            const std::vector<float> source = RandomTransformFloats(count * layout.sourceStride / 4, count);
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(source.data());
            const size_t outSize = size_t(GetTransformVerticesOutputStride(layout.flags, layout.extraSize)) * count;
            std::vector<uint8_t> fast(outSize + 16, 0x5A), general(outSize + 16, 0x5A);
            const uint64_t flags = PackTransformVerticesFlags(layout.flags, layout.colour);
            TransformVertices(fast.data(), matrix, count, bytes, layout.sourceStride, bytes + layout.extraOffset,
                layout.sourceStride, layout.extraSize, flags);
            TransformVerticesGeneral(general.data(), matrix, count, bytes, layout.sourceStride,
                bytes + layout.extraOffset, layout.sourceStride, layout.extraSize, flags);
            EXPECT_EQ(general, fast) << count << " vertices";
        }
    }
}
