// Reading a shader whose program row holds 1 MiB of LZ4-compressed programs (the whole
// binary read: parsed form, rows, choice of row, decompression into the program data)
// against LZ4_decompress_safe of the same block into a ready buffer, in one run; aim: at
// least 0.9 of the baseline's rate.

#include <benchmark/benchmark.h>

#include <lz4.h>
#include <string>
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/MemoryCacheStream.h"

namespace ShaderReadBenchDetail
{
constexpr size_t kProgramBytes = 1 << 20;

// Program text much like compiled GLSL: repetitive, with varying numbers.
dynamic_array<uint8_t> MakePrograms()
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    for (int32_t i = 0; data.size() < kProgramBytes; ++i)
    {
        const std::string line = "uniform highp vec4 _Param" + std::to_string(i) + ";\nvoid f" + std::to_string(i * 7) +
            "() { gl_Position = in_POSITION0 * _Param" + std::to_string(i) + "; }\n";
        for (char c : line)
            data.push_back(uint8_t(c));
    }
    data.resize_uninitialized(kProgramBytes);
    return data;
}

struct Fixture
{
    Fixture()
    {
        InitializeMainThreadID();
        AttachMainThreadMemory();
        ExecuteInitializations();
        InitializeRuntimeTypes();
        const dynamic_array<uint8_t> programs = MakePrograms();
        ShaderProgramRows rows;
        rows.compressedBlob.resize_uninitialized(size_t(LZ4_compressBound(int(programs.size()))));
        const int compressed = LZ4_compress_default(reinterpret_cast<const char*>(programs.data()),
            reinterpret_cast<char*>(rows.compressedBlob.data()), int(programs.size()), int(rows.compressedBlob.size()));
        rows.compressedBlob.resize_uninitialized(size_t(compressed));
        rows.platforms.push_back(9);
        rows.offsets.push_back(0);
        rows.compressedLengths.push_back(uint32_t(compressed));
        rows.decompressedLengths.push_back(uint32_t(programs.size()));
        block.assign(rows.compressedBlob.begin(), rows.compressedBlob.end());

        shader = static_cast<Shader*>(Object::CreateFromType(&Object::GetTypeStatic(), &Shader::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
        shader->GetOrCreateParsedForm().m_Name = "Bench/Shader";
        MemoryCacheWriter sink(stored);
        BinaryWriteTransfer transfer;
        transfer.SetupWrite(sink, kNoTransferFlags);
        shader->WriteWithProgramRows(transfer, rows);
        transfer.CompleteWriting();
    }

    Shader* shader = nullptr;
    dynamic_array<uint8_t> stored{kMemSerialization};
    dynamic_array<uint8_t> block{kMemSerialization};
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_ShaderReadWithOneMiBOfPrograms(benchmark::State& state)
{
    Fixture& f = GetFixture();
    for (auto _ : state)
    {
        ReadObjectFromBuffer(*f.shader, f.stored, kNoTransferFlags);
        benchmark::DoNotOptimize(f.shader->GetProgramData().data());
    }
    if (f.shader->GetProgramData().size() != kProgramBytes)
        state.SkipWithError("the programs did not decompress");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kProgramBytes));
}
BENCHMARK(BM_ShaderReadWithOneMiBOfPrograms);

void BM_LZ4DecompressSafeBaseline(benchmark::State& state)
{
    Fixture& f = GetFixture();
    dynamic_array<uint8_t> out(kMemTempAlloc);
    out.resize_uninitialized(kProgramBytes);
    for (auto _ : state)
    {
        const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(f.block.data()),
            reinterpret_cast<char*>(out.data()), int(f.block.size()), int(out.size()));
        benchmark::DoNotOptimize(produced);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kProgramBytes));
}
BENCHMARK(BM_LZ4DecompressSafeBaseline);
}
