#include "PlatformDependent/dOvivuZivove/VertexKernels.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#include "Runtime/Math/Matrix4x4.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KELVO_VERTEX_KERNELS_X86_FMA 1
#endif

#define KELVO_KERNEL_INLINE inline __attribute__((always_inline))

// The kernels written with the library's fmaf: any processor, the same results as below.
namespace VertexKernelsPortable
{
struct Vec
{
    float f[4];
};

inline Vec Load4(const void* p)
{
    Vec v;
    memcpy(v.f, p, sizeof(v.f));
    return v;
}

inline void Store4(void* p, const Vec& v)
{
    memcpy(p, v.f, sizeof(v.f));
}

inline void Store3(void* p, const Vec& v)
{
    memcpy(p, v.f, 3 * sizeof(float));
}

inline Vec Splat(float x)
{
    return Vec{{x, x, x, x}};
}

inline Vec Set4(float x, float y, float z, float w)
{
    return Vec{{x, y, z, w}};
}

inline Vec Mul(const Vec& a, const Vec& b)
{
    return Vec{{a.f[0] * b.f[0], a.f[1] * b.f[1], a.f[2] * b.f[2], a.f[3] * b.f[3]}};
}

inline Vec Fma(const Vec& a, const Vec& b, const Vec& c)
{
    return Vec{{fmaf(a.f[0], b.f[0], c.f[0]), fmaf(a.f[1], b.f[1], c.f[1]), fmaf(a.f[2], b.f[2], c.f[2]),
        fmaf(a.f[3], b.f[3], c.f[3])}};
}

inline Vec WithLane3(Vec v, float w)
{
    v.f[3] = w;
    return v;
}

#include "PlatformDependent/dOvivuZivove/VertexKernelLoops.inc"
}

#if KELVO_VERTEX_KERNELS_X86_FMA
// The same loops with 4-wide fused multiply-add instructions; only called when the
// processor reports them.
#pragma GCC push_options
#pragma GCC target("fma")
namespace VertexKernelsFma
{
using Vec = __m128;

inline Vec Load4(const void* p)
{
    return _mm_loadu_ps(static_cast<const float*>(p));
}

inline void Store4(void* p, Vec v)
{
    _mm_storeu_ps(static_cast<float*>(p), v);
}

inline void Store3(void* p, Vec v)
{
    _mm_storel_epi64(static_cast<__m128i*>(p), _mm_castps_si128(v));
    _mm_storeu_si32(static_cast<char*>(p) + 8, _mm_castps_si128(_mm_movehl_ps(v, v)));
}

inline Vec Splat(float x)
{
    return _mm_set1_ps(x);
}

inline Vec Set4(float x, float y, float z, float w)
{
    return _mm_setr_ps(x, y, z, w);
}

inline Vec Mul(Vec a, Vec b)
{
    return _mm_mul_ps(a, b);
}

inline Vec Fma(Vec a, Vec b, Vec c)
{
    return _mm_fmadd_ps(a, b, c);
}

inline Vec WithLane3(Vec v, float w)
{
    return _mm_insert_ps(v, _mm_set_ss(w), 0x30);
}

#include "PlatformDependent/dOvivuZivove/VertexKernelLoops.inc"
}
#pragma GCC pop_options
#endif
#undef KELVO_KERNEL_INLINE

namespace VertexKernelsDetail
{
const KernelSet& GetPortableKernels()
{
    return VertexKernelsPortable::kKernels;
}

const KernelSet* GetHardwareKernels()
{
#if KELVO_VERTEX_KERNELS_X86_FMA
    // The same test as MultiplyMatrices4x4's, so both take the same instructions.
    if (Matrix4x4Detail::HasHardwareFusedMultiplyAdd())
        return &VertexKernelsFma::kKernels;
#endif
    return nullptr;
}

const KernelSet& GetActiveKernels()
{
    static const KernelSet& active = GetHardwareKernels() != nullptr ? *GetHardwareKernels() : GetPortableKernels();
    return active;
}
}

#define KELVO_SKINNING_KERNEL(name, bonesPerVertex, set)                                                              \
    void name(const Matrix4x4f* bones, const void* inBegin, const void* inEnd, const void* influences, void* out)      \
    {                                                                                                                  \
        constexpr int32_t slot = VertexKernelsDetail::SkinningKernelSlot(bonesPerVertex, set);                         \
        VertexKernelsDetail::GetActiveKernels().skinning[slot](bones, inBegin, inEnd, influences, out);               \
    }

KELVO_SKINNING_KERNEL(SkinPositionNormal1Bone, 1, kChannelsPositionNormal)
KELVO_SKINNING_KERNEL(SkinPosition1Bone, 1, kChannelsPosition)
KELVO_SKINNING_KERNEL(SkinPositionNormalTangent1Bone, 1, kChannelsPositionNormalTangent)
KELVO_SKINNING_KERNEL(SkinPositionNormal2Bones, 2, kChannelsPositionNormal)
KELVO_SKINNING_KERNEL(SkinPosition2Bones, 2, kChannelsPosition)
KELVO_SKINNING_KERNEL(SkinPositionNormalTangent2Bones, 2, kChannelsPositionNormalTangent)
KELVO_SKINNING_KERNEL(SkinPositionNormal4Bones, 4, kChannelsPositionNormal)
KELVO_SKINNING_KERNEL(SkinPosition4Bones, 4, kChannelsPosition)
KELVO_SKINNING_KERNEL(SkinPositionNormalTangent4Bones, 4, kChannelsPositionNormalTangent)
#undef KELVO_SKINNING_KERNEL

#define KELVO_TRANSFORM_KERNEL(name, set, extraBytes)                                                                 \
    void name(const void* inBegin, const void* inEnd, const void* extra, const Matrix4x4f& matrix, void* out,         \
        int32_t inStride, const void* tangents)                                                                        \
    {                                                                                                                  \
        constexpr int32_t entry = (set) * kVertexTransformEntriesPerGroup + (extraBytes) / 4;                          \
        const VertexKernelsDetail::KernelSet& kernels = VertexKernelsDetail::GetActiveKernels();                       \
        kernels.transform[entry](inBegin, inEnd, extra, matrix, out, inStride, tangents);                              \
    }

KELVO_TRANSFORM_KERNEL(TransformPositionCopy0, kChannelsPosition, 0)
KELVO_TRANSFORM_KERNEL(TransformPositionCopy4, kChannelsPosition, 4)
KELVO_TRANSFORM_KERNEL(TransformPositionCopy8, kChannelsPosition, 8)
KELVO_TRANSFORM_KERNEL(TransformPositionCopy12, kChannelsPosition, 12)
KELVO_TRANSFORM_KERNEL(TransformPositionCopy16, kChannelsPosition, 16)
KELVO_TRANSFORM_KERNEL(TransformPositionCopy20, kChannelsPosition, 20)
KELVO_TRANSFORM_KERNEL(TransformPositionNormalCopy0, kChannelsPositionNormal, 0)
KELVO_TRANSFORM_KERNEL(TransformPositionNormalCopy4, kChannelsPositionNormal, 4)
KELVO_TRANSFORM_KERNEL(TransformPositionNormalCopy8, kChannelsPositionNormal, 8)
KELVO_TRANSFORM_KERNEL(TransformPositionNormalCopy12, kChannelsPositionNormal, 12)
KELVO_TRANSFORM_KERNEL(TransformPositionNormalCopy16, kChannelsPositionNormal, 16)
KELVO_TRANSFORM_KERNEL(TransformPositionNormalCopy20, kChannelsPositionNormal, 20)
KELVO_TRANSFORM_KERNEL(TransformPositionNormalTangentCopy0, kChannelsPositionNormalTangent, 0)
KELVO_TRANSFORM_KERNEL(TransformPositionNormalTangentCopy4, kChannelsPositionNormalTangent, 4)
KELVO_TRANSFORM_KERNEL(TransformPositionNormalTangentCopy8, kChannelsPositionNormalTangent, 8)
KELVO_TRANSFORM_KERNEL(TransformPositionNormalTangentCopy12, kChannelsPositionNormalTangent, 12)
KELVO_TRANSFORM_KERNEL(TransformPositionNormalTangentCopy16, kChannelsPositionNormalTangent, 16)
KELVO_TRANSFORM_KERNEL(TransformPositionNormalTangentCopy20, kChannelsPositionNormalTangent, 20)
#undef KELVO_TRANSFORM_KERNEL

const VertexTransformKernel VertexTransformKernelTable[kVertexTransformKernelCount] = {
    &TransformPositionCopy0,
    &TransformPositionCopy4,
    &TransformPositionCopy8,
    &TransformPositionCopy12,
    &TransformPositionCopy16,
    &TransformPositionCopy20,
    &TransformPositionNormalCopy0,
    &TransformPositionNormalCopy4,
    &TransformPositionNormalCopy8,
    &TransformPositionNormalCopy12,
    &TransformPositionNormalCopy16,
    &TransformPositionNormalCopy20,
    &TransformPositionNormalTangentCopy0,
    &TransformPositionNormalTangentCopy4,
    &TransformPositionNormalTangentCopy8,
    &TransformPositionNormalTangentCopy12,
    &TransformPositionNormalTangentCopy16,
    &TransformPositionNormalTangentCopy20,
};

void ExpandSpriteVertices(const void* inBegin, const void* inEnd, const Matrix4x4f& matrix, void* out, uint32_t colour)
{
    VertexKernelsDetail::GetActiveKernels().sprite[kChannelsPosition](inBegin, inEnd, matrix, out, colour);
}

void ExpandSpriteVerticesNormal(const void* inBegin, const void* inEnd, const Matrix4x4f& matrix, void* out,
    uint32_t colour)
{
    VertexKernelsDetail::GetActiveKernels().sprite[kChannelsPositionNormal](inBegin, inEnd, matrix, out, colour);
}

void ExpandSpriteVerticesNormalTangent(const void* inBegin, const void* inEnd, const Matrix4x4f& matrix, void* out,
    uint32_t colour)
{
    VertexKernelsDetail::GetActiveKernels().sprite[kChannelsPositionNormalTangent](inBegin, inEnd, matrix, out, colour);
}

void ComposeMatrixArrays4x4(const Matrix4x4f& m, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
    int32_t count)
{
    VertexKernelsDetail::GetActiveKernels().compose(m, a, b, out, count);
}
