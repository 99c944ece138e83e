#include "Runtime/GfxDevice/TransformVertices.h"

#include <cmath>
#include <cstring>
#include "PlatformDependent/dOvivuZivove/VertexKernels.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

#if defined(__x86_64__) || defined(__i386__)
#define KELVO_TRANSFORM_VERTICES_FMA 1
#endif
#define KELVO_TRANSFORM_INLINE inline __attribute__((always_inline))

namespace TransformVerticesFile
{
constexpr uint32_t kPositionSize = 12, kNormalSize = 12, kTangentSize = 16, kColorSize = 4, kZeroTexCoordSize = 8;
constexpr uint32_t kFillFlags = kWriteDefaultNormal | kWriteDefaultTangent | kWriteColor | kWriteZeroTexCoord;
// The largest extra size the specialised kernels copy.
constexpr uint32_t kMaxKernelExtra = 20;

// Everything prepared once per call. Matrices are column-major with 4 floats per column.
struct Prepared
{
    float position[16];
    float normal[12];
    float tangent[12];
    float defaultNormal[3];
    float defaultTangent[4];
    uint32_t color;
    uint32_t flags;
    uint32_t extraBytes;
    uint32_t tangentOffset;
};

KELVO_TRANSFORM_INLINE float Load(const char* p)
{
    float f;
    std::memcpy(&f, p, sizeof(f));
    return f;
}

KELVO_TRANSFORM_INLINE void Point(const float* m, const char* p, char* out)
{
    const float x = Load(p), y = Load(p + 4), z = Load(p + 8);
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = std::fmaf(m[8 + i], z, std::fmaf(m[4 + i], y, std::fmaf(m[i], x, m[12 + i])));
    std::memcpy(out, r, sizeof(r));
}

KELVO_TRANSFORM_INLINE void Direction(const float* m, const char* p, char* out)
{
    const float x = Load(p), y = Load(p + 4), z = Load(p + 8);
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = std::fmaf(m[8 + i], z, std::fmaf(m[4 + i], y, m[i] * x));
    std::memcpy(out, r, sizeof(r));
}

Prepared Prepare(const Matrix4x4f& matrix, uint32_t extraSize, uint64_t flagWord)
{
    Prepared p{};
    p.flags = uint32_t(flagWord);
    p.color = uint32_t(flagWord >> 32);
    p.extraBytes = extraSize & ~3u;
    p.tangentOffset = (p.flags & (kTransformNormals | kSkipSourceNormals)) != 0 ? 24 : 12;
    std::memcpy(p.position, matrix.m_Data, sizeof(p.position));
    for (int i = 0; i < 4; ++i)
    {
        if (p.flags & kFlipX)
            p.position[i] = -p.position[i];
        if (p.flags & kFlipY)
            p.position[4 + i] = -p.position[4 + i];
    }
    Matrix3x3f normal = Matrix3x3f::FromMatrix4x4(matrix);
    if (p.flags & kUseInverseTranspose)
        normal.InvertTranspose();
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
        {
            p.normal[column * 4 + row] = normal.Get(row, column);
            p.tangent[column * 4 + row] = matrix.Get(row, column);
        }
        p.normal[column * 4 + 3] = p.tangent[column * 4 + 3] = 0.0f;
    }
    const float sign = (p.flags & kNegativeSign) ? -1.0f : 1.0f;
    for (int row = 0; row < 3; ++row)
    {
        p.defaultNormal[row] = sign * p.normal[8 + row];
        p.defaultTangent[row] = matrix.Get(row, 0);
    }
    p.defaultTangent[3] = sign;
    return p;
}

// One variant of the general algorithm: kNormal and kTangent say whether the source's normal
// and tangent are transformed, kFill whether any constant or copied attribute follows.
template <bool kNormal, bool kTangent, bool kFill>
KELVO_TRANSFORM_INLINE void GeneralLoop(const Prepared& p, char* out, uint32_t count, const char* source, uint32_t sourceStride,
    const char* extra, uint32_t extraStride)
{
    const bool defaultNormal = !kNormal && (p.flags & kWriteDefaultNormal) != 0;
    const bool defaultTangent = !kTangent && (p.flags & kWriteDefaultTangent) != 0;
    const bool color = (p.flags & kWriteColor) != 0;
    const bool zeros = (p.flags & kWriteZeroTexCoord) != 0;
    static constexpr uint8_t kZeros[kZeroTexCoordSize] = {};
    for (uint32_t v = 0; v < count; ++v, source += sourceStride)
    {
        Point(p.position, source, out);
        out += kPositionSize;
        if constexpr (kNormal)
        {
            Direction(p.normal, source + kPositionSize, out);
            out += kNormalSize;
        }
        if constexpr (kTangent)
        {
            Direction(p.tangent, source + p.tangentOffset, out);
            std::memcpy(out + 12, source + p.tangentOffset + 12, 4);
            out += kTangentSize;
        }
        if constexpr (kFill)
        {
            if (defaultNormal)
            {
                std::memcpy(out, p.defaultNormal, kNormalSize);
                out += kNormalSize;
            }
            if (defaultTangent)
            {
                std::memcpy(out, p.defaultTangent, kTangentSize);
                out += kTangentSize;
            }
            if (color)
            {
                std::memcpy(out, &p.color, kColorSize);
                out += kColorSize;
            }
            if (p.extraBytes != 0)
            {
                std::memcpy(out, extra, p.extraBytes);
                out += p.extraBytes;
                extra += extraStride;
            }
            if (zeros)
            {
                std::memcpy(out, kZeros, kZeroTexCoordSize);
                out += kZeroTexCoordSize;
            }
        }
    }
}

// The eight variants, indexed by normals + 2 x tangents + 4 x fill. Written once and compiled
// twice: the loops inline into each form, which computes std::fmaf with the instruction set
// it was compiled for (the results are the same).
KELVO_TRANSFORM_INLINE void RunGeneralVariant(int variant, const Prepared& p, char* out, uint32_t count,
    const char* source, uint32_t sourceStride, const char* extra, uint32_t extraStride)
{
    switch (variant)
    {
        case 0: return GeneralLoop<false, false, false>(p, out, count, source, sourceStride, extra, extraStride);
        case 1: return GeneralLoop<true, false, false>(p, out, count, source, sourceStride, extra, extraStride);
        case 2: return GeneralLoop<false, true, false>(p, out, count, source, sourceStride, extra, extraStride);
        case 3: return GeneralLoop<true, true, false>(p, out, count, source, sourceStride, extra, extraStride);
        case 4: return GeneralLoop<false, false, true>(p, out, count, source, sourceStride, extra, extraStride);
        case 5: return GeneralLoop<true, false, true>(p, out, count, source, sourceStride, extra, extraStride);
        case 6: return GeneralLoop<false, true, true>(p, out, count, source, sourceStride, extra, extraStride);
        default: return GeneralLoop<true, true, true>(p, out, count, source, sourceStride, extra, extraStride);
    }
}

void RunGeneralPortable(int variant, const Prepared& p, char* out, uint32_t count, const char* source,
    uint32_t sourceStride, const char* extra, uint32_t extraStride)
{
    RunGeneralVariant(variant, p, out, count, source, sourceStride, extra, extraStride);
}

#if KELVO_TRANSFORM_VERTICES_FMA
// Only called when the processor reports fused multiply-add instructions.
__attribute__((target("fma"))) void RunGeneralFma(int variant, const Prepared& p, char* out, uint32_t count,
    const char* source, uint32_t sourceStride, const char* extra, uint32_t extraStride)
{
    RunGeneralVariant(variant, p, out, count, source, sourceStride, extra, extraStride);
}
#endif

// A kernel of the vertex transform table when the layout is one it writes: position, an
// optional normal and tangent pair read as the kernels read them, and up to 20 extra bytes
// stepping with the source.
bool TryTransformKernel(const Prepared& p, void* destination, const Matrix4x4f& matrix, uint32_t vertexCount,
    const char* source, uint32_t sourceStride, const char* extra, uint32_t extraStride)
{
    const uint32_t channels = p.flags & (kTransformNormals | kTransformTangents);
    const bool extraFits = p.extraBytes == 0 || (p.extraBytes <= kMaxKernelExtra && extraStride == sourceStride);
    if ((p.flags & (kWriteColor | kWriteZeroTexCoord)) != 0 || !extraFits || sourceStride == 0
        || sourceStride > 0x7FFFFFFF)
        return false;
    int32_t set = -1;
    if (channels == 0)
        set = (p.flags & (kWriteDefaultNormal | kWriteDefaultTangent)) == 0 ? kChannelsPosition : -1;
    else if ((p.flags & (kFlipX | kFlipY | kUseInverseTranspose | kSkipSourceNormals)) == 0)
    {
        if (channels == (kTransformNormals | kTransformTangents))
            set = kChannelsPositionNormalTangent;
        else if (channels == kTransformNormals && (p.flags & kWriteDefaultTangent) == 0)
            set = kChannelsPositionNormal;
    }
    if (set < 0)
        return false;
    // Flips only change the position matrix, which is all the position kernels read.
    Matrix4x4f positionMatrix;
    std::memcpy(positionMatrix.m_Data, p.position, sizeof(p.position));
    const VertexTransformKernel kernel =
        VertexTransformKernelTable[set * kVertexTransformEntriesPerGroup + int32_t(p.extraBytes / 4)];
    const Matrix4x4f& used = set == kChannelsPosition ? positionMatrix : matrix;
    kernel(source, source + uint64_t(vertexCount) * sourceStride, extra, used, destination, int32_t(sourceStride),
        set == kChannelsPositionNormalTangent ? source + 24 : nullptr);
    return true;
}

// The 20-byte sprite vertex (position, texture coordinate) with colour and the negative sign.
bool TrySpriteKernel(const Prepared& p, void* destination, const Matrix4x4f& matrix, uint32_t vertexCount,
    const char* source, uint32_t sourceStride, const char* extra, uint32_t extraStride)
{
    constexpr uint32_t kRequired = kWriteColor | kNegativeSign;
    const uint32_t fills = p.flags & (kWriteDefaultNormal | kWriteDefaultTangent);
    const uint32_t others = p.flags & ~(kRequired | kWriteDefaultNormal | kWriteDefaultTangent);
    const bool layout = sourceStride == uint32_t(kSpriteInputVertexSize) && extra == source + kPositionSize
        && extraStride == sourceStride && p.extraBytes == 8;
    if ((p.flags & kRequired) != kRequired || others != 0 || fills == kWriteDefaultTangent || !layout)
        return false;
    const char* end = source + uint64_t(vertexCount) * kSpriteInputVertexSize;
    if (fills == 0)
        ExpandSpriteVertices(source, end, matrix, destination, p.color);
    else if (fills == kWriteDefaultNormal)
        ExpandSpriteVerticesNormal(source, end, matrix, destination, p.color);
    else
        ExpandSpriteVerticesNormalTangent(source, end, matrix, destination, p.color);
    return true;
}

void RunGeneral(const Prepared& p, void* destination, uint32_t vertexCount, const char* source, uint32_t sourceStride,
    const char* extra, uint32_t extraStride)
{
    const bool fill = (p.flags & kFillFlags) != 0 || p.extraBytes != 0;
    const int variant =
        ((p.flags & kTransformNormals) ? 1 : 0) + ((p.flags & kTransformTangents) ? 2 : 0) + (fill ? 4 : 0);
    char* out = static_cast<char*>(destination);
#if KELVO_TRANSFORM_VERTICES_FMA
    static const bool hardware = Matrix4x4Detail::HasHardwareFusedMultiplyAdd();
    if (hardware)
        return RunGeneralFma(variant, p, out, vertexCount, source, sourceStride, extra, extraStride);
#endif
    RunGeneralPortable(variant, p, out, vertexCount, source, sourceStride, extra, extraStride);
}

void Run(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const void* source, uint32_t sourceStride,
    const void* extra, uint32_t extraStride, uint32_t extraSize, uint64_t flags, bool useKernels)
{
    if (destination == nullptr || source == nullptr || vertexCount == 0)
        return;
    const Prepared p = Prepare(matrix, extraSize, flags);
    const char* in = static_cast<const char*>(source);
    const char* extraIn = p.extraBytes != 0 ? static_cast<const char*>(extra) : nullptr;
    if (p.extraBytes != 0 && extraIn == nullptr)
        return;
    if (useKernels
        && (TryTransformKernel(p, destination, matrix, vertexCount, in, sourceStride, extraIn, extraStride)
            || TrySpriteKernel(p, destination, matrix, vertexCount, in, sourceStride, extraIn, extraStride)))
        return;
    RunGeneral(p, destination, vertexCount, in, sourceStride, extraIn, extraStride);
}
}

uint32_t GetTransformVerticesOutputStride(uint32_t flags, uint32_t extraSize)
{
    using namespace TransformVerticesFile;
    uint32_t stride = kPositionSize + (extraSize & ~3u);
    if (flags & (kTransformNormals | kWriteDefaultNormal))
        stride += kNormalSize;
    if (flags & (kTransformTangents | kWriteDefaultTangent))
        stride += kTangentSize;
    if (flags & kWriteColor)
        stride += kColorSize;
    if (flags & kWriteZeroTexCoord)
        stride += kZeroTexCoordSize;
    return stride;
}

void TransformVertices(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const void* source,
    uint32_t sourceStride, const void* extra, uint32_t extraStride, uint32_t extraSize, uint64_t flags)
{
    TransformVerticesFile::Run(destination, matrix, vertexCount, source, sourceStride, extra, extraStride, extraSize,
        flags, true);
}

void TransformVerticesGeneral(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const void* source,
    uint32_t sourceStride, const void* extra, uint32_t extraStride, uint32_t extraSize, uint64_t flags)
{
    TransformVerticesFile::Run(destination, matrix, vertexCount, source, sourceStride, extra, extraStride, extraSize,
        flags, false);
}
#undef KELVO_TRANSFORM_INLINE
#undef KELVO_TRANSFORM_VERTICES_FMA
