// The front end (handler choice, mounting, absolute paths, current directory), the path
// entry's binding rules and the handler chain's combination rules.

#include <gtest/gtest.h>
#include <string>
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/HandlerChain.h"
#include "Runtime/File/LocalFileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/File/Tests/ArchiveTestSupport.h"
#include "Runtime/File/Tests/FakeFileHandler.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Utilities/dynamic_block_array.h"

using FileTestSupport::FakeFileHandler;
using FileTestSupport::FileSystemScope;
using FileTestSupport::TempDirectory;

namespace FileSystemTestsDetail
{
class FileSystemTest : public ::testing::Test
{
protected:
    FileSystemScope m_Scope;
    FileSystem& Fs() { return *GetFileSystem(); }
};

// Mounted for the length of a test.
class ScopedMount
{
public:
    explicit ScopedMount(FileSystemHandler& handler) : m_Handler(handler) { m_Mounted = GetFileSystem()->Mount(&handler); }
    ~ScopedMount()
    {
        if (m_Mounted)
            GetFileSystem()->Unmount(&m_Handler);
    }
    bool Mounted() const { return m_Mounted; }

private:
    FileSystemHandler& m_Handler;
    bool m_Mounted;
};
}

using FileSystemTestsDetail::FileSystemTest;
using FileSystemTestsDetail::ScopedMount;

TEST_F(FileSystemTest, WithoutMountedHandlersEveryPathGoesToTheLocalHandler)
{
    for (const char* path : {"/a/b", "relative", "", "fake:/x", "mem:/y"})
    {
        EXPECT_EQ(Fs().FindHandler(path), Fs().GetLocalHandler()) << path;
        FileEntryData entry(path);
        EXPECT_STREQ(entry.fileSystem->GetHandlerName(), "Local");
    }
}

TEST_F(FileSystemTest, TheNewestMountClaimingAPathWins)
{
    FakeFileHandler older("fake:/");
    FakeFileHandler newer("fake:/");
    ScopedMount a(older);
    ScopedMount b(newer);
    ASSERT_TRUE(a.Mounted());
    ASSERT_TRUE(b.Mounted());
    EXPECT_EQ(Fs().FindHandler("fake:/x"), &newer);
    EXPECT_EQ(Fs().FindHandler("/disk/x"), Fs().GetLocalHandler());

    EXPECT_FALSE(Fs().Mount(&older)) << "already mounted";
    EXPECT_FALSE(Fs().Mount(nullptr));
    EXPECT_TRUE(Fs().Unmount(&newer));
    EXPECT_FALSE(Fs().Unmount(&newer)) << "not mounted any more";
    EXPECT_EQ(Fs().FindHandler("fake:/x"), &older);
    EXPECT_TRUE(Fs().Mount(&newer)); // ScopedMount b unmounts it again
}

TEST_F(FileSystemTest, AbsolutePathsResolveRelativeAndHomePaths)
{
    Fs().SetCurrentDirectory("/a");
    EXPECT_STREQ(Fs().ToAbsolutePath("x").c_str(), "/a/x");
    EXPECT_STREQ(Fs().ToAbsolutePath("x/y").c_str(), "/a/x/y");
    EXPECT_STREQ(Fs().ToAbsolutePath("/abs/z").c_str(), "/abs/z");
    LocalFileSystemPosix* local = static_cast<LocalFileSystemPosix*>(Fs().GetLocalHandler());
    std::string home = local->GetHomeFolder().c_str();
    EXPECT_EQ(std::string(Fs().ToAbsolutePath("~/x").c_str()), home + "/x");
    EXPECT_STREQ(ResolvePath("x").c_str(), "/a/x");

    EXPECT_FALSE(Fs().IsAbsolutePath("fake:/y"));
    FakeFileHandler fake("fake:/");
    ScopedMount mount(fake);
    EXPECT_TRUE(Fs().IsAbsolutePath("fake:/y"));
    EXPECT_STREQ(Fs().ToAbsolutePath("fake:/y").c_str(), "fake:/y");
    EXPECT_STREQ(Fs().ToAbsolutePath("x").c_str(), "/a/x") << "the local handler still resolves the rest";
}

TEST(LocalFileSystemHome, HomeComesFromTheEnvironmentAndIsKept)
{
    FileTestSupport::ScopedEnvironment home("HOME", "/h");
    LocalFileSystemiPhone local;
    EXPECT_STREQ(local.ToAbsolutePath("~/x").c_str(), "/h/x");
    FileTestSupport::ScopedEnvironment other("HOME", "/other");
    EXPECT_STREQ(local.ToAbsolutePath("~").c_str(), "/h") << "found once, then kept";
}

namespace FileSystemTestsDetail
{
// A device user without HOME and without an entry in the password database.
class HomelessFileSystem : public LocalFileSystemiPhone
{
protected:
    core::string FindHomeFolder() override { return core::string(kMemString); }
};
}

TEST(LocalFileSystemHome, TildePathsNeedAKnownHome)
{
    FileTestSupport::FileSystemScope scope;
    SetFileSystemCurrentDirectory("/cwd");
    FileSystemTestsDetail::HomelessFileSystem homeless;
    FileTestSupport::LogRecorder recorder;
    struct Case
    {
        const char* path;
        const char* resolved;
        bool logged;
    };
    const Case cases[] = {
        {"~/x", "", true},           // not "/x" at the root
        {"~", "", true},
        {"~name/x", "/cwd/~name/x", false}, // an ordinary relative name
        {"a~", "/cwd/a~", false},
    };
    for (const Case& c : cases)
    {
        size_t before = recorder.Messages().size();
        EXPECT_STREQ(homeless.ToAbsolutePath(c.path).c_str(), c.resolved) << c.path;
        EXPECT_EQ(recorder.Messages().size() - before, c.logged ? 1u : 0u) << c.path;
    }
    EXPECT_TRUE(recorder.Contains("Cannot resolve '~/x': the home folder is unknown"));

    FileTestSupport::ScopedEnvironment home("HOME", "/h");
    LocalFileSystemiPhone local;
    EXPECT_STREQ(local.ToAbsolutePath("~name").c_str(), "/cwd/~name") << "not /h + name";
}

TEST_F(FileSystemTest, CurrentDirectoryReturnsThePreviousValueAndRefusesTooLongPaths)
{
    Fs().SetCurrentDirectory("");
    EXPECT_STREQ(Fs().SetCurrentDirectory("/first").c_str(), "");
    EXPECT_STREQ(Fs().SetCurrentDirectory("/second").c_str(), "/first");
    EXPECT_STREQ(Fs().GetCurrentDirectory().c_str(), "/second");

    // Cut, the directory would be some other folder and relative paths would land there.
    FileTestSupport::LogRecorder recorder;
    std::string longPath = "/" + std::string(kFilePathCapacity, 'd');
    Fs().SetCurrentDirectory(longPath.c_str());
    EXPECT_STREQ(Fs().GetCurrentDirectory().c_str(), "/second");
    EXPECT_EQ(recorder.Messages().size(), 1u);
    EXPECT_TRUE(recorder.Contains("File path is too long (more than 1039 characters)"));

    std::string longest = "/" + std::string(kFilePathCapacity - 2, 'd');
    Fs().SetCurrentDirectory(longest.c_str());
    EXPECT_EQ(std::string(Fs().GetCurrentDirectory().c_str()), longest) << "1039 characters fit";
}

TEST_F(FileSystemTest, TooLongEntryPathsStayUnboundAndSeparatorsAreTurned)
{
    FakeFileHandler fake("never:");
    fake.claimSuffix = "#fake";
    ScopedMount mount(fake);
    FileTestSupport::LogRecorder recorder;
    std::string longPath = "/" + std::string(1100, 'p') + "#fake";
    FileEntryData entry(longPath.c_str());
    EXPECT_EQ(std::strlen(entry.path), kFilePathCapacity - 1) << "kept cut, for messages";
    EXPECT_EQ(entry.fileSystem, nullptr) << "no handler acts on a cut path";
    EXPECT_EQ(entry.accessor, nullptr);
    EXPECT_EQ(entry.error, kFileErrorOther);
    EXPECT_FALSE(entry.Exists());
    EXPECT_EQ(fake.attachCalls, 0);
    EXPECT_EQ(recorder.Messages().size(), 1u);

    FileSystemEntryList list(kMemDynamicArray);
    EXPECT_FALSE(Fs().Enumerate(longPath.c_str(), list, false, 0));
    EXPECT_EQ(list.size(), 0u);

    std::string fits = "/" + std::string(kFilePathCapacity - 7, 'p') + "#fake";
    ASSERT_EQ(fits.size(), kFilePathCapacity - 1);
    FileEntryData exact(fits.c_str());
    EXPECT_EQ(exact.fileSystem, &fake) << "1039 characters are a path like any other";
    EXPECT_EQ(recorder.Messages().size(), 2u) << "only the enumeration was refused besides";

    FileEntryData slashes("a\\b\\c");
    EXPECT_STREQ(slashes.path, "a/b/c");
}

TEST_F(FileSystemTest, EntryBindingCallsTheHandlerOnlyWhenItChanges)
{
    FakeFileHandler fake("fake:/");
    ScopedMount mount(fake);
    {
        FileEntryData entry("fake:/one");
        EXPECT_EQ(fake.attachCalls, 1);
        entry = entry;
        EXPECT_EQ(fake.attachCalls, 1);
        EXPECT_EQ(fake.detachCalls, 0);

        FileEntryData copy(entry);
        EXPECT_EQ(fake.attachCalls, 2);
        EXPECT_EQ(copy.fileData, nullptr);

        // Its own path as the new path: not emptied by the rebinding.
        entry.SetPath(entry.path);
        EXPECT_STREQ(entry.path, "fake:/one");
        EXPECT_EQ(entry.fileSystem, &fake);

        entry.Clear();
        EXPECT_EQ(entry.fileSystem, nullptr);
    }
    EXPECT_EQ(fake.detachCalls, fake.attachCalls - 1) << "a cleared entry tells nobody";
}

TEST_F(FileSystemTest, AnUnboundEntryAnswersNothing)
{
    FileEntryData entry;
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(entry.IsDirectory());
    EXPECT_FALSE(entry.CreateDirectory());
    EXPECT_FALSE(entry.Delete(true));
    EXPECT_EQ(entry.GetLength(), 0u);
    EXPECT_EQ(entry.error, kFileErrorNone);
}

TEST_F(FileSystemTest, DefaultOperationsReportNotSupported)
{
    FakeFileHandler fake("fake:/");
    fake.deleteSucceeds = false;
    FileEntryData entry;
    fake.AttachEntry(entry);
    EXPECT_TRUE(fake.DeleteRecursive(entry)) << "the default ignores the delete's failure";
    EXPECT_EQ(fake.deleteCalls, 1);

    EXPECT_FALSE(fake.Move(entry, entry));
    EXPECT_EQ(entry.error, kFileErrorNotSupported);
    entry.error = kFileErrorNone;
    EXPECT_EQ(fake.GetLastModified(entry), 0);
    EXPECT_EQ(entry.error, kFileErrorNotSupported);
    entry.error = kFileErrorNone;
    EXPECT_FALSE(fake.CreateFile(entry));
    EXPECT_EQ(entry.error, kFileErrorNone) << "CreateFile's default stores no error";
}

TEST_F(FileSystemTest, FrontEndEnumeratesAndDeletes)
{
    TempDirectory temp;
    ASSERT_TRUE(temp.IsValid());
    ASSERT_TRUE(FileTestSupport::WriteRawFile(temp / "f1", "1"));
    ASSERT_EQ(mkdir((temp / "sub").c_str(), 0755), 0);
    ASSERT_TRUE(FileTestSupport::WriteRawFile(temp / "sub/f2", "22"));

    FileSystemEntryList list(kMemDynamicArray);
    ASSERT_TRUE(Fs().Enumerate(temp.Path().c_str(), list, true, 0));
    std::set<std::string> names;
    for (size_t i = 0; i < list.size(); ++i)
        names.insert(list[i].path);
    EXPECT_EQ(names, (std::set<std::string>{temp / "f1", temp / "sub", temp / "sub/f2"}));

    EXPECT_TRUE(Fs().Delete((temp / "sub").c_str(), true));
    EXPECT_FALSE(FileTestSupport::PathExists(temp / "sub"));
    EXPECT_FALSE(Fs().Delete((temp / "missing").c_str(), false));
}

TEST(FileSystemDefaultHandler, AddedHandlersFormAChainBehindTheMounts)
{
    FileSystem fs(kMemFile);
    EXPECT_EQ(fs.FindHandler("/x"), fs.GetLocalHandler());
    FakeFileHandler archive("archive-never:");
    ASSERT_TRUE(fs.AddDefaultHandler(&archive));
    FileSystemHandler* handler = fs.FindHandler("/x");
    ASSERT_NE(handler, nullptr);
    EXPECT_STREQ(handler->GetHandlerName(), "Chain");
    EXPECT_EQ(fs.GetDefaultHandler(), handler);
    EXPECT_FALSE(fs.AddDefaultHandler(nullptr));
}

// --- handler chain -----------------------------------------------------------------------------

TEST(HandlerChain, AnEmptyChainAnswersNothing)
{
    HandlerChain chain;
    FileEntryData entry;
    chain.AttachEntry(entry);
    uint64_t n = 7;
    char buffer[4];
    EXPECT_STREQ(chain.GetHandlerName(), "Chain");
    EXPECT_FALSE(chain.Open(entry, kFileModeRead, 0));
    EXPECT_FALSE(chain.Exists(entry));
    EXPECT_FALSE(chain.IsDirectory(entry));
    EXPECT_FALSE(chain.HandlesPath("/x"));
    EXPECT_EQ(chain.GetLength(entry), 0u);
    EXPECT_EQ(chain.GetLastPathComponent("/a/b"), nullptr);
    EXPECT_STREQ(chain.ToAbsolutePath("some/path").c_str(), "some/path");
    EXPECT_FALSE(chain.Read(entry, 4, buffer, n));
    EXPECT_TRUE(chain.Close(entry));
    FileSystemEntryList list(kMemDynamicArray);
    EXPECT_FALSE(chain.Enumerate(entry, list, false, nullptr, 0));
}

TEST(HandlerChain, TheNewestHandlerIsAskedFirstAndTheOwnerAnswers)
{
    FileTestSupport::FileSystemScope scope;
    TempDirectory temp;
    ASSERT_TRUE(temp.IsValid());
    const std::string both = temp / "both.txt";
    const std::string diskOnly = temp / "disk.txt";
    ASSERT_TRUE(FileTestSupport::WriteRawFile(both, "from disk"));
    ASSERT_TRUE(FileTestSupport::WriteRawFile(diskOnly, "disk only"));

    LocalFileSystemiPhone local;
    FakeFileHandler archive("never:");
    archive.files[both] = "from archive";
    archive.directories.insert(temp / "archived-folder");
    archive.files[temp / "archived-folder/inside"] = "x";
    HandlerChain chain;
    chain.Append(&local);
    chain.Append(&archive);

    auto ReadAll = [&](const std::string& path) {
        FileEntryData entry;
        std::strcpy(entry.path, path.c_str());
        chain.AttachEntry(entry);
        FileAccessor accessor;
        std::string text;
        if (!accessor.Open(entry, kFileModeRead, 0))
            return std::string("<failed>");
        char buffer[64];
        uint64_t n = 0;
        while (accessor.Read(sizeof(buffer), buffer, n) && n > 0)
            text.append(buffer, n);
        return std::string(accessor.GetEntry().fileSystem->GetHandlerName()) + ":" + text;
    };
    EXPECT_EQ(ReadAll(both), "Fake:from archive");
    EXPECT_EQ(ReadAll(diskOnly), "Local:disk only");
    EXPECT_EQ(ReadAll(temp / "nowhere"), "<failed>");

    FileEntryData unknown;
    std::strcpy(unknown.path, (temp / "nowhere").c_str());
    chain.AttachEntry(unknown);
    archive.isDirectoryCalls = 0;
    EXPECT_FALSE(chain.IsDirectory(unknown));
    EXPECT_EQ(archive.isDirectoryCalls, 0) << "nobody owns it, so nobody is asked";

    FileEntryData owned;
    std::strcpy(owned.path, both.c_str());
    chain.AttachEntry(owned);
    EXPECT_EQ(chain.GetLength(owned), std::string("from archive").size()) << "the archive owns it";

    FileEntryData folder;
    std::strcpy(folder.path, (temp / "archived-folder").c_str());
    chain.AttachEntry(folder);
    FileSystemEntryList list(kMemDynamicArray);
    EXPECT_TRUE(chain.Enumerate(folder, list, false, nullptr, 0)) << "the archive lists it, the disk has no such folder";
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::string(list[0].path), temp / "archived-folder/inside");

    EXPECT_STREQ(chain.ToAbsolutePath("/abs").c_str(), "/abs");
}

// --- owned handlers: the memory file system and the player data archive ---------------------

TEST_F(FileSystemTest, MemoryMountsAreCountedAndTheLastUnmountRemovesIt)
{
    FileSystemHandler* local = Fs().GetLocalHandler();
    EXPECT_EQ(Fs().FindHandler("mem:/x"), local) << "not mounted until someone asks";
    MemoryFileSystem* first = Fs().MountMemoryFileSystem();
    MemoryFileSystem* second = Fs().MountMemoryFileSystem();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Fs().FindHandler("mem:/x"), first);
    EXPECT_STREQ(Fs().ToAbsolutePath("mem:/a/b").c_str(), "mem:/a/b");

    Fs().UnmountMemoryFileSystem();
    EXPECT_EQ(Fs().FindHandler("mem:/x"), first) << "one of two users is left";
    Fs().UnmountMemoryFileSystem();
    EXPECT_EQ(Fs().FindHandler("mem:/x"), local);

    FileTestSupport::LogRecorder recorder;
    Fs().UnmountMemoryFileSystem();
    EXPECT_TRUE(recorder.Contains("without a matching MountMemoryFileSystem"));
    EXPECT_EQ(Fs().MountMemoryFileSystem(), first) << "an unpaired unmount does not spoil the count";
    EXPECT_EQ(Fs().FindHandler("mem:/x"), first);
    Fs().UnmountMemoryFileSystem();
}

TEST_F(FileSystemTest, AnAbsolutePathAnswerReleasesTheLock)
{
    // The first mounted handler answers at once; were the read lock kept, the mount
    // below would wait for ever.
    FakeFileHandler fake("fake:/");
    ScopedMount mount(fake);
    ASSERT_TRUE(mount.Mounted());
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(Fs().ToAbsolutePath("fake:/a").c_str(), "fake:/a");
    FakeFileHandler other("other:/");
    EXPECT_TRUE(Fs().Mount(&other));
    EXPECT_TRUE(Fs().Unmount(&other));
}

namespace FileSystemTestsDetail
{
// A fresh front end for the test, whatever the process had.
class FreshFileSystem
{
public:
    FreshFileSystem() : m_Had(GetFileSystem() != nullptr) { CreateFileSystem(); }
    ~FreshFileSystem()
    {
        if (!m_Had)
            DestroyFileSystem();
    }
    bool Fresh() const { return !m_Had; }

private:
    bool m_Had;
};

std::string ReadThroughFrontEnd(const std::string& path, std::string* handlerName = nullptr)
{
    FileAccessor file;
    if (!file.Open(path.c_str(), kFileModeRead))
        return "<failed>";
    std::string text;
    char buffer[256];
    uint64_t n = 0;
    while (file.Read(sizeof(buffer), buffer, n) && n > 0)
        text.append(buffer, n);
    if (handlerName != nullptr)
        *handlerName = file.GetEntry().fileSystem != nullptr ? file.GetEntry().fileSystem->GetHandlerName() : "<none>";
    return text;
}
}

TEST(FileSystemPlayerData, TheDataArchiveIsLookedInBeforeTheDisk)
{
    using namespace ArchiveTestSupport;
    using FileSystemTestsDetail::ReadThroughFrontEnd;
    FileSystemTestsDetail::FreshFileSystem frontEnd;
    ASSERT_TRUE(frontEnd.Fresh()) << "the test installs into the process's front end";
    TempDirectory data;
    ASSERT_TRUE(data.IsValid());
    ASSERT_TRUE(FileTestSupport::WriteRawFile(data / "both.txt", "from disk"));
    ASSERT_TRUE(FileTestSupport::WriteRawFile(data / "disk.txt", "disk only"));

    const std::string archived = "from archive";
    const std::string level = "level data";
    FsArchivePlan plan;
    Bytes bytes(archived.begin(), archived.end());
    bytes.insert(bytes.end(), level.begin(), level.end());
    plan.blocks.push_back(MakeBlock(bytes, kCompressionLz4));
    plan.nodes = {{0, archived.size(), 0, "both.txt"}, {archived.size(), level.size(), 0, "level0"}};
    const Bytes archive = BuildFsArchive(plan);
    const std::string archivePath = data / "data.kelvo3d";

    FileSystem& fs = *GetFileSystem();
    FileTestSupport::LogRecorder recorder;
    // No archive yet: false, silently, and the disk stays the default.
    EXPECT_FALSE(fs.InstallPlayerDataArchive(data.Path().c_str(), archivePath.c_str()));
    EXPECT_TRUE(recorder.ConsoleLines().empty());
    EXPECT_EQ(fs.GetDefaultHandler(), fs.GetLocalHandler());

    ASSERT_TRUE(FileTestSupport::WriteRawFile(archivePath, std::string(archive.begin(), archive.end())));
    ASSERT_TRUE(fs.InstallPlayerDataArchive(data.Path().c_str(), archivePath.c_str()));
    EXPECT_EQ(recorder.ConsoleLines(), std::vector<std::string>{"Loading player data from " + archivePath + "\n"});
    EXPECT_STREQ(fs.GetDefaultHandler()->GetHandlerName(), "Chain");
    EXPECT_EQ(fs.FindHandler((data / "anything").c_str()), fs.GetDefaultHandler());

    std::string handler;
    EXPECT_EQ(ReadThroughFrontEnd(data / "both.txt", &handler), archived);
    EXPECT_EQ(handler, "Archive");
    EXPECT_EQ(ReadThroughFrontEnd(data / "level0", &handler), level);
    EXPECT_EQ(ReadThroughFrontEnd(data / "disk.txt", &handler), "disk only");
    EXPECT_EQ(handler, "Local") << "the archive's open said no, the disk's said yes";
    EXPECT_EQ(ReadThroughFrontEnd(data / "nowhere"), "<failed>");
    FileEntryData level0((data / "level0").c_str());
    EXPECT_TRUE(level0.Exists());
    EXPECT_EQ(level0.GetLength(), level.size());

    // A second archive that is no archive: the line, false, and the chain stays.
    const std::string broken = data / "more.kelvo3d";
    ASSERT_TRUE(FileTestSupport::WriteRawFile(broken, "not an archive at all"));
    FileSystemHandler* chain = fs.GetDefaultHandler();
    EXPECT_FALSE(fs.InstallPlayerDataArchive(data.Path().c_str(), broken.c_str()));
    EXPECT_TRUE(recorder.Contains("Failed to install Player data archive: " + broken + "!\n"));
    EXPECT_EQ(fs.GetDefaultHandler(), chain);
    EXPECT_EQ(ReadThroughFrontEnd(data / "both.txt"), archived);
}
