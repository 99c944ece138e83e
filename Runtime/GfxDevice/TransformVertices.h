#pragma once
// TransformVertices: the batching kernel. It reads a strided source vertex stream, transforms
// positions by a 4x4 matrix and normals and tangents by 3x3 matrices, fills in constant
// attributes the batch's layout needs but the source lacks, copies extra attribute bytes
// unchanged, and writes the vertices packed, one after another (usually straight into a
// dynamic vertex buffer chunk).
//
// Source vertex: position (3 floats) at byte 0; with kTransformNormals or kSkipSourceNormals
// a normal (3 floats) at byte 12; with kTransformTangents a tangent (4 floats) at byte 24 when
// there is a normal slot, else at byte 12.
//
// Output vertex, each item only when its condition holds:
//
// | item     | size           | condition                                                     |
// |----------|----------------|---------------------------------------------------------------|
// | position | 12             | always: position matrix x (x, y, z, 1)                        |
// | normal   | 12             | kTransformNormals: normal matrix x n; else kWriteDefaultNormal: |
// |          |                | sign x column 2 of the normal matrix                          |
// | tangent  | 16             | kTransformTangents: 3x3 x t.xyz, w copied; else               |
// |          |                | kWriteDefaultTangent: (matrix column 0, sign)                 |
// | colour   | 4              | kWriteColor: the high 32 bits of the flags as in memory       |
// | extra    | extraSize & ~3 | copied; the extra stream steps by extraStride                 |
// | zeros    | 8              | kWriteZeroTexCoord                                            |
//
// The position matrix is the matrix with column 0 negated under kFlipX and column 1 under
// kFlipY. The normal matrix is the matrix's unflipped upper-left 3x3, or its inverse
// transpose under kUseInverseTranspose; normals are not renormalised. The sign is -1 under
// kNegativeSign, else +1.
//
// Arithmetic is that of the vertex kernels (VertexKernels.h): a point is
// fma(col2, z, fma(col1, y, fma(col0, x, col3))), a direction fma(col2, z, fma(col1, y,
// col0 * x)), so the specialised kernels used for common layouts (positions with up to 20
// extra bytes; position, normal [and tangent] with up to 20 extra bytes; the 20-byte sprite
// vertex with colour and kNegativeSign) give the general form's bytes exactly.
//
// Plain function without state: any thread, several at once on different memory. The output
// must not overlap the inputs.

#include <cstdint>

struct Matrix4x4f;

enum TransformVerticesFlags : uint32_t
{
    kTransformNormals = 0x1,
    kTransformTangents = 0x2,
    kSkipSourceNormals = 0x4,
    kWriteDefaultNormal = 0x8,
    kWriteColor = 0x10,
    kWriteZeroTexCoord = 0x20,
    kWriteDefaultTangent = 0x40,
    kUseInverseTranspose = 0x80,
    kNegativeSign = 0x100,
    kFlipX = 0x200,
    kFlipY = 0x400,
};

// The packed 64-bit flags word: the flags in the low half, the colour in the high half.
constexpr uint64_t PackTransformVerticesFlags(uint32_t flags, uint32_t colour)
{
    return uint64_t(flags) | (uint64_t(colour) << 32);
}

// Bytes per output vertex for the flags (low half) and the extra size.
uint32_t GetTransformVerticesOutputStride(uint32_t flags, uint32_t extraSize);

// Transforms and writes vertexCount vertices to destination (see the table above). extra may
// be null when extraSize is below 4. Nothing for a null destination or source.
void TransformVertices(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const void* source,
    uint32_t sourceStride, const void* extra, uint32_t extraStride, uint32_t extraSize, uint64_t flags);

// ---- public for tests and the benchmark
// The general algorithm alone, never a specialised kernel.
void TransformVerticesGeneral(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const void* source,
    uint32_t sourceStride, const void* extra, uint32_t extraStride, uint32_t extraSize, uint64_t flags);
