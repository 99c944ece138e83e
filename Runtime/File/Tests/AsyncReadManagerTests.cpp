// The read manager: queued and synchronous reads, cancellation, ranges, priorities, the
// paths of every handler, shutdown with work queued, and the handle caches.

#include <gtest/gtest.h>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/Tests/ArchiveTestSupport.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace AsyncReadManagerTestsDetail
{
std::string Pattern(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    for (char& c : bytes)
    {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Points the command's single range at size bytes of path from offset into buffer.
void Aim(AsyncReadCommand& command, const std::string& path, void* buffer, uint64_t size, uint64_t offset = 0)
{
    command.path = path.c_str();
    command.buffer = buffer;
    command.size = size;
    command.offset = offset;
}

// Holds the worker inside a callback until Release, so that later commands wait queued.
struct WorkerGate
{
    AsyncReadCommand command;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released{release.get_future().share()};

    WorkerGate(AsyncReadManager& manager, const std::string& path)
    {
        Aim(command, path, &byte, 1);
        command.userData = this;
        command.callback = [](AsyncReadCommand& c, AsyncReadStatus status) {
            WorkerGate& gate = *static_cast<WorkerGate*>(c.userData);
            gate.entered.set_value();
            gate.released.wait();
            c.status.store(status);
        };
        manager.Request(command);
        entered.get_future().wait();
    }
    // The worker is out of the callback once the status is stored: only then may the gate go.
    ~WorkerGate()
    {
        while (command.GetStatus() == kAsyncReadInProgress)
            std::this_thread::yield();
    }
    void Release() { release.set_value(); }
    char byte = 0;
};

// Records the order in which commands complete (on the worker thread).
struct CompletionLog
{
    std::mutex mutex;
    std::vector<int> order;
    std::promise<void> done;
    size_t expected = 0;

    static void OnComplete(AsyncReadCommand& command, AsyncReadStatus status)
    {
        auto* entry = static_cast<std::pair<CompletionLog*, int>*>(command.userData);
        CompletionLog& log = *entry->first;
        std::lock_guard<std::mutex> lock(log.mutex);
        log.order.push_back(entry->second);
        command.status.store(status);
        if (log.order.size() == log.expected)
            log.done.set_value();
    }
};

void WaitFor(const AsyncReadCommand& command)
{
    while (command.GetStatus() == kAsyncReadInProgress)
        std::this_thread::yield();
}

struct ManagerFixture : ::testing::Test
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory folder;
    std::string data = Pattern(10000, 7);
    std::string path;
    AsyncReadManager manager{kMemFile};

    void SetUp() override
    {
        path = folder / "data";
        ASSERT_TRUE(FileTestSupport::WriteRawFile(path, data));
        ASSERT_TRUE(manager.Start());
    }
};
}

using namespace AsyncReadManagerTestsDetail;

TEST_F(ManagerFixture, QueuedReadIsInProgressUntilItCompletes)
{
    std::vector<char> out(100);
    AsyncReadCommand command;
    Aim(command, path, out.data(), out.size(), 5000);
    {
        WorkerGate gate(manager, path);
        manager.Request(command);
        EXPECT_EQ(kAsyncReadInProgress, command.GetStatus());
        gate.Release();
    }
    WaitFor(command);
    EXPECT_EQ(kAsyncReadSucceeded, command.GetStatus());
    EXPECT_EQ(data.substr(5000, 100), std::string(out.begin(), out.end()));

    // A read past the end fails.
    command.offset = 9950;
    manager.Request(command);
    WaitFor(command);
    EXPECT_EQ(kAsyncReadFailed, command.GetStatus());
}

TEST_F(ManagerFixture, CancelledCommandFailsWithItsBufferUntouched)
{
    std::vector<char> out(16, 'z');
    AsyncReadCommand command;
    Aim(command, path, out.data(), out.size());
    {
        WorkerGate gate(manager, path);
        manager.Request(command);
        command.cancelled.store(1);
        gate.Release();
    }
    WaitFor(command);
    EXPECT_EQ(kAsyncReadFailed, command.GetStatus());
    EXPECT_EQ(std::string(16, 'z'), std::string(out.begin(), out.end()));
}

TEST_F(ManagerFixture, RangesStopAtTheFirstShortRead)
{
    std::string a(10, 'a'), b(10, 'b'), c(10, 'c');
    const AsyncReadRange ranges[] = {{&a[0], 0, 10}, {&b[0], 9995, 10}, {&c[0], 20, 10}};
    AsyncReadCommand command;
    command.path = path.c_str();
    command.ranges = ranges;
    command.rangeCount = 3;
    manager.Request(command);
    WaitFor(command);
    EXPECT_EQ(kAsyncReadFailed, command.GetStatus());
    EXPECT_EQ(data.substr(0, 10), a);
    EXPECT_EQ(std::string(10, 'c'), c);

    const AsyncReadRange whole[] = {{&a[0], 100, 10}, {&c[0], 9990, 10}};
    command.ranges = whole;
    command.rangeCount = 2;
    manager.Request(command);
    WaitFor(command);
    EXPECT_EQ(kAsyncReadSucceeded, command.GetStatus());
    EXPECT_EQ(data.substr(100, 10), a);
    EXPECT_EQ(data.substr(9990, 10), c);
}

TEST_F(ManagerFixture, HighPriorityOvertakesWaitingNormalCommands)
{
    CompletionLog log;
    log.expected = 11;
    AsyncReadCommand commands[11];
    std::pair<CompletionLog*, int> tags[11];
    char bytes[11];
    {
        WorkerGate gate(manager, path);
        for (int i = 0; i < 11; ++i)
        {
            tags[i] = {&log, i};
            Aim(commands[i], path, &bytes[i], 1, static_cast<uint64_t>(i));
            commands[i].userData = &tags[i];
            commands[i].callback = &CompletionLog::OnComplete;
            commands[i].highPriority = i == 10;
            manager.Request(commands[i]);
        }
        gate.Release();
    }
    log.done.get_future().wait();
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ((std::vector<int>{10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), log.order);
}

TEST(AsyncReadManager, ReadsArchiveAndMemoryPaths)
{
    using namespace ArchiveTestSupport;
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory folder;
    FsArchivePlan plan;
    const Bytes stored = MakeBytes(5000, 40, false);
    plan.blocks.push_back(MakeBlock(stored, kCompressionNone));
    plan.nodes = {{1000, 3000, 0, "stored"}};
    const Bytes archive = BuildFsArchive(plan);
    const std::string archivePath = folder / "r.kar";
    ASSERT_TRUE(FileTestSupport::WriteRawFile(archivePath, std::string(archive.begin(), archive.end())));
    ArchiveFileSystem archives(kMemFile, "archive:");
    ASSERT_TRUE(archives.MountArchive(archivePath.c_str(), ""));
    ASSERT_TRUE(GetFileSystem()->Mount(&archives));
    GetFileSystem()->MountMemoryFileSystem();
    const std::string memoryBytes = Pattern(300, 3);
    ASSERT_TRUE(WriteBytesToFile(memoryBytes.data(), memoryBytes.size(), "mem:/folder/file"));
    {
        AsyncReadManager manager(kMemFile);
        ASSERT_TRUE(manager.Start());
        struct Case
        {
            const char* path;
            uint64_t offset;
            std::string expected;
        };
        const Case cases[] = {
            {"archive:/stored", 10, std::string(stored.begin() + 1010, stored.begin() + 1110)},
            {"mem:/folder/file", 200, memoryBytes.substr(200, 100)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.path);
            std::string out(100, '\0');
            AsyncReadCommand command;
            Aim(command, c.path, &out[0], 100, c.offset);
            manager.Request(command);
            WaitFor(command);
            EXPECT_EQ(kAsyncReadSucceeded, command.GetStatus());
            EXPECT_EQ(c.expected, out);
            out.assign(100, '\0');
            manager.SyncRequest(command);
            EXPECT_EQ(kAsyncReadSucceeded, command.GetStatus());
            EXPECT_EQ(c.expected, out);
        }
    }
    GetFileSystem()->UnmountMemoryFileSystem();
    GetFileSystem()->Unmount(&archives);
}

TEST(AsyncReadManager, DestructionCompletesWhatWasQueued)
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory folder;
    const std::string path = folder / "data";
    const std::string data = Pattern(4096, 9);
    ASSERT_TRUE(FileTestSupport::WriteRawFile(path, data));
    std::vector<AsyncReadCommand> commands(20);
    std::string out(20 * 64, '\0');
    {
        AsyncReadManager manager(kMemFile);
        ASSERT_TRUE(manager.Start());
        for (size_t i = 0; i < commands.size(); ++i)
        {
            Aim(commands[i], path, &out[i * 64], 64, i * 64);
            manager.Request(commands[i]);
        }
    }
    for (const AsyncReadCommand& command : commands)
        EXPECT_EQ(kAsyncReadSucceeded, command.GetStatus());
    EXPECT_EQ(data.substr(0, out.size()), out);
}

TEST(AsyncReadManagerHandleCache, KeepsTenFilesAndReopensTheLeastRecentlyUsed)
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory folder;
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i)
    {
        paths.push_back(folder / ("f" + std::to_string(i)));
        ASSERT_TRUE(FileTestSupport::WriteRawFile(paths.back(), std::string(4, static_cast<char>('A' + i))));
    }
    AsyncReadManager manager(kMemFile);
    auto read = [&](const std::string& path, AsyncReadStatus expected) {
        char out[4] = {};
        AsyncReadCommand command;
        Aim(command, path, out, 4);
        manager.SyncRequest(command);
        EXPECT_EQ(expected, command.GetStatus()) << path;
    };
    for (int i = 0; i < 11; ++i)
        read(paths[i], kAsyncReadSucceeded);
    EXPECT_EQ(11u, manager.GetSyncOpenCount());
    // The eleventh took the first file's slot: reading the first again opens it anew.
    read(paths[10], kAsyncReadSucceeded);
    EXPECT_EQ(11u, manager.GetSyncOpenCount());
    read(paths[0], kAsyncReadSucceeded);
    EXPECT_EQ(12u, manager.GetSyncOpenCount());
    // Cached now: 0, 2..10. The failed open closes file 2 (least recently used), logs once
    // and leaves that slot free: file 11 takes it, so 0 and 3..11 stay open.
    {
        FileTestSupport::LogRecorder log;
        read(folder / "missing", kAsyncReadFailed);
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ("Could not open file " + (folder / "missing") + " for read", log.Messages()[0].text);
    }
    read(paths[11], kAsyncReadSucceeded);
    const uint64_t opens = manager.GetSyncOpenCount();
    for (int i = 3; i <= 11; ++i)
        read(paths[i], kAsyncReadSucceeded);
    read(paths[0], kAsyncReadSucceeded);
    EXPECT_EQ(opens, manager.GetSyncOpenCount());
}

TEST(AsyncReadManagerHandleCache, ClosingTheCachedFileShowsItsReplacement)
{
    FileTestSupport::FileSystemScope fileSystem;
    FileTestSupport::TempDirectory folder;
    const std::string path = folder / "bundle";
    ASSERT_TRUE(FileTestSupport::WriteRawFile(path, "old!"));
    AsyncReadManager manager(kMemFile);
    ASSERT_TRUE(manager.Start());
    char out[4];
    AsyncReadCommand command;
    Aim(command, path, out, 4);
    manager.Request(command);
    WaitFor(command);
    manager.SyncRequest(command);
    ASSERT_EQ(kAsyncReadSucceeded, command.GetStatus());
    // Replaced by a new file (a new inode): the cached handles still see the old one.
    const std::string replacement = folder / "bundle.new";
    ASSERT_TRUE(FileTestSupport::WriteRawFile(replacement, "new!"));
    ASSERT_EQ(0, std::rename(replacement.c_str(), path.c_str()));
    manager.SyncRequest(command);
    EXPECT_EQ("old!", std::string(out, 4));
    manager.CloseCachedFile(path.c_str());
    manager.SyncRequest(command);
    EXPECT_EQ("new!", std::string(out, 4));
    std::memset(out, 0, 4);
    manager.Request(command);
    WaitFor(command);
    EXPECT_EQ("new!", std::string(out, 4));
}
