#include "Runtime/Math/AnimationCurve.h"

#include <math.h>

#include <algorithm>

namespace AnimationCurveDetail
{
constexpr float kMinimumCacheSegmentWidth = 0.0001f;
// The clamp cache before the first key reaches this far back from the time that built it.
constexpr float kClampCacheLeadTime = 1000.0f;

template<class T>
bool IsFiniteValue(const T& v)
{
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        if (!isfinite(CurveValueTraits<T>::Get(v, i)))
            return false;
    }
    return true;
}

template<class T>
bool IsValidKey(const KeyframeTpl<T>& key)
{
    return isfinite(key.time) && IsFiniteValue(key.value);
}

// A constant cache over [begin, end) holding value.
template<class T>
T SetConstantCache(CurveCacheTpl<T>& cache, int index, float begin, float end, const T& value)
{
    cache.index = index;
    cache.time = begin;
    cache.timeEnd = end;
    cache.a3 = cache.a2 = cache.a1 = CurveValueTraits<T>::Splat(0.0f);
    cache.a0 = value;
    return value;
}

// A real cube root of a signed value, through double precision.
double SignedCubeRoot(double x)
{
    if (x == 0.0)
        return 0.0;
    const double root = exp(log(fabs(x)) / 3.0);
    return x < 0.0 ? -root : root;
}

bool InUnitRange(float u)
{
    return u >= 0.0f && u <= 1.0f;
}

float SolveCubic(float s, float a, float b, float c, float fallback)
{
    const float p = -b / (3.0f * a);
    const float q = p * p * p + (c * b + 3.0f * a * s) / (6.0f * a * a);
    const float r = c / (3.0f * a) - p * p;
    const float d = q * q + r * r * r;
    if (d >= 0.0f)
    {
        const float sqrtD = sqrtf(d);
        const float u = p + float(SignedCubeRoot(q + sqrtD)) + float(SignedCubeRoot(q - sqrtD));
        return InUnitRange(u) ? u : fallback;
    }
    const float phi = atan2f(sqrtf(-d), q);
    const float m = 2.0f * float(SignedCubeRoot(sqrtf(q * q - d)));
    const float candidates[3] = {
        p + m * cosf(phi / 3.0f), p + m * cosf(phi / 3.0f + 2.0943952f), p + m * cosf(phi / 3.0f - 2.0943952f)};
    for (float u : candidates)
    {
        if (InUnitRange(u))
            return u;
    }
    return fallback;
}
}

int32_t CurveInfinityFromScriptWrapMode(int32_t scriptWrapMode)
{
    static const int32_t kTable[5] = {kCurveInfinityDefault, kCurveInfinityClamp, kCurveInfinityRepeat,
        kCurveInfinityClamp, kCurveInfinityPingPong};
    return scriptWrapMode >= 0 && scriptWrapMode < 5 ? kTable[scriptWrapMode] : kCurveInfinityClamp;
}

int32_t ScriptWrapModeFromCurveInfinity(int32_t infinityMode)
{
    static const int32_t kTable[4] = {
        kScriptWrapPingPong, kScriptWrapLoop, kScriptWrapClampForever, kScriptWrapDefault};
    return infinityMode >= 0 && infinityMode < 4 ? kTable[infinityMode] : kScriptWrapClampForever;
}

// ---- segment evaluation

float SolveBezierParameter(float s, float w0, float x1)
{
    const float fallback = s < 0.5f ? 0.0f : 1.0f;
    const float c = 3.0f * w0;
    const float a = 3.0f * w0 - 3.0f * x1 + 1.0f;
    const float b = 3.0f * x1 - 6.0f * w0;
    if (fabsf(a) > 0.001f)
        return AnimationCurveDetail::SolveCubic(s, a, b, c, fallback);
    if (fabsf(b) > 0.001f)
    {
        const float d = sqrtf(c * c + 4.0f * b * s);
        float u = (-c - d) / (2.0f * b);
        if (AnimationCurveDetail::InUnitRange(u))
            return u;
        u = (d - c) / (2.0f * b);
        return AnimationCurveDetail::InUnitRange(u) ? u : fallback;
    }
    return fabsf(c) > 0.001f ? s / c : 0.0f;
}

template<class T>
T HermiteInterpolate(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float t)
{
    const float dx = right.time - left.time;
    if (dx == 0.0f)
        return left.value;
    const float s = (t - left.time) / dx;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = s3 - s2;
    const float h11 = 3.0f * s2 - 2.0f * s3;
    T result;
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        const float m0 = CurveValueTraits<T>::Get(left.outSlope, i) * dx;
        const float m1 = CurveValueTraits<T>::Get(right.inSlope, i) * dx;
        CurveValueTraits<T>::Get(result, i) = CurveValueTraits<T>::Get(left.value, i) * h00 + m0 * h10 + m1 * h01 +
            CurveValueTraits<T>::Get(right.value, i) * h11;
    }
    return result;
}

template<class T>
T BezierInterpolate(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float t)
{
    const float dx = right.time - left.time;
    if (dx == 0.0f)
        return left.value;
    const float s = (t - left.time) / dx;
    T result;
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        const float w0 = (left.weightedMode & kKeyWeightedOut) ? CurveValueTraits<T>::Get(left.outWeight, i)
                                                               : kDefaultKeyWeight;
        const float w1 = (right.weightedMode & kKeyWeightedIn) ? CurveValueTraits<T>::Get(right.inWeight, i)
                                                               : kDefaultKeyWeight;
        const float u = SolveBezierParameter(s, w0, 1.0f - w1);
        const float p0 = CurveValueTraits<T>::Get(left.value, i);
        const float p3 = CurveValueTraits<T>::Get(right.value, i);
        const float p1 = p0 + CurveValueTraits<T>::Get(left.outSlope, i) * dx * w0;
        const float p2 = p3 - CurveValueTraits<T>::Get(right.inSlope, i) * dx * w1;
        const float v = 1.0f - u;
        CurveValueTraits<T>::Get(result, i) =
            v * v * v * p0 + 3.0f * u * v * v * p1 + 3.0f * u * u * v * p2 + u * u * u * p3;
    }
    return result;
}

namespace AnimationCurveDetail
{
template<class T>
bool IsSteppedComponent(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, int i)
{
    return CurveValueTraits<T>::Get(left.outSlope, i) == __builtin_inff() ||
        CurveValueTraits<T>::Get(right.inSlope, i) == __builtin_inff();
}

template<class T>
bool IsAnyComponentStepped(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right)
{
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        if (IsSteppedComponent(left, right, i))
            return true;
    }
    return false;
}
}

template<class T>
void ApplySteppedValue(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, T& value)
{
    if (CurveValueTraits<T>::kStepAllComponents)
    {
        if (AnimationCurveDetail::IsAnyComponentStepped(left, right))
            value = left.value;
        return;
    }
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        if (AnimationCurveDetail::IsSteppedComponent(left, right, i))
            CurveValueTraits<T>::Get(value, i) = CurveValueTraits<T>::Get(left.value, i);
    }
}

template<class T>
void ApplySteppedDerivative(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, T& derivative)
{
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        if (AnimationCurveDetail::IsSteppedComponent(left, right, i))
            CurveValueTraits<T>::Get(derivative, i) = __builtin_inff();
    }
}

template<class T>
void ApplySteppedCache(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, CurveCacheTpl<T>& cache)
{
    const bool all = CurveValueTraits<T>::kStepAllComponents &&
        AnimationCurveDetail::IsAnyComponentStepped(left, right);
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        if (all || AnimationCurveDetail::IsSteppedComponent(left, right, i))
        {
            CurveValueTraits<T>::Get(cache.a3, i) = 0.0f;
            CurveValueTraits<T>::Get(cache.a2, i) = 0.0f;
            CurveValueTraits<T>::Get(cache.a1, i) = 0.0f;
            CurveValueTraits<T>::Get(cache.a0, i) = CurveValueTraits<T>::Get(left.value, i);
        }
    }
}

template<class T>
T EvaluateSegment(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float t)
{
    const bool weighted = (left.weightedMode & kKeyWeightedOut) || (right.weightedMode & kKeyWeightedIn);
    T value = weighted ? BezierInterpolate(left, right, t) : HermiteInterpolate(left, right, t);
    ApplySteppedValue(left, right, value);
    return value;
}

// ---- the curve

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl()
    : m_Curve(kMemDynamicArray), m_PreInfinity(kCurveInfinityClamp), m_PostInfinity(kCurveInfinityClamp),
      m_RotationOrder(kDefaultRotationOrder)
{
}

template<class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

template<class T>
bool AnimationCurveTpl<T>::IsWeightedSegment(int left, int right) const
{
    return (m_Curve[left].weightedMode & kKeyWeightedOut) || (m_Curve[right].weightedMode & kKeyWeightedIn);
}

template<class T>
bool AnimationCurveTpl<T>::EvaluateTrivially(const Cache& cache, float t, T& value) const
{
    if (GetKeyCount() < 2)
        value = GetKeyCount() == 1 ? m_Curve[0].value : CurveValueTraits<T>::Splat(0.0f);
    else if (cache.time <= t && t < cache.timeEnd)
        value = EvaluateCurveCache(cache, t);
    else
        return false;
    return true;
}

template<class T>
T AnimationCurveTpl<T>::Evaluate(float t, Cache& cache) const
{
    T value;
    if (EvaluateTrivially(cache, t, value))
        return value;
    const int count = GetKeyCount();

    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    if (!isfinite(first) || !isfinite(last))
        return CurveValueTraits<T>::Splat(0.0f);

    if (t >= last || t < first)
    {
        const int32_t mode = t >= last ? m_PostInfinity : m_PreInfinity;
        if (mode == kCurveInfinityClamp)
            return CacheEndValue(cache, t, t >= last);
        if (mode != kCurveInfinityRepeat)
            return EvaluateWithoutCache(t);
        const float range = last - first;
        float wrapped = first + ((t - first) - range * floorf((t - first) / range));
        // Written so that a NaN (keys all at one time) lands on the first key.
        wrapped = wrapped > first ? (wrapped < last ? wrapped : last) : first;
        int left, right;
        FindSegment(cache, wrapped, left, right);
        if (IsWeightedSegment(left, right))
            return EvaluateWithoutCache(t);
        CalculateCacheData(cache, left, right, t - wrapped);
        return EvaluateCurveCache(cache, t);
    }
    return EvaluateFromCacheMiss(t, cache);
}

template<class T>
T AnimationCurveTpl<T>::CacheEndValue(Cache& cache, float t, bool afterLast) const
{
    const int count = GetKeyCount();
    if (afterLast)
        return AnimationCurveDetail::SetConstantCache(
            cache, count - 1, m_Curve[count - 1].time, __builtin_inff(), m_Curve[count - 1].value);
    return AnimationCurveDetail::SetConstantCache(
        cache, 0, t - AnimationCurveDetail::kClampCacheLeadTime, m_Curve[0].time, m_Curve[0].value);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateFromCacheMiss(float t, Cache& cache) const
{
    int left, right;
    FindSegment(cache, t, left, right);
    if (IsWeightedSegment(left, right))
        return EvaluateWithoutCache(t);
    CalculateCacheData(cache, left, right, 0.0f);
    return EvaluateCurveCache(cache, t);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateClamp(float t, Cache& cache) const
{
    T value;
    if (EvaluateTrivially(cache, t, value))
        return value;
    const int count = GetKeyCount();

    if (t > m_Curve[count - 1].time || t < m_Curve[0].time)
        return CacheEndValue(cache, t, t > m_Curve[count - 1].time);
    return EvaluateFromCacheMiss(t, cache);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float t) const
{
    if (GetKeyCount() < 2)
        return GetKeyCount() == 1 ? m_Curve[0].value : CurveValueTraits<T>::Splat(0.0f);
    const float wrapped = WrapTime(t);
    int left, right;
    FindSegment(m_Cache, wrapped, left, right);
    return EvaluateSegment(m_Curve[left], m_Curve[right], wrapped);
}

template<class T>
float AnimationCurveTpl<T>::WrapTime(float t) const
{
    const float first = m_Curve[0].time;
    const float last = m_Curve[GetKeyCount() - 1].time;
    const float range = last - first;
    const float b = t - first;
    int32_t mode;
    if (t < first)
    {
        mode = m_PreInfinity;
        if (mode == kCurveInfinityClamp)
            return first;
    }
    else if (t > last)
    {
        mode = m_PostInfinity;
        if (mode == kCurveInfinityClamp)
            return last;
    }
    else
        return t;
    if (mode != kCurveInfinityPingPong)
        return first + (b - range * floorf(b / range));
    const float c = b - 2.0f * range * floorf(b / (2.0f * range)) - range;
    return first + (range - fabsf(c));
}

template<class T>
void AnimationCurveTpl<T>::FindSegment(const Cache& hint, float t, int& left, int& right) const
{
    const int count = GetKeyCount();
    // An edit may leave a caller's cache index past the keys: no hint then.
    const int a = hint.index >= 0 && hint.index < count ? hint.index : 0;
    if (t > m_Curve[a].time)
    {
        for (int i = 0; i < 3; ++i)
        {
            if (a + i + 1 < count && t < m_Curve[a + i + 1].time)
            {
                left = a + i;
                right = std::min(a + i + 1, count - 1);
                return;
            }
        }
    }
    else
    {
        for (int i = 0; i < 3; ++i)
        {
            if (a - i >= 0 && t >= m_Curve[a - i].time)
            {
                left = a - i;
                right = std::min(a - i + 1, count - 1);
                return;
            }
        }
    }
    const Keyframe* keys = m_Curve.data();
    const int p = static_cast<int>(
        std::upper_bound(keys, keys + count, t, [](float time, const Keyframe& key) { return time < key.time; }) -
        keys);
    // Callers bring t into the key range first; a time before it still gets a segment.
    left = std::max(p - 1, 0);
    right = std::min(p, count - 1);
}

template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int left, int right, float offset) const
{
    const Keyframe& l = m_Curve[left];
    const Keyframe& r = m_Curve[right];
    cache.index = left;
    cache.time = l.time + offset;
    cache.timeEnd = r.time + offset;
    const float dx = std::max(r.time - l.time, AnimationCurveDetail::kMinimumCacheSegmentWidth);
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        const float dv = CurveValueTraits<T>::Get(r.value, i) - CurveValueTraits<T>::Get(l.value, i);
        const float m0 = CurveValueTraits<T>::Get(l.outSlope, i);
        const float m1 = CurveValueTraits<T>::Get(r.inSlope, i);
        CurveValueTraits<T>::Get(cache.a3, i) = (m0 * dx + m1 * dx - 2.0f * dv) / (dx * dx * dx);
        CurveValueTraits<T>::Get(cache.a2, i) = (3.0f * dv - 2.0f * m0 * dx - m1 * dx) / (dx * dx);
        CurveValueTraits<T>::Get(cache.a1, i) = m0;
        CurveValueTraits<T>::Get(cache.a0, i) = CurveValueTraits<T>::Get(l.value, i);
    }
    ApplySteppedCache(l, r, cache);
}

template<class T>
void AnimationCurveTpl<T>::SetKeys(const Keyframe* keys, size_t count)
{
    m_Curve.assign(keys, keys + count);
    RemoveInvalidKeys();
    std::sort(m_Curve.begin(), m_Curve.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::RemoveInvalidKeys()
{
    Keyframe* end = std::remove_if(
        m_Curve.begin(), m_Curve.end(), [](const Keyframe& key) { return !AnimationCurveDetail::IsValidKey(key); });
    m_Curve.erase(end, m_Curve.end());
    InvalidateCache();
}

template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    // A NaN time would break the time order every search relies on.
    if (!AnimationCurveDetail::IsValidKey(key))
        return -1;
    Keyframe* position = std::lower_bound(
        m_Curve.begin(), m_Curve.end(), key.time, [](const Keyframe& k, float time) { return k.time < time; });
    if (position != m_Curve.end() && position->time == key.time)
        return -1;
    const int index = static_cast<int>(position - m_Curve.begin());
    m_Curve.insert(position, key);
    return index;
}

template<class T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::ScaleTime(float s)
{
    for (Keyframe& key : m_Curve)
    {
        key.time *= s;
        for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
        {
            CurveValueTraits<T>::Get(key.inSlope, i) /= s;
            CurveValueTraits<T>::Get(key.outSlope, i) /= s;
        }
    }
    InvalidateCache();
}

template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    if (m_Curve.empty())
        return std::make_pair(__builtin_inff(), -__builtin_inff());
    return std::make_pair(m_Curve.front().time, m_Curve.back().time);
}

template<class T>
int AnimationCurveTpl<T>::FindInsertSegment(float t) const
{
    const int count = GetKeyCount();
    if (count == 0 || t <= m_Curve[0].time || t >= m_Curve[count - 1].time)
        return -1;
    const Keyframe* keys = m_Curve.data();
    const int firstNotBefore = static_cast<int>(
        std::lower_bound(keys, keys + count, t, [](const Keyframe& k, float time) { return k.time < time; }) - keys);
    return std::clamp(firstNotBefore - 1, 0, count - 2);
}

template<class T>
void AnimationCurveTpl<T>::SetPreInfinity(int32_t scriptWrapMode)
{
    SetPreInfinityInternal(CurveInfinityFromScriptWrapMode(scriptWrapMode));
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinity(int32_t scriptWrapMode)
{
    SetPostInfinityInternal(CurveInfinityFromScriptWrapMode(scriptWrapMode));
}

template<class T>
void AnimationCurveTpl<T>::SetPreInfinityInternal(int32_t mode)
{
    m_PreInfinity = mode;
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinityInternal(int32_t mode)
{
    m_PostInfinity = mode;
    InvalidateCache();
}

template<class T>
bool AnimationCurveTpl<T>::operator==(const AnimationCurveTpl& o) const
{
    if (this == &o)
        return true;
    if (GetKeyCount() != o.GetKeyCount() || m_PreInfinity != o.m_PreInfinity || m_PostInfinity != o.m_PostInfinity ||
        m_RotationOrder != o.m_RotationOrder)
        return false;
    return std::equal(m_Curve.begin(), m_Curve.end(), o.m_Curve.begin());
}

template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;

#define KELVO_INSTANTIATE_CURVE_SEGMENT_FUNCTIONS(T)                                                         \
    template T EvaluateSegment<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);                     \
    template T HermiteInterpolate<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);                  \
    template T BezierInterpolate<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);                   \
    template void ApplySteppedValue<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, T&);                   \
    template void ApplySteppedDerivative<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, T&);              \
    template void ApplySteppedCache<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, CurveCacheTpl<T>&);

KELVO_INSTANTIATE_CURVE_SEGMENT_FUNCTIONS(float)
KELVO_INSTANTIATE_CURVE_SEGMENT_FUNCTIONS(Vector3f)
KELVO_INSTANTIATE_CURVE_SEGMENT_FUNCTIONS(Quaternionf)
