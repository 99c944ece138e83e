#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/MemoryCacheStream.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/GameObjectWorld.h"

namespace BinaryTransferTestsDetail
{
struct Numbers
{
    int32_t i = 0;
    uint32_t u = 0;
    int16_t s = 0;
    uint16_t us = 0;
    int8_t c = 0;
    uint8_t uc = 0;
    bool yes = false;
    bool no = true;
    float f = 0;
    double d = 0;
    int64_t l = 0;
    uint64_t ul = 0;

    static const char* GetTypeString() { return "Numbers"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(i, "i");
        transfer.Transfer(u, "u");
        transfer.Transfer(s, "s");
        transfer.Transfer(us, "us");
        transfer.Transfer(c, "c");
        transfer.Transfer(uc, "uc");
        transfer.Transfer(yes, "yes");
        transfer.Transfer(no, "no");
        transfer.Transfer(f, "f");
        transfer.Transfer(d, "d");
        transfer.Transfer(l, "l");
        transfer.Transfer(ul, "ul");
    }
    bool operator==(const Numbers& o) const
    {
        return i == o.i && u == o.u && s == o.s && us == o.us && c == o.c && uc == o.uc && yes == o.yes && no == o.no
            && std::memcmp(&f, &o.f, 4) == 0 && std::memcmp(&d, &o.d, 8) == 0 && l == o.l && ul == o.ul;
    }
};

struct Element
{
    int16_t id = 0;
    core::string label;
    static const char* GetTypeString() { return "Element"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Align();
        transfer.Transfer(label, "label");
    }
};

struct Collections
{
    dynamic_array<uint8_t> bytes;
    int32_t afterBytes = 0;
    dynamic_array<int16_t> shorts;
    dynamic_array<bool> flags;
    core::string name;
    dynamic_array<core::string> names;
    dynamic_array<Element> elements;
    int32_t last = 0;

    static const char* GetTypeString() { return "Collections"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bytes, "bytes");
        transfer.Transfer(afterBytes, "afterBytes");
        transfer.Transfer(shorts, "shorts");
        transfer.Transfer(flags, "flags");
        transfer.Transfer(name, "name");
        transfer.Transfer(names, "names");
        transfer.Transfer(elements, "elements");
        transfer.Transfer(last, "last");
    }
};

struct IntAndString
{
    int32_t number = 0;
    core::string text;
    static const char* GetTypeString() { return "IntAndString"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(number, "number");
        transfer.Transfer(text, "text");
    }
};

std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& buffer)
{
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

dynamic_array<uint8_t> FromBytes(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> buffer(kMemSerialization);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    return buffer;
}

// Big-endian stream builder for the byte-swapped reads.
struct BigEndian
{
    std::vector<uint8_t> bytes;
    void Put(uint64_t value, int width)
    {
        for (int i = width - 1; i >= 0; --i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void Pad()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
};

// An object with an int and a string, for the whole-object operations.
class BinaryTestsObject : public EditorExtension
{
    KELVO_DECLARE_OBJECT(BinaryTestsObject, EditorExtension)
public:
    BinaryTestsObject(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    void CheckConsistency() override { ++consistencyChecks; }
    void OnAfterLoad(AfterLoadMode mode) override { afterLoadModes.push_back(mode); }
    int32_t number = 0;
    core::string text;
    int consistencyChecks = 0;
    std::vector<int32_t> afterLoadModes;
};

class BinaryTestsOtherObject : public EditorExtension
{
    KELVO_DECLARE_OBJECT(BinaryTestsOtherObject, EditorExtension)
public:
    BinaryTestsOtherObject(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    float value = 0;
};

template<class TransferFunction>
void BinaryTestsObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(number, "number");
    transfer.Transfer(text, "text");
}
KELVO_IMPLEMENT_CLASS(BinaryTestsObject, 900201, "SerializeTests", false);

template<class TransferFunction>
void BinaryTestsOtherObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(value, "value");
}
KELVO_IMPLEMENT_CLASS(BinaryTestsOtherObject, 900202, "SerializeTests", false);

// A component with one field: copies between components keep their own game objects.
class BinaryTestsComponent : public Kelvo::Component
{
    KELVO_DECLARE_OBJECT(BinaryTestsComponent, Kelvo::Component)
public:
    BinaryTestsComponent(MemLabelId label, CreationMode mode) : Kelvo::Component(label, mode) {}
    int32_t power = 0;
};

template<class TransferFunction>
void BinaryTestsComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(power, "m_Power");
}
KELVO_IMPLEMENT_CLASS(BinaryTestsComponent, 900203, "SerializeTests", false);

// A component of another class, on the same kind of game object.
class BinaryTestsOtherComponent : public Kelvo::Component
{
    KELVO_DECLARE_OBJECT(BinaryTestsOtherComponent, Kelvo::Component)
public:
    BinaryTestsOtherComponent(MemLabelId label, CreationMode mode) : Kelvo::Component(label, mode) {}
};
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(BinaryTestsOtherComponent)
KELVO_IMPLEMENT_CLASS(BinaryTestsOtherComponent, 900204, "SerializeTests", false);

struct Many
{
    uint16_t head = 0;
    dynamic_array<int64_t> values;
    core::string tail;
    static const char* GetTypeString() { return "Many"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(head, "head");
        for (int64_t& v : values)
            transfer.Transfer(v, "v");
        transfer.Transfer(tail, "tail");
    }
};

template<class T>
T* Make()
{
    return static_cast<T*>(Object::CreateFromType(&Object::GetTypeStatic(), &T::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
}
}

using namespace BinaryTransferTestsDetail;

TEST(BinaryTransfer, NumbersAndBoolsRoundTrip)
{
    Numbers cases[3];
    cases[1].i = -123456789;
    cases[1].u = 0xDEADBEEFu;
    cases[1].s = -32768;
    cases[1].us = 65535;
    cases[1].c = -128;
    cases[1].uc = 255;
    cases[1].yes = true;
    cases[1].no = false;
    cases[1].f = -1.5e-30f;
    cases[1].d = 6.02214076e23;
    cases[1].l = std::numeric_limits<int64_t>::min();
    cases[1].ul = std::numeric_limits<uint64_t>::max();
    cases[2] = cases[1];
    cases[2].f = std::numeric_limits<float>::infinity();
    cases[2].d = std::numeric_limits<double>::quiet_NaN();
    cases[2].i = std::numeric_limits<int32_t>::max();
    for (Numbers& original : cases)
    {
        dynamic_array<uint8_t> bytes = WriteToBuffer(original);
        // 4+4+2+2+1+1+1+1+4+8+8+8 bytes, no padding (nothing aligns).
        EXPECT_EQ(44u, bytes.size());
        Numbers read;
        size_t end = 0;
        ASSERT_TRUE(ReadFromBuffer(read, bytes, kNoTransferFlags, &end));
        EXPECT_EQ(bytes.size(), end);
        EXPECT_TRUE(read == original);
    }
}

TEST(BinaryTransfer, IntAndStringGiveTwelveBytes)
{
    IntAndString value;
    value.number = 0x11223344;
    value.text = "ab";
    const std::vector<uint8_t> expected = {0x44, 0x33, 0x22, 0x11, 2, 0, 0, 0, 'a', 'b', 0, 0};
    dynamic_array<uint8_t> bytes = WriteToBuffer(value);
    EXPECT_EQ(expected, Bytes(bytes));
    IntAndString read;
    ASSERT_TRUE(ReadFromBuffer(read, bytes));
    EXPECT_EQ(0x11223344, read.number);
    EXPECT_STREQ("ab", read.text.c_str());
}

TEST(BinaryTransfer, ArraysAndStringsAlignToFourBytes)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        std::vector<int16_t> shorts;
        std::vector<bool> flags;
        const char* name;
        size_t expectedSize;
    };
    // count(4) + bytes + pad, afterBytes(4), count + 2*n + pad, count + n + pad,
    // len + chars + pad, names (count + each string), elements (count), last(4).
    const Case cases[] = {
        {{}, {}, {}, "", 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4},
        {{1, 2, 3}, {-1}, {true, false, true}, "abcde", 8 + 4 + 8 + 8 + 12 + 4 + 4 + 4},
        {{1, 2, 3, 4}, {1, 2}, {true, false, true, false}, "abcd", 8 + 4 + 8 + 8 + 8 + 4 + 4 + 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Collections original;
        original.bytes.assign(c.bytes.data(), c.bytes.data() + c.bytes.size());
        original.afterBytes = 0x5A5A5A5A;
        original.shorts.assign(c.shorts.data(), c.shorts.data() + c.shorts.size());
        for (bool b : c.flags)
            original.flags.push_back(b);
        original.name = c.name;
        original.last = -7;
        dynamic_array<uint8_t> bytes = WriteToBuffer(original);
        EXPECT_EQ(c.expectedSize, bytes.size());
        EXPECT_EQ(0u, bytes.size() % 4);
        Collections read;
        read.name = "stale";
        ASSERT_TRUE(ReadFromBuffer(read, bytes));
        EXPECT_EQ(std::vector<uint8_t>(original.bytes.begin(), original.bytes.end()), std::vector<uint8_t>(read.bytes.begin(), read.bytes.end()));
        EXPECT_EQ(0x5A5A5A5A, read.afterBytes);
        EXPECT_EQ(std::vector<int16_t>(original.shorts.begin(), original.shorts.end()), std::vector<int16_t>(read.shorts.begin(), read.shorts.end()));
        EXPECT_EQ(std::vector<bool>(original.flags.begin(), original.flags.end()), std::vector<bool>(read.flags.begin(), read.flags.end()));
        EXPECT_STREQ(c.name, read.name.c_str());
        EXPECT_EQ(-7, read.last);
    }
}

TEST(BinaryTransfer, NestedArraysOfStringsAndStructures)
{
    Collections original;
    const char* names[] = {"", "x", "longer than the inline buffer of engine strings"};
    for (const char* n : names)
        original.names.push_back(core::string(n));
    for (int i = 0; i < 3; ++i)
    {
        Element e;
        e.id = static_cast<int16_t>(100 + i);
        e.label = names[i];
        original.elements.push_back(e);
    }
    original.last = 99;
    dynamic_array<uint8_t> bytes = WriteToBuffer(original);
    Collections read;
    ASSERT_TRUE(ReadFromBuffer(read, bytes));
    ASSERT_EQ(3u, read.names.size());
    ASSERT_EQ(3u, read.elements.size());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(names[i], read.names[i].c_str());
        EXPECT_EQ(100 + i, read.elements[i].id);
        EXPECT_STREQ(names[i], read.elements[i].label.c_str());
    }
    EXPECT_EQ(99, read.last);
}

TEST(BinaryTransfer, ByteSwappedStreamReadsInMachineOrder)
{
    BigEndian be;
    be.Put(0x01020304u, 4); // i
    be.Put(0xA1B2C3D4u, 4); // u
    be.Put(0xFFFEu, 2); // s = -2
    be.Put(0x1234u, 2); // us
    be.Put(0x80u, 1); // c = -128
    be.Put(0x7Fu, 1); // uc
    be.Put(1, 1); // yes
    be.Put(0, 1); // no
    be.Put(0x3FC00000u, 4); // f = 1.5
    be.Put(0xC000000000000000ull, 8); // d = -2.0
    be.Put(0xFFFFFFFFFFFFFFFEull, 8); // l = -2
    be.Put(0x0102030405060708ull, 8); // ul
    Numbers read;
    ASSERT_TRUE(ReadFromBuffer(read, FromBytes(be.bytes), kSwapEndianess));
    EXPECT_EQ(0x01020304, read.i);
    EXPECT_EQ(0xA1B2C3D4u, read.u);
    EXPECT_EQ(-2, read.s);
    EXPECT_EQ(0x1234, read.us);
    EXPECT_EQ(-128, read.c);
    EXPECT_EQ(0x7F, read.uc);
    EXPECT_TRUE(read.yes);
    EXPECT_FALSE(read.no);
    EXPECT_EQ(1.5f, read.f);
    EXPECT_EQ(-2.0, read.d);
    EXPECT_EQ(-2, read.l);
    EXPECT_EQ(0x0102030405060708ull, read.ul);

    // Counts, lengths and array elements are swapped too.
    BigEndian arrays;
    arrays.Put(2, 4); // bytes: 2 elements
    arrays.Put(0xAB, 1);
    arrays.Put(0xCD, 1);
    arrays.Pad();
    arrays.Put(0x0A0B0C0D, 4); // afterBytes
    arrays.Put(2, 4); // shorts
    arrays.Put(0x0102, 2);
    arrays.Put(0xFFFF, 2);
    arrays.Put(0, 4); // flags
    arrays.Put(3, 4); // name
    for (char ch : std::string("xyz"))
        arrays.Put(static_cast<uint8_t>(ch), 1);
    arrays.Pad();
    arrays.Put(0, 4); // names
    arrays.Put(1, 4); // elements
    arrays.Put(0x0304, 2);
    arrays.Pad();
    arrays.Put(1, 4);
    arrays.Put('q', 1);
    arrays.Pad();
    arrays.Put(0xFFFFFFF9u, 4); // last = -7
    Collections collections;
    ASSERT_TRUE(ReadFromBuffer(collections, FromBytes(arrays.bytes), kSwapEndianess));
    ASSERT_EQ(2u, collections.bytes.size());
    EXPECT_EQ(0xAB, collections.bytes[0]);
    EXPECT_EQ(0x0A0B0C0D, collections.afterBytes);
    ASSERT_EQ(2u, collections.shorts.size());
    EXPECT_EQ(0x0102, collections.shorts[0]);
    EXPECT_EQ(-1, collections.shorts[1]);
    EXPECT_STREQ("xyz", collections.name.c_str());
    ASSERT_EQ(1u, collections.elements.size());
    EXPECT_EQ(0x0304, collections.elements[0].id);
    EXPECT_STREQ("q", collections.elements[0].label.c_str());
    EXPECT_EQ(-7, collections.last);
}

TEST(BinaryTransfer, DamagedCountsAreRejectedWithoutTouchingTheContainer)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"huge string length", {0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}},
        {"negative string length", {0x01, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"length past the end", {0x01, 0, 0, 0, 9, 0, 0, 0, 'a', 'b', 'c'}},
        {"truncated count", {0x01, 0, 0, 0, 3, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        IntAndString read;
        read.text = "kept";
        EXPECT_FALSE(ReadFromBuffer(read, FromBytes(c.bytes)));
        EXPECT_EQ(1, read.number);
        EXPECT_STREQ("kept", read.text.c_str());
    }
    // An array count that cannot fit: elements of at least 2 bytes each.
    Collections read;
    read.shorts.push_back(5);
    std::vector<uint8_t> bytes = {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x40, 1, 2};
    EXPECT_FALSE(ReadFromBuffer(read, FromBytes(bytes)));
    ASSERT_EQ(1u, read.shorts.size());
    EXPECT_EQ(5, read.shorts[0]);
}

TEST(BinaryTransfer, TypelessDataAndStreamingInfo)
{
    struct Case
    {
        std::vector<uint8_t> data;
        size_t expectedSize;
    };
    const Case cases[] = {{{}, 4}, {{7}, 8}, {{1, 2, 3, 4}, 8}, {{1, 2, 3, 4, 5}, 12}};
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> buffer(kMemSerialization);
        {
            MemoryCacheWriter sink(buffer);
            BinaryWriteTransfer write;
            write.SetupWrite(sink, kNoTransferFlags);
            int32_t size = static_cast<int32_t>(c.data.size());
            write.TransferTypeless(&size, "bytes");
            write.TransferTypelessData(c.data.size(), c.data.data());
            ASSERT_TRUE(write.CompleteWriting());
        }
        EXPECT_EQ(c.expectedSize, buffer.size());
        MemoryCacheReader source(buffer);
        BinaryReadTransfer read;
        read.SetupRead(kNoTransferFlags, kMemSerialization);
        read.GetCachedReader().InitRead(source, 0, buffer.size());
        int32_t size = -1;
        read.TransferTypeless(&size, "bytes");
        ASSERT_EQ(static_cast<int32_t>(c.data.size()), size);
        std::vector<uint8_t> data(c.data.size());
        read.TransferTypelessData(data.size(), data.data());
        EXPECT_EQ(c.data, data);
        // Zero bytes: the reader reads the count and neither reads nor aligns further.
        EXPECT_EQ(c.data.empty() ? 4u : c.expectedSize, read.GetCachedReader().GetPosition());
        EXPECT_FALSE(read.HasFailed());
    }

    StreamingInfo info;
    info.offset = 1024;
    info.size = 77;
    info.path = "archive:/CAB-1/CAB-1.resS";
    dynamic_array<uint8_t> buffer(kMemSerialization);
    {
        MemoryCacheWriter sink(buffer);
        BinaryWriteTransfer write;
        write.SetupWrite(sink, kNoTransferFlags);
        write.TransferStreamingInfo("m_StreamData", info);
        write.CompleteWriting();
    }
    EXPECT_EQ(4u + 4u + 4u + 28u, buffer.size());
    MemoryCacheReader source(buffer);
    BinaryReadTransfer read;
    read.SetupRead(kNoTransferFlags, kMemSerialization);
    read.GetCachedReader().InitRead(source, 0, buffer.size());
    StreamingInfo back;
    read.TransferStreamingInfo("m_StreamData", back);
    EXPECT_EQ(1024u, back.offset);
    EXPECT_EQ(77u, back.size);
    EXPECT_STREQ(info.path.c_str(), back.path.c_str());
}

TEST(MemoryCacheStream, ValuesCrossingBlockBoundariesRoundTrip)
{
    for (int count : {0, 31, 32, 33, 200})
    {
        SCOPED_TRACE(count);
        Many original;
        original.head = 0xBEEF;
        for (int i = 0; i < count; ++i)
            original.values.push_back(static_cast<int64_t>(0x0102030405060708ull * static_cast<uint64_t>(i + 1)));
        original.tail.assign(std::string(300, 'z').c_str());
        dynamic_array<uint8_t> bytes = WriteToBuffer(original);
        // The buffer ends exactly at the last byte written (the string's padding included),
        // not at a block boundary.
        EXPECT_EQ((2u + 8u * count + 4u + 300u + 3u) & ~size_t(3), bytes.size());
        Many read;
        read.values.resize(count);
        ASSERT_TRUE(ReadFromBuffer(read, bytes));
        EXPECT_EQ(0xBEEF, read.head);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(original.values[i], read.values[i]);
        EXPECT_EQ(300u, read.tail.size());
    }
}

TEST(MemoryCacheStream, BlocksAndReadsPastTheEnd)
{
    dynamic_array<uint8_t> buffer(kMemSerialization);
    for (int i = 0; i < 600; ++i)
        buffer.push_back(static_cast<uint8_t>(i));
    MemoryCacheReader source(buffer);
    EXPECT_EQ(256u, source.GetCacheSize());
    EXPECT_STREQ("MemoryStream", source.GetPathName().c_str());
    EXPECT_EQ(600u, source.GetFileLength());
    EXPECT_EQ(buffer.data(), source.GetAddressOfMemory());
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    source.LockCacheBlock(2, &start, &end);
    EXPECT_EQ(88, end - start);
    source.UnlockCacheBlock(2);
    source.LockCacheBlock(3, &start, &end);
    EXPECT_EQ(start, end);
    source.UnlockCacheBlock(3);

    TransferLogCapture log;
    {
        CachedReader reader;
        reader.InitRead(source, 250, 350);
        uint8_t bytes[10];
        reader.Read(bytes, 10); // crosses from block 0 into block 1
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(static_cast<uint8_t>(250 + i), bytes[i]);
        EXPECT_FALSE(reader.IsOutOfBounds());
        reader.SetPosition(596);
        uint32_t tail = 0xFFFFFFFFu;
        uint32_t pastEnd = 0xFFFFFFFFu;
        reader.Read(tail);
        EXPECT_EQ(0x57565554u, tail);
        EXPECT_FALSE(reader.IsOutOfBounds());
        EXPECT_TRUE(log.Messages().empty());
        // Past the end: zeros, the cursor stays, one message.
        reader.Read(pastEnd);
        EXPECT_EQ(0u, pastEnd);
        EXPECT_TRUE(reader.IsOutOfBounds());
        reader.SetPosition(300);
        reader.Read(tail);
        EXPECT_EQ(0u, tail);
        EXPECT_EQ(600u, reader.End());
        EXPECT_EQ(0, source.GetLockCount());
    }
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("The file 'MemoryStream' is corrupted! Remove it and launch kelvo again!\n[Position out of bounds!]", log.Messages()[0]);

    // The base versions of the block interfaces do not expose memory.
    struct NoMemory : CacheReaderBase
    {
        void DirectRead(void*, size_t, size_t) override {}
        void LockCacheBlock(size_t, uint8_t** s, uint8_t** e) override { *s = *e = nullptr; }
        void UnlockCacheBlock(size_t) override {}
        size_t GetCacheSize() const override { return 256; }
        core::string GetPathName() const override { return core::string("none"); }
        size_t GetFileLength() const override { return 0; }
    } none;
    EXPECT_EQ(nullptr, none.GetAddressOfMemory());
    EXPECT_TRUE(log.Contains("GetAddressOfMemory called on CacheReaderBase which does not support it"));
}

class BinaryObjectTests : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(InitializeRuntimeTypes()); }
};

TEST_F(BinaryObjectTests, WriteAndReadObjectsThroughBuffers)
{
    BinaryTestsObject* source = Make<BinaryTestsObject>();
    BinaryTestsObject* destination = Make<BinaryTestsObject>();
    source->number = 42;
    source->text = "ab";
    dynamic_array<uint8_t> buffer(kMemSerialization);
    buffer.push_back(99); // emptied first
    ASSERT_TRUE(WriteObjectToBuffer(*source, buffer, kNoTransferFlags));
    EXPECT_EQ(12u, buffer.size());
    ASSERT_TRUE(ReadObjectFromBuffer(*destination, buffer, kNoTransferFlags));
    EXPECT_EQ(42, destination->number);
    EXPECT_STREQ("ab", destination->text.c_str());

    // A longer buffer than needed is fine; a shorter one is reported after the read.
    buffer.push_back(1);
    buffer.push_back(2);
    EXPECT_TRUE(ReadObjectFromBuffer(*destination, buffer, kNoTransferFlags));
    TransferLogCapture log;
    buffer.resize(9);
    destination->number = 0;
    EXPECT_FALSE(ReadObjectFromBuffer(*destination, buffer, kNoTransferFlags));
    EXPECT_TRUE(log.Contains("Error while reading serialized data."));
    EXPECT_EQ(42, destination->number); // what was read is kept
    Object::DestroyAndFree(source);
    Object::DestroyAndFree(destination);
}

TEST_F(BinaryObjectTests, CopySerializedStateChecksTypes)
{
    BinaryTestsObject* source = Make<BinaryTestsObject>();
    BinaryTestsObject* destination = Make<BinaryTestsObject>();
    BinaryTestsOtherObject* other = Make<BinaryTestsOtherObject>();
    source->number = 7;
    source->text = "copied text";
    ASSERT_TRUE(CopySerializedState(*source, *destination));
    EXPECT_EQ(7, destination->number);
    EXPECT_STREQ("copied text", destination->text.c_str());
    EXPECT_EQ(1, destination->consistencyChecks);
    EXPECT_EQ(std::vector<int32_t>{0}, destination->afterLoadModes);

    TransferLogCapture log;
    other->value = 3.5f;
    EXPECT_FALSE(CopySerializedState(*source, *other));
    EXPECT_TRUE(log.Contains("Source and Destination Types do not match"));
    EXPECT_EQ(3.5f, other->value);
    Object::DestroyAndFree(source);
    Object::DestroyAndFree(destination);
    Object::DestroyAndFree(other);
}

TEST_F(BinaryObjectTests, CopySerializedStateKeepsTheDestinationsGameObject)
{
    KelvoTesting::GameObjectWorld world;
    GameObject& a = world.CreateGameObject("a");
    GameObject& b = world.CreateGameObject("b");
    BinaryTestsComponent& source = world.AddComponent<BinaryTestsComponent>(a);
    BinaryTestsComponent& destination = world.AddComponent<BinaryTestsComponent>(b);
    source.power = 9;
    ASSERT_TRUE(CopySerializedState(source, destination));
    EXPECT_EQ(9, destination.power);
    EXPECT_EQ(&b, destination.GetGameObjectPtr());
    EXPECT_EQ(&a, source.GetGameObjectPtr());

    // Between different classes nothing is copied and the link stays.
    BinaryTestsOtherComponent& other = world.AddComponent<BinaryTestsOtherComponent>(b);
    TransferLogCapture log;
    EXPECT_FALSE(CopySerializedState(source, other));
    EXPECT_TRUE(log.Contains("Source and Destination Types do not match"));
    EXPECT_EQ(&b, other.GetGameObjectPtr());
    world.DestroyGameObject(a);
    world.DestroyGameObject(b);
}
