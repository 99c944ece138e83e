// Reading a stored mesh from memory: the binary read of a 200,000-vertex mesh (two streams:
// position and normal, then one texture coordinate; 600,000 32-bit indices) against memcpy of
// the same bytes. Aim: at least 0.5 of memcpy's rate. The compressed (level 1) read of the
// same mesh is reported beside it (its bytes are fewer; the rate counts the uncompressed size).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "serialize/BinaryTransfer.h"

namespace MeshTransferBenchDetail
{
constexpr uint32_t kVertices = 200000;
constexpr uint32_t kIndices = 600000;

struct StoredMesh
{
    StoredMesh()
    {
        // kelvo-bench starts no engine: the mesh needs the object system and its types.
        Object::InitializeObjectSystem();
        InitializeRuntimeTypes();
        source = NewMesh();
        std::vector<float> positions(size_t(kVertices) * 3), uv(size_t(kVertices) * 2);
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = float(i % 1000) * 0.001f;
        for (size_t i = 0; i < uv.size(); ++i)
            uv[i] = float(i % 512) / 512.0f;
        source->SetVertices(positions.data(), kVertices);
        source->SetNormals(positions.data(), kVertices);
        source->SetUVs(0, uv.data(), 2, kVertices);
        const uint32_t mask = source->GetChannelMask();
        source->ResizeVertices(kVertices, mask, mask, source->GetVertexData().GetChannelFormats(), kSplitStreamLayout);
        source->SetIndexFormat(kMeshIndexFormat32);
        std::vector<uint32_t> indices(kIndices);
        for (uint32_t i = 0; i < kIndices; ++i)
            indices[i] = (i * 7919u) % kVertices;
        source->SetIndices(indices.data(), kIndices, 0, kPrimitiveTriangles, 0, 0);
        WriteObjectToBuffer(*source, raw, kNoTransferFlags);
        source->SetMeshCompression(1);
        WriteObjectToBuffer(*source, compressed, kNoTransferFlags);
        target = NewMesh();
    }

    static Mesh* NewMesh()
    {
        return static_cast<Mesh*>(
            Object::CreateFromType(&Mesh::GetTypeStatic(), &Mesh::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    }

    Mesh* source = nullptr;
    Mesh* target = nullptr;
    dynamic_array<uint8_t> raw{kMemTempAlloc};
    dynamic_array<uint8_t> compressed{kMemTempAlloc};
};

StoredMesh& GetStoredMesh()
{
    static StoredMesh s_Mesh;
    return s_Mesh;
}

void BM_MeshBinaryRead(benchmark::State& state)
{
    StoredMesh& stored = GetStoredMesh();
    const dynamic_array<uint8_t>& bytes = state.range(0) != 0 ? stored.compressed : stored.raw;
    for (auto _ : state)
    {
        const bool read = ReadObjectFromBuffer(*stored.target, bytes, kNoTransferFlags);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.raw.size()));
    state.counters["stored_bytes"] = double(bytes.size());
}
BENCHMARK(BM_MeshBinaryRead)->Arg(0)->Arg(1)->ArgNames({"compressed"})->Unit(benchmark::kMillisecond);

void BM_MeshBytesMemcpy(benchmark::State& state)
{
    StoredMesh& stored = GetStoredMesh();
    std::vector<uint8_t> copy(stored.raw.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), stored.raw.data(), stored.raw.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.raw.size()));
}
BENCHMARK(BM_MeshBytesMemcpy)->Unit(benchmark::kMillisecond);
}
