// The mesh's read and write operations: whole channels, sub-mesh indices and topology,
// sub-mesh count and recalculated normals. Every writer unshares first, checks sizes, writes,
// marks what changed and tells the users.

#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"
#include "Runtime/Graphics/TriangleStrips.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PlayMode.h"
#include "serialize/BinaryTransfer.h"

namespace MeshEditingFile
{
const char* const kChannelNames[kMeshChannelCount] = {"vertices", "normals", "tangents", "colors", "uv", "uv2", "uv3",
    "uv4", "uv5", "uv6", "uv7", "uv8", "blend weights", "blend indices"};
}

void Mesh::SetVertices(const float* positions, uint32_t count)
{
    const uint32_t n = GetVertexCount();
    if (count < n && !ValidateIndexRange(count))
    {
        ErrorStringObject("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced "
                          "by the triangles array.",
            GetInstanceID());
        return;
    }
    UnshareMeshData();
    const uint32_t position = ChannelBit(kVertexChannelPosition);
    if (count != n)
    {
        const uint32_t mask = GetChannelMask() | position;
        ResizeVertices(count, mask, 0, kDefaultChannelFormats, GetStreamLayout(mask));
        const uint32_t others = GetChannelMask() & ~position;
        if (count > n && n != 0 && others != 0)
            m_SharedData->vertices.ClearChannels(n, count - n, others);
    }
    // Positions stored in another format are given the setter's own first.
    SetChannelFormat(kVertexChannelPosition, kVertexFormatFloat, 3);
    const ChannelCursor cursor = m_SharedData->vertices.GetChannelCursor(kVertexChannelPosition, 0);
    for (uint32_t v = 0; cursor.pointer != nullptr && v < count; ++v)
        std::memcpy(cursor.pointer + size_t(v) * cursor.stride, positions + size_t(v) * 3, 12);
    SetChannelsDirty(position, false);
    if (count != n)
        RecalculateBounds();
}

bool Mesh::SetChannelBytes(int32_t channel, const char* name, uint32_t format, uint32_t dimension, const void* values,
    uint32_t count)
{
    UnshareMeshData();
    if (values == nullptr || count == 0)
    {
        RemoveChannels(ChannelBit(channel));
        SetChannelsDirty(ChannelBit(channel), false);
        return true;
    }
    if (count != GetVertexCount())
    {
        ErrorStringMsg("Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
            name);
        return false;
    }
    SetChannelFormat(channel, format, dimension);
    const uint32_t size = VertexFormatSize(format) * dimension;
    const ChannelCursor cursor = m_SharedData->vertices.GetChannelCursor(channel, 0);
    const uint8_t* in = static_cast<const uint8_t*>(values);
    for (uint32_t v = 0; cursor.pointer != nullptr && v < count; ++v)
        std::memcpy(cursor.pointer + size_t(v) * cursor.stride, in + size_t(v) * size, size);
    SetChannelsDirty(ChannelBit(channel), false);
    return true;
}

void Mesh::SetNormals(const float* normals, uint32_t count)
{
    SetChannelBytes(kVertexChannelNormal, MeshEditingFile::kChannelNames[kVertexChannelNormal], kVertexFormatFloat, 3,
        normals, count);
}

void Mesh::SetTangents(const float* tangents, uint32_t count)
{
    SetChannelBytes(kVertexChannelTangent, MeshEditingFile::kChannelNames[kVertexChannelTangent], kVertexFormatFloat, 4,
        tangents, count);
}

void Mesh::SetColors32(const uint8_t* colors, uint32_t count)
{
    SetChannelBytes(kVertexChannelColor, MeshEditingFile::kChannelNames[kVertexChannelColor], kVertexFormatColor, 4,
        colors, count);
}

void Mesh::SetColors(const float* colors, uint32_t count)
{
    SetChannelBytes(kVertexChannelColor, MeshEditingFile::kChannelNames[kVertexChannelColor], kVertexFormatFloat, 4,
        colors, count);
}

void Mesh::SetUVs(uint32_t set, const float* values, uint32_t dimension, uint32_t count)
{
    if (set > 7 || dimension < 1 || dimension > 4)
        return;
    const int32_t channel = kVertexChannelTexCoord0 + int32_t(set);
    SetChannelBytes(channel, MeshEditingFile::kChannelNames[channel], kVertexFormatFloat, dimension, values, count);
}

void Mesh::SetArrayForChannel(int32_t channel, int32_t type, uint32_t dimension, const void* values, uint32_t count)
{
    if (values == nullptr)
        count = 0;
    const float* floats = static_cast<const float*>(values);
    switch (channel)
    {
        case kVertexChannelPosition: SetVertices(floats, count); break;
        case kVertexChannelNormal: SetNormals(floats, count); break;
        case kVertexChannelTangent: SetTangents(floats, count); break;
        case kVertexChannelColor:
            if (type != 0)
                SetColors32(static_cast<const uint8_t*>(values), count);
            else
                SetColors(floats, count);
            break;
        case kVertexChannelBlendWeight:
        case kVertexChannelBlendIndices: ErrorString("Mesh component setting not implemented"); break;
        default:
            if (channel > kVertexChannelColor && channel <= kVertexChannelTexCoord7 && dimension >= 2 && dimension <= 4)
                SetUVs(uint32_t(channel - kVertexChannelTexCoord0), floats, dimension, count);
            break;
    }
}

namespace MeshEditingFile
{
// The channel converted to format x dimension per vertex into out (sized by the caller);
// an absent channel leaves out as it is.
void ConvertChannel(const VertexData& data, int32_t channel, uint32_t format, uint32_t dimension, uint8_t* out)
{
    if (!data.HasChannel(channel) || data.GetDataPtr() == nullptr)
        return;
    VertexData destination;
    destination.InitSingleChannel(data.GetVertexCount(), channel, format, dimension);
    ConvertVertexData(data.GetVertexCount(), ChannelBit(channel), data.GetStreams(), data.GetChannels(),
        data.GetDataPtr(), destination.GetStreams(), destination.GetChannels(), out);
}
}

void Mesh::GetChannelAsFloats(int32_t channel, uint32_t dimension, dynamic_array<float>& out) const
{
    out.clear();
    out.resize_initialized(size_t(GetVertexCount()) * dimension, 0.0f);
    MeshEditingFile::ConvertChannel(GetVertexData(), channel, kVertexFormatFloat, dimension,
        reinterpret_cast<uint8_t*>(out.data()));
}

void Mesh::GetVertices(dynamic_array<float>& out) const
{
    GetChannelAsFloats(kVertexChannelPosition, 3, out);
}

void Mesh::GetColors32(dynamic_array<uint8_t>& out) const
{
    out.clear();
    out.resize_initialized(size_t(GetVertexCount()) * 4, 0);
    MeshEditingFile::ConvertChannel(GetVertexData(), kVertexChannelColor, kVertexFormatColor, 4, out.data());
}

void Mesh::GetColors(dynamic_array<float>& out) const
{
    if (GetVertexData().GetChannel(kVertexChannelColor).format != kVertexFormatColor)
    {
        GetChannelAsFloats(kVertexChannelColor, 4, out);
        return;
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    GetColors32(bytes);
    out.clear();
    out.resize_uninitialized(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = float(bytes[i]) / 255.0f;
}

void Mesh::GetUVs(uint32_t set, dynamic_array<float>& out, uint32_t dimension) const
{
    out.clear();
    if (set > 7 || dimension < 1 || dimension > 4)
        return;
    GetChannelAsFloats(kVertexChannelTexCoord0 + int32_t(set), dimension, out);
}

bool Mesh::SetIndices(const void* indices, uint32_t count, uint32_t subMeshIndex, int32_t topology, uint32_t options,
    int32_t baseVertex)
{
    UnshareMeshData();
    const bool onlyResize = (options & kOnlyResizeRange) != 0;
    if (indices == nullptr && count > 0 && !onlyResize)
    {
        ErrorStringObject("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMeshIndex >= GetSubMeshCount())
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
            GetInstanceID());
        return false;
    }
    const bool source16 = (options & kIndices16Bit) != 0;
    const bool target16 = m_SharedData->indexFormat == kMeshIndexFormat16;
    if (!onlyResize && (options & kNoRangeCheck) == 0)
    {
        // A negative base vertex, or an index a 16-bit buffer cannot hold, is out of bounds too.
        const uint32_t vertexCount = GetVertexCount();
        bool inside = baseVertex >= 0;
        for (uint32_t i = 0; inside && i < count; ++i)
        {
            const uint32_t value = source16 ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
            inside = int64_t(value) + baseVertex < int64_t(vertexCount) && !(target16 && value > 0xFFFF);
        }
        if (!inside)
        {
            ErrorStringObjectMsg(GetInstanceID(),
                "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, "
                "VertexCount: %d",
                int(count), int(vertexCount));
            return false;
        }
    }
    // Splice the sub-mesh's byte range.
    dynamic_array<uint8_t>& buffer = m_SharedData->indexBuffer;
    dynamic_array<SubMesh>& subMeshes = m_SharedData->subMeshes;
    const uint32_t stride = m_SharedData->GetIndexStride();
    SubMesh& subMesh = subMeshes[subMeshIndex];
    const size_t begin = std::min<size_t>(subMesh.firstByte, buffer.size());
    const size_t oldBytes = std::min<size_t>(size_t(subMesh.indexCount) * stride, buffer.size() - begin);
    const size_t newBytes = size_t(count) * stride;
    dynamic_array<uint8_t> spliced(m_SharedData->label);
    spliced.resize_initialized(buffer.size() - oldBytes + newBytes, 0);
    if (begin != 0)
        std::memcpy(spliced.data(), buffer.data(), begin);
    if (buffer.size() - begin - oldBytes != 0)
        std::memcpy(spliced.data() + begin + newBytes, buffer.data() + begin + oldBytes, buffer.size() - begin - oldBytes);
    if (!onlyResize)
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t value = source16 ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
            if (target16)
            {
                const uint16_t narrow = uint16_t(value);
                std::memcpy(spliced.data() + begin + size_t(i) * 2, &narrow, 2);
            }
            else
                std::memcpy(spliced.data() + begin + size_t(i) * 4, &value, 4);
        }
    buffer = spliced;
    subMesh.indexCount = count;
    subMesh.topology = topology;
    for (size_t s = subMeshIndex + 1; s < subMeshes.size(); ++s)
        subMeshes[s].firstByte = subMeshes[s - 1].firstByte + subMeshes[s - 1].indexCount * stride;
    if (options & kWholeMeshSubMesh)
    {
        SubMesh& first = subMeshes[0];
        first.baseVertex = uint32_t(baseVertex);
        first.firstVertex = 0;
        first.vertexCount = GetVertexCount();
        first.localAABB = m_LocalAABB;
    }
    else
    {
        subMesh.baseVertex = uint32_t(std::max(baseVertex, 0));
        UpdateSubMeshVertexRange(subMeshIndex);
        if ((options & kKeepSubMeshBounds) == 0)
        {
            CalculateSubMeshBounds(subMeshIndex);
            NotifyUsers(kOnDidModifyMeshBounds);
        }
    }
    SetChannelsDirty(0, true);
    return true;
}

void Mesh::GetIndices(dynamic_array<uint32_t>& out, uint32_t subMeshIndex, bool addBaseVertex) const
{
    out.clear();
    if (subMeshIndex >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SubMesh& subMesh = GetSubMesh(subMeshIndex);
    const uint32_t stride = m_SharedData->GetIndexStride();
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
    {
        const uint64_t at = uint64_t(subMesh.firstByte) + uint64_t(i) * stride;
        if (at + stride > m_SharedData->indexBuffer.size())
            break;
        out.push_back(ReadIndex(uint32_t(at)) + (addBaseVertex ? subMesh.baseVertex : 0));
    }
}

void Mesh::AppendTriangles(dynamic_array<uint32_t>& out, uint32_t subMeshIndex, bool addBaseVertex) const
{
    if (subMeshIndex >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SubMesh& subMesh = GetSubMesh(subMeshIndex);
    if (subMesh.topology == kPrimitiveLines || subMesh.topology == kPrimitiveLineStrip
        || subMesh.topology == kPrimitivePoints)
    {
        ErrorStringObject("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
        return;
    }
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    GetIndices(indices, subMeshIndex, false);
    const size_t start = out.size();
    if (subMesh.topology == kPrimitiveTriangleStrip)
        AppendStripAsTriangles(indices.data(), indices.size(), out);
    else if (subMesh.topology == kPrimitiveQuads)
    {
        for (size_t q = 0; q + 4 <= indices.size(); q += 4)
            for (size_t k : {0, 1, 2, 0, 2, 3})
                out.push_back(indices[q + k]);
    }
    else
        for (uint32_t index : indices)
            out.push_back(index);
    if (addBaseVertex)
        for (size_t i = start; i < out.size(); ++i)
            out[i] += subMesh.baseVertex;
}

void Mesh::GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMeshIndex, bool addBaseVertex) const
{
    out.clear();
    AppendTriangles(out, subMeshIndex, addBaseVertex);
}

void Mesh::GetAllTriangles(dynamic_array<uint32_t>& out) const
{
    out.clear();
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        AppendTriangles(out, s, true);
}

void Mesh::SetIndexFormat(uint32_t format)
{
    if (format == m_SharedData->indexFormat || format > kMeshIndexFormat32)
        return;
    UnshareMeshData();
    m_SharedData->subMeshes.clear();
    m_SharedData->subMeshes.push_back(SubMesh{});
    m_SharedData->indexBuffer.clear_dealloc();
    m_SharedData->indexFormat = format;
    SetChannelsDirty(0, true);
}

void Mesh::ResizeIndexBuffer(uint32_t indexCount)
{
    const size_t bytes = size_t(indexCount) * m_SharedData->GetIndexStride();
    if (bytes == m_SharedData->indexBuffer.size())
        return;
    UnshareMeshData();
    m_SharedData->indexBuffer.resize_initialized(bytes, 0);
    m_SharedData->RefreshBatchView();
}

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareMeshData();
    dynamic_array<SubMesh>& subMeshes = m_SharedData->subMeshes;
    if (count == subMeshes.size())
        return;
    if (count == 0)
    {
        m_SharedData->indexBuffer.clear();
        subMeshes.clear();
    }
    else if (count < subMeshes.size())
    {
        m_SharedData->indexBuffer.resize_uninitialized(std::min<size_t>(subMeshes[count].firstByte,
            m_SharedData->indexBuffer.size()));
        subMeshes.resize_uninitialized(count);
    }
    else
    {
        while (subMeshes.size() < count)
        {
            SubMesh added{};
            added.firstByte = uint32_t(m_SharedData->indexBuffer.size());
            subMeshes.push_back(added);
        }
        if (recalculateBounds)
            RecalculateBounds();
    }
    SetChannelsDirty(0, true);
}

void Mesh::RecalculateNormals()
{
    UnshareMeshData();
    const uint32_t vertexCount = GetVertexCount();
    if (vertexCount > 0)
    {
        dynamic_array<float> positions(kMemTempAlloc);
        GetVertices(positions);
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        GetAllTriangles(triangles);
        dynamic_array<float> normals(kMemTempAlloc);
        normals.resize_initialized(size_t(vertexCount) * 3, 0.0f);
        auto at = [&positions](uint32_t v, int k) { return positions[size_t(v) * 3 + k]; };
        for (size_t t = 0; t + 3 <= triangles.size(); t += 3)
        {
            const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
                continue;
            const float e1[3] = {at(b, 0) - at(a, 0), at(b, 1) - at(a, 1), at(b, 2) - at(a, 2)};
            const float e2[3] = {at(c, 0) - at(a, 0), at(c, 1) - at(a, 1), at(c, 2) - at(a, 2)};
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            for (uint32_t v : {a, b, c})
                for (int k = 0; k < 3; ++k)
                    normals[size_t(v) * 3 + k] += n[k];
        }
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            float* n = &normals[size_t(v) * 3];
            const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            if (squared != 0.0f)
            {
                const float inverse = 1.0f / std::sqrt(squared);
                n[0] *= inverse, n[1] *= inverse, n[2] *= inverse;
            }
        }
        SetChannelBytes(kVertexChannelNormal, MeshEditingFile::kChannelNames[kVertexChannelNormal], kVertexFormatFloat, 3,
            normals.data(), vertexCount);
        return;
    }
    SetChannelsDirty(ChannelBit(kVertexChannelNormal), false);
}

Mesh* Mesh::GetInstantiatedMesh(Mesh* current, Object& filter)
{
    if (current != nullptr && current->m_OwnerID == filter.GetInstanceID())
        return current;
    if (!IsWorldPlaying())
        ErrorStringObject("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. "
                          "Please use MeshFilter.sharedMesh instead.",
            filter.GetInstanceID());
    if (current != nullptr && current->GetVertexData().GetDataPtr() != nullptr)
    {
        Mesh* copy = static_cast<Mesh*>(
            Object::CreateFromType(&Mesh::GetTypeStatic(), &Mesh::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
        if (copy == nullptr)
            return nullptr;
        copy->ResetToDefaults();
        CopySerializedState(*current, *copy);
        core::string name(current->GetName());
        name += " Instance";
        copy->SetName(name.c_str());
        copy->m_OwnerID = filter.GetInstanceID();
        return copy;
    }
    Mesh* mesh = current;
    if (mesh == nullptr)
        mesh = static_cast<Mesh*>(
            Object::CreateFromType(&Mesh::GetTypeStatic(), &Mesh::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    if (mesh == nullptr)
        return nullptr;
    mesh->ResetToDefaults();
    mesh->SetName(filter.GetName());
    mesh->m_OwnerID = filter.GetInstanceID();
    mesh->OnAfterLoad(kAfterLoadCreatedByCode);
    return mesh;
}

