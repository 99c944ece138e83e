// The serialized-file writer's layout, read back by the engine's own reader.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Utilities/KelvoVersion.h"
#include "serialize/SerializedFile.h"
#include "serialize/TypeTree.h"
#include "tools/content/SerializedFileWriter.h"

namespace SerializedFileWriterTestsDetail
{
// A tree with a built-in and a local name: root "Gizmo" with "m_A" ("int") and "m_Speed"
// ("float"), optionally one more field.
TypeTree MakeTree(bool extraField)
{
    TypeTree tree(kMemTypeTree);
    TypeTreeIterator root = tree.Root();
    tree.SetTypeName(root, "Gizmo");
    tree.SetFieldName(root, "Base");
    const char* fields[] = {"m_A", "m_Speed", "m_Extra"};
    const char* types[] = {"int", "float", "int"};
    for (size_t i = 0; i < (extraField ? 3u : 2u); ++i)
    {
        TypeTreeIterator child = tree.AddChildNode(root);
        tree.SetTypeName(child, types[i]);
        tree.SetFieldName(child, fields[i]);
        tree.GetNode(child).m_ByteSize = 4;
    }
    tree.GetNode(root).m_ByteSize = extraField ? 12 : 8;
    return tree;
}

uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
}

struct OpenedFile
{
    explicit OpenedFile(const std::string& path) : file(CreateSerializedFile())
    {
        result = file->OpenForReading(core::string(path.c_str()), nullptr, 0, 0, -1);
    }
    ~OpenedFile() { file->Release(); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    SerializedFile* file;
    int32_t result;
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
}
}

using namespace SerializedFileWriterTestsDetail;

class SerializedFileWriterTests : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(InitializeRuntimeTypes()); }
    FileTestSupport::FileSystemScope m_FileSystem;
    FileTestSupport::TempDirectory m_Folder;
};

TEST_F(SerializedFileWriterTests, TheStoredFlatTreeReadsBackAsTheSameTree)
{
    const TypeTree tree = MakeTree(true);
    const std::vector<uint8_t> stored = SerializedFileWriter::StoreFlat(tree);
    ASSERT_EQ(8u + 24u * tree.GetNodeCount() + tree.GetLocalStrings().size(), stored.size());
    TypeTree read(kMemTypeTree);
    const uint8_t* cursor = stored.data();
    ASSERT_TRUE(read.ReadStoredFlat(cursor, stored.data() + stored.size(), false));
    EXPECT_EQ(stored.data() + stored.size(), cursor);
    ASSERT_EQ(tree.GetNodeCount(), read.GetNodeCount());
    EXPECT_EQ(0, std::memcmp(tree.GetNodes().data(), read.GetNodes().data(), tree.GetNodeCount() * sizeof(TypeTreeNode)));
    EXPECT_TRUE(HaveEqualTypeTreeLayouts(tree, read));
    // "int" and "float" are built-in names; the others live in the tree's own strings.
    EXPECT_NE(0u, read.GetNode(1).m_TypeNameOffset & kBuiltinStringFlag);
    EXPECT_EQ(0u, read.GetNode(1).m_FieldNameOffset & kBuiltinStringFlag);
    EXPECT_STREQ("m_Speed", TypeTreeIterator(&read, 2).Name());
}

TEST_F(SerializedFileWriterTests, ObjectsOfOneClassAndLayoutShareOneTypeEntry)
{
    SerializedFileWriter writer;
    const TypeTree tree = MakeTree(false);
    const TypeTree changed = MakeTree(true);
    struct Case
    {
        int32_t classID;
        int16_t scriptTypeIndex;
        const TypeTree* tree;
        uint32_t expectedIndex;
    };
    const Case cases[] = {
        {31401, -1, &tree, 0},
        {31401, -1, &tree, 0},
        {31401, -1, &changed, 1}, // another layout
        {31402, -1, &tree, 2}, // another class
        {kClassIDMonoBehaviour, 0, &tree, 3},
        {kClassIDMonoBehaviour, 1, &tree, 4}, // another script
        {kClassIDMonoBehaviour, 0, &tree, 3},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].expectedIndex, writer.FindOrAddType(cases[i].classID, cases[i].scriptTypeIndex, Hash128(1, 2), *cases[i].tree));
    }
    EXPECT_EQ(5u, writer.GetTypeCount());
    EXPECT_EQ(0, writer.FindOrAddScriptType(1, 7));
    EXPECT_EQ(1, writer.FindOrAddScriptType(1, 8));
    EXPECT_EQ(0, writer.FindOrAddScriptType(1, 7));
}

TEST_F(SerializedFileWriterTests, ObjectsMustComeInAscendingPathIdOrderAndNameAnEntry)
{
    SerializedFileWriter writer;
    writer.FindOrAddType(31401, -1, Hash128(), MakeTree(false));
    const uint8_t data[8] = {};
    EXPECT_TRUE(writer.AddObject(5, 0, data, 8));
    EXPECT_FALSE(writer.AddObject(5, 0, data, 8));
    EXPECT_FALSE(writer.AddObject(3, 0, data, 8));
    EXPECT_FALSE(writer.AddObject(9, 1, data, 8));
    EXPECT_TRUE(writer.AddObject(9, 0, data, 8));
    EXPECT_EQ(2u, writer.GetObjectCount());
}

TEST_F(SerializedFileWriterTests, AWrittenFileHasTheHeaderAndTablesTheReaderExpects)
{
    SerializedFileWriter writer;
    const uint32_t gizmo = writer.FindOrAddType(31401, -1, Hash128(), MakeTree(false));
    const int16_t script = writer.FindOrAddScriptType(1, 11);
    const uint32_t behaviour = writer.FindOrAddType(kClassIDMonoBehaviour, script, Hash128(3, 4), MakeTree(false));
    // Odd sizes, so that alignment shows.
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(writer.AddObject(1, gizmo, data, 5));
    ASSERT_TRUE(writer.AddObject(2, gizmo, data, 3));
    ASSERT_TRUE(writer.AddObject(0x123456789, behaviour, data, 1));
    writer.AddExternal("globalgamemanagers.assets");
    const std::vector<uint8_t> bytes = writer.Write();

    ASSERT_GE(bytes.size(), 20u);
    const uint32_t metadataSize = BigEndian32(bytes, 0);
    const uint32_t dataOffset = BigEndian32(bytes, 12);
    EXPECT_EQ(bytes.size(), BigEndian32(bytes, 4));
    EXPECT_EQ(17u, BigEndian32(bytes, 8));
    EXPECT_EQ(0u, dataOffset % 16);
    EXPECT_GE(dataOffset, 20 + metadataSize);
    EXPECT_LT(dataOffset, 20 + metadataSize + 16);
    EXPECT_EQ(0, bytes[16]);
    // The metadata ends with the empty user information, right at its recorded size.
    EXPECT_EQ(0, bytes[20 + metadataSize - 1]);

    const std::string path = m_Folder / "written";
    WriteBytes(path, bytes);
    OpenedFile opened(path);
    ASSERT_EQ(kSerializedFileOpened, opened.result);
    const SerializedFile& file = *opened.file;
    EXPECT_STREQ(kKelvoVersionString, file.GetEngineVersion().c_str());
    EXPECT_EQ(kSerializedFileTargetPlatform, file.GetTargetPlatform());
    EXPECT_TRUE(file.HasTypeTrees());
    EXPECT_FALSE(file.IsSwapEndianess());
    ASSERT_EQ(2u, file.GetTypes().size());
    EXPECT_EQ(-1, file.GetTypes()[0].m_ScriptTypeIndex);
    EXPECT_EQ(kClassIDMonoBehaviour, file.GetTypes()[1].GetClassID());
    EXPECT_EQ(0, file.GetTypes()[1].m_ScriptTypeIndex);
    EXPECT_EQ(Hash128(3, 4), file.GetTypes()[1].m_ScriptID);
    ASSERT_NE(file.GetTypes()[0].m_OldType, nullptr);
    EXPECT_TRUE(HaveEqualTypeTreeLayouts(MakeTree(false), *file.GetTypes()[0].m_OldType));

    ASSERT_EQ(3u, file.GetObjects().size());
    const int64_t pathIDs[] = {1, 2, 0x123456789};
    const uint32_t sizes[] = {5, 3, 1};
    const uint32_t typeIndexes[] = {0, 0, 1};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const SerializedObjectInfo& o = file.GetObjects()[i];
        EXPECT_EQ(pathIDs[i], o.pathID);
        EXPECT_EQ(sizes[i], o.byteSize);
        EXPECT_EQ(typeIndexes[i], o.typeIndex);
        EXPECT_EQ(0u, (o.byteStart - dataOffset) % 8);
        EXPECT_EQ(0, std::memcmp(data, bytes.data() + o.byteStart, o.byteSize));
    }
    ASSERT_EQ(1u, file.GetScriptTypes().size());
    EXPECT_EQ(1, file.GetScriptTypes()[0].localSerializedFileIndex);
    EXPECT_EQ(11, file.GetScriptTypes()[0].localIdentifierInFile);
    ASSERT_EQ(1u, file.GetExternals().size());
    EXPECT_STREQ("globalgamemanagers.assets", file.GetExternals()[0].path.c_str());
}

TEST_F(SerializedFileWriterTests, AnEmptyFileIsStillAFileTheReaderOpens)
{
    const std::string path = m_Folder / "empty";
    WriteBytes(path, SerializedFileWriter().Write());
    OpenedFile opened(path);
    EXPECT_EQ(kSerializedFileOpened, opened.result);
    EXPECT_TRUE(opened.file->GetObjects().empty());
}
