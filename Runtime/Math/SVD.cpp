#include "Runtime/Math/SVD.h"

#include <math.h>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace SVDDetail
{
constexpr int kJacobiSweeps = 5;
constexpr float kGamma = 5.8284273f; // 3 + 2 sqrt(2)
constexpr float kCosPiOver8 = 0.9238795f;
constexpr float kSinPiOver8 = 0.38268343f;
constexpr float kQREpsilon = 1e-15f;
constexpr float kSingularEpsilon = 1e-6f;
constexpr float kHalfSqrt2 = 0.70710677f;

float Rsqrt(float x)
{
    return rsqrtApprox(x);
}

// x rsqrt(x), 0 for x = 0 (where the estimate is infinite).
float Sqrt(float x)
{
    return x == 0.0f ? 0.0f : x * Rsqrt(x);
}

// Row-major working copy: m[r][c].
struct Mat3
{
    float m[3][3];
};

Mat3 FromColumns(const float3x3& a)
{
    const float4* columns[3] = {&a.c0, &a.c1, &a.c2};
    Mat3 out;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = (*columns[c])[r];
    }
    return out;
}

// Rotation matrix of a unit quaternion (x, y, z, w).
Mat3 QuaternionMatrix(const Quaternionf& q)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Mat3 r;
    r.m[0][0] = 1.0f - 2.0f * (yy + zz);
    r.m[0][1] = 2.0f * (xy - wz);
    r.m[0][2] = 2.0f * (xz + wy);
    r.m[1][0] = 2.0f * (xy + wz);
    r.m[1][1] = 1.0f - 2.0f * (xx + zz);
    r.m[1][2] = 2.0f * (yz - wx);
    r.m[2][0] = 2.0f * (xz - wy);
    r.m[2][1] = 2.0f * (yz + wx);
    r.m[2][2] = 1.0f - 2.0f * (xx + yy);
    return r;
}

Quaternionf NormalizeQuaternion(const Quaternionf& q)
{
    const float s = Rsqrt(Dot(q, q));
    return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s);
}

Quaternionf Select(bool c, const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(c ? a.x : b.x, c ? a.y : b.y, c ? a.z : b.z, c ? a.w : b.w);
}

// Symmetric S kept as its six distinct entries.
struct Symmetric
{
    float s11, s21, s22, s31, s32, s33;
};

// One approximate Givens conjugation of the pair (p, q) = (1, 2) of S; S is then cycled so
// that the next call treats the next pair. axis is the rotation's axis in V.
void JacobiConjugation(int x, int y, int z, Symmetric& s, Quaternionf& v)
{
    float ch = 2.0f * (s.s11 - s.s22);
    float sh = s.s21;
    const bool approximate = kGamma * sh * sh < ch * ch;
    const float w = Rsqrt(ch * ch + sh * sh);
    ch = approximate ? w * ch : kCosPiOver8;
    sh = approximate ? w * sh : kSinPiOver8;
    const float a = ch * ch - sh * sh;
    const float b = 2.0f * sh * ch;

    const Symmetric t = s;
    s.s11 = a * (a * t.s11 + b * t.s21) + b * (a * t.s21 + b * t.s22);
    s.s21 = a * (-b * t.s11 + a * t.s21) + b * (-b * t.s21 + a * t.s22);
    s.s22 = -b * (-b * t.s11 + a * t.s21) + a * (-b * t.s21 + a * t.s22);
    s.s31 = a * t.s31 + b * t.s32;
    s.s32 = -b * t.s31 + a * t.s32;
    s.s33 = t.s33;

    // v = v * (rotation about axis z by the Givens angle).
    float q[4] = {v.x, v.y, v.z, v.w};
    const float tmp[3] = {q[0] * sh, q[1] * sh, q[2] * sh};
    sh *= q[3];
    for (float& c : q)
        c *= ch;
    q[z] += sh;
    q[3] -= tmp[z];
    q[x] += tmp[y];
    q[y] -= tmp[x];
    v = Quaternionf(q[0], q[1], q[2], q[3]);

    const Symmetric u = s;
    s = Symmetric{u.s22, u.s32, u.s33, u.s21, u.s31, u.s11};
}

Quaternionf JacobiEigenanalysis(const Mat3& a)
{
    Symmetric s;
    auto dot = [&](int i, int j) { return a.m[0][i] * a.m[0][j] + a.m[1][i] * a.m[1][j] + a.m[2][i] * a.m[2][j]; };
    s.s11 = dot(0, 0);
    s.s21 = dot(1, 0);
    s.s22 = dot(1, 1);
    s.s31 = dot(2, 0);
    s.s32 = dot(2, 1);
    s.s33 = dot(2, 2);
    Quaternionf v(0.0f, 0.0f, 0.0f, 1.0f);
    for (int sweep = 0; sweep < kJacobiSweeps; ++sweep)
    {
        JacobiConjugation(0, 1, 2, s, v);
        JacobiConjugation(1, 2, 0, s, v);
        JacobiConjugation(2, 0, 1, s, v);
    }
    return NormalizeQuaternion(v);
}

Mat3 Multiply(const Mat3& a, const Mat3& b)
{
    Mat3 r;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
    return r;
}

// When c, columns (i, j) of b become (column j, -column i), V turns by the matching
// quarter-turn and the two squared lengths are exchanged.
void ConditionalNegativeSwap(bool c, Mat3& b, int i, int j, float* rho, Quaternionf& v, const Quaternionf& quarterTurn)
{
    for (int r = 0; r < 3; ++r)
    {
        const float negated = -b.m[r][i];
        b.m[r][i] = c ? b.m[r][j] : b.m[r][i];
        b.m[r][j] = c ? negated : b.m[r][j];
    }
    v = Select(c, v * quarterTurn, v);
    const float ri = rho[i];
    rho[i] = c ? rho[j] : rho[i];
    rho[j] = c ? ri : rho[j];
}

void SortSingularValues(Mat3& b, Quaternionf& v)
{
    float rho[3];
    for (int c = 0; c < 3; ++c)
        rho[c] = b.m[0][c] * b.m[0][c] + b.m[1][c] * b.m[1][c] + b.m[2][c] * b.m[2][c];
    // Quarter-turns taking column i to j and j to -i: about z for (0, 1), about -y for
    // (0, 2), about x for (1, 2).
    const Quaternionf turn01(0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2);
    const Quaternionf turn02(0.0f, -kHalfSqrt2, 0.0f, kHalfSqrt2);
    const Quaternionf turn12(kHalfSqrt2, 0.0f, 0.0f, kHalfSqrt2);
    ConditionalNegativeSwap(rho[0] < rho[1], b, 0, 1, rho, v, turn01);
    ConditionalNegativeSwap(rho[0] < rho[2], b, 0, 2, rho, v, turn02);
    ConditionalNegativeSwap(rho[1] < rho[2], b, 1, 2, rho, v, turn12);
}

// The Givens pair that eliminates a2 against the diagonal entry a1.
void QRGivensQuaternion(float a1, float a2, float& ch, float& sh)
{
    const float rho = Sqrt(a1 * a1 + a2 * a2);
    sh = rho > kQREpsilon ? a2 : 0.0f;
    ch = fabsf(a1) + fmaxf(rho, kQREpsilon);
    const bool exchange = a1 < 0.0f;
    const float t = sh;
    sh = exchange ? ch : sh;
    ch = exchange ? t : ch;
    const float w = Rsqrt(ch * ch + sh * sh);
    ch *= w;
    sh *= w;
}

// Applies the transposed rotation of the Givens pair (ch, sh) in the plane of rows (p, q)
// to b from the left.
void RotateRows(Mat3& b, int p, int q, float ch, float sh)
{
    const float a = 1.0f - 2.0f * sh * sh;
    const float s = 2.0f * ch * sh;
    for (int c = 0; c < 3; ++c)
    {
        const float bp = b.m[p][c], bq = b.m[q][c];
        b.m[p][c] = a * bp + s * bq;
        b.m[q][c] = -s * bp + a * bq;
    }
}

// B = U R with R upper triangular; returns U's quaternion and leaves R in b.
Quaternionf QRDecomposition(Mat3& b)
{
    float ch1, sh1, ch2, sh2, ch3, sh3;
    QRGivensQuaternion(b.m[0][0], b.m[1][0], ch1, sh1);
    RotateRows(b, 0, 1, ch1, sh1);
    QRGivensQuaternion(b.m[0][0], b.m[2][0], ch2, sh2);
    RotateRows(b, 0, 2, ch2, sh2);
    QRGivensQuaternion(b.m[1][1], b.m[2][1], ch3, sh3);
    RotateRows(b, 1, 2, ch3, sh3);
    // Rotations about z, -y and x, in that order.
    const Quaternionf q1(0.0f, 0.0f, sh1, ch1);
    const Quaternionf q2(0.0f, -sh2, 0.0f, ch2);
    const Quaternionf q3(sh3, 0.0f, 0.0f, ch3);
    return q1 * q2 * q3;
}

struct Decomposition
{
    Quaternionf u, v;
    float sigma[3];
};

Decomposition Decompose(const float3x3& a)
{
    const Mat3 am = FromColumns(a);
    Decomposition d;
    d.v = JacobiEigenanalysis(am);
    Mat3 b = Multiply(am, QuaternionMatrix(d.v));
    SortSingularValues(b, d.v);
    d.u = NormalizeQuaternion(QRDecomposition(b));
    for (int i = 0; i < 3; ++i)
        d.sigma[i] = b.m[i][i];
    return d;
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
            n[j] = c[j] * Rsqrt(SqrMagnitude(c[j]));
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
    using namespace SVDDetail;
    const Decomposition d = Decompose(a);
    const Mat3 u = QuaternionMatrix(d.u);
    const Mat3 v = QuaternionMatrix(d.v);
    const float4 reciprocal = rcpApprox(float4(d.sigma[0], d.sigma[1], d.sigma[2], 1.0f));
    float inverseSigma[3];
    for (int i = 0; i < 3; ++i)
        inverseSigma[i] = fabsf(d.sigma[i]) < kSingularEpsilon ? 0.0f : reciprocal[i];
    // X = V diag(1 / sigma) U^T: X[r][c] = sum_k V[r][k] / sigma_k U[c][k].
    float x[3][3];
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            x[r][c] = v.m[r][0] * inverseSigma[0] * u.m[c][0] + v.m[r][1] * inverseSigma[1] * u.m[c][1] +
                v.m[r][2] * inverseSigma[2] * u.m[c][2];
    }
    float3x3 out;
    out.c0 = float4(x[0][0], x[1][0], x[2][0], 0.0f);
    out.c1 = float4(x[0][1], x[1][1], x[2][1], 0.0f);
    out.c2 = float4(x[0][2], x[1][2], x[2][2], 0.0f);
    return out;
}

float4 svdRotation(const float3x3& a)
{
    const SVDDetail::Decomposition d = SVDDetail::Decompose(a);
    const Quaternionf q = d.u * Conjugate(d.v);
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
