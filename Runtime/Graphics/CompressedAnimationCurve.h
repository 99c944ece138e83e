#pragma once
// CompressedAnimationCurve: the compact stored form of a rotation curve (a quaternion curve).
// Key times become deltas in steps of 0.01 (PackedIntVector), each quaternion 32 bits
// (PackedQuatVector), and the tangents 6-bit quantised floats (PackedFloatVector); the
// tangent weights are not kept (they come back as 1/3, unweighted).
//
// A quaternion's 32 bits, least significant first, the bit cursor running on from one
// quaternion to the next:
// | bits | meaning                                                                  |
// |------|--------------------------------------------------------------------------|
// | 0-1  | index of the largest component (0 x, 1 y, 2 z, 3 w)                      |
// | 2    | set when the largest component is negative                               |
// | 3-31 | the other three in index order: 9 bits for index (largest + 1) mod 4,    |
// |      | 10 bits for the other two, each (v + 1) / 2 of its bit range              |
// The largest component is rebuilt as sqrt(1 - sum of the squares of the others).
//
// Stored form: m_Times, m_Values (m_NumItems, m_Data), m_Slopes, m_PreInfinity,
// m_PostInfinity, m_Path. Plain values, any thread.

#include <cstdint>
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Utilities/CoreString.h"

struct PackedQuatVector
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;

    static const char* GetTypeString() { return "PackedQuatVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }
};

struct CompressedAnimationCurve
{
    static constexpr const char* kCorruptError = "Corrupt compressed rotation curve '%s'";

    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;
    core::string m_Path;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
        transfer.Transfer(m_Path, "m_Path");
    }
};

// 32 bits per quaternion; the vector is replaced.
void PackQuaternions(PackedQuatVector& vector, const Quaternionf* quaternions, uint32_t count);
// Writes m_NumItems quaternions; the caller checks that m_Data holds 4 bytes per item.
void UnpackQuaternions(const PackedQuatVector& vector, Quaternionf* quaternions);

// Times are measured from the smallest key time when one is negative, else from 0; the out
// slopes are kept only when some key's differ from its in slopes.
void CompressRotationCurve(CompressedAnimationCurve& compressed, const core::string& path, const AnimationCurveQuat& curve);
// Rebuilds the keys (weighted mode none, weights 1/3) and infinity modes. A record whose
// parts disagree (item counts, bytes shorter than the items, slopes neither 4 nor 8 per key)
// logs kCorruptError with the path and leaves the curve unchanged; returns false then.
bool DecompressRotationCurve(const CompressedAnimationCurve& compressed, core::string& path, AnimationCurveQuat& curve);
