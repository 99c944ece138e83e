// Reading a 64 MB file front to back in 7168-byte blocks: through FileCacherRead (the
// requested block read at once through the read manager, the next one read ahead on its
// thread) against a pread(2) loop of the same blocks into the same output. The file is read
// once before timing so both run from the page cache. Bytes per second is the figure to
// compare.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"
#include "serialize/FileCacherRead.h"

namespace FileCacherReadBenchDetail
{
constexpr size_t kDataSize = 64u << 20;
constexpr size_t kBlockSize = FileCacherRead::kSerializedFileBlockSize;

struct Setup
{
    std::string folder;
    std::string path;
    std::vector<char> data;
    std::vector<char> output;

    ~Setup()
    {
        if (!path.empty())
            unlink(path.c_str());
        if (!folder.empty())
            rmdir(folder.c_str());
    }
};

Setup& Get()
{
    static Setup* setup = [] {
        InitializeMainThreadID();
        AttachMainThreadMemory();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        InitializeAsyncReadManager();
        Setup* s = new Setup;
        s->data.resize(kDataSize);
        uint32_t x = 2463534242u;
        for (char& c : s->data)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        s->output.resize(kDataSize);
        char pattern[] = "/tmp/kelvo-cacher-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            s->folder = pattern;
        s->path = s->folder + "/data";
        FILE* f = std::fopen(s->path.c_str(), "wb");
        if (f == nullptr || std::fwrite(s->data.data(), 1, kDataSize, f) != kDataSize)
            std::fprintf(stderr, "file cacher bench: writing the file failed\n");
        if (f != nullptr)
            std::fclose(f);
        // Warm the page cache.
        const int fd = open(s->path.c_str(), O_RDONLY);
        if (fd >= 0)
        {
            for (size_t at = 0; at < kDataSize; at += 1u << 20)
                (void)pread(fd, s->output.data() + at, 1u << 20, static_cast<off_t>(at));
            close(fd);
        }
        return s;
    }();
    static struct Cleanup
    {
        ~Cleanup() { delete setup; }
    } cleanup;
    return *setup;
}

void Finish(benchmark::State& state, Setup& setup)
{
    if (std::memcmp(setup.output.data(), setup.data.data(), kDataSize) != 0)
        state.SkipWithError("read back different bytes");
    std::memset(setup.output.data(), 0, kDataSize);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSize);
}
}

using namespace FileCacherReadBenchDetail;

static void BM_FileCacherRead_SequentialBlocksWithReadAhead(benchmark::State& state)
{
    Setup& setup = Get();
    const core::string path(setup.path.c_str());
    for (auto _ : state)
    {
        FileCacherRead reader(kMemTempAlloc, path, kBlockSize, 0);
        const size_t blocks = (kDataSize + kBlockSize - 1) / kBlockSize;
        for (size_t i = 0; i < blocks; ++i)
        {
            uint8_t* begin = nullptr;
            uint8_t* end = nullptr;
            reader.LockCacheBlock(i, &begin, &end);
            std::memcpy(setup.output.data() + i * kBlockSize, begin, static_cast<size_t>(end - begin));
            reader.UnlockCacheBlock(i);
        }
        benchmark::ClobberMemory();
    }
    Finish(state, setup);
}
BENCHMARK(BM_FileCacherRead_SequentialBlocksWithReadAhead)->Unit(benchmark::kMillisecond);

static void BM_FileCacherRead_Baseline_PreadLoop(benchmark::State& state)
{
    Setup& setup = Get();
    for (auto _ : state)
    {
        const int fd = open(setup.path.c_str(), O_RDONLY);
        for (size_t at = 0; at < kDataSize; at += kBlockSize)
        {
            const size_t size = kDataSize - at < kBlockSize ? kDataSize - at : kBlockSize;
            if (pread(fd, setup.output.data() + at, size, static_cast<off_t>(at)) != static_cast<ssize_t>(size))
                state.SkipWithError("pread failed");
        }
        close(fd);
        benchmark::ClobberMemory();
    }
    Finish(state, setup);
}
BENCHMARK(BM_FileCacherRead_Baseline_PreadLoop)->Unit(benchmark::kMillisecond);
