#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/CompressedAnimationCurve.h"
#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "Runtime/Testing/LogCapture.h"

namespace CompressedAnimationCurveTestsDetail
{
#include "Runtime/Graphics/Mesh/Tests/fixtures/PackedBitVectors.inc"

uint32_t Bits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

AnimationCurveQuat MakeCurve(const std::vector<float>& times, bool sameSlopes)
{
    AnimationCurveQuat curve;
    auto& keys = curve.GetKeysForEditing();
    for (size_t i = 0; i < times.size(); ++i)
    {
        KeyframeQuat key(times[i], Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
        key.inSlope = Quaternionf(0.5f, -0.5f, 1.0f, 0.0f);
        key.outSlope = sameSlopes ? key.inSlope : Quaternionf(-1.0f, 0.25f, 0.0f, 0.5f);
        key.weightedMode = kKeyWeightedBoth;
        keys.push_back(key);
    }
    curve.SetPreInfinityInternal(2);
    curve.SetPostInfinityInternal(4);
    curve.InvalidateCache();
    return curve;
}

std::vector<uint32_t> Deltas(const CompressedAnimationCurve& compressed)
{
    std::vector<uint32_t> out(compressed.m_Times.m_NumItems);
    PackedBitVector::UnpackInts(compressed.m_Times, out.data());
    return out;
}

TEST(CompressedRotationCurve, TimesAreStoredAsHundredthDeltasFromTheEarliestNegativeTime)
{
    struct Case
    {
        std::vector<float> times;
        std::vector<uint32_t> deltas;
        std::vector<float> back;
    };
    const Case cases[] = {{{0.0f, 0.5f, 1.25f}, {0, 50, 75}, {0.0f, 0.5f, 1.25f}}, {{-1.0f, 0.0f}, {0, 100}, {0.0f, 1.0f}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.times.size());
        CompressedAnimationCurve compressed;
        CompressRotationCurve(compressed, "Hips/Spine", MakeCurve(c.times, true));
        EXPECT_EQ(c.deltas, Deltas(compressed));
        AnimationCurveQuat back;
        core::string path;
        ASSERT_TRUE(DecompressRotationCurve(compressed, path, back));
        EXPECT_STREQ("Hips/Spine", path.c_str());
        ASSERT_EQ(int(c.back.size()), back.GetKeyCount());
        for (size_t i = 0; i < c.back.size(); ++i)
            EXPECT_EQ(c.back[i], back.GetKey(int(i)).time);
        EXPECT_EQ(2, back.GetPreInfinityInternal());
        EXPECT_EQ(4, back.GetPostInfinityInternal());
    }
}

TEST(CompressedRotationCurve, OutSlopesAreKeptOnlyWhenTheyDiffer)
{
    for (bool same : {true, false})
    {
        SCOPED_TRACE(same);
        const AnimationCurveQuat curve = MakeCurve({0.0f, 1.0f, 2.0f}, same);
        CompressedAnimationCurve compressed;
        CompressRotationCurve(compressed, "", curve);
        EXPECT_EQ(same ? 12u : 24u, compressed.m_Slopes.m_NumItems);
        EXPECT_EQ(6u, compressed.m_Slopes.m_BitSize);
        AnimationCurveQuat back;
        core::string path;
        ASSERT_TRUE(DecompressRotationCurve(compressed, path, back));
        const float step = compressed.m_Slopes.m_Range / 63.0f;
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 4; ++c)
            {
                EXPECT_NEAR(curve.GetKey(k).inSlope[c], back.GetKey(k).inSlope[c], step);
                EXPECT_NEAR(curve.GetKey(k).outSlope[c], back.GetKey(k).outSlope[c], step);
                // The weights are not stored: every key comes back unweighted at 1/3.
                EXPECT_EQ(0x3EAAAAABu, Bits(back.GetKey(k).inWeight[c]));
                EXPECT_EQ(0x3EAAAAABu, Bits(back.GetKey(k).outWeight[c]));
            }
        EXPECT_EQ(kKeyWeightedNone, back.GetKey(0).weightedMode);
        if (same)
            EXPECT_EQ(back.GetKey(1).inSlope, back.GetKey(1).outSlope);
    }
}

TEST(CompressedRotationCurve, TheIdentityPacksWithHeader3)
{
    const Quaternionf identity = Quaternionf::identity();
    PackedQuatVector packed;
    PackQuaternions(packed, &identity, 1);
    ASSERT_EQ(4u, packed.m_Data.size());
    EXPECT_EQ(3u, packed.m_Data[0] & 7u);
    Quaternionf back;
    UnpackQuaternions(packed, &back);
    EXPECT_NEAR(0.0f, back.x, 2.0f / 511);
    EXPECT_NEAR(0.0f, back.y, 2.0f / 1023);
    EXPECT_NEAR(0.0f, back.z, 2.0f / 1023);
    EXPECT_NEAR(1.0f, back.w, 1e-5f);
}

// Reference results of tools/fixtures/make_packed_bit_vectors.py.
TEST(CompressedRotationCurve, QuaternionsMatchTheReferenceLayoutBitForBit)
{
    constexpr uint32_t count = sizeof(kQuaternionInput) / 16;
    std::vector<Quaternionf> input(count);
    std::memcpy(input.data(), kQuaternionInput, sizeof(kQuaternionInput));
    PackedQuatVector packed;
    PackQuaternions(packed, input.data(), count);
    EXPECT_EQ(std::vector<uint8_t>(std::begin(kQuaternionPacked), std::end(kQuaternionPacked)),
        std::vector<uint8_t>(packed.m_Data.begin(), packed.m_Data.end()));
    std::vector<Quaternionf> back(count);
    UnpackQuaternions(packed, back.data());
    std::vector<Quaternionf> expected(count);
    std::memcpy(expected.data(), kQuaternionDecoded, sizeof(kQuaternionDecoded));
    for (uint32_t i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR(expected[i][c], back[i][c], 1e-6f) << i;
            // Within one quantisation step of the input (the rebuilt component a little more).
            EXPECT_NEAR(input[i][c], back[i][c], 2.0f / 511 * 2) << i;
        }
}

// After quantisation the three stored components can exceed length 1: the rebuilt one was NaN.
TEST(CompressedRotationCurve, RebuiltComponentIsNeverNaN)
{
    const Quaternionf q(0.5f, 0.5f, 0.5f, 0.5f);
    PackedQuatVector packed;
    PackQuaternions(packed, &q, 1);
    // Push the three stored components to their largest values.
    packed.m_Data[0] |= 0xF8;
    packed.m_Data[1] = packed.m_Data[2] = packed.m_Data[3] = 0xFF;
    Quaternionf back;
    UnpackQuaternions(packed, &back);
    EXPECT_FALSE(std::isnan(back.x));
    EXPECT_EQ(0.0f, back[int(packed.m_Data[0] & 3)]);
}

// Stored curves were trusted: value bytes shorter than the keys were read past their end.
TEST(CompressedRotationCurve, InconsistentRecordsAreRefused)
{
    CompressedAnimationCurve good;
    CompressRotationCurve(good, "Arm", MakeCurve({0.0f, 1.0f}, false));
    struct Case
    {
        const char* name;
        void (*damage)(CompressedAnimationCurve&);
    };
    const Case cases[] = {
        {"short values", [](CompressedAnimationCurve& c) { c.m_Values.m_Data.resize_uninitialized(7); }},
        {"value count", [](CompressedAnimationCurve& c) { c.m_Values.m_NumItems = 3; }},
        {"slope count", [](CompressedAnimationCurve& c) { c.m_Slopes.m_NumItems = 5; }},
        {"short times", [](CompressedAnimationCurve& c) { c.m_Times.m_Data.clear(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CompressedAnimationCurve bad = good;
        c.damage(bad);
        AnimationCurveQuat curve = MakeCurve({5.0f}, true);
        core::string path = "kept";
        LogCapture log;
        EXPECT_FALSE(DecompressRotationCurve(bad, path, curve));
        EXPECT_EQ(1, log.CountContaining("Corrupt compressed rotation curve 'Arm'"));
        EXPECT_EQ(1, curve.GetKeyCount());
        EXPECT_STREQ("kept", path.c_str());
    }
}
}
