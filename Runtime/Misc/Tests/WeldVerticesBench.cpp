// Welding 100,000 vertices of which half repeat an earlier one: WeldVertices against the
// obvious way, a std::unordered_map from the position's bits to the kept index.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>
#include "Runtime/Misc/WeldVertices.h"
#include "Runtime/Testing/EngineCoreStart.h"

namespace WeldVerticesBenchDetail
{
constexpr size_t kVertexCount = 100000;

struct PositionBits
{
    uint32_t x, y, z;
    bool operator==(const PositionBits& other) const { return x == other.x && y == other.y && z == other.z; }
};
struct PositionBitsHash
{
    size_t operator()(const PositionBits& p) const
    {
        return std::hash<uint64_t>()((static_cast<uint64_t>(p.x) << 32 | p.y) ^ (static_cast<uint64_t>(p.z) * 0x9E3779B97F4A7C15ull));
    }
};

// Half the vertices are new, half repeat one of the new ones (fixed seed); one index each.
struct Mesh
{
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
};

const Mesh& TestMesh()
{
    static const Mesh mesh = [] {
        Mesh m;
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
        for (size_t i = 0; i < kVertexCount; ++i)
        {
            if (i % 2 == 1)
                m.positions.push_back(m.positions[std::uniform_int_distribution<size_t>(0, i - 1)(random)]);
            else
                m.positions.push_back(Vector3f(coordinate(random), coordinate(random), coordinate(random)));
            m.indices.push_back(static_cast<uint32_t>(i));
        }
        return m;
    }();
    return mesh;
}

PositionBits BitsOf(const Vector3f& p)
{
    PositionBits bits;
    std::memcpy(&bits.x, &p.x, 4);
    std::memcpy(&bits.y, &p.y, 4);
    std::memcpy(&bits.z, &p.z, 4);
    return bits;
}

void BM_WeldVertices(benchmark::State& state)
{
    KelvoTesting::EnsureBenchEngineCore();
    const Mesh& mesh = TestMesh();
    for (auto _ : state)
    {
        state.PauseTiming();
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        positions.assign(mesh.positions.data(), mesh.positions.data() + mesh.positions.size());
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        indices.assign(mesh.indices.data(), mesh.indices.data() + mesh.indices.size());
        dynamic_array<int32_t> remap(kMemTempAlloc);
        state.ResumeTiming();
        benchmark::DoNotOptimize(WeldVertices(positions, nullptr, indices, remap));
        benchmark::DoNotOptimize(positions.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kVertexCount));
}
BENCHMARK(BM_WeldVertices)->Unit(benchmark::kMillisecond);

// The same result (kept positions in order, remapped indices) through an unordered_map.
void BM_WeldVerticesUnorderedMapBaseline(benchmark::State& state)
{
    KelvoTesting::EnsureBenchEngineCore();
    const Mesh& mesh = TestMesh();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<Vector3f> positions = mesh.positions;
        std::vector<uint32_t> indices = mesh.indices;
        std::vector<int32_t> remap(positions.size());
        state.ResumeTiming();
        std::unordered_map<PositionBits, int32_t, PositionBitsHash> kept;
        kept.reserve(positions.size());
        int32_t next = 0;
        for (size_t i = 0; i < positions.size(); ++i)
        {
            auto [it, added] = kept.emplace(BitsOf(positions[i]), next);
            if (added)
                positions[static_cast<size_t>(next++)] = positions[i];
            remap[i] = it->second;
        }
        positions.resize(static_cast<size_t>(next));
        for (uint32_t& index : indices)
            index = static_cast<uint32_t>(remap[index]);
        benchmark::DoNotOptimize(positions.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kVertexCount));
}
BENCHMARK(BM_WeldVerticesUnorderedMapBaseline)->Unit(benchmark::kMillisecond);
}
