#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Utilities/RefCountedString.h"
#include "serialize/Tests/StoredTypeTreeTestSupport.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace StoredTypeTreeTestsDetail
{
using namespace StoredTypeTreeFixtures;
using namespace StoredTypeTreeTestSupport;

const char* const kInvalidHeader = "Fatal error while reading file. Header is invalid!";

// Writes stored trees by hand for the limit and damage cases.
struct StoredWriter
{
    std::vector<uint8_t> bytes;
    void Text(const char* text) { bytes.insert(bytes.end(), text, text + std::strlen(text) + 1); }
    void Int(int32_t value)
    {
        uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    // A version 9 record: names, size, index, array flag, version, meta flags, child count.
    void Record(const char* type, const char* name, int32_t size, int32_t childCount)
    {
        Text(type);
        Text(name);
        Int(size);
        Int(0);
        Int(0);
        Int(1);
        Int(0);
        Int(childCount);
    }
};

void AppendFlatNode(std::vector<uint8_t>& out, int16_t version, uint8_t level, uint8_t isArray, uint32_t type, uint32_t name, int32_t size, int32_t index, uint32_t meta)
{
    TypeTreeNode node{version, level, isArray, type, name, size, index, meta};
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&node);
    out.insert(out.end(), raw, raw + sizeof(node));
}

std::vector<uint8_t> FlatTree(const std::vector<TypeTreeNode>& nodes, const std::string& strings)
{
    std::vector<uint8_t> out;
    const uint32_t header[2] = {static_cast<uint32_t>(nodes.size()), static_cast<uint32_t>(strings.size())};
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(header);
    out.insert(out.end(), raw, raw + 8);
    for (const TypeTreeNode& n : nodes)
        AppendFlatNode(out, n.m_Version, n.m_Level, n.m_IsArray, n.m_TypeNameOffset, n.m_FieldNameOffset, n.m_ByteSize, n.m_Index, n.m_MetaFlag);
    out.insert(out.end(), strings.begin(), strings.end());
    return out;
}

uint32_t Builtin(const char* text)
{
    return static_cast<uint32_t>(FindBuiltinString(text) - BuiltinStringBuffer) | kBuiltinStringFlag;
}
}

using namespace StoredTypeTreeTestsDetail;

TEST(StoredTypeTree, CommonNameBlockMatchesThePublishedTable)
{
    ASSERT_EQ(sizeof(kCommonNameBlock), kBuiltinStringBufferSize);
    EXPECT_EQ(0, std::memcmp(kCommonNameBlock, BuiltinStringBuffer, kBuiltinStringBufferSize));
    struct Case
    {
        const char* text;
        uint32_t offset;
    };
    const Case cases[] = {{"Array", 49}, {"m_PrefabAsset", 1138}, {"AABB", 0}, {"float", 161}, {"unsigned int", 934}, {"Type*", 1051}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(c.text, BuiltinStringBuffer + c.offset);
        TypeTree tree;
        uint32_t offset = 0;
        tree.AssignName(offset, c.text);
        EXPECT_EQ(kBuiltinStringFlag | c.offset, offset);
        EXPECT_TRUE(tree.GetLocalStrings().empty());
    }
    // A local name is stored once, however many nodes use it.
    TypeTree tree;
    uint32_t first = 0, second = 0, other = 0;
    tree.AssignName(first, "m_LocalOnly");
    tree.AssignName(other, "m_Another");
    tree.AssignName(second, "m_LocalOnly");
    EXPECT_EQ(0u, first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(12u, other);
    EXPECT_EQ(std::strlen("m_LocalOnly") + std::strlen("m_Another") + 2, tree.GetLocalStrings().size());
}

TEST(StoredTypeTree, ReadsEveryFixtureFormInBothByteOrders)
{
    for (const StoredTreeFixture& f : kStoredTrees)
    {
        SCOPED_TRACE(f.what);
        TypeTree tree;
        size_t consumed = 0;
        ASSERT_TRUE(ReadStoredCopy(tree, f.bytes, f.size, f.fileVersion, f.bigEndian != kMachineIsBigEndian, &consumed));
        EXPECT_EQ(f.size - 4, consumed); // the 4 bytes after the tree stay
        const size_t expectedCount = sizeof(kExpectedNodes) / sizeof(kExpectedNodes[0]);
        ASSERT_EQ(expectedCount, tree.GetNodeCount());
        for (size_t i = 0; i < expectedCount; ++i)
        {
            const ExpectedNode& e = kExpectedNodes[i];
            SCOPED_TRACE(e.name);
            TypeTreeIterator it(&tree, i);
            const TypeTreeNode& n = it.GetNode();
            EXPECT_EQ(e.level, n.m_Level);
            EXPECT_EQ(e.isArray, n.m_IsArray);
            EXPECT_EQ(e.version, n.m_Version);
            EXPECT_EQ(e.byteSize, n.m_ByteSize);
            EXPECT_EQ(f.fileVersion == 3 ? -1 : e.index, n.m_Index);
            EXPECT_EQ(f.fileVersion == 3 ? 0u : e.metaFlags, n.m_MetaFlag);
            EXPECT_STREQ(e.type, it.Type());
            EXPECT_STREQ(e.name, it.Name());
        }
        // "SInt32" and "UInt32" of old trees read as the built-in "int" and "unsigned int".
        EXPECT_EQ(BuiltinStringBuffer + 222, TypeTreeIterator(&tree, 2).Type());
        EXPECT_EQ(BuiltinStringBuffer + 934, TypeTreeIterator(&tree, 3).Type());
        // Built-in names get built-in offsets; the others live in the local buffer.
        EXPECT_EQ(Builtin("float"), tree.GetNode(8).m_TypeNameOffset);
        EXPECT_EQ(0u, tree.GetNode(0).m_TypeNameOffset & kBuiltinStringFlag);
        EXPECT_TRUE(tree.GetFieldOffsets().empty());
        EXPECT_EQ(TypeTreeIterator(&tree, 17), tree.Root().FindByPath("m_LocalExtra"));
        EXPECT_EQ(TypeTreeIterator(&tree, 7), tree.Root().FindByPath("m_Name.Array.data"));
    }
}

TEST(StoredTypeTree, FixtureObjectReadsThroughEachStoredTreeInAnotherLayout)
{
    RegisterFixtureConversions();
    for (const StoredTreeFixture& f : kStoredTrees)
    {
        // Version 3 trees carry no alignment flags, so they do not describe this data.
        if (f.fileVersion == 3)
            continue;
        SCOPED_TRACE(f.what);
        TypeTree tree;
        const bool swap = f.bigEndian != kMachineIsBigEndian;
        ASSERT_TRUE(ReadStoredCopy(tree, f.bytes, f.size, f.fileVersion, swap));
        FixtureReader r;
        const uint8_t* data = f.bigEndian ? kObjectDataBig : kObjectDataLittle;
        ASSERT_TRUE(SafeReadFixture(r, tree, data, sizeof(kObjectDataLittle), swap));
        EXPECT_TRUE(r.enabled);
        EXPECT_EQ(-123456.0f, r.count); // "int" to "float"
        EXPECT_EQ(0xF00DCAFEu, r.flags);
        EXPECT_STREQ("fixture name", r.name.c_str());
        EXPECT_EQ(0.75, r.scale); // "float" to "double"
        EXPECT_EQ(1.5f, r.position.x);
        EXPECT_EQ(-2.25f, r.position.y);
        EXPECT_EQ(1024.0f, r.position.z);
        ASSERT_EQ(3u, r.weights.size());
        EXPECT_EQ(0.125f, r.weights[0]);
        EXPECT_EQ(3.5f, r.weights[1]);
        EXPECT_EQ(-8.0f, r.weights[2]);
        // Found under its former name "m_LocalExtra"; its fields converted to "int".
        EXPECT_EQ(65534, r.extra.id);
        EXPECT_EQ(-300, r.extra.delta);
        EXPECT_EQ(2, r.extra.big);
        EXPECT_EQ(0.1f, r.ratio); // "double" to "float": the nearest float
        EXPECT_EQ(99, r.absent);
    }
}

TEST(StoredTypeTree, RecursiveFormLimits)
{
    struct Case
    {
        const char* what;
        int32_t childCount;
        int32_t chainDepth; // nodes below the root, one per level
        bool accepted;
    };
    const Case cases[] = {
        {"5000 children", 5000, 0, true},
        {"5001 children", 5001, 0, false},
        {"negative child count", -1, 0, false},
        {"levels 0 to 49", 0, 49, true},
        {"a 51st level", 0, 50, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StoredWriter w;
        if (c.chainDepth > 0)
        {
            for (int32_t d = 0; d <= c.chainDepth; ++d)
                w.Record("Node", "link", -1, d < c.chainDepth ? 1 : 0);
        }
        else
        {
            w.Record("Many", "Base", -1, c.childCount);
            for (int32_t i = 0; i < c.childCount; ++i)
                w.Record("int", "c", 4, 0);
        }
        TransferLogCapture log;
        TypeTree tree;
        size_t consumed = 0;
        EXPECT_EQ(c.accepted, ReadStoredCopy(tree, w.bytes.data(), w.bytes.size(), 9, false, &consumed));
        EXPECT_EQ(!c.accepted, log.Contains(kInvalidHeader));
        if (c.accepted)
        {
            EXPECT_EQ(w.bytes.size(), consumed);
            EXPECT_EQ(static_cast<size_t>(1 + (c.chainDepth > 0 ? c.chainDepth : c.childCount)), tree.GetNodeCount());
            EXPECT_EQ(c.chainDepth > 0 ? c.chainDepth : 1, tree.GetNode(tree.GetNodeCount() - 1).m_Level);
        }
        else
            EXPECT_EQ(0u, consumed); // the cursor stays where it was
    }
}

TEST(StoredTypeTree, TruncatedFormsFailAndAreNeverOverrun)
{
    for (const StoredTreeFixture& f : kStoredTrees)
    {
        SCOPED_TRACE(f.what);
        const size_t treeSize = f.size - 4;
        for (size_t length = 0; length < treeSize; ++length)
        {
            TransferLogCapture log;
            TypeTree tree;
            size_t consumed = 1;
            ASSERT_FALSE(ReadStoredCopy(tree, f.bytes, length, f.fileVersion, f.bigEndian != kMachineIsBigEndian, &consumed)) << length;
            EXPECT_EQ(0u, consumed);
            // The recursive form says why; a short flat form fails silently.
            if (f.fileVersion < 10 && length > 0)
            {
                EXPECT_TRUE(log.Contains(kInvalidHeader)) << length;
            }
        }
        TypeTree whole;
        EXPECT_TRUE(ReadStoredCopy(whole, f.bytes, treeSize, f.fileVersion, f.bigEndian != kMachineIsBigEndian));
    }
}

TEST(StoredTypeTree, FlatFormChecks)
{
    const uint32_t intName = Builtin("int");
    const uint32_t baseName = Builtin("Base");
    const std::string local("Local\0", 6);
    struct Case
    {
        const char* what;
        std::vector<TypeTreeNode> nodes;
        std::string strings;
        bool accepted;
    };
    const Case cases[] = {
        {"valid", {{1, 0, 0, 0, baseName, -1, 0, 0}, {1, 1, 0, intName, intName, 4, 1, 0}}, local, true},
        {"local offset past the buffer", {{1, 0, 0, 6, baseName, -1, 0, 0}}, local, false},
        {"local name without its NUL", {{1, 0, 0, 0, baseName, -1, 0, 0}}, std::string("Local"), false},
        {"built-in offset past the block", {{1, 0, 0, kBuiltinStringFlag | 1153, baseName, -1, 0, 0}}, local, false},
        {"last built-in offset", {{1, 0, 0, kBuiltinStringFlag | 1152, baseName, -1, 0, 0}}, local, true},
        {"root below level 0", {{1, 1, 0, 0, baseName, -1, 0, 0}}, local, false},
        {"a level skipped", {{1, 0, 0, 0, baseName, -1, 0, 0}, {1, 2, 0, intName, intName, 4, 1, 0}}, local, false},
        {"a second root", {{1, 0, 0, 0, baseName, -1, 0, 0}, {1, 0, 0, intName, intName, 4, 1, 0}}, local, false},
        {"byte size below -1", {{1, 0, 0, 0, baseName, -2, 0, 0}}, local, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = FlatTree(c.nodes, c.strings);
        TransferLogCapture log;
        TypeTree tree;
        size_t consumed = 0;
        EXPECT_EQ(c.accepted, ReadStoredCopy(tree, bytes.data(), bytes.size(), 17, false, &consumed));
        EXPECT_EQ(c.accepted ? bytes.size() : 0u, consumed);
        EXPECT_EQ(!c.accepted, log.Contains(kInvalidHeader));
    }

    // N = 0 and S = 0: 8 bytes, a tree without nodes, which reads every field as absent.
    {
        const std::vector<uint8_t> empty = FlatTree({}, std::string());
        TypeTree tree;
        size_t consumed = 0;
        ASSERT_TRUE(ReadStoredCopy(tree, empty.data(), empty.size(), 10, false, &consumed));
        EXPECT_EQ(8u, consumed);
        EXPECT_EQ(0u, tree.GetNodeCount());
        EXPECT_TRUE(tree.Root().IsNull());
        FixtureReader r;
        EXPECT_TRUE(SafeReadFixture(r, tree, kObjectDataLittle, sizeof(kObjectDataLittle), false));
        EXPECT_EQ(99, r.absent);
        EXPECT_EQ(0.0f, r.count);
    }
    // Counts that the bytes left cannot hold fail without allocating for them.
    for (uint32_t count : {0xFFFFFFFFu, 0x0AAAAAABu, 2u})
    {
        SCOPED_TRACE(count);
        std::vector<uint8_t> bytes = FlatTree({{1, 0, 0, 0, baseName, -1, 0, 0}}, local);
        std::memcpy(bytes.data(), &count, 4);
        TransferLogCapture log;
        TypeTree tree;
        EXPECT_FALSE(ReadStoredCopy(tree, bytes.data(), bytes.size(), 22, false));
        EXPECT_FALSE(log.Contains(kInvalidHeader));
        std::memcpy(bytes.data(), "\x01\0\0\0", 4);
        std::memcpy(bytes.data() + 4, &count, 4);
        EXPECT_FALSE(ReadStoredCopy(tree, bytes.data(), bytes.size(), 22, false));
    }
}

TEST(StoredTypeTree, FlatFormVersionsAndRecursiveVersions)
{
    // Versions 10 and 12 on are flat; 11 and those below 10 are recursive.
    struct Case
    {
        int32_t fileVersion;
        bool flat;
    };
    const Case cases[] = {{1, false}, {9, false}, {10, true}, {11, false}, {12, true}, {17, true}, {22, true}};
    const StoredTreeFixture& flat = kStoredTrees[6];
    const StoredTreeFixture& recursive = kStoredTrees[4];
    ASSERT_EQ(17, flat.fileVersion);
    ASSERT_EQ(9, recursive.fileVersion);
    ASSERT_FALSE(flat.bigEndian);
    ASSERT_FALSE(recursive.bigEndian);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fileVersion);
        const StoredTreeFixture& f = c.flat ? flat : recursive;
        TypeTree tree;
        size_t consumed = 0;
        ASSERT_TRUE(ReadStoredCopy(tree, f.bytes, f.size, c.fileVersion, kMachineIsBigEndian, &consumed));
        EXPECT_EQ(f.size - 4, consumed);
        EXPECT_STREQ("FixtureComponent", tree.Root().Type());
    }
}

// ---------------------------------------------------------------------------------------

namespace StoredTypeTreeTestsDetail
{
// One stored field "v" of the stored type, holding the given bytes (in little-endian order).
struct ConversionCase
{
    const char* stored;
    int32_t storedSize;
    uint64_t storedBits;
    const char* requested;
    int32_t requestedSize;
    uint64_t expectedBits;
};

TypeTree OneFieldTree(const char* storedType, int32_t size)
{
    TypeTree tree;
    tree.SetTypeName(tree.Root(), "Holder");
    tree.SetFieldName(tree.Root(), "Base");
    tree.GetNode(0).m_ByteSize = size;
    TypeTreeIterator field = tree.AddChildNode(tree.Root());
    tree.SetTypeName(field, storedType);
    tree.SetFieldName(field, "v");
    tree.GetNode(field).m_ByteSize = size;
    return tree;
}

// Converts the stored value; false when no conversion is handed back. destination keeps
// its bytes when nothing converts.
bool ConvertStored(const ConversionCase& c, bool otherByteOrder, uint64_t& destination)
{
    TypeTree tree = OneFieldTree(c.stored, c.storedSize);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    for (int32_t i = 0; i < c.storedSize; ++i)
        bytes.push_back(static_cast<uint8_t>(c.storedBits >> (8 * i)));
    if (otherByteOrder)
        std::reverse(bytes.begin(), bytes.end());
    MemoryCacheReader source(bytes);
    TypeTreeReadTransfer t;
    t.BeginObject(tree.Root(), 0, static_cast<int64_t>(bytes.size()), otherByteOrder ? kSwapEndianess : kNoTransferFlags, kMemSerialization);
    t.GetCachedReader().InitRead(source, 0, bytes.size());
    t.BeginTransfer("Base", "Holder", nullptr, false);
    ConversionFunction converter = nullptr;
    const FieldLookupResult r = t.BeginTransfer("v", c.requested, &converter, false);
    // A field of the asked type is read directly; its table entry is called here by hand.
    if (std::strcmp(c.stored, c.requested) == 0)
    {
        EXPECT_EQ(kFieldReadDirectly, r);
        converter = FindBasicTypeConversion(c.stored, c.requested);
    }
    else
        EXPECT_EQ(kFieldConvert, r);
    bool converted = false;
    if (converter != nullptr)
        converted = converter(&destination, t);
    t.EndTransfer();
    t.EndTransfer();
    EXPECT_FALSE(t.HasFailed());
    return converted;
}

uint64_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
uint64_t Bits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}
}

TEST(BasicTypeConversions, TableOfConversions)
{
    RegisterBasicTypeConversions();
    ASSERT_NE(nullptr, GetConversionTable());
    EXPECT_EQ(79u, GetConversionTable()->GetCount());
    const uint64_t kFill = 0xA5A5A5A5A5A5A5A5ull;
    const ConversionCase cases[] = {
        {"SInt8", 1, 0xFF, "int", 4, 0xFFFFFFFF},
        {"SInt8", 1, 0xFF, "UInt16", 2, 0xFFFF},
        {"SInt8", 1, 0xFF, "UInt64", 8, 0xFFFFFFFFFFFFFFFFull},
        {"UInt8", 1, 200, "SInt8", 1, 0xC8}, // -56
        {"UInt8", 1, 200, "bool", 1, 1},
        {"UInt64", 8, 0x100000002ull, "int", 4, 2},
        {"UInt64", 8, 0x100000002ull, "bool", 1, 1},
        {"UInt64", 8, 0x100000000ull, "bool", 1, 1},
        {"bool", 1, 2, "bool", 1, 2},
        {"bool", 1, 2, "int", 4, 2},
        {"int", 4, 0x80000000u, "SInt64", 8, 0xFFFFFFFF80000000ull},
        {"unsigned int", 4, 0x80000000u, "SInt64", 8, 0x80000000ull},
        {"SInt16", 2, 0x8001, "int", 4, 0xFFFF8001u},
        {"UInt16", 2, 0x8001, "int", 4, 0x8001u},
        {"int", 4, 0x12345678, "UInt8", 1, 0x78},
        {"int", 4, 0, "bool", 1, 0},
        {"int", 4, 16777217, "float", 4, Bits(16777216.0f)},
        {"int", 4, 0xFFFFFFFF, "float", 4, Bits(-1.0f)},
        {"double", 8, Bits(0.1), "float", 4, Bits(0.1f)},
        {"double", 8, Bits(1e300), "float", 4, Bits(INFINITY)},
        {"float", 4, Bits(-2.5f), "double", 8, Bits(-2.5)},
    };
    for (const ConversionCase& c : cases)
    {
        for (bool otherByteOrder : {false, true})
        {
            SCOPED_TRACE(std::string(c.stored) + " to " + c.requested + (otherByteOrder ? ", other byte order" : ""));
            uint64_t destination = kFill;
            ASSERT_TRUE(ConvertStored(c, otherByteOrder, destination));
            const uint64_t mask = c.requestedSize == 8 ? ~0ull : (1ull << (8 * c.requestedSize)) - 1;
            EXPECT_EQ(c.expectedBits, destination & mask);
            EXPECT_EQ(kFill & ~mask, destination & ~mask); // nothing written beyond the member
        }
    }
    // Pairs without a conversion leave the member unchanged.
    const ConversionCase unsupported[] = {
        {"SInt64", 8, 5, "int", 4, 0},
        {"float", 4, Bits(1.5f), "int", 4, 0},
        {"int", 4, 1, "double", 8, 0},
        {"char", 1, 'a', "int", 4, 0},
        {"UInt64", 8, 1, "float", 4, 0},
    };
    for (const ConversionCase& c : unsupported)
    {
        SCOPED_TRACE(std::string(c.stored) + " to " + c.requested);
        uint64_t destination = kFill;
        EXPECT_FALSE(ConvertStored(c, false, destination));
        EXPECT_EQ(kFill, destination);
    }
}

TEST(BasicTypeConversions, ClassIDsToRuntimeTypes)
{
    ASSERT_TRUE(InitializeRuntimeTypes());
    RegisterBasicTypeConversions();
    const RTTI* gameObject = GetRuntimeTypeRegistry().FindTypeByPersistentClassId(1);
    ASSERT_NE(nullptr, gameObject);
    struct Case
    {
        const char* stored;
        int32_t size;
        uint64_t bits;
        const RTTI* expected; // null: a null type; placeholder when unknown
        bool unknown;
    };
    const Case cases[] = {
        {"SInt16", 2, 0xFFFF, nullptr, false},
        {"UInt16", 2, 0xFFFF, nullptr, false},
        {"int", 4, 0xFFFFFFFF, nullptr, false},
        {"unsigned int", 4, 0xFFFFFFFF, nullptr, false},
        {"int", 4, 1, gameObject, false},
        {"UInt16", 2, 1, gameObject, false},
        {"int", 4, 987654, nullptr, true},
        {"SInt16", 2, 31999, nullptr, true},
    };
    for (const Case& c : cases)
    {
        for (bool otherByteOrder : {false, true})
        {
            SCOPED_TRACE(std::string(c.stored) + " " + std::to_string(c.bits));
            uint64_t destination = 0xA5A5A5A5A5A5A5A5ull;
            const ConversionCase conversion{c.stored, c.size, c.bits, "Type*", 8, 0};
            ASSERT_TRUE(ConvertStored(conversion, otherByteOrder, destination));
            const RTTI* type = nullptr;
            std::memcpy(&type, &destination, sizeof(type));
            if (c.unknown)
            {
                ASSERT_NE(nullptr, type);
                EXPECT_STREQ("[UNREGISTERED]", type->className);
                EXPECT_EQ(static_cast<int32_t>(c.bits), type->persistentClassID);
            }
            else
                EXPECT_EQ(c.expected, type);
        }
    }
}

TEST(BasicTypeConversions, RegistrationInsertsOrReplacesAndRunsOnce)
{
    ConversionTable table(kMemSerialization);
    EXPECT_EQ(nullptr, table.Find("int", "float"));
    ConversionFunction first = [](void*, TypeTreeReadTransfer&) { return true; };
    ConversionFunction second = [](void*, TypeTreeReadTransfer&) { return false; };
    table.RegisterConversion("int", "float", first);
    table.RegisterConversion("float", "int", first);
    // Keys are texts: a copy of the text finds the entry.
    const std::string storedName("int");
    EXPECT_EQ(first, table.Find(storedName.c_str(), "float"));
    table.RegisterConversion(storedName.c_str(), "float", second);
    EXPECT_EQ(second, table.Find("int", "float"));
    EXPECT_EQ(2u, table.GetCount());
    EXPECT_EQ(nullptr, table.Find("int", nullptr));
    table.Clear();
    EXPECT_EQ(nullptr, table.Find("float", "int"));

    RegisterBasicTypeConversions();
    const ConversionFunction registered = GetConversionTable()->Find("int", "float");
    RegisterConversion("int", "float", first);
    RegisterBasicTypeConversions(); // registers nothing a second time
    EXPECT_EQ(first, GetConversionTable()->Find("int", "float"));
    RegisterConversion("int", "float", registered);
    EXPECT_EQ(79u, GetConversionTable()->GetCount());
}

// ---------------------------------------------------------------------------------------

namespace StoredTypeTreeTestsDetail
{
struct Renamed
{
    int32_t value = -1;
    int32_t other = -1;
    static const char* GetTypeString() { return "RenameTestsHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "m_NewValue");
        transfer.Transfer(other, "m_Other");
    }
};

// A stored tree "Base" of the type with int fields named as given, and their data 10, 20, ...
void StoredInts(const char* typeName, std::initializer_list<const char*> names, TypeTree& tree, dynamic_array<uint8_t>& data)
{
    tree = TypeTree();
    tree.SetTypeName(tree.Root(), typeName);
    tree.SetFieldName(tree.Root(), "Base");
    int32_t value = 10;
    for (const char* name : names)
    {
        TypeTreeIterator field = tree.AddChildNode(tree.Root());
        tree.SetTypeName(field, "int");
        tree.SetFieldName(field, name);
        tree.GetNode(field).m_ByteSize = 4;
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
        data.insert(data.end(), raw, raw + 4);
        value += 10;
    }
}
}

TEST(NameConversion, RenamedFieldsAreFoundUnderTheirFormerNames)
{
    RegisterAllowNameConversion("RenameTestsHolder", "m_OldValue", "m_NewValue");
    RegisterAllowNameConversion("RenameTestsHolder", "m_OlderValue", "m_NewValue");
    RegisterAllowNameConversion("RenameTestsHolder", "m_OldValue", "m_NewValue"); // again: nothing changes
    struct Case
    {
        const char* what;
        const char* readAs; // the reading class's type name
        std::initializer_list<const char*> stored;
        int32_t value;
        int32_t other;
    };
    const Case cases[] = {
        {"new name", "RenameTestsHolder", {"m_Other", "m_NewValue"}, 20, 10},
        {"old name", "RenameTestsHolder", {"m_OldValue", "m_Other"}, 10, 20},
        {"second old name", "RenameTestsHolder", {"m_Other", "m_OlderValue"}, 20, 10},
        {"first matching child wins", "RenameTestsHolder", {"m_OlderValue", "m_OldValue", "m_Other"}, 10, 30},
        {"nothing registered for the type", "UnrelatedHolder", {"m_OldValue", "m_Other"}, -1, 20},
        {"unknown old name", "RenameTestsHolder", {"m_VeryOldValue", "m_Other"}, -1, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TypeTree tree;
        dynamic_array<uint8_t> data(kMemSerialization);
        StoredInts("RenameTestsHolder", c.stored, tree, data);
        Renamed r;
        MemoryCacheReader source(data);
        TypeTreeReadTransfer t;
        t.BeginObject(tree.Root(), 0, static_cast<int64_t>(data.size()), kNoTransferFlags, kMemSerialization);
        t.GetCachedReader().InitRead(source, 0, data.size());
        t.TransferWithTypeString(r, "Base", c.readAs);
        EXPECT_FALSE(t.HasFailed());
        EXPECT_EQ(c.value, r.value);
        EXPECT_EQ(c.other, r.other);
    }
    const NameConversionRegistry::OldNameSet set = NameConversionRegistry::FindOldNames(GetNameConversionRegistry(), "RenameTestsHolder", "m_NewValue");
    EXPECT_EQ(2u, set.count);
    EXPECT_TRUE(NameConversionRegistry::ContainsOldName(set, "m_OlderValue"));
    EXPECT_FALSE(NameConversionRegistry::ContainsOldName(set, "m_NewValue"));
    EXPECT_TRUE(NameConversionRegistry::FindOldNames(GetNameConversionRegistry(), "RenameTestsHolder", "m_Other").IsEmpty());
    EXPECT_TRUE(NameConversionRegistry::FindOldNames(nullptr, "RenameTestsHolder", "m_NewValue").IsEmpty());
}

TEST(NameConversion, PerReadTableIsAskedBeforeTheRegistry)
{
    NameConversionRegistry local(kMemSerialization);
    local.Register("RenameTestsHolder", "m_LocalOnlyName", "m_Other");
    TypeTree tree;
    dynamic_array<uint8_t> data(kMemSerialization);
    StoredInts("RenameTestsHolder", {"m_LocalOnlyName", "m_OldValue"}, tree, data);
    for (bool withTable : {false, true})
    {
        SCOPED_TRACE(withTable);
        Renamed r;
        MemoryCacheReader source(data);
        TypeTreeReadTransfer t;
        t.BeginObject(tree.Root(), 0, static_cast<int64_t>(data.size()), kNoTransferFlags, kMemSerialization);
        if (withTable)
            t.SetNameConversionTable(&local);
        t.GetCachedReader().InitRead(source, 0, data.size());
        RegisterAllowNameConversion("RenameTestsHolder", "m_OldValue", "m_NewValue");
        t.Transfer(r, "Base");
        EXPECT_EQ(20, r.value); // the registry still answers
        EXPECT_EQ(withTable ? 10 : -1, r.other);
    }
}

TEST(NameConversion, CopiedNamesAndOrder)
{
    NameConversionRegistry registry(kMemSerialization);
    registry.SetCopyNames(true);
    char scratch[16];
    std::strcpy(scratch, "m_Former");
    registry.Register("Holder", scratch, "m_Field");
    registry.Register("Holder", scratch, "m_Field"); // the second copy is freed at once
    std::strcpy(scratch, "m_Gone");
    EXPECT_EQ(1u, registry.GetEntryCount());
    NameConversionRegistry::OldNameSet set = NameConversionRegistry::FindOldNames(&registry, "Holder", "m_Field");
    EXPECT_TRUE(NameConversionRegistry::ContainsOldName(set, "m_Former"));
    EXPECT_FALSE(NameConversionRegistry::ContainsOldName(set, "m_Gone"));
    // Keys compare by text: other types and other new names stay apart.
    registry.Register("Holder", "m_A", "m_Field2");
    registry.Register("Holder2", "m_B", "m_Field");
    registry.Register("Holde", "m_C", "m_Field");
    set = NameConversionRegistry::FindOldNames(&registry, "Holder", "m_Field");
    EXPECT_EQ(1u, set.count);
    EXPECT_FALSE(NameConversionRegistry::ContainsOldName(set, "m_B"));
    EXPECT_FALSE(NameConversionRegistry::ContainsOldName(set, "m_C"));
    EXPECT_EQ(1u, NameConversionRegistry::FindOldNames(&registry, "Holder2", "m_Field").count);
}

namespace StoredTypeTreeTestsDetail
{
class NameConversionTestsBase : public EditorExtension
{
    KELVO_DECLARE_OBJECT(NameConversionTestsBase, EditorExtension)
public:
    NameConversionTestsBase(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
};
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(NameConversionTestsBase)
KELVO_IMPLEMENT_CLASS(NameConversionTestsBase, 900251, "SerializeTests", true);

class NameConversionTestsFirst : public NameConversionTestsBase
{
    KELVO_DECLARE_OBJECT(NameConversionTestsFirst, NameConversionTestsBase)
public:
    NameConversionTestsFirst(MemLabelId label, CreationMode mode) : NameConversionTestsBase(label, mode) {}
};
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(NameConversionTestsFirst)
KELVO_IMPLEMENT_CLASS(NameConversionTestsFirst, 900252, "SerializeTests", false);

class NameConversionTestsSecond : public NameConversionTestsFirst
{
    KELVO_DECLARE_OBJECT(NameConversionTestsSecond, NameConversionTestsFirst)
public:
    NameConversionTestsSecond(MemLabelId label, CreationMode mode) : NameConversionTestsFirst(label, mode) {}
};
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(NameConversionTestsSecond)
KELVO_IMPLEMENT_CLASS(NameConversionTestsSecond, 900253, "SerializeTests", false);

class NameConversionTestsOther : public EditorExtension
{
    KELVO_DECLARE_OBJECT(NameConversionTestsOther, EditorExtension)
public:
    NameConversionTestsOther(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
};
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(NameConversionTestsOther)
KELVO_IMPLEMENT_CLASS(NameConversionTestsOther, 900254, "SerializeTests", false);
}

TEST(NameConversion, DerivedClassesAreRegisteredOncePerConcreteClass)
{
    ASSERT_TRUE(InitializeRuntimeTypes());
    NameConversionRegistry* registry = GetNameConversionRegistry();
    ASSERT_NE(nullptr, registry);
    RegisterAllowNameConversionInDerivedClasses("NameConversionTestsBase", "m_CollideConnected", "m_EnableCollision");
    struct Case
    {
        const char* className;
        bool registered;
    };
    const Case cases[] = {
        {"NameConversionTestsBase", false}, // abstract
        {"NameConversionTestsFirst", true},
        {"NameConversionTestsSecond", true},
        {"NameConversionTestsOther", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        const NameConversionRegistry::OldNameSet set = NameConversionRegistry::FindOldNames(registry, c.className, "m_EnableCollision");
        EXPECT_EQ(c.registered ? 1u : 0u, set.count);
        EXPECT_EQ(c.registered, NameConversionRegistry::ContainsOldName(set, "m_CollideConnected"));
    }
    const size_t before = registry->GetEntryCount();
    TransferLogCapture log;
    RegisterAllowNameConversionInDerivedClasses("NoSuchClassAnywhere", "m_A", "m_B");
    EXPECT_EQ(before, registry->GetEntryCount());
    EXPECT_TRUE(log.Contains("NoSuchClassAnywhere"));
}
