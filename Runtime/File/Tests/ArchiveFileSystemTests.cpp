// The archive handler: mounting, node lookup, removal of one archive among several,
// listing and redirects to stored bytes.

#include <gtest/gtest.h>
#include <set>
#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/Tests/ArchiveTestSupport.h"
#include "Runtime/Utilities/dynamic_block_array.h"

using namespace ArchiveTestSupport;

namespace ArchiveFileSystemTestsDetail
{
struct Entry : FileEntryData
{
    Entry(ArchiveFileSystem& fs, const std::string& text)
    {
        std::snprintf(path, sizeof(path), "%s", text.c_str());
        fs.AttachEntry(*this);
    }
};

// An archive whose nodes are the given paths, node i holding `size` bytes of seed i.
Bytes ArchiveWith(const std::vector<std::string>& paths, uint8_t seed, int type = kCompressionLz4, size_t size = 3000)
{
    Bytes data;
    FsArchivePlan plan;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const Bytes part(size, static_cast<uint8_t>(seed + i));
        plan.nodes.push_back({data.size(), part.size(), 0, paths[i]});
        data.insert(data.end(), part.begin(), part.end());
    }
    FsArchivePlan blocks = SimplePlan(data, 4096, type, {});
    plan.blocks = blocks.blocks;
    return BuildFsArchive(plan);
}

struct ReaderRef
{
    ArchiveStorageReader* reader;
    explicit ReaderRef(const char* path) : reader(KELVO_NEW(ArchiveStorageReader, kMemFile)(kMemFile))
    {
        EXPECT_EQ(reader->ReadHeader(FileEntryData(path), true, true), 0);
    }
    ~ReaderRef() { reader->Release(); }
};

class ArchiveFileSystemTest : public ::testing::Test
{
protected:
    MemoryFileSystemScope memory;
    ArchiveFileSystem archives{kMemFile, "archive:"};

    // The first byte of the node at path, or -1 when it does not open.
    int FirstByte(const std::string& path)
    {
        Entry entry(archives, path);
        FileAccessor file;
        if (!file.Open(entry, kFileModeRead))
            return -1;
        uint8_t byte = 0;
        uint64_t got = 0;
        const bool ok = file.Read(1, &byte, got) && got == 1;
        file.Close();
        return ok ? byte : -1;
    }

    std::set<std::string> List(const std::string& path, bool recursive, uint32_t flags = 0)
    {
        Entry entry(archives, path);
        FileSystemEntryList list(kMemFile);
        std::set<std::string> out;
        if (!archives.Enumerate(entry, list, recursive, nullptr, flags))
            out.insert("<false>");
        for (size_t i = 0; i < list.size(); ++i)
            out.insert(std::string(list[i].path) + (list[i].isDirectory ? "/" : ""));
        return out;
    }
};
}

using namespace ArchiveFileSystemTestsDetail;
typedef std::set<std::string> Names;

TEST_F(ArchiveFileSystemTest, MountingOnePathTwiceKeepsTheFirstMount)
{
    ASSERT_TRUE(memory.Put("mem:/a.kar", ArchiveWith({"x"}, 10)));
    ASSERT_TRUE(archives.MountArchive("mem:/a.kar", "one/"));
    EXPECT_FALSE(archives.MountArchive("mem:/a.kar", "two/"));
    EXPECT_EQ(FirstByte("archive:/one/x"), 10);
    EXPECT_EQ(FirstByte("archive:/two/x"), -1);
    FileTestSupport::LogRecorder log;
    EXPECT_FALSE(archives.MountArchive("mem:/missing.kar", ""));
    EXPECT_TRUE(log.Contains("Unable to read header from archive file: mem:/missing.kar"));
}

TEST_F(ArchiveFileSystemTest, TheLaterArchiveWinsAKeyBothHave)
{
    ASSERT_TRUE(memory.Put("mem:/a.kar", ArchiveWith({"shared", "onlyA"}, 10)));
    ASSERT_TRUE(memory.Put("mem:/b.kar", ArchiveWith({"shared", "onlyB"}, 20)));
    ASSERT_TRUE(archives.MountArchive("mem:/a.kar", ""));
    ASSERT_TRUE(archives.MountArchive("mem:/b.kar", ""));
    EXPECT_EQ(FirstByte("archive:/shared"), 20);
    EXPECT_EQ(FirstByte("archive:/onlyA"), 11);
    EXPECT_EQ(FirstByte("archive:/onlyB"), 21);
}

TEST_F(ArchiveFileSystemTest, RemovingOneArchiveLeavesTheOthersEntries)
{
    ASSERT_TRUE(memory.Put("mem:/a.kar", ArchiveWith({"shared", "onlyA"}, 10)));
    ASSERT_TRUE(memory.Put("mem:/b.kar", ArchiveWith({"shared", "onlyB"}, 20)));
    ReaderRef a("mem:/a.kar"), b("mem:/b.kar");
    a.reader->Close();
    b.reader->Close();
    ASSERT_TRUE(archives.AddReader(a.reader));
    ASSERT_TRUE(archives.AddReader(b.reader));
    EXPECT_EQ(FirstByte("archive:/shared"), 20);

    // Removing the earlier archive must not take the later one's node with it.
    ASSERT_TRUE(archives.RemoveReader(a.reader));
    EXPECT_EQ(FirstByte("archive:/shared"), 20);
    EXPECT_EQ(FirstByte("archive:/onlyA"), -1);
    EXPECT_EQ(FirstByte("archive:/onlyB"), 21);

    ASSERT_TRUE(archives.RemoveReader(b.reader));
    EXPECT_EQ(FirstByte("archive:/shared"), -1);
    EXPECT_FALSE(archives.HasReaders());

    // Removing the later one uncovers the earlier one's node again.
    ASSERT_TRUE(archives.AddReader(a.reader));
    ASSERT_TRUE(archives.AddReader(b.reader));
    ASSERT_TRUE(archives.AddReader(b.reader)); // already there: no second registration
    ASSERT_TRUE(archives.RemoveReader(b.reader));
    EXPECT_EQ(FirstByte("archive:/shared"), 10);
    EXPECT_EQ(FirstByte("archive:/onlyB"), -1);
    ASSERT_TRUE(archives.RemoveReader(a.reader));
    EXPECT_EQ(FirstByte("archive:/shared"), -1);
    EXPECT_FALSE(archives.HasReaders());
    // Removing a reader that isn't there changes nothing.
    EXPECT_TRUE(archives.RemoveReader(b.reader));
}

TEST_F(ArchiveFileSystemTest, NodesOpenReadOnlyAndOthersAreLeftToTheNextHandler)
{
    ASSERT_TRUE(memory.Put("mem:/a.kar", ArchiveWith({"x"}, 10)));
    ASSERT_TRUE(archives.MountArchive("mem:/a.kar", ""));
    for (FileOpenMode mode : {kFileModeWrite, kFileModeReadWrite, kFileModeAppend})
    {
        Entry entry(archives, "archive:/x");
        FileAccessor file;
        EXPECT_FALSE(file.Open(entry, mode));
    }
    Entry missing(archives, "archive:/y");
    FileAccessor file;
    EXPECT_FALSE(file.Open(missing, kFileModeRead));
    EXPECT_EQ(file.GetEntry().error, kFileErrorNone);
    Entry x(archives, "archive:/x");
    EXPECT_EQ(archives.GetLength(x), 3000u);
    EXPECT_TRUE(archives.Exists(x));
    EXPECT_FALSE(archives.Exists(missing));
    // Paths by the archive's own folder reach its nodes as well.
    Entry byFolder(archives, "mem:/x");
    EXPECT_TRUE(archives.Exists(byFolder));
    EXPECT_TRUE(archives.HandlesPath("archive:/anything"));
    EXPECT_TRUE(archives.HandlesPath("mem:/x"));
    EXPECT_FALSE(archives.HandlesPath("archived/x"));
    EXPECT_FALSE(archives.HandlesPath("mem:x"));
    EXPECT_STREQ(archives.GetHandlerName(), "Archive");
    EXPECT_EQ(archives.ToAbsolutePath("x"), "archive:/x");
}

TEST_F(ArchiveFileSystemTest, AnUnopenableArchiveGivesErrorFourteen)
{
    ASSERT_TRUE(memory.Put("mem:/a.kar", ArchiveWith({"x"}, 10)));
    ASSERT_TRUE(archives.MountArchive("mem:/a.kar", ""));
    // The archive file goes away while mounted: its nodes are known but can't be opened.
    {
        FileEntryData gone("mem:/a.kar");
        ASSERT_TRUE(gone.Delete(false));
    }
    FileTestSupport::LogRecorder log;
    Entry entry(archives, "archive:/x");
    FileAccessor file;
    EXPECT_FALSE(file.Open(entry, kFileModeRead));
    EXPECT_EQ(file.GetEntry().error, kFileErrorOther);
    EXPECT_TRUE(log.Contains("Unable to open archive file: mem:/a.kar"));
}

TEST_F(ArchiveFileSystemTest, ListingDirectChildrenAndDescendants)
{
    FsArchivePlan plan;
    const Bytes data(10, 7);
    plan.blocks.push_back(MakeBlock(data, kCompressionNone));
    plan.nodes = {
        {0, 0, kArchiveNodeDirectory, "dir"},
        {0, 2, 0, "dir/a.txt"},
        {2, 2, 0, "dir/sub/b.txt"},
        {0, 0, kArchiveNodeDirectory, "dir/sub"},
        {4, 2, 0, "dirx"},
        {6, 2, 0, "dir.tmp"},
        {8, 2, 0, "top"},
    };
    ASSERT_TRUE(memory.Put("mem:/l.kar", BuildFsArchive(plan)));
    ASSERT_TRUE(archives.MountArchive("mem:/l.kar", ""));
    EXPECT_EQ(List("archive:/dir", false), (Names{"mem:/dir/a.txt", "mem:/dir/sub/"}));
    EXPECT_EQ(List("dir", true), (Names{"dir/a.txt", "dir/sub/", "dir/sub/b.txt"}));
    EXPECT_EQ(List("dir/", false), (Names{"dir/a.txt", "dir/sub/"}));
    EXPECT_EQ(List("", false), (Names{"dir/", "dirx", "dir.tmp", "top"}));
    EXPECT_EQ(List("", false, kEnumSkipVisibleFiles), (Names{"dir/"}));
    EXPECT_EQ(List("", false, kEnumSkipTempFiles), (Names{"dir/", "dirx", "top"}));
    EXPECT_EQ(List("nothing", false), (Names{"<false>"}));
    Entry dir(archives, "dir"), file(archives, "dir/a.txt");
    EXPECT_TRUE(archives.IsDirectory(dir));
    EXPECT_FALSE(archives.IsDirectory(file));
    core::string parent;
    EXPECT_TRUE(archives.GetParentDirectory("dir/sub/b.txt", parent));
    EXPECT_EQ(parent, "dir/sub");
    EXPECT_FALSE(archives.GetParentDirectory("top", parent));
}

TEST(ArchiveFileSystemRedirect, StoredNodesResolveToTheirBytesInTheArchiveFile)
{
    FileTestSupport::FileSystemScope frontEnd;
    FileTestSupport::TempDirectory folder;
    ASSERT_TRUE(folder.IsValid());
    FsArchivePlan plan;
    const Bytes stored = MakeBytes(5000, 40, false);
    const Bytes packed = MakeBytes(5000, 41);
    plan.blocks.push_back(MakeBlock(stored, kCompressionNone));
    plan.blocks.push_back(MakeBlock(packed, kCompressionLz4));
    plan.nodes = {{1000, 3000, 0, "stored"}, {4500, 1000, 0, "across"}, {6000, 100, 0, "packed"}};
    const Bytes archive = BuildFsArchive(plan);
    const std::string path = folder / "r.kar";
    ASSERT_TRUE(FileTestSupport::WriteRawFile(path, std::string(archive.begin(), archive.end())));
    ArchiveFileSystem archives(kMemFile, "archive:");
    ASSERT_TRUE(archives.MountArchive(path.c_str(), ""));

    Entry node(archives, "archive:/stored");
    core::string local;
    uint64_t offset = 0, size = 0;
    ASSERT_TRUE(archives.ResolveToLocalFile(node, local, offset, size));
    EXPECT_EQ(local, path.c_str());
    EXPECT_EQ(size, 3000u);
    ASSERT_LE(offset + size, archive.size());
    EXPECT_TRUE(std::equal(stored.begin() + 1000, stored.begin() + 4000, archive.begin() + offset));
    Entry across(archives, "archive:/across"), compressed(archives, "archive:/packed");
    EXPECT_FALSE(archives.ResolveToLocalFile(across, local, offset, size));
    EXPECT_FALSE(archives.ResolveToLocalFile(compressed, local, offset, size));
}
