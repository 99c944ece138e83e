#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace CompressedMeshTestsDetail
{
using SettingsTests::ObjectHolder;
#include "Runtime/Graphics/Mesh/Tests/fixtures/PackedBitVectors.inc"

template<size_t N>
std::vector<float> FloatsFromBits(const uint32_t (&bits)[N])
{
    std::vector<float> out(N);
    std::memcpy(out.data(), bits, N * 4);
    return out;
}

uint32_t Bits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

std::vector<uint32_t> Unpacked(const PackedIntVector& vector)
{
    std::vector<uint32_t> out(vector.m_NumItems);
    PackedBitVector::UnpackInts(vector, out.data());
    return out;
}

TEST(PackedBitVector, IntegersUseTheBitsOfTheLargestValueLeastSignificantFirst)
{
    const uint32_t values[3] = {0, 5, 3};
    PackedIntVector packed;
    PackedBitVector::PackInts(packed, values, 3);
    EXPECT_EQ(3u, packed.m_BitSize);
    ASSERT_EQ(2u, packed.m_Data.size());
    EXPECT_EQ(0xE8, packed.m_Data[0]);
    EXPECT_EQ(0x00, packed.m_Data[1]);
    EXPECT_EQ(std::vector<uint32_t>({0, 5, 3}), Unpacked(packed));

    const uint16_t shorts[2] = {0xFFFF, 1};
    PackedBitVector::PackInts(packed, shorts, 2);
    EXPECT_EQ(16u, packed.m_BitSize);
    uint16_t back[2];
    PackedBitVector::UnpackInts(packed, back);
    EXPECT_EQ(0xFFFF, back[0]);
    EXPECT_EQ(1, back[1]);
}

TEST(PackedBitVector, EqualAndMissingFloatsStoreNoBits)
{
    const float same[4] = {2.5f, 2.5f, 2.5f, 2.5f};
    PackedFloatVector packed;
    PackedBitVector::PackFloats(packed, same, 1, 4, 4, 16, false);
    EXPECT_EQ(0u, packed.m_BitSize);
    EXPECT_TRUE(packed.m_Data.empty());
    EXPECT_EQ(2.5f, packed.m_Start);
    float out[4] = {};
    PackedBitVector::UnpackFloats(packed, out, 1, 4, 0, -1);
    for (float v : out)
        EXPECT_EQ(2.5f, v);

    PackedBitVector::PackFloats(packed, nullptr, 3, 12, 0, 20, false);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), packed.m_Range);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), packed.m_Start);
    EXPECT_EQ(0u, packed.m_NumItems);
    EXPECT_TRUE(packed.m_Data.empty());
}

TEST(PackedBitVector, AdjustedBitSizesGrowWithTheRangeUpTo24)
{
    struct Case
    {
        float range;
        uint32_t bits;
        bool adjust;
        uint32_t expected;
    };
    const Case cases[] = {{5.0f, 16, true, 19}, {0.5f, 16, true, 16}, {5.0f, 16, false, 16}, {1000.0f, 20, true, 24},
        {1.0f, 30, false, 24}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.range);
        const float values[2] = {0.0f, c.range};
        PackedFloatVector packed;
        PackedBitVector::PackFloats(packed, values, 2, 8, 1, c.bits, c.adjust);
        EXPECT_EQ(c.expected, packed.m_BitSize);
    }
}

// Reference results of tools/fixtures/make_packed_bit_vectors.py.
TEST(PackedBitVector, FloatsMatchTheReferencePackingBitForBit)
{
    struct Case
    {
        const char* name;
        std::vector<float> input;
        uint32_t bitSize;
        bool adjust;
        uint32_t items, range, start, bits;
        std::vector<uint8_t> data;
        std::vector<float> unpacked;
    };
    const Case cases[] = {
        {"positions", FloatsFromBits(kPositionsInput), kPositionsBitSizeIn, kPositionsAdjust, kPositionsItems,
            kPositionsRange, kPositionsStart, kPositionsBits, std::vector<uint8_t>(std::begin(kPositionsData), std::end(kPositionsData)),
            FloatsFromBits(kPositionsUnpacked)},
        {"texture coordinates", FloatsFromBits(kTexCoordsInput), kTexCoordsBitSizeIn, kTexCoordsAdjust, kTexCoordsItems,
            kTexCoordsRange, kTexCoordsStart, kTexCoordsBits, std::vector<uint8_t>(std::begin(kTexCoordsData), std::end(kTexCoordsData)),
            FloatsFromBits(kTexCoordsUnpacked)},
        {"colours", FloatsFromBits(kColorsInput), kColorsBitSizeIn, kColorsAdjust, kColorsItems, kColorsRange, kColorsStart,
            kColorsBits, std::vector<uint8_t>(std::begin(kColorsData), std::end(kColorsData)), FloatsFromBits(kColorsUnpacked)},
        {"narrow", FloatsFromBits(kNarrowInput), kNarrowBitSizeIn, kNarrowAdjust, kNarrowItems, kNarrowRange, kNarrowStart,
            kNarrowBits, std::vector<uint8_t>(std::begin(kNarrowData), std::end(kNarrowData)), FloatsFromBits(kNarrowUnpacked)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PackedFloatVector packed;
        PackedBitVector::PackFloats(packed, c.input.data(), 1, 4, uint32_t(c.input.size()), c.bitSize, c.adjust);
        EXPECT_EQ(c.items, packed.m_NumItems);
        EXPECT_EQ(c.range, Bits(packed.m_Range));
        EXPECT_EQ(c.start, Bits(packed.m_Start));
        EXPECT_EQ(c.bits, packed.m_BitSize);
        EXPECT_EQ(c.data, std::vector<uint8_t>(packed.m_Data.begin(), packed.m_Data.end()));
        std::vector<float> out(c.items);
        PackedBitVector::UnpackFloats(packed, out.data(), 1, 4, 0, -1);
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(Bits(c.unpacked[i]), Bits(out[i])) << i;
    }
}

Mesh* MakeMesh(ObjectHolder& objects, uint32_t vertexCount)
{
    Mesh* mesh = objects.Make<Mesh>();
    std::vector<float> positions(vertexCount * 3);
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = float(i) * 0.25f;
    mesh->SetVertices(positions.data(), vertexCount);
    return mesh;
}

TEST(CompressedMesh, BoneWeightsAreStoredAsFractionsOf31)
{
    struct Case
    {
        const char* name;
        BoneWeights4 weights;
        std::vector<uint32_t> stored;
        std::vector<uint32_t> bones;
        float decoded[4];
    };
    const Case cases[] = {
        {"one bone", {{1, 0, 0, 0}, {3, 0, 0, 0}}, {31}, {3}, {1, 0, 0, 0}},
        {"two halves", {{0.5f, 0.5f, 0, 0}, {1, 2, 0, 0}}, {15, 16}, {1, 2}, {15.0f / 31, 16.0f / 31, 0, 0}},
        {"four quarters", {{0.25f, 0.25f, 0.25f, 0.25f}, {1, 2, 3, 4}}, {7, 7, 7}, {1, 2, 3, 4},
            {7.0f / 31, 7.0f / 31, 7.0f / 31, 10.0f / 31}},
        {"all zero", {{0, 0, 0, 0}, {5, 6, 0, 0}}, {31}, {5}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ObjectHolder objects;
        Mesh* mesh = MakeMesh(objects, 1);
        ASSERT_TRUE(mesh->SetBoneWeights(&c.weights, 1));
        CompressedMesh packed;
        packed.Compress(*mesh, GetMeshCompressionBitSizes(1));
        EXPECT_EQ(c.stored, Unpacked(packed.m_Weights));
        EXPECT_EQ(c.bones, Unpacked(packed.m_BoneIndices));
        Mesh* back = objects.Make<Mesh>();
        packed.Decompress(*back);
        const BoneWeights4* skin = static_cast<const BoneWeights4*>(back->GetSkin(4));
        ASSERT_NE(nullptr, skin);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.decoded[i], skin->weight[i]) << i;
        EXPECT_EQ(int32_t(c.bones[0]), skin->boneIndex[0]);
    }
}

TEST(CompressedMesh, RoundTripKeepsEveryChannelWithinTheQuantisation)
{
    ObjectHolder objects;
    Mesh* mesh = MakeMesh(objects, 4);
    const float normals[12] = {0, 0, 1, 0, 0, -1, 1, 0, 0, 0.6f, 0.8f, 0};
    mesh->SetNormals(normals, 4);
    const float tangents[16] = {1, 0, 0, 1, 0, 1, 0, -1, 0, 0, 1, 1, 0.6f, 0, -0.8f, -1};
    mesh->SetTangents(tangents, 4);
    const uint8_t colors[16] = {0, 64, 128, 255, 10, 20, 30, 40, 255, 255, 255, 255, 1, 2, 3, 4};
    mesh->SetColors32(colors, 4);
    const float uv3[12] = {0, 0, 1, 1, 0.5f, 2, 0.25f, 0.75f, 3, 4, 4, 4};
    mesh->SetUVs(2, uv3, 3, 4);
    const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles, 0, 0));
    CompressedMesh packed;
    packed.Compress(*mesh, GetMeshCompressionBitSizes(1));
    EXPECT_EQ(((3u - 1) | 4u) << 8, packed.m_UVInfo);
    Mesh* back = objects.Make<Mesh>();
    packed.Decompress(*back);
    ASSERT_EQ(4u, back->GetVertexCount());
    // The index buffer comes back; the sub-meshes are the stored mesh's own fields.
    const dynamic_array<uint8_t>& readIndices = back->GetSharedMeshData().indexBuffer;
    const uint16_t expectedIndices[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(12u, readIndices.size());
    EXPECT_EQ(0, std::memcmp(expectedIndices, readIndices.data(), 12));
    struct Channel
    {
        int32_t channel;
        uint32_t dimension;
        const float* expected;
        float tolerance;
    };
    dynamic_array<float> positions;
    mesh->GetVertices(positions);
    const Channel channels[] = {{kVertexChannelPosition, 3, positions.data(), 2.75f / 1048575},
        {kVertexChannelNormal, 3, normals, 0.05f}, {kVertexChannelTangent, 4, tangents, 0.05f},
        {kVertexChannelTexCoord0 + 2, 3, uv3, 4.0f / 65535 * 8}};
    for (const Channel& c : channels)
    {
        SCOPED_TRACE(c.channel);
        dynamic_array<float> read;
        back->GetChannelAsFloats(c.channel, c.dimension, read);
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_NEAR(c.expected[i], read[i], c.tolerance) << i;
    }
    dynamic_array<uint8_t> readColors;
    back->GetColors32(readColors);
    EXPECT_EQ(kVertexFormatColor, back->GetVertexData().GetChannel(kVertexChannelColor).format);
    EXPECT_EQ(std::vector<uint8_t>(colors, colors + 16), std::vector<uint8_t>(readColors.begin(), readColors.end()));
}

TEST(CompressedMesh, OlderTextureCoordinatesWithoutInfoGiveOneOrTwoChannels)
{
    for (uint32_t perVertex : {2u, 4u})
    {
        SCOPED_TRACE(perVertex);
        ObjectHolder objects;
        Mesh* mesh = MakeMesh(objects, 3);
        CompressedMesh packed;
        packed.Compress(*mesh, GetMeshCompressionBitSizes(2));
        std::vector<float> uv(3 * perVertex);
        for (size_t i = 0; i < uv.size(); ++i)
            uv[i] = float(i) / 16.0f;
        PackedBitVector::PackFloats(packed.m_UV, uv.data(), uint32_t(uv.size()), 0, 1, 16, true);
        packed.m_UVInfo = 0;
        Mesh* back = objects.Make<Mesh>();
        packed.Decompress(*back);
        EXPECT_TRUE(back->GetVertexData().HasChannel(kVertexChannelTexCoord0));
        EXPECT_EQ(perVertex == 4, back->GetVertexData().HasChannel(kVertexChannelTexCoord0 + 1));
        dynamic_array<float> second;
        back->GetUVs(perVertex == 4 ? 1 : 0, second, 2);
        EXPECT_NEAR(uv[perVertex == 4 ? 6 : 0], second[0], 1e-4f);
    }
}

TEST(CompressedMesh, NormalsPastUnitLengthAndColoursPastOneDecodeSafely)
{
    ObjectHolder objects;
    Mesh* mesh = MakeMesh(objects, 2);
    const float normals[6] = {0, 0, 1, 0, 0, 1};
    mesh->SetNormals(normals, 2);
    const float colors[8] = {-0.5f, 0.5f, 2.0f, 1.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    mesh->SetColors(colors, 2);
    CompressedMesh packed;
    packed.Compress(*mesh, GetMeshCompressionBitSizes(1));
    // Packed x and y of (0.8, 0.9): length above 1.
    const float xy[4] = {0.8f, 0.9f, 0.0f, 0.0f};
    PackedBitVector::PackFloats(packed.m_Normals, xy, 2, 8, 2, 10, false);
    Mesh* back = objects.Make<Mesh>();
    packed.Decompress(*back);
    dynamic_array<float> read;
    back->GetChannelAsFloats(kVertexChannelNormal, 3, read);
    const float length = std::sqrt(read[0] * read[0] + read[1] * read[1]);
    EXPECT_NEAR(1.0f, length, 1e-5f);
    EXPECT_EQ(0.0f, read[2]);
    EXPECT_NEAR(0.8f / std::sqrt(1.45f), read[0], 2e-3f);
    EXPECT_EQ(kVertexFormatFloat, back->GetVertexData().GetChannel(kVertexChannelColor).format);
    dynamic_array<float> readColors;
    back->GetColors(readColors);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(colors[i], readColors[i], 2.5f / 255) << i;
}

// Stored records were trusted: short data, oversized bit sizes and counts read past buffers.
TEST(CompressedMesh, InconsistentRecordsAreRefusedAndChangeNothing)
{
    ObjectHolder objects;
    Mesh* mesh = MakeMesh(objects, 3);
    const float normals[9] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
    mesh->SetNormals(normals, 3);
    const BoneWeights4 weights[3] = {{{0.25f, 0.25f, 0.25f, 0.25f}, {0, 1, 2, 3}}, {{1, 0, 0, 0}, {1, 0, 0, 0}},
        {{0.5f, 0.5f, 0, 0}, {1, 2, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(weights, 3));
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    mesh->SetUVs(0, uv, 2, 3);
    CompressedMesh good;
    good.Compress(*mesh, GetMeshCompressionBitSizes(1));
    struct Case
    {
        const char* name;
        void (*damage)(CompressedMesh&);
    };
    const Case cases[] = {
        {"vertex count not a multiple of 3", [](CompressedMesh& m) { m.m_Vertices.m_NumItems = 8; }},
        {"normals without their signs", [](CompressedMesh& m) { m.m_NormalSigns.m_NumItems = 2; }},
        {"colours of another count", [](CompressedMesh& m) { m.m_FloatColors.m_NumItems = 5; }},
        {"data shorter than the items", [](CompressedMesh& m) { m.m_Vertices.m_Data.resize_uninitialized(4); }},
        {"float bit size past 24", [](CompressedMesh& m) { m.m_Vertices.m_BitSize = 25; }},
        {"integer bit size past 32", [](CompressedMesh& m) { m.m_Triangles.m_BitSize = 33; }},
        {"bone indices run out", [](CompressedMesh& m) {
             PackedBitVector::PackInts(m.m_BoneIndices, std::vector<uint32_t>{0, 1, 2}.data(), 3);
         }},
        {"texture coordinates too few", [](CompressedMesh& m) { m.m_UVInfo |= (1u | 4u) << 4; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CompressedMesh bad = good;
        c.damage(bad);
        Mesh* target = MakeMesh(objects, 2);
        LogCapture log;
        bad.Decompress(*target);
        EXPECT_EQ(1, log.CountContaining("Corrupt compressed mesh"));
        EXPECT_EQ(2u, target->GetVertexCount());
        EXPECT_EQ(ChannelBit(kVertexChannelPosition), target->GetChannelMask());
    }
}

TEST(CompressedMesh, AnUnknownIndexFormatPacksAndUnpacksNoIndices)
{
    const uint16_t indices[3] = {0, 1, 2};
    CompressedMesh packed;
    {
        LogCapture log;
        packed.CompressIndices(reinterpret_cast<const uint8_t*>(indices), 6, 2);
        EXPECT_EQ(1, log.CountContaining("Unknown mesh index format 2\n"));
    }
    EXPECT_EQ(0u, packed.m_Triangles.m_NumItems);
    packed.CompressIndices(reinterpret_cast<const uint8_t*>(indices), 6, kMeshIndexFormat16);
    EXPECT_EQ(3u, packed.m_Triangles.m_NumItems);
    EXPECT_EQ(2u, packed.m_Triangles.m_BitSize);
}
}
