#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "serialize/MemoryCacheStream.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeReadTransfer.h"

namespace TypeTreeReadTransferTestsDetail
{
// Version 1 of a layout...
struct LayoutV1
{
    dynamic_array<core::string> removedNames;
    int32_t a = 0;
    core::string name;
    int64_t wide = 0;
    int32_t count = 0;
    dynamic_array<float> values;
    dynamic_array<core::string> labels;
    static const char* GetTypeString() { return "Layout"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(removedNames, "removedNames");
        transfer.Transfer(a, "a");
        transfer.Transfer(name, "name");
        transfer.Transfer(wide, "wide");
        transfer.Transfer(count, "count");
        transfer.Transfer(values, "values");
        transfer.Transfer(labels, "labels");
    }
};

// ...and the class as it reads today: other order, a field gone, a field added, two
// fields whose type changed.
struct LayoutV2
{
    core::string name = "default";
    dynamic_array<core::string> labels;
    int32_t added = 77;
    int32_t a = 0;
    float count = -1.0f; // stored as int
    int32_t wide = 5; // stored as SInt64
    dynamic_array<float> values;
    static const char* GetTypeString() { return "Layout"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(labels, "labels");
        transfer.Transfer(added, "added");
        transfer.Transfer(a, "a");
        transfer.Transfer(count, "count");
        transfer.Transfer(wide, "wide");
        transfer.Transfer(values, "values");
    }
};

struct Versioned
{
    int32_t value = 0;
    int32_t version = 1;
    static const char* GetTypeString() { return "Versioned"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(value, "value");
    }
};

struct Swapped
{
    int16_t s = 0;
    uint8_t b = 0;
    double d = 0;
    dynamic_array<int32_t> ints;
    core::string text;
    static const char* GetTypeString() { return "Swapped"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(s, "s");
        transfer.Transfer(b, "b");
        transfer.Align();
        transfer.Transfer(d, "d");
        transfer.Transfer(ints, "ints");
        transfer.Transfer(text, "text");
    }
};

LayoutV1 MakeV1()
{
    LayoutV1 v1;
    v1.removedNames.push_back(core::string("first removed"));
    v1.removedNames.push_back(core::string("second, which is longer than fifteen"));
    v1.a = 1234;
    v1.name = "stored name";
    v1.wide = 1ll << 40;
    v1.count = 3;
    v1.values.push_back(0.5f);
    v1.values.push_back(1.5f);
    v1.values.push_back(2.5f);
    v1.labels.push_back(core::string("one"));
    v1.labels.push_back(core::string("two two"));
    return v1;
}

class SafeReadTestsV1 : public EditorExtension
{
    KELVO_DECLARE_OBJECT(SafeReadTestsV1, EditorExtension)
public:
    SafeReadTestsV1(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    int32_t number = 0;
    core::string text;
};
template<class TransferFunction>
void SafeReadTestsV1::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(number, "number");
    transfer.Transfer(text, "text");
}
KELVO_IMPLEMENT_CLASS(SafeReadTestsV1, 900221, "SerializeTests", false);

class SafeReadTestsV2 : public EditorExtension
{
    KELVO_DECLARE_OBJECT(SafeReadTestsV2, EditorExtension)
public:
    SafeReadTestsV2(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    core::string text;
    float extra = 2.5f;
    int32_t number = 0;
};
template<class TransferFunction>
void SafeReadTestsV2::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(text, "text");
    transfer.Transfer(extra, "extra");
    transfer.Transfer(number, "number");
}
KELVO_IMPLEMENT_CLASS(SafeReadTestsV2, 900222, "SerializeTests", false);

// A reader over a stored tree and its bytes, for driving BeginTransfer by hand.
struct ManualReader
{
    ManualReader(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, TransferFlags flags = kNoTransferFlags) : source(bytes)
    {
        transfer.BeginObject(tree.Root(), 0, static_cast<int64_t>(bytes.size()), flags, kMemSerialization);
        transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    }
    MemoryCacheReader source;
    TypeTreeReadTransfer transfer;
};
}

using namespace TypeTreeReadTransferTestsDetail;

TEST(TypeTreeReadTransfer, ReadsAcrossReorderedRemovedAddedAndRetypedFields)
{
    RegisterBasicTypeConversions();
    LayoutV1 v1 = MakeV1();
    TypeTree stored;
    BuildTypeTree(v1, stored);
    dynamic_array<uint8_t> bytes = WriteToBuffer(v1);

    LayoutV2 v2;
    ASSERT_TRUE(SafeReadFromBuffer(v2, stored, bytes));
    EXPECT_STREQ("stored name", v2.name.c_str());
    ASSERT_EQ(2u, v2.labels.size());
    EXPECT_STREQ("one", v2.labels[0].c_str());
    EXPECT_STREQ("two two", v2.labels[1].c_str());
    EXPECT_EQ(77, v2.added); // absent: keeps its value
    EXPECT_EQ(1234, v2.a);
    // "int" to "float" is converted; "SInt64" to "int" has no conversion and keeps its value.
    EXPECT_EQ(3.0f, v2.count);
    EXPECT_EQ(5, v2.wide);
    ASSERT_EQ(3u, v2.values.size());
    EXPECT_EQ(0.5f, v2.values[0]);
    EXPECT_EQ(2.5f, v2.values[2]);

    // The same layout reads back completely.
    LayoutV1 same;
    ASSERT_TRUE(SafeReadFromBuffer(same, stored, bytes));
    ASSERT_EQ(2u, same.removedNames.size());
    EXPECT_STREQ("second, which is longer than fifteen", same.removedNames[1].c_str());
    EXPECT_EQ(1ll << 40, same.wide);
    EXPECT_EQ(3, same.count);
}

TEST(TypeTreeReadTransfer, LookupResultsAndPositions)
{
    RegisterBasicTypeConversions();
    LayoutV1 v1 = MakeV1();
    TypeTree stored;
    BuildTypeTree(v1, stored);
    dynamic_array<uint8_t> bytes = WriteToBuffer(v1);
    ManualReader r(stored, bytes);
    TypeTreeReadTransfer& t = r.transfer;
    ASSERT_EQ(kFieldReadThroughTree, t.BeginTransfer("Base", "Layout", nullptr, false));

    // removedNames: 4 + (4 + 13 + pad 3) + (4 + 36) = 64 bytes, so "a" is at 64.
    ConversionFunction converter = reinterpret_cast<ConversionFunction>(1);
    EXPECT_EQ(kFieldReadDirectly, t.BeginTransfer("a", "int", &converter, false));
    EXPECT_EQ(nullptr, converter);
    EXPECT_EQ(64, t.GetCurrentDataPosition());
    t.EndTransfer();
    EXPECT_TRUE(t.DidReadLastProperty());

    EXPECT_EQ(kFieldAbsent, t.BeginTransfer("missing", "int", &converter, false));
    EXPECT_FALSE(t.DidReadLastProperty());
    EXPECT_EQ(kFieldConvert, t.BeginTransfer("count", "float", &converter, false));
    ASSERT_NE(nullptr, converter); // the int-to-float conversion
    float count = 0;
    EXPECT_TRUE(converter(&count, t));
    EXPECT_EQ(3.0f, count);
    t.EndTransfer();
    EXPECT_EQ(kFieldConvert, t.BeginTransfer("wide", "int", &converter, false));
    EXPECT_EQ(nullptr, converter); // nothing converts a stored "SInt64"
    t.EndTransfer();
    EXPECT_EQ(kFieldReadDirectly, t.BeginTransfer("wide", "int", &converter, true)); // any type name

    t.EndTransfer();
    // An array of 3 floats: "data" is readable directly at start, start + 4, start + 8.
    EXPECT_EQ(kFieldReadThroughTree, t.BeginTransfer("values", "vector", nullptr, false));
    int32_t size = -1;
    ASSERT_TRUE(t.BeginArrayTransfer("Array", "Array", size));
    EXPECT_EQ(3, size);
    const int64_t arrayStart = t.GetCurrentDataPosition();
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(kFieldReadDirectly, t.BeginTransfer("data", "float", nullptr, false));
        EXPECT_EQ(arrayStart + 4 + 4 * k, t.GetCurrentDataPosition());
        float value = 0;
        t.TransferBasicData(value);
        EXPECT_EQ(0.5f + k, value);
        t.EndTransfer();
    }
    t.EndArrayTransfer();
    t.EndTransfer();

    // An array of 2 strings: the second string's position is found by walking the first.
    EXPECT_EQ(kFieldReadThroughTree, t.BeginTransfer("labels", "vector", nullptr, false));
    ASSERT_TRUE(t.BeginArrayTransfer("Array", "Array", size));
    EXPECT_EQ(2, size);
    const int64_t labelsStart = t.GetCurrentDataPosition() + 4;
    EXPECT_EQ(kFieldReadThroughTree, t.BeginTransfer("data", "string", nullptr, false));
    EXPECT_EQ(labelsStart, t.GetCurrentDataPosition());
    t.EndTransfer();
    EXPECT_EQ(kFieldReadThroughTree, t.BeginTransfer("data", "string", nullptr, false));
    EXPECT_EQ(labelsStart + 4 + 4, t.GetCurrentDataPosition()); // "one" and its padding
    t.EndTransfer();
    t.EndArrayTransfer();
    t.EndTransfer();
    t.EndTransfer();
    EXPECT_FALSE(t.HasFailed());
}

TEST(TypeTreeReadTransfer, StoredVersionQueries)
{
    struct Case
    {
        int32_t storedVersion;
        bool smallerOrEqual2;
        bool old1;
    };
    const Case cases[] = {{1, true, true}, {2, true, false}, {3, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.storedVersion);
        Versioned written;
        written.version = c.storedVersion;
        written.value = 9;
        TypeTree stored;
        BuildTypeTree(written, stored);
        EXPECT_EQ(c.storedVersion, stored.GetNode(0).m_Version);
        dynamic_array<uint8_t> bytes = WriteToBuffer(written);
        ManualReader r(stored, bytes);
        r.transfer.BeginTransfer("Base", "Versioned", nullptr, false);
        r.transfer.SetVersion(2);
        EXPECT_EQ(c.smallerOrEqual2, r.transfer.IsVersionSmallerOrEqual(2));
        EXPECT_EQ(c.old1, r.transfer.IsOldVersion(1));
        EXPECT_EQ(c.storedVersion == 2, r.transfer.IsCurrentVersion());
        r.transfer.EndTransfer();
    }
}

TEST(TypeTreeReadTransfer, OtherByteOrderReadsBackInMachineOrder)
{
    Swapped native;
    TypeTree stored;
    BuildTypeTree(native, stored);
    // The stream of the other byte order, laid out as the tree says.
    std::vector<uint8_t> be = {
        0xFF, 0xFE, // s = -2
        0x07, // b
        0x00, // alignment
        0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18, // d = pi
        0x00, 0x00, 0x00, 0x02, 0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFD, // ints {0x01020304, -3}
        0x00, 0x00, 0x00, 0x02, 'h', 'i', 0, 0, // text
    };
    dynamic_array<uint8_t> bytes(kMemSerialization);
    bytes.assign(be.data(), be.data() + be.size());
    Swapped read;
    ASSERT_TRUE(SafeReadFromBuffer(read, stored, bytes, kSwapEndianess));
    EXPECT_EQ(-2, read.s);
    EXPECT_EQ(7, read.b);
    EXPECT_EQ(3.141592653589793, read.d);
    ASSERT_EQ(2u, read.ints.size());
    EXPECT_EQ(0x01020304, read.ints[0]);
    EXPECT_EQ(-3, read.ints[1]);
    EXPECT_STREQ("hi", read.text.c_str());
}

TEST(TypeTreeReadTransfer, DamagedCountsAndRootNames)
{
    LayoutV1 v1 = MakeV1();
    TypeTree stored;
    BuildTypeTree(v1, stored);
    dynamic_array<uint8_t> bytes = WriteToBuffer(v1);
    struct Case
    {
        const char* what;
        int32_t count;
    };
    // The count of the removed names array sits at offset 0.
    const Case cases[] = {{"huge", 0x7FFFFFFF}, {"negative", -5}, {"just too large", 40}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dynamic_array<uint8_t> damaged(bytes, kMemSerialization);
        std::memcpy(damaged.data(), &c.count, 4);
        LayoutV2 v2;
        EXPECT_FALSE(SafeReadFromBuffer(v2, stored, damaged));
        LayoutV1 same;
        same.removedNames.push_back(core::string("kept"));
        EXPECT_FALSE(SafeReadFromBuffer(same, stored, damaged));
    }
    // The labels' count damaged: the array is read as empty.
    LayoutV1 same;
    dynamic_array<uint8_t> damaged(bytes, kMemSerialization);
    const int32_t huge = 1 << 28;
    std::memcpy(damaged.data() + damaged.size() - (4 + 8 + 12), &huge, 4);
    EXPECT_FALSE(SafeReadFromBuffer(same, stored, damaged));
    EXPECT_TRUE(same.labels.empty());

    TransferLogCapture log;
    ManualReader r(stored, bytes);
    EXPECT_EQ(kFieldReadThroughTree, r.transfer.BeginTransfer("Other", "Layout", nullptr, false));
    EXPECT_TRUE(log.Contains("name != m_OldBaseType.Name()"));
}

TEST(TypeTreeReadTransfer, ObjectsReadThroughTheTreeOfAnotherLayout)
{
    ASSERT_TRUE(InitializeRuntimeTypes());
    SafeReadTestsV1* v1 = static_cast<SafeReadTestsV1*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &SafeReadTestsV1::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    SafeReadTestsV2* v2 = static_cast<SafeReadTestsV2*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &SafeReadTestsV2::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    v1->number = -31;
    v1->text = "written by version one";
    TypeTree stored;
    GenerateTypeTree(*v1, stored, kNoTransferFlags);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    ASSERT_TRUE(WriteObjectToBuffer(*v1, bytes, kNoTransferFlags));
    ASSERT_TRUE(SafeReadObjectFromBuffer(*v2, stored, bytes));
    EXPECT_EQ(-31, v2->number);
    EXPECT_STREQ("written by version one", v2->text.c_str());
    EXPECT_EQ(2.5f, v2->extra);
    Object::DestroyAndFree(v1);
    Object::DestroyAndFree(v2);
}
