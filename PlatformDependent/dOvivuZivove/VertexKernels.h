#pragma once
// Vertex kernels: skinning (a per-vertex blend of bone matrices applied to the vertex),
// the mesh vertex transform by one matrix (used when meshes are combined; the vertex's
// other attributes are copied verbatim), sprite vertex expansion, and the three-matrix
// product that builds skinning matrices. The callers (skinning jobs, mesh combining,
// sprites, skinned meshes) choose the kernel; these functions only compute.
//
// Packed vertex channel sets (floats, one vertex right after the other):
//
// | set | layout                                    | size |
// |-----|-------------------------------------------|------|
// | P   | position x, y, z                          | 12   |
// | PN  | position, normal x, y, z                  | 24   |
// | PNT | position, normal, tangent x, y, z, w      | 40   |
//
// Bone influence records, one per vertex (an index selects bones[index]):
//
// | bones | offset | size | meaning                        |
// |-------|--------|------|--------------------------------|
// | 1     | 0      | 4    | bone index (uint32)            |
// | 2     | 0      | 8    | weight 0, 1 (float)            |
// |       | 8      | 8    | index 0, 1 (uint32)            |
// | 4     | 0      | 16   | weight 0 to 3 (float)          |
// |       | 16     | 16   | index 0 to 3 (uint32)          |
//
// Arithmetic, whole 4-float columns at a time: the blended matrix is w0 * M0 (rounded),
// then + wk * Mk by fused multiply-adds; all 16 floats are blended, translation included.
// A point is fma(col2, z, fma(col1, y, fma(col0, x, col3))); a direction is
// fma(col2, z, fma(col1, y, col0 * x)). Weights are not normalised and directions are not
// renormalised; tangent w is copied. The kernels use the processor's fused multiply-add
// instructions when it has them and the library's fmaf otherwise: the results are
// identical.
//
// Memory: each kernel reads and writes only inside the arrays it is given, also for a
// range of one vertex. Skinning and sprite kernels process the whole vertices of their
// range; an empty range does nothing. Output must not overlap the input, except that
// ComposeMatrixArrays4x4 may write over its first array. Bone indices are not checked: the
// caller keeps every index below the size of its bone array.
//
// Threads: plain functions without state; any thread, several at once on different arrays.

#include <stdint.h>

struct Matrix4x4f;

// The three packed channel sets, also the groups of the vertex transform table.
enum VertexChannelSet
{
    kChannelsPosition = 0,
    kChannelsPositionNormal = 1,
    kChannelsPositionNormalTangent = 2,
};
constexpr int32_t kPackedVertexSize[3] = {12, 24, 40};

// ---- skinning

// Skins every vertex of [inBegin, inEnd) (packed as the kernel's channel set) with its
// influence record and writes the same channel set, packed, to out.
using SkinningKernel = void (*)(const Matrix4x4f* bones, const void* inBegin, const void* inEnd, const void* influences,
    void* out);

void SkinPositionNormal1Bone(const Matrix4x4f* bones, const void* inBegin, const void* inEnd, const void* influences,
    void* out);
void SkinPosition1Bone(const Matrix4x4f* bones, const void* inBegin, const void* inEnd, const void* influences,
    void* out);
void SkinPositionNormalTangent1Bone(const Matrix4x4f* bones, const void* inBegin, const void* inEnd,
    const void* influences, void* out);
void SkinPositionNormal2Bones(const Matrix4x4f* bones, const void* inBegin, const void* inEnd, const void* influences,
    void* out);
void SkinPosition2Bones(const Matrix4x4f* bones, const void* inBegin, const void* inEnd, const void* influences,
    void* out);
void SkinPositionNormalTangent2Bones(const Matrix4x4f* bones, const void* inBegin, const void* inEnd,
    const void* influences, void* out);
void SkinPositionNormal4Bones(const Matrix4x4f* bones, const void* inBegin, const void* inEnd, const void* influences,
    void* out);
void SkinPosition4Bones(const Matrix4x4f* bones, const void* inBegin, const void* inEnd, const void* influences,
    void* out);
void SkinPositionNormalTangent4Bones(const Matrix4x4f* bones, const void* inBegin, const void* inEnd,
    const void* influences, void* out);

// ---- vertex transform table

// Transforms every vertex from inBegin until the input pointer reaches inEnd, stepping
// inStride bytes; extraBytes and tangents step by inStride too. Reads the position at the
// input, the normal right after it (second and third groups) and tangent x, y, z, w at
// tangents (third group; null elsewhere). Writes the group's channel set, then the extra
// bytes verbatim, packed: the output stride is the channel set's size plus the extra bytes.
// extraBytes may be null for the entries without extra bytes.
using VertexTransformKernel = void (*)(const void* inBegin, const void* inEnd, const void* extraBytes,
    const Matrix4x4f& matrix, void* out, int32_t inStride, const void* tangents);

// Three groups (VertexChannelSet) of six entries; within a group the entry is the number of
// extra bytes divided by 4 (0 to 20 bytes).
constexpr int32_t kVertexTransformEntriesPerGroup = 6;
constexpr int32_t kVertexTransformKernelCount = 18;
extern const VertexTransformKernel VertexTransformKernelTable[kVertexTransformKernelCount];

void TransformPositionCopy0(const void* inBegin, const void* inEnd, const void* extraBytes, const Matrix4x4f& matrix,
    void* out, int32_t inStride, const void* tangents);
void TransformPositionCopy4(const void* inBegin, const void* inEnd, const void* extraBytes, const Matrix4x4f& matrix,
    void* out, int32_t inStride, const void* tangents);
void TransformPositionCopy8(const void* inBegin, const void* inEnd, const void* extraBytes, const Matrix4x4f& matrix,
    void* out, int32_t inStride, const void* tangents);
void TransformPositionCopy12(const void* inBegin, const void* inEnd, const void* extraBytes, const Matrix4x4f& matrix,
    void* out, int32_t inStride, const void* tangents);
void TransformPositionCopy16(const void* inBegin, const void* inEnd, const void* extraBytes, const Matrix4x4f& matrix,
    void* out, int32_t inStride, const void* tangents);
void TransformPositionCopy20(const void* inBegin, const void* inEnd, const void* extraBytes, const Matrix4x4f& matrix,
    void* out, int32_t inStride, const void* tangents);
void TransformPositionNormalCopy0(const void* inBegin, const void* inEnd, const void* extraBytes,
    const Matrix4x4f& matrix, void* out, int32_t inStride, const void* tangents);
void TransformPositionNormalCopy4(const void* inBegin, const void* inEnd, const void* extraBytes,
    const Matrix4x4f& matrix, void* out, int32_t inStride, const void* tangents);
void TransformPositionNormalCopy8(const void* inBegin, const void* inEnd, const void* extraBytes,
    const Matrix4x4f& matrix, void* out, int32_t inStride, const void* tangents);
void TransformPositionNormalCopy12(const void* inBegin, const void* inEnd, const void* extraBytes,
    const Matrix4x4f& matrix, void* out, int32_t inStride, const void* tangents);
void TransformPositionNormalCopy16(const void* inBegin, const void* inEnd, const void* extraBytes,
    const Matrix4x4f& matrix, void* out, int32_t inStride, const void* tangents);
void TransformPositionNormalCopy20(const void* inBegin, const void* inEnd, const void* extraBytes,
    const Matrix4x4f& matrix, void* out, int32_t inStride, const void* tangents);
void TransformPositionNormalTangentCopy0(const void* inBegin, const void* inEnd, const void* extraBytes,
    const Matrix4x4f& matrix, void* out, int32_t inStride, const void* tangents);
void TransformPositionNormalTangentCopy4(const void* inBegin, const void* inEnd, const void* extraBytes,
    const Matrix4x4f& matrix, void* out, int32_t inStride, const void* tangents);
void TransformPositionNormalTangentCopy8(const void* inBegin, const void* inEnd, const void* extraBytes,
    const Matrix4x4f& matrix, void* out, int32_t inStride, const void* tangents);
void TransformPositionNormalTangentCopy12(const void* inBegin, const void* inEnd, const void* extraBytes,
    const Matrix4x4f& matrix, void* out, int32_t inStride, const void* tangents);
void TransformPositionNormalTangentCopy16(const void* inBegin, const void* inEnd, const void* extraBytes,
    const Matrix4x4f& matrix, void* out, int32_t inStride, const void* tangents);
void TransformPositionNormalTangentCopy20(const void* inBegin, const void* inEnd, const void* extraBytes,
    const Matrix4x4f& matrix, void* out, int32_t inStride, const void* tangents);

// ---- sprite vertex expansion

// Input vertices of 20 bytes: position x, y, z, then 8 bytes of texture coordinates. Writes
// per vertex, packed: the transformed position, [normal], [tangent], colour (the 32-bit
// value as it is in memory), texture coordinates: 24, 36 or 52 bytes. The normal is the
// matrix's negated third column (x, y, z), the tangent its first column with w = -1, the
// same for every vertex.
using SpriteExpandKernel = void (*)(const void* inBegin, const void* inEnd, const Matrix4x4f& matrix, void* out,
    uint32_t colour);

constexpr int32_t kSpriteInputVertexSize = 20;
constexpr int32_t kSpriteOutputVertexSize[3] = {24, 36, 52};

void ExpandSpriteVertices(const void* inBegin, const void* inEnd, const Matrix4x4f& matrix, void* out, uint32_t colour);
void ExpandSpriteVerticesNormal(const void* inBegin, const void* inEnd, const Matrix4x4f& matrix, void* out,
    uint32_t colour);
void ExpandSpriteVerticesNormalTangent(const void* inBegin, const void* inEnd, const Matrix4x4f& matrix, void* out,
    uint32_t colour);

// ---- matrix arrays

// out[i] = m x a[i] x b[i] for i in [0, count), each product rounded as MultiplyMatrices4x4
// rounds it, so the result equals two MultiplyMatrices4x4 calls bit for bit. out may be a
// (a[i] is read before out[i] is written). Nothing happens for count <= 0.
void ComposeMatrixArrays4x4(const Matrix4x4f& m, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
    int32_t count);
using ComposeMatrixArraysKernel = void (*)(const Matrix4x4f& m, const Matrix4x4f* a, const Matrix4x4f* b,
    Matrix4x4f* out, int32_t count);

namespace VertexKernelsDetail
{
// One instruction set's kernels. skinning[SkinningKernelSlot(bones, set)]; transform in
// table order; sprite by VertexChannelSet (P: plain, PN: normal, PNT: normal and tangent).
struct KernelSet
{
    SkinningKernel skinning[9];
    VertexTransformKernel transform[kVertexTransformKernelCount];
    SpriteExpandKernel sprite[3];
    ComposeMatrixArraysKernel compose;
};

// bonesPerVertex 1, 2 or 4.
constexpr int32_t SkinningKernelSlot(int32_t bonesPerVertex, VertexChannelSet set)
{
    return (bonesPerVertex == 4 ? 2 : bonesPerVertex - 1) * 3 + static_cast<int32_t>(set);
}

// Exposed for the tests: the kernels written with the library's fmaf, and those written
// with fused multiply-add instructions (null when the processor has none). The named
// functions above call the second set when there is one.
const KernelSet& GetPortableKernels();
const KernelSet* GetHardwareKernels();
}
