// FileAccessor's open/close bookkeeping and the adapter that puts an IFile (an archive or
// memory file) behind the same calls.

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/IFile.h"
#include "Runtime/File/LocalFileSystem.h"
#include "Runtime/File/Tests/FakeFileHandler.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Memory/MemoryManager.h"

using FileTestSupport::FakeFileHandler;
using FileTestSupport::TempDirectory;

namespace FileAccessorTestsDetail
{
// A memory file whose bytes live in a string the test owns.
class StringFile : public IFile
{
public:
    StringFile(std::string& bytes, int& destroyed) : m_Bytes(bytes), m_Destroyed(destroyed) {}
    ~StringFile() override { ++m_Destroyed; }

    bool Open(FileEntryData&, FileOpenMode, uint32_t) override { return opens; }
    bool Close() override
    {
        ++closes;
        return true;
    }
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& n) override
    {
        m_Position = position;
        return Read(size, buffer, n);
    }
    bool Read(uint64_t size, void* buffer, uint64_t& n) override
    {
        n = 0;
        if (m_Position >= m_Bytes.size())
            return false;
        n = std::min<uint64_t>(size, m_Bytes.size() - m_Position);
        std::memcpy(buffer, m_Bytes.data() + m_Position, n);
        m_Position += n;
        return true;
    }
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& n) override
    {
        m_Position = position;
        return Write(size, data, n);
    }
    bool Write(uint64_t size, const void* data, uint64_t& n) override
    {
        if (m_Position + size > m_Bytes.size())
            m_Bytes.resize(m_Position + size);
        std::memcpy(&m_Bytes[m_Position], data, size);
        m_Position += size;
        n = size;
        return true;
    }
    bool Seek(int64_t offset, FileSeekOrigin) override
    {
        m_Position = static_cast<uint64_t>(offset);
        return true;
    }
    int64_t GetPosition() override { return static_cast<int64_t>(m_Position); }
    bool SetLength(uint64_t length) override
    {
        m_Bytes.resize(length);
        return true;
    }
    uint64_t GetLength() override { return m_Bytes.size(); }

    bool opens = true;
    int closes = 0;

private:
    std::string& m_Bytes;
    int& m_Destroyed;
    uint64_t m_Position = 0;
};
}

using FileAccessorTestsDetail::StringFile;

TEST(FileAccessor, AnAccessorThatNeverOpenedClosesNothing)
{
    FakeFileHandler fake("fake:/");
    fake.files["fake:/f"] = "x";
    {
        FileAccessor accessor;
        EXPECT_TRUE(accessor.Close());
        uint64_t n = 1;
        char c;
        EXPECT_FALSE(accessor.Read(1, &c, n));
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(accessor.GetLength(), 0u);
    }
    EXPECT_EQ(fake.closeCalls, 0);
}

TEST(FileAccessor, AFailedOpenIsStillClosedByTheDestructor)
{
    FakeFileHandler fake("fake:/");
    FileEntryData entry;
    std::strcpy(entry.path, "fake:/missing");
    fake.AttachEntry(entry);
    {
        FileAccessor accessor;
        EXPECT_FALSE(accessor.Open(entry, kFileModeRead, 0));
        EXPECT_TRUE(accessor.WasOpened());
    }
    EXPECT_EQ(fake.closeCalls, 1);
}

TEST(FileAccessor, ClosingTwiceAsksTheHandlerAgain)
{
    FileTestSupport::FileSystemScope scope;
    TempDirectory temp;
    ASSERT_TRUE(temp.IsValid());
    ASSERT_TRUE(FileTestSupport::WriteRawFile(temp / "f", "hello"));
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open((temp / "f").c_str(), kFileModeRead));
    char buffer[8];
    uint64_t n = 0;
    ASSERT_TRUE(accessor.Read(sizeof(buffer), buffer, n));
    EXPECT_EQ(std::string(buffer, n), "hello");
    EXPECT_TRUE(accessor.Close());
    EXPECT_TRUE(accessor.Close()) << "the local handler finds no open record";
    EXPECT_FALSE(accessor.Read(sizeof(buffer), buffer, n));
}

TEST(FileAccessor, ReopeningClosesThePreviousFileFirst)
{
    FakeFileHandler fake("fake:/");
    fake.files["fake:/a"] = "a";
    fake.files["fake:/b"] = "b";
    FileEntryData a;
    std::strcpy(a.path, "fake:/a");
    fake.AttachEntry(a);
    FileEntryData b;
    std::strcpy(b.path, "fake:/b");
    fake.AttachEntry(b);
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(a, kFileModeRead));
        ASSERT_TRUE(accessor.Open(b, kFileModeRead));
        EXPECT_EQ(fake.closeCalls, 1);
        char c = 0;
        uint64_t n = 0;
        ASSERT_TRUE(accessor.Read(1, &c, n));
        EXPECT_EQ(c, 'b');
    }
    EXPECT_EQ(fake.closeCalls, 2);
}

TEST(FileAdapter, PositionedWritesChangeTheFilesBytes)
{
    std::string bytes = "abcdefgh";
    int destroyed = 0;
    StringFile file(bytes, destroyed);
    FileEntryData entry = CreateFileEntryForIFile(kMemFile, &file, false);
    EXPECT_EQ(entry.fileSystem, nullptr);
    EXPECT_STREQ(entry.path, "");
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(entry, kFileModeReadWrite));
        uint64_t n = 0;
        ASSERT_TRUE(accessor.WriteAt(2, 3, "XYZ", n));
        EXPECT_EQ(n, 3u);
        EXPECT_EQ(bytes, "abXYZfgh");
        char buffer[4] = {};
        ASSERT_TRUE(accessor.ReadAt(4, 4, buffer, n));
        EXPECT_EQ(std::string(buffer, n), "Zfgh");
        EXPECT_EQ(accessor.GetPosition(), 8);
        EXPECT_EQ(accessor.GetLength(), 8u);
        EXPECT_TRUE(accessor.Close());
        EXPECT_FALSE(accessor.Read(4, buffer, n)) << "the adapter went with the close";
        EXPECT_FALSE(accessor.Close()) << "no handler left to ask";
    }
    EXPECT_EQ(destroyed, 0) << "not owned: the file stays for its owner";
    EXPECT_EQ(file.closes, 0);
}

TEST(FileAdapter, AnOwnedFileIsClosedAndDestroyedWithTheAdapter)
{
    std::string bytes = "data";
    int destroyed = 0;
    StringFile* file = KELVO_NEW(StringFile, kMemFile)(bytes, destroyed);
    FileEntryData entry = CreateFileEntryForIFile(kMemFile, file, true);
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(entry, kFileModeRead));
    }
    EXPECT_EQ(destroyed, 1);

    // An owned file whose open is refused goes as well.
    StringFile* refusing = KELVO_NEW(StringFile, kMemFile)(bytes, destroyed);
    refusing->opens = false;
    FileEntryData refusedEntry = CreateFileEntryForIFile(kMemFile, refusing, true);
    {
        FileAccessor accessor;
        EXPECT_FALSE(accessor.Open(refusedEntry, kFileModeRead));
    }
    EXPECT_EQ(destroyed, 2);
}
