// The in-memory file system: keys, opening rules, copy-on-write, delete, move and listing.

#include <gtest/gtest.h>
#include <cstdio>
#include <set>
#include <string>
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/File/MemoryFileData.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/File/Tests/ArchiveTestSupport.h"
#include "Runtime/Utilities/dynamic_block_array.h"

namespace MemoryFileSystemTestsDetail
{
// An entry served by the handler under test, whatever the front end would pick.
struct Entry : FileEntryData
{
    Entry(MemoryFileSystem& fs, const char* text)
    {
        std::snprintf(path, sizeof(path), "%s", text);
        fs.AttachEntry(*this);
    }
};

class MemoryFileSystemTest : public ::testing::Test
{
protected:
    MemoryFileSystem fs{"mem:/"};

    bool Write(const char* path, const std::string& text, FileOpenMode mode = kFileModeWrite)
    {
        Entry entry(fs, path);
        FileAccessor file;
        if (!file.Open(entry, mode))
            return false;
        uint64_t written = 0;
        const bool ok = file.Write(text.size(), text.data(), written) && written == text.size();
        file.Close();
        return ok;
    }

    bool Read(const char* path, std::string& text)
    {
        Entry entry(fs, path);
        FileAccessor file;
        if (!file.Open(entry, kFileModeRead))
            return false;
        text.assign(file.GetLength(), '\0');
        uint64_t got = 0;
        const bool ok = text.empty() || (file.Read(text.size(), &text[0], got) && got == text.size());
        file.Close();
        return ok;
    }

    std::string ReadText(const char* path)
    {
        std::string text;
        return Read(path, text) ? text : std::string("<missing>");
    }

    std::set<std::string> List(const char* path, bool recursive, uint32_t flags = 0)
    {
        Entry entry(fs, path);
        FileSystemEntryList list(kMemFile);
        std::set<std::string> out;
        if (!fs.Enumerate(entry, list, recursive, nullptr, flags))
            out.insert("<false>");
        for (size_t i = 0; i < list.size(); ++i)
            out.insert(std::string(list[i].path) + (list[i].isDirectory ? "/" : ""));
        return out;
    }

    bool MakeDirectory(const char* path)
    {
        Entry entry(fs, path);
        return fs.CreateDirectory(entry);
    }

    bool Delete(const char* path, bool recursive)
    {
        Entry entry(fs, path);
        return fs.Delete(entry, recursive);
    }

    bool Move(const char* from, const char* to)
    {
        Entry a(fs, from), b(fs, to);
        return fs.Move(a, b);
    }
};
}

using namespace MemoryFileSystemTestsDetail;
typedef std::set<std::string> Names;

TEST_F(MemoryFileSystemTest, SpellingsOfOnePathNameOneFile)
{
    EXPECT_EQ(fs.MakeKey("mem:/A/B.txt"), "a/b.txt");
    EXPECT_EQ(fs.MakeKey("/a/b.txt"), "a/b.txt");
    EXPECT_EQ(fs.MakeKey("a/b.txt/"), "a/b.txt");
    EXPECT_EQ(fs.MakeKey("x/mem:/Y"), "y");
    EXPECT_EQ(fs.MakeKey("mem://"), "");
    ASSERT_TRUE(MakeDirectory("mem:/A"));
    ASSERT_TRUE(Write("mem:/A/B.txt", "hello"));
    EXPECT_EQ(ReadText("/a/b.txt"), "hello");
    EXPECT_EQ(ReadText("a/b.txt/"), "hello");
    EXPECT_EQ(ReadText("A/B.TXT"), "hello");
    EXPECT_EQ(fs.GetEntryCount(), 3u); // the root, a and a/b.txt
    // Listed as created.
    EXPECT_EQ(List("mem:/a", false), (Names{"mem:/A/B.txt"}));
    EXPECT_EQ(List("a", false), (Names{"A/B.txt"}));
}

TEST_F(MemoryFileSystemTest, PathsThatContainTheRootAnywhereAreClaimed)
{
    EXPECT_TRUE(fs.HandlesPath("x/mem:/y"));
    EXPECT_TRUE(fs.HandlesPath("mem:/y"));
    EXPECT_FALSE(fs.HandlesPath("/tmp/y"));
    EXPECT_TRUE(fs.IsAbsolutePath("mem:/y"));
    EXPECT_FALSE(fs.IsAbsolutePath("x/mem:/y"));
    ASSERT_TRUE(Write("x/mem:/y", "1"));
    EXPECT_EQ(ReadText("mem:/y"), "1");
    EXPECT_EQ(fs.ToAbsolutePath("a/b"), "mem:/a/b");
    EXPECT_STREQ(fs.GetHandlerName(), "Memory");
    EXPECT_STREQ(fs.GetLastPathComponent("a/b/c.txt"), "c.txt");
    EXPECT_STREQ(fs.GetLastPathComponent("a\\c.txt"), "c.txt");
}

TEST_F(MemoryFileSystemTest, DirectoriesAreImplicitInKeys)
{
    ASSERT_TRUE(Write("a/b/c", "x"));
    Entry a(fs, "a");
    EXPECT_FALSE(fs.IsDirectory(a));
    EXPECT_FALSE(fs.Exists(a));
    EXPECT_EQ(List("", true), (Names{"a/b/c"}));
    EXPECT_EQ(List("", false), (Names{}));
    EXPECT_EQ(List("a", true), (Names{"<false>"}));
    Entry root(fs, "mem:/");
    EXPECT_TRUE(fs.IsDirectory(root));
    Entry c(fs, "a/b/c");
    EXPECT_FALSE(fs.IsDirectory(c));
    core::string parent;
    EXPECT_FALSE(fs.GetParentDirectory("a/b/c", parent));
    EXPECT_EQ(parent, "a/b");
    ASSERT_TRUE(MakeDirectory("a/b"));
    EXPECT_TRUE(fs.GetParentDirectory("a/b/c", parent));
}

TEST_F(MemoryFileSystemTest, OpeningRules)
{
    Entry missing(fs, "mem:/missing");
    FileAccessor reader;
    EXPECT_FALSE(reader.Open(missing, kFileModeRead));
    EXPECT_EQ(fs.GetEntryCount(), 1u);

    Entry file(fs, "mem:/f");
    FileAccessor writer;
    ASSERT_TRUE(writer.Open(file, kFileModeWrite));
    EXPECT_TRUE(fs.IsLocked(file));
    EXPECT_EQ(fs.GetEntryState("mem:/f"), kMemoryFileOpenedForWriting);
    for (FileOpenMode mode : {kFileModeRead, kFileModeWrite, kFileModeReadWrite, kFileModeAppend})
    {
        FileAccessor second;
        EXPECT_FALSE(second.Open(file, mode)) << mode;
    }
    uint64_t written = 0;
    ASSERT_TRUE(writer.Write(3, "abc", written));
    writer.Close();
    EXPECT_FALSE(fs.IsLocked(file));
    EXPECT_EQ(fs.GetEntryState("mem:/f"), kMemoryFileClosed);

    // Readers share; a writer may join them; nobody may join a writer.
    FileAccessor r1, r2, w;
    ASSERT_TRUE(r1.Open(file, kFileModeRead));
    ASSERT_TRUE(r2.Open(file, kFileModeRead));
    ASSERT_TRUE(w.Open(file, kFileModeAppend));
    EXPECT_EQ(w.GetPosition(), 3);
    uint64_t got = 0;
    char buffer[8];
    EXPECT_FALSE(w.Read(1, buffer, got)); // write-only
    EXPECT_FALSE(r1.Write(1, "x", got));  // read-only
    w.Close();
    r1.Close();
    r2.Close();
    EXPECT_EQ(fs.GetEntryState("mem:/f"), kMemoryFileClosed);

    // A directory has no bytes to read.
    ASSERT_TRUE(MakeDirectory("mem:/d"));
    Entry directory(fs, "mem:/d");
    FileAccessor dir;
    EXPECT_FALSE(dir.Open(directory, kFileModeRead));
    EXPECT_FALSE(dir.Open(directory, kFileModeWrite));
}

TEST_F(MemoryFileSystemTest, ModesTruncateKeepAndAppend)
{
    ASSERT_TRUE(Write("m", "0123456789"));
    ASSERT_TRUE(Write("m", "ab", kFileModeReadWrite));
    EXPECT_EQ(ReadText("m"), "ab23456789");
    ASSERT_TRUE(Write("m", "!", kFileModeAppend));
    EXPECT_EQ(ReadText("m"), "ab23456789!");
    ASSERT_TRUE(Write("m", "z", kFileModeWrite));
    EXPECT_EQ(ReadText("m"), "z");
    Entry m(fs, "m");
    EXPECT_EQ(fs.GetLength(m), 1u);
}

TEST_F(MemoryFileSystemTest, WritingPastTheEndLeavesZeroedHoles)
{
    Entry entry(fs, "holes");
    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kFileModeReadWrite));
    uint64_t written = 0;
    ASSERT_TRUE(file.WriteAt(20000, 10, "0123456789", written));
    EXPECT_EQ(written, 10u);
    EXPECT_EQ(file.GetLength(), 20010u);
    std::string bytes(20010, 'x');
    uint64_t got = 0;
    ASSERT_TRUE(file.ReadAt(0, bytes.size(), &bytes[0], got));
    EXPECT_EQ(got, 20010u);
    EXPECT_EQ(bytes, std::string(20000, '\0') + "0123456789");
    // Reading 0 bytes at the end succeeds, beyond it fails.
    EXPECT_TRUE(file.ReadAt(20010, 5, &bytes[0], got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(file.ReadAt(20011, 5, &bytes[0], got));
    auto* data = static_cast<MultiBlocksMemoryFileData*>(static_cast<MemoryFile*>(file.GetEntry().fileData)->GetData());
    // Only the touched block holds memory.
    EXPECT_EQ(data->GetAllocatedBlockCount(), 1u);
}

TEST_F(MemoryFileSystemTest, SeekCountsBackFromTheEnd)
{
    ASSERT_TRUE(Write("s", std::string(100, 'q')));
    Entry entry(fs, "s");
    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kFileModeRead));
    ASSERT_TRUE(file.Seek(5, kFileSeekEnd));
    EXPECT_EQ(file.GetPosition(), 95);
    ASSERT_TRUE(file.Seek(0, kFileSeekEnd));
    EXPECT_EQ(file.GetPosition(), 100);
    ASSERT_TRUE(file.Seek(40, kFileSeekBegin));
    EXPECT_FALSE(file.Seek(101, kFileSeekBegin));
    EXPECT_EQ(file.GetPosition(), 40);
    EXPECT_FALSE(file.Seek(-41, kFileSeekCurrent));
    EXPECT_FALSE(file.Seek(101, kFileSeekEnd));
    EXPECT_EQ(file.GetPosition(), 40);
    ASSERT_TRUE(file.Seek(-40, kFileSeekCurrent));
    EXPECT_EQ(file.GetPosition(), 0);
}

TEST_F(MemoryFileSystemTest, CopiesAreCopyOnWriteBothWays)
{
    ASSERT_TRUE(Write("a", "original"));
    Entry a(fs, "a"), b(fs, "b");
    ASSERT_TRUE(fs.Copy(a, b));
    EXPECT_EQ(ReadText("b"), "original");
    ASSERT_TRUE(Write("a", "changed a"));
    EXPECT_EQ(ReadText("b"), "original");
    ASSERT_TRUE(Write("b", "changed b", kFileModeAppend));
    EXPECT_EQ(ReadText("a"), "changed a");
    EXPECT_EQ(ReadText("b"), "originalchanged b");

    // The copy's source must have data and not be opened for writing; a copy onto
    // itself is refused instead of freeing what it copies.
    ASSERT_TRUE(fs.Copy(a, b));
    EXPECT_FALSE(fs.Copy(a, a));
    EXPECT_EQ(ReadText("a"), "changed a");
    Entry missing(fs, "nothing");
    EXPECT_FALSE(fs.Copy(missing, b));
    FileAccessor writer;
    ASSERT_TRUE(writer.Open(a, kFileModeReadWrite));
    Entry c(fs, "c");
    EXPECT_FALSE(fs.Copy(a, c));
    EXPECT_FALSE(fs.Copy(b, a)); // onto a file being written
    writer.Close();
    EXPECT_EQ(fs.GetEntryState("a"), kMemoryFileClosed);
    ASSERT_TRUE(MakeDirectory("dir"));
    Entry dir(fs, "dir");
    EXPECT_FALSE(fs.Copy(dir, c));
}

TEST_F(MemoryFileSystemTest, DeleteWalksOnlyTheDirectorysOwnChildren)
{
    ASSERT_TRUE(MakeDirectory("a"));
    ASSERT_TRUE(Write("ab", "sibling"));
    ASSERT_TRUE(Write("a.txt", "sibling"));
    ASSERT_TRUE(Delete("a", false));
    EXPECT_EQ(ReadText("ab"), "sibling");

    ASSERT_TRUE(MakeDirectory("a"));
    ASSERT_TRUE(Write("a/x", "child"));
    EXPECT_FALSE(Delete("a", false));
    EXPECT_EQ(ReadText("a/x"), "child");
    ASSERT_TRUE(Delete("a", true));
    EXPECT_EQ(ReadText("a/x"), "<missing>");
    EXPECT_EQ(ReadText("ab"), "sibling");
    EXPECT_EQ(ReadText("a.txt"), "sibling");
    EXPECT_EQ(List("", true), (Names{"ab", "a.txt"}));
    EXPECT_FALSE(Delete("mem:/", true));
    EXPECT_FALSE(Delete("a", true));
}

TEST_F(MemoryFileSystemTest, AnOpenFileOutlivesItsEntry)
{
    ASSERT_TRUE(Write("keep", "still here"));
    Entry entry(fs, "keep");
    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kFileModeRead));
    ASSERT_TRUE(Delete("keep", false));
    std::string text(10, ' ');
    uint64_t got = 0;
    ASSERT_TRUE(file.Read(10, &text[0], got));
    EXPECT_EQ(text, "still here");
    file.Close();
}

TEST_F(MemoryFileSystemTest, MoveReKeysATreeAndRefusesItsOwnSubtree)
{
    ASSERT_TRUE(MakeDirectory("Src"));
    ASSERT_TRUE(Write("Src/One.txt", "1"));
    ASSERT_TRUE(Write("src/deep/two", "2"));
    ASSERT_TRUE(MakeDirectory("existing"));
    EXPECT_FALSE(Move("src", "existing"));
    EXPECT_FALSE(Move("mem:/", "x"));
    EXPECT_FALSE(Move("none", "x"));

    // Into itself: the tree would be re-keyed into the part being moved.
    EXPECT_FALSE(Move("src", "src/deep"));
    EXPECT_FALSE(Move("src", "SRC/new"));
    EXPECT_FALSE(Move("src", "src"));
    EXPECT_EQ(ReadText("src/one.txt"), "1");
    EXPECT_EQ(ReadText("src/deep/two"), "2");

    ASSERT_TRUE(Move("src", "Dst"));
    EXPECT_EQ(List("", true), (Names{"Dst/", "Dst/One.txt", "Dst/deep/two", "existing/"}));
    EXPECT_EQ(ReadText("dst/one.txt"), "1");
    EXPECT_EQ(ReadText("dst/deep/two"), "2");
    EXPECT_EQ(ReadText("src/one.txt"), "<missing>");
}

TEST_F(MemoryFileSystemTest, MoveToAParentPathKeepsEveryFile)
{
    // Moving b up over its parent's name: new keys coincide with keys still to move.
    ASSERT_TRUE(MakeDirectory("a/b"));
    ASSERT_TRUE(Write("a/b/c", "C"));
    ASSERT_TRUE(MakeDirectory("a/b/b"));
    ASSERT_TRUE(Write("a/b/b/c", "BC"));
    ASSERT_TRUE(Move("a/b", "a"));
    EXPECT_EQ(ReadText("a/c"), "C");
    EXPECT_EQ(ReadText("a/b/c"), "BC");
}

TEST_F(MemoryFileSystemTest, MoveOntoAFileReplacesItUnlessItIsBeingWritten)
{
    ASSERT_TRUE(Write("from", "new"));
    ASSERT_TRUE(Write("to", "old"));
    Entry to(fs, "to");
    FileAccessor writer;
    ASSERT_TRUE(writer.Open(to, kFileModeAppend));
    EXPECT_FALSE(Move("from", "to"));
    writer.Close();
    ASSERT_TRUE(Move("from", "to"));
    EXPECT_EQ(ReadText("to"), "new");
    EXPECT_EQ(ReadText("from"), "<missing>");
}

TEST_F(MemoryFileSystemTest, ListingFilters)
{
    ASSERT_TRUE(MakeDirectory("d"));
    ASSERT_TRUE(MakeDirectory("d/sub"));
    ASSERT_TRUE(MakeDirectory("d/CVS"));
    for (const char* name : {"d/file.txt", "d/.hidden", "d/backup~", "d/scratch.TMP", "d/sub/inner"})
        ASSERT_TRUE(Write(name, "x"));
    EXPECT_EQ(List("d", false), (Names{"d/sub/", "d/CVS/", "d/file.txt", "d/.hidden", "d/backup~", "d/scratch.TMP"}));
    EXPECT_EQ(List("d", false, kEnumSkipVisibleFiles), (Names{"d/sub/", "d/CVS/"}));
    EXPECT_EQ(List("d", false, kEnumSkipVisibleDirectories), (Names{"d/file.txt", "d/.hidden", "d/backup~", "d/scratch.TMP"}));
    EXPECT_EQ(List("d", false, kEnumSkipIgnoredNames), (Names{"d/sub/", "d/file.txt", "d/scratch.TMP"}));
    EXPECT_EQ(List("d", false, kEnumSkipTempFiles), (Names{"d/sub/", "d/CVS/", "d/file.txt", "d/.hidden", "d/backup~"}));
    // Hidden-item and size-only bits mean nothing here.
    EXPECT_EQ(List("d", false, kEnumSkipHiddenFiles | kEnumSizeOnly).size(), 6u);
    EXPECT_EQ(List("d", true).size(), 7u);
    EXPECT_EQ(List("mem:/d/sub", true), (Names{"mem:/d/sub/inner"}));
}

TEST_F(MemoryFileSystemTest, FlagsDirectoriesAndOperationsItDoesNotOffer)
{
    ASSERT_TRUE(Write("f", "x"));
    Entry f(fs, "f");
    EXPECT_FALSE(fs.HasFlag4(f));
    ASSERT_TRUE(fs.SetFlags(f, kFileFlag4 | kFileFlag2, kFileFlag4 | kFileFlagExcludeFromBackup));
    EXPECT_TRUE(fs.HasFlag4(f));
    ASSERT_TRUE(fs.SetFlags(f, kFileFlag4, 0));
    EXPECT_FALSE(fs.HasFlag4(f));
    Entry missing(fs, "nope");
    EXPECT_FALSE(fs.SetFlags(missing, 1, 1));

    Entry d(fs, "/dir/");
    EXPECT_TRUE(fs.CreateDirectory(d));
    EXPECT_EQ(d.error, kFileErrorNone);
    EXPECT_FALSE(fs.CreateDirectory(d));
    EXPECT_EQ(d.error, kFileErrorAlreadyExists);
    EXPECT_FALSE(fs.CreateFile(f));
    Entry g(fs, "g");
    EXPECT_TRUE(fs.CreateFile(g));
    EXPECT_EQ(fs.GetLength(g), 0u);
    EXPECT_FALSE(fs.IsDirectory(g));

    core::string local;
    uint64_t offset = 0, size = 0;
    EXPECT_FALSE(fs.ResolveToLocalFile(f, local, offset, size));
    EXPECT_FALSE(fs.DeleteRecursive(f));
    EXPECT_FALSE(fs.Lock(f, kFileLockExclusive));
    EXPECT_EQ(fs.GetLastModified(f), 0);
    f.error = kFileErrorNone;
    EXPECT_FALSE(fs.IsReadOnly(f));
    EXPECT_EQ(f.error, kFileErrorNotSupported);
}

TEST(MemoryFileSystemFrontEnd, MemoryPathsReachTheHandlerThroughTheFrontEnd)
{
    ArchiveTestSupport::MemoryFileSystemScope scope;
    ASSERT_TRUE(FileEntryData("mem:/Levels").CreateDirectory());
    ASSERT_TRUE(scope.Put("mem:/Levels/Level1.bytes", ArchiveTestSupport::Bytes{1, 2, 3}));
    FileEntryData entry("mem:/levels/level1.bytes");
    EXPECT_EQ(entry.fileSystem, &scope.Handler());
    EXPECT_TRUE(entry.Exists());
    EXPECT_EQ(entry.GetLength(), 3u);
    FileSystemEntryList list(kMemFile);
    ASSERT_TRUE(GetFileSystem()->Enumerate("mem:/levels", list, false, 0));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].path, "mem:/Levels/Level1.bytes");
    EXPECT_TRUE(GetFileSystem()->Delete("mem:/levels/level1.bytes", false));
    EXPECT_FALSE(entry.Exists());
}

TEST(MemoryBufferFile, ACallersBufferIsReadAndWrittenInPlace)
{
    uint8_t buffer[16] = "abcdefghijklmno";
    FileAccessor file;
    ASSERT_TRUE(OpenMemoryBufferAsFile(file, kMemFile, kFileModeReadWrite, buffer, sizeof(buffer), false));
    EXPECT_EQ(file.GetLength(), 16u);
    uint64_t n = 0;
    ASSERT_TRUE(file.WriteAt(2, 3, "XYZ", n));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "abXYZf");
    // Never past the caller's buffer.
    ASSERT_TRUE(file.WriteAt(14, 5, "12345", n));
    EXPECT_EQ(n, 2u);
    ASSERT_TRUE(file.WriteAt(16, 5, "12345", n));
    EXPECT_EQ(n, 0u);
    ASSERT_TRUE(file.SetLength(0));
    ASSERT_TRUE(file.WriteAt(0, 4, "head", n));
    EXPECT_EQ(file.GetLength(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "head");
    file.Close();

    // Owned: freed with the label when the file goes.
    void* owned = KELVO_MALLOC(kMemFile, 8);
    std::memcpy(owned, "12345678", 8);
    FileAccessor reader;
    ASSERT_TRUE(OpenMemoryBufferAsFile(reader, kMemFile, kFileModeRead, owned, 8, true));
    char text[9] = {};
    ASSERT_TRUE(reader.Read(8, text, n));
    EXPECT_STREQ(text, "12345678");
    EXPECT_FALSE(reader.Write(1, "x", n));
}
