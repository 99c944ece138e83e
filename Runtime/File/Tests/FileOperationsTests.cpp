// Copying and moving between handlers: renames on one handler, copy-and-delete across
// handlers and devices, failed copies cleaned up, and backups of an existing target.

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include "Runtime/File/FileOperations.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/Tests/FakeFileHandler.h"
#include "Runtime/File/Tests/FileTestSupport.h"

using FileTestSupport::FakeFileHandler;
using FileTestSupport::FileSystemScope;
using FileTestSupport::LogRecorder;
using FileTestSupport::PathExists;
using FileTestSupport::ReadRawFile;
using FileTestSupport::TempDirectory;
using FileTestSupport::WriteRawFile;

namespace FileOperationsTestsDetail
{
// A scratch folder on disk and a mounted in-memory handler under "mem-test:/".
class FileOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Temp.IsValid());
        ASSERT_TRUE(GetFileSystem()->Mount(&m_Memory));
    }
    void TearDown() override { GetFileSystem()->Unmount(&m_Memory); }
    std::string P(const std::string& name) const { return m_Temp / name; }

    FileSystemScope m_Scope;
    TempDirectory m_Temp;
    FakeFileHandler m_Memory{"mem-test:/"};
};

std::string Content(const std::string& path)
{
    std::string text;
    return ReadRawFile(path, text) ? text : std::string("<missing>");
}
}

using FileOperationsTestsDetail::Content;
using FileOperationsTestsDetail::FileOperationsTest;

TEST_F(FileOperationsTest, MovingOnOneDiskIsARename)
{
    ASSERT_TRUE(WriteRawFile(P("a"), "payload"));
    struct stat before;
    ASSERT_EQ(stat(P("a").c_str(), &before), 0);
    FileEntryData from(P("a").c_str());
    FileEntryData to(P("b").c_str());
    ASSERT_TRUE(MoveFileOrDirectory(from, to, 0));
    EXPECT_EQ(from.error, kFileErrorNone);
    struct stat after;
    ASSERT_EQ(stat(P("b").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "renamed, not copied";
    EXPECT_FALSE(PathExists(P("a")));

    FileEntryData missing(P("missing").c_str());
    EXPECT_FALSE(MoveFileOrDirectory(missing, to, 0));
    EXPECT_EQ(missing.error, kFileErrorNotFound);
    EXPECT_EQ(Content(P("b")), "payload");
}

TEST_F(FileOperationsTest, MovingFromMemoryToDiskCopiesAndDeletes)
{
    m_Memory.files["mem-test:/blob"] = std::string(150000, 'm');
    m_Memory.files["mem-test:/empty"] = "";
    FileEntryData from("mem-test:/blob");
    FileEntryData to(P("blob").c_str());
    ASSERT_EQ(from.fileSystem, &m_Memory);
    ASSERT_TRUE(MoveFileOrDirectory(from, to, 0));
    EXPECT_EQ(Content(P("blob")), std::string(150000, 'm'));
    EXPECT_EQ(m_Memory.files.count("mem-test:/blob"), 0u);

    FileEntryData emptyFrom("mem-test:/empty");
    FileEntryData emptyTo(P("empty").c_str());
    ASSERT_TRUE(CopyFileOrDirectory(emptyFrom, emptyTo, 0));
    EXPECT_EQ(Content(P("empty")), "") << "a 0-byte copy makes an empty target";
    EXPECT_EQ(m_Memory.files.count("mem-test:/empty"), 1u) << "copying keeps the source";
}

TEST_F(FileOperationsTest, DirectoryTreesAreCopiedWhole)
{
    ASSERT_EQ(mkdir(P("src").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(P("src/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(P("src/sub/deeper").c_str(), 0755), 0);
    ASSERT_TRUE(WriteRawFile(P("src/top"), "t"));
    ASSERT_TRUE(WriteRawFile(P("src/sub/middle"), "mm"));
    ASSERT_TRUE(WriteRawFile(P("src/sub/deeper/low"), "lll"));
    FileEntryData from(P("src").c_str());
    FileEntryData to(P("dst").c_str());
    ASSERT_TRUE(CopyFileOrDirectory(from, to, 0));
    EXPECT_EQ(Content(P("dst/top")), "t");
    EXPECT_EQ(Content(P("dst/sub/middle")), "mm");
    EXPECT_EQ(Content(P("dst/sub/deeper/low")), "lll");

    // Moving a tree across handlers: into memory is not possible here, so disk to disk
    // through the copy path, which removes the source afterwards.
    FileEntryData moved(P("moved").c_str());
    ASSERT_TRUE(MoveByCopy(from, moved, 0));
    EXPECT_FALSE(PathExists(P("src")));
    EXPECT_FALSE(PathExists(P("src.tmp")));
    EXPECT_EQ(Content(P("moved/sub/deeper/low")), "lll");
}

TEST_F(FileOperationsTest, AFailingFileStopsTheMoveAndTheTargetIsRemoved)
{
    m_Memory.directories.insert("mem-test:/dir");
    m_Memory.files["mem-test:/dir/a"] = "first";
    m_Memory.files["mem-test:/dir/b"] = "broken";
    m_Memory.files["mem-test:/dir/c"] = "never reached";
    m_Memory.failOpen.insert("mem-test:/dir/b");
    FileEntryData from("mem-test:/dir");
    FileEntryData to(P("target").c_str());
    LogRecorder recorder;
    EXPECT_FALSE(MoveFileOrDirectory(from, to, 0));
    EXPECT_FALSE(PathExists(P("target"))) << "the partial copy is gone";
    EXPECT_EQ(m_Memory.files.size(), 3u) << "the source is untouched";
    EXPECT_TRUE(recorder.Messages().empty());
}

TEST_F(FileOperationsTest, ABackedUpTargetComesBackWhenTheMoveFails)
{
    ASSERT_TRUE(WriteRawFile(P("target"), "original"));
    m_Memory.files["mem-test:/bad"] = "never arrives";
    m_Memory.failOpen.insert("mem-test:/bad");
    FileEntryData bad("mem-test:/bad");
    FileEntryData to(P("target").c_str());
    LogRecorder recorder;
    EXPECT_FALSE(MoveFileOrDirectory(bad, to, kFileMoveWithBackup));
    EXPECT_EQ(Content(P("target")), "original");
    EXPECT_FALSE(PathExists(P("target.bak")));
    EXPECT_TRUE(recorder.Messages().empty());

    m_Memory.files["mem-test:/good"] = "replacement";
    FileEntryData good("mem-test:/good");
    ASSERT_TRUE(MoveFileOrDirectory(good, to, kFileMoveWithBackup));
    EXPECT_EQ(Content(P("target")), "replacement");
    EXPECT_FALSE(PathExists(P("target.bak"))) << "no backup left after a successful move";
    EXPECT_EQ(m_Memory.files.count("mem-test:/good"), 0u);
}

TEST_F(FileOperationsTest, DeleteTargetFlagAndKeepExistingFlag)
{
    ASSERT_EQ(mkdir(P("old").c_str(), 0755), 0);
    ASSERT_TRUE(WriteRawFile(P("old/stale"), "stale"));
    ASSERT_TRUE(WriteRawFile(P("file"), "new"));
    FileEntryData from(P("file").c_str());
    FileEntryData to(P("old").c_str());
    ASSERT_TRUE(CopyFileOrDirectory(from, to, kFileCopyDeleteTarget));
    EXPECT_EQ(Content(P("old")), "new") << "the folder in the way was removed first";

    ASSERT_TRUE(WriteRawFile(P("kept"), "kept"));
    FileEntryData keep(P("kept").c_str());
    ASSERT_TRUE(CopyFileOrDirectory(from, keep, kFileCopyKeepExistingFiles));
    EXPECT_EQ(Content(P("kept")), "kept");
}

TEST_F(FileOperationsTest, MovingAcrossDevicesFallsBackToCopying)
{
    struct stat tmpInfo;
    struct stat shmInfo;
    if (stat("/dev/shm", &shmInfo) != 0 || stat(m_Temp.Path().c_str(), &tmpInfo) != 0 || shmInfo.st_dev == tmpInfo.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    char pattern[] = "/dev/shm/kelvo-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string other = std::string(pattern) + "/moved";
    ASSERT_TRUE(WriteRawFile(P("file"), "across"));
    FileEntryData from(P("file").c_str());
    FileEntryData to(other.c_str());
    const bool moved = MoveFileOrDirectory(from, to, 0);
    const std::string content = Content(other);
    unlink(other.c_str());
    rmdir(pattern);
    ASSERT_TRUE(moved);
    EXPECT_EQ(from.error, kFileErrorCrossDevice) << "the rename's failure led to the copy";
    EXPECT_EQ(content, "across");
    EXPECT_FALSE(PathExists(P("file")));
}

TEST_F(FileOperationsTest, ShortWritesAreContinuedUntilEveryByteIsOut)
{
    // 200,000 bytes from disk to a target that takes at most 1,000 bytes per write.
    ASSERT_EQ(FileTestSupport::RunCommand("head -c 200000 /dev/urandom > " + FileTestSupport::ShellQuote(P("big"))), 0);
    m_Memory.maxWrite = 1000;
    FileEntryData from(P("big").c_str());
    FileEntryData to("mem-test:/big");
    ASSERT_TRUE(CopyFileOrDirectory(from, to, 0));
    EXPECT_EQ(m_Memory.files["mem-test:/big"], Content(P("big")));
    // Chunks of 65,536 bytes take 66 writes each (65 of 1,000 and the rest), the last
    // chunk of 3,392 bytes takes 4.
    EXPECT_EQ(m_Memory.writeCalls, 3 * 66 + 4);

    // Back to disk and compared by cmp.
    m_Memory.maxWrite = 0;
    FileEntryData back(P("back").c_str());
    ASSERT_TRUE(CopyFileOrDirectory(to, back, 0));
    EXPECT_EQ(FileTestSupport::RunCommand("cmp -s " + FileTestSupport::ShellQuote(P("big")) + " " + FileTestSupport::ShellQuote(P("back"))), 0);
}

TEST_F(FileOperationsTest, ARollbackPutsBackTheSourcesContents)
{
    // The source's removal takes its files and then fails: the copy at the target is the
    // only whole set, and the rollback brings it back to the source.
    m_Memory.directories.insert("mem-test:/src");
    m_Memory.files["mem-test:/src/a"] = "alpha";
    m_Memory.files["mem-test:/src/b"] = "beta";
    m_Memory.deleteRemovesButFails = true;
    FileEntryData from("mem-test:/src");
    FileEntryData to(P("dst").c_str());
    LogRecorder recorder;
    EXPECT_FALSE(MoveFileOrDirectory(from, to, 0));
    EXPECT_EQ(m_Memory.files["mem-test:/src/a"], "alpha");
    EXPECT_EQ(m_Memory.files["mem-test:/src/b"], "beta");
    EXPECT_EQ(m_Memory.directories.count("mem-test:/src"), 1u);
    EXPECT_FALSE(PathExists(P("dst"))) << "the target is as it was before the move";
    EXPECT_TRUE(recorder.Messages().empty());
}

TEST_F(FileOperationsTest, ARollbackOnDiskRestoresTheTreeAndTheBackedUpTarget)
{
    // A file that can not be deleted (immutable) stops the removal of the source half
    // way, after the copy to another device has succeeded.
    struct stat tmpInfo;
    struct stat shmInfo;
    if (stat("/dev/shm", &shmInfo) != 0 || stat(m_Temp.Path().c_str(), &tmpInfo) != 0 || shmInfo.st_dev == tmpInfo.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    using FileTestSupport::RunCommand;
    using FileTestSupport::ShellQuote;
    ASSERT_EQ(RunCommand("cd " + ShellQuote(m_Temp.Path()) + " && mkdir -p src/sub && printf one > src/a && printf two > src/sub/b"
        " && printf three > src/sub/z && head -c 100000 /dev/urandom > src/big && cp -a src reference"), 0);
    if (RunCommand("chattr +i " + ShellQuote(P("src/sub/z")) + " 2>/dev/null") != 0)
        GTEST_SKIP() << "files can not be made immutable here";
    char pattern[] = "/dev/shm/kelvo-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string other = pattern;
    ASSERT_EQ(RunCommand("mkdir " + ShellQuote(other + "/target") + " && printf old > " + ShellQuote(other + "/target/previous")), 0);

    FileEntryData from(P("src").c_str());
    FileEntryData to((other + "/target").c_str());
    LogRecorder recorder;
    const bool moved = MoveFileOrDirectory(from, to, kFileMoveWithBackup);
    RunCommand("chattr -i " + ShellQuote(P("src/sub/z")));
    const int sourceDiff = RunCommand("diff -r " + ShellQuote(P("src")) + " " + ShellQuote(P("reference")));
    const std::string targetListing = FileTestSupport::CommandOutput("cd " + ShellQuote(other) + " && find . | sort | tr '\\n' ' '");
    RunCommand("rm -rf " + ShellQuote(other));

    EXPECT_FALSE(moved);
    EXPECT_EQ(sourceDiff, 0) << "every file of the source is back, byte for byte";
    EXPECT_FALSE(PathExists(P("src.tmp"))) << "the folder is back under its own name";
    EXPECT_EQ(targetListing, ". ./target ./target/previous ") << "the target came back from its backup";
    EXPECT_TRUE(recorder.Messages().empty());
}

TEST_F(FileOperationsTest, LinkedFoldersInATreeAreCopiedAsLinks)
{
    using FileTestSupport::CommandOutput;
    using FileTestSupport::RunCommand;
    using FileTestSupport::ShellQuote;
    // src/sub/loop leads back to src: following it, the copy would never end.
    ASSERT_EQ(RunCommand("cd " + ShellQuote(m_Temp.Path()) + " && mkdir -p src/sub outside && printf 1 > src/sub/f"
        " && ln -s .. src/sub/loop && ln -s ../outside src/away && printf x > outside/x"), 0);
    FileEntryData from(P("src").c_str());
    FileEntryData to(P("copy").c_str());
    ASSERT_TRUE(CopyFileOrDirectory(from, to, 0));
    EXPECT_EQ(CommandOutput("readlink " + ShellQuote(P("copy/sub/loop"))), "..");
    EXPECT_EQ(CommandOutput("readlink " + ShellQuote(P("copy/away"))), "../outside");
    EXPECT_EQ(CommandOutput("cd " + ShellQuote(P("src")) + " && find -P . | sort | tr '\\n' ' '"),
        CommandOutput("cd " + ShellQuote(P("copy")) + " && find -P . | sort | tr '\\n' ' '"));

    // Another handler has no links: refused, and a move leaves the source whole.
    LogRecorder recorder;
    FileEntryData memory("mem-test:/copy");
    EXPECT_FALSE(MoveFileOrDirectory(from, memory, 0));
    EXPECT_TRUE(recorder.Contains("Cannot copy the symbolic link"));
    EXPECT_EQ(CommandOutput("cd " + ShellQuote(P("src")) + " && find -P . | sort | tr '\\n' ' '"), ". ./away ./sub ./sub/f ./sub/loop ");
    EXPECT_EQ(Content(P("outside/x")), "x");
}
