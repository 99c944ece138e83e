// The serialized-file reader against files it did not write: the fixtures of
// tools/fixtures/make_serialized_files.py, laid out byte by byte in Python, in format
// versions 5, 8, 9, 14, 16 and 17 and both byte orders, plus the variants it must refuse.

#include <gtest/gtest.h>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "serialize/Tests/PersistentManagerDouble.h"
#include "serialize/Tests/SerializedFileTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

template<class TransferFunction>
void SerializedFileTestsObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(number, "m_Number");
    transfer.Transfer(text, "m_Text");
    transfer.Transfer(scale, "m_Scale");
    transfer.Transfer(values, "m_Values");
    transfer.Transfer(other, "m_Other");
}
KELVO_IMPLEMENT_CLASS(SerializedFileTestsObject, 31401, "SerializedFileTests", false);

template<class TransferFunction>
void SerializedFileTestsRenamed::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(value, "m_Value");
}
KELVO_IMPLEMENT_CLASS(SerializedFileTestsRenamed, 31403, "SerializedFileTests", false);

namespace SerializedFileTestsDetail
{
using namespace SerializedFileTestSupport;
using FileTestSupport::LogRecorder;

struct FileCase
{
    int32_t version;
    bool big;
};
const FileCase kCommonFiles[] = {{5, false}, {5, true}, {8, false}, {8, true}, {9, false}, {9, true},
    {14, false}, {14, true}, {16, false}, {16, true}, {17, false}, {17, true}};

std::string CommonName(const FileCase& c)
{
    return "v" + std::to_string(c.version) + (c.big ? "_big" : "_little") + ".kelvoserialized";
}

// A file opened for one test and released afterwards.
class OpenedFile
{
public:
    explicit OpenedFile(const std::string& path, uint32_t options = 0, uint32_t readOffset = 0, int64_t readEnd = -1)
        : file(CreateSerializedFile(kMemSerialization))
        , path(path)
    {
        result = file->OpenForReading(core::string(path.c_str()), nullptr, options, readOffset, readEnd);
    }
    ~OpenedFile() { file->Release(); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    int32_t ClassOf(int64_t pathID) const
    {
        const SerializedObjectInfo* info = file->FindObject(pathID);
        return info != nullptr ? file->GetTypes()[info->typeIndex].GetClassID() : -2;
    }
    const SerializedType& TypeOf(int64_t pathID) const { return file->GetTypes()[file->FindObject(pathID)->typeIndex]; }

    SerializedFile* file;
    std::string path;
    int32_t result;
};

SerializedFileTestsObject* MakeFixtureObject()
{
    return static_cast<SerializedFileTestsObject*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &SerializedFileTestsObject::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
}

Hash128 Words(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    Hash128 h;
    h.hashData.u32[0] = a;
    h.hashData.u32[1] = b;
    h.hashData.u32[2] = c;
    h.hashData.u32[3] = d;
    return h;
}

std::vector<std::string> Texts(LogRecorder& log)
{
    std::vector<std::string> texts;
    for (const FileTestSupport::LoggedMessage& m : log.Messages())
        texts.push_back(m.text);
    return texts;
}
}

using namespace SerializedFileTestsDetail;

class SerializedFileTests : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(InitializeRuntimeTypes()); }
    FileTestSupport::FileSystemScope m_FileSystem;
};

TEST_F(SerializedFileTests, EveryVersionAndByteOrderParsesToTheSameTables)
{
    for (const FileCase& c : kCommonFiles)
    {
        SCOPED_TRACE(CommonName(c));
        LogRecorder log;
        OpenedFile f(FixturePath(CommonName(c)));
        ASSERT_EQ(kSerializedFileOpened, f.result);
        EXPECT_TRUE(log.Messages().empty());
        SerializedFile& file = *f.file;
        EXPECT_EQ(c.big, file.IsSwapEndianess());
        EXPECT_TRUE(file.HasTypeTrees());
        EXPECT_EQ(c.version >= 8 ? 9 : -2, file.GetTargetPlatform());
        EXPECT_STREQ(c.version >= 7 ? "1.0.0f1" : "", file.GetEngineVersion().c_str());
        EXPECT_EQ(kSerializedFileAlwaysOption, file.GetOptions());

        // Objects: path ids, classes, sizes (old files store 32-bit script references).
        const dynamic_array<SerializedObjectInfo>& objects = file.GetObjects();
        ASSERT_EQ(4u, objects.size());
        const int64_t paths[] = {1, 2, 5, 9};
        const int32_t classes[] = {kFixtureObjectClassID, kFixtureObjectClassID, kClassIDMonoBehaviour, kUnregisteredClassID};
        const uint32_t sizes[] = {48, 28, c.version < 14 ? 24u : 32u, 8};
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(paths[i], objects[i].pathID);
            EXPECT_EQ(classes[i], f.ClassOf(paths[i]));
            EXPECT_EQ(sizes[i], objects[i].byteSize);
        }
        EXPECT_EQ(objects[0].typeIndex, objects[1].typeIndex);
        EXPECT_EQ(nullptr, file.FindObject(3));
        EXPECT_EQ(nullptr, file.FindObject(10));

        // Types: the script type's index, trees, and the hashes of versions 13 on.
        const SerializedType& fixture = f.TypeOf(1);
        const SerializedType& script = f.TypeOf(5);
        const SerializedType& unknown = f.TypeOf(9);
        EXPECT_EQ(-1, fixture.m_ScriptTypeIndex);
        EXPECT_EQ(0, script.m_ScriptTypeIndex);
        EXPECT_EQ(-1, unknown.m_ScriptTypeIndex);
        EXPECT_STREQ("[UNREGISTERED]", unknown.m_Type->className);
        for (const SerializedType* t : {&fixture, &script, &unknown})
        {
            EXPECT_EQ(0, t->m_IsStrippedType);
            ASSERT_NE(nullptr, t->m_OldType);
            EXPECT_STREQ("Base", t->m_OldType->Root().Name());
        }
        EXPECT_STREQ("SerializedFileTestsObject", fixture.m_OldType->Root().Type());
        EXPECT_EQ(14u, fixture.m_OldType->GetNodeCount());
        EXPECT_STREQ("int", TypeTreeIterator(fixture.m_OldType, 1).Type());
        // Versions up to 15 key script types by a negative id: the object's class gives it.
        EXPECT_EQ(c.version >= 16 ? 1 : 0, script.m_LayoutCheckAllowed);
        const bool hashes = c.version >= 13;
        EXPECT_EQ(hashes ? Words(0xA1A1A1A1, 0xB2B2B2B2, 0xC3C3C3C3, 0xD4D4D4D4) : Hash128(), fixture.m_TypeHash);
        EXPECT_EQ(hashes ? Words(1, 2, 3, 4) : Hash128(), script.m_ScriptID);
        EXPECT_EQ(hashes ? Words(5, 6, 7, 8) : Hash128(), script.m_TypeHash);
        EXPECT_EQ(Hash128(), fixture.m_ScriptID);

        // Script types and externals.
        ASSERT_EQ(1u, file.GetScriptTypes().size());
        EXPECT_EQ(1, file.GetScriptTypes()[0].localSerializedFileIndex);
        EXPECT_EQ(11500, file.GetScriptTypes()[0].localIdentifierInFile);
        const dynamic_block_array<ExternalFileReference, 64>& externals = file.GetExternals();
        ASSERT_EQ(2u, externals.size());
        EXPECT_STREQ("library/shared assets", externals[0].path.c_str());
        EXPECT_EQ(GUID(0x11111111, 0x22222222, 0x33333333, 0x44444444), externals[0].guid);
        EXPECT_EQ(3, externals[0].type);
        EXPECT_STREQ("archive:/CAB-b/CAB-b", externals[1].path.c_str());
        EXPECT_EQ(GUID(), externals[1].guid);

        // What the persistent manager asks before it creates an object.
        const RTTI* type = nullptr;
        ScriptTypeReference reference;
        MemLabelId label = kMemDefault;
        ASSERT_TRUE(file.GetProduceInfo(5, type, reference, label));
        EXPECT_EQ(kClassIDMonoBehaviour, type->persistentClassID);
        EXPECT_EQ(1, reference.localSerializedFileIndex);
        EXPECT_EQ(11500, reference.localIdentifierInFile);
        EXPECT_EQ(kMemSerialization.identifier, label.identifier);
        ASSERT_TRUE(file.GetProduceInfo(1, type, reference, label));
        EXPECT_EQ(&SerializedFileTestsObject::GetTypeStatic(), type);
        EXPECT_EQ(-1, reference.localSerializedFileIndex);
        EXPECT_EQ(0, reference.localIdentifierInFile);
        EXPECT_FALSE(file.GetProduceInfo(4, type, reference, label));
    }
}

TEST_F(SerializedFileTests, EveryVersionReadsTheSameObjects)
{
    for (const FileCase& c : kCommonFiles)
    {
        SCOPED_TRACE(CommonName(c));
        PersistentManagerDouble manager;
        OpenedFile f(FixturePath(CommonName(c)));
        ASSERT_EQ(kSerializedFileOpened, f.result);
        LogRecorder log;
        SerializedFileTestsObject* first = MakeFixtureObject();
        SerializedFileTestsObject* second = MakeFixtureObject();
        TypeTree* tree = nullptr;
        bool throughTree = true;
        f.file->ReadObjectData(1, 0, true, &tree, &throughTree, *first);
        // The stored layout equals the class's own: little-endian files read directly.
        EXPECT_EQ(c.big, throughTree);
        EXPECT_EQ(f.TypeOf(1).m_OldType, tree);
        EXPECT_EQ(kLayoutEqual, f.TypeOf(1).m_LayoutState);
        EXPECT_EQ(c.big ? 1 : 0, first->resets);
        f.file->ReadObjectData(2, 0, false, nullptr, nullptr, *second);
        EXPECT_TRUE(log.Messages().empty()) << log.Everything();

        EXPECT_EQ(42, first->number);
        EXPECT_STREQ("hello", first->text.c_str());
        EXPECT_EQ(1.5f, first->scale);
        ASSERT_EQ(3u, first->values.size());
        EXPECT_EQ(3, first->values[2]);
        EXPECT_TRUE(first->GetPersistentFlag());
        EXPECT_EQ(-7, second->number);
        EXPECT_STREQ("", second->text.c_str());
        EXPECT_EQ(0.25f, second->scale);
        EXPECT_TRUE(second->values.empty());
        EXPECT_FALSE(second->GetPersistentFlag());
        // References go through the persistent manager as (file index, path id).
        FileAndPathID a = manager.InstanceIDToFileAndPathID(first->other.GetInstanceID());
        FileAndPathID b = manager.InstanceIDToFileAndPathID(second->other.GetInstanceID());
        EXPECT_EQ(0, a.fileID);
        EXPECT_EQ(2, a.pathID);
        EXPECT_EQ(1, b.fileID);
        EXPECT_EQ(77, b.pathID);
        EXPECT_EQ(0u, first->GetHideFlags());

        // An unknown path id reads nothing.
        first->number = 5;
        tree = reinterpret_cast<TypeTree*>(first);
        throughTree = true;
        f.file->ReadObjectData(3, 0, true, &tree, &throughTree, *first);
        EXPECT_EQ(5, first->number);
        EXPECT_EQ(nullptr, tree);
        EXPECT_FALSE(throughTree);
        Object::DestroyAndFree(first);
        Object::DestroyAndFree(second);
    }
}

TEST_F(SerializedFileTests, RefusedFilesGiveTheirCodeAndMessages)
{
    struct Case
    {
        const char* file;
        int32_t code;
        std::vector<std::string> messages; // "%s" stands for the path
    };
    const std::string unknown = "Unknown error occurred while loading '%s'.";
    const Case cases[] = {
        {"v17_newer.kelvoserialized", 1, {"Failed to load '%s' because it was serialized with a newer version of Kelvo. (Has a higher SerializedFile version)"}},
        {"v17_version1.kelvoserialized", -1, {unknown}},
        {"v17_platform13.kelvoserialized", -1,
            {"The file can not be loaded because it was created for another build target that is not compatible with this platform.\nPlease make sure to build AssetBundles using the build target platform that it is used by.\nFile's Build target is: 13\n", unknown}},
        {"v17_trailing_byte.kelvoserialized", -1, {unknown}},
        {"v17_truncated.kelvoserialized", -1, {"The serialized file '%s' is truncated: its header gives a size of 1308 bytes but only 1208 bytes are there.", unknown}},
        {"v8_truncated.kelvoserialized", -1, {"The serialized file '%s' is truncated: its header gives a size of 1392 bytes but only 1391 bytes are there.", unknown}},
        {"v17_unsorted.kelvoserialized", -1, {"The serialized file '%s' is damaged: its object table is not sorted by path id (1 follows 2).", unknown}},
        {"v17_duplicate_path.kelvoserialized", -1, {"The serialized file '%s' is damaged: its object table is not sorted by path id (1 follows 1).", unknown}},
        {"v17_past_data_end.kelvoserialized", -1, {unknown}},
        {"v16_stripped_mismatch.kelvoserialized", -1, {"Invalid serialized file. File: \"%s\"", unknown}},
        {"v15_no_types.kelvoserialized", -1, {"Unable to load type information from this file.", unknown}},
        {"v17_no_trees_other.kelvoserialized", -1, {"Invalid serialized file version. File: \"%s\". Expected version: 1.0.0f1. Actual version: 0.9.0f1.", unknown}},
        {"v17_no_trees_lf3.kelvoserialized", -1, {"Invalid serialized file version. File: \"%s\". Expected version: 1.0.0f1. Actual version: 5.0.0f9\n3.", unknown}},
        {"no such file", -1, {unknown}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = FixturePath(c.file);
        std::vector<std::string> expected;
        for (std::string m : c.messages)
        {
            const size_t at = m.find("%s");
            if (at != std::string::npos)
                m.replace(at, 2, path);
            expected.push_back(m);
        }
        LogRecorder log;
        OpenedFile f(path);
        EXPECT_EQ(c.code, f.result);
        EXPECT_EQ(expected, Texts(log));
        // Nothing of a refused file is left to use.
        EXPECT_TRUE(f.file->GetObjects().empty());
        EXPECT_TRUE(f.file->GetTypes().empty());
    }
}

TEST_F(SerializedFileTests, FilesThatOpenDespiteTheirPeculiarities)
{
    struct Case
    {
        const char* file;
        uint32_t options;
        size_t objects;
    };
    const Case cases[] = {
        // Without type trees: the engine version matches, or its second line is "2".
        {"v17_no_trees_same.kelvoserialized", 0, 4},
        {"v17_no_trees_lf2.kelvoserialized", 0, 4},
        // Nothing to read, so no version to check.
        {"v17_no_trees_no_objects.kelvoserialized", 0, 0},
        // Built-in resources are not version-checked.
        {"v17_no_trees_other.kelvoserialized", kSerializedFileBuiltinResources, 4},
        // From version 16 on a file may have no types.
        {"v17_no_types.kelvoserialized", 0, 0},
        {"v14_wide_path.kelvoserialized", 0, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        LogRecorder log;
        OpenedFile f(FixturePath(c.file), c.options);
        EXPECT_EQ(kSerializedFileOpened, f.result);
        EXPECT_TRUE(log.Messages().empty()) << log.Everything();
        EXPECT_EQ(c.objects, f.file->GetObjects().size());
        EXPECT_EQ(c.options | kSerializedFileAlwaysOption, f.file->GetOptions());
    }
    OpenedFile wide(FixturePath("v14_wide_path.kelvoserialized"));
    EXPECT_NE(nullptr, wide.file->FindObject(0x123456789));
    EXPECT_EQ(kUnregisteredClassID, wide.ClassOf(0x123456789));
}

TEST_F(SerializedFileTests, FileInsideALargerFile)
{
    // The version-17 file at offset 100, followed by 50 other bytes.
    OpenedFile plain(FixturePath("v17_little.kelvoserialized"));
    ASSERT_EQ(kSerializedFileOpened, plain.result);
    const int64_t size = plain.file->GetReader()->GetFileLength64();
    for (int64_t readEnd : {int64_t(100) + size, int64_t(-1)})
    {
        OpenedFile f(FixturePath("embedded_v17.bin"), 0, 100, readEnd);
        ASSERT_EQ(kSerializedFileOpened, f.result);
        EXPECT_EQ(100u, f.file->GetReadOffset());
        ASSERT_EQ(plain.file->GetObjects().size(), f.file->GetObjects().size());
        for (size_t i = 0; i < f.file->GetObjects().size(); ++i)
            EXPECT_EQ(plain.file->GetObjects()[i].byteStart, f.file->GetObjects()[i].byteStart);
        SerializedFileTestsObject* object = MakeFixtureObject();
        f.file->ReadObjectData(1, 0, true, nullptr, nullptr, *object);
        EXPECT_EQ(42, object->number);
        EXPECT_STREQ("hello", object->text.c_str());
        Object::DestroyAndFree(object);
    }
    // A range that ends before the file does is truncated.
    LogRecorder log;
    OpenedFile cut(FixturePath("embedded_v17.bin"), 0, 100, 100 + size - 1);
    EXPECT_EQ(kSerializedFileInvalid, cut.result);
}

TEST_F(SerializedFileTests, FileSizeLimit)
{
    // Sparse files: a file of 4,294,967,294 bytes passes the size check (and fails later
    // as the zeros it holds are no serialized file), one byte more is refused with code 2.
    FileTestSupport::TempDirectory folder;
    ASSERT_TRUE(folder.IsValid());
    for (uint64_t length : {uint64_t(4294967294u), uint64_t(4294967295u)})
    {
        const std::string path = folder / ("sparse" + std::to_string(length));
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const bool sized = ::ftruncate(fd, static_cast<off_t>(length)) == 0;
        ::close(fd);
        if (!sized)
            GTEST_SKIP() << "no sparse files here";
        LogRecorder log;
        OpenedFile f(path);
        const std::vector<std::string> texts = Texts(log);
        ASSERT_EQ(1u, texts.size());
        if (length == 4294967294u)
        {
            EXPECT_EQ(kSerializedFileInvalid, f.result);
            EXPECT_EQ("Unknown error occurred while loading '" + path + "'.", texts[0]);
        }
        else
        {
            EXPECT_EQ(kSerializedFileTooLarge, f.result);
            EXPECT_EQ("Serialized file size of 4.00 GB (4294967295 bytes) exceeds maximum. File name: '" + path +
                    "'.  Serialized files over 4.00 GB (4294967295 bytes) cannot be loaded by the player.  Some likely ways to reduce this are "
                    "utilizing asset bundles, re-balancing asset locations, or limiting their serialized size e.g. limiting the maximum texture sizes.",
                texts[0]);
        }
    }
}

TEST_F(SerializedFileTests, HeaderAndMetadataBoundsOfHandMadeHeaders)
{
    // Headers patched here on top of a good file: every case is refused with code -1 and
    // nothing is read outside the file.
    std::string good;
    ASSERT_TRUE(FileTestSupport::ReadRawFile(FixturePath("v17_little.kelvoserialized"), good));
    auto patch = [&](size_t at, uint32_t bigEndianValue) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((bigEndianValue >> (24 - 8 * i)) & 0xFF);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* detail; // logged before the code's message; null: nothing else
    };
    const uint32_t size = static_cast<uint32_t>(good.size());
    std::string badEndian = good;
    badEndian[16] = 2;
    // The type count follows "1.0.0f1", the platform and the type-trees byte.
    std::string hugeTypeCount = good;
    const size_t typeCountAt = 20 + 8 + 4 + 1;
    ASSERT_EQ(3, static_cast<uint8_t>(hugeTypeCount[typeCountAt]));
    hugeTypeCount.replace(typeCountAt, 4, std::string("\xff\xff\xff\x7f", 4));
    const Case cases[] = {
        {"metadata size 0xFFFFFFFF", patch(0, 0xFFFFFFFFu), nullptr},
        {"metadata larger than the file", patch(0, size), "is damaged: its metadata does not fit into the file."},
        {"type count beyond the metadata", hugeTypeCount, "is damaged: its type count exceeds its metadata."},
        {"data offset past the file", patch(12, size + 1), nullptr},
        {"file size 0", patch(4, 0), nullptr},
        {"endianness 2", badEndian, nullptr},
        {"shorter than a header", good.substr(0, 19), nullptr},
        {"empty", std::string(), nullptr},
    };
    FileTestSupport::TempDirectory folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = folder / "patched";
        ASSERT_TRUE(FileTestSupport::WriteRawFile(path, c.bytes));
        LogRecorder log;
        OpenedFile f(path);
        EXPECT_EQ(kSerializedFileInvalid, f.result);
        const std::vector<std::string> texts = Texts(log);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ("Unknown error occurred while loading '" + path + "'.", texts.back());
        if (c.detail == nullptr)
            EXPECT_EQ(1u, texts.size());
        else
        {
            ASSERT_EQ(2u, texts.size());
            EXPECT_EQ("The serialized file '" + path + "' " + c.detail, texts[0]);
        }
    }
}

TEST_F(SerializedFileTests, TypesSplitAndRetyped)
{
    // Two objects of one type with different script indexes split the type.
    OpenedFile split(FixturePath("v16_script_split.kelvoserialized"));
    ASSERT_EQ(kSerializedFileOpened, split.result);
    EXPECT_EQ(4u, split.file->GetTypes().size());
    EXPECT_NE(split.file->FindObject(1)->typeIndex, split.file->FindObject(2)->typeIndex);
    EXPECT_EQ(kFixtureObjectClassID, split.ClassOf(2));
    EXPECT_EQ(0, split.TypeOf(2).m_ScriptTypeIndex);
    EXPECT_EQ(-1, split.TypeOf(1).m_ScriptTypeIndex);

    // The terrain script of the old default resources: read as a Terrain through a new
    // entry that carries the former entry's tree and type hash.
    OpenedFile terrain(FixturePath("v17_default_resources.kelvoserialized"));
    ASSERT_EQ(kSerializedFileOpened, terrain.result);
    ASSERT_EQ(2u, terrain.file->GetTypes().size());
    const SerializedType& retyped = terrain.TypeOf(3);
    EXPECT_EQ(kClassIDTerrain, retyped.GetClassID());
    EXPECT_EQ(-1, retyped.m_ScriptTypeIndex);
    EXPECT_EQ(Words(5, 6, 7, 8), retyped.m_TypeHash);
    ASSERT_NE(nullptr, retyped.m_OldType);
    EXPECT_NE(terrain.file->GetTypes()[0].m_OldType, retyped.m_OldType);
    EXPECT_TRUE(CompareTypeTreeLayouts(terrain.file->GetTypes()[0].m_OldType->Root(), retyped.m_OldType->Root()));
}

TEST_F(SerializedFileTests, FormerClassIdsRetypeObjects)
{
    {
        // Before the table is built no id is replaced.
        OpenedFile f(FixturePath("v17_former_class.kelvoserialized"));
        ASSERT_EQ(kSerializedFileOpened, f.result);
        EXPECT_EQ(kFormerFixtureClassID, f.ClassOf(4));
    }
    BuildFormerClassIdTable();
    EXPECT_EQ(kRenamedFixtureClassID, GetCurrentClassId(kFormerFixtureClassID));
    EXPECT_EQ(kFixtureObjectClassID, GetCurrentClassId(kFixtureObjectClassID));
    EXPECT_EQ(-1, GetCurrentClassId(-5));
    EXPECT_TRUE(IsClassIdReplaced(FindRuntimeTypeByClassId(kFormerFixtureClassID)));
    EXPECT_FALSE(IsClassIdReplaced(&SerializedFileTestsRenamed::GetTypeStatic()));
    EXPECT_FALSE(IsClassIdReplaced(nullptr));
    {
        OpenedFile f(FixturePath("v17_former_class.kelvoserialized"));
        ASSERT_EQ(kSerializedFileOpened, f.result);
        EXPECT_EQ(kRenamedFixtureClassID, f.ClassOf(4));
        SerializedFileTestsRenamed* object = static_cast<SerializedFileTestsRenamed*>(
            Object::CreateFromType(&Object::GetTypeStatic(), &SerializedFileTestsRenamed::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
        bool throughTree = false;
        LogRecorder log;
        f.file->ReadObjectData(4, 0, true, nullptr, &throughTree, *object);
        // The new entry carries the stored tree, which equals the current class's layout.
        EXPECT_FALSE(throughTree);
        EXPECT_EQ(1, f.TypeOf(4).m_LayoutCheckAllowed);
        EXPECT_EQ(kLayoutEqual, f.TypeOf(4).m_LayoutState);
        EXPECT_EQ(77, object->value);
        EXPECT_TRUE(log.Messages().empty()) << log.Everything();
        Object::DestroyAndFree(object);
    }
    ClearFormerClassIdTable();
    EXPECT_EQ(kFormerFixtureClassID, GetCurrentClassId(kFormerFixtureClassID));
    EXPECT_EQ(nullptr, FindRuntimeTypeByClassId(-1));
}

TEST_F(SerializedFileTests, ChangedLayoutsAndMismatchedSizes)
{
    struct Case
    {
        const char* file;
        bool throughTree;
        const char* mismatch; // null: none reported
    };
    const Case cases[] = {
        {"v17_changed_layout.kelvoserialized", true, nullptr},
        // Direct reads must consume exactly the stored bytes.
        {"v17_short_read.kelvoserialized", false, "Mismatched serialization in the builtin class 'SerializedFileTestsObject'. (Read 48 bytes but expected 52 bytes)"},
        {"v17_long_read.kelvoserialized", false, "Mismatched serialization in the builtin class 'SerializedFileTestsObject'. (Read 48 bytes but expected 44 bytes)"},
        // Reads through the tree may consume fewer bytes, never more.
        {"v16_short_read_big.kelvoserialized", true, nullptr},
        {"v16_long_read_big.kelvoserialized", true, "Mismatched serialization in the builtin class 'SerializedFileTestsObject'. (Read 48 bytes but expected 44 bytes)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        PersistentManagerDouble manager;
        OpenedFile f(FixturePath(c.file));
        ASSERT_EQ(kSerializedFileOpened, f.result);
        SerializedFileTestsObject* object = MakeFixtureObject();
        bool throughTree = !c.throughTree;
        LogRecorder log;
        f.file->ReadObjectData(1, 0, true, nullptr, &throughTree, *object);
        EXPECT_EQ(c.throughTree, throughTree);
        if (c.mismatch == nullptr)
            EXPECT_TRUE(log.Messages().empty()) << log.Everything();
        else
            EXPECT_EQ(1u, log.CountMessages(c.mismatch)) << log.Everything();
        // What could be read is kept.
        EXPECT_EQ(42, object->number);
        EXPECT_STREQ("hello", object->text.c_str());
        Object::DestroyAndFree(object);
    }
}

TEST_F(SerializedFileTests, BigEndianFileWithoutTypeTreesLeavesObjectsAndSaysSo)
{
    OpenedFile f(FixturePath("v17_no_trees_same_big.kelvoserialized"));
    ASSERT_EQ(kSerializedFileOpened, f.result);
    EXPECT_FALSE(f.file->HasTypeTrees());
    LogRecorder log;
    SerializedFileTestsObject* object = MakeFixtureObject();
    object->number = 3;
    f.file->ReadObjectData(1, 0, true, nullptr, nullptr, *object);
    f.file->ReadObjectData(2, 0, true, nullptr, nullptr, *object);
    EXPECT_EQ(3, object->number);
    EXPECT_EQ(std::vector<std::string>{"The objects of '" + f.path +
                  "' can not be read: the file is big-endian and holds no type trees. They keep their default values."},
        Texts(log));
    Object::DestroyAndFree(object);

    // The little-endian twin reads directly.
    PersistentManagerDouble manager;
    OpenedFile little(FixturePath("v17_no_trees_same.kelvoserialized"));
    object = MakeFixtureObject();
    bool throughTree = true;
    little.file->ReadObjectData(1, 0, true, nullptr, &throughTree, *object);
    EXPECT_FALSE(throughTree);
    EXPECT_EQ(42, object->number);
    Object::DestroyAndFree(object);
}

TEST_F(SerializedFileTests, BuiltinResourceObjectsAreHidden)
{
    PersistentManagerDouble manager;
    OpenedFile f(FixturePath("v17_little.kelvoserialized"), kSerializedFileBuiltinResources);
    ASSERT_EQ(kSerializedFileOpened, f.result);
    EXPECT_EQ(kSerializedFileBuiltinResources | kSerializedFileAlwaysOption, f.file->GetOptions());
    SerializedFileTestsObject* object = MakeFixtureObject();
    object->SetHideFlags(1);
    f.file->ReadObjectData(1, 0, true, nullptr, nullptr, *object);
    EXPECT_EQ(63u, object->GetHideFlags());
    EXPECT_EQ(42, object->number);
    Object::DestroyAndFree(object);
}

TEST_F(SerializedFileTests, LayoutMismatchMessages)
{
    struct Case
    {
        const RTTI* type;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "Mismatched serialization in an unknown class. (Read 8 bytes but expected 4 bytes)"},
        {&SerializedFileTestsObject::GetTypeStatic(), "Mismatched serialization in the builtin class 'SerializedFileTestsObject'. (Read 8 bytes but expected 4 bytes)"},
        {FindRuntimeTypeByClassId(kUnregisteredClassID), "Mismatched serialization in the unknown class with type id '31499'. (Read 8 bytes but expected 4 bytes)"},
        {FindRuntimeTypeByClassId(kClassIDMonoBehaviour),
            "A scripted object (script unknown or not yet loaded) has a different serialization layout when loading. (Read 8 bytes but expected 4 bytes)\nDid you #ifdef KELVO_EDITOR a section of your serialized properties in any of your scripts?"},
    };
    for (const Case& c : cases)
    {
        LogRecorder log;
        ReportLayoutMismatch(c.type, 4, 8, nullptr);
        EXPECT_EQ(std::vector<std::string>{c.expected}, Texts(log));
    }
    // With the scripting layer's lookup the script is named.
    SerializedFileTestsObject* object = MakeFixtureObject();
    LayoutMismatchScriptNameFunction previous = SetLayoutMismatchScriptNameFunction([](Object&) { return core::string("Game.Pitcher"); });
    LogRecorder log;
    ReportLayoutMismatch(FindRuntimeTypeByClassId(kClassIDMonoBehaviour), 4, 2, object);
    EXPECT_TRUE(log.Contains("A scripted object (probably Game.Pitcher?) has a different serialization layout when loading. (Read 2 bytes but expected 4 bytes)"));
    SetLayoutMismatchScriptNameFunction(previous);
    Object::DestroyAndFree(object);
}

TEST_F(SerializedFileTests, CompareTypeTreeLayoutsLooksAtLayoutOnly)
{
    SerializedFileTestsObject* object = MakeFixtureObject();
    TypeTree generated;
    GenerateTypeTree(*object, generated, kNoTransferFlags);
    Object::DestroyAndFree(object);
    struct Case
    {
        const char* what;
        void (*edit)(TypeTree&);
        bool equal;
    };
    const Case cases[] = {
        {"unchanged", [](TypeTree&) {}, true},
        {"other meta flags", [](TypeTree& t) { t.GetNode(1).m_MetaFlag |= 0x1; }, true},
        {"node index", [](TypeTree& t) { t.GetNode(2).m_Index = 99; }, true},
        {"align flag", [](TypeTree& t) { t.GetNode(1).m_MetaFlag |= kAlignBytesFlag; }, false},
        {"version", [](TypeTree& t) { t.GetNode(6).m_Version = 2; }, false},
        {"byte size", [](TypeTree& t) { t.GetNode(6).m_ByteSize = 8; }, false},
        {"array flag", [](TypeTree& t) { t.GetNode(8).m_IsArray = 0; }, false},
        {"field name", [](TypeTree& t) { t.SetFieldName(TypeTreeIterator(&t, 6), "m_Size"); }, false},
        {"type name", [](TypeTree& t) { t.SetTypeName(TypeTreeIterator(&t, 6), "double"); }, false},
        {"one more child", [](TypeTree& t) { t.SetFieldName(t.AddChildNode(TypeTreeIterator(&t, 11)), "extra"); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TypeTree edited(generated);
        c.edit(edited);
        EXPECT_EQ(c.equal, CompareTypeTreeLayouts(edited.Root(), generated.Root()));
        EXPECT_EQ(c.equal, CompareTypeTreeLayouts(generated.Root(), edited.Root()));
    }
    // Subtrees compare on their own.
    EXPECT_TRUE(CompareTypeTreeLayouts(TypeTreeIterator(&generated, 2), TypeTreeIterator(&generated, 2)));
    EXPECT_FALSE(CompareTypeTreeLayouts(TypeTreeIterator(&generated, 2), TypeTreeIterator(&generated, 7)));
    EXPECT_FALSE(CompareTypeTreeLayouts(generated.Root(), TypeTreeIterator()));
}

TEST_F(SerializedFileTests, FindOrAddTypeReusesAndCopies)
{
    OpenedFile f(FixturePath("v17_little.kelvoserialized"));
    ASSERT_EQ(kSerializedFileOpened, f.result);
    SerializedFile& file = *f.file;
    const RTTI* fixture = &SerializedFileTestsObject::GetTypeStatic();
    // The existing entry suits no base or a base of the same class.
    EXPECT_EQ(0u, file.FindOrAddType(fixture, 0, -1, -1));
    EXPECT_EQ(0u, file.FindOrAddType(fixture, 0, -1, 0));
    // A base of another class always gets a new entry, with its tree and hash.
    const uint32_t added = file.FindOrAddType(fixture, 0, -1, 2);
    EXPECT_EQ(3u, added);
    EXPECT_EQ(Words(9, 10, 11, 12), file.GetTypes()[added].m_TypeHash);
    ASSERT_NE(nullptr, file.GetTypes()[added].m_OldType);
    EXPECT_STREQ("Gizmo", file.GetTypes()[added].m_OldType->Root().Type());
    EXPECT_EQ(1, file.GetTypes()[added].m_LayoutCheckAllowed);
    // A base without a type hash gives nothing but the class.
    file.GetTypes()[1].m_TypeHash = Hash128();
    const uint32_t bare = file.FindOrAddType(FindRuntimeTypeByClassId(kClassIDTerrain), 1, -1, 1);
    EXPECT_EQ(nullptr, file.GetTypes()[bare].m_OldType);
    EXPECT_EQ(Hash128(), file.GetTypes()[bare].m_TypeHash);
    EXPECT_EQ(1, file.GetTypes()[bare].m_IsStrippedType);
}
