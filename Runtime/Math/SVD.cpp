#include "Runtime/Math/SVD.h"

#include <math.h>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace SVDDetail
{
constexpr int kJacobiSweeps = 5;
constexpr float kGamma = 5.8284273f; // 3 + 2 sqrt(2)
constexpr float kCosPiOver8 = 0.9238795f;
constexpr float kSinPiOver8 = 0.38268343f;
constexpr float kQREpsilon = 1e-15f;
constexpr float kSingularEpsilon = 1e-6f;
constexpr float kHalfSqrt2 = 0.70710677f;

// The decomposition is written once over a lane type: float for one matrix, float4 for
// four matrices side by side (each lane the same float operations in the same order, so
// both give the same results). Choices are lane selects, never branches.
template<class L>
struct Lanes;

template<>
struct Lanes<float>
{
    typedef bool Mask;
    static Mask Less(float a, float b) { return a < b; }
    static float Select(Mask m, float a, float b) { return m ? a : b; }
    static float Rsqrt(float x) { return rsqrtApprox(x); }
    static float Rcp(float x) { return rcpApprox(x); }
    static float Abs(float x) { return fabsf(x); }
    static float Max(float a, float b) { return fmaxf(a, b); }
};

template<>
struct Lanes<float4>
{
    struct Mask
    {
        bool lane[4];
    };
    static Mask Less(const float4& a, const float4& b) { return Mask{{a.x < b.x, a.y < b.y, a.z < b.z, a.w < b.w}}; }
    static float4 Select(const Mask& m, const float4& a, const float4& b)
    {
        return float4(m.lane[0] ? a.x : b.x, m.lane[1] ? a.y : b.y, m.lane[2] ? a.z : b.z, m.lane[3] ? a.w : b.w);
    }
    static float4 Rsqrt(const float4& x) { return rsqrtApprox(x); }
    static float4 Rcp(const float4& x) { return rcpApprox(x); }
    static float4 Abs(const float4& x) { return abs(x); }
    static float4 Max(const float4& a, const float4& b)
    {
        return float4(fmaxf(a.x, b.x), fmaxf(a.y, b.y), fmaxf(a.z, b.z), fmaxf(a.w, b.w));
    }
    static float4 Pack(const float* v) { return float4(v[0], v[1], v[2], v[3]); }
    static void Unpack(const float4& x, float* v)
    {
        for (int i = 0; i < 4; ++i)
            v[i] = x[i];
    }
};

#if defined(__SSE__)
// Four matrices side by side in one register per entry. The operations are the float
// operations of the one-matrix path lane by lane, and the reciprocal estimates are those
// of rcpApprox / rsqrtApprox, so every lane gives the one-matrix result bit for bit.
struct Lane4
{
    __m128 v;

    Lane4() = default;
    explicit Lane4(float s) : v(_mm_set1_ps(s)) {}
    Lane4(__m128 in) : v(in) {}
};

inline Lane4 operator+(const Lane4& a, const Lane4& b) { return _mm_add_ps(a.v, b.v); }
inline Lane4 operator-(const Lane4& a, const Lane4& b) { return _mm_sub_ps(a.v, b.v); }
inline Lane4 operator*(const Lane4& a, const Lane4& b) { return _mm_mul_ps(a.v, b.v); }
inline Lane4 operator-(const Lane4& a) { return _mm_xor_ps(a.v, _mm_set1_ps(-0.0f)); }

template<>
struct Lanes<Lane4>
{
    typedef __m128 Mask;
    static Mask Less(const Lane4& a, const Lane4& b) { return _mm_cmplt_ps(a.v, b.v); }
    static Lane4 Select(Mask m, const Lane4& a, const Lane4& b)
    {
        return _mm_or_ps(_mm_and_ps(m, a.v), _mm_andnot_ps(m, b.v));
    }
    static Lane4 Abs(const Lane4& x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x.v); }
    // fmaxf's answer for a NaN first operand: the second one.
    static Lane4 Max(const Lane4& a, const Lane4& b) { return _mm_max_ps(a.v, b.v); }
    // Where the estimate is 0 or infinite it is kept unrefined, as rcpApprox / rsqrtApprox do.
    static Mask KeepsRaw(__m128 raw)
    {
        return _mm_or_ps(_mm_cmpeq_ps(raw, _mm_setzero_ps()), _mm_cmpeq_ps(Abs(raw).v, _mm_set1_ps(INFINITY)));
    }
    static Lane4 Rsqrt(const Lane4& x)
    {
        const Lane4 raw = _mm_rsqrt_ps(x.v);
        const Lane4 three(3.0f), half(0.5f);
        Lane4 r = raw * (three - x * raw * raw) * half;
        r = r * (three - x * r * r) * half;
        return Select(KeepsRaw(raw.v), raw, r);
    }
    static Lane4 Rcp(const Lane4& x)
    {
        const Lane4 raw = _mm_rcp_ps(x.v);
        const Lane4 two(2.0f);
        Lane4 r = raw * (two - x * raw);
        r = r * (two - x * r);
        return Select(KeepsRaw(raw.v), raw, r);
    }
    static Lane4 Pack(const float* v) { return _mm_setr_ps(v[0], v[1], v[2], v[3]); }
    static void Unpack(const Lane4& x, float* v) { _mm_storeu_ps(v, x.v); }
};
typedef Lane4 QuadLane;
#else
typedef float4 QuadLane;
#endif

// Two quads side by side: the decomposition is one long chain of dependent steps, and
// interleaving two independent chains keeps the arithmetic units busy.
template<class Inner>
struct LanePair
{
    Inner a, b;

    LanePair() = default;
    explicit LanePair(float s) : a(s), b(s) {}
    LanePair(const Inner& inA, const Inner& inB) : a(inA), b(inB) {}
};

template<class Inner>
LanePair<Inner> operator+(const LanePair<Inner>& p, const LanePair<Inner>& q) { return {p.a + q.a, p.b + q.b}; }
template<class Inner>
LanePair<Inner> operator-(const LanePair<Inner>& p, const LanePair<Inner>& q) { return {p.a - q.a, p.b - q.b}; }
template<class Inner>
LanePair<Inner> operator*(const LanePair<Inner>& p, const LanePair<Inner>& q) { return {p.a * q.a, p.b * q.b}; }
template<class Inner>
LanePair<Inner> operator-(const LanePair<Inner>& p) { return {-p.a, -p.b}; }

template<class Inner>
struct Lanes<LanePair<Inner>>
{
    typedef LanePair<Inner> L;
    typedef Lanes<Inner> In;
    struct Mask
    {
        typename In::Mask a, b;
    };
    static Mask Less(const L& p, const L& q) { return Mask{In::Less(p.a, q.a), In::Less(p.b, q.b)}; }
    static L Select(const Mask& m, const L& p, const L& q)
    {
        return {In::Select(m.a, p.a, q.a), In::Select(m.b, p.b, q.b)};
    }
    static L Abs(const L& p) { return {In::Abs(p.a), In::Abs(p.b)}; }
    static L Max(const L& p, const L& q) { return {In::Max(p.a, q.a), In::Max(p.b, q.b)}; }
    static L Rsqrt(const L& p) { return {In::Rsqrt(p.a), In::Rsqrt(p.b)}; }
    static L Rcp(const L& p) { return {In::Rcp(p.a), In::Rcp(p.b)}; }
    static L Pack(const float* v) { return {In::Pack(v), In::Pack(v + 4)}; }
    static void Unpack(const L& p, float* v)
    {
        In::Unpack(p.a, v);
        In::Unpack(p.b, v + 4);
    }
};

typedef LanePair<QuadLane> BatchLane;
constexpr int kBatchWidth = 8;

template<class L>
struct Quat
{
    L x, y, z, w;
};

// Hamilton product: in a * b the rotation b acts first.
template<class L>
Quat<L> operator*(const Quat<L>& a, const Quat<L>& b)
{
    return Quat<L>{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
        a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

template<class L>
Quat<L> Select(const typename Lanes<L>::Mask& m, const Quat<L>& a, const Quat<L>& b)
{
    return Quat<L>{Lanes<L>::Select(m, a.x, b.x), Lanes<L>::Select(m, a.y, b.y), Lanes<L>::Select(m, a.z, b.z),
        Lanes<L>::Select(m, a.w, b.w)};
}

template<class L>
Quat<L> NormalizeQuat(const Quat<L>& q)
{
    const L s = Lanes<L>::Rsqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Quat<L>{q.x * s, q.y * s, q.z * s, q.w * s};
}

// Row-major: m[r][c].
template<class L>
struct Mat3
{
    L m[3][3];
};

// Rotation matrix of a unit quaternion.
template<class L>
Mat3<L> QuaternionMatrix(const Quat<L>& q)
{
    const L one(1.0f), two(2.0f);
    const L xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const L xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const L wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Mat3<L> r;
    r.m[0][0] = one - two * (yy + zz);
    r.m[0][1] = two * (xy - wz);
    r.m[0][2] = two * (xz + wy);
    r.m[1][0] = two * (xy + wz);
    r.m[1][1] = one - two * (xx + zz);
    r.m[1][2] = two * (yz - wx);
    r.m[2][0] = two * (xz - wy);
    r.m[2][1] = two * (yz + wx);
    r.m[2][2] = one - two * (xx + yy);
    return r;
}

// Symmetric S kept as its six distinct entries.
template<class L>
struct Symmetric
{
    L s11, s21, s22, s31, s32, s33;
};

// One approximate Givens conjugation of the pair (1, 2) of S, accumulated into v as a
// rotation about axis z; S is then cycled so that the next call treats the next pair.
template<int x, int y, int z, class L>
void JacobiConjugation(Symmetric<L>& s, Quat<L>& v)
{
    const L two(2.0f);
    L ch = two * (s.s11 - s.s22);
    L sh = s.s21;
    const typename Lanes<L>::Mask approximate = Lanes<L>::Less(L(kGamma) * sh * sh, ch * ch);
    const L w = Lanes<L>::Rsqrt(ch * ch + sh * sh);
    ch = Lanes<L>::Select(approximate, w * ch, L(kCosPiOver8));
    sh = Lanes<L>::Select(approximate, w * sh, L(kSinPiOver8));
    const L a = ch * ch - sh * sh;
    const L b = two * sh * ch;

    const Symmetric<L> t = s;
    s.s11 = a * (a * t.s11 + b * t.s21) + b * (a * t.s21 + b * t.s22);
    s.s21 = a * (-b * t.s11 + a * t.s21) + b * (-b * t.s21 + a * t.s22);
    s.s22 = -b * (-b * t.s11 + a * t.s21) + a * (-b * t.s21 + a * t.s22);
    s.s31 = a * t.s31 + b * t.s32;
    s.s32 = -b * t.s31 + a * t.s32;
    s.s33 = t.s33;

    L q[4] = {v.x, v.y, v.z, v.w};
    const L tmp[3] = {q[0] * sh, q[1] * sh, q[2] * sh};
    sh = sh * q[3];
    for (L& c : q)
        c = c * ch;
    q[z] = q[z] + sh;
    q[3] = q[3] - tmp[z];
    q[x] = q[x] + tmp[y];
    q[y] = q[y] - tmp[x];
    v = Quat<L>{q[0], q[1], q[2], q[3]};

    const Symmetric<L> u = s;
    s = Symmetric<L>{u.s22, u.s32, u.s33, u.s21, u.s31, u.s11};
}

template<class L>
Quat<L> JacobiEigenanalysis(const Mat3<L>& a)
{
    auto dot = [&](int i, int j) { return a.m[0][i] * a.m[0][j] + a.m[1][i] * a.m[1][j] + a.m[2][i] * a.m[2][j]; };
    Symmetric<L> s{dot(0, 0), dot(1, 0), dot(1, 1), dot(2, 0), dot(2, 1), dot(2, 2)};
    Quat<L> v{L(0.0f), L(0.0f), L(0.0f), L(1.0f)};
    for (int sweep = 0; sweep < kJacobiSweeps; ++sweep)
    {
        JacobiConjugation<0, 1, 2>(s, v);
        JacobiConjugation<1, 2, 0>(s, v);
        JacobiConjugation<2, 0, 1>(s, v);
    }
    return NormalizeQuat(v);
}

template<class L>
Mat3<L> Multiply(const Mat3<L>& a, const Mat3<L>& b)
{
    Mat3<L> r;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
    return r;
}

// Where c holds, columns (i, j) of b become (column j, -column i), V turns by the
// matching quarter-turn and the two squared lengths are exchanged.
template<class L>
void ConditionalNegativeSwap(const typename Lanes<L>::Mask& c, Mat3<L>& b, int i, int j, L* rho, Quat<L>& v,
    const Quat<L>& quarterTurn)
{
    for (int r = 0; r < 3; ++r)
    {
        const L negated = -b.m[r][i];
        b.m[r][i] = Lanes<L>::Select(c, b.m[r][j], b.m[r][i]);
        b.m[r][j] = Lanes<L>::Select(c, negated, b.m[r][j]);
    }
    v = Select(c, v * quarterTurn, v);
    const L ri = rho[i];
    rho[i] = Lanes<L>::Select(c, rho[j], rho[i]);
    rho[j] = Lanes<L>::Select(c, ri, rho[j]);
}

template<class L>
void SortSingularValues(Mat3<L>& b, Quat<L>& v)
{
    L rho[3];
    for (int c = 0; c < 3; ++c)
        rho[c] = b.m[0][c] * b.m[0][c] + b.m[1][c] * b.m[1][c] + b.m[2][c] * b.m[2][c];
    // Quarter-turns taking column i to j and j to -i: about z for (0, 1), about -y for
    // (0, 2), about x for (1, 2).
    const L zero(0.0f), half(kHalfSqrt2);
    const Quat<L> turn01{zero, zero, half, half};
    const Quat<L> turn02{zero, -half, zero, half};
    const Quat<L> turn12{half, zero, zero, half};
    ConditionalNegativeSwap(Lanes<L>::Less(rho[0], rho[1]), b, 0, 1, rho, v, turn01);
    ConditionalNegativeSwap(Lanes<L>::Less(rho[0], rho[2]), b, 0, 2, rho, v, turn02);
    ConditionalNegativeSwap(Lanes<L>::Less(rho[1], rho[2]), b, 1, 2, rho, v, turn12);
}

// x rsqrt(x), 0 for x = 0 (where the estimate is infinite).
template<class L>
L Sqrt(const L& x)
{
    return Lanes<L>::Select(Lanes<L>::Less(L(0.0f), x), x * Lanes<L>::Rsqrt(x), L(0.0f));
}

// The Givens pair that eliminates a2 against the diagonal entry a1.
template<class L>
void QRGivensQuaternion(const L& a1, const L& a2, L& ch, L& sh)
{
    const L rho = Sqrt(a1 * a1 + a2 * a2);
    sh = Lanes<L>::Select(Lanes<L>::Less(L(kQREpsilon), rho), a2, L(0.0f));
    ch = Lanes<L>::Abs(a1) + Lanes<L>::Max(rho, L(kQREpsilon));
    const typename Lanes<L>::Mask exchange = Lanes<L>::Less(a1, L(0.0f));
    const L t = sh;
    sh = Lanes<L>::Select(exchange, ch, sh);
    ch = Lanes<L>::Select(exchange, t, ch);
    const L w = Lanes<L>::Rsqrt(ch * ch + sh * sh);
    ch = ch * w;
    sh = sh * w;
}

// Applies the transposed rotation of the Givens pair (ch, sh) in the plane of rows (p, q)
// to b from the left.
template<class L>
void RotateRows(Mat3<L>& b, int p, int q, const L& ch, const L& sh)
{
    const L a = L(1.0f) - L(2.0f) * sh * sh;
    const L s = L(2.0f) * ch * sh;
    for (int c = 0; c < 3; ++c)
    {
        const L bp = b.m[p][c], bq = b.m[q][c];
        b.m[p][c] = a * bp + s * bq;
        b.m[q][c] = -s * bp + a * bq;
    }
}

// B = U R with R upper triangular; returns U's quaternion and leaves R in b.
template<class L>
Quat<L> QRDecomposition(Mat3<L>& b)
{
    L ch1, sh1, ch2, sh2, ch3, sh3;
    QRGivensQuaternion(b.m[0][0], b.m[1][0], ch1, sh1);
    RotateRows(b, 0, 1, ch1, sh1);
    QRGivensQuaternion(b.m[0][0], b.m[2][0], ch2, sh2);
    RotateRows(b, 0, 2, ch2, sh2);
    QRGivensQuaternion(b.m[1][1], b.m[2][1], ch3, sh3);
    RotateRows(b, 1, 2, ch3, sh3);
    // Rotations about z, -y and x, in that order.
    const L zero(0.0f);
    const Quat<L> q1{zero, zero, sh1, ch1};
    const Quat<L> q2{zero, -sh2, zero, ch2};
    const Quat<L> q3{sh3, zero, zero, ch3};
    return q1 * q2 * q3;
}

template<class L>
struct Decomposition
{
    Quat<L> u, v;
    L sigma[3];
};

template<class L>
Decomposition<L> Decompose(const Mat3<L>& a)
{
    Decomposition<L> d;
    d.v = JacobiEigenanalysis(a);
    Mat3<L> b = Multiply(a, QuaternionMatrix(d.v));
    SortSingularValues(b, d.v);
    d.u = NormalizeQuat(QRDecomposition(b));
    for (int i = 0; i < 3; ++i)
        d.sigma[i] = b.m[i][i];
    return d;
}

// X = V diag(1 / sigma) U^T, a singular value below kSingularEpsilon giving 0.
template<class L>
Mat3<L> PseudoInverse(const Mat3<L>& a)
{
    const Decomposition<L> d = Decompose(a);
    const Mat3<L> u = QuaternionMatrix(d.u);
    const Mat3<L> v = QuaternionMatrix(d.v);
    L inverseSigma[3];
    for (int i = 0; i < 3; ++i)
    {
        const typename Lanes<L>::Mask tiny = Lanes<L>::Less(Lanes<L>::Abs(d.sigma[i]), L(kSingularEpsilon));
        inverseSigma[i] = Lanes<L>::Select(tiny, L(0.0f), Lanes<L>::Rcp(d.sigma[i]));
    }
    Mat3<L> x;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            x.m[r][c] = v.m[r][0] * inverseSigma[0] * u.m[c][0] + v.m[r][1] * inverseSigma[1] * u.m[c][1] +
                v.m[r][2] * inverseSigma[2] * u.m[c][2];
    }
    return x;
}

Mat3<float> FromColumns(const float3x3& a)
{
    const float4* columns[3] = {&a.c0, &a.c1, &a.c2};
    Mat3<float> out;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = (*columns[c])[r];
    }
    return out;
}

float3x3 ToColumns(const Mat3<float>& x)
{
    float3x3 out;
    out.c0 = float4(x.m[0][0], x.m[1][0], x.m[2][0], 0.0f);
    out.c1 = float4(x.m[0][1], x.m[1][1], x.m[2][1], 0.0f);
    out.c2 = float4(x.m[0][2], x.m[1][2], x.m[2][2], 0.0f);
    return out;
}

RotationSource MatrixToRotationMatrix(const Matrix4x4f& m, Matrix3x3f& out)
{
    Vector3f c[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
    auto writeColumns = [&](const Vector3f* columns) {
        for (int j = 0; j < 3; ++j)
        {
            for (int r = 0; r < 3; ++r)
                out(r, j) = columns[j][r];
        }
    };
    float d = Dot(Cross(c[0], c[1]), c[2]);
    if (fabsf(1.0f - d) < 1e-6f)
    {
        writeColumns(c);
        return kRotationFromColumns;
    }
    if (fabsf(d) > 1e-6f)
    {
        Vector3f n[3];
        for (int j = 0; j < 3; ++j)
            n[j] = c[j] * rsqrtApprox(SqrMagnitude(c[j]));
        d = Dot(Cross(n[0], n[1]), n[2]);
        if (fabsf(1.0f - d) < 1e-6f)
        {
            writeColumns(n);
            return kRotationFromNormalizedColumns;
        }
    }
    float3x3 a;
    a.c0 = float4(c[0].x, c[0].y, c[0].z, 0.0f);
    a.c1 = float4(c[1].x, c[1].y, c[1].z, 0.0f);
    a.c2 = float4(c[2].x, c[2].y, c[2].z, 0.0f);
    const float4 q = svdRotation(a);
    QuaternionToMatrix(Quaternionf(q.x, q.y, q.z, q.w), out);
    return kRotationFromDecomposition;
}
}

float3x3 svdInverse(const float3x3& a)
{
    return SVDDetail::ToColumns(SVDDetail::PseudoInverse(SVDDetail::FromColumns(a)));
}

void svdInverse(const float3x3* in, float3x3* out, int count)
{
    using SVDDetail::BatchLane;
    using SVDDetail::Mat3;
    typedef SVDDetail::Lanes<BatchLane> Lanes;
    int i = 0;
    constexpr int kWidth = SVDDetail::kBatchWidth;
    for (; i + kWidth <= count; i += kWidth)
    {
        // Lane k holds matrix i + k.
        Mat3<float> one[kWidth];
        for (int k = 0; k < kWidth; ++k)
            one[k] = SVDDetail::FromColumns(in[i + k]);
        Mat3<BatchLane> a;
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
            {
                float lanes[kWidth];
                for (int k = 0; k < kWidth; ++k)
                    lanes[k] = one[k].m[r][c];
                a.m[r][c] = Lanes::Pack(lanes);
            }
        }
        const Mat3<BatchLane> x = SVDDetail::PseudoInverse(a);
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
            {
                float lanes[kWidth];
                Lanes::Unpack(x.m[r][c], lanes);
                for (int k = 0; k < kWidth; ++k)
                    one[k].m[r][c] = lanes[k];
            }
        }
        for (int k = 0; k < kWidth; ++k)
            out[i + k] = SVDDetail::ToColumns(one[k]);
    }
    for (; i < count; ++i)
        out[i] = svdInverse(in[i]);
}

float4 svdRotation(const float3x3& a)
{
    const SVDDetail::Decomposition<float> d = SVDDetail::Decompose(SVDDetail::FromColumns(a));
    const SVDDetail::Quat<float> conjugateV{-d.v.x, -d.v.y, -d.v.z, d.v.w};
    const SVDDetail::Quat<float> q = d.u * conjugateV;
    return float4(q.x, q.y, q.z, q.w);
}

Quaternionf MatrixToRotation(const Matrix4x4f& m)
{
    Matrix3x3f r;
    SVDDetail::MatrixToRotationMatrix(m, r);
    Quaternionf q;
    MatrixToQuaternion(r, q);
    return q;
}
