// The local handler over real files in a scratch folder: open modes and their error
// codes, reads and writes, path texts, deletes (links included), copies, moves, locks,
// permissions, listings with their filters, and the folder queries.

#include <gtest/gtest.h>
#include <climits>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/LocalFileSystem.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Utilities/dynamic_block_array.h"
#include "Platform/iOS/Foundation/ApplicationFolders.h"

using FileTestSupport::FileSystemScope;
using FileTestSupport::PathExists;
using FileTestSupport::ReadRawFile;
using FileTestSupport::TempDirectory;
using FileTestSupport::WriteRawFile;

namespace LocalFileSystemTestsDetail
{
class LocalFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Temp.IsValid()); }

    // An entry bound to the test's handler (not through the front end).
    FileEntryData Entry(const std::string& path)
    {
        FileEntryData entry;
        std::strncpy(entry.path, path.c_str(), kFilePathCapacity - 1);
        entry.path[kFilePathCapacity - 1] = '\0';
        m_Local.AttachEntry(entry);
        return entry;
    }
    std::string P(const std::string& name) const { return m_Temp / name; }

    std::set<std::string> List(const std::string& path, bool recursive, uint32_t flags, uint64_t* sizeTotal = nullptr, bool* result = nullptr)
    {
        FileEntryData entry = Entry(path);
        FileSystemEntryList list(kMemDynamicArray);
        bool ok = m_Local.Enumerate(entry, list, recursive, sizeTotal, flags);
        if (result != nullptr)
            *result = ok;
        std::set<std::string> names;
        for (size_t i = 0; i < list.size(); ++i)
            names.insert(std::string(list[i].path).substr(m_Temp.Path().size() + 1));
        return names;
    }

    FileSystemScope m_Scope;
    TempDirectory m_Temp;
    LocalFileSystemiPhone m_Local;
};

std::string ReadThrough(FileAccessorHandler& handler, FileEntryData& entry)
{
    std::string text;
    char buffer[7];
    uint64_t n = 0;
    while (handler.Read(entry, sizeof(buffer), buffer, n))
        text.append(buffer, n);
    return text;
}
}

using LocalFileSystemTestsDetail::LocalFileSystemTest;
using LocalFileSystemTestsDetail::ReadThrough;

TEST_F(LocalFileSystemTest, OpeningAMissingFileForReadingFailsWithNotFound)
{
    FileEntryData entry = Entry(P("missing"));
    EXPECT_FALSE(m_Local.Open(entry, kFileModeRead, 0));
    EXPECT_EQ(entry.error, kFileErrorNotFound);
    EXPECT_NE(entry.fileData, nullptr) << "a failed open still leaves its record";
    char c;
    uint64_t n = 5;
    EXPECT_FALSE(m_Local.Read(entry, 1, &c, n));
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(m_Local.Close(entry));
    EXPECT_EQ(entry.fileData, nullptr);
    EXPECT_TRUE(m_Local.Close(entry)) << "closing again finds no record";
}

TEST_F(LocalFileSystemTest, OpenModesCreateTruncateKeepAndAppend)
{
    struct Case
    {
        const char* name;
        bool exists;
        FileOpenMode mode;
        const char* write;
        const char* expected;
    };
    const Case cases[] = {
        {"write-new", false, kFileModeWrite, "abc", "abc"},
        {"write-existing", true, kFileModeWrite, "xy", "xy"},
        {"readwrite-new", false, kFileModeReadWrite, "", ""},
        {"readwrite-existing", true, kFileModeReadWrite, "XY", "XYiginal"},
        {"append-new", false, kFileModeAppend, "tail", "tail"},
        {"append-existing", true, kFileModeAppend, "+tail", "original+tail"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = P(c.name);
        if (c.exists)
        {
            ASSERT_TRUE(WriteRawFile(path, "original"));
        }
        FileEntryData entry = Entry(path);
        ASSERT_TRUE(m_Local.Open(entry, c.mode, 0));
        EXPECT_EQ(entry.error, kFileErrorNone);
        uint64_t n = 0;
        if (*c.write != '\0')
        {
            ASSERT_TRUE(m_Local.Write(entry, std::strlen(c.write), c.write, n));
            EXPECT_EQ(n, std::strlen(c.write));
        }
        EXPECT_TRUE(m_Local.Close(entry));
        std::string content;
        ASSERT_TRUE(ReadRawFile(path, content));
        EXPECT_EQ(content, c.expected);
    }
}

TEST_F(LocalFileSystemTest, ReadsSeeksAndLengths)
{
    const std::string path = P("data");
    ASSERT_TRUE(WriteRawFile(path, "0123456789"));
    FileEntryData entry = Entry(path);
    ASSERT_TRUE(m_Local.Open(entry, kFileModeRead, 0));
    EXPECT_EQ(m_Local.GetLength(entry), 10u);
    EXPECT_EQ(ReadThrough(m_Local, entry), "0123456789");
    EXPECT_EQ(entry.error, kFileErrorNone) << "the end of the file is no error";
    EXPECT_EQ(m_Local.GetPosition(entry), 10);

    char buffer[4] = {};
    uint64_t n = 0;
    ASSERT_TRUE(m_Local.ReadAt(entry, 3, 4, buffer, n));
    EXPECT_EQ(std::string(buffer, n), "3456");
    ASSERT_TRUE(m_Local.Seek(entry, -2, kFileSeekEnd));
    ASSERT_TRUE(m_Local.Read(entry, 4, buffer, n));
    EXPECT_EQ(std::string(buffer, n), "89");
    EXPECT_FALSE(m_Local.Seek(entry, -100, kFileSeekBegin));
    EXPECT_TRUE(m_Local.Close(entry));

    EXPECT_TRUE(m_Local.SetLength(entry, 4)) << "works by path on a closed entry";
    EXPECT_EQ(m_Local.GetLength(entry), 4u);
    FileEntryData missing = Entry(P("nothing"));
    EXPECT_EQ(m_Local.GetLength(missing), 0u);
    EXPECT_FALSE(m_Local.Seek(missing, 0, kFileSeekBegin)) << "no open record";
}

TEST_F(LocalFileSystemTest, PathTexts)
{
    struct ParentCase
    {
        const char* path;
        bool result;
        const char* parent;
    };
    const ParentCase parents[] = {
        {"/a/b/", true, "/a"},
        {"/a/b", true, "/a"},
        {"/a", true, ""},
        {"a\\b\\c", true, "a/b"},
        {"name", false, "untouched"},
        {"/", false, "untouched"},
        {"", false, "untouched"},
    };
    for (const ParentCase& c : parents)
    {
        core::string parent("untouched");
        EXPECT_EQ(m_Local.GetParentDirectory(c.path, parent), c.result) << c.path;
        EXPECT_STREQ(parent.c_str(), c.parent) << c.path;
    }

    struct ComponentCase
    {
        const char* path;
        const char* component;
    };
    const ComponentCase components[] = {{"a\\b", "b"}, {"name", "name"}, {"/x/y", "y"}, {"/x/", ""}, {"a/b\\c", "b\\c"}};
    for (const ComponentCase& c : components)
        EXPECT_STREQ(m_Local.GetLastPathComponent(c.path), c.component) << c.path;

    EXPECT_TRUE(m_Local.IsAbsolutePath("/x"));
    EXPECT_FALSE(m_Local.IsAbsolutePath("x"));
    EXPECT_FALSE(m_Local.IsAbsolutePath(nullptr));
    EXPECT_TRUE(m_Local.HandlesPath("anything:/at/all"));
}

TEST_F(LocalFileSystemTest, DirectoriesAndTheirErrorCodes)
{
    FileEntryData dir = Entry(P("dir"));
    EXPECT_TRUE(m_Local.CreateDirectory(dir));
    EXPECT_EQ(dir.error, kFileErrorNone);
    EXPECT_TRUE(m_Local.IsDirectory(dir));
    EXPECT_TRUE(m_Local.Exists(dir));
    EXPECT_FALSE(m_Local.CreateDirectory(dir));
    EXPECT_EQ(dir.error, kFileErrorAlreadyExists);

    FileEntryData orphan = Entry(P("no/such/parent"));
    EXPECT_FALSE(m_Local.CreateDirectory(orphan));
    EXPECT_EQ(orphan.error, kFileErrorNotFound);

    FileEntryData file = Entry(P("file"));
    EXPECT_TRUE(m_Local.CreateFile(file));
    EXPECT_FALSE(m_Local.CreateFile(file)) << "already there";
    EXPECT_FALSE(m_Local.IsDirectory(file));
    EXPECT_TRUE(m_Local.Delete(file, false));
    EXPECT_FALSE(m_Local.Delete(file, false));
    EXPECT_EQ(FileErrorFromErrno(EACCES), kFileErrorAccessDenied);
    EXPECT_EQ(FileErrorFromErrno(EPERM), kFileErrorAccessDenied);
    EXPECT_EQ(FileErrorFromErrno(EXDEV), kFileErrorCrossDevice);
    EXPECT_EQ(FileErrorFromErrno(ENOSPC), kFileErrorOther);
    EXPECT_EQ(FileErrorFromErrno(0), kFileErrorNone);
}

TEST_F(LocalFileSystemTest, RecursiveDeleteRemovesLinksButNeverTheirTargets)
{
    ASSERT_EQ(mkdir(P("keep").c_str(), 0755), 0);
    ASSERT_TRUE(WriteRawFile(P("keep/precious"), "data"));
    ASSERT_EQ(mkdir(P("tree").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(P("tree/sub").c_str(), 0755), 0);
    ASSERT_TRUE(WriteRawFile(P("tree/sub/file"), "x"));
    ASSERT_TRUE(WriteRawFile(P("tree/.hidden"), "x"));
    ASSERT_EQ(symlink(P("keep").c_str(), P("tree/link-to-keep").c_str()), 0);
    ASSERT_EQ(symlink(P("gone").c_str(), P("tree/dangling").c_str()), 0);

    FileEntryData tree = Entry(P("tree"));
    EXPECT_FALSE(m_Local.Delete(tree, false)) << "not empty";
    EXPECT_TRUE(m_Local.Delete(tree, true));
    EXPECT_FALSE(PathExists(P("tree")));
    EXPECT_TRUE(PathExists(P("keep/precious")));

    ASSERT_EQ(symlink(P("keep").c_str(), P("dirlink").c_str()), 0);
    FileEntryData link = Entry(P("dirlink"));
    EXPECT_TRUE(m_Local.IsSymbolicLink(link));
    EXPECT_TRUE(m_Local.IsDirectory(link));
    EXPECT_TRUE(m_Local.Delete(link, true));
    EXPECT_FALSE(PathExists(P("dirlink")));
    EXPECT_TRUE(PathExists(P("keep/precious")));
}

TEST_F(LocalFileSystemTest, CopiesBytesAndPermissions)
{
    struct Case
    {
        size_t size;
        mode_t mode;
    };
    for (const Case& c : {Case{0, 0640}, Case{200000, 0600}, Case{65536, 0644}, Case{1, 0755}})
    {
        SCOPED_TRACE(c.size);
        std::string bytes(c.size, '\0');
        for (size_t i = 0; i < c.size; ++i)
            bytes[i] = static_cast<char>((i * 131 + 7) & 0xff);
        const std::string from = P("from" + std::to_string(c.size));
        const std::string to = P("to" + std::to_string(c.size));
        ASSERT_TRUE(WriteRawFile(from, bytes));
        ASSERT_EQ(chmod(from.c_str(), c.mode), 0);
        FileEntryData source = Entry(from);
        FileEntryData target = Entry(to);
        ASSERT_TRUE(m_Local.Copy(source, target));
        std::string copied;
        ASSERT_TRUE(ReadRawFile(to, copied));
        EXPECT_TRUE(copied == bytes);
        struct stat info;
        ASSERT_EQ(stat(to.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
    FileEntryData missing = Entry(P("missing"));
    FileEntryData target = Entry(P("never"));
    EXPECT_FALSE(m_Local.Copy(missing, target));
    EXPECT_FALSE(PathExists(P("never")));
}

TEST_F(LocalFileSystemTest, CopyingAFileOntoItselfKeepsItsContent)
{
    ASSERT_TRUE(WriteRawFile(P("self"), "content"));
    ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
    ASSERT_EQ(link(P("self").c_str(), P("hardlink").c_str()), 0);
    for (const std::string& other : {P("self"), P("sub/../self"), P("./self"), P("hardlink")})
    {
        SCOPED_TRACE(other);
        FileEntryData source = Entry(P("self"));
        FileEntryData target = Entry(other);
        EXPECT_FALSE(m_Local.Copy(source, target));
        EXPECT_EQ(target.error, kFileErrorAlreadyExists);
        std::string content;
        ASSERT_TRUE(ReadRawFile(P("self"), content));
        EXPECT_EQ(content, "content");
    }
}

TEST_F(LocalFileSystemTest, MoveRenamesAndReportsTheSourcesError)
{
    ASSERT_TRUE(WriteRawFile(P("a"), "moved"));
    FileEntryData from = Entry(P("a"));
    FileEntryData to = Entry(P("b"));
    from.error = kFileErrorOther;
    EXPECT_TRUE(m_Local.Move(from, to));
    EXPECT_EQ(from.error, kFileErrorNone);
    std::string content;
    ASSERT_TRUE(ReadRawFile(P("b"), content));
    EXPECT_EQ(content, "moved");
    EXPECT_FALSE(m_Local.Move(from, to));
    EXPECT_EQ(from.error, kFileErrorNotFound);
}

TEST_F(LocalFileSystemTest, LocksExcludeOtherHoldersUntilReleased)
{
    FileEntryData first = Entry(P("lockfile"));
    EXPECT_TRUE(m_Local.Lock(first, kFileLockExclusive));
    EXPECT_TRUE(PathExists(P("lockfile"))) << "locking a missing file creates it";

    FileEntryData second = Entry(P("lockfile"));
    EXPECT_FALSE(m_Local.Lock(second, kFileLockExclusive));
    EXPECT_EQ(second.fileData, nullptr) << "a refused lock closes what it opened";
    FileEntryData probe = Entry(P("lockfile"));
    EXPECT_TRUE(m_Local.IsLocked(probe));
    FileEntryData folder = Entry(m_Temp.Path());
    EXPECT_TRUE(m_Local.IsLocked(folder)) << "a folder holding a locked file";

    EXPECT_TRUE(m_Local.Lock(first, kFileLockRelease));
    EXPECT_EQ(first.fileData, nullptr) << "release closes";
    EXPECT_FALSE(m_Local.Lock(first, kFileLockRelease)) << "nothing open";
    EXPECT_FALSE(m_Local.IsLocked(probe));
    EXPECT_TRUE(m_Local.Lock(second, kFileLockShared));
    EXPECT_TRUE(m_Local.Lock(second, kFileLockRelease));
}

TEST_F(LocalFileSystemTest, PermissionsTimesAndCanonicalPaths)
{
    ASSERT_TRUE(WriteRawFile(P("f"), "x"));
    FileEntryData file = Entry(P("f"));
    EXPECT_FALSE(m_Local.IsReadOnly(file));
    EXPECT_TRUE(m_Local.SetReadOnly(file, true));
    EXPECT_TRUE(m_Local.IsReadOnly(file));
    struct stat info;
    ASSERT_EQ(stat(P("f").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u);
    EXPECT_TRUE(m_Local.SetReadOnly(file, false));
    EXPECT_FALSE(m_Local.IsReadOnly(file));

    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, P("f").c_str(), old, 0), 0);
    EXPECT_EQ(m_Local.GetLastModified(file), 1000000000LL * 10000000 + 621355968000000000LL);
    EXPECT_TRUE(m_Local.SetModifiedTime(file));
    ASSERT_EQ(stat(P("f").c_str(), &info), 0);
    EXPECT_GT(info.st_mtime, 1000000000);
    FileEntryData missing = Entry(P("none"));
    EXPECT_EQ(m_Local.GetLastModified(missing), 0);

    ASSERT_EQ(mkdir(P("d").c_str(), 0755), 0);
    FileEntryData messy = Entry(P("d/../f"));
    FileEntryData canonical;
    ASSERT_TRUE(m_Local.Canonicalize(messy, canonical));
    char expected[PATH_MAX];
    ASSERT_NE(realpath(P("f").c_str(), expected), nullptr);
    EXPECT_STREQ(canonical.path, expected);

    core::string localPath;
    uint64_t offset = 9, size = 9;
    EXPECT_TRUE(m_Local.ResolveToLocalFile(file, localPath, offset, size));
    EXPECT_EQ(std::string(localPath.c_str()), P("f"));
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(size, 1u);
    EXPECT_FALSE(m_Local.ResolveToLocalFile(missing, localPath, offset, size));
    EXPECT_TRUE(m_Local.ExistsWithOptions(file, 0));
    EXPECT_FALSE(m_Local.ExistsWithOptions(file, 1));
}

TEST_F(LocalFileSystemTest, ListingFiltersByName)
{
    for (const char* file : {"a.txt", ".hidden", "CVS", "Cvs", "notes~", "cvs2", "a.TMP", "sub/inner", "sub/.inner-hidden"})
    {
        if (std::strchr(file, '/') != nullptr)
            mkdir(P("sub").c_str(), 0755);
        ASSERT_TRUE(WriteRawFile(P(file), "12345"));
    }
    ASSERT_EQ(mkdir(P(".git").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(P("b.tmp").c_str(), 0755), 0);

    typedef std::set<std::string> Names;
    struct Case
    {
        uint32_t flags;
        bool recursive;
        Names expected;
    };
    const Case cases[] = {
        {0, false, {"a.txt", ".hidden", "CVS", "Cvs", "notes~", "cvs2", "a.TMP", "sub", ".git", "b.tmp"}},
        {kEnumSkipHiddenFiles | kEnumSkipHiddenDirectories, false, {"a.txt", "CVS", "Cvs", "notes~", "cvs2", "a.TMP", "sub", "b.tmp"}},
        {kEnumSkipVisibleFiles | kEnumSkipVisibleDirectories, false, {".hidden", ".git"}},
        {kEnumSkipIgnoredNames, false, {"a.txt", "cvs2", "a.TMP", "sub", "b.tmp"}},
        {kEnumSkipTempFiles, false, {"a.txt", ".hidden", "CVS", "Cvs", "notes~", "cvs2", "sub", ".git", "b.tmp"}},
        {kEnumSkipHiddenFiles, true, {"a.txt", "CVS", "Cvs", "notes~", "cvs2", "a.TMP", "sub", "sub/inner", ".git", "b.tmp"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        bool ok = false;
        EXPECT_EQ(List(m_Temp.Path(), c.recursive, c.flags, nullptr, &ok), c.expected);
        EXPECT_TRUE(ok);
    }

    EXPECT_EQ(List(m_Temp.Path() + "/", false, kEnumSkipVisibleFiles | kEnumSkipVisibleDirectories), (Names{".hidden", ".git"}))
        << "a trailing slash is not doubled";

    uint64_t total = 0;
    EXPECT_TRUE(List(m_Temp.Path(), true, kEnumSizeOnly | kEnumSkipHiddenFiles, &total).empty());
    EXPECT_EQ(total, 7u * 5u) << "every visible file, the subfolder's too";

    bool ok = true;
    EXPECT_TRUE(List(P("no-such-folder"), false, 0, nullptr, &ok).empty());
    EXPECT_FALSE(ok);
    ASSERT_EQ(mkdir(P("empty").c_str(), 0755), 0);
    EXPECT_TRUE(List(P("empty"), false, 0, nullptr, &ok).empty());
    EXPECT_TRUE(ok);
}

TEST_F(LocalFileSystemTest, ListingRecordsDescribeTheirItems)
{
    ASSERT_TRUE(WriteRawFile(P("file"), "x"));
    ASSERT_EQ(mkdir(P(".dir").c_str(), 0755), 0);
    ASSERT_EQ(symlink(P("nowhere").c_str(), P("dangling").c_str()), 0);
    struct timespec when[2] = {{1500000000, 0}, {1500000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, P("file").c_str(), when, 0), 0);

    FileEntryData entry = Entry(m_Temp.Path());
    FileSystemEntryList list(kMemDynamicArray);
    ASSERT_TRUE(m_Local.Enumerate(entry, list, false, nullptr, 0));
    ASSERT_EQ(list.size(), 3u);
    for (size_t i = 0; i < list.size(); ++i)
    {
        const FileSystemEntry& record = list[i];
        std::string name = std::string(record.path).substr(m_Temp.Path().size() + 1);
        if (name == "file")
        {
            EXPECT_FALSE(record.isDirectory);
            EXPECT_EQ(record.lastModified, 1500000000LL * 10000000 + 621355968000000000LL);
        }
        else if (name == ".dir")
        {
            EXPECT_TRUE(record.isDirectory);
            EXPECT_TRUE(record.isHidden);
        }
        else
        {
            EXPECT_EQ(name, "dangling");
            EXPECT_TRUE(record.isSymbolicLink) << "a link to nowhere is described by itself";
            EXPECT_FALSE(record.isDirectory);
        }
    }
}

TEST_F(LocalFileSystemTest, ItemsTooLongForARecordAreLeftOut)
{
    // Nested folders bring the full path past 1039 characters.
    std::string path = m_Temp.Path();
    const std::string part(200, 'n');
    while (path.size() + part.size() + 1 < kFilePathCapacity - 1)
    {
        path += "/" + part;
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    ASSERT_TRUE(WriteRawFile(path + "/" + part, "too long"));
    ASSERT_TRUE(WriteRawFile(path + "/s", "fits"));
    FileEntryData entry = Entry(path);
    FileSystemEntryList list(kMemDynamicArray);
    ASSERT_TRUE(m_Local.Enumerate(entry, list, false, nullptr, 0));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::string(list[0].path), path + "/s");
}

TEST(FileSystemEntryList, PagesKeepRecordsInPlace)
{
    FileSystemEntryList list(kMemDynamicArray);
    std::vector<FileSystemEntry*> addresses;
    for (int i = 0; i < 32; ++i)
        addresses.push_back(&list.emplace_back());
    EXPECT_EQ(list.block_count(), 1u);
    FileSystemEntry& thirtyThird = list.emplace_back();
    EXPECT_EQ(list.block_count(), 2u);
    EXPECT_EQ(&list[32], &thirtyThird);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(&list[i], addresses[i]);
    EXPECT_EQ(thirtyThird.path[0], '\0');
    EXPECT_EQ(thirtyThird.lastModified, 0);
    EXPECT_FALSE(thirtyThird.isDirectory || thirtyThird.isHidden || thirtyThird.isSymbolicLink);
}

TEST(LocalFileSystemFilter, IsFilteredOutCases)
{
    struct Case
    {
        bool isDirectory;
        const char* name;
        uint32_t flags;
        bool out;
    };
    const Case cases[] = {
        {false, ".x", 0, false},
        {false, ".x", kEnumSkipHiddenFiles, true},
        {true, ".x", kEnumSkipHiddenFiles, false},
        {true, ".x", kEnumSkipHiddenDirectories, true},
        {false, "x", kEnumSkipVisibleFiles, true},
        {true, "x", kEnumSkipVisibleDirectories, true},
        {false, "CVS", kEnumSkipIgnoredNames, true},
        {true, "cVs", kEnumSkipIgnoredNames, true},
        {false, "cvs2", kEnumSkipIgnoredNames, false},
        {false, "backup~", kEnumSkipIgnoredNames, true},
        {false, "a.TMP", kEnumSkipTempFiles, true},
        {true, "b.tmp", kEnumSkipTempFiles, false},
        {false, "tmp", kEnumSkipTempFiles, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFilteredOut(c.isDirectory, c.name[0] == '.', c.name, c.flags), c.out) << c.name << " flags " << c.flags;
}

TEST_F(LocalFileSystemTest, ApplicationFoldersFollowTheBundlePath)
{
    SetApplicationContentsPath("/app/Game.bundle");
    IOSHost::SetMainBundlePath("/app/Game.bundle");
    LocalFileSystemPosix posix;
    EXPECT_STREQ(m_Local.GetApplicationContentsPath().c_str(), "/app/Game.bundle");
    EXPECT_STREQ(m_Local.GetApplicationFolder().c_str(), "/app/Game.bundle");
    EXPECT_STREQ(m_Local.GetDataFolder().c_str(), "/app/Game.bundle/Data");
    EXPECT_STREQ(m_Local.GetManagedFolder().c_str(), "/app/Game.bundle/Data/Managed");
    EXPECT_STREQ(posix.GetApplicationFolder().c_str(), "/app");
    EXPECT_STREQ(posix.GetDataFolder().c_str(), "/app/Data");

    SetApplicationContentsPath("");
    IOSHost::SetMainBundlePath("");
    char exe[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(length, 0);
    exe[length] = '\0';
    std::string folder(exe);
    folder.resize(folder.rfind('/'));
    EXPECT_EQ(std::string(m_Local.GetApplicationContentsPath().c_str()), folder);
    EXPECT_EQ(std::string(posix.GetApplicationContentsPath().c_str()), folder);
}

TEST_F(LocalFileSystemTest, UserFoldersLiveUnderHome)
{
    FileTestSupport::ScopedEnvironment home("HOME", m_Temp.Path().c_str());
    FileTestSupport::LogRecorder recorder;
    LocalFileSystemPosix posix;
    const std::string config = P(".config/kelvo3d");
    ASSERT_EQ(mkdir(P(".config").c_str(), 0755), 0);
    EXPECT_EQ(std::string(posix.GetUserConfigFolder().c_str()), config);
    struct stat info;
    ASSERT_EQ(stat(config.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(recorder.ConsoleLines(), std::vector<std::string>{"Creating user config folder: " + config + "\n"});
    EXPECT_EQ(std::string(posix.GetCachesFolder().c_str()), config + "/Caches");
    EXPECT_TRUE(FileTestSupport::IsDirectoryOnDisk(config + "/Caches"));
    EXPECT_EQ(recorder.ConsoleLines().size(), 1u) << "an existing folder is not announced again";

    IOSHost::SetHomeDirectory(m_Temp.Path());
    LocalFileSystemiPhone device;
    EXPECT_EQ(std::string(device.GetLibraryFolder().c_str()), P("Library"));
    EXPECT_EQ(std::string(device.GetCachesFolder().c_str()), P("Library/Caches"));
    EXPECT_FALSE(PathExists(P("Library/Caches"))) << "the device's folders are not made here";
    IOSHost::SetHomeDirectory("");

    FileTestSupport::ScopedEnvironment noHome("HOME", nullptr);
    EXPECT_STREQ(posix.GetUserConfigFolder().c_str(), "");
}

TEST_F(LocalFileSystemTest, FreeDiskSpaceMatchesStatvfs)
{
    uint64_t bytes = 0;
    ASSERT_TRUE(m_Local.GetFreeDiskSpace(m_Temp.Path().c_str(), bytes));
    struct statvfs info;
    ASSERT_EQ(statvfs(m_Temp.Path().c_str(), &info), 0);
    const uint64_t reference = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    // Other processes write meanwhile; the two readings are close, not equal.
    EXPECT_NEAR(static_cast<double>(bytes), static_cast<double>(reference), 64.0 * 1024 * 1024);

    FileTestSupport::LogRecorder recorder;
    EXPECT_FALSE(m_Local.GetFreeDiskSpace(P("missing").c_str(), bytes));
    EXPECT_EQ(recorder.ConsoleLines(), std::vector<std::string>{"statvfs failed with errno=2; path was " + P("missing") + "\n"});
}

TEST_F(LocalFileSystemTest, FlagsOneAndEightMarkTheFileForTheBackup)
{
    ASSERT_TRUE(WriteRawFile(P("f"), "x"));
    FileEntryData file = Entry(P("f"));
    auto Mark = [&]() -> int {
        unsigned char value[4] = {};
        const ssize_t n = getxattr(P("f").c_str(), kBackupExclusionAttribute, value, sizeof(value));
        return n == 1 ? value[0] : n < 0 ? -1 : -2;
    };
    struct Case
    {
        FileFlags mask;
        FileFlags values;
        int mark; // the attribute afterwards: -1 absent, else its byte
    };
    const Case cases[] = {
        {kFileFlag2 | kFileFlag4, kFileFlag2, -1},
        {kFileFlagExcludeFromBackup, 0, -1},
        {11, 3, 1}, // a move's backup
        {kFileFlagExcludeFromBackup, 0, 1}, // mask 1 without the value leaves the mark
        {kFileFlagExcludeFromBackupKeep, 0, -1},
        {kFileFlagExcludeFromBackupKeep, 0, -1}, // removing a missing mark succeeds
        {kFileFlag2, kFileFlagExcludeFromBackupKeep, -1}, // only the mask selects
        {kFileFlagExcludeFromBackup, kFileFlagExcludeFromBackupKeep, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " values " << c.values);
        EXPECT_TRUE(m_Local.SetFlags(file, c.mask, c.values));
        EXPECT_EQ(Mark(), c.mark);
    }
    LocalFileSystemPosix posix;
    FileEntryData missing = Entry(P("missing"));
    EXPECT_TRUE(posix.SetFlags(missing, 11, 3)) << "no backup on this side";
    EXPECT_FALSE(m_Local.SetFlags(missing, 11, 3)) << "there is no file to mark";
}

TEST_F(LocalFileSystemTest, ALockedFileCanBeHandedToAnAccessor)
{
    FileEntryData entry(P("handed").c_str());
    {
        FileAccessor holder;
        ASSERT_TRUE(entry.Lock(kFileLockExclusive, &holder));
        EXPECT_EQ(entry.fileData, nullptr) << "the accessor owns the open file now";
        uint64_t n = 0;
        ASSERT_TRUE(holder.GetEntry().accessor->Write(holder.GetEntry(), 3, "abc", n));
        FileEntryData other(P("handed").c_str());
        EXPECT_FALSE(other.Lock(kFileLockExclusive));
        EXPECT_TRUE(holder.GetEntry().accessor->Close(holder.GetEntry()));
    }
    FileEntryData after(P("handed").c_str());
    EXPECT_TRUE(after.Lock(kFileLockExclusive)) << "closing the accessor released the lock";
    EXPECT_TRUE(after.Lock(kFileLockRelease));
    std::string content;
    ASSERT_TRUE(ReadRawFile(P("handed"), content));
    EXPECT_EQ(content, "abc");
}

// --- checked against the host's tools --------------------------------------------------------

using FileTestSupport::CommandOutput;
using FileTestSupport::RunCommand;
using FileTestSupport::ShellQuote;

namespace LocalFileSystemTestsDetail
{
// The sorted lines of a command's output, each with the prefix dropped.
std::set<std::string> OutputLines(const std::string& command, const std::string& prefix)
{
    std::set<std::string> lines;
    std::string out;
    if (RunCommand(command, &out) != 0)
        return {"<failed: " + command + ">"};
    size_t start = 0;
    while (start < out.size())
    {
        size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        std::string line = out.substr(start, end - start);
        if (line.compare(0, prefix.size(), prefix) == 0)
            line = line.substr(prefix.size());
        if (!line.empty())
            lines.insert(line);
        start = end + 1;
    }
    return lines;
}
}

using LocalFileSystemTestsDetail::OutputLines;

TEST_F(LocalFileSystemTest, OpeningAndReadingAgreeWithTheHost)
{
    // Read-write on a missing file creates it, empty.
    FileEntryData fresh = Entry(P("fresh"));
    ASSERT_TRUE(m_Local.Open(fresh, kFileModeReadWrite, 0));
    EXPECT_TRUE(m_Local.Close(fresh));
    EXPECT_EQ(CommandOutput("stat -c %F:%s " + ShellQuote(P("fresh"))), "regular empty file:0");

    // Read-write on an existing file keeps its bytes; a write replaces only what it covers.
    ASSERT_EQ(RunCommand("printf 'existing content' > " + ShellQuote(P("kept"))), 0);
    FileEntryData kept = Entry(P("kept"));
    ASSERT_TRUE(m_Local.Open(kept, kFileModeReadWrite, 0));
    uint64_t n = 0;
    ASSERT_TRUE(m_Local.Write(kept, 3, "EXI", n));
    EXPECT_TRUE(m_Local.Close(kept));
    EXPECT_EQ(CommandOutput("cat " + ShellQuote(P("kept"))), "EXIsting content");

    // A missing file gives error 1.
    FileEntryData missing = Entry(P("missing"));
    EXPECT_FALSE(m_Local.Open(missing, kFileModeRead, 0));
    EXPECT_EQ(missing.error, kFileErrorNotFound);
    EXPECT_TRUE(m_Local.Close(missing));
    EXPECT_NE(RunCommand("test -e " + ShellQuote(P("missing"))), 0) << "reading did not create it";

    // Reading at the end: false, 0 bytes, and no error even though the thread's errno
    // and the entry still hold an earlier failure.
    ASSERT_TRUE(m_Local.Open(kept, kFileModeRead, 0));
    ASSERT_TRUE(m_Local.Seek(kept, 0, kFileSeekEnd));
    kept.error = kFileErrorOther;
    errno = EBADF;
    char buffer[8];
    n = 99;
    EXPECT_FALSE(m_Local.Read(kept, sizeof(buffer), buffer, n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(kept.error, kFileErrorNone);
    EXPECT_TRUE(m_Local.Close(kept));
}

TEST_F(LocalFileSystemTest, TildeMeansTheHomeFolderAsTheShellExpandsIt)
{
    FileTestSupport::ScopedEnvironment home("HOME", m_Temp.Path().c_str());
    LocalFileSystemiPhone local; // a fresh handler: the home folder is found once and kept
    for (const char* path : {"~/x", "~", "~/a/b/"})
    {
        const std::string expected = CommandOutput(std::string("echo ") + path);
        EXPECT_EQ(std::string(local.ToAbsolutePath(path).c_str()), expected) << path;
    }
    EXPECT_EQ(std::string(local.ToAbsolutePath("~/x").c_str()), P("x"));
}

TEST_F(LocalFileSystemTest, QueriesAgreeWithTheHost)
{
    ASSERT_EQ(RunCommand("head -c 12345 /dev/zero > " + ShellQuote(P("data")) + " && touch -d @1234567890 " + ShellQuote(P("data"))), 0);
    ASSERT_EQ(symlink("data", P("link").c_str()), 0);
    ASSERT_EQ(mkdir(P("dir").c_str(), 0755), 0);
    for (const char* name : {"data", "link", "dir", "missing"})
    {
        SCOPED_TRACE(name);
        const std::string path = P(name);
        const std::string quoted = ShellQuote(path);
        FileEntryData entry = Entry(path);
        EXPECT_EQ(m_Local.Exists(entry), RunCommand("test -e " + quoted) == 0);
        EXPECT_EQ(m_Local.IsDirectory(entry), RunCommand("test -d " + quoted) == 0);
        EXPECT_EQ(m_Local.IsSymbolicLink(entry), RunCommand("test -L " + quoted) == 0);
        if (!m_Local.Exists(entry))
            continue;
        EXPECT_EQ(std::to_string(m_Local.GetLength(entry)), CommandOutput("stat -L -c %s " + quoted));
        const int64_t seconds = std::stoll(CommandOutput("stat -L -c %Y " + quoted));
        EXPECT_EQ(m_Local.GetLastModified(entry), seconds * 10000000 + 621355968000000000LL);
        FileEntryData canonical;
        ASSERT_TRUE(m_Local.Canonicalize(entry, canonical));
        EXPECT_EQ(std::string(canonical.path), CommandOutput("realpath " + quoted));
    }
    uint64_t bytes = 0;
    ASSERT_TRUE(m_Local.GetFreeDiskSpace(m_Temp.Path().c_str(), bytes));
    const std::string blocks = CommandOutput("stat -f -c '%a %S' " + ShellQuote(m_Temp.Path()));
    const uint64_t available = std::stoull(blocks.substr(0, blocks.find(' ')));
    const uint64_t blockSize = std::stoull(blocks.substr(blocks.find(' ') + 1));
    // Other processes write meanwhile; the two readings are close, not equal.
    EXPECT_NEAR(static_cast<double>(bytes), static_cast<double>(available * blockSize), 64.0 * 1024 * 1024);
}

TEST_F(LocalFileSystemTest, ALockHeldHereKeepsAnotherProcessOutAndTheOtherWayRound)
{
    const std::string quoted = ShellQuote(P("lockfile"));
    FileEntryData holder = Entry(P("lockfile"));
    ASSERT_TRUE(m_Local.Lock(holder, kFileLockExclusive));
    EXPECT_EQ(RunCommand("flock -n -x " + quoted + " true"), 1) << "flock(1) is refused while this process holds the lock";
    EXPECT_EQ(RunCommand("flock -n -s " + quoted + " true"), 1);
    ASSERT_TRUE(m_Local.Lock(holder, kFileLockRelease));
    EXPECT_EQ(RunCommand("flock -n -x " + quoted + " true"), 0) << "released";

    // Another process holds it: it says so once it has the lock, and lets go when its
    // input closes. Every wait here ends: flock(1) gets a free lock at once, and closing
    // its input ends the read.
    // Made before the fork: the child only rewires its descriptors and runs it.
    const std::string command = "exec flock -n -x " + quoted + " sh -c 'echo held; read line; true'";
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    char said[8] = {};
    const ssize_t got = read(fromChild[0], said, 5);
    EXPECT_EQ(std::string(said, got > 0 ? static_cast<size_t>(got) : 0), "held\n");

    FileEntryData contender = Entry(P("lockfile"));
    EXPECT_FALSE(m_Local.Lock(contender, kFileLockExclusive));
    EXPECT_FALSE(m_Local.Lock(contender, kFileLockShared));
    FileEntryData probe = Entry(P("lockfile"));
    EXPECT_TRUE(m_Local.IsLocked(probe));

    close(toChild[1]);
    close(fromChild[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(m_Local.IsLocked(probe));
    EXPECT_TRUE(m_Local.Lock(contender, kFileLockExclusive));
    EXPECT_TRUE(m_Local.Lock(contender, kFileLockRelease));
}

TEST_F(LocalFileSystemTest, ACopyIsByteIdenticalByCmp)
{
    for (const char* size : {"200000", "0", "65536", "65537"})
    {
        SCOPED_TRACE(size);
        const std::string from = P(std::string("from-") + size);
        const std::string to = P(std::string("to-") + size);
        ASSERT_EQ(RunCommand("head -c " + std::string(size) + " /dev/urandom > " + ShellQuote(from) + " && chmod 640 " + ShellQuote(from)), 0);
        FileEntryData source = Entry(from);
        FileEntryData target = Entry(to);
        ASSERT_TRUE(m_Local.Copy(source, target));
        EXPECT_EQ(RunCommand("cmp -s " + ShellQuote(from) + " " + ShellQuote(to)), 0);
        EXPECT_EQ(CommandOutput("stat -c %a:%s " + ShellQuote(to)), "640:" + std::string(size));
    }
}

TEST_F(LocalFileSystemTest, ListingsAgreeWithFind)
{
    const std::string root = P("tree");
    ASSERT_EQ(RunCommand("cd " + ShellQuote(m_Temp.Path()) + " && mkdir -p tree/sub/deeper tree/CVS tree/.git tree/b.tmp"
        " && printf 12345 > tree/a.txt && printf 1 > tree/.hidden && printf 22 > tree/notes~ && printf 333 > tree/x.TMP"
        " && printf 4444 > tree/sub/inner && printf 55555 > tree/sub/deeper/low && printf 6 > tree/CVS/Entries"
        " && printf 7 > tree/.git/HEAD && printf 88 > tree/b.tmp/kept && printf 999 > tree/cvs2"), 0);
    const std::string find = "find " + ShellQuote(root) + " -mindepth 1";
    const std::string prefix = root + "/";

    struct Case
    {
        uint32_t flags;
        bool recursive;
        std::string findArguments;
    };
    const Case cases[] = {
        {0, true, ""},
        {0, false, " -maxdepth 1"},
        {kEnumSkipHiddenFiles | kEnumSkipHiddenDirectories, true, " -name '.*' -prune -o -print"},
        {kEnumSkipIgnoredNames, true, " \\( -name '.*' -o -iname cvs -o -name '*~' \\) -prune -o -print"},
        {kEnumSkipTempFiles, true, " \\( -type f -iname '*.tmp' \\) -o -print"},
        {kEnumSkipIgnoredNames | kEnumSkipTempFiles, true, " \\( -name '.*' -o -iname cvs -o -name '*~' \\) -prune -o \\( -type f -iname '*.tmp' \\) -o -print"},
        {kEnumSkipVisibleFiles | kEnumSkipVisibleDirectories, false, " -maxdepth 1 -name '.*'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.findArguments);
        std::set<std::string> listed;
        for (const std::string& name : List(root, c.recursive, c.flags))
            listed.insert(name.substr(std::string("tree/").size()));
        EXPECT_EQ(listed, OutputLines(find + c.findArguments, prefix));
    }

    // Size only: the files' bytes as find counts them, and no records.
    struct SizeCase
    {
        uint32_t flags;
        bool recursive;
        std::string findArguments;
    };
    const SizeCase sizes[] = {
        {0, true, " -type f"},
        {0, false, " -maxdepth 1 -type f"},
        {kEnumSkipIgnoredNames | kEnumSkipTempFiles, true, " \\( -name '.*' -o -iname cvs -o -name '*~' \\) -prune -o \\( -type f -iname '*.tmp' \\) -o -type f -print"},
    };
    for (const SizeCase& c : sizes)
    {
        SCOPED_TRACE(c.findArguments);
        uint64_t total = 0;
        EXPECT_TRUE(List(root, c.recursive, c.flags | kEnumSizeOnly, &total).empty());
        uint64_t expected = 0;
        for (const std::string& path : OutputLines(find + c.findArguments, ""))
            expected += std::stoull(CommandOutput("stat -c %s " + ShellQuote(path)));
        EXPECT_EQ(total, expected);
    }
}

TEST_F(LocalFileSystemTest, AListingOfManyItemsFillsPagesOfThirtyTwo)
{
    ASSERT_EQ(RunCommand("cd " + ShellQuote(m_Temp.Path()) + " && mkdir many && cd many && for i in $(seq 1 100); do : > f$i; done"), 0);
    FileEntryData entry = Entry(P("many"));
    FileSystemEntryList list(kMemDynamicArray);
    ASSERT_TRUE(m_Local.Enumerate(entry, list, false, nullptr, 0));
    EXPECT_EQ(std::to_string(list.size()), CommandOutput("ls -A " + ShellQuote(P("many")) + " | wc -l"));
    EXPECT_EQ(list.block_count(), 4u) << "100 records: three full pages and one of four";
    std::set<std::string> names;
    for (size_t i = 0; i < list.size(); ++i)
        names.insert(list[i].path);
    EXPECT_EQ(names, OutputLines("find " + ShellQuote(P("many")) + " -mindepth 1", ""));
}

TEST_F(LocalFileSystemTest, LinkedFoldersAreListedButNeverEntered)
{
    // tree/loop points back at tree: following it, a walk would never end.
    ASSERT_EQ(RunCommand("cd " + ShellQuote(m_Temp.Path()) + " && mkdir -p tree/sub outside && printf 1 > tree/sub/f"
        " && printf 22 > outside/precious && ln -s .. tree/sub/loop && ln -s ../outside tree/away && ln -s sub/f tree/filelink"), 0);
    const std::string root = P("tree");
    FileEntryData entry = Entry(root);
    FileSystemEntryList list(kMemDynamicArray);
    ASSERT_TRUE(m_Local.Enumerate(entry, list, true, nullptr, 0));
    std::set<std::string> names;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const std::string path = list[i].path;
        names.insert(path.substr(root.size() + 1));
        EXPECT_EQ(list[i].isSymbolicLink, RunCommand("test -L " + ShellQuote(path)) == 0) << path;
        EXPECT_EQ(list[i].isDirectory, RunCommand("test -d " + ShellQuote(path)) == 0) << path;
    }
    // find -P does not follow links either.
    EXPECT_EQ(names, OutputLines("find -P " + ShellQuote(root) + " -mindepth 1", root + "/"));

    uint64_t total = 0;
    List(root, true, kEnumSizeOnly, &total);
    EXPECT_EQ(total, 2u) << "the file and the link to it; nothing behind the linked folders";

    FileEntryData folder = Entry(root);
    EXPECT_FALSE(m_Local.IsLocked(folder)) << "the lock test does not walk the loop";

    EXPECT_TRUE(m_Local.Delete(folder, true));
    EXPECT_NE(RunCommand("test -e " + ShellQuote(root)), 0);
    EXPECT_EQ(CommandOutput("cat " + ShellQuote(P("outside/precious"))), "22") << "what the links point to stays";
}
