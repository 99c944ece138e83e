#include "Runtime/Math/AnimationCurveUtility.h"

#include <math.h>

#include <algorithm>

#include "Platform/ScriptRuntime/Numbers.h"

namespace AnimationCurveUtilityDetail
{
// A slope for segments too short to divide by: the tangent of 89.99999 degrees.
constexpr float kShortSegmentSlope = 5729578.0f;
constexpr float kShortSegmentLength = 1.7453293e-7f;
// How far outside [0, 1] a split position may lie and still count as inside.
constexpr float kSplitTolerance = 1e-5f;
constexpr float kRangeTolerance = 0.001f;
constexpr float kMoveKeySnapDistance = 1e-5f;
constexpr float kSmoothMinimumStep = 1e-5f;

template<class T>
float& Component(T& v, int i)
{
    return CurveValueTraits<T>::Get(v, i);
}

template<class T>
const float& Component(const T& v, int i)
{
    return CurveValueTraits<T>::Get(v, i);
}

template<class T>
bool IsFlatSegment(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right)
{
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        if (Component(left.value, i) != Component(right.value, i) || Component(left.outSlope, i) != 0.0f ||
            Component(right.inSlope, i) != 0.0f)
            return false;
    }
    return true;
}

// A component is stepped when a tangent scaled by the segment length is +infinity.
template<class T>
bool IsSteppedComponent(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float dt, int i)
{
    return dt * Component(left.outSlope, i) == __builtin_inff() || dt * Component(right.inSlope, i) == __builtin_inff();
}

template<class T>
bool IsAnyComponentStepped(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float dt)
{
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        if (IsSteppedComponent(left, right, dt, i))
            return true;
    }
    return false;
}

// The stepped value rule of the splits: per component, or the whole quaternion.
template<class T>
void ApplySplitSteppedValue(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float dt, T& value)
{
    const bool all = CurveValueTraits<T>::kStepAllComponents && IsAnyComponentStepped(left, right, dt);
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        if (all || IsSteppedComponent(left, right, dt, i))
            Component(value, i) = Component(left.value, i);
    }
}

// The cases both splits share. A flat segment gives left's value (and, for the weighted
// split, all of left's fields); a position outside the segment gives the nearer key's
// value with zero slopes and no weights. True when out is final; otherwise dt and t are
// the segment length and the position in it.
template<class T>
bool SplitIsFlatOrOutside(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, KeyframeTpl<T>& out, float x,
    bool flatKeepsLeftFields, float& dt, float& t)
{
    dt = right.time - left.time;
    t = (x - left.time) / dt;
    if (IsFlatSegment(left, right))
    {
        out = flatKeepsLeftFields ? left : KeyframeTpl<T>(x, left.value);
        out.time = x;
        return true;
    }
    if (t < -kSplitTolerance || t > 1.0f + kSplitTolerance)
    {
        out = KeyframeTpl<T>(x, t < 0.0f ? left.value : right.value);
        return true;
    }
    return false;
}

// Hermite value and slope of one component at position t of a segment of length dt.
void HermiteAt(float lv, float rv, float g, float h, float t, float dt, float& value, float& slope)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    value =
        (2.0f * t3 - 3.0f * t2 + 1.0f) * lv + (t3 - 2.0f * t2 + t) * g + (3.0f * t2 - 2.0f * t3) * rv + (t3 - t2) * h;
    if (dt > kShortSegmentLength)
        slope = ((6.0f * t2 - 6.0f * t) * lv + (3.0f * t2 - 4.0f * t + 1.0f) * g + (6.0f * t - 6.0f * t2) * rv +
                    (3.0f * t2 - 2.0f * t) * h) / dt;
    else
        slope = kShortSegmentSlope;
}

// One component of a weighted split by de Casteljau at the Bezier parameter of t.
struct WeightedSplit
{
    float value, slope, inWeight, outWeight, leftOutWeight, rightInWeight;
};

WeightedSplit SplitBezierComponent(float p0, float p3, float g, float h, float wOut, float wIn, float t)
{
    const float p1 = p0 + wOut * g;
    const float p2 = p3 - wIn * h;
    const float u = SolveBezierParameter(t, wOut, 1.0f - wIn);
    const float d = 1.0f - u;
    const float p12 = u * p2 + d * p1;
    const float p012 = u * p12 + d * (u * p1 + d * p0);
    const float p123 = u * (u * p3 + d * p2) + d * p12;
    const float t01 = wOut * u;
    const float t12 = (1.0f - wIn) * u + wOut * d;
    const float t23 = u + (1.0f - wIn) * d;
    const float t012 = u * t12 + d * t01;
    const float t123 = u * t23 + d * t12;
    WeightedSplit split;
    split.value = u * p123 + d * p012;
    split.inWeight = (t - t012) / t;
    split.outWeight = (t123 - t) / (1.0f - t);
    split.leftOutWeight = t01 / t;
    split.rightInWeight = (1.0f - t23) / (1.0f - t);
    split.slope = (p123 - p012) / (t123 - t012);
    return split;
}

// The nearest-integer sample index of a time: floor(x + 0.5), negative values truncated
// after subtracting 0.99999994, through the saturating conversion.
int SampleIndex(float time, float sampleRate)
{
    const float x = time * sampleRate + 0.5f;
    return managed::ToInt32(x >= 0.0f ? x : x - 0.99999994f);
}
}

namespace ACU = AnimationCurveUtilityDetail;

template<class T>
bool CurveIsValid(const AnimationCurveTpl<T>& curve)
{
    const int count = curve.GetKeyCount();
    return count > 0 && isfinite(curve.GetKey(0).time) && isfinite(curve.GetKey(count - 1).time);
}

template<class T>
int FindNearestKeyIndex(const AnimationCurveTpl<T>& curve, float time)
{
    const auto& keys = curve.GetKeys();
    const int count = curve.GetKeyCount();
    const int n = static_cast<int>(std::lower_bound(keys.begin(), keys.end(), time,
                                       [](const KeyframeTpl<T>& k, float t) { return k.time < t; }) - keys.begin());
    if (n == count)
        return count - 1;
    const int p = std::max(n - 1, 0);
    return fabsf(keys[n].time - time) < fabsf(keys[p].time - time) ? n : p;
}

template<class T>
void SplitSegment(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, KeyframeTpl<T>& out, float x)
{
    float dt, t;
    if (ACU::SplitIsFlatOrOutside(left, right, out, x, false, dt, t))
        return;
    out = KeyframeTpl<T>(x, left.value);
    T slope = out.inSlope;
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        const float g = dt * ACU::Component(left.outSlope, i);
        const float h = dt * ACU::Component(right.inSlope, i);
        ACU::HermiteAt(ACU::Component(left.value, i), ACU::Component(right.value, i), g, h, t, dt,
            ACU::Component(out.value, i), ACU::Component(slope, i));
        if (ACU::IsSteppedComponent(left, right, dt, i))
            ACU::Component(slope, i) = __builtin_inff();
    }
    ACU::ApplySplitSteppedValue(left, right, dt, out.value);
    out.inSlope = slope;
    out.outSlope = slope;
}

template<class T>
void SplitWeightedSegment(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, KeyframeTpl<T>& out,
    KeyframeTpl<T>& leftOut, KeyframeTpl<T>& rightOut, float x)
{
    leftOut = left;
    rightOut = right;
    float dt, t;
    if (ACU::SplitIsFlatOrOutside(left, right, out, x, true, dt, t))
        return;
    out = KeyframeTpl<T>(x, left.value);
    out.weightedMode = kKeyWeightedBoth;
    if (!(leftOut.weightedMode & kKeyWeightedOut))
        leftOut.outWeight = CurveValueTraits<T>::Splat(kDefaultKeyWeight);
    leftOut.weightedMode |= kKeyWeightedOut;
    if (!(rightOut.weightedMode & kKeyWeightedIn))
        rightOut.inWeight = CurveValueTraits<T>::Splat(kDefaultKeyWeight);
    rightOut.weightedMode |= kKeyWeightedIn;

    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        const float wOut = (left.weightedMode & kKeyWeightedOut) ? ACU::Component(left.outWeight, i)
                                                                 : kDefaultKeyWeight;
        const float wIn = (right.weightedMode & kKeyWeightedIn) ? ACU::Component(right.inWeight, i) : kDefaultKeyWeight;
        ACU::WeightedSplit split = {};
        if (ACU::IsSteppedComponent(left, right, dt, i))
        {
            split.value = ACU::Component(left.value, i);
            split.slope = __builtin_inff();
        }
        else
        {
            split = ACU::SplitBezierComponent(ACU::Component(left.value, i), ACU::Component(right.value, i),
                dt * ACU::Component(left.outSlope, i), dt * ACU::Component(right.inSlope, i), wOut, wIn, t);
        }
        ACU::Component(out.value, i) = split.value;
        ACU::Component(out.inWeight, i) = split.inWeight;
        ACU::Component(out.outWeight, i) = split.outWeight;
        ACU::Component(out.inSlope, i) = split.slope / dt;
        ACU::Component(out.outSlope, i) = split.slope / dt;
        ACU::Component(leftOut.outWeight, i) = split.leftOutWeight;
        ACU::Component(rightOut.inWeight, i) = split.rightInWeight;
    }
    ACU::ApplySplitSteppedValue(left, right, dt, out.value);
}

namespace AnimationCurveUtilityDetail
{
// Splits the segment (first, first + 1) of curve at x. The new key replaces the left key
// (the cut's start) or the right one (its end); a weighted split also rewrites the weight
// of the key that stays.
template<class T>
void SplitCurveSegment(AnimationCurveTpl<T>& curve, int first, float x, bool newKeyReplacesLeft)
{
    KeyframeTpl<T>& left = curve.GetKeyForEditing(first);
    KeyframeTpl<T>& right = curve.GetKeyForEditing(first + 1);
    KeyframeTpl<T> split;
    if ((left.weightedMode & kKeyWeightedOut) || (right.weightedMode & kKeyWeightedIn))
    {
        KeyframeTpl<T> leftOut, rightOut;
        SplitWeightedSegment(left, right, split, leftOut, rightOut, x);
        if (newKeyReplacesLeft)
            right = rightOut;
        else
            left = leftOut;
    }
    else
    {
        SplitSegment(left, right, split, x);
    }
    (newKeyReplacesLeft ? left : right) = split;
}
}

template<class T>
bool CopyCurveRange(const AnimationCurveTpl<T>& src, AnimationCurveTpl<T>& dst, float begin, float end)
{
    if (!CurveIsValid(src))
        return false;
    const std::pair<float, float> range = src.GetRange();
    const float a = std::clamp(begin, range.first, range.second);
    const float b = std::clamp(end, range.first, range.second);
    if (!(fabsf(a - b) > ACU::kRangeTolerance))
        return false;

    const int count = src.GetKeyCount();
    const int i0 = FindNearestKeyIndex(src, a);
    const int j0 = FindNearestKeyIndex(src, b);
    int i = i0, j = j0;
    if (j0 < count - 1 && b - src.GetKey(j0).time > ACU::kRangeTolerance)
        j = j0 + 1;
    if (src.GetKey(i0).time - a > ACU::kRangeTolerance && i0 > 0)
        i = i0 - 1;

    auto& keys = dst.GetKeysForEditing();
    keys.clear();
    keys.reserve(static_cast<size_t>(j - i + 3));
    keys.assign(src.GetKeys().begin() + i, src.GetKeys().begin() + j + 1);
    dst.RemoveInvalidKeys();
    dst.InvalidateCache();

    // Keys dropped as invalid may leave a single key: then there is no segment to split.
    if (fabsf(a - src.GetKey(i0).time) > ACU::kRangeTolerance && dst.GetKeyCount() >= 2)
        ACU::SplitCurveSegment(dst, 0, a, true);
    if (fabsf(b - src.GetKey(j0).time) > ACU::kRangeTolerance && dst.GetKeyCount() >= 2)
        ACU::SplitCurveSegment(dst, dst.GetKeyCount() - 2, b, false);

    for (auto& key : keys)
        key.time -= begin;
    dst.InvalidateCache();
    return CurveIsValid(dst);
}

int MoveKeyImpl(AnimationCurve& curve, int index, const Keyframe& key)
{
    const Keyframe removed = curve.GetKey(index);
    curve.RemoveKeys(index, index + 1);

    Keyframe moved = key;
    const int count = curve.GetKeyCount();
    const int s = curve.FindInsertSegment(key.time);
    if (s >= 0)
    {
        auto isNear = [&](int k)
        { return fabsf(key.time - curve.GetKey(std::min(count - 1, k)).time) < ACU::kMoveKeySnapDistance; };
        if ((s >= 1 && isNear(s - 1)) || isNear(s) || (s + 1 < count && isNear(s + 1)) || isNear(count - 1))
            moved.time = removed.time;
    }
    const int inserted = curve.AddKey(moved);
    if (inserted >= 0)
        return inserted;
    // A refused move must not lose the key: it goes back where it was.
    auto& keys = curve.GetKeysForEditing();
    keys.insert(keys.begin() + index, removed);
    curve.InvalidateCache();
    return -1;
}

template<class T>
void SmoothKeyTangents(AnimationCurveTpl<T>& curve, int index, float weight)
{
    const int count = curve.GetKeyCount();
    if (count < 2)
        return;
    const KeyframeTpl<T>& previous = curve.GetKey(index == 0 ? count - 2 : index - 1);
    const KeyframeTpl<T>& next = curve.GetKey(index == count - 1 ? 1 : index + 1);
    KeyframeTpl<T>& key = curve.GetKeyForEditing(index);
    const float stepIn = key.time - previous.time;
    const float stepOut = next.time - key.time;
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        const float v = ACU::Component(key.value, i);
        const float slopeIn = fabsf(stepIn) > ACU::kSmoothMinimumStep ? (v - ACU::Component(previous.value, i)) / stepIn
                                                                      : 0.0f;
        const float slopeOut = fabsf(stepOut) > ACU::kSmoothMinimumStep ? (ACU::Component(next.value, i) - v) / stepOut
                                                                        : 0.0f;
        const float tangent = (weight + 1.0f) * 0.5f * slopeIn + (1.0f - weight) * 0.5f * slopeOut;
        ACU::Component(key.inSlope, i) = tangent;
        ACU::Component(key.outSlope, i) = tangent;
    }
    curve.InvalidateCache();
}

template<class T>
void CloseCurveLoop(AnimationCurveTpl<T>& curve, float loopEndTime)
{
    if (!CurveIsValid(curve))
        return;
    KeyframeTpl<T> key(loopEndTime, curve.GetKey(0).value);
    key.inSlope = curve.GetKey(0).outSlope;
    key.outSlope = curve.GetKey(0).outSlope;
    curve.AddKey(key);
    SmoothKeyTangents(curve, 0, 0.0f);
    SmoothKeyTangents(curve, curve.GetKeyCount() - 1, 0.0f);
}

void AlignLastQuaternionKey(AnimationCurveQuat& curve)
{
    const int count = curve.GetKeyCount();
    if (count < 2)
        return;
    KeyframeQuat& last = curve.GetKeyForEditing(count - 1);
    if (Dot(curve.GetKey(count - 2).value, last.value) < 0.0f)
    {
        for (int i = 0; i < 4; ++i)
            last.value[i] = -last.value[i];
    }
    SmoothKeyTangents(curve, count - 1, 0.0f);
}

template<class T>
void SetLinearSegmentTangents(AnimationCurveTpl<T>& curve, int index)
{
    if (curve.GetKeyCount() < 2 || index < 0 || index + 1 >= curve.GetKeyCount())
        return;
    KeyframeTpl<T>& key = curve.GetKeyForEditing(index);
    KeyframeTpl<T>& next = curve.GetKeyForEditing(index + 1);
    const float dt = key.time - next.time;
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        const float slope = (ACU::Component(key.value, i) - ACU::Component(next.value, i)) / dt;
        ACU::Component(key.outSlope, i) = slope;
        ACU::Component(next.inSlope, i) = slope;
    }
    curve.InvalidateCache();
}

void SetLinearTangents(AnimationCurve& curve)
{
    for (int i = 0; i + 1 < curve.GetKeyCount(); ++i)
        SetLinearSegmentTangents(curve, i);
}

template<class T>
bool HasWeightedKeys(const AnimationCurveTpl<T>& curve)
{
    if (curve.GetKeyCount() < 2)
        return false;
    for (const auto& key : curve.GetKeys())
    {
        if (key.weightedMode != kKeyWeightedNone)
            return true;
    }
    return false;
}

namespace AnimationCurveUtilityDetail
{
// Appends to dst the samples strictly between the sample indices of left and right and
// then right itself, all joined by straight lines starting from dst key `first`.
template<class T>
void AppendResampledSegment(const AnimationCurveTpl<T>& src, CurveCacheTpl<T>& cache, const KeyframeTpl<T>& left,
    const KeyframeTpl<T>& right, float sampleRate, AnimationCurveTpl<T>& dst, int first)
{
    auto& keys = dst.GetKeysForEditing();
    const int e = SampleIndex(left.time, sampleRate);
    const int f = SampleIndex(right.time, sampleRate);
    int g = first;
    for (int64_t n = int64_t(e) + 1; n < f; ++n)
    {
        const float time = float(n) / sampleRate;
        keys.push_back(KeyframeTpl<T>(time, src.Evaluate(time, cache)));
        SetLinearSegmentTangents(dst, g++);
    }
    KeyframeTpl<T> end(right.time, right.value);
    end.outSlope = right.outSlope;
    keys.push_back(end);
    SetLinearSegmentTangents(dst, g);
}
}

template<class T>
bool ResampleWeightedSegments(const AnimationCurveTpl<T>& src, AnimationCurveTpl<T>& dst, float sampleRate)
{
    const int count = src.GetKeyCount();
    if (count < 2 || !(sampleRate > 0.0f) || !isfinite(sampleRate))
        return false;
    CurveCacheTpl<T> cache;
    bool started = false;
    for (int k = 0; k + 1 < count; ++k)
    {
        const KeyframeTpl<T>& left = src.GetKey(k);
        const KeyframeTpl<T>& right = src.GetKey(k + 1);
        const bool weighted = (left.weightedMode & kKeyWeightedOut) || (right.weightedMode & kKeyWeightedIn);
        auto& keys = dst.GetKeysForEditing();
        if (!weighted)
        {
            if (started)
                keys.push_back(right);
            continue;
        }
        if (!started)
        {
            keys.assign(src.GetKeys().begin(), src.GetKeys().begin() + k);
            KeyframeTpl<T> start(left.time, left.value);
            start.inSlope = left.inSlope;
            keys.push_back(start);
            started = true;
        }
        ACU::AppendResampledSegment(src, cache, left, right, sampleRate, dst, dst.GetKeyCount() - 1);
    }
    dst.InvalidateCache();
    return started;
}

#define KELVO_INSTANTIATE_CURVE_EDITING(T)                                                                            \
    template bool CurveIsValid<T>(const AnimationCurveTpl<T>&);                                                      \
    template int FindNearestKeyIndex<T>(const AnimationCurveTpl<T>&, float);                                         \
    template void SplitSegment<T>(const KeyframeTpl<T>&, const KeyframeTpl<T>&, KeyframeTpl<T>&, float);             \
    template void SplitWeightedSegment<T>(                                                                           \
        const KeyframeTpl<T>&, const KeyframeTpl<T>&, KeyframeTpl<T>&, KeyframeTpl<T>&, KeyframeTpl<T>&, float);     \
    template bool CopyCurveRange<T>(const AnimationCurveTpl<T>&, AnimationCurveTpl<T>&, float, float);               \
    template void SmoothKeyTangents<T>(AnimationCurveTpl<T>&, int, float);                                           \
    template void CloseCurveLoop<T>(AnimationCurveTpl<T>&, float);                                                   \
    template void SetLinearSegmentTangents<T>(AnimationCurveTpl<T>&, int);                                           \
    template bool HasWeightedKeys<T>(const AnimationCurveTpl<T>&);                                                   \
    template bool ResampleWeightedSegments<T>(const AnimationCurveTpl<T>&, AnimationCurveTpl<T>&, float);

KELVO_INSTANTIATE_CURVE_EDITING(float)
KELVO_INSTANTIATE_CURVE_EDITING(Vector3f)
KELVO_INSTANTIATE_CURVE_EDITING(Quaternionf)
