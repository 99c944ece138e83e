#include "Runtime/Camera/LightProbes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/IdentifierTransfer.h"
#include "serialize/MapTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

// A fixed array of four stored as "staticvector": a count and that many elements. Reading
// keeps the first four stored elements (the rest are read past) and leaves the others at
// their empty value; writing stores all four.
template<class T>
struct StaticVector4Transfer
{
    T (&values)[4];
    T empty;
};

template<class T>
struct SerializeTraits<StaticVector4Transfer<T>>
{
    typedef T value_type;
    static const char* GetTypeString(const StaticVector4Transfer<T>* = nullptr) { return "staticvector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = true;
    static constexpr bool kMightContainReferences = false;
    static constexpr int32_t kMinimumByteSize = 4;

    template<class TransferFunction>
    static void Transfer(StaticVector4Transfer<T>& data, TransferFunction& transfer)
    {
        dynamic_array<T> stored(kMemTempAlloc);
        if constexpr (!TransferFunction::IsReading())
            stored.assign(data.values, data.values + 4);
        transfer.TransferSTLStyleArray(stored, kNoTransferMetaFlags);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            for (size_t i = 0; i < 4; ++i)
                data.values[i] = i < stored.size() ? stored[i] : data.empty;
        }
    }
};

namespace LightProbesDetail
{
bool ProbeIndexValid(int32_t index, size_t count)
{
    return index >= 0 && static_cast<size_t>(index) < count;
}

bool AllNonNegative(const float w[4])
{
    // A NaN compares false and so counts as negative.
    return w[0] >= 0.0f && w[1] >= 0.0f && w[2] >= 0.0f && w[3] >= 0.0f;
}

int NextFace(const float w[4])
{
    if (w[0] < w[1] && w[0] < w[2] && w[0] < w[3])
        return 0;
    if (w[1] < w[2] && w[1] < w[3])
        return 1;
    if (w[2] < w[3])
        return 2;
    return 3;
}

float Area2D(float au, float av, float bu, float bv, float cu, float cv)
{
    return (au - bu) * (bv - cv) - (bu - cu) * (av - bv);
}
}

// ---- records -----------------------------------------------------------------------------

template<class TransferFunction>
void Matrix3x4f::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[12] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23"};
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 4; ++column)
            transfer.Transfer(Get(row, column), kNames[row * 4 + column]);
    }
}

template<class TransferFunction>
void Tetrahedron::Transfer(TransferFunction& transfer)
{
    static const char* const kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static const char* const kNeighborNames[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndexNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighborNames[i]);
    transfer.Transfer(matrix, "matrix");
}

template<class TransferFunction>
void ProbeSetTetrahedralization::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
    transfer.Transfer(m_HullRays, "m_HullRays");
}

template<class TransferFunction>
void ProbeSetIndex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Hash, "m_Hash");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Size, "m_Size");
}

template<class TransferFunction>
void LightProbeOcclusion::Transfer(TransferFunction& transfer)
{
    StaticVector4Transfer<int32_t> indices{m_ProbeOcclusionLightIndex, -1};
    StaticVector4Transfer<float> occlusion{m_Occlusion, 1.0f};
    StaticVector4Transfer<int8_t> channels{m_OcclusionMaskChannel, -1};
    transfer.Transfer(indices, "m_ProbeOcclusionLightIndex");
    transfer.Transfer(occlusion, "m_Occlusion");
    transfer.Transfer(channels, "m_OcclusionMaskChannel");
}

// A stored (hash, index) pair of the non-tetrahedralized set map.
struct StoredProbeSetPair
{
    Hash128 first;
    int32_t second = 0;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

template<class TransferFunction>
void LightProbeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedralization, "m_Tetrahedralization");
    transfer.Transfer(m_ProbeSets, "m_ProbeSets");
    transfer.Transfer(m_Positions, "m_Positions");
    dynamic_array<StoredProbeSetPair> pairs(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
    {
        for (const auto& entry : m_NonTetrahedralizedProbeSetIndexMap)
            pairs.push_back(StoredProbeSetPair{entry.first, entry.second});
    }
    MapTransfer<StoredProbeSetPair> map{pairs};
    transfer.Transfer(map, "m_NonTetrahedralizedProbeSetIndexMap");
    if constexpr (TransferFunction::IsReading())
    {
        if (TransferDidRead(transfer))
        {
            m_NonTetrahedralizedProbeSetIndexMap.clear();
            for (const StoredProbeSetPair& pair : pairs)
                m_NonTetrahedralizedProbeSetIndexMap.push_back(std::make_pair(pair.first, pair.second));
        }
    }
}

// ---- probe-set look-ups ------------------------------------------------------------------

int32_t FindProbeSetOffset(const ProbeSetMap& map, const Hash128& hash)
{
    auto found = std::lower_bound(map.begin(), map.end(), hash,
        [](const std::pair<Hash128, ProbeSetIndex>& entry, const Hash128& key) { return entry.first < key; });
    return found != map.end() && found->first == hash ? found->second.m_Offset : -1;
}

void LightProbeData::BuildProbeSetMap(ProbeSetMap& map) const
{
    map.clear();
    for (const ProbeSetIndex& set : m_ProbeSets)
        map.push_back(std::make_pair(set.m_Hash, set));
    std::sort(map.begin(), map.end(),
        [](const std::pair<Hash128, ProbeSetIndex>& a, const std::pair<Hash128, ProbeSetIndex>& b) { return a.first < b.first; });
}

std::pair<int32_t, int32_t> LightProbeData::GetNonTetrahedralizedProbeSetRange(const Hash128& hash) const
{
    const auto& map = m_NonTetrahedralizedProbeSetIndexMap;
    auto found = std::lower_bound(map.begin(), map.end(), hash,
        [](const std::pair<Hash128, int32_t>& entry, const Hash128& key) { return entry.first < key; });
    if (found == map.end() || found->first != hash)
        return std::make_pair(-1, 0);
    const ProbeSetIndex& set = m_ProbeSets[static_cast<size_t>(found->second)];
    return std::make_pair(set.m_Offset, set.m_Size);
}

// ---- consistency -------------------------------------------------------------------------

bool LightProbeData::IsConsistent(size_t coefficientCount, size_t occlusionCount) const
{
    using LightProbesDetail::ProbeIndexValid;
    const size_t probes = m_Positions.size();
    if (coefficientCount != probes || occlusionCount != probes)
        return false;
    const size_t rays = m_Tetrahedralization.m_HullRays.size();
    const size_t tetrahedra = m_Tetrahedralization.m_Tetrahedra.size();
    for (const Tetrahedron& t : m_Tetrahedralization.m_Tetrahedra)
    {
        const bool outer = t.indices[3] < 0;
        for (int i = 0; i < (outer ? 3 : 4); ++i)
        {
            if (!ProbeIndexValid(t.indices[i], probes) || (outer && !ProbeIndexValid(t.indices[i], rays)))
                return false;
        }
        for (int i = 0; i < 4; ++i)
        {
            if (!ProbeIndexValid(t.neighbors[i], tetrahedra))
                return false;
        }
    }
    for (const ProbeSetIndex& set : m_ProbeSets)
    {
        if (set.m_Offset < 0 || set.m_Size < 0 || static_cast<int64_t>(set.m_Offset) + set.m_Size > static_cast<int64_t>(probes))
            return false;
    }
    const auto& map = m_NonTetrahedralizedProbeSetIndexMap;
    for (size_t i = 0; i < map.size(); ++i)
    {
        if (!ProbeIndexValid(map[i].second, m_ProbeSets.size()) || (i > 0 && map[i].first < map[i - 1].first))
            return false;
    }
    return true;
}

void LightProbeData::DropIndexing()
{
    m_Tetrahedralization.m_Tetrahedra.clear();
    m_Tetrahedralization.m_HullRays.clear();
    m_ProbeSets.clear();
    m_NonTetrahedralizedProbeSetIndexMap.clear();
}

// ---- the walk ----------------------------------------------------------------------------

void LightProbeData::ComputeInnerWeights(const Tetrahedron& t, const Vector3f& p, float w[4]) const
{
    const Vector3f d = p - m_Positions[static_cast<size_t>(t.indices[3])];
    const Matrix3x4f& m = t.matrix;
    w[0] = m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
    w[1] = m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    w[2] = m.Get(2, 0) * d.x + m.Get(2, 1) * d.y + m.Get(2, 2) * d.z;
    w[3] = 1.0f - w[0] - w[1] - w[2];
}

void LightProbeData::ComputeOuterWeights(const Tetrahedron& t, const Vector3f& p, float w[4]) const
{
    using namespace LightProbeInterpolation;
    const Vector3f h0 = m_Positions[static_cast<size_t>(t.indices[0])];
    const Vector3f h1 = m_Positions[static_cast<size_t>(t.indices[1])];
    const Vector3f h2 = m_Positions[static_cast<size_t>(t.indices[2])];
    if (Dot(p - h0, Cross(h2 - h0, h1 - h0)) < 0.0f)
    {
        // Inside the hull: the most negative weight leads back through neighbors[3].
        w[0] = w[1] = w[2] = 0.0f;
        w[3] = -1.0f;
        return;
    }
    const Matrix3x4f& m = t.matrix;
    float coefficients[3];
    for (int row = 0; row < 3; ++row)
        coefficients[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
    const float param = t.indices[3] == -1 ? SolveCubic(coefficients[0], coefficients[1], coefficients[2])
                                           : SolveQuadratic(coefficients[0], coefficients[1], coefficients[2]);
    const dynamic_array<Vector3f>& rays = m_Tetrahedralization.m_HullRays;
    const Vector3f q0 = h0 + rays[static_cast<size_t>(t.indices[0])] * param;
    const Vector3f q1 = h1 + rays[static_cast<size_t>(t.indices[1])] * param;
    const Vector3f q2 = h2 + rays[static_cast<size_t>(t.indices[2])] * param;
    TriangleBarycentrics(q0, q1, q2, p, w);
    w[3] = 0.0f;
}

void LightProbeData::FindTetrahedron(const Vector3f& point, int32_t& hint, float weights[4]) const
{
    using namespace LightProbesDetail;
    const dynamic_array<Tetrahedron>& tetrahedra = m_Tetrahedralization.m_Tetrahedra;
    const int32_t count = static_cast<int32_t>(tetrahedra.size());
    if (hint < 0 || hint >= count)
        hint = 0;
    if (count < 1)
        return;
    int32_t oneStepBack = -1;
    int32_t twoStepsBack = -1;
    for (int32_t step = 0; step < count; ++step)
    {
        const int32_t current = hint;
        const Tetrahedron& t = tetrahedra[static_cast<size_t>(current)];
        if (t.indices[3] < 0)
            ComputeOuterWeights(t, point, weights);
        else
            ComputeInnerWeights(t, point, weights);
        if (AllNonNegative(weights) || current == twoStepsBack)
            return;
        hint = t.neighbors[NextFace(weights)];
        twoStepsBack = oneStepBack;
        oneStepBack = current;
    }
}

namespace LightProbeInterpolation
{
float SolveCubic(float inA, float inB, float inC)
{
    const double A = inA, B = inB, C = inC;
    const double a = A / 3.0;
    const double q = B / 3.0 - a * a;
    const double r = a * a * a - a * B / 2.0 + C / 2.0;
    const double D = q * q * q + r * r;
    double t;
    if (D > 0.0)
    {
        const double s = std::sqrt(D) - r;
        const double u = s > 0.0 ? std::pow(s, 1.0 / 3.0) : -std::pow(-s, 1.0 / 3.0);
        t = u - q / u - a;
    }
    else
    {
        const double rho = std::sqrt(-q * q * q);
        const double phi = std::acos(-r / rho);
        const double k = std::pow(rho, 1.0 / 3.0);
        const double m = k - q / k;
        const double roots[3] = {m * std::cos(phi / 3.0) - a, m * std::cos((phi + 6.2831854820251465) / 3.0) - a,
            m * std::cos((phi + 12.566370964050293) / 3.0) - a};
        double smallestNonNegative = 0.0, largest = roots[0];
        bool found = false;
        for (double root : roots)
        {
            largest = std::max(largest, root);
            if (root >= 0.0 && (!found || root < smallestNonNegative))
            {
                smallestNonNegative = root;
                found = true;
            }
        }
        t = found ? smallestNonNegative : largest;
    }
    return static_cast<float>(t);
}

float SolveQuadratic(float a, float b, float c)
{
    if (std::fabs(a) < 0.00001f)
        return std::fabs(b) > 0.00001f ? -c / b : 0.0f;
    const float disc = b * b - 4.0f * a * c;
    return disc >= 0.0f ? (0.5f / a) * (std::sqrt(disc) - b) : 0.0f;
}

void TriangleBarycentrics(const Vector3f& q0, const Vector3f& q1, const Vector3f& q2, const Vector3f& p, float b[3])
{
    using LightProbesDetail::Area2D;
    const Vector3f n = Cross(q1 - q0, q2 - q0);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax >= ay && ax >= az)
    {
        b[0] = Area2D(p.y, p.z, q1.y, q1.z, q2.y, q2.z) / n.x;
        b[1] = Area2D(p.y, p.z, q2.y, q2.z, q0.y, q0.z) / n.x;
    }
    else if (ay >= ax && ay >= az)
    {
        b[0] = Area2D(p.x, p.z, q1.x, q1.z, q2.x, q2.z) / -n.y;
        b[1] = Area2D(p.x, p.z, q2.x, q2.z, q0.x, q0.z) / -n.y;
    }
    else
    {
        b[0] = Area2D(p.x, p.y, q1.x, q1.y, q2.x, q2.y) / n.z;
        b[1] = Area2D(p.x, p.y, q2.x, q2.y, q0.x, q0.y) / n.z;
    }
    b[2] = 1.0f - b[0] - b[1];
}
}

// ---- the asset ---------------------------------------------------------------------------

LightProbes::LightProbes(MemLabelId label, CreationMode mode)
    : NamedObject(label, mode)
{
}

void LightProbes::SetRealtimeCoefficients(const SphericalHarmonicsL2* coefficients, size_t count)
{
    if (coefficients == nullptr)
    {
        m_RealtimeCoefficients = nullptr;
        return;
    }
    if (count != GetNumProbes())
        return;
    // Render jobs may still read the records being replaced.
    if (IsGfxDevice())
        GetGfxDevice().WaitForPendingJobs();
    m_RealtimeCoefficients = coefficients;
    GetGlobalCallbacks().lightProbesChanged.Invoke();
}

template<class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Data, "m_Data");
    transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
    transfer.Transfer(m_BakedLightOcclusion, "m_BakedLightOcclusion");
    if constexpr (TransferFunction::IsReading())
    {
        if (!m_Data.IsConsistent(m_BakedCoefficients.size(), m_BakedLightOcclusion.size()))
        {
            ErrorStringObject(LightProbeData::kRefusedDataError, GetInstanceID());
            m_Data.DropIndexing();
        }
    }
    GetGlobalCallbacks().lightProbesChanged.Invoke();
}

KELVO_IMPLEMENT_ENGINE_CLASS(LightProbes, kClassIDLightProbes, "Core");

LightProbes* GetLightProbes()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}
