// File and directory helpers over the front end, the File object (retrying open,
// positions, locks) and unique temporary directories, in a scratch folder under /tmp.

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/LocalFileSystem.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Platform/iOS/Foundation/ApplicationFolders.h"

using FileTestSupport::FileSystemScope;
using FileTestSupport::IsDirectoryOnDisk;
using FileTestSupport::LogRecorder;
using FileTestSupport::PathExists;
using FileTestSupport::ReadRawFile;
using FileTestSupport::TempDirectory;
using FileTestSupport::WriteRawFile;

namespace FileUtilitiesTestsDetail
{
class FileUtilitiesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Temp.IsValid()); }
    core::string P(const std::string& name) const { return core::string((m_Temp / name).c_str()); }
    std::string S(const std::string& name) const { return m_Temp / name; }

    FileSystemScope m_Scope;
    TempDirectory m_Temp;
};

std::vector<double> g_Sleeps;
std::string g_CreateOnSleep;
size_t g_CreateAtSleep = 0;

void RecordingSleep(double seconds)
{
    g_Sleeps.push_back(seconds);
    if (!g_CreateOnSleep.empty() && g_Sleeps.size() == g_CreateAtSleep)
        FileTestSupport::WriteRawFile(g_CreateOnSleep, "arrived");
}

// Installs the recording sleep for a test and puts the real one back.
class RetrySleepScope
{
public:
    RetrySleepScope()
    {
        g_Sleeps.clear();
        g_CreateOnSleep.clear();
        g_CreateAtSleep = 0;
        File::SetRetrySleepFunc(RecordingSleep);
    }
    ~RetrySleepScope() { File::SetRetrySleepFunc(nullptr); }
};
}

using FileUtilitiesTestsDetail::FileUtilitiesTest;
using FileUtilitiesTestsDetail::RetrySleepScope;

TEST_F(FileUtilitiesTest, CreateDirectoryAndItsFailures)
{
    LogRecorder recorder;
    EXPECT_TRUE(CreateDirectory(P("made")));
    EXPECT_TRUE(IsDirectoryOnDisk(S("made")));
    EXPECT_TRUE(CreateDirectory(P("made"))) << "an existing directory is fine";

    ASSERT_TRUE(WriteRawFile(S("plain"), "x"));
    EXPECT_FALSE(CreateDirectory(P("plain")));
    EXPECT_TRUE(recorder.ConsoleLines().empty()) << "an existing file is refused quietly";

    SetCurrentDirectory(core::string("/current"));
    EXPECT_FALSE(CreateDirectory(P("no/parent")));
    std::vector<std::string> lines = recorder.ConsoleLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "CreateDirectory '" + S("no/parent") + "' failed: No such file or directory (current dir: /current)\n");
}

TEST_F(FileUtilitiesTest, RecursiveCreationFilesAndDeletion)
{
    EXPECT_TRUE(CreateDirectoryRecursive(P("a/b/c/d")));
    EXPECT_TRUE(IsDirectoryOnDisk(S("a/b/c/d")));
    EXPECT_TRUE(IsDirectoryCreated(P("a/b")));
    EXPECT_FALSE(IsFileCreated(P("a/b")));
    EXPECT_FALSE(CreateDirectoryRecursive(P("x/y"), false)) << "without recursion the parent must exist";

    EXPECT_TRUE(CreateFile(P("a/b/file")));
    EXPECT_TRUE(IsFileCreated(P("a/b/file")));
    EXPECT_EQ(GetFileLength(P("a/b/file")), 0);
    EXPECT_TRUE(CreateFile(P("a/b/file"))) << "already a file";
    EXPECT_FALSE(CreateFile(P("a/b"))) << "a directory is not a file";
    EXPECT_EQ(GetFileLength(P("a/missing")), -1);

    EXPECT_FALSE(CreateDirectoryRecursive(P("a/b/file/sub"))) << "a file in the way";

    EXPECT_FALSE(DeleteFileOrDirectory(P("a/b/c"), false)) << "not empty";
    EXPECT_TRUE(DeleteFileOrDirectory(P("a"), true));
    EXPECT_FALSE(PathExists(S("a")));
    EXPECT_FALSE(DeleteFileOrDirectory(P("a"), true)) << "nothing left to delete";
}

TEST_F(FileUtilitiesTest, RelativePathsUseTheCurrentDirectory)
{
    core::string previous = SetCurrentDirectory(core::string(m_Temp.Path().c_str()));
    EXPECT_STREQ(GetCurrentDirectory().c_str(), m_Temp.Path().c_str());
    EXPECT_TRUE(CreateFile(core::string("relative.txt")));
    EXPECT_TRUE(PathExists(S("relative.txt")));
    EXPECT_TRUE(CreateDirectoryRecursive(core::string("rel/deep")));
    EXPECT_TRUE(IsDirectoryOnDisk(S("rel/deep")));
    EXPECT_TRUE(IsAbsoluteFilePath(core::string("/x")));
    EXPECT_FALSE(IsAbsoluteFilePath(core::string("x")));
    EXPECT_STREQ(SetCurrentDirectory(previous).c_str(), m_Temp.Path().c_str());
}

TEST_F(FileUtilitiesTest, FolderContentsInTheThreeNamings)
{
    ASSERT_TRUE(CreateDirectoryRecursive(P("list/sub")));
    ASSERT_TRUE(WriteRawFile(S("list/one"), "1"));
    ASSERT_TRUE(WriteRawFile(S("listing-not-inside"), "1"));
    typedef std::set<core::string> Names;

    Names full;
    ASSERT_TRUE(GetFolderContentsAtPath(P("list"), full, kFolderContentsFullPaths));
    EXPECT_EQ(full, (Names{P("list/one"), P("list/sub")}));

    Names relative;
    ASSERT_TRUE(GetFolderContentsAtPath(P("list"), relative, kFolderContentsRelativeToPrefix, P("list")));
    EXPECT_EQ(relative, (Names{"one", "sub"}));

    SetCurrentDirectory(core::string(m_Temp.Path().c_str()));
    Names listing;
    ASSERT_TRUE(GetDirectoryListing(core::string("list"), listing));
    EXPECT_EQ(listing, (Names{"list/one", "list/sub"}));

    // A prefix that only shares the first characters is not a parent folder.
    Names outside;
    ASSERT_TRUE(GetFolderContentsAtPath(core::string(m_Temp.Path().c_str()), outside, kFolderContentsRelativeToPrefix, P("list")));
    EXPECT_EQ(outside.count(P("listing-not-inside")), 1u);
    EXPECT_EQ(outside.count("list"), 0u);

    Names none;
    EXPECT_FALSE(GetFolderContentsAtPath(P("no-such"), none));
    EXPECT_TRUE(none.empty());
}

TEST_F(FileUtilitiesTest, WholeFileReadsAndWrites)
{
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + (i >> 9));
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), P("blob")));
    std::string onDisk;
    ASSERT_TRUE(ReadRawFile(S("blob"), onDisk));
    EXPECT_TRUE(onDisk == bytes);

    dynamic_array<uint8_t> array;
    ASSERT_TRUE(ReadFileToArray(array, P("blob")));
    ASSERT_EQ(array.size(), bytes.size());
    EXPECT_EQ(std::memcmp(array.data(), bytes.data(), bytes.size()), 0);

    core::string text;
    ASSERT_TRUE(WriteBytesToFile("line one\nline two", 17, P("text")));
    ASSERT_TRUE(ReadTextFile(text, P("text")));
    EXPECT_STREQ(text.c_str(), "line one\nline two");

    char middle[5] = {};
    EXPECT_TRUE(ReadFromFile(P("text"), middle, 5, 4));
    EXPECT_EQ(std::string(middle, 4), "one\n");
    EXPECT_FALSE(ReadFromFile(P("text"), middle, 15, 4)) << "only two bytes are left there";

    // Missing files: false, and the destination emptied.
    EXPECT_FALSE(ReadFileToArray(array, P("missing")));
    EXPECT_TRUE(array.empty());
    EXPECT_FALSE(ReadTextFile(text, P("missing")));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(ReadFromFile(P("missing"), middle, 0, 1));
    EXPECT_FALSE(WriteBytesToFile("x", 1, P("no/such/folder/file")));

    ASSERT_TRUE(WriteBytesToFile("", 0, P("empty")));
    EXPECT_TRUE(ReadTextFile(text, P("empty")));
    EXPECT_TRUE(text.empty());
}

TEST_F(FileUtilitiesTest, FileTracksItsPosition)
{
    File file;
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.Open(P("positions"), kFileModeWrite));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Write("0123456789", 10));
    EXPECT_EQ(file.GetPosition(), 10);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.GetPosition(), 0);
    EXPECT_FALSE(file.IsOpen());

    ASSERT_TRUE(file.Open(P("positions"), kFileModeRead));
    EXPECT_STREQ(file.GetPath().c_str(), P("positions").c_str());
    EXPECT_EQ(file.GetFileLength(), 10);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 4), 4);
    EXPECT_EQ(file.GetPosition(), 4);
    EXPECT_EQ(file.ReadAt(6, buffer, 10), 4) << "the file ends after four bytes";
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(file.GetPosition(), 10);
    EXPECT_EQ(file.Read(buffer, 4), 0);
    EXPECT_FALSE(file.Write("x", 1)) << "opened for reading";

    // Opening again closes the first file.
    ASSERT_TRUE(file.Open(P("positions"), kFileModeAppend));
    EXPECT_TRUE(file.Write("AB", 2));
    file.Close();
    std::string content;
    ASSERT_TRUE(ReadRawFile(S("positions"), content));
    EXPECT_EQ(content, "0123456789AB");
}

TEST_F(FileUtilitiesTest, OpenRetriesFiveTimesWithPausesWhenAsked)
{
    RetrySleepScope sleeps;
    File file;
    EXPECT_FALSE(file.Open(P("missing"), kFileModeRead, File::kOpenFlagRetry));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(FileUtilitiesTestsDetail::g_Sleeps, (std::vector<double>{0.2, 0.2, 0.2, 0.2})) << "five attempts, 0.8 s in all";

    FileUtilitiesTestsDetail::g_Sleeps.clear();
    EXPECT_FALSE(file.Open(P("missing"), kFileModeRead));
    EXPECT_TRUE(FileUtilitiesTestsDetail::g_Sleeps.empty()) << "without the flag: one attempt";

    // The file turns up during the second pause: the third attempt opens it.
    FileUtilitiesTestsDetail::g_Sleeps.clear();
    FileUtilitiesTestsDetail::g_CreateOnSleep = S("late");
    FileUtilitiesTestsDetail::g_CreateAtSleep = 2;
    ASSERT_TRUE(file.Open(P("late"), kFileModeRead, File::kOpenFlagRetry));
    EXPECT_EQ(FileUtilitiesTestsDetail::g_Sleeps.size(), 2u);
    char buffer[8];
    EXPECT_EQ(file.Read(buffer, 8), 7);
}

TEST_F(FileUtilitiesTest, FileLocksExcludeEachOther)
{
    ASSERT_TRUE(WriteRawFile(S("locked"), "x"));
    File first;
    File second;
    ASSERT_TRUE(first.Open(P("locked"), kFileModeRead));
    ASSERT_TRUE(second.Open(P("locked"), kFileModeRead));
    EXPECT_TRUE(first.Lock(kFileLockExclusive));
    EXPECT_FALSE(second.Lock(kFileLockExclusive));
    EXPECT_FALSE(second.IsOpen()) << "a refused lock closes the file";
    EXPECT_TRUE(first.Lock(kFileLockRelease));
    EXPECT_FALSE(first.IsOpen()) << "releasing closes";
    ASSERT_TRUE(second.Open(P("locked"), kFileModeRead));
    EXPECT_TRUE(second.Lock(kFileLockExclusive));
}

TEST_F(FileUtilitiesTest, UniqueTemporaryDirectories)
{
    LogRecorder recorder;
    core::string base = P("tmp-");
    core::string first = CreateUniqueTemporaryDirectory(base, 3);
    core::string second = CreateUniqueTemporaryDirectory(base, 3);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    for (const core::string& made : {first, second})
    {
        std::string path = made.c_str();
        ASSERT_EQ(path.size(), std::string(base.c_str()).size() + 32);
        EXPECT_EQ(path.compare(0, base.size(), base.c_str()), 0);
        EXPECT_EQ(path.find_first_not_of("0123456789abcdef", base.size()), std::string::npos);
        EXPECT_TRUE(IsDirectoryOnDisk(path));
    }
    EXPECT_TRUE(recorder.Messages().empty());

    core::string impossible = P("no-such-folder/tmp-");
    EXPECT_TRUE(CreateUniqueTemporaryDirectory(impossible, 3).empty());
    std::vector<FileTestSupport::LoggedMessage> messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 3u) << "one warning per attempt";
    for (const FileTestSupport::LoggedMessage& m : messages)
    {
        EXPECT_EQ(m.type, kLogTypeWarning);
        EXPECT_EQ(m.text.rfind("Failed to create temporary cache directory '" + std::string(impossible.c_str()), 0), 0u) << m.text;
    }
}

TEST_F(FileUtilitiesTest, RenameMovesFilesAndFoldersButNeverOntoAnExistingPath)
{
    LogRecorder recorder;
    ASSERT_TRUE(CreateDirectory(P("from")));
    ASSERT_TRUE(WriteRawFile(S("from") + "/data", "abc"));
    ASSERT_TRUE(WriteRawFile(S("file"), "xyz"));
    EXPECT_TRUE(RenameFileOrDirectory(P("from"), P("to")));
    EXPECT_FALSE(PathExists(S("from")));
    std::string bytes;
    ASSERT_TRUE(ReadRawFile(S("to") + "/data", bytes));
    EXPECT_EQ("abc", bytes);
    EXPECT_TRUE(RenameFileOrDirectory(P("file"), P("moved")));
    ASSERT_TRUE(ReadRawFile(S("moved"), bytes));
    EXPECT_EQ("xyz", bytes);
    EXPECT_TRUE(recorder.Messages().empty());

    // Onto an existing file or folder: refused, both sides as they were.
    for (const char* target : {"to", "moved"})
    {
        ASSERT_TRUE(WriteRawFile(S("source"), "new"));
        EXPECT_FALSE(RenameFileOrDirectory(P("source"), P(target)));
        EXPECT_TRUE(PathExists(S("source")));
        const std::string expected = "Unable to move cache file '" + S("source") + "' to '" + S(target) + "': destination exists";
        ASSERT_FALSE(recorder.Messages().empty());
        EXPECT_EQ(expected, recorder.Messages().back().text);
        EXPECT_EQ(kLogTypeError, recorder.Messages().back().type);
    }
    ASSERT_TRUE(ReadRawFile(S("to") + "/data", bytes));
    EXPECT_EQ("abc", bytes);
    ASSERT_TRUE(ReadRawFile(S("moved"), bytes));
    EXPECT_EQ("xyz", bytes);
    // A missing source moves nothing.
    EXPECT_FALSE(RenameFileOrDirectory(P("missing"), P("elsewhere")));
    EXPECT_FALSE(PathExists(S("elsewhere")));
}

TEST_F(FileUtilitiesTest, ApplicationPathAndFolder)
{
    // The front end's local handler answers as the device does: the main bundle.
    IOSHost::SetMainBundlePath("/apps/Game.bundle");
    EXPECT_STREQ(GetApplicationPath().c_str(), "/apps/Game.bundle");
    EXPECT_STREQ(GetApplicationFolder().c_str(), "/apps");
    IOSHost::SetMainBundlePath("");
}

TEST_F(FileUtilitiesTest, OpeningBadPathsLeavesAClearErrorCode)
{
    ASSERT_TRUE(WriteRawFile(S("plain"), "x"));
    ASSERT_TRUE(CreateDirectory(P("folder")));
    ASSERT_TRUE(WriteRawFile(S("unreadable"), "x"));
    ASSERT_EQ(chmod(S("unreadable").c_str(), 0), 0);
    const bool root = geteuid() == 0; // permission bits do not stop root
    std::string tooLong = S("folder");
    while (tooLong.size() < kFilePathCapacity)
        tooLong += "/.";

    struct Case
    {
        const char* name;
        std::string path;
        FileOpenMode mode;
        FileError error;
    };
    const Case cases[] = {
        {"missing file", S("missing"), kFileModeRead, kFileErrorNotFound},
        {"missing folder", S("no/such/file"), kFileModeWrite, kFileErrorNotFound},
        {"through a file", S("plain/inside"), kFileModeRead, kFileErrorOther},
        {"folder for writing", S("folder"), kFileModeWrite, kFileErrorOther},
        {"folder for reading", S("folder"), kFileModeRead, kFileErrorOther},
        {"empty path", "", kFileModeRead, kFileErrorNotFound},
        {"too long", tooLong, kFileModeWrite, kFileErrorOther},
        {"no permission", S("unreadable"), kFileModeRead, root ? kFileErrorNone : kFileErrorAccessDenied},
    };
    LogRecorder recorder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FileAccessor accessor;
        core::string resolved = ResolvePath(c.path.c_str());
        EXPECT_EQ(accessor.Open(resolved.c_str(), c.mode), c.error == kFileErrorNone);
        EXPECT_EQ(accessor.GetEntry().error, c.error);
    }
    EXPECT_EQ(recorder.Messages().size(), 1u) << "the too long path is reported";
}

TEST_F(FileUtilitiesTest, BadPathsChangeNothing)
{
    // "folder/./././..." cut to 1039 characters names the folder itself.
    ASSERT_TRUE(CreateDirectoryRecursive(P("folder/sub")));
    ASSERT_TRUE(WriteRawFile(S("folder/precious"), "keep"));
    std::string tooLong = S("folder");
    while (tooLong.size() < kFilePathCapacity + 10)
        tooLong += "/.";
    const core::string longPath(tooLong.c_str());

    SetCurrentDirectory(core::string(S("folder").c_str()));
    const core::string empty;
    LogRecorder recorder;
    RetrySleepScope sleeps;
    for (const core::string& path : {longPath, empty})
    {
        SCOPED_TRACE(path.size());
        EXPECT_FALSE(DeleteFileOrDirectory(path, true));
        EXPECT_FALSE(IsFileCreated(path));
        EXPECT_FALSE(IsDirectoryCreated(path));
        EXPECT_EQ(GetFileLength(path), -1);
        EXPECT_FALSE(WriteBytesToFile("new", 3, path));
        EXPECT_FALSE(CreateFile(path));
        dynamic_array<uint8_t> bytes;
        bytes.push_back(1);
        EXPECT_FALSE(ReadFileToArray(bytes, path));
        EXPECT_TRUE(bytes.empty());
        std::set<core::string> names;
        EXPECT_FALSE(GetFolderContentsAtPath(path, names));
        File file;
        EXPECT_FALSE(file.Open(path, kFileModeWrite, File::kOpenFlagRetry));
    }
    EXPECT_EQ(FileUtilitiesTestsDetail::g_Sleeps.size(), 4u) << "the empty path is retried (a file may turn up), the too long one never opens";
    EXPECT_TRUE(PathExists(S("folder/sub")));
    std::string content;
    ASSERT_TRUE(ReadRawFile(S("folder/precious"), content));
    EXPECT_EQ(content, "keep");
    EXPECT_TRUE(recorder.Contains("File path is too long (more than 1039 characters): '" + S("folder")));

    // A directory read as a file, and a file where a folder is expected.
    dynamic_array<uint8_t> bytes;
    EXPECT_FALSE(ReadFileToArray(bytes, P("folder")));
    EXPECT_TRUE(bytes.empty());
    core::string text("stale");
    EXPECT_FALSE(ReadTextFile(text, P("folder")));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(CreateDirectory(P("folder/precious/x")));
    EXPECT_TRUE(recorder.Contains("CreateDirectory '" + S("folder/precious/x") + "' failed: Not a directory"));
}
