#include <gtest/gtest.h>
#include <climits>
#include <cstdio>
#include <vector>
#include "Runtime/File/Tests/FileTestSupport.h"
#include "serialize/Remapper.h"
#include "serialize/Tests/SerializedFileTestSupport.h"

namespace RemapperTestsDetail
{
std::vector<int32_t> ToVector(const dynamic_array<int32_t>& ids)
{
    return std::vector<int32_t>(ids.begin(), ids.end());
}

// Death tests see standard error only: the log line is echoed there.
void EchoToStandardError(const LogEntry& entry, LogType, bool)
{
    std::fprintf(stderr, "%s\n", entry.message);
}

int32_t PathToIndex(const char* path, void*)
{
    const std::string p = path;
    return p == "library/shared assets" ? 7 : p == "archive:/CAB-b/CAB-b" ? 8 : -1;
}
}

using namespace RemapperTestsDetail;

TEST(Remapper, IdsArePositiveEvenAndStable)
{
    Remapper remapper;
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID(SerializedFileIdentifier(0, 10)));
    EXPECT_EQ(4, remapper.GetOrCreateInstanceID(SerializedFileIdentifier(1, 10)));
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID(SerializedFileIdentifier(0, 10)));
    EXPECT_EQ(0, remapper.GetOrCreateInstanceID(SerializedFileIdentifier(-1, 10)));
    EXPECT_EQ(4, remapper.GetHighestInstanceID());

    SerializedFileIdentifier id;
    ASSERT_TRUE(remapper.GetIdentifier(4, id));
    EXPECT_EQ(SerializedFileIdentifier(1, 10), id);
    EXPECT_FALSE(remapper.GetIdentifier(6, id));
    EXPECT_EQ(SerializedFileIdentifier(-1, 0), id);

    remapper.RemoveInstanceID(2);
    remapper.RemoveInstanceID(12345); // unknown: nothing happens
    EXPECT_FALSE(remapper.GetIdentifier(2, id));
    EXPECT_EQ(1u, remapper.GetStoredCount());
    // A forgotten identifier gets a new id.
    EXPECT_EQ(6, remapper.GetOrCreateInstanceID(SerializedFileIdentifier(0, 10)));
}

TEST(Remapper, RangesComputeIdsWithoutStoringThem)
{
    Remapper remapper;
    remapper.AllocateInstanceIDs(98);
    remapper.BeginRange(3, 20);
    EXPECT_TRUE(remapper.HasActiveRange());
    EXPECT_EQ(140, remapper.GetHighestInstanceID()); // 2 + 2 x 20 reserved at once
    EXPECT_EQ(114, remapper.GetOrCreateInstanceID(SerializedFileIdentifier(3, 7)));
    EXPECT_EQ(0u, remapper.GetStoredCount());
    SerializedFileIdentifier id;
    ASSERT_TRUE(remapper.GetIdentifier(114, id));
    EXPECT_EQ(SerializedFileIdentifier(3, 7), id);
    // Other files, and path ids beyond the reserved range, are stored as usual.
    EXPECT_EQ(142, remapper.GetOrCreateInstanceID(SerializedFileIdentifier(4, 7)));
    EXPECT_EQ(144, remapper.GetOrCreateInstanceID(SerializedFileIdentifier(3, 21)));
    remapper.EndRange();
    EXPECT_FALSE(remapper.GetIdentifier(114, id));
    EXPECT_TRUE(remapper.GetIdentifier(144, id));
}

TEST(Remapper, RemoveFileReturnsItsIdsInPathOrder)
{
    Remapper remapper;
    const int32_t a = remapper.GetOrCreateInstanceID(SerializedFileIdentifier(2, 30));
    const int32_t b = remapper.GetOrCreateInstanceID(SerializedFileIdentifier(2, -5));
    const int32_t other = remapper.GetOrCreateInstanceID(SerializedFileIdentifier(3, 1));
    const int32_t c = remapper.GetOrCreateInstanceID(SerializedFileIdentifier(2, 4));
    const int32_t below = remapper.GetOrCreateInstanceID(SerializedFileIdentifier(1, 99));
    dynamic_array<int32_t> removed(kMemTempAlloc);
    remapper.RemoveFile(2, removed);
    EXPECT_EQ((std::vector<int32_t>{b, c, a}), ToVector(removed));
    SerializedFileIdentifier id;
    EXPECT_FALSE(remapper.GetIdentifier(a, id));
    EXPECT_TRUE(remapper.GetIdentifier(other, id));
    EXPECT_TRUE(remapper.GetIdentifier(below, id));
    EXPECT_EQ(2u, remapper.GetStoredCount());
    removed.clear();
    remapper.RemoveFile(2, removed);
    EXPECT_TRUE(removed.empty());
}

TEST(RemapperDeathTest, OverflowEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            RegisterLogCallback(&EchoToStandardError);
            Remapper remapper;
            remapper.AllocateInstanceIDs(INT_MAX - 1);
            remapper.GetOrCreateInstanceID(SerializedFileIdentifier(0, 1));
        },
        "The highest instance ID in the Remapper has overflown. The application will now exit.");
    EXPECT_DEATH(
        {
            RegisterLogCallback(&EchoToStandardError);
            Remapper remapper;
            remapper.BeginRange(0, int64_t(1) << 40);
        },
        "has overflown");
}

TEST(FileNamespaces, LocalIndexesOfAnOpenedFile)
{
    ASSERT_TRUE(InitializeRuntimeTypes());
    FileTestSupport::FileSystemScope fileSystem;
    SerializedFile* file = CreateSerializedFile();
    ASSERT_EQ(kSerializedFileOpened, file->OpenForReading(core::string(SerializedFileTestSupport::FixturePath("v17_little.kelvoserialized").c_str()), nullptr, 0, 0, -1));
    FileNamespaces namespaces;
    namespaces.BuildFileNamespace(3, *file, &PathToIndex, nullptr);
    EXPECT_EQ(3, namespaces.LocalToGlobal(3, 0));
    EXPECT_EQ(7, namespaces.LocalToGlobal(3, 1));
    EXPECT_EQ(8, namespaces.LocalToGlobal(3, 2));
    EXPECT_EQ(-1, namespaces.LocalToGlobal(3, 3));
    EXPECT_EQ(-1, namespaces.LocalToGlobal(4, 0));
    EXPECT_EQ(0, namespaces.GlobalToLocal(3, 3));
    EXPECT_EQ(2, namespaces.GlobalToLocal(3, 8));
    EXPECT_EQ(9, namespaces.GetHighestPathID(3));

    Remapper remapper;
    // Path id 0 is null whatever the file; an index the file does not have is null too.
    EXPECT_EQ(0, namespaces.LocalToInstanceID(3, 1, 0, remapper));
    EXPECT_EQ(0, namespaces.LocalToInstanceID(3, 5, 10, remapper));
    const int32_t own = namespaces.LocalToInstanceID(3, 0, 1, remapper);
    const int32_t external = namespaces.LocalToInstanceID(3, 1, 77, remapper);
    SerializedFileIdentifier id;
    ASSERT_TRUE(remapper.GetIdentifier(own, id));
    EXPECT_EQ(SerializedFileIdentifier(3, 1), id);
    ASSERT_TRUE(remapper.GetIdentifier(external, id));
    EXPECT_EQ(SerializedFileIdentifier(7, 77), id);

    // The writing side's new externals enter both maps; clearing forgets the file.
    namespaces.Add(3, 3, 12);
    EXPECT_EQ(12, namespaces.LocalToGlobal(3, 3));
    EXPECT_EQ(3, namespaces.GlobalToLocal(3, 12));
    namespaces.Clear(3);
    EXPECT_EQ(-1, namespaces.LocalToGlobal(3, 0));
    EXPECT_EQ(0, namespaces.GetHighestPathID(3));
    file->Release();
}
