#pragma once
// LightProbes: the asset with a scene's baked light probes: their positions, the
// tetrahedralization through which any point finds its surrounding probes
// (LightProbeData::FindTetrahedron), the baked L2 spherical-harmonics record of every probe,
// and per-probe occlusion of up to four shadow-mask lights. Probes are grouped in probe sets
// named by a Hash128. The GI runtime may attach real-time records (not stored).
//
// Invariants every reader relies on, checked when the asset is loaded: tetrahedron indices
// name probes (outer cells: a hull ray too), neighbours name tetrahedra, probe sets lie
// within the positions, one coefficient and one occlusion record per position, and the
// non-tetrahedralized set map is in hash order and names existing sets. Data that breaks
// one is refused with one error: the tetrahedralization, the probe sets and the map are
// dropped, so no look-up leaves the arrays.
//
// Stored form (after the NamedObject fields):
//   m_Data "LightProbeData" {
//     m_Tetrahedralization "ProbeSetTetrahedralization" {
//       m_Tetrahedra vector of "Tetrahedron" {indices[0..3], neighbors[0..3] int,
//         matrix "Matrix3x4f" {e00 .. e23, row by row}},
//       m_HullRays vector of Vector3f},
//     m_ProbeSets vector of "ProbeSetIndex" {m_Hash Hash128, m_Offset, m_Size int},
//     m_Positions vector of Vector3f,
//     m_NonTetrahedralizedProbeSetIndexMap map of pair {first Hash128, second int}}
//   m_BakedCoefficients vector of SphericalHarmonicsL2
//   m_BakedLightOcclusion vector of "LightProbeOcclusion" {m_ProbeOcclusionLightIndex,
//     m_Occlusion, m_OcclusionMaskChannel: "staticvector" of 4 int, float, SInt8}
// Every transfer ends by calling the lightProbesChanged callbacks. Main thread; render jobs
// read the arrays, and SetRealtimeCoefficients waits for the device before swapping.

#include <cstdint>
#include <utility>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Camera/LightingTransfer.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

// A 3 x 4 matrix held column by column: row r, column c is element c * 3 + r.
struct Matrix3x4f
{
    float m_Data[12] = {};

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    float Get(int row, int column) const { return m_Data[column * 3 + row]; }

    static const char* GetTypeString() { return "Matrix3x4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Inner tetrahedron: four probe indices, neighbours across the faces opposite them, and the
// inverse of the edge matrix. Outer cell: indices[3] negative (-1 cubic, other values
// quadratic), indices[0..2] a hull triangle, neighbors[3] the tetrahedron behind it, and
// the matrix the polynomial coefficients of the ray parameter.
struct Tetrahedron
{
    int32_t indices[4] = {};
    int32_t neighbors[4] = {};
    Matrix3x4f matrix;

    static const char* GetTypeString() { return "Tetrahedron"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ProbeSetTetrahedralization
{
    dynamic_array<Tetrahedron> m_Tetrahedra{kMemGI};
    dynamic_array<Vector3f> m_HullRays{kMemGI}; // per probe

    static const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ProbeSetIndex
{
    Hash128 m_Hash;
    int32_t m_Offset = 0;
    int32_t m_Size = 0;

    static const char* GetTypeString() { return "ProbeSetIndex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Hash-ordered (hash, probe set) pairs: LightProbeData::BuildProbeSetMap.
typedef dynamic_array<std::pair<Hash128, ProbeSetIndex>> ProbeSetMap;
// m_Offset of the entry with that hash, or -1.
int32_t FindProbeSetOffset(const ProbeSetMap& map, const Hash128& hash);

class LightProbeData
{
public:
    static constexpr const char* kRefusedDataError =
        "Light probe data indexes outside its arrays or is out of order; its tetrahedralization and probe sets are not used.";

    ProbeSetTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets{kMemGI};
    dynamic_array<Vector3f> m_Positions{kMemGI};
    // Sorted by hash: index into m_ProbeSets of each set that is not tetrahedralized.
    dynamic_array<std::pair<Hash128, int32_t>> m_NonTetrahedralizedProbeSetIndexMap{kMemGI};

    size_t GetNumProbes() const { return m_Positions.size(); }
    size_t GetNumTetrahedra() const { return m_Tetrahedralization.m_Tetrahedra.size(); }

    // The walk from the hint (reset to 0 when outside 0..count-1) to the tetrahedron or outer
    // cell that holds the point, at most one step per tetrahedron. Weights: barycentric for
    // inner tetrahedra, (b0, b1, b2, 0) for outer cells; the hint ends at the last
    // tetrahedron tested. With no tetrahedra the weights are not touched.
    void FindTetrahedron(const Vector3f& point, int32_t& hint, float weights[4]) const;
    // Fills map with one (hash, set) entry per probe set, in hash order.
    void BuildProbeSetMap(ProbeSetMap& map) const;
    // (offset, size) of the non-tetrahedralized set with that hash, (-1, 0) when none.
    std::pair<int32_t, int32_t> GetNonTetrahedralizedProbeSetRange(const Hash128& hash) const;

    // Whether indices, neighbours, probe sets and the map stay inside the arrays and the map
    // is in hash order (coefficientCount and occlusionCount: the per-probe records).
    bool IsConsistent(size_t coefficientCount, size_t occlusionCount) const;
    // Drops the tetrahedralization, the probe sets and the map.
    void DropIndexing();

    static const char* GetTypeString() { return "LightProbeData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void ComputeInnerWeights(const Tetrahedron& t, const Vector3f& p, float w[4]) const;
    void ComputeOuterWeights(const Tetrahedron& t, const Vector3f& p, float w[4]) const;
};

// Outer-cell helpers, exposed for their tests.
namespace LightProbeInterpolation
{
// The ray parameter of an outer cell: the cubic t³ + A t² + B t + C (in double precision,
// rounded to float) or the quadratic A t² + B t + C.
float SolveCubic(float a, float b, float c);
float SolveQuadratic(float a, float b, float c);
// Barycentric coordinates of p in the triangle q0 q1 q2, projected along the normal's
// largest axis.
void TriangleBarycentrics(const Vector3f& q0, const Vector3f& q1, const Vector3f& q2, const Vector3f& p, float b[3]);
}

// Occlusion of up to four shadow-mask lights; empty entries hold (-1, 1.0, -1).
struct LightProbeOcclusion
{
    static constexpr int kEntryCount = 4;
    int32_t m_ProbeOcclusionLightIndex[kEntryCount] = {-1, -1, -1, -1};
    float m_Occlusion[kEntryCount] = {1.0f, 1.0f, 1.0f, 1.0f};
    int8_t m_OcclusionMaskChannel[kEntryCount] = {-1, -1, -1, -1};

    static const char* GetTypeString() { return "LightProbeOcclusion"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class LightProbes final : public NamedObject
{
    KELVO_DECLARE_OBJECT(LightProbes, NamedObject)
public:
    LightProbes(MemLabelId label, CreationMode mode);

    LightProbeData m_Data;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients{kMemGI};
    dynamic_array<LightProbeOcclusion> m_BakedLightOcclusion{kMemGI};

    size_t GetNumProbes() const { return m_Data.GetNumProbes(); }
    std::pair<int32_t, int32_t> GetNonTetrahedralizedProbeSetRange(const Hash128& hash) const
    {
        return m_Data.GetNonTetrahedralizedProbeSetRange(hash);
    }

    // Attaches the GI runtime's records: accepted when count equals the probe count (the
    // device's jobs are waited for, then lightProbesChanged is told), ignored otherwise;
    // null always detaches. Not owned.
    void SetRealtimeCoefficients(const SphericalHarmonicsL2* coefficients, size_t count);
    const SphericalHarmonicsL2* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }

protected:
    ~LightProbes() override = default;

private:
    const SphericalHarmonicsL2* m_RealtimeCoefficients = nullptr; // owner: the GI runtime
};

// The lightmap settings' light probes when lightmap settings exist, else null.
LightProbes* GetLightProbes();
