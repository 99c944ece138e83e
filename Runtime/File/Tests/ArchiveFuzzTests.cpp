// Random damage to valid archives of every form: the header and block-info parser and the
// reader must refuse or read them without reading out of bounds (the sanitizers watch),
// hanging or sizing memory from unchecked fields. A fixed seed and a bounded number of
// rounds keep the test deterministic; KELVO_ARCHIVE_FUZZ_ROUNDS and KELVO_ARCHIVE_FUZZ_SEED
// run it longer or elsewhere.

#include <gtest/gtest.h>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <random>
#include "Runtime/File/ArchiveStorageFormat.h"
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/File/MemoryFileData.h"
#include "Runtime/File/Tests/ArchiveTestSupport.h"
#include "Runtime/Logging/LogAssert.h"

using namespace ArchiveTestSupport;

namespace ArchiveFuzzTestsDetail
{
bool DropConsole(int, const char*, va_list)
{
    return false;
}

// Keeps the refusals of thousands of damaged archives off the console.
class QuietConsole
{
public:
    QuietConsole() : m_Saved(GetConsoleHook()) { SetConsoleHook(&DropConsole); }
    ~QuietConsole() { SetConsoleHook(m_Saved); }

private:
    ConsoleHookFunc m_Saved;
};

uint64_t EnvironmentNumber(const char* name, uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

std::vector<Bytes> Seeds()
{
    std::vector<Bytes> seeds;
    for (const char* name : {"fs_stored_start.kar", "fs_lz4_end.kar", "fs_lzma_start.kar", "fs_lzma_streamed_end.kar", "fs_mixed_end.kar",
             "web6_compat.kar", "web_legacy.kar", "raw_legacy.kar", "archive_v5.kar"})
        seeds.push_back(ReadFixture(name));
    // Smaller ones, so that damage lands in the headers and tables more often.
    const Bytes data = MakeBytes(3000, 50);
    for (int type : {kCompressionNone, kCompressionLz4, kCompressionLzma})
    {
        FsArchivePlan plan = SimplePlan(data, 1024, type, {1000, 1500, 500});
        seeds.push_back(BuildFsArchive(plan));
        plan.atEnd = true;
        plan.infoType = type == kCompressionNone ? kCompressionLz4 : type;
        seeds.push_back(BuildFsArchive(plan));
    }
    FsArchivePlan streamed = SimplePlan(data, 3000, kCompressionLzma, {3000}, true);
    seeds.push_back(BuildFsArchive(streamed));
    return seeds;
}

void Mutate(Bytes& bytes, std::mt19937& random)
{
    static const uint32_t interesting[] = {0, 1, 5, 8, 9, 0x40, 0x80, 0x7F, 0xFF, 0x100, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE};
    const int count = 1 + static_cast<int>(random() % 6);
    for (int m = 0; m < count && !bytes.empty(); ++m)
    {
        // Damage near the start (headers, block-info sections at the start) is favoured.
        const size_t limit = (random() % 4 == 0) ? bytes.size() : std::min<size_t>(bytes.size(), 400);
        const size_t at = random() % limit;
        switch (random() % 8)
        {
            case 0: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
            case 1: bytes[at] = static_cast<uint8_t>(random()); break;
            case 2:
            case 3:
            {
                const uint32_t value = interesting[random() % (sizeof(interesting) / sizeof(interesting[0]))];
                for (int i = 0; i < 4 && at + i < bytes.size(); ++i)
                    bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
                break;
            }
            case 4: bytes.resize(at); break;
            case 5: bytes.erase(bytes.begin() + at); break;
            case 6: bytes.insert(bytes.begin() + at, static_cast<uint8_t>(random())); break;
            default:
            {
                // Near the end: block-info sections stored there.
                const size_t tail = bytes.size() - 1 - (random() % std::min<size_t>(bytes.size(), 300));
                bytes[tail] = static_cast<uint8_t>(random());
                break;
            }
        }
    }
}

struct Outcome
{
    uint64_t accepted = 0;
    uint64_t incomplete = 0;
    uint64_t refused = 0;
    uint64_t readFailures = 0;
};

void Exercise(Bytes& bytes, Outcome& outcome)
{
    {
        FileAccessor file;
        OpenMemoryBufferAsFile(file, kMemFile, kFileModeRead, bytes.empty() ? nullptr : bytes.data(), bytes.size(), false);
        ArchiveStorageLayout layout(kMemFile);
        core::string problem;
        const int32_t result = ParseArchiveStorage(file, layout, &problem);
        ASSERT_TRUE(result == 0 || result == 1 || result == -1);
        if (result == 1)
            ++outcome.incomplete;
        if (result == -1)
            ++outcome.refused;
        if (result != 0)
            return;
        ++outcome.accepted;
        ASSERT_TRUE(ValidateArchiveTables(layout.blocks, layout.nodes, nullptr));
    }

    // Read everything the tables describe through a reader over the same bytes.
    SingleBlockMemoryFileData* data = KELVO_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, bytes.empty() ? nullptr : bytes.data(), bytes.size(), false);
    MemoryFile* memoryFile = KELVO_NEW(MemoryFile, kMemFile)(kMemFile, data, kFileModeRead);
    data->Release();
    ArchiveStorageReader* reader = KELVO_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    FileEntryData entry = CreateFileEntryForIFile(kMemFile, memoryFile, true);
    ASSERT_EQ(reader->ReadHeader(entry, false, false), 0);
    const uint64_t total = reader->GetTotalUncompressedSize();
    // Bounded work per archive: the tables may describe gigabytes of zeros.
    const uint64_t budget = std::min<uint64_t>(total, 1 << 20);
    Bytes buffer(70000);
    for (uint64_t offset = 0; offset < budget;)
    {
        uint64_t got = 0;
        const uint64_t want = std::min<uint64_t>(buffer.size(), budget - offset);
        const bool ok = reader->Read(offset, want, buffer.data(), got);
        ASSERT_LE(got, want);
        if (!ok || got == 0)
        {
            ++outcome.readFailures;
            break;
        }
        offset += got;
    }
    for (const ArchiveNode& node : reader->GetNodes())
    {
        uint64_t got = 0;
        const uint64_t want = std::min<uint64_t>(node.size, 4096);
        if (want != 0)
        {
            reader->Read(node.offset, want, buffer.data(), got);
            ASSERT_LE(got, want);
        }
    }
    reader->Release();
}
}

using namespace ArchiveFuzzTestsDetail;

TEST(ArchiveFuzz, DamagedArchivesAreRefusedOrReadSafely)
{
    const uint64_t rounds = EnvironmentNumber("KELVO_ARCHIVE_FUZZ_ROUNDS", 4000);
    const uint64_t seed = EnvironmentNumber("KELVO_ARCHIVE_FUZZ_SEED", 20240615);
    const std::vector<Bytes> seeds = Seeds();
    std::mt19937 random(static_cast<uint32_t>(seed));
    QuietConsole quiet;
    Outcome outcome;
    const auto started = std::chrono::steady_clock::now();
    for (uint64_t round = 0; round < rounds; ++round)
    {
        Bytes bytes = seeds[random() % seeds.size()];
        Mutate(bytes, random);
        SCOPED_TRACE(round);
        Exercise(bytes, outcome);
        if (::testing::Test::HasFatalFailure())
            break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("archive fuzz: %llu rounds (seed %llu) in %.1f s: %llu accepted (%llu with a failed read), %llu incomplete, %llu refused\n",
        static_cast<unsigned long long>(rounds), static_cast<unsigned long long>(seed), seconds,
        static_cast<unsigned long long>(outcome.accepted), static_cast<unsigned long long>(outcome.readFailures),
        static_cast<unsigned long long>(outcome.incomplete), static_cast<unsigned long long>(outcome.refused));
    // Damage must not make everything unreadable or everything acceptable.
    EXPECT_GT(outcome.accepted, 0u);
    EXPECT_GT(outcome.refused, 0u);
}
