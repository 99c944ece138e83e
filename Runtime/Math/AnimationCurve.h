#pragma once
// Keyframed curves: a sorted array of keys, each with a value, in and out tangents and
// optional tangent weights, evaluated by cubic Hermite segments (cubic Bezier segments
// where a weight is used) with a wrap mode before the first and after the last key.
//
// Three curve kinds share one template: AnimationCurve (float values; the serialized and
// script-visible curve), AnimationCurveVec3 and AnimationCurveQuat (four components,
// treated as a quaternion only by the stepped-tangent rules).
//
// Every evaluation goes through a segment cache, so that sampling at steadily increasing
// times costs one cubic polynomial per call. A curve owns two caches (one for Evaluate, one
// for EvaluateClamp), so even a reading evaluation writes the curve: threads that share a
// curve each pass their own CurveCache, and the keys are then only read. Any edit of the
// keys invalidates both caches (callers that edit keys through GetKeysForEditing do it
// themselves with InvalidateCache).
//
// Stored form ("AnimationCurve", version 2): "m_Curve" (vector of "Keyframe", version 3:
// "time", "value", "inSlope", "outSlope" floats, "weightedMode" int, "inWeight",
// "outWeight" floats), then "m_PreInfinity", "m_PostInfinity", "m_RotationOrder" ints.

#include <stddef.h>
#include <stdint.h>

#include <utility>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// A tangent weight whose mode bit is clear counts as this; it is also the stored default.
constexpr float kDefaultKeyWeight = 0.33333334f;

// Bits of Keyframe::weightedMode.
enum KeyWeightedMode : int32_t
{
    kKeyWeightedNone = 0,
    kKeyWeightedIn = 1,  // inWeight is used
    kKeyWeightedOut = 2, // outWeight is used
    kKeyWeightedBoth = 3
};

// Component access shared by the curve code: a float is one component, the vector and
// quaternion values are three and four.
template<class T>
struct CurveValueTraits;

template<>
struct CurveValueTraits<float>
{
    static constexpr int kComponents = 1;
    // All components stepped together when any one is (quaternions only).
    static constexpr bool kStepAllComponents = false;
    static float& Get(float& v, int) { return v; }
    static const float& Get(const float& v, int) { return v; }
    static constexpr float Splat(float s) { return s; }
};

template<>
struct CurveValueTraits<Vector3f>
{
    static constexpr int kComponents = 3;
    static constexpr bool kStepAllComponents = false;
    static float& Get(Vector3f& v, int i) { return v[i]; }
    static const float& Get(const Vector3f& v, int i) { return v[i]; }
    static constexpr Vector3f Splat(float s) { return Vector3f(s, s, s); }
};

template<>
struct CurveValueTraits<Quaternionf>
{
    static constexpr int kComponents = 4;
    static constexpr bool kStepAllComponents = true;
    static float& Get(Quaternionf& v, int i) { return v[i]; }
    static const float& Get(const Quaternionf& v, int i) { return v[i]; }
    static constexpr Quaternionf Splat(float s) { return Quaternionf(s, s, s, s); }
};

template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;
    int32_t weightedMode; // KeyWeightedMode bits
    T inWeight;
    T outWeight;

    // Time 0 and a zero value; zero slopes, no weights used, default weights.
    KeyframeTpl() : KeyframeTpl(0.0f, CurveValueTraits<T>::Splat(0.0f)) {}
    KeyframeTpl(float inTime, const T& inValue)
        : time(inTime), value(inValue), inSlope(CurveValueTraits<T>::Splat(0.0f)),
          outSlope(CurveValueTraits<T>::Splat(0.0f)), weightedMode(kKeyWeightedNone),
          inWeight(CurveValueTraits<T>::Splat(kDefaultKeyWeight)),
          outWeight(CurveValueTraits<T>::Splat(kDefaultKeyWeight))
    {
    }

    // Field by field (float ==: a NaN field makes keys unequal).
    bool operator==(const KeyframeTpl& o) const
    {
        return time == o.time && value == o.value && inSlope == o.inSlope && outSlope == o.outSlope &&
            weightedMode == o.weightedMode && inWeight == o.inWeight && outWeight == o.outWeight;
    }
    bool operator!=(const KeyframeTpl& o) const { return !(*this == o); }
};

typedef KeyframeTpl<float> Keyframe;
typedef KeyframeTpl<Vector3f> KeyframeVec3;
typedef KeyframeTpl<Quaternionf> KeyframeQuat;

// The layout scripts and stored data see: 7, 17 and 22 four-byte values.
static_assert(sizeof(Keyframe) == 7 * 4, "Keyframe is seven packed four-byte values");
static_assert(sizeof(KeyframeVec3) == 17 * 4, "KeyframeVec3 is 17 packed four-byte values");
static_assert(sizeof(KeyframeQuat) == 22 * 4, "KeyframeQuat is 22 packed four-byte values");

// One cached segment: inside [time, timeEnd) the value is a0 + u (a1 + u (a2 + u a3)) with
// u = t - time. Invalid: index 0 and time +infinity (no t lies in it).
template<class T>
struct CurveCacheTpl
{
    int32_t index = 0; // left key of the cached segment, a search hint for the next one
    float time = __builtin_inff();
    float timeEnd = 0.0f;
    T a3 = CurveValueTraits<T>::Splat(0.0f);
    T a2 = CurveValueTraits<T>::Splat(0.0f);
    T a1 = CurveValueTraits<T>::Splat(0.0f);
    T a0 = CurveValueTraits<T>::Splat(0.0f);

    void Invalidate()
    {
        index = 0;
        time = __builtin_inff();
    }
};

// The cached polynomial at t (t is not checked against the interval).
template<class T>
inline T EvaluateCurveCache(const CurveCacheTpl<T>& cache, float t)
{
    const float u = t - cache.time;
    T result;
    for (int i = 0; i < CurveValueTraits<T>::kComponents; ++i)
    {
        const float a0 = CurveValueTraits<T>::Get(cache.a0, i), a1 = CurveValueTraits<T>::Get(cache.a1, i);
        const float a2 = CurveValueTraits<T>::Get(cache.a2, i), a3 = CurveValueTraits<T>::Get(cache.a3, i);
        CurveValueTraits<T>::Get(result, i) = a0 + u * (a1 + u * (a2 + u * a3));
    }
    return result;
}

// Infinity (wrap) modes as stored in "m_PreInfinity" / "m_PostInfinity".
enum CurveInfinityMode : int32_t
{
    kCurveInfinityPingPong = 0,
    kCurveInfinityRepeat = 1,
    kCurveInfinityClamp = 2,
    kCurveInfinityDefault = 3 // behaves as repeat, evaluated without the cache
};

// The wrap modes scripts pass and read.
enum ScriptWrapMode : int32_t
{
    kScriptWrapDefault = 0,
    kScriptWrapOnce = 1,
    kScriptWrapLoop = 2,
    kScriptWrapPingPong = 4,
    kScriptWrapClampForever = 8
};

// Script wrap mode to stored mode: 0 default, 1 clamp, 2 repeat, 3 clamp, 4 ping-pong,
// anything else clamp.
int32_t CurveInfinityFromScriptWrapMode(int32_t scriptWrapMode);
// Stored mode to script wrap mode: ping-pong 4, repeat 2, clamp 8, default 0, anything
// else 8.
int32_t ScriptWrapModeFromCurveInfinity(int32_t infinityMode);

template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef CurveCacheTpl<T> Cache;
    typedef dynamic_array<Keyframe> KeyframeContainer;

    static constexpr int32_t kDefaultRotationOrder = kOrderDefault;

    // No keys, both caches invalid, both infinity modes clamp, rotation order 4.
    AnimationCurveTpl();

    // ---- evaluation

    // The value at t with the infinity modes applied; no keys give zero, one key its value.
    // Uses `cache` when given, else the curve's own evaluation cache.
    T Evaluate(float t, Cache* cache = nullptr)
    {
        Cache& c = cache != nullptr ? *cache : m_Cache;
        // The cache hit is the common case of playback: kept inline.
        if (c.time <= t && t < c.timeEnd && m_Curve.size() > 1)
            return EvaluateCurveCache(c, t);
        return Evaluate(t, c);
    }
    // As Evaluate but clamped before the first and after the last key whatever the
    // infinity modes say; uses the curve's own clamp cache unless one is given.
    T EvaluateClamp(float t, Cache* cache = nullptr)
    {
        Cache& c = cache != nullptr ? *cache : m_ClampCache;
        if (c.time <= t && t < c.timeEnd && m_Curve.size() > 1)
            return EvaluateCurveCache(c, t);
        return EvaluateClamp(t, c);
    }
    // The value at t with the infinity modes applied, writing no cache (the own cache's
    // index is read as a search hint).
    T EvaluateWithoutCache(float t) const;
    // Evaluate and EvaluateClamp through a cache the caller owns; the curve is only read,
    // so threads that each pass their own cache may share the curve.
    T Evaluate(float t, Cache& cache) const;
    T EvaluateClamp(float t, Cache& cache) const;

    // ---- keys

    // Replaces the keys: keys whose time or value is NaN or infinite are dropped, the rest
    // sorted by time (keys of equal time in no particular order).
    void SetKeys(const Keyframe* keys, size_t count);
    // Inserts a key in time order and returns its index. Returns -1 and changes nothing
    // when a key already has exactly that time, or when the key's time or value is NaN or
    // infinite.
    int AddKey(const Keyframe& key);
    // Erases the keys [first, last).
    void RemoveKeys(int first, int last);
    // Drops keys whose time or value is NaN or infinite.
    void RemoveInvalidKeys();
    // Every key: time x s, slopes / s.
    void ScaleTime(float s);

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
    const KeyframeContainer& GetKeys() const { return m_Curve; }
    // Direct access for editing code; call InvalidateCache after changing keys.
    Keyframe& GetKeyForEditing(int index) { return m_Curve[index]; }
    KeyframeContainer& GetKeysForEditing() { return m_Curve; }

    // (first key time, last key time); (+infinity, -infinity) without keys.
    std::pair<float, float> GetRange() const;

    // ---- wrap modes

    // Script wrap modes in and out (CurveInfinityFromScriptWrapMode and its inverse).
    void SetPreInfinity(int32_t scriptWrapMode);
    void SetPostInfinity(int32_t scriptWrapMode);
    int32_t GetPreInfinity() const { return ScriptWrapModeFromCurveInfinity(m_PreInfinity); }
    int32_t GetPostInfinity() const { return ScriptWrapModeFromCurveInfinity(m_PostInfinity); }
    // Stored modes (CurveInfinityMode), for transfers and curve building code.
    int32_t GetPreInfinityInternal() const { return m_PreInfinity; }
    int32_t GetPostInfinityInternal() const { return m_PostInfinity; }
    void SetPreInfinityInternal(int32_t mode);
    void SetPostInfinityInternal(int32_t mode);
    int32_t GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int32_t order) { m_RotationOrder = order; }

    // ---- segments and caches

    void InvalidateCache();
    // -1 when t <= the first key time or t >= the last; else the index of the last key
    // with time < t, clamped to [0, count - 2].
    int FindInsertSegment(float t) const;
    // The segment holding t: left and right key indices. The hint's index is tried first
    // (up to three keys either way); an index outside the keys counts as no hint.
    void FindSegment(const Cache& hint, float t, int& left, int& right) const;
    // t brought into [first, last] by the infinity modes.
    float WrapTime(float t) const;
    // Fills cache with the polynomial of segment (left, right), shifted by offset in time.
    void CalculateCacheData(Cache& cache, int left, int right, float offset) const;

    // Same keys field by field, same infinity modes and rotation order.
    bool operator==(const AnimationCurveTpl& o) const;
    bool operator!=(const AnimationCurveTpl& o) const { return !(*this == o); }

private:
    bool IsWeightedSegment(int left, int right) const;
    // The value without a segment search: no keys, one key, or a cache hit.
    bool EvaluateTrivially(const Cache& cache, float t, T& value) const;
    T EvaluateFromCacheMiss(float t, Cache& cache) const;
    // The clamped value beyond the keys, cached as a constant: [last, +infinity) after the
    // last key, [t - 1000, first) before the first.
    T CacheEndValue(Cache& cache, float t, bool afterLast) const;

    Cache m_Cache;
    Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;

// ---- segment evaluation, shared with the curve editing code

// The value of the segment (left, right) at t: Bezier when left uses its out weight or
// right its in weight, else Hermite, then the stepped rule.
template<class T>
T EvaluateSegment(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float t);
template<class T>
T HermiteInterpolate(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float t);
template<class T>
T BezierInterpolate(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float t);

// The Bezier parameter u in [0, 1] whose time 3 w0 u (1-u)^2 + 3 x1 u^2 (1-u) + u^3 is s;
// 0 (s < 0.5) or 1 when no root lies in [0, 1].
float SolveBezierParameter(float s, float w0, float x1);

// A side is stepped when left's outSlope or right's inSlope is +infinity: the value stays
// left's. Per component, except that a quaternion steps all four components when any
// component is stepped.
template<class T>
void ApplySteppedValue(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, T& value);
// Stepped components get a derivative of +infinity (per component for every kind).
template<class T>
void ApplySteppedDerivative(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, T& derivative);
// The stepped rule of the cache: a stepped segment is the constant left value.
template<class T>
void ApplySteppedCache(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, CurveCacheTpl<T>& cache);
