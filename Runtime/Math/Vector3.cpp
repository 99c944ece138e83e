#include "Runtime/Math/Vector3.h"

#include <math.h>

Vector3f OrthogonalVector(const Vector3f& n)
{
    // Cross with the axis least aligned to n, written out.
    if (fabsf(n.z) > 0.70710677f)
    {
        const float k = 1.0f / sqrtf(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    const float k = 1.0f / sqrtf(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

void OrthoNormalize(Vector3f& a, Vector3f& b)
{
    const float length = Magnitude(a);
    if (length > 1e-5f)
        a /= length;
    else
        a = Vector3f(1.0f, 0.0f, 0.0f);

    const float along = Dot(a, b);
    b -= a * along;
    const float bLength = Magnitude(b);
    if (bLength < 1e-5f)
        b = OrthogonalVector(a);
    else
        b /= bLength;
}

Vector3f NormalizeRobust(const Vector3f& v, float& invLength, float epsilon)
{
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = fabsf(v[i]) <= epsilon ? 0.0f : v[i];

    int winner = 0;
    float m = fabsf(c[0]);
    if (fabsf(c[1]) > m)
    {
        winner = 1;
        m = fabsf(c[1]);
    }
    if (fabsf(c[2]) > m)
    {
        winner = 2;
        m = fabsf(c[2]);
    }

    // Also taken when the first component is NaN (it keeps the lead: no strict comparison
    // with NaN succeeds).
    if (!(m > 0.0f))
    {
        invLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    const int i1 = winner == 0 ? 1 : 0;
    const int i2 = winner == 2 ? 1 : 2;
    const float a = c[i1] / m;
    const float b = c[i2] / m;
    const float s = a * a + b * b + 1.0f;
    const float k = (float)(1.0 / sqrt((double)s));

    Vector3f result;
    result[i1] = a * k;
    result[i2] = b * k;
    result[winner] = copysignf(k, v[winner]);
    invLength = k / m;
    return result;
}
