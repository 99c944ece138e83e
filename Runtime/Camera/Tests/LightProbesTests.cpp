#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Misc/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "serialize/IdentifierTransfer.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

// A stored static vector of any length ("staticvector" holding the vector's array form).
template<class T>
struct StoredStaticVector
{
    dynamic_array<T> values{kMemTempAlloc};
};

template<class T>
struct SerializeTraits<StoredStaticVector<T>>
{
    typedef T value_type;
    static const char* GetTypeString(const StoredStaticVector<T>* = nullptr) { return "staticvector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = true;
    static constexpr bool kMightContainReferences = false;
    static constexpr int32_t kMinimumByteSize = 4;
    template<class TransferFunction>
    static void Transfer(StoredStaticVector<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.values, kNoTransferMetaFlags);
        transfer.Align();
    }
};

namespace LightProbesTestsDetail
{
using SettingsTests::ObjectHolder;

// A stored occlusion record whose static vectors hold `count` entries.
struct StoredOcclusion
{
    StoredStaticVector<int32_t> indices;
    StoredStaticVector<float> occlusion;
    StoredStaticVector<int8_t> channels;
    static const char* GetTypeString() { return "LightProbeOcclusion"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(indices, "m_ProbeOcclusionLightIndex");
        transfer.Transfer(occlusion, "m_Occlusion");
        transfer.Transfer(channels, "m_OcclusionMaskChannel");
    }
};

struct StoredProbeData
{
    dynamic_array<Vector3f> positions{kMemTempAlloc};
    static const char* GetTypeString() { return "LightProbeData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(positions, "m_Positions");
    }
};

struct StoredProbes
{
    StoredProbeData data;
    dynamic_array<SphericalHarmonicsL2> coefficients{kMemTempAlloc};
    dynamic_array<StoredOcclusion> occlusion{kMemTempAlloc};
    static const char* GetTypeString() { return "LightProbes"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data, "m_Data");
        transfer.Transfer(coefficients, "m_BakedCoefficients");
        transfer.Transfer(occlusion, "m_BakedLightOcclusion");
    }
};

StoredOcclusion OcclusionWith(int count)
{
    StoredOcclusion o;
    for (int i = 0; i < count; ++i)
    {
        o.indices.values.push_back(10 + i);
        o.occlusion.values.push_back(0.25f * float(i));
        o.channels.values.push_back(int8_t(i));
    }
    return o;
}

// The tetrahedralization, samples and solves of tools/fixtures/light_probe_tetrahedra.py.
struct WalkFixture
{
    struct Sample
    {
        Vector3f point;
        int32_t cell;
        float weights[4];
    };
    struct Solve
    {
        float a, b, c, t;
    };
    LightProbeData data;
    std::vector<Sample> inner, outer;
    std::vector<Solve> cubics, quadratics;

    WalkFixture()
    {
        std::ifstream in(KelvoTesting::SourceTreePath("Runtime/Camera/Tests/fixtures/light_probe_walk.txt"));
        EXPECT_TRUE(in.good());
        std::string line;
        while (std::getline(in, line))
        {
            std::istringstream s(line);
            std::string kind;
            s >> kind;
            if (kind == "probe" || kind == "ray")
            {
                Vector3f v;
                s >> v.x >> v.y >> v.z;
                (kind == "probe" ? data.m_Positions : data.m_Tetrahedralization.m_HullRays).push_back(v);
            }
            else if (kind == "tet")
            {
                Tetrahedron t;
                for (int32_t& v : t.indices)
                    s >> v;
                for (int32_t& v : t.neighbors)
                    s >> v;
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c)
                        s >> t.matrix.Get(r, c);
                data.m_Tetrahedralization.m_Tetrahedra.push_back(t);
            }
            else if (kind == "inner" || kind == "outer")
            {
                Sample sample = {};
                s >> sample.point.x >> sample.point.y >> sample.point.z >> sample.cell;
                for (int k = 0; k < (kind == "inner" ? 4 : 3); ++k)
                    s >> sample.weights[k];
                (kind == "inner" ? inner : outer).push_back(sample);
            }
            else if (kind == "cubic" || kind == "quadratic")
            {
                Solve solve;
                s >> solve.a >> solve.b >> solve.c >> solve.t;
                (kind == "cubic" ? cubics : quadratics).push_back(solve);
            }
        }
    }
};

// Four probes at the unit corners; tetrahedra listed by their neighbours, all with the
// same barycentric matrix (w0 = x, w1 = y, w2 = z from probe 3 at the origin).
LightProbeData UnitTetrahedra(std::vector<std::vector<int32_t>> neighbours)
{
    LightProbeData data;
    for (const Vector3f& p : {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0)})
        data.m_Positions.push_back(p);
    for (const std::vector<int32_t>& n : neighbours)
    {
        Tetrahedron t;
        for (int k = 0; k < 4; ++k)
        {
            t.indices[k] = k;
            t.neighbors[k] = n[size_t(k)];
        }
        for (int r = 0; r < 3; ++r)
            t.matrix.Get(r, r) = 1.0f;
        data.m_Tetrahedralization.m_Tetrahedra.push_back(t);
    }
    return data;
}

int g_ChangedCalls = 0;
void CountChange()
{
    ++g_ChangedCalls;
}

TEST(LightProbesTests, StoredFormsEqualTheIndependentLayout)
{
    ObjectHolder objects;
    LightProbes* probes = objects.Make<LightProbes>();
    TypeTree tree;
    GenerateTypeTree(*probes, tree, kNoTransferFlags);
    SettingsTests::ExpectSameLines(SettingsTests::ReadFixtureText("light_probes_tree.txt"), SettingsTests::TreeLines(tree));
    const dynamic_array<uint8_t> values = SettingsTests::ReadFixture("light_probes_values.bin");
    {
        LogCapture log;
        ASSERT_TRUE(ReadObjectFromBuffer(*probes, values, kNoTransferFlags));
        EXPECT_TRUE(log.Messages().empty());
    }
    EXPECT_STREQ("probes", probes->GetName());
    EXPECT_EQ(4u, probes->GetNumProbes());
    ASSERT_EQ(1u, probes->m_Data.GetNumTetrahedra());
    EXPECT_EQ(0.5f, probes->m_Data.m_Tetrahedralization.m_Tetrahedra[0].matrix.Get(1, 3));
    EXPECT_EQ(0.75f, probes->m_Data.m_Tetrahedralization.m_HullRays[3].y);
    EXPECT_EQ(3.26f, probes->m_BakedCoefficients[3].GetCoefficient(2, 8));
    EXPECT_EQ(2, probes->m_BakedLightOcclusion[2].m_ProbeOcclusionLightIndex[0]);
    EXPECT_EQ(-1, probes->m_BakedLightOcclusion[2].m_OcclusionMaskChannel[3]);
    EXPECT_EQ(0.5f, probes->m_BakedLightOcclusion[2].m_Occlusion[0]);
    Hash128 set;
    for (int k = 0; k < 16; ++k)
        set.hashData.bytes[k] = uint8_t(0x20 + k);
    EXPECT_EQ(std::make_pair(1, 2), probes->GetNonTetrahedralizedProbeSetRange(set));
    EXPECT_EQ(std::make_pair(-1, 0), probes->GetNonTetrahedralizedProbeSetRange(Hash128(1, 2)));
    SettingsTests::ExpectSameBytes(values, SettingsTests::WrittenBytes(*probes));
}

TEST(LightProbesTests, StaticVectorsKeepFourEntriesAndReadOnCorrectly)
{
    ObjectHolder objects;
    for (int count : {2, 6})
    {
        SCOPED_TRACE(count);
        StoredProbes stored;
        stored.data.positions.resize(2);
        stored.coefficients.resize(2);
        stored.occlusion.push_back(OcclusionWith(count));
        stored.occlusion.push_back(OcclusionWith(3));
        for (bool typeTree : {true, false})
        {
            SCOPED_TRACE(typeTree);
            LightProbes* probes = objects.Make<LightProbes>();
            LogCapture log;
            if (typeTree)
                ASSERT_TRUE(SafeReadObjectFromValue(stored, *probes));
            else
            {
                // The binary form of two probes, its empty occlusion array replaced by the
                // stored one.
                LightProbes* writer = objects.Make<LightProbes>();
                writer->m_Data.m_Positions.resize(2);
                writer->m_BakedCoefficients.resize(2);
                dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*writer);
                bytes.resize(bytes.size() - 4);
                const dynamic_array<uint8_t> tail = WriteToBuffer(stored.occlusion);
                bytes.insert(bytes.end(), tail.begin(), tail.end());
                ASSERT_TRUE(ReadObjectFromBuffer(*probes, bytes, kNoTransferFlags));
            }
            EXPECT_TRUE(log.Messages().empty());
            ASSERT_EQ(2u, probes->m_BakedLightOcclusion.size());
            for (int r = 0; r < 2; ++r)
            {
                const int stored = r == 0 ? count : 3;
                const LightProbeOcclusion& o = probes->m_BakedLightOcclusion[size_t(r)];
                for (int k = 0; k < 4; ++k)
                {
                    SCOPED_TRACE(testing::Message() << "record " << r << " entry " << k);
                    EXPECT_EQ(k < stored ? 10 + k : -1, o.m_ProbeOcclusionLightIndex[k]);
                    EXPECT_EQ(k < stored ? 0.25f * float(k) : 1.0f, o.m_Occlusion[k]);
                    EXPECT_EQ(k < stored ? k : -1, o.m_OcclusionMaskChannel[k]);
                }
            }
        }
    }
    // A written record holds all four entries: 3 x (count + 4 values) = 48 bytes.
    LightProbes* probes = objects.Make<LightProbes>();
    const size_t empty = SettingsTests::WrittenBytes(*probes).size();
    probes->m_BakedLightOcclusion.resize(1);
    EXPECT_EQ(empty + 48, SettingsTests::WrittenBytes(*probes).size());
}

TEST(LightProbesTests, EveryTransferAnnouncesTheChange)
{
    ObjectHolder objects;
    LightProbes* probes = objects.Make<LightProbes>();
    GetGlobalCallbacks().lightProbesChanged.Register(&CountChange);
    g_ChangedCalls = 0;
    const dynamic_array<uint8_t> bytes = SettingsTests::WrittenBytes(*probes);
    ASSERT_TRUE(ReadObjectFromBuffer(*probes, bytes, kNoTransferFlags));
    TypeTree tree;
    GenerateTypeTree(*probes, tree, kNoTransferFlags);
    SettingsTests::RemapVisits(*probes);
    ASSERT_TRUE(SafeReadObjectFromBuffer(*probes, tree, bytes));
    EXPECT_EQ(5, g_ChangedCalls);

    // Real-time records: the probe count must match; null always detaches.
    probes->m_Data.m_Positions.resize(12);
    std::vector<SphericalHarmonicsL2> ten(10), twelve(12);
    probes->SetRealtimeCoefficients(ten.data(), ten.size());
    EXPECT_EQ(nullptr, probes->GetRealtimeCoefficients());
    EXPECT_EQ(5, g_ChangedCalls);
    probes->SetRealtimeCoefficients(twelve.data(), twelve.size());
    EXPECT_EQ(twelve.data(), probes->GetRealtimeCoefficients());
    EXPECT_EQ(6, g_ChangedCalls);
    probes->SetRealtimeCoefficients(nullptr, 0);
    EXPECT_EQ(nullptr, probes->GetRealtimeCoefficients());
    GetGlobalCallbacks().lightProbesChanged.Unregister(&CountChange);
}

TEST(LightProbesTests, ProbeSetMapsOrderHashesAsUnsignedWords)
{
    LightProbeData data;
    data.m_Positions.resize(8);
    const Hash128 high(0x8000000000000000ull, 0), low(1, 0), middle(1, 5);
    data.m_ProbeSets.push_back(ProbeSetIndex{high, 0, 2});
    data.m_ProbeSets.push_back(ProbeSetIndex{middle, 2, 3});
    data.m_ProbeSets.push_back(ProbeSetIndex{low, 5, 3});
    ProbeSetMap map;
    map.push_back(std::make_pair(Hash128(9, 9), ProbeSetIndex{}));
    data.BuildProbeSetMap(map);
    ASSERT_EQ(3u, map.size());
    EXPECT_EQ(low, map[0].first);
    EXPECT_EQ(middle, map[1].first);
    EXPECT_EQ(high, map[2].first);
    EXPECT_EQ(2, FindProbeSetOffset(map, middle));
    EXPECT_EQ(-1, FindProbeSetOffset(map, Hash128(1, 4)));
}

TEST(LightProbesTests, DataThatLeavesItsArraysIsRefusedOnLoad)
{
    ObjectHolder objects;
    struct Case
    {
        const char* name;
        void (*damage)(LightProbes&);
    };
    const Case cases[] = {
        {"probe index", [](LightProbes& p) { p.m_Data.m_Tetrahedralization.m_Tetrahedra[0].indices[1] = 4; }},
        {"negative probe index", [](LightProbes& p) { p.m_Data.m_Tetrahedralization.m_Tetrahedra[0].indices[0] = -3; }},
        {"neighbour", [](LightProbes& p) { p.m_Data.m_Tetrahedralization.m_Tetrahedra[0].neighbors[2] = 1; }},
        {"outer cell without a hull ray", [](LightProbes& p) {
             p.m_Data.m_Tetrahedralization.m_Tetrahedra[0].indices[3] = -1;
             p.m_Data.m_Tetrahedralization.m_HullRays.resize(2);
         }},
        {"probe set past the positions", [](LightProbes& p) { p.m_Data.m_ProbeSets[1].m_Size = 4; }},
        {"coefficient count", [](LightProbes& p) { p.m_BakedCoefficients.resize(3); }},
        {"occlusion count", [](LightProbes& p) { p.m_BakedLightOcclusion.resize(5); }},
        {"map names a missing set", [](LightProbes& p) { p.m_Data.m_NonTetrahedralizedProbeSetIndexMap[0].second = 2; }},
        {"map out of order", [](LightProbes& p) {
             p.m_Data.m_NonTetrahedralizedProbeSetIndexMap.push_back(std::make_pair(Hash128(1, 0), 0));
         }},
    };
    const dynamic_array<uint8_t> good = SettingsTests::ReadFixture("light_probes_values.bin");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LightProbes* source = objects.Make<LightProbes>();
        ASSERT_TRUE(ReadObjectFromBuffer(*source, good, kNoTransferFlags));
        c.damage(*source);
        const dynamic_array<uint8_t> bad = SettingsTests::WrittenBytes(*source);
        LightProbes* probes = objects.Make<LightProbes>();
        LogCapture log;
        ASSERT_TRUE(ReadObjectFromBuffer(*probes, bad, kNoTransferFlags));
        EXPECT_EQ(std::vector<std::string>{LightProbeData::kRefusedDataError}, log.Messages());
        EXPECT_EQ(0u, probes->m_Data.GetNumTetrahedra());
        EXPECT_TRUE(probes->m_Data.m_ProbeSets.empty());
        EXPECT_TRUE(probes->m_Data.m_NonTetrahedralizedProbeSetIndexMap.empty());
        // The search then has nothing to walk.
        int32_t hint = 0;
        float weights[4] = {7.0f, 7.0f, 7.0f, 7.0f};
        probes->m_Data.FindTetrahedron(Vector3f(0.1f, 0.1f, 0.1f), hint, weights);
        EXPECT_EQ(7.0f, weights[0]);
    }
}

TEST(LightProbeInterpolationTests, InnerAndOuterPointsMatchTheOracle)
{
    const WalkFixture fixture;
    ASSERT_FALSE(fixture.inner.empty());
    ASSERT_FALSE(fixture.outer.empty());
    for (const WalkFixture::Sample& s : fixture.inner)
    {
        SCOPED_TRACE(s.cell);
        int32_t hint = 0;
        float w[4];
        fixture.data.FindTetrahedron(s.point, hint, w);
        EXPECT_EQ(s.cell, hint);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(s.weights[k], w[k], 1e-4f);
    }
    for (const WalkFixture::Sample& s : fixture.outer)
    {
        SCOPED_TRACE(s.cell);
        int32_t hint = 0;
        float w[4];
        fixture.data.FindTetrahedron(s.point, hint, w);
        EXPECT_EQ(s.cell, hint);
        EXPECT_LT(fixture.data.m_Tetrahedralization.m_Tetrahedra[size_t(hint)].indices[3], 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(s.weights[k], w[k], 1e-3f);
        EXPECT_EQ(0.0f, w[3]);
        EXPECT_NEAR(1.0f, w[0] + w[1] + w[2], 1e-5f);
    }
}

TEST(LightProbeInterpolationTests, HintsOutsideTheArrayRestartAtTheFirstTetrahedron)
{
    const WalkFixture fixture;
    const int32_t count = int32_t(fixture.data.GetNumTetrahedra());
    // A point inside tetrahedron 0: its centroid.
    const Tetrahedron& first = fixture.data.m_Tetrahedralization.m_Tetrahedra[0];
    Vector3f centroid(0, 0, 0);
    for (int32_t index : first.indices)
        centroid = centroid + fixture.data.m_Positions[size_t(index)] * 0.25f;
    for (int32_t start : {-5, count, count + 7})
    {
        SCOPED_TRACE(start);
        int32_t hint = start;
        float w[4];
        fixture.data.FindTetrahedron(centroid, hint, w);
        EXPECT_EQ(0, hint);
        EXPECT_NEAR(0.25f, w[3], 1e-4f);
    }
    // Without tetrahedra the hint is reset and the weights stay.
    LightProbeData empty;
    int32_t hint = 4;
    float w[4] = {9, 9, 9, 9};
    empty.FindTetrahedron(centroid, hint, w);
    EXPECT_EQ(0, hint);
    EXPECT_EQ(9.0f, w[0]);
}

TEST(LightProbeInterpolationTests, AnInnerPointOnAnOuterCellStepsBehindItsTriangle)
{
    const WalkFixture fixture;
    const dynamic_array<Tetrahedron>& cells = fixture.data.m_Tetrahedralization.m_Tetrahedra;
    for (int32_t c = 0; c < int32_t(cells.size()); ++c)
    {
        if (cells[size_t(c)].indices[3] >= 0)
            continue;
        SCOPED_TRACE(c);
        const Tetrahedron& behind = cells[size_t(cells[size_t(c)].neighbors[3])];
        Vector3f centroid(0, 0, 0);
        for (int32_t index : behind.indices)
            centroid = centroid + fixture.data.m_Positions[size_t(index)] * 0.25f;
        int32_t hint = c;
        float w[4];
        fixture.data.FindTetrahedron(centroid, hint, w);
        EXPECT_EQ(cells[size_t(c)].neighbors[3], hint);
    }
}

TEST(LightProbeInterpolationTests, FacesAndBouncingEndTheWalk)
{
    // A point on the face opposite vertex 0 (w0 = 0) is accepted in the first tetrahedron.
    const LightProbeData faces = UnitTetrahedra({{1, 1, 1, 1}, {0, 0, 0, 0}});
    int32_t hint = 0;
    float w[4];
    faces.FindTetrahedron(Vector3f(0.0f, 0.25f, 0.25f), hint, w);
    EXPECT_EQ(0, hint);
    EXPECT_EQ(0.0f, w[0]);
    EXPECT_EQ(0.5f, w[3]);

    // Tetrahedra 0 and 1 send the walk to each other: it stops on the second visit of 0
    // with its negative weights.
    const LightProbeData bounce = UnitTetrahedra({{1, 1, 1, 1}, {0, 0, 0, 0}, {2, 2, 2, 2}});
    hint = 0;
    bounce.FindTetrahedron(Vector3f(-1.0f, -2.0f, -3.0f), hint, w);
    EXPECT_EQ(0, hint);
    EXPECT_EQ(-1.0f, w[0]);
    EXPECT_EQ(-3.0f, w[2]);

    // Ties go to the later face: equal weights w0 = w1 step across face 1.
    const LightProbeData ties = UnitTetrahedra({{1, 2, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}});
    hint = 0;
    ties.FindTetrahedron(Vector3f(-1.0f, -1.0f, 0.5f), hint, w);
    EXPECT_EQ(2, hint);
}

TEST(LightProbeInterpolationTests, OuterCellSolvesMatchNumpy)
{
    const WalkFixture fixture;
    ASSERT_EQ(4u, fixture.cubics.size());
    for (const WalkFixture::Solve& s : fixture.cubics)
    {
        SCOPED_TRACE(testing::Message() << s.a << " " << s.b << " " << s.c);
        EXPECT_NEAR(s.t, LightProbeInterpolation::SolveCubic(s.a, s.b, s.c), 1e-5f);
    }
    ASSERT_EQ(4u, fixture.quadratics.size());
    for (const WalkFixture::Solve& s : fixture.quadratics)
    {
        SCOPED_TRACE(testing::Message() << s.a << " " << s.b << " " << s.c);
        EXPECT_NEAR(s.t, LightProbeInterpolation::SolveQuadratic(s.a, s.b, s.c), 1e-5f);
    }
    float b[3];
    LightProbeInterpolation::TriangleBarycentrics(Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(2, 0, 0), Vector3f(0.5f, 3.0f, 0.5f), b);
    EXPECT_FLOAT_EQ(0.5f, b[0]);
    EXPECT_FLOAT_EQ(0.25f, b[1]);
    EXPECT_FLOAT_EQ(0.25f, b[2]);
}
}
