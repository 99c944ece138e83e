#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <cstring>

bool CompareApproximatelyULP(float a, float b, int maxUlps)
{
    int32_t ia;
    int32_t ib;
    std::memcpy(&ia, &a, sizeof(ia));
    std::memcpy(&ib, &b, sizeof(ib));
    if ((ia < 0) != (ib < 0))
        return a == b;
    // Same sign: the magnitudes' bit patterns are ordered like the values.
    const int64_t distance = static_cast<int64_t>(ia & 0x7FFFFFFF) - static_cast<int64_t>(ib & 0x7FFFFFFF);
    return distance <= maxUlps && distance >= -static_cast<int64_t>(maxUlps);
}

bool CompareApproximatelyULP(const Vector2f& a, const Vector2f& b, int maxUlps)
{
    return CompareApproximatelyULP(a.x, b.x, maxUlps) && CompareApproximatelyULP(a.y, b.y, maxUlps);
}
