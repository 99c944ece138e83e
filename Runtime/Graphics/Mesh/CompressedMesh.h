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
// Plain values; the owning mesh's thread.

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/SerializeTraits.h"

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
};
