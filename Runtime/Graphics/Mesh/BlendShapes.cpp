#include "Runtime/Graphics/Mesh/BlendShapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/Mesh/BlendShapeData.h"

namespace BlendShapesFile
{
void Append(dynamic_array<ActiveBlendShapeFrame>& out, int32_t frame, float weight)
{
    // Reserved for the common case; a channel blending two frames may need more.
    if (out.size() == out.capacity())
        out.reserve(std::max<size_t>(out.capacity() * 2, 1));
    out.push_back(ActiveBlendShapeFrame{frame, weight});
}

void AddScaled(uint8_t* vertex, uint32_t offset, const Vector3f& delta, float weight)
{
    float v[3];
    std::memcpy(v, vertex + offset, sizeof(v));
    v[0] += delta.x * weight;
    v[1] += delta.y * weight;
    v[2] += delta.z * weight;
    std::memcpy(vertex + offset, v, sizeof(v));
}

// The frame's entries, or an empty range when the frame points outside the data.
bool FrameEntries(const BlendShapeData& data, int32_t frame, const BlendShapeVertex*& begin, const BlendShapeVertex*& end)
{
    if (frame < 0 || size_t(frame) >= data.shapes.size())
        return false;
    const MeshBlendShape& shape = data.shapes[size_t(frame)];
    const uint64_t last = uint64_t(shape.firstVertex) + shape.vertexCount;
    if (last > data.vertices.size())
        return false;
    begin = data.vertices.data() + shape.firstVertex;
    end = data.vertices.data() + last;
    return true;
}

// Calls apply(shape, begin, end, weight) for every active frame with entries.
template<class Apply>
void ForEachActiveFrame(const BlendShapeApplyInput& input, Apply apply)
{
    dynamic_array<ActiveBlendShapeFrame> frames(kMemTempAlloc);
    EvaluateBlendShapeFrames(frames, *input.data, input.weightCount, input.weights, input.minWeight, input.maxWeight);
    for (const ActiveBlendShapeFrame& frame : frames)
    {
        const BlendShapeVertex* begin = nullptr;
        const BlendShapeVertex* end = nullptr;
        if (FrameEntries(*input.data, frame.frameIndex, begin, end))
            apply(input.data->shapes[size_t(frame.frameIndex)], begin, end, frame.weight);
    }
}
}

void EvaluateBlendShapeFrames(dynamic_array<ActiveBlendShapeFrame>& out, const BlendShapeData& data,
    int32_t channelCount, const float* weights, float minWeight, float maxWeight)
{
    using namespace BlendShapesFile;
    out.clear();
    const int32_t channels = std::min<int32_t>(channelCount, int32_t(data.channels.size()));
    if (channels <= 0 || weights == nullptr)
        return;
    out.reserve(std::min<size_t>(data.shapes.size(), size_t(channels)));
    const float* full = data.fullWeights.data();
    const int32_t fullCount = int32_t(data.fullWeights.size());
    for (int32_t i = 0; i < channels; ++i)
    {
        const MeshBlendShapeChannel& channel = data.channels[size_t(i)];
        const int32_t f = channel.frameIndex;
        const int32_t n = channel.frameCount;
        if (n <= 0 || f < 0 || int64_t(f) + n > fullCount)
            continue;
        const float w = std::max(weights[i], minWeight);
        const float w0 = full[f];
        if (w < w0 || n == 1)
        {
            const float t = std::clamp(w / w0, minWeight, maxWeight);
            if (std::fabs(t) > kBlendShapeWeightEpsilon)
                Append(out, f, t);
            continue;
        }
        int32_t j = 0;
        while (j + 1 < n - 1 && full[f + j + 1] < w)
            ++j;
        const float a = full[f + j];
        const float b = full[f + j + 1];
        const float t = (w - a) / (b - a);
        if (t < kBlendShapeSegmentFull)
            Append(out, f + j, 1.0f - t);
        if (t > kBlendShapeWeightEpsilon)
            Append(out, f + j + 1, std::min(t, maxWeight));
    }
}

void ApplyBlendShapesToVertices(const BlendShapeApplyInput& input, void* destination)
{
    using namespace BlendShapesFile;
    if (input.vertexCount <= 0 || input.stride <= 0)
        return;
    uint8_t* out = static_cast<uint8_t*>(destination);
    std::memcpy(out, input.source, size_t(input.vertexCount) * size_t(input.stride));
    if (input.data == nullptr)
        return;
    ForEachActiveFrame(input, [&](const MeshBlendShape& shape, const BlendShapeVertex* begin, const BlendShapeVertex* end,
                                  float weight) {
        const bool normals = input.hasNormals && shape.hasNormals;
        const bool tangents = normals && input.hasTangents && shape.hasTangents;
        for (const BlendShapeVertex* e = begin; e != end; ++e)
        {
            // An entry past the vertices would write past the buffer.
            if (e->index >= uint32_t(input.vertexCount))
                continue;
            uint8_t* vertex = out + size_t(e->index) * size_t(input.stride);
            AddScaled(vertex, 0, e->vertex, weight);
            if (normals)
                AddScaled(vertex, 12, e->normal, weight);
            if (tangents)
                AddScaled(vertex, 24, e->tangent, weight);
        }
    });
}

void ApplyBlendShapesToPoints(const BlendShapeApplyInput& input, const uint32_t vertexIndices[4], float positions[12],
    float normals[12])
{
    using namespace BlendShapesFile;
    if (input.data == nullptr)
        return;
    ForEachActiveFrame(input, [&](const MeshBlendShape& shape, const BlendShapeVertex* begin, const BlendShapeVertex* end,
                                  float weight) {
        const bool withNormals = input.hasNormals && shape.hasNormals;
        for (int p = 0; p < 4; ++p)
        {
            const uint32_t index = vertexIndices[p];
            if (index >= uint32_t(input.vertexCount))
                continue;
            const BlendShapeVertex* found = std::lower_bound(begin, end, index,
                [](const BlendShapeVertex& entry, uint32_t value) { return entry.index < value; });
            if (found == end || found->index != index)
                continue;
            positions[p] += found->vertex.x * weight;
            positions[4 + p] += found->vertex.y * weight;
            positions[8 + p] += found->vertex.z * weight;
            if (withNormals && normals != nullptr)
            {
                normals[p] += found->normal.x * weight;
                normals[4 + p] += found->normal.y * weight;
                normals[8 + p] += found->normal.z * weight;
            }
        }
    });
}
