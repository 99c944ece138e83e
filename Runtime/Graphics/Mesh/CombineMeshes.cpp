#include "Runtime/Graphics/Mesh/CombineMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace CombineMeshesFile
{
constexpr float kScaleTolerance = 1e-5f;
constexpr uint32_t kTexCoordChannels = 8;
// 16-bit indices address this many vertices.
constexpr uint64_t kMaxVertices16 = 0x10000;
constexpr uint32_t kBlendMask = ChannelBit(kVertexChannelBlendWeight) | ChannelBit(kVertexChannelBlendIndices);

enum ScaleKind
{
    kNoScale,
    kUniformScale,
    kNonUniformScale,
};

using Floats = dynamic_array<float>;

bool IsIdentityScaleOffset(const float (&scaleOffset)[4])
{
    return scaleOffset[0] == 1.0f && scaleOffset[1] == 1.0f && scaleOffset[2] == 0.0f && scaleOffset[3] == 0.0f;
}

float ColumnLengthSquared(const Matrix4x4f& m, int column)
{
    const float x = m.Get(0, column), y = m.Get(1, column), z = m.Get(2, column);
    return x * x + y * y + z * z;
}

ScaleKind ClassifyScale(const Matrix4x4f& m)
{
    const float lengths[3] = {ColumnLengthSquared(m, 0), ColumnLengthSquared(m, 1), ColumnLengthSquared(m, 2)};
    const bool unit = std::all_of(lengths, lengths + 3,
        [](float l) { return l >= 1.0f - kScaleTolerance && l <= 1.0f + kScaleTolerance; });
    if (unit)
        return kNoScale;
    const float smallest = *std::min_element(lengths, lengths + 3), largest = *std::max_element(lengths, lengths + 3);
    if (smallest != 0.0f && std::sqrt(largest) / std::sqrt(smallest) < 1.0f + kScaleTolerance)
        return kUniformScale;
    return kNonUniformScale;
}

// The vertices of an input's sub-mesh, as absolute vertex numbers of its mesh.
struct VertexRange
{
    uint32_t first;
    uint32_t count;
};

VertexRange GetVertexRange(const CombineInstance& instance)
{
    const SubMesh& subMesh = instance.mesh->GetSubMesh(uint32_t(instance.subMeshIndex));
    return VertexRange{subMesh.firstVertex + subMesh.baseVertex, subMesh.vertexCount};
}

// The mesh a channel of the input comes from: the vertex-stream mesh when it has it.
Mesh& ChannelSource(const CombineInstance& instance, int32_t channel)
{
    Mesh* stream = instance.vertexStreamMesh;
    return stream != nullptr && stream->GetVertexData().HasChannel(channel) ? *stream : *instance.mesh;
}

uint32_t ChannelMaskOf(const CombineInstance& instance)
{
    return instance.mesh->GetChannelMask()
        | (instance.vertexStreamMesh != nullptr ? instance.vertexStreamMesh->GetChannelMask() : 0u);
}

uint32_t TexCoordDimension(const CombineInstance& instance, uint32_t set)
{
    const int32_t channel = kVertexChannelTexCoord0 + int32_t(set);
    const VertexData& data = ChannelSource(instance, channel).GetVertexData();
    return data.HasChannel(channel) ? data.GetChannel(channel).dimension & ChannelInfo::kDimensionMask : 0u;
}

bool IsSkinnedInput(const CombineInstance& instance)
{
    return (ChannelMaskOf(instance) & ChannelBit(kVertexChannelBlendIndices)) != 0;
}

// The destination's channels and texture coordinate dimensions.
struct Layout
{
    uint32_t mask = ChannelBit(kVertexChannelPosition);
    uint32_t texCoordDimension[kTexCoordChannels] = {};
    uint32_t vertexCount = 0;
    uint32_t bindPoseCount = 0;
    bool skinned = false;
};

Layout PlanLayout(const dynamic_array<const CombineInstance*>& inputs)
{
    Layout layout;
    for (const CombineInstance* input : inputs)
    {
        layout.vertexCount += GetVertexRange(*input).count;
        layout.bindPoseCount += uint32_t(input->mesh->GetBindPoses().size());
        layout.skinned |= IsSkinnedInput(*input) && !input->mesh->GetBindPoses().empty();
        uint32_t mask = ChannelMaskOf(*input);
        uint32_t dimensions[kTexCoordChannels];
        for (uint32_t set = 0; set < kTexCoordChannels; ++set)
            dimensions[set] = TexCoordDimension(*input, set);
        // Lightmap coordinates are made from coordinates 0.
        const bool generated[2] = {!IsIdentityScaleOffset(input->lightmapScaleOffset),
            !IsIdentityScaleOffset(input->realtimeLightmapScaleOffset)};
        for (uint32_t set = 1; set <= 2; ++set)
        {
            if (dimensions[0] != 0 && dimensions[set] == 0 && generated[set - 1])
            {
                dimensions[set] = dimensions[0];
                mask |= ChannelBit(kVertexChannelTexCoord0 + int32_t(set));
            }
        }
        for (uint32_t set = 0; set < kTexCoordChannels; ++set)
            layout.texCoordDimension[set] = std::max(layout.texCoordDimension[set], dimensions[set]);
        layout.mask |= mask;
    }
    uint32_t largest = 0;
    for (uint32_t set = 0; set < kTexCoordChannels; ++set)
    {
        if (layout.texCoordDimension[set] == 0)
            continue;
        largest = std::max(largest, layout.texCoordDimension[set]);
        layout.texCoordDimension[set] = largest;
    }
    if (!layout.skinned)
        layout.mask &= ~kBlendMask;
    return layout;
}

void TransformDirection(const float* m3, const float* in, float* out)
{
    for (int row = 0; row < 3; ++row)
        out[row] = m3[row] * in[0] + m3[3 + row] * in[1] + m3[6 + row] * in[2];
}

void Normalize3(float* v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f)
        for (int k = 0; k < 3; ++k)
            v[k] /= length;
}

// The 3x3 a direction of the kind is multiplied by, and whether it is normalised afterwards.
Matrix3x3f DirectionMatrix(const Matrix4x4f& transform, ScaleKind scale, bool normal, bool& normalize)
{
    Matrix3x3f m = Matrix3x3f::FromMatrix4x4(transform);
    normalize = scale == kNonUniformScale;
    if (scale == kUniformScale)
    {
        const float length = std::sqrt(ColumnLengthSquared(transform, 0));
        for (float& value : m.m_Data)
            value /= length;
    }
    else if (scale == kNonUniformScale && normal)
        m.InvertTranspose();
    return m;
}

// Positions, normals and tangents of every input, into out at the running vertex.
void CombineGeometry(const dynamic_array<const CombineInstance*>& inputs, const Layout& layout, bool useMatrices,
    Floats& positions, Floats& normals, Floats& tangents)
{
    const bool hasNormals = layout.mask & ChannelBit(kVertexChannelNormal);
    const bool hasTangents = layout.mask & ChannelBit(kVertexChannelTangent);
    Floats source(kMemTempAlloc);
    uint32_t at = 0;
    for (const CombineInstance* input : inputs)
    {
        const VertexRange range = GetVertexRange(*input);
        const ScaleKind scale = ClassifyScale(input->transform);
        ChannelSource(*input, kVertexChannelPosition).GetVertices(source);
        for (uint32_t v = 0; v < range.count; ++v)
        {
            const float* p = source.data() + size_t(range.first + v) * 3;
            float* out = positions.data() + size_t(at + v) * 3;
            const Matrix4x4f& m = input->transform;
            for (int row = 0; row < 3; ++row)
                out[row] = useMatrices
                               ? m.Get(row, 0) * p[0] + m.Get(row, 1) * p[1] + m.Get(row, 2) * p[2] + m.Get(row, 3)
                               : p[row];
        }
        for (int kind = 0; kind < 2; ++kind)
        {
            const bool normal = kind == 0;
            if (normal ? !hasNormals : !hasTangents)
                continue;
            const int32_t channel = normal ? kVertexChannelNormal : kVertexChannelTangent;
            const uint32_t dimension = normal ? 3 : 4;
            Mesh& from = ChannelSource(*input, channel);
            const bool present = from.GetVertexData().HasChannel(channel);
            if (present)
                from.GetChannelAsFloats(channel, dimension, source);
            bool normalize = false;
            const Matrix3x3f m = DirectionMatrix(input->transform, scale, normal, normalize);
            Floats& target = normal ? normals : tangents;
            for (uint32_t v = 0; v < range.count; ++v)
            {
                float* out = target.data() + size_t(at + v) * dimension;
                const float fallback[4] = {normal ? 0.0f : 1.0f, normal ? 1.0f : 0.0f, 0.0f, 1.0f};
                const float* in = present ? source.data() + size_t(range.first + v) * dimension : fallback;
                std::memcpy(out, in, dimension * sizeof(float));
                if (!present || !useMatrices)
                    continue;
                TransformDirection(m.m_Data, in, out);
                if (normalize)
                    Normalize3(out);
            }
        }
        at += range.count;
    }
}

void CombineTexCoords(const dynamic_array<const CombineInstance*>& inputs, const Layout& layout, uint32_t set,
    Floats& out)
{
    const uint32_t dimension = layout.texCoordDimension[set];
    Floats source(kMemTempAlloc);
    uint32_t at = 0;
    for (const CombineInstance* input : inputs)
    {
        const VertexRange range = GetVertexRange(*input);
        // The highest set at or below this one that the input has.
        int32_t from = int32_t(set);
        while (from >= 0 && TexCoordDimension(*input, uint32_t(from)) == 0)
            --from;
        const uint32_t sourceDimension = from >= 0 ? TexCoordDimension(*input, uint32_t(from)) : 0;
        if (from >= 0)
            ChannelSource(*input, kVertexChannelTexCoord0 + from).GetUVs(uint32_t(from), source, sourceDimension);
        const float* scaleOffset = set == 1 ? input->lightmapScaleOffset
            : set == 2                      ? input->realtimeLightmapScaleOffset
                                            : nullptr;
        const bool scaled = scaleOffset != nullptr && dimension > 1
            && !IsIdentityScaleOffset(*reinterpret_cast<const float(*)[4]>(scaleOffset));
        for (uint32_t v = 0; v < range.count; ++v)
        {
            float* uv = out.data() + size_t(at + v) * dimension;
            for (uint32_t k = 0; k < dimension; ++k)
                uv[k] = k < sourceDimension ? source[size_t(range.first + v) * sourceDimension + k] : 0.0f;
            if (scaled)
            {
                uv[0] = scaleOffset[2] + scaleOffset[0] * uv[0];
                uv[1] = scaleOffset[3] + scaleOffset[1] * uv[1];
            }
        }
        at += range.count;
    }
}

void CombineColors(const dynamic_array<const CombineInstance*>& inputs, dynamic_array<uint8_t>& out)
{
    dynamic_array<uint8_t> source(kMemTempAlloc);
    uint32_t at = 0;
    for (const CombineInstance* input : inputs)
    {
        const VertexRange range = GetVertexRange(*input);
        Mesh& from = ChannelSource(*input, kVertexChannelColor);
        const bool present = from.GetVertexData().HasChannel(kVertexChannelColor);
        if (present)
            from.GetColors32(source);
        for (uint32_t v = 0; v < range.count; ++v)
        {
            uint8_t* color = out.data() + size_t(at + v) * 4;
            if (present && source.size() >= size_t(range.first + v + 1) * 4)
                std::memcpy(color, source.data() + size_t(range.first + v) * 4, 4);
            else
                std::memset(color, 0xFF, 4);
        }
        at += range.count;
    }
}

void CombineSkin(const dynamic_array<const CombineInstance*>& inputs, const Layout& layout, Mesh& destination)
{
    dynamic_array<BoneWeights4> weights(layout.vertexCount, BoneWeights4{}, kMemTempAlloc);
    dynamic_array<Matrix4x4f> poses(layout.bindPoseCount, Matrix4x4f(), kMemTempAlloc);
    dynamic_array<uint32_t> hashes(layout.bindPoseCount, 0u, kMemTempAlloc);
    uint32_t at = 0, bone = 0;
    for (const CombineInstance* input : inputs)
    {
        const VertexRange range = GetVertexRange(*input);
        const auto* skin =
            static_cast<const BoneWeights4*>(ChannelSource(*input, kVertexChannelBlendIndices).GetSkin(4));
        for (uint32_t v = 0; skin != nullptr && v < range.count; ++v)
        {
            BoneWeights4 w = skin[range.first + v];
            for (int32_t& index : w.boneIndex)
                index += int32_t(bone);
            weights[at + v] = w;
        }
        const dynamic_array<Matrix4x4f>& inputPoses = input->mesh->GetBindPoses();
        const dynamic_array<uint32_t>& inputHashes = input->mesh->GetBoneNameHashes();
        std::copy(inputPoses.begin(), inputPoses.end(), poses.begin() + bone);
        if (inputHashes.size() == inputPoses.size())
            std::copy(inputHashes.begin(), inputHashes.end(), hashes.begin() + bone);
        at += range.count;
        bone += uint32_t(inputPoses.size());
    }
    destination.SetBindPoses(poses.data(), uint32_t(poses.size()));
    destination.SetBoneNameHashes(hashes.data(), uint32_t(hashes.size()));
    destination.SetBoneWeights(weights.data(), uint32_t(weights.size()));
    destination.SetRootBoneNameHash(inputs[0]->mesh->GetRootBoneNameHash());
}

void CombineMeshVertices(const dynamic_array<const CombineInstance*>& inputs, Mesh& destination, bool useMatrices)
{
    const Layout layout = PlanLayout(inputs);
    ChannelFormats formats = kDefaultChannelFormats;
    for (uint32_t set = 0; set < kTexCoordChannels; ++set)
        if (layout.texCoordDimension[set] != 0)
            formats.Set(kVertexChannelTexCoord0 + int32_t(set), kVertexFormatFloat, layout.texCoordDimension[set]);
    destination.Clear(true);
    destination.ResizeVertices(layout.vertexCount, layout.mask, layout.mask, formats,
        destination.GetStreamLayout(layout.mask));

    const uint32_t n = layout.vertexCount;
    Floats positions(size_t(n) * 3, kMemTempAlloc), normals(kMemTempAlloc), tangents(kMemTempAlloc);
    if (layout.mask & ChannelBit(kVertexChannelNormal))
        normals.resize_initialized(size_t(n) * 3);
    if (layout.mask & ChannelBit(kVertexChannelTangent))
        tangents.resize_initialized(size_t(n) * 4);
    CombineGeometry(inputs, layout, useMatrices, positions, normals, tangents);
    destination.SetVertices(positions.data(), n);
    if (!normals.empty())
        destination.SetNormals(normals.data(), n);
    if (!tangents.empty())
        destination.SetTangents(tangents.data(), n);
    for (uint32_t set = 0; set < kTexCoordChannels; ++set)
    {
        if (layout.texCoordDimension[set] == 0)
            continue;
        Floats uvs(size_t(n) * layout.texCoordDimension[set], kMemTempAlloc);
        CombineTexCoords(inputs, layout, set, uvs);
        destination.SetUVs(set, uvs.data(), layout.texCoordDimension[set], n);
    }
    if (layout.mask & ChannelBit(kVertexChannelColor))
    {
        dynamic_array<uint8_t> colors(size_t(n) * 4, uint8_t(0), kMemTempAlloc);
        CombineColors(inputs, colors);
        destination.SetColors32(colors.data(), n);
    }
    if (layout.skinned)
        CombineSkin(inputs, layout, destination);
}

// Appends the input's triangles, shifted to its copied vertex range; a mirroring transform
// reverses them. Returns the number of indices written.
size_t AppendCombineInstanceIndices(const CombineInstance& input, uint32_t& vertexBase, dynamic_array<uint32_t>& out)
{
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    input.mesh->GetTriangles(triangles, uint32_t(input.subMeshIndex), true);
    const VertexRange range = GetVertexRange(input);
    const int64_t offset = int64_t(vertexBase) - int64_t(range.first);
    vertexBase += range.count;
    const size_t start = out.size();
    for (uint32_t index : triangles)
        out.push_back(uint32_t(int64_t(index) + offset));
    if (Matrix3x3f::FromMatrix4x4(input.transform).GetDeterminant() < 0.0f)
        std::reverse(out.begin() + start, out.end());
    return triangles.size();
}

void CombineMeshIndices(const dynamic_array<const CombineInstance*>& inputs, Mesh& destination, bool merge)
{
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    uint32_t vertexBase = 0;
    if (merge)
    {
        destination.SetSubMeshCount(1, false);
        for (const CombineInstance* input : inputs)
            AppendCombineInstanceIndices(*input, vertexBase, indices);
        destination.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles,
            Mesh::kNoRangeCheck | Mesh::kWholeMeshSubMesh, 0);
        destination.RecalculateSubMeshBounds(0);
        return;
    }
    destination.SetSubMeshCount(uint32_t(inputs.size()), false);
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        indices.clear();
        AppendCombineInstanceIndices(*inputs[i], vertexBase, indices);
        destination.SetIndices(indices.data(), uint32_t(indices.size()), uint32_t(i), kPrimitiveTriangles,
            Mesh::kNoRangeCheck, 0);
    }
}

// The inputs that are combined, in order; false when the whole operation must stop.
bool CollectValidInputs(const CombineInstance* instances, size_t count, Mesh& destination,
    dynamic_array<const CombineInstance*>& valid, bool& wide)
{
    for (size_t i = 0; i < count; ++i)
    {
        const CombineInstance& instance = instances[i];
        Mesh* mesh = instance.mesh;
        if (mesh == nullptr)
        {
            WarningStringMsg("Combine mesh instance %zu is null.", i);
            continue;
        }
        if (mesh == &destination)
        {
            ErrorStringObjectMsg(destination.GetInstanceID(),
                "Cannot combine into a mesh that is also in the CombineInstances input: %s", destination.GetName());
            return false;
        }
        if (instance.subMeshIndex < 0 || uint32_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        {
            WarningStringObjectMsg(mesh->GetInstanceID(), "Submesh index %d is invalid for mesh %s.",
                int(instance.subMeshIndex), mesh->GetName());
            continue;
        }
        if (!mesh->IsReadable())
        {
            WarningStringObjectMsg(mesh->GetInstanceID(), "Cannot combine mesh that does not allow access: %s",
                mesh->GetName());
            continue;
        }
        if (mesh->GetVertexCount() == 0)
            continue;
        if (!IsValidCombineInstance(instance))
        {
            WarningStringObjectMsg(mesh->GetInstanceID(), "Cannot combine mesh: %s", mesh->GetName());
            continue;
        }
        valid.push_back(&instance);
        wide |= mesh->GetIndexFormat() == kMeshIndexFormat32;
    }
    return true;
}
}

bool IsValidCombineInstance(const CombineInstance& instance)
{
    const Mesh* mesh = instance.mesh;
    if (mesh == nullptr || mesh->GetVertexCount() == 0)
        return false;
    if (instance.subMeshIndex < 0 || uint32_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        return false;
    return instance.vertexStreamMesh == nullptr
           || instance.vertexStreamMesh->GetVertexCount() == mesh->GetVertexCount();
}

void CombineMeshes(const CombineInstance* instances, size_t count, Mesh& destination, bool mergeSubMeshes,
    bool useMatrices)
{
    using namespace CombineMeshesFile;
    if (!destination.IsReadable())
    {
        ErrorStringObjectMsg(destination.GetInstanceID(), "Cannot combine into mesh that does not allow access: %s",
            destination.GetName());
        return;
    }
    dynamic_array<const CombineInstance*> valid(kMemTempAlloc);
    bool wide = destination.GetIndexFormat() == kMeshIndexFormat32;
    if (!CollectValidInputs(instances, count, destination, valid, wide))
        return;
    uint64_t vertexTotal = 0;
    for (const CombineInstance* input : valid)
        vertexTotal += GetVertexRange(*input).count;
    // 16-bit indices would wrap past their range: the combined mesh switches to 32-bit ones.
    wide |= vertexTotal > kMaxVertices16;
    destination.SetIndexFormat(wide ? kMeshIndexFormat32 : kMeshIndexFormat16);
    CombineMeshVertices(valid, destination, useMatrices);
    if (!valid.empty())
        CombineMeshIndices(valid, destination, mergeSubMeshes);
    else
        destination.SetSubMeshCount(mergeSubMeshes ? 1 : 0, false);
    destination.RecalculateBounds();
}
