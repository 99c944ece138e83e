#pragma once
// CompressedMesh: the bit-packed stored form of a mesh written with a compression level.
// Each attribute is a PackedBitVector: a count of packed values, for floats their range and
// start, the bits per value and the packed bytes (value i at bits i x bitSize upwards, least
// significant bit first). This file holds the stored record; a mesh written without
// compression stores it empty (every count and bit size 0, no bytes, m_UVInfo 0).
//
// Stored form, in order: m_Vertices, m_UV, m_Normals, m_Tangents (float form), m_Weights,
// m_NormalSigns, m_TangentSigns (integer form), m_FloatColors (float form), m_BoneIndices,
// m_Triangles (integer form), m_UVInfo (unsigned int: 4 bits per texture coordinate set,
// bit 2 present, bits 0-1 dimension minus 1).
// Compress packs a mesh with the bit sizes of its level (GetMeshCompressionBitSizes);
// Decompress restores ordinary vertex data and indices. Stored records come from files:
// Decompress checks every count, bit size and byte count first.
// Plain values; the owning mesh's thread.

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/SerializeTraits.h"

class Mesh;
struct BoneWeights4;
struct ChannelCursor;

// Bits per value of each attribute for compression levels 1 to 3.
struct MeshCompressionBitSizes
{
    uint32_t position;
    uint32_t normal; // and tangent
    uint32_t texCoord;
    uint32_t color;
};
// The row of a level; levels outside 1..3 take the nearest row (stored meshes use 0 to 3 and
// level 0 is never packed).
MeshCompressionBitSizes GetMeshCompressionBitSizes(uint32_t level);

struct PackedFloatVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;

    bool IsEmpty() const { return m_NumItems == 0 && m_Data.empty(); }
    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }
};

struct PackedIntVector
{
    uint32_t m_NumItems = 0;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;

    bool IsEmpty() const { return m_NumItems == 0 && m_Data.empty(); }
    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }
};

struct CompressedMesh
{
    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    uint32_t m_UVInfo = 0;

    bool IsEmpty() const
    {
        return m_Vertices.IsEmpty() && m_UV.IsEmpty() && m_Normals.IsEmpty() && m_Tangents.IsEmpty()
            && m_Weights.IsEmpty() && m_NormalSigns.IsEmpty() && m_TangentSigns.IsEmpty() && m_FloatColors.IsEmpty()
            && m_BoneIndices.IsEmpty() && m_Triangles.IsEmpty() && m_UVInfo == 0;
    }
    static constexpr const char* kCorruptError = "Corrupt compressed mesh";
    static constexpr const char* kUnknownIndexFormatError = "Unknown mesh index format %i\n";

    // Replaces the record with the packed form of the mesh. An index format other than 16 or
    // 32 bits logs kUnknownIndexFormatError and packs no indices.
    void Compress(Mesh& mesh, const MeshCompressionBitSizes& bits);
    // Packs the indices alone (part of Compress).
    void CompressIndices(const uint8_t* indexBytes, size_t byteCount, uint32_t indexFormat);
    // Writes the unpacked data into the mesh (index buffer in the mesh's index format, vertex
    // channels, bone weights). A record that fails IsConsistent logs kCorruptError and changes
    // nothing; an unknown index format logs kUnknownIndexFormatError and leaves the indices.
    void Decompress(Mesh& mesh) const;
    // The item counts agree with one another (vertices x 3, normals and tangents x 2 with their
    // signs, colours x 4).
    bool IsValid() const;
    // IsValid, and every record's bytes hold its items, no bit size is past its limit, the
    // texture coordinates hold what m_UVInfo names and the bone indices what the weights use.
    bool IsConsistent() const;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_FloatColors, "m_FloatColors");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }

private:
    void CompressBoneWeights(const BoneWeights4* skin, uint32_t vertexCount);
    void DecompressIndices(Mesh& mesh) const;
    void DecompressVertices(Mesh& mesh) const;
    void DecompressColors(ChannelCursor cursor, uint32_t vertexCount, bool asFloats) const;
    void DecompressBoneWeights(Mesh& mesh, uint32_t vertexCount) const;
};
