#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/BlendShapes.h"

namespace BlendShapesTestsDetail
{
// One channel per entry of fullWeightsPerChannel, its frames' full weights as given; each
// frame moves the listed vertices by (frame + 1, 0, 0) and, with normals, their normals by
// (0, frame + 1, 0).
BlendShapeData MakeShapes(const std::vector<std::vector<float>>& fullWeightsPerChannel,
    const std::vector<uint32_t>& indices = {0}, bool normals = true, bool tangents = true)
{
    BlendShapeData data;
    int32_t frame = 0;
    for (size_t c = 0; c < fullWeightsPerChannel.size(); ++c)
    {
        MeshBlendShapeChannel channel;
        channel.name = ("c" + std::to_string(c)).c_str();
        channel.frameIndex = frame;
        channel.frameCount = int32_t(fullWeightsPerChannel[c].size());
        data.channels.push_back(channel);
        for (float full : fullWeightsPerChannel[c])
        {
            MeshBlendShape shape;
            shape.firstVertex = uint32_t(data.vertices.size());
            shape.vertexCount = uint32_t(indices.size());
            shape.hasNormals = normals;
            shape.hasTangents = tangents;
            data.shapes.push_back(shape);
            data.fullWeights.push_back(full);
            for (uint32_t index : indices)
            {
                BlendShapeVertex v;
                v.index = index;
                v.vertex = Vector3f(float(frame + 1), 0.0f, 0.0f);
                v.normal = Vector3f(0.0f, float(frame + 1), 0.0f);
                v.tangent = Vector3f(0.0f, 0.0f, float(frame + 1));
                data.vertices.push_back(v);
            }
            ++frame;
        }
    }
    return data;
}

struct Frame
{
    int32_t index;
    float weight;
};

std::vector<Frame> Evaluate(const BlendShapeData& data, float weight, float minWeight, float maxWeight)
{
    dynamic_array<ActiveBlendShapeFrame> out(kMemTempAlloc);
    EvaluateBlendShapeFrames(out, data, 1, &weight, minWeight, maxWeight);
    std::vector<Frame> frames;
    for (const ActiveBlendShapeFrame& f : out)
        frames.push_back(Frame{f.frameIndex, f.weight});
    return frames;
}
}

using namespace BlendShapesTestsDetail;

TEST(BlendShapesTests, FrameWeightsFollowTheFullWeightsOfTheChannelsFrames)
{
    struct Case
    {
        const char* name;
        std::vector<float> fullWeights;
        float weight;
        float minWeight;
        float maxWeight;
        std::vector<Frame> expected;
    };
    const Case cases[] = {
        {"one frame, half way", {100.0f}, 50.0f, -INFINITY, INFINITY, {{0, 0.5f}}},
        {"one frame, weight 0", {100.0f}, 0.0f, -INFINITY, INFINITY, {}},
        {"two frames, between", {50.0f, 100.0f}, 75.0f, -INFINITY, INFINITY, {{0, 0.5f}, {1, 0.5f}}},
        {"two frames, at the last", {50.0f, 100.0f}, 100.0f, -INFINITY, INFINITY, {{1, 1.0f}}},
        {"two frames, past the last", {50.0f, 100.0f}, 150.0f, -INFINITY, INFINITY, {{1, 2.0f}}},
        {"two frames, past the last, clamped", {50.0f, 100.0f}, 150.0f, -INFINITY, 1.5f, {{1, 1.5f}}},
        {"two frames, below the first", {50.0f, 100.0f}, 25.0f, -INFINITY, INFINITY, {{0, 0.5f}}},
        {"negative weight with minimum 0", {100.0f}, -40.0f, 0.0f, 1.0f, {}},
        {"negative weight unclamped", {100.0f}, -40.0f, -INFINITY, INFINITY, {{0, -0.4f}}},
        {"legacy clamp of one frame", {100.0f}, 300.0f, 0.0f, 1.0f, {{0, 1.0f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BlendShapeData data = MakeShapes({c.fullWeights});
        const std::vector<Frame> frames = Evaluate(data, c.weight, c.minWeight, c.maxWeight);
        ASSERT_EQ(c.expected.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
        {
            EXPECT_EQ(c.expected[i].index, frames[i].index);
            EXPECT_FLOAT_EQ(c.expected[i].weight, frames[i].weight);
        }
    }
}

TEST(BlendShapesTests, OnlyTheGivenChannelCountIsEvaluated)
{
    const BlendShapeData data = MakeShapes({{100.0f}, {100.0f}, {100.0f}});
    const float weights[3] = {100.0f, 50.0f, 25.0f};
    dynamic_array<ActiveBlendShapeFrame> out(kMemTempAlloc);
    EvaluateBlendShapeFrames(out, data, 2, weights, -INFINITY, INFINITY);
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ(1, out[1].frameIndex);
    // More channels than the data has are not read past it.
    EvaluateBlendShapeFrames(out, data, 10, weights, -INFINITY, INFINITY);
    EXPECT_EQ(3u, out.size());
}

namespace BlendShapesTestsDetail
{
// Three vertices of the given stride: position (i, i, i), normal (0, 0, 1), tangent (1, 0, 0, -1)
// as far as the stride holds them; bytes past 40 are 0xAB.
std::vector<uint8_t> MakeVertices(int32_t stride)
{
    std::vector<uint8_t> bytes(size_t(stride) * 3, 0xAB);
    for (int v = 0; v < 3; ++v)
    {
        const float all[10] = {float(v), float(v), float(v), 0, 0, 1, 1, 0, 0, -1};
        std::memcpy(bytes.data() + v * stride, all, size_t(std::min(stride, 40)));
    }
    return bytes;
}

// One channel weight, no clamp, over the vertices.
BlendShapeApplyInput UnclampedInput(const BlendShapeData& data, const float& weight, const std::vector<uint8_t>& source,
    int32_t stride)
{
    BlendShapeApplyInput input;
    input.data = &data;
    input.weights = &weight;
    input.weightCount = 1;
    input.minWeight = -INFINITY;
    input.maxWeight = INFINITY;
    input.source = source.data();
    input.stride = stride;
    input.vertexCount = int32_t(source.size()) / stride;
    return input;
}

float At(const std::vector<uint8_t>& bytes, int32_t stride, int v, int component)
{
    float f;
    std::memcpy(&f, bytes.data() + v * stride + component * 4, 4);
    return f;
}
}

TEST(BlendShapesTests, VerticesGetPositionsAlwaysAndNormalsAndTangentsOnlyWhenBothSidesHaveThem)
{
    struct Case
    {
        const char* name;
        int32_t stride;
        bool vertexNormals, vertexTangents, frameNormals;
        float normalY, tangentZ;
    };
    // Stride 12 with "normals": the bytes after the position are the next vertex's and stay.
    const Case cases[] = {
        {"positions only", 12, false, false, true, 1.0f, 0.0f},
        {"vertices with normals", 24, true, false, true, 0.5f, 0.0f},
        {"frame without normals", 40, true, true, false, 0.0f, 0.0f},
        {"normals and tangents", 40, true, true, true, 0.5f, 0.5f},
    };
    const float weight = 50.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BlendShapeData data = MakeShapes({{100.0f}}, {1}, c.frameNormals, true);
        const std::vector<uint8_t> source = MakeVertices(c.stride);
        std::vector<uint8_t> out(source.size(), 0);
        BlendShapeApplyInput input = UnclampedInput(data, weight, source, c.stride);
        input.hasNormals = c.vertexNormals;
        input.hasTangents = c.vertexTangents;
        ApplyBlendShapesToVertices(input, out.data());
        EXPECT_EQ(1.5f, At(out, c.stride, 1, 0));
        EXPECT_EQ(0.0f, At(out, c.stride, 0, 0));
        EXPECT_EQ(2.0f, At(out, c.stride, 2, 0));
        if (c.stride == 12)
        {
            // Vertex 2's position follows vertex 1's: untouched.
            EXPECT_EQ(2.0f, At(out, c.stride, 1, 3));
            continue;
        }
        EXPECT_EQ(c.normalY, At(out, c.stride, 1, 4));
        if (c.stride == 40)
        {
            EXPECT_EQ(1.0f, At(out, c.stride, 1, 6));
            EXPECT_EQ(c.tangentZ, At(out, c.stride, 1, 8));
            EXPECT_EQ(-1.0f, At(out, c.stride, 1, 9)) << "tangent w is not blended";
        }
    }
}

// Pins: an entry whose index was at or past the vertex count wrote past the buffer.
TEST(BlendShapesTests, EntriesPastTheVertexCountAreSkippedByBothForms)
{
    const BlendShapeData data = MakeShapes({{100.0f}}, {1, 3, 1000});
    const float weight = 100.0f;
    const std::vector<uint8_t> source = MakeVertices(12);
    std::vector<uint8_t> out(source.size() + 12, 0xCD);
    const BlendShapeApplyInput input = UnclampedInput(data, weight, source, 12);
    ApplyBlendShapesToVertices(input, out.data());
    EXPECT_EQ(2.0f, At(out, 12, 1, 0));
    for (size_t i = source.size(); i < out.size(); ++i)
        EXPECT_EQ(0xCD, out[i]) << "byte " << i;

    const uint32_t indices[4] = {3, 1, 1000, 0};
    float positions[12] = {};
    float normals[12] = {};
    ApplyBlendShapesToPoints(input, indices, positions, normals);
    EXPECT_EQ(0.0f, positions[0]);
    EXPECT_EQ(1.0f, positions[1]);
    EXPECT_EQ(0.0f, positions[2]);
}

TEST(BlendShapesTests, PointsFindTheirEntriesAndUntouchedPointsStay)
{
    // Frame 0 moves vertices 2, 5, 9 and 40; frame 1 (the second channel) moves 5 only.
    BlendShapeData data = MakeShapes({{100.0f}}, {2, 5, 9, 40});
    const BlendShapeData second = MakeShapes({{100.0f}}, {5});
    MeshBlendShapeChannel channel = second.channels[0];
    channel.frameIndex = 1;
    data.channels.push_back(channel);
    MeshBlendShape shape = second.shapes[0];
    shape.firstVertex = uint32_t(data.vertices.size());
    data.shapes.push_back(shape);
    data.fullWeights.push_back(100.0f);
    BlendShapeVertex moved = second.vertices[0];
    moved.vertex = Vector3f(0.0f, 0.0f, 10.0f);
    data.vertices.push_back(moved);

    const float weights[2] = {50.0f, 100.0f};
    BlendShapeApplyInput input;
    input.data = &data;
    input.weights = weights;
    input.weightCount = 2;
    input.minWeight = -INFINITY;
    input.maxWeight = INFINITY;
    input.vertexCount = 64;
    input.hasNormals = true;
    const uint32_t indices[4] = {9, 5, 3, 40};
    float positions[12];
    float normals[12];
    for (int i = 0; i < 12; ++i)
    {
        positions[i] = float(i);
        normals[i] = -float(i);
    }
    ApplyBlendShapesToPoints(input, indices, positions, normals);
    const float expectedX[4] = {0.5f, 1.5f, 2.0f, 3.5f};
    const float expectedZ[4] = {8.0f, 19.0f, 10.0f, 11.0f};
    const float expectedNormalY[4] = {-3.5f, -3.5f, -6.0f, -6.5f};
    for (int p = 0; p < 4; ++p)
    {
        SCOPED_TRACE(p);
        EXPECT_EQ(expectedX[p], positions[p]);
        EXPECT_EQ(float(4 + p), positions[4 + p]);
        EXPECT_EQ(expectedZ[p], positions[8 + p]);
        EXPECT_EQ(expectedNormalY[p], normals[4 + p]);
    }
}
