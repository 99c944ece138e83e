#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/File/AsyncReadManager.h"
#include "serialize/FileCacherRead.h"

namespace FileCacherReadTestsDetail
{
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t x = 12345;
    for (char& c : bytes)
    {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}
}

using namespace FileCacherReadTestsDetail;

TEST(FileCacherRead, ReadsAcrossBlocksThroughTheCursor)
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory folder;
    const std::string path = folder / "data";
    const std::string bytes = Pattern(20000);
    ASSERT_TRUE(FileTestSupport::WriteRawFile(path, bytes));
    for (size_t blockSize : {size_t(16), size_t(7168)})
    {
        SCOPED_TRACE(blockSize);
        FileCacherRead source(kMemTempAlloc, core::string(path.c_str()), blockSize, 0);
        ASSERT_TRUE(source.IsOpen());
        EXPECT_EQ(20000u, source.GetFileLength());
        EXPECT_STREQ(path.c_str(), source.GetPathName().c_str());
        CachedReader reader;
        reader.InitRead(source, 0, bytes.size());
        // Pieces that start and end anywhere, some longer than a block.
        const size_t pieces[][2] = {{0, 4}, {7166, 8}, {7160, 7200}, {15, 2}, {19990, 10}, {3, 14336}, {14335, 2}};
        for (const auto& p : pieces)
        {
            std::vector<char> out(p[1]);
            reader.ReadAt(out.data(), out.size(), p[0]);
            EXPECT_EQ(bytes.substr(p[0], p[1]), std::string(out.begin(), out.end())) << p[0] << "+" << p[1];
        }
        EXPECT_FALSE(reader.IsOutOfBounds());
        reader.End();
        // Straight reads; a range past the end is reported and its missing bytes read as zeros.
        char tail[8];
        {
            FileTestSupport::LogRecorder log;
            source.DirectRead(tail, 19996, sizeof(tail));
            EXPECT_EQ(1u, log.CountMessages("m_FileSize - position < size"));
        }
        EXPECT_EQ(bytes.substr(19996, 4) + std::string(4, '\0'), std::string(tail, sizeof(tail)));
        // A block past the end has no data.
        uint8_t* begin = nullptr;
        uint8_t* end = nullptr;
        source.LockCacheBlock(20000 / blockSize + 1, &begin, &end);
        EXPECT_EQ(begin, end);
    }
    // Two blocks are kept: a third locked while both are held gets nothing.
    FileCacherRead source(kMemTempAlloc, core::string(path.c_str()), 16, 0);
    uint8_t* b[3][2];
    source.LockCacheBlock(0, &b[0][0], &b[0][1]);
    source.LockCacheBlock(1, &b[1][0], &b[1][1]);
    FileTestSupport::LogRecorder log;
    source.LockCacheBlock(2, &b[2][0], &b[2][1]);
    EXPECT_EQ(nullptr, b[2][0]);
    EXPECT_EQ(1u, log.Messages().size());
    source.UnlockCacheBlock(0);
    source.LockCacheBlock(2, &b[2][0], &b[2][1]);
    ASSERT_NE(nullptr, b[2][0]);
    EXPECT_EQ(bytes.substr(32, 16), std::string(reinterpret_cast<char*>(b[2][0]), 16));
}

TEST(FileCacherRead, MissingFileReadsAsEmpty)
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory folder;
    FileCacherRead source(kMemTempAlloc, core::string((folder / "missing").c_str()), 7168, 0);
    EXPECT_FALSE(source.IsOpen());
    EXPECT_EQ(0u, source.GetFileLength());
    char out[4] = {1, 2, 3, 4};
    FileTestSupport::LogRecorder log;
    source.DirectRead(out, 0, sizeof(out));
    EXPECT_EQ(1u, log.CountMessages("m_FileSize - position < size"));
    EXPECT_EQ(std::string(4, '\0'), std::string(out, 4));
}

TEST(ResourceImage, HoldsTheWholeFile)
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory folder;
    const std::string path = folder / "data.resS";
    const std::string bytes = Pattern(5000);
    ASSERT_TRUE(FileTestSupport::WriteRawFile(path, bytes));
    ResourceImage image{core::string(path.c_str())};
    ASSERT_EQ(5000u, image.GetSize());
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(image.GetData()), image.GetSize()));
    char out[10];
    EXPECT_TRUE(image.Read(out, 4990, 10));
    EXPECT_EQ(bytes.substr(4990), std::string(out, 10));
    EXPECT_FALSE(image.Read(out, 4991, 10));
    EXPECT_FALSE(image.Read(out, uint64_t(-1), 2));

    FileTestSupport::LogRecorder log;
    ResourceImage missing{core::string((folder / "missing").c_str())};
    EXPECT_EQ(0u, missing.GetSize());
    EXPECT_EQ(1u, log.CountMessages("Resource image couldn't be loaded completely"));
}

TEST(FileCacherRead, ReadsTheNextBlockAheadOnTheManagersThread)
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory folder;
    const std::string path = folder / "data";
    const std::string bytes = Pattern(64);
    ASSERT_TRUE(FileTestSupport::WriteRawFile(path, bytes));
    AsyncReadManager* manager = GetAsyncReadManager();
    ASSERT_NE(nullptr, manager);
    for (bool readAhead : {false, true})
    {
        SCOPED_TRACE(readAhead);
        manager->CloseCachedFile(core::string(path.c_str()));
        const uint64_t workerOpens = manager->GetWorkerOpenCount();
        const uint64_t syncOpens = manager->GetSyncOpenCount();
        FileCacherRead source(kMemTempAlloc, core::string(path.c_str()), 16, 0, readAhead);
        for (size_t block = 0; block < 4; ++block)
        {
            uint8_t* begin = nullptr;
            uint8_t* end = nullptr;
            source.LockCacheBlock(block, &begin, &end);
            ASSERT_EQ(16, end - begin);
            EXPECT_EQ(bytes.substr(block * 16, 16), std::string(reinterpret_cast<char*>(begin), 16));
            source.UnlockCacheBlock(block);
        }
        // The first block is read at once; with read-ahead every later one came from the
        // manager's thread, which opened the file for it.
        EXPECT_EQ(1u, manager->GetSyncOpenCount() - syncOpens);
        EXPECT_EQ(readAhead ? 1u : 0u, manager->GetWorkerOpenCount() - workerOpens);
    }
}
