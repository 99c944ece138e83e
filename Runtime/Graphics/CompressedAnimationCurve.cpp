#include "Runtime/Graphics/CompressedAnimationCurve.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "Runtime/Logging/LogAssert.h"

namespace CompressedAnimationCurveFile
{
constexpr float kTimeStep = 0.01f;
constexpr float kStepsPerSecond = 100.0f;
constexpr uint32_t kSlopeBits = 6;

uint32_t ComponentBits(int index, int largest)
{
    return index == (largest + 1) % 4 ? 9u : 10u;
}

// Whole time steps since the origin; NaN and negative give 0, huge values the largest.
uint32_t TimeSteps(float seconds)
{
    const float steps = seconds * kStepsPerSecond;
    if (!(steps >= 0.0f))
        return 0;
    if (steps >= 4294967040.0f)
        return UINT32_MAX;
    return uint32_t(steps);
}

int LargestComponent(const Quaternionf& q)
{
    const float ax = std::fabs(q.x), ay = std::fabs(q.y), az = std::fabs(q.z), aw = std::fabs(q.w);
    if (aw > ax && aw > ay && aw > az)
        return 3;
    if (az > ax && az > ay)
        return 2;
    if (ay > ax)
        return 1;
    return 0;
}

bool SlopesFollowKeys(uint32_t slopes, uint32_t keys)
{
    return uint64_t(slopes) == uint64_t(keys) * 4 || uint64_t(slopes) == uint64_t(keys) * 8;
}
}

void PackQuaternions(PackedQuatVector& vector, const Quaternionf* quaternions, uint32_t count)
{
    using namespace CompressedAnimationCurveFile;
    vector.m_NumItems = count;
    vector.m_Data.clear();
    vector.m_Data.resize_initialized(size_t(count) * 4, 0);
    uint64_t bit = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Quaternionf& q = quaternions[i];
        const int largest = LargestComponent(q);
        PackedBitVector::WriteBits(vector.m_Data.data(), bit, 3, uint32_t(largest) | (q[largest] < 0.0f ? 4u : 0u));
        bit += 3;
        for (int c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            const uint32_t size = ComponentBits(c, largest);
            float unit = (q[c] + 1.0f) * 0.5f;
            // Written so that NaN lands on 0.
            unit = !(unit >= 0.0f) ? 0.0f : std::min(unit, 1.0f);
            PackedBitVector::WriteBits(vector.m_Data.data(), bit, size, uint32_t(unit * float((1u << size) - 1)));
            bit += size;
        }
    }
}

void UnpackQuaternions(const PackedQuatVector& vector, Quaternionf* quaternions)
{
    using namespace CompressedAnimationCurveFile;
    uint64_t bit = 0;
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
    {
        const uint32_t header = PackedBitVector::ReadBits(vector.m_Data.data(), bit, 3);
        bit += 3;
        const int largest = int(header & 3);
        Quaternionf q;
        float sum = 0.0f;
        for (int c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            const uint32_t size = ComponentBits(c, largest);
            const float v = float(PackedBitVector::ReadBits(vector.m_Data.data(), bit, size)) / (float((1u << size) - 1) / 2.0f) - 1.0f;
            bit += size;
            q[c] = v;
            sum += v * v;
        }
        // Quantisation can push the other three past length 1.
        const float big = std::sqrt(std::max(1.0f - sum, 0.0f));
        q[largest] = (header & 4) != 0 ? -big : big;
        quaternions[i] = q;
    }
}

void CompressRotationCurve(CompressedAnimationCurve& compressed, const core::string& path, const AnimationCurveQuat& curve)
{
    using namespace CompressedAnimationCurveFile;
    const uint32_t n = uint32_t(curve.GetKeyCount());
    float origin = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        origin = std::min(origin, curve.GetKey(int(i)).time);
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    deltas.resize_uninitialized(n);
    values.resize_uninitialized(n);
    slopes.resize_uninitialized(size_t(n) * 8);
    uint32_t previous = 0;
    bool sameSlopes = true;
    for (uint32_t i = 0; i < n; ++i)
    {
        const KeyframeQuat& key = curve.GetKey(int(i));
        const uint32_t steps = TimeSteps(key.time - origin);
        deltas[i] = steps - previous;
        previous = steps;
        values[i] = key.value;
        for (int c = 0; c < 4; ++c)
        {
            slopes[size_t(i) * 4 + size_t(c)] = key.inSlope[c];
            slopes[size_t(n + i) * 4 + size_t(c)] = key.outSlope[c];
        }
        sameSlopes = sameSlopes && key.inSlope == key.outSlope;
    }
    PackedBitVector::PackInts(compressed.m_Times, deltas.data(), n);
    PackQuaternions(compressed.m_Values, values.data(), n);
    PackedBitVector::PackFloats(compressed.m_Slopes, slopes.data(), 1, 4, sameSlopes ? n * 4 : n * 8, kSlopeBits, false);
    compressed.m_PreInfinity = curve.GetPreInfinityInternal();
    compressed.m_PostInfinity = curve.GetPostInfinityInternal();
    compressed.m_Path = path;
}

bool DecompressRotationCurve(const CompressedAnimationCurve& compressed, core::string& path, AnimationCurveQuat& curve)
{
    using namespace CompressedAnimationCurveFile;
    const uint32_t n = compressed.m_Times.m_NumItems;
    const bool consistent = PackedBitVector::IsConsistent(compressed.m_Times)
        && PackedBitVector::IsConsistent(compressed.m_Slopes) && compressed.m_Values.m_NumItems == n
        && compressed.m_Values.m_Data.size() >= uint64_t(n) * 4 && SlopesFollowKeys(compressed.m_Slopes.m_NumItems, n);
    if (!consistent)
    {
        ErrorStringMsg(CompressedAnimationCurve::kCorruptError, compressed.m_Path.c_str());
        return false;
    }
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    deltas.resize_uninitialized(n);
    values.resize_uninitialized(n);
    slopes.resize_uninitialized(compressed.m_Slopes.m_NumItems);
    PackedBitVector::UnpackInts(compressed.m_Times, deltas.data());
    UnpackQuaternions(compressed.m_Values, values.data());
    PackedBitVector::UnpackFloats(compressed.m_Slopes, slopes.data(), 1, 4, 0, -1);
    const bool separateOut = uint64_t(slopes.size()) == uint64_t(n) * 8;
    auto& keys = curve.GetKeysForEditing();
    keys.clear();
    keys.resize_initialized(n, KeyframeQuat());
    uint32_t steps = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        KeyframeQuat& key = keys[i];
        steps += deltas[i];
        key.time = float(steps) * kTimeStep;
        key.value = values[i];
        const size_t out = separateOut ? size_t(n + i) * 4 : size_t(i) * 4;
        for (int c = 0; c < 4; ++c)
        {
            key.inSlope[c] = slopes[size_t(i) * 4 + size_t(c)];
            key.outSlope[c] = slopes[out + size_t(c)];
        }
        key.weightedMode = kKeyWeightedNone;
        key.inWeight = Quaternionf(kDefaultKeyWeight, kDefaultKeyWeight, kDefaultKeyWeight, kDefaultKeyWeight);
        key.outWeight = key.inWeight;
    }
    curve.SetPreInfinityInternal(compressed.m_PreInfinity);
    curve.SetPostInfinityInternal(compressed.m_PostInfinity);
    curve.InvalidateCache();
    path = compressed.m_Path;
    return true;
}
