#include "Runtime/Graphics/Mesh/CompressedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "Runtime/Logging/LogAssert.h"

namespace CompressedMeshFile
{
constexpr uint32_t kTexCoordChannels = 8;
constexpr uint32_t kUVPresent = 4;
constexpr uint32_t kWeightSteps = 31; // bone weights are stored as fractions of 31

// The dimension of each texture coordinate channel the record holds (0: absent).
void StoredTexCoordDimensions(const CompressedMesh& mesh, uint32_t vertexCount, uint32_t dims[kTexCoordChannels])
{
    std::fill(dims, dims + kTexCoordChannels, 0u);
    if (mesh.m_UVInfo != 0)
    {
        for (uint32_t k = 0; k < kTexCoordChannels; ++k)
        {
            const uint32_t nibble = (mesh.m_UVInfo >> (4 * k)) & 0xF;
            if ((nibble & kUVPresent) != 0)
                dims[k] = (nibble & 3) + 1;
        }
        return;
    }
    // Records written before m_UVInfo existed hold one or two two-dimensional channels.
    if (mesh.m_UV.m_NumItems != 0)
        dims[0] = 2;
    if (vertexCount != 0 && uint64_t(mesh.m_UV.m_NumItems) == uint64_t(vertexCount) * 4)
        dims[1] = 2;
}

float ClampedWeight(float w)
{
    if (!(w >= 0.0f))
        return 0.0f;
    return std::min(w, 1.0f);
}

// Walks the stored weights into per-vertex records (out may be null to only count). False
// when the walk needs a bone index past the stored ones.
bool WalkBoneWeights(const uint32_t* weights, uint32_t weightCount, const uint32_t* bones, uint32_t boneCount,
    uint32_t vertexCount, BoneWeights4* out)
{
    uint32_t bone = 0, vertex = 0, slot = 0, sum = 0;
    for (uint32_t w = 0; w < weightCount && vertex < vertexCount; ++w)
    {
        if (bone >= boneCount)
            return false;
        const uint32_t q = weights[w];
        if (out != nullptr)
        {
            out[vertex].weight[slot] = float(q) / float(kWeightSteps);
            out[vertex].boneIndex[slot] = int32_t(bones[bone]);
        }
        ++bone;
        sum += q;
        ++slot;
        if (sum >= kWeightSteps)
        {
            ++vertex;
            slot = 0;
            sum = 0;
        }
        else if (slot == 3)
        {
            // The fourth weight is implied: whatever is left of 31.
            if (bone >= boneCount)
                return false;
            if (out != nullptr)
            {
                out[vertex].weight[3] = float(kWeightSteps - sum) / float(kWeightSteps);
                out[vertex].boneIndex[3] = int32_t(bones[bone]);
            }
            ++bone;
            ++vertex;
            slot = 0;
            sum = 0;
        }
    }
    return true;
}

void PackNormalLike(PackedFloatVector& values, PackedIntVector& signs, const dynamic_array<float>& source,
    uint32_t dimension, uint32_t vertexCount, uint32_t bits, bool withW)
{
    dynamic_array<float> xy(kMemTempAlloc);
    xy.resize_uninitialized(size_t(vertexCount) * 2);
    dynamic_array<uint32_t> signBits(kMemTempAlloc);
    signBits.resize_uninitialized(size_t(vertexCount) * (withW ? 2 : 1));
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const float* n = source.data() + size_t(v) * dimension;
        xy[size_t(v) * 2] = n[0];
        xy[size_t(v) * 2 + 1] = n[1];
        if (withW)
        {
            signBits[size_t(v) * 2] = n[2] > 0.0f ? 1 : 0;
            signBits[size_t(v) * 2 + 1] = n[3] > 0.0f ? 1 : 0;
        }
        else
            signBits[v] = n[2] > 0.0f ? 1 : 0;
    }
    PackedBitVector::PackFloats(values, xy.data(), 2, 8, vertexCount, bits, false);
    PackedBitVector::PackInts(signs, signBits.data(), uint32_t(signBits.size()));
}

// Unpacks x and y with their signs and rebuilds z (and w for tangents) into the channel.
void UnpackNormalLike(const PackedFloatVector& values, const PackedIntVector& signs, uint32_t vertexCount,
    ChannelCursor cursor, bool withW)
{
    dynamic_array<float> xy(kMemTempAlloc);
    xy.resize_uninitialized(size_t(vertexCount) * 2);
    PackedBitVector::UnpackFloats(values, xy.data(), 2, 8, 0, int32_t(vertexCount));
    dynamic_array<uint32_t> signBits(kMemTempAlloc);
    signBits.resize_uninitialized(signs.m_NumItems);
    PackedBitVector::UnpackInts(signs, signBits.data());
    const uint32_t signsPerVertex = withW ? 2 : 1;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        float x = xy[size_t(v) * 2], y = xy[size_t(v) * 2 + 1], z;
        const float zz = 1.0f - x * x - y * y;
        if (zz >= 0.0f)
            z = std::sqrt(zz);
        else
        {
            // Quantisation can push (x, y) past the unit circle.
            const float length = std::sqrt(x * x + y * y);
            x /= length;
            y /= length;
            z = 0.0f;
        }
        if (signBits[size_t(v) * signsPerVertex] == 0)
            z = -z;
        float out[4] = {x, y, z, 1.0f};
        if (withW)
            out[3] = signBits[size_t(v) * 2 + 1] == 1 ? 1.0f : -1.0f;
        std::memcpy(cursor.pointer + size_t(v) * cursor.stride, out, withW ? 16 : 12);
    }
}
}

MeshCompressionBitSizes GetMeshCompressionBitSizes(uint32_t level)
{
    static constexpr MeshCompressionBitSizes kRows[3] = {{20, 10, 16, 8}, {16, 8, 10, 6}, {10, 6, 8, 4}};
    return kRows[std::clamp(level, 1u, 3u) - 1];
}

bool CompressedMesh::IsValid() const
{
    const uint32_t n = m_Vertices.m_NumItems / 3;
    return m_Vertices.m_NumItems % 3 == 0
        && (m_Normals.m_NumItems == 0 || (m_Normals.m_NumItems == n * 2 && m_NormalSigns.m_NumItems == n))
        && (m_Tangents.m_NumItems == 0 || (m_Tangents.m_NumItems == n * 2 && m_TangentSigns.m_NumItems == n * 2))
        && (m_FloatColors.m_NumItems == 0 || m_FloatColors.m_NumItems == n * 4);
}

bool CompressedMesh::IsConsistent() const
{
    using namespace CompressedMeshFile;
    using PBV = PackedBitVector;
    if (!IsValid())
        return false;
    const bool bytesHoldItems = PBV::IsConsistent(m_Vertices) && PBV::IsConsistent(m_UV) && PBV::IsConsistent(m_Normals)
        && PBV::IsConsistent(m_Tangents) && PBV::IsConsistent(m_Weights) && PBV::IsConsistent(m_NormalSigns)
        && PBV::IsConsistent(m_TangentSigns) && PBV::IsConsistent(m_FloatColors) && PBV::IsConsistent(m_BoneIndices)
        && PBV::IsConsistent(m_Triangles);
    if (!bytesHoldItems)
        return false;
    const uint32_t n = m_Vertices.m_NumItems / 3;
    uint32_t dims[kTexCoordChannels];
    StoredTexCoordDimensions(*this, n, dims);
    uint64_t uvNeeded = 0;
    for (uint32_t d : dims)
        uvNeeded += uint64_t(n) * d;
    if (uvNeeded > m_UV.m_NumItems)
        return false;
    if (m_Weights.m_NumItems == 0)
        return true;
    dynamic_array<uint32_t> weights(kMemTempAlloc), bones(kMemTempAlloc);
    weights.resize_uninitialized(m_Weights.m_NumItems);
    bones.resize_uninitialized(m_BoneIndices.m_NumItems);
    PBV::UnpackInts(m_Weights, weights.data());
    PBV::UnpackInts(m_BoneIndices, bones.data());
    return WalkBoneWeights(weights.data(), uint32_t(weights.size()), bones.data(), uint32_t(bones.size()), n, nullptr);
}

void CompressedMesh::CompressIndices(const uint8_t* indexBytes, size_t byteCount, uint32_t indexFormat)
{
    if (indexFormat == kMeshIndexFormat32)
    {
        dynamic_array<uint32_t> values(kMemTempAlloc);
        values.resize_uninitialized(byteCount / 4);
        if (!values.empty())
            std::memcpy(values.data(), indexBytes, values.size() * 4);
        PackedBitVector::PackInts(m_Triangles, values.data(), uint32_t(values.size()));
    }
    else if (indexFormat == kMeshIndexFormat16)
    {
        dynamic_array<uint16_t> values(kMemTempAlloc);
        values.resize_uninitialized(byteCount / 2);
        if (!values.empty())
            std::memcpy(values.data(), indexBytes, values.size() * 2);
        PackedBitVector::PackInts(m_Triangles, values.data(), uint32_t(values.size()));
    }
    else
        ErrorStringMsg(kUnknownIndexFormatError, int(indexFormat));
}

void CompressedMesh::Compress(Mesh& mesh, const MeshCompressionBitSizes& bits)
{
    using namespace CompressedMeshFile;
    *this = CompressedMesh();
    const VertexData& data = mesh.GetVertexData();
    const uint32_t n = mesh.GetVertexCount();
    dynamic_array<float> values(kMemTempAlloc);
    mesh.GetChannelAsFloats(kVertexChannelPosition, 3, values);
    PackedBitVector::PackFloats(m_Vertices, values.data(), 3, 12, n, bits.position, false);
    const SharedMeshData& shared = mesh.GetSharedMeshData();
    CompressIndices(shared.indexBuffer.data(), shared.indexBuffer.size(), shared.indexFormat);

    dynamic_array<float> texCoords(kMemTempAlloc);
    for (uint32_t k = 0; k < kTexCoordChannels; ++k)
    {
        const uint32_t d = data.GetChannel(kVertexChannelTexCoord0 + int32_t(k)).dimension & 0x0F;
        if (!data.HasChannel(kVertexChannelTexCoord0 + int32_t(k)) || d == 0)
            continue;
        m_UVInfo |= ((d - 1) | kUVPresent) << (4 * k);
        mesh.GetUVs(k, values, d);
        texCoords.insert(texCoords.end(), values.begin(), values.end());
    }
    if (!texCoords.empty())
        PackedBitVector::PackFloats(m_UV, texCoords.data(), uint32_t(texCoords.size()), 0, 1, bits.texCoord, true);

    if (data.HasChannel(kVertexChannelNormal))
    {
        mesh.GetChannelAsFloats(kVertexChannelNormal, 3, values);
        PackNormalLike(m_Normals, m_NormalSigns, values, 3, n, bits.normal, false);
    }
    if (data.HasChannel(kVertexChannelTangent))
    {
        mesh.GetChannelAsFloats(kVertexChannelTangent, 4, values);
        PackNormalLike(m_Tangents, m_TangentSigns, values, 4, n, bits.normal, true);
    }
    if (data.HasChannel(kVertexChannelColor))
    {
        mesh.GetColors(values);
        PackedBitVector::PackFloats(m_FloatColors, values.data(), 4, 16, n, bits.color, false);
    }
    if (const BoneWeights4* skin = static_cast<const BoneWeights4*>(mesh.GetSkin(4)))
        CompressBoneWeights(skin, n);
}

void CompressedMesh::CompressBoneWeights(const BoneWeights4* skin, uint32_t vertexCount)
{
    using namespace CompressedMeshFile;
    dynamic_array<uint32_t> weights(kMemTempAlloc), bones(kMemTempAlloc);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const BoneWeights4& s = skin[v];
        const int last = s.weight[3] != 0.0f ? 3 : s.weight[2] != 0.0f ? 2 : s.weight[1] != 0.0f ? 1 : 0;
        uint32_t sum = 0;
        int written = 0;
        for (int l = 0; l < 3 && l <= last && sum < kWeightSteps; ++l, ++written)
        {
            const uint32_t q = uint32_t(ClampedWeight(s.weight[l]) * float(kWeightSteps));
            weights.push_back(q);
            bones.push_back(uint32_t(s.boneIndex[l]));
            sum += q;
        }
        if (last == 3 && written == 3 && sum < kWeightSteps)
            bones.push_back(uint32_t(s.boneIndex[3]));
        else if (last <= 2 && sum < kWeightSteps)
            weights.back() += kWeightSteps - sum;
    }
    PackedBitVector::PackInts(m_Weights, weights.data(), uint32_t(weights.size()));
    PackedBitVector::PackInts(m_BoneIndices, bones.data(), uint32_t(bones.size()));
}

void CompressedMesh::Decompress(Mesh& mesh) const
{
    if (!IsConsistent())
    {
        ErrorStringObject(kCorruptError, mesh.GetInstanceID());
        return;
    }
    mesh.UnshareMeshData();
    DecompressIndices(mesh);
    DecompressVertices(mesh);
}

void CompressedMesh::DecompressIndices(Mesh& mesh) const
{
    SharedMeshData& shared = *mesh.m_SharedData;
    if (shared.indexFormat == kMeshIndexFormat32)
    {
        shared.indexBuffer.resize_uninitialized(size_t(m_Triangles.m_NumItems) * 4);
        PackedBitVector::UnpackInts(m_Triangles, reinterpret_cast<uint32_t*>(shared.indexBuffer.data()));
    }
    else if (shared.indexFormat == kMeshIndexFormat16)
    {
        shared.indexBuffer.resize_uninitialized(size_t(m_Triangles.m_NumItems) * 2);
        PackedBitVector::UnpackInts(m_Triangles, reinterpret_cast<uint16_t*>(shared.indexBuffer.data()));
    }
    else
        ErrorStringMsg(kUnknownIndexFormatError, int(shared.indexFormat));
}

void CompressedMesh::DecompressVertices(Mesh& mesh) const
{
    using namespace CompressedMeshFile;
    const uint32_t n = m_Vertices.m_NumItems / 3;
    uint32_t dims[kTexCoordChannels];
    StoredTexCoordDimensions(*this, n, dims);
    ChannelFormats formats = kDefaultChannelFormats;
    uint32_t mask = 0;
    if (m_Vertices.m_NumItems != 0)
        mask |= ChannelBit(kVertexChannelPosition);
    if (m_Normals.m_NumItems != 0)
        mask |= ChannelBit(kVertexChannelNormal);
    if (m_Tangents.m_NumItems != 0)
        mask |= ChannelBit(kVertexChannelTangent);
    for (uint32_t k = 0; k < kTexCoordChannels; ++k)
        if (dims[k] != 0)
        {
            mask |= ChannelBit(kVertexChannelTexCoord0 + int32_t(k));
            formats.Set(kVertexChannelTexCoord0 + int32_t(k), kVertexFormatFloat, dims[k]);
        }
    // Colours outside [0, 1] keep their values as floats.
    const bool floatColors = m_FloatColors.m_Start < 0.0f || m_FloatColors.m_Start + m_FloatColors.m_Range > 1.0f;
    if (m_FloatColors.m_NumItems != 0)
    {
        mask |= ChannelBit(kVertexChannelColor);
        if (floatColors)
            formats.Set(kVertexChannelColor, kVertexFormatFloat, 4);
    }
    if (m_Weights.m_NumItems != 0)
        mask |= ChannelBit(kVertexChannelBlendWeight) | ChannelBit(kVertexChannelBlendIndices);
    mesh.ResizeVertices(n, mask, mask, formats, mesh.GetStreamLayout(mask));
    const VertexData& data = mesh.GetVertexData();
    if (n == 0)
        return;

    const ChannelCursor position = data.GetChannelCursor(kVertexChannelPosition, 0);
    PackedBitVector::UnpackFloats(m_Vertices, reinterpret_cast<float*>(position.pointer), 3, position.stride, 0, int32_t(n));
    uint32_t uvItem = 0;
    for (uint32_t k = 0; k < kTexCoordChannels; ++k)
    {
        if (dims[k] == 0)
            continue;
        const ChannelCursor uv = data.GetChannelCursor(kVertexChannelTexCoord0 + int32_t(k), 0);
        PackedBitVector::UnpackFloats(m_UV, reinterpret_cast<float*>(uv.pointer), dims[k], uv.stride, uvItem, int32_t(n));
        uvItem += n * dims[k];
    }
    if (m_Normals.m_NumItems != 0)
        UnpackNormalLike(m_Normals, m_NormalSigns, n, data.GetChannelCursor(kVertexChannelNormal, 0), false);
    if (m_Tangents.m_NumItems != 0)
        UnpackNormalLike(m_Tangents, m_TangentSigns, n, data.GetChannelCursor(kVertexChannelTangent, 0), true);
    if (m_FloatColors.m_NumItems != 0)
        DecompressColors(data.GetChannelCursor(kVertexChannelColor, 0), n, floatColors);
    if (m_Weights.m_NumItems != 0)
        DecompressBoneWeights(mesh, n);
}

void CompressedMesh::DecompressColors(ChannelCursor cursor, uint32_t vertexCount, bool asFloats) const
{
    dynamic_array<float> colors(kMemTempAlloc);
    colors.resize_uninitialized(size_t(vertexCount) * 4);
    PackedBitVector::UnpackFloats(m_FloatColors, colors.data(), 4, 16, 0, int32_t(vertexCount));
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        uint8_t* out = cursor.pointer + size_t(v) * cursor.stride;
        const float* c = colors.data() + size_t(v) * 4;
        if (asFloats)
        {
            std::memcpy(out, c, 16);
            continue;
        }
        for (int i = 0; i < 4; ++i)
            out[i] = uint8_t(CompressedMeshFile::ClampedWeight(c[i]) * 255.0f + 0.5f);
    }
}

void CompressedMesh::DecompressBoneWeights(Mesh& mesh, uint32_t vertexCount) const
{
    dynamic_array<uint32_t> weights(kMemTempAlloc), bones(kMemTempAlloc);
    weights.resize_uninitialized(m_Weights.m_NumItems);
    bones.resize_uninitialized(m_BoneIndices.m_NumItems);
    PackedBitVector::UnpackInts(m_Weights, weights.data());
    PackedBitVector::UnpackInts(m_BoneIndices, bones.data());
    dynamic_array<BoneWeights4> skin(kMemTempAlloc);
    skin.resize_initialized(vertexCount, BoneWeights4{});
    CompressedMeshFile::WalkBoneWeights(weights.data(), uint32_t(weights.size()), bones.data(), uint32_t(bones.size()),
        vertexCount, skin.data());
    mesh.SetBoneWeights(skin.data(), vertexCount);
}
