// 256 requests of 64 KiB from one file through the upload manager to the journal device,
// against reading the same ranges with the read manager alone (each read waited for in turn
// by the baseline, as the manager's owner waits for its handles). Items per second is the
// figure to compare; the manager's pool counters show no allocation per request once warm.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Graphics/AsyncUpload/AsyncUploadManager.h"
#include "Runtime/Testing/JournalGfxDevice.h"

namespace AsyncUploadManagerBenchDetail
{
constexpr uint32_t kRequestSize = 64u << 10;
constexpr int kRequestCount = 256;

// The read manager reads through the file system front end.
const std::string& BenchFile()
{
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    static const std::string path = [] {
        const std::string name = "/tmp/kelvo_async_upload_bench.bin";
        std::vector<uint8_t> bytes(size_t(kRequestSize) * kRequestCount);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 13);
        if (FILE* file = std::fopen(name.c_str(), "wb"))
        {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return name;
    }();
    return path;
}

JobFence NoPostProcessing(bool, const AsyncUploadData&)
{
    return JobFence();
}

void CountUpload(GfxDevice&, const AsyncUploadData& data)
{
    ++*static_cast<int*>(data.userData);
}
}

static void BM_AsyncUploadManagerRequests(benchmark::State& state)
{
    using namespace AsyncUploadManagerBenchDetail;
    InitializeAsyncReadManager();
    const std::string& path = BenchFile();
    KelvoTesting::JournalGfxDevice device;
    AsyncUploadManager manager;
    AsyncUploadSettings settings;
    std::vector<AsyncUploadHandle> handles(kRequestCount);
    int uploads = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kRequestCount; ++i)
            handles[size_t(i)] = manager.QueueUpload(path.c_str(), uint32_t(i) * kRequestSize, kRequestSize, 0,
                AsyncUploadCallbacks{&NoPostProcessing, &CountUpload, &uploads});
        for (const AsyncUploadHandle& handle : handles)
            manager.WaitForUpload(device, handle, settings);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRequestCount);
    state.counters["commandsAllocated"] = manager.GetAllocatedCommandCount();
    state.counters["nodesAllocated"] = manager.GetAllocatedNodeCount();
}
BENCHMARK(BM_AsyncUploadManagerRequests)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_AsyncReadManagerBaseline(benchmark::State& state)
{
    using namespace AsyncUploadManagerBenchDetail;
    InitializeAsyncReadManager();
    const std::string& path = BenchFile();
    std::vector<uint8_t> buffer(size_t(kRequestSize) * 32);
    std::vector<AsyncReadCommand> commands(32);
    for (auto _ : state)
    {
        // At most 32 in flight, like the manager's read slots.
        for (int first = 0; first < kRequestCount; first += 32)
        {
            for (int i = 0; i < 32; ++i)
            {
                AsyncReadCommand& command = commands[size_t(i)];
                command.path = path.c_str();
                command.buffer = buffer.data() + size_t(i) * kRequestSize;
                command.size = kRequestSize;
                command.offset = uint64_t(first + i) * kRequestSize;
                GetAsyncReadManager()->Request(command);
            }
            for (AsyncReadCommand& command : commands)
                while (command.GetStatus() == kAsyncReadInProgress)
                    std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRequestCount);
}
BENCHMARK(BM_AsyncReadManagerBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
