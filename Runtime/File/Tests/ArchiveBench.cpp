// Reading archives through the archive file system, each against its baseline in the
// same run:
// - a 64 MB archive of 128 KB LZ4 blocks read node by node through the archive handler
//   (in 1 MB reads, and in 64 KB reads that go through the block cache), against
//   decompressing the same blocks with liblz4 straight into memory;
// - the same data in stored blocks, against memcpy of 64 MB.
// Writing and converting archives, each against its baseline in the same run:
// - the 64 MB written as LZ4 blocks of 128 KB through ArchiveWriter into a file, against
//   LZ4_compress_default on the same blocks plus write(2);
// - a "KelvoWeb" LZMA stream of 32 MB of that data fed in 64 KB pieces to the threaded
//   converter, recompressed into LZ4 blocks of 128 KB, against LzmaDec decoding plus
//   LZ4_compress_default called directly.
// Bytes per second is the figure to compare.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <lz4.h>
#include <LzmaDec.h>
#include <LzmaEnc.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/ArchiveStorageConverter.h"
#include "Runtime/File/ArchiveWriter.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/CurrentThread.h"

namespace ArchiveBenchDetail
{
constexpr size_t kDataSize = 64u << 20;
constexpr size_t kBlockSize = 128u << 10;
constexpr size_t kNodeSize = 4u << 20;
constexpr size_t kNodeCount = kDataSize / kNodeSize;

void PutU16(std::vector<char>& b, uint16_t v) { b.push_back(static_cast<char>(v >> 8)); b.push_back(static_cast<char>(v)); }
void PutU32(std::vector<char>& b, uint32_t v) { for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<char>(v >> s)); }
void PutU64(std::vector<char>& b, uint64_t v) { PutU32(b, static_cast<uint32_t>(v >> 32)); PutU32(b, static_cast<uint32_t>(v)); }
void PutString(std::vector<char>& b, const char* s) { b.insert(b.end(), s, s + std::strlen(s) + 1); }

// Text of random words: LZ4 packs it to roughly a third.
std::vector<char> MakeData()
{
    static const char* const words[] = {"pitch ", "batter ", "inning ", "glove ", "runner ", "umpire ", "base ", "stadium ",
        "curveball ", "shortstop ", "dugout ", "bullpen ", "homer ", "strike ", "walk ", "catcher "};
    std::vector<char> data(kDataSize);
    uint32_t x = 2463534242u;
    size_t i = 0;
    while (i < data.size())
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const char* w = words[x & 15];
        if ((x >> 8) % 7 == 0)
            data[i++] = static_cast<char>('0' + (x >> 16) % 10);
        for (; *w != 0 && i < data.size(); ++w)
            data[i++] = *w;
    }
    return data;
}

// A "KelvoFS" archive with its directory at the start; blocks[i] is block i's payload.
std::vector<char> BuildArchive(const std::vector<std::vector<char>>& blocks, bool compressed)
{
    std::vector<char> info(16, 0);
    PutU32(info, static_cast<uint32_t>(blocks.size()));
    size_t remaining = kDataSize;
    for (const std::vector<char>& block : blocks)
    {
        const size_t size = remaining < kBlockSize ? remaining : kBlockSize;
        remaining -= size;
        PutU32(info, static_cast<uint32_t>(size));
        PutU32(info, static_cast<uint32_t>(block.size()));
        PutU16(info, compressed ? 2 : 0);
    }
    PutU32(info, static_cast<uint32_t>(kNodeCount));
    for (size_t n = 0; n < kNodeCount; ++n)
    {
        PutU64(info, n * kNodeSize);
        PutU64(info, kNodeSize);
        PutU32(info, 0);
        PutString(info, ("node" + std::to_string(n)).c_str());
    }
    std::vector<char> out;
    PutString(out, "KelvoFS");
    PutU32(out, 6);
    PutString(out, "5.x.x");
    PutString(out, "1.2.3f4");
    size_t dataSize = 0;
    for (const std::vector<char>& block : blocks)
        dataSize += block.size();
    PutU64(out, out.size() + 20 + info.size() + dataSize);
    PutU32(out, static_cast<uint32_t>(info.size()));
    PutU32(out, static_cast<uint32_t>(info.size()));
    PutU32(out, 0x40);
    out.insert(out.end(), info.begin(), info.end());
    for (const std::vector<char>& block : blocks)
        out.insert(out.end(), block.begin(), block.end());
    return out;
}

struct Setup
{
    std::vector<char> data;
    std::vector<std::vector<char>> lz4Blocks;
    std::vector<char> output;
    std::string folder;
    ArchiveFileSystem* lz4Archives = nullptr;
    ArchiveFileSystem* storedArchives = nullptr;

    ~Setup()
    {
        delete lz4Archives;
        delete storedArchives;
        if (!folder.empty())
        {
            std::remove((folder + "/lz4.kar").c_str());
            std::remove((folder + "/stored.kar").c_str());
            std::remove((folder + "/written.kar").c_str());
            std::remove((folder + "/baseline.kar").c_str());
            std::remove((folder + "/converted.kar").c_str());
            rmdir(folder.c_str());
        }
    }
};

bool WriteFile(const std::string& path, const std::vector<char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Reads the file once so that every run finds it in the page cache, as the baselines
// find their data in memory.
void WarmUp(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return;
    std::vector<char> buffer(1 << 20);
    while (std::fread(buffer.data(), 1, buffer.size(), f) == buffer.size())
    {
    }
    std::fclose(f);
}

Setup& Get()
{
    static Setup* setup = [] {
        InitializeMainThreadID();
        AttachMainThreadMemory();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        Setup* s = new Setup;
        s->data = MakeData();
        s->output.resize(kDataSize);
        std::vector<std::vector<char>> stored;
        for (size_t at = 0; at < kDataSize; at += kBlockSize)
        {
            const int size = static_cast<int>(std::min(kBlockSize, kDataSize - at));
            std::vector<char> packed(LZ4_compressBound(size));
            const int n = LZ4_compress_default(s->data.data() + at, packed.data(), size, static_cast<int>(packed.size()));
            packed.resize(n);
            s->lz4Blocks.push_back(packed);
            stored.emplace_back(s->data.begin() + at, s->data.begin() + at + size);
        }
        char pattern[] = "/tmp/kelvo-archive-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            s->folder = pattern;
        WriteFile(s->folder + "/lz4.kar", BuildArchive(s->lz4Blocks, true));
        WriteFile(s->folder + "/stored.kar", BuildArchive(stored, false));
        s->lz4Archives = new ArchiveFileSystem(kMemFile, "lz4:");
        s->storedArchives = new ArchiveFileSystem(kMemFile, "stored:");
        if (!s->lz4Archives->MountArchive((s->folder + "/lz4.kar").c_str(), "") ||
            !s->storedArchives->MountArchive((s->folder + "/stored.kar").c_str(), ""))
            std::fprintf(stderr, "archive bench: mounting failed\n");
        WarmUp(s->folder + "/lz4.kar");
        WarmUp(s->folder + "/stored.kar");
        return s;
    }();
    // The archives and their folder go when the program ends.
    static struct Cleanup
    {
        ~Cleanup() { delete setup; }
    } cleanup;
    return *setup;
}

// Every node read through the handler in pieces of `piece` bytes into the output.
void ReadArchive(benchmark::State& state, ArchiveFileSystem& archives, const char* root, size_t piece)
{
    Setup& setup = Get();
    for (auto _ : state)
    {
        for (size_t n = 0; n < kNodeCount; ++n)
        {
            FileEntryData entry;
            std::snprintf(entry.path, sizeof(entry.path), "%s/node%zu", root, n);
            archives.AttachEntry(entry);
            FileAccessor file;
            if (!file.Open(entry, kFileModeRead))
            {
                state.SkipWithError("open failed");
                return;
            }
            char* to = setup.output.data() + n * kNodeSize;
            for (size_t done = 0; done < kNodeSize;)
            {
                uint64_t got = 0;
                if (!file.Read(piece, to + done, got) || got == 0)
                {
                    state.SkipWithError("read failed");
                    return;
                }
                done += got;
            }
            file.Close();
        }
        benchmark::ClobberMemory();
    }
    if (std::memcmp(setup.output.data(), setup.data.data(), kDataSize) != 0)
        state.SkipWithError("read back different bytes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSize);
}
}

using namespace ArchiveBenchDetail;

static void BM_ArchiveLz4_ThroughArchiveFileSystem(benchmark::State& state)
{
    ReadArchive(state, *Get().lz4Archives, "lz4:", 1u << 20);
}
BENCHMARK(BM_ArchiveLz4_ThroughArchiveFileSystem)->Unit(benchmark::kMillisecond);

static void BM_ArchiveLz4_ThroughArchiveFileSystem64KReads(benchmark::State& state)
{
    ReadArchive(state, *Get().lz4Archives, "lz4:", 64u << 10);
}
BENCHMARK(BM_ArchiveLz4_ThroughArchiveFileSystem64KReads)->Unit(benchmark::kMillisecond);

static void BM_ArchiveLz4_Liblz4IntoMemory(benchmark::State& state)
{
    Setup& setup = Get();
    for (auto _ : state)
    {
        size_t at = 0;
        for (const std::vector<char>& block : setup.lz4Blocks)
        {
            const int n = LZ4_decompress_safe(block.data(), setup.output.data() + at, static_cast<int>(block.size()), static_cast<int>(kBlockSize));
            if (n <= 0)
            {
                state.SkipWithError("decode failed");
                return;
            }
            at += static_cast<size_t>(n);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSize);
}
BENCHMARK(BM_ArchiveLz4_Liblz4IntoMemory)->Unit(benchmark::kMillisecond);

static void BM_ArchiveStored_ThroughArchiveFileSystem(benchmark::State& state)
{
    ReadArchive(state, *Get().storedArchives, "stored:", 1u << 20);
}
BENCHMARK(BM_ArchiveStored_ThroughArchiveFileSystem)->Unit(benchmark::kMillisecond);

static void BM_ArchiveStored_Memcpy(benchmark::State& state)
{
    Setup& setup = Get();
    for (auto _ : state)
    {
        std::memcpy(setup.output.data(), setup.data.data(), kDataSize);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSize);
}
BENCHMARK(BM_ArchiveStored_Memcpy)->Unit(benchmark::kMillisecond);

namespace ArchiveBenchDetail
{
constexpr size_t kWebDataSize = 32u << 20;

void* SdkAlloc(void*, size_t size) { return std::malloc(size); }
void SdkFree(void*, void* address) { std::free(address); }
ISzAlloc g_SdkAllocator = {SdkAlloc, SdkFree};

// An old-form "KelvoWeb" archive of the first 32 MB of the data as one node, encoded
// once (at the encoder's fastest level); also its LZMA payload on its own.
struct WebStream
{
    std::vector<char> archive;
    std::vector<unsigned char> lzma; // 5 property bytes, then the coded data
};

const WebStream& GetWebStream()
{
    static WebStream* stream = [] {
        WebStream* w = new WebStream;
        const std::vector<char>& data = Get().data;
        const char* name = "CAB-bench";
        std::vector<char> directory;
        PutU32(directory, 1);
        PutString(directory, name);
        const uint32_t directorySize = static_cast<uint32_t>(4 + std::strlen(name) + 1 + 8);
        PutU32(directory, directorySize);
        PutU32(directory, static_cast<uint32_t>(kWebDataSize));
        std::vector<unsigned char> plain(directory.begin(), directory.end());
        plain.insert(plain.end(), data.begin(), data.begin() + kWebDataSize);
        CLzmaEncProps props;
        LzmaEncProps_Init(&props);
        props.level = 1;
        props.dictSize = 1 << 20;
        w->lzma.resize(plain.size() + plain.size() / 2 + 1024);
        SizeT outSize = w->lzma.size() - LZMA_PROPS_SIZE;
        SizeT propsSize = LZMA_PROPS_SIZE;
        if (LzmaEncode(w->lzma.data() + LZMA_PROPS_SIZE, &outSize, plain.data(), plain.size(), &props, w->lzma.data(), &propsSize, 1,
                nullptr, &g_SdkAllocator, &g_SdkAllocator) != SZ_OK)
            std::fprintf(stderr, "archive bench: LZMA encoding failed\n");
        w->lzma.resize(LZMA_PROPS_SIZE + outSize);
        std::vector<char>& out = w->archive;
        PutString(out, "KelvoWeb");
        PutU32(out, 3);
        PutString(out, "5.x.x");
        PutString(out, "1.2.3f4");
        PutU32(out, 0);
        const uint32_t headerSize = static_cast<uint32_t>(out.size() + 4 * 7);
        const uint32_t payload = static_cast<uint32_t>(w->lzma.size() + 8);
        PutU32(out, headerSize);
        PutU32(out, 1);
        PutU32(out, 1);
        PutU32(out, payload);
        PutU32(out, static_cast<uint32_t>(plain.size()));
        PutU32(out, headerSize + payload);
        PutU32(out, 0);
        out.insert(out.end(), w->lzma.begin(), w->lzma.begin() + LZMA_PROPS_SIZE);
        out.insert(out.end(), 8, static_cast<char>(0xFF));
        out.insert(out.end(), w->lzma.begin() + LZMA_PROPS_SIZE, w->lzma.end());
        return w;
    }();
    return *stream;
}

struct ConvertListener : IArchiveStorageConverterListener
{
    std::string path;
    bool OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        return converter.OpenOutput(path.c_str(), 2, static_cast<uint32_t>(kBlockSize), 1);
    }
    bool OnDirectoryRead(ArchiveStorageConverter&) override { return true; }
};
}

static void BM_ArchiveWrite_Lz4ThroughArchiveWriter(benchmark::State& state)
{
    Setup& setup = Get();
    const std::string path = setup.folder + "/written.kar";
    for (auto _ : state)
    {
        ArchiveWriter writer;
        uint32_t crc;
        if (!writer.Create(path.c_str(), false) || !writer.BeginBlock(false, 2, 1, static_cast<uint32_t>(kBlockSize)) ||
            !writer.AddData(setup.data.data(), kDataSize) || !writer.AddNode("all", 0, 0, kDataSize) || !writer.Finish(crc))
        {
            state.SkipWithError("writing failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSize);
}
BENCHMARK(BM_ArchiveWrite_Lz4ThroughArchiveWriter)->Unit(benchmark::kMillisecond);

static void BM_ArchiveWrite_Liblz4AndWrite(benchmark::State& state)
{
    Setup& setup = Get();
    const std::string path = setup.folder + "/baseline.kar";
    std::vector<char> packed(LZ4_compressBound(static_cast<int>(kBlockSize)));
    for (auto _ : state)
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (size_t at = 0; fd >= 0 && at < kDataSize; at += kBlockSize)
        {
            const int size = static_cast<int>(std::min(kBlockSize, kDataSize - at));
            const int n = LZ4_compress_default(setup.data.data() + at, packed.data(), size, static_cast<int>(packed.size()));
            if (n <= 0 || write(fd, packed.data(), static_cast<size_t>(n)) != n)
            {
                state.SkipWithError("baseline write failed");
                break;
            }
        }
        if (fd < 0 || close(fd) != 0)
            state.SkipWithError("baseline file failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataSize);
}
BENCHMARK(BM_ArchiveWrite_Liblz4AndWrite)->Unit(benchmark::kMillisecond);

static void BM_ArchiveConvert_WebLzmaToLz4Threaded(benchmark::State& state)
{
    const WebStream& web = GetWebStream();
    ConvertListener listener;
    listener.path = Get().folder + "/converted.kar";
    const size_t piece = 64u << 10;
    for (auto _ : state)
    {
        ArchiveStorageConverter converter(&listener, true);
        for (size_t at = 0; at < web.archive.size(); at += piece)
        {
            if (converter.Feed(web.archive.data() + at, std::min(piece, web.archive.size() - at)) < 0)
            {
                state.SkipWithError("feeding failed");
                return;
            }
        }
        uint32_t crc;
        if (!converter.Finish(crc))
        {
            state.SkipWithError("converting failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWebDataSize);
}
BENCHMARK(BM_ArchiveConvert_WebLzmaToLz4Threaded)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ArchiveConvert_LzmaDecPlusLiblz4(benchmark::State& state)
{
    const WebStream& web = GetWebStream();
    std::vector<unsigned char> window(kBlockSize);
    std::vector<char> packed(LZ4_compressBound(static_cast<int>(kBlockSize)));
    const size_t piece = 64u << 10;
    for (auto _ : state)
    {
        CLzmaDec decoder;
        LzmaDec_Construct(&decoder);
        if (LzmaDec_Allocate(&decoder, web.lzma.data(), LZMA_PROPS_SIZE, &g_SdkAllocator) != SZ_OK)
        {
            state.SkipWithError("decoder failed");
            return;
        }
        LzmaDec_Init(&decoder);
        size_t in = LZMA_PROPS_SIZE;
        size_t filled = 0;
        bool done = false;
        while (!done)
        {
            SizeT outLength = window.size() - filled;
            SizeT inLength = std::min(piece, web.lzma.size() - in);
            ELzmaStatus status;
            if (LzmaDec_DecodeToBuf(&decoder, window.data() + filled, &outLength, web.lzma.data() + in, &inLength, LZMA_FINISH_ANY, &status) != SZ_OK)
            {
                state.SkipWithError("decoding failed");
                break;
            }
            in += inLength;
            filled += outLength;
            done = status == LZMA_STATUS_FINISHED_WITH_MARK || (inLength == 0 && outLength == 0);
            if (filled == window.size() || (done && filled != 0))
            {
                LZ4_compress_default(reinterpret_cast<const char*>(window.data()), packed.data(), static_cast<int>(filled), static_cast<int>(packed.size()));
                filled = 0;
            }
        }
        LzmaDec_Free(&decoder, &g_SdkAllocator);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWebDataSize);
}
BENCHMARK(BM_ArchiveConvert_LzmaDecPlusLiblz4)->Unit(benchmark::kMillisecond)->UseRealTime();
