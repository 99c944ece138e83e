#pragma once
// Operations that edit keyframed curves rather than evaluate them: cutting a time range out
// of a curve (splitting the boundary segments exactly, with or without weighted tangents),
// moving a key, closing a curve into a loop, smoothing or linearising tangents, keeping
// quaternion keys on one hemisphere, and replacing weighted segments by densely sampled
// plain keys. Each works on the three curve kinds of AnimationCurve.h; they run on the
// caller's thread on curves the caller owns, and every edit invalidates the curve's caches.

#include "Runtime/Math/AnimationCurve.h"

// At least one key, and the first and last key times are finite.
template<class T>
bool CurveIsValid(const AnimationCurveTpl<T>& curve);

// The key nearest to time (ties go to the earlier key); count - 1 when every key lies
// before time. The curve must have keys.
template<class T>
int FindNearestKeyIndex(const AnimationCurveTpl<T>& curve, float time);

// out = a key at time x on the plain (unweighted) segment (left, right) carrying the
// segment's value and slope there. Outside the segment out takes the nearer key's value
// with zero slopes. A stepped segment gives left's value and slope +infinity; a segment no
// longer than 1.7453293e-7 gives slope 5729578.
template<class T>
void SplitSegment(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, KeyframeTpl<T>& out, float x);

// As SplitSegment for a weighted segment: out is the new key (both weights used), and
// leftOut / rightOut are left and right with the out and in weights of the two halves.
template<class T>
void SplitWeightedSegment(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, KeyframeTpl<T>& out,
    KeyframeTpl<T>& leftOut, KeyframeTpl<T>& rightOut, float x);

// dst = the part of src between begin and end (clamped to src's key range), the boundary
// segments split exactly, with every time reduced by begin. False, dst untouched, when src
// is not valid or the clamped range is 0.001 long or shorter; otherwise whether dst is
// valid.
template<class T>
bool CopyCurveRange(const AnimationCurveTpl<T>& src, AnimationCurveTpl<T>& dst, float begin, float end);

// Moves key `index` (checked by the caller) to key.time with key's fields and returns its
// new index. A time within 1e-5 of a neighbouring key keeps the old time. When the key
// cannot be inserted (a key already has exactly that time) the key is put back as it was
// and -1 is returned.
int MoveKeyImpl(AnimationCurve& curve, int index, const Keyframe& key);

// Key index's slopes become a blend of the slopes to its neighbours (weight -1 follows the
// next key, 1 the previous one, 0 their mean). The first key's previous neighbour is the
// second-last key and the last key's next neighbour is key 1, so that a closed loop stays
// smooth. No effect with fewer than 2 keys.
template<class T>
void SmoothKeyTangents(AnimationCurveTpl<T>& curve, int index, float weight);

// Adds a key at loopEndTime repeating key 0's value and smooths both ends. Only for a
// valid curve.
template<class T>
void CloseCurveLoop(AnimationCurveTpl<T>& curve, float loopEndTime);

// Negates the last key when it lies on the other hemisphere from the one before it (a
// negative four-component dot product), then smooths its tangents. Needs 2 keys.
void AlignLastQuaternionKey(AnimationCurveQuat& curve);

// Key index's out slope and key index + 1's in slope become the segment's straight-line
// slope. Keys at one time give a non-finite slope.
template<class T>
void SetLinearSegmentTangents(AnimationCurveTpl<T>& curve, int index);
// SetLinearSegmentTangents for every segment in order.
void SetLinearTangents(AnimationCurve& curve);

// Two or more keys and any key using a weight.
template<class T>
bool HasWeightedKeys(const AnimationCurveTpl<T>& curve);

// dst = src with each weighted segment replaced by keys sampled at sampleRate per second
// joined by straight lines. False, dst untouched, when src has fewer than 2 keys or no
// weighted segment.
template<class T>
bool ResampleWeightedSegments(const AnimationCurveTpl<T>& src, AnimationCurveTpl<T>& dst, float sampleRate);
