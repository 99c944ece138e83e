#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Platform/ClassLibrary/List.h"
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/New.h"
#include "Runtime/Mono/ScriptSerializationCommands.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/Tests/ScriptAssetTestSupport.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SourceTree.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/MemoryCacheStream.h"
#include "serialize/TypeTreeTransfer.h"
#include "Runtime/Mono/Tests/ManagedFieldTestSupport.h"

using namespace FieldTransferTests;

KELVO_REFLECT_AS_IN(FieldTransferTests::StandInVector2, "FieldTests", "Vector2", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(x);
    KELVO_FIELD(y);
}
KELVO_REFLECT_AS_IN(FieldTransferTests::StandInMatrix, "FieldTests", "Matrix4x4", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_ENUM_IN(FieldTransferTests::ShortEnum, ScriptAssetTests::kScriptImage, {"Off", FieldTransferTests::ShortEnum::Off},
    {"On", FieldTransferTests::ShortEnum::On});
KELVO_REFLECT_AS_IN(FieldTransferTests::FieldSample, "FieldTests", "FieldSample", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(a);
    KELVO_FIELD(b);
    KELVO_FIELD(s);
    KELVO_FIELD(v);
    KELVO_FIELD(ints);
    KELVO_FIELD(bytes);
    KELVO_FIELD(shorts);
    KELVO_FIELD(strings);
    KELVO_FIELD(m);
}
KELVO_REFLECT_AS_IN(FieldTransferTests::FlagFields, "FieldTests", "FlagFields", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(byteValue);
    KELVO_FIELD(boolValue);
    KELVO_FIELD(charValue);
    KELVO_FIELD(small);
}
KELVO_REFLECT_AS_IN(FieldTransferTests::NoFields, "FieldTests", "NoFields", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(FieldTransferTests::CallbackInner, "FieldTests", "Inner", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(x);
    KELVO_FIELD(before).NotSerialized();
    KELVO_FIELD(after).NotSerialized();
    KELVO_METHOD(OnBeforeSerialize);
    KELVO_METHOD(OnAfterDeserialize);
    c.Interface<ScriptAssetTests::CoreSerializationCallbackReceiver>();
    c.Serializable();
}
KELVO_REFLECT_AS_IN(FieldTransferTests::Thrower, "FieldTests", "Thrower", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(x);
    KELVO_METHOD(OnBeforeSerialize);
    KELVO_METHOD(OnAfterDeserialize);
    c.Interface<ScriptAssetTests::CoreSerializationCallbackReceiver>();
    c.Serializable();
}
KELVO_REFLECT_AS_IN(FieldTransferTests::ThrowerHolder, "FieldTests", "ThrowerHolder", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(thrower);
    KELVO_FIELD(last);
}
KELVO_REFLECT_AS_IN(FieldTransferTests::Pair, "FieldTests", "Pair", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(first);
    KELVO_FIELD(second);
    c.Serializable();
}
KELVO_REFLECT_AS_IN(FieldTransferTests::StandInCurve, "FieldTests", "AnimationCurve", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(FieldTransferTests::StandInGradient, "FieldTests", "Gradient", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(FieldTransferTests::StandInRectOffset, "FieldTests", "RectOffset", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(FieldTransferTests::OffsetFields, "FieldTests", "OffsetFields", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(offset);
    KELVO_FIELD(offsets);
}
KELVO_REFLECT_AS_IN(FieldTransferTests::CurveFields, "FieldTests", "CurveFields", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(curve);
    KELVO_FIELD(gradient);
    KELVO_FIELD(curves);
    KELVO_FIELD(gradients);
    KELVO_FIELD(after);
}
KELVO_REFLECT_AS_IN(FieldTransferTests::ListsAndPairs, "FieldTests", "ListsAndPairs", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(list);
    KELVO_FIELD(before);
    KELVO_FIELD(pair);
    KELVO_FIELD(pairs);
    KELVO_FIELD(after);
}
KELVO_REFLECT_AS_IN(FieldTransferTests::CallbackOuter, "FieldTests", "CallbackOuter", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(inner);
    KELVO_FIELD(many);
    KELVO_FIELD(last);
}

namespace FieldTransferTests
{
std::vector<uint8_t> Fixture()
{
    std::ifstream file(KelvoTesting::SourceTreePath("Runtime/Mono/Tests/fixtures/managed_fields.bin"), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Ref<FieldSample> MakeSample()
{
    Ref<FieldSample> sample = managed::New<FieldSample>();
    sample->a = 1;
    sample->b = true;
    sample->s = managed::As<System::String>(Scripting::NewString("ab"));
    sample->v = {1.5f, -2.0f};
    sample->ints = managed::NewArray<int32_t>({1, 2, 3});
    sample->bytes = managed::NewArray<uint8_t>({7, 8, 9});
    sample->shorts = managed::NewArray<int16_t>({-1, 2, -3});
    sample->strings = managed::NewArray<Ref<System::String>>(2);
    sample->strings[0] = managed::As<System::String>(Scripting::NewString("ab"));
    sample->strings[1] = managed::As<System::String>(Scripting::NewString("c"));
    for (int i = 0; i < 16; ++i)
        sample->m.storage[i] = static_cast<float>(i);
    return sample;
}
}

TEST_F(ManagedFieldTransferTests, RegistryGrowsToTheCodeStored)
{
    ManagedFieldConverterTable table;
    ASSERT_EQ(nullptr, GetManagedFieldConverterTable(9));
    SetManagedFieldConverterTable(9, &table);
    EXPECT_LE(10u, GetManagedFieldConverterRegistrySize());
    EXPECT_EQ(nullptr, GetManagedFieldConverterTable(8));
    EXPECT_EQ(&table, GetManagedFieldConverterTable(9));
    EXPECT_EQ(nullptr, GetManagedFieldConverterTable(200));
    SetManagedFieldConverterTable(9, nullptr);
}

TEST_F(ManagedFieldTransferTests, StartUpRegistersTheBinaryTables)
{
    // The fixture replaced them; a new start-up list run registers the engine's own.
    RegisterManagedFieldConverterTables(GetManagedBuiltInClasses());
    ManagedFieldConverterTable* read = GetManagedFieldConverterTable(kTransferKindBinaryRead);
    ASSERT_NE(nullptr, read);
    EXPECT_TRUE(read->ownedByRegistry);
    EXPECT_NE(nullptr, GetManagedFieldConverterTable(kTransferKindBinaryWrite));
    EXPECT_EQ(GetCommonScriptingClasses().system_Int32, read->entries[0].klass);
    EXPECT_EQ(GetCommonScriptingClasses().system_Boolean, read->entries[1].klass);
    // Replacing a table the registry owns frees it.
    SetManagedFieldConverterTable(kTransferKindBinaryRead, &readTable);
    SetManagedFieldConverterTable(kTransferKindBinaryWrite, &writeTable);
}

TEST_F(ManagedFieldTransferTests, CommandsCarryTheEntrysMetaFlags)
{
    ManagedTransferCommandList list;
    bool reported = false;
    BuildCommandList(FlagFields::StaticClass(), kTransferKindBinaryRead, 0, list, reported);
    ASSERT_EQ(4u, list.commands.size());
    EXPECT_EQ(0u, list.commands[0].data.metaFlags) << "byte";
    EXPECT_EQ(kManagedBooleanMetaFlag, list.commands[1].data.metaFlags) << "bool";
    EXPECT_EQ(kManagedCharMetaFlag, list.commands[2].data.metaFlags) << "char";
    // Byte and Boolean share their functions; an Int16 enum uses the Int16 entry.
    EXPECT_EQ(list.commands[0].function, list.commands[1].function);
    ManagedCommandFunction int16Function = nullptr;
    for (const ManagedFieldConverter& entry : readTable.entries)
    {
        if (entry.klass == GetCommonScriptingClasses().system_Int16)
            int16Function = entry.fieldFunction;
    }
    ASSERT_NE(nullptr, int16Function);
    EXPECT_EQ(int16Function, list.commands[3].function);
}

TEST_F(ManagedFieldTransferTests, WrittenBytesMatchTheIndependentGenerator)
{
    const std::vector<uint8_t> expected = Fixture();
    ASSERT_EQ(144u, expected.size());
    EXPECT_EQ(expected, Write(MakeSample()));
    // The first four fields take exactly 24 bytes.
    std::vector<uint8_t> head(expected.begin(), expected.begin() + 24);
    EXPECT_EQ(1, head[0]);
    EXPECT_EQ(1, head[4]);
}

TEST_F(ManagedFieldTransferTests, ReadingTheGeneratorsBytesGivesTheValues)
{
    Ref<FieldSample> sample = managed::New<FieldSample>();
    ASSERT_TRUE(Read(sample, Fixture()));
    EXPECT_EQ(1, sample->a);
    EXPECT_TRUE(sample->b);
    EXPECT_EQ("ab", std::string(Scripting::ScriptingStringToCore(Ref<System::Object>(sample->s)).c_str()));
    EXPECT_EQ(1.5f, sample->v.x);
    EXPECT_EQ(-2.0f, sample->v.y);
    ASSERT_EQ(3, sample->ints->Length());
    EXPECT_EQ(3, sample->ints[2]);
    ASSERT_EQ(3, sample->bytes->Length());
    EXPECT_EQ(9, sample->bytes[2]);
    ASSERT_EQ(3, sample->shorts->Length());
    EXPECT_EQ(-3, sample->shorts[2]);
    EXPECT_EQ((std::vector<std::string>{"ab", "c"}), Strings(sample->strings));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<float>(i), sample->m.storage[i]) << i;
}

TEST_F(ManagedFieldTransferTests, ArraysKeepTheirObjectOnlyWhenTheLengthMatches)
{
    const std::vector<uint8_t> bytes = Write(MakeSample());
    Ref<FieldSample> target = managed::New<FieldSample>();
    Ref<managed::Array<int32_t>> same = managed::NewArray<int32_t>({0, 0, 0});
    Ref<managed::Array<uint8_t>> other = managed::NewArray<uint8_t>({0});
    target->ints = same;
    target->bytes = other;
    ASSERT_TRUE(Read(target, bytes));
    EXPECT_EQ(same.Get(), target->ints.Get());
    EXPECT_EQ(2, same[1]);
    EXPECT_NE(other.Get(), target->bytes.Get());
    EXPECT_EQ(3, target->bytes->Length());
}

TEST_F(ManagedFieldTransferTests, NullValuesWriteEmptyAndStayNull)
{
    Ref<FieldSample> empty = managed::New<FieldSample>();
    const std::vector<uint8_t> bytes = Write(empty);
    EXPECT_TRUE(empty->s.IsNull());
    EXPECT_TRUE(empty->ints.IsNull());
    EXPECT_TRUE(empty->strings.IsNull());
    // A null string or array reads back empty, never null.
    Ref<FieldSample> back = managed::New<FieldSample>();
    ASSERT_TRUE(Read(back, bytes));
    ASSERT_FALSE(back->s.IsNull());
    EXPECT_EQ(0, SR::StringGetLength(Ref<System::Object>(back->s)));
    ASSERT_FALSE(back->ints.IsNull());
    EXPECT_EQ(0, back->ints->Length());
    ASSERT_FALSE(back->strings.IsNull());
    EXPECT_EQ(0, back->strings->Length());
}

TEST_F(ManagedFieldTransferTests, WriteThenReadIsEqual)
{
    Ref<FieldSample> back = managed::New<FieldSample>();
    ASSERT_TRUE(Read(back, Write(MakeSample())));
    EXPECT_EQ(Write(MakeSample()), Write(back));
}

TEST_F(ManagedFieldTransferTests, AClassWithoutFieldsWritesNothingAndANullInstanceIsRefused)
{
    EXPECT_TRUE(Write(managed::New<NoFields>()).empty());
    EXPECT_TRUE(Write(Ref<FieldSample>()).empty());
    EXPECT_TRUE(Read(Ref<FieldSample>(), Fixture()));
}

// A damaged count used to size a new script array unchecked.
TEST_F(ManagedFieldTransferTests, DamagedCountsLeaveTheFieldAsItWas)
{
    struct Case
    {
        const char* name;
        int32_t count;
    };
    for (const Case& c : {Case{"negative", -1}, Case{"past the end", 1000000}})
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = Fixture();
        std::memcpy(&bytes[24], &c.count, sizeof(c.count)); // the count of ints
        Ref<FieldSample> target = managed::New<FieldSample>();
        Ref<managed::Array<int32_t>> kept = managed::NewArray<int32_t>({5});
        target->ints = kept;
        EXPECT_FALSE(Read(target, bytes));
        EXPECT_EQ(kept.Get(), target->ints.Get());
        EXPECT_EQ(5, kept[0]);
        EXPECT_EQ(1, target->a);
    }
}

TEST_F(ManagedFieldTransferTests, NestedObjectsAreMadeAndTheRunGoesOnAfterThem)
{
    Ref<CallbackOuter> outer = managed::New<CallbackOuter>();
    outer->many = managed::NewArray<Ref<CallbackInner>>(2);
    outer->last = 42;
    const std::vector<uint8_t> bytes = Write(outer);
    // Writing makes the missing nested objects and keeps them.
    ASSERT_FALSE(outer->inner.IsNull());
    ASSERT_FALSE(outer->many[0].Get().IsNull());
    EXPECT_EQ(1, outer->inner->before);
    EXPECT_EQ(0, outer->inner->after);
    // inner.x, the count 2, two x values, last.
    ASSERT_EQ(20u, bytes.size());
    int32_t last = 0;
    std::memcpy(&last, &bytes[16], sizeof(last));
    EXPECT_EQ(42, last);

    Ref<CallbackOuter> back = managed::New<CallbackOuter>();
    ASSERT_TRUE(Read(back, bytes));
    ASSERT_FALSE(back->inner.IsNull());
    EXPECT_EQ(1, back->inner->after);
    EXPECT_EQ(0, back->inner->before);
    ASSERT_EQ(2, back->many->Length());
    EXPECT_EQ(1, back->many[1].Get()->after);
    EXPECT_EQ(42, back->last);

    // No callbacks when the transfer asks for none.
    Ref<CallbackOuter> quiet = managed::New<CallbackOuter>();
    ASSERT_TRUE(Read(quiet, bytes, kDontInvokeScriptCallbacks));
    EXPECT_EQ(0, quiet->inner->after);
    Write(quiet, kDontInvokeScriptCallbacks);
    EXPECT_EQ(0, quiet->inner->before);
}

TEST_F(ManagedFieldTransferTests, ListsAndInlineStructs)
{
    Ref<ListsAndPairs> source = managed::New<ListsAndPairs>();
    // A null list writes the count 0 and stays null.
    source->before = 7;
    source->pair = {1, 2};
    source->pairs = managed::NewArray<Pair>(2);
    source->pairs[0] = {3, 4};
    source->pairs[1] = {5, 6};
    source->after = 9;
    const std::vector<uint8_t> bytes = Write(source);
    EXPECT_TRUE(source->list.IsNull());
    const std::vector<int32_t> expected = {0, 7, 1, 2, 2, 3, 4, 5, 6, 9};
    ASSERT_EQ(expected.size() * 4, bytes.size());
    std::vector<int32_t> words(expected.size());
    std::memcpy(words.data(), bytes.data(), bytes.size());
    EXPECT_EQ(expected, words);

    // A null list reads back as a new empty list; the structs land inline.
    Ref<ListsAndPairs> back = managed::New<ListsAndPairs>();
    ASSERT_TRUE(Read(back, bytes));
    ASSERT_FALSE(back->list.IsNull());
    EXPECT_EQ(0, back->list->get_Count());
    EXPECT_EQ(2, back->pair.second);
    ASSERT_EQ(2, back->pairs->Length());
    EXPECT_EQ(5, back->pairs[1].first);
    EXPECT_EQ(9, back->after);

    // A list with items writes its count and elements, and reads back into another list.
    source->list = managed::New<System::Collections::Generic::List<int32_t>>();
    source->list->Add(11);
    source->list->Add(12);
    ASSERT_TRUE(Read(back, Write(source)));
    ASSERT_EQ(2, back->list->get_Count());
    EXPECT_EQ(12, back->list->get_Item(1));
}

// Damaged script data: counts, lengths and truncations from a fixed seed never crash a read
// or size an array past the stream.
TEST_F(ManagedFieldTransferTests, DamagedStreamsReadWithoutHarm)
{
    const std::vector<uint8_t> good = Fixture();
    uint32_t state = 0x2545F491u;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int round = 0; round < 400; ++round)
    {
        std::vector<uint8_t> bytes = good;
        const int flips = 1 + static_cast<int>(next() % 4);
        for (int i = 0; i < flips; ++i)
            bytes[next() % bytes.size()] = static_cast<uint8_t>(next());
        if (next() % 3 == 0)
            bytes.resize(next() % bytes.size());
        Ref<FieldSample> target = managed::New<FieldSample>();
        Read(target, bytes);
        for (const Ref<System::Object>& array : {Ref<System::Object>(target->ints), Ref<System::Object>(target->bytes),
                 Ref<System::Object>(target->shorts), Ref<System::Object>(target->strings)})
        {
            if (!array.IsNull())
                EXPECT_LE(SR::ArrayGetLength(array), static_cast<int32_t>(bytes.size())) << "round " << round;
        }
    }
}

TEST_F(ManagedFieldTransferTests, TypeTreesDescribeTheStreamForm)
{
    TypeTree tree;
    TypeTreeTransfer transfer(tree, kNoTransferFlags);
    transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferMetaFlags);
    Ref<FieldSample> sample = managed::New<FieldSample>();
    TransferManagedFields(transfer, sample, FieldSample::StaticClass(), nullptr);
    transfer.EndTransfer();
    TypeTreeIterator root = tree.Root();
    ASSERT_FALSE(root.IsNull());

    const NodeCase cases[] = {
        {"a", "int", 4, 0, kAlignBytesFlag},
        {"b", "UInt8", 1, kManagedBooleanMetaFlag | kAlignBytesFlag, 0},
        {"s", "string", -1, 0, 0},
        {"s.Array", "Array", -1, kAlignBytesFlag, 0},
        {"v", "Vector2f", 8, kTransferAsCompactValue, 0},
        {"v.y", "float", 4, kTransferAsCompactValue, 0},
        {"ints", "vector", -1, 0, kAlignBytesFlag},
        {"ints.Array", "Array", -1, kAlignBytesFlag, 0},
        {"ints.Array.data", "int", 4, 0, 0},
        {"bytes", "vector", -1, kAlignBytesFlag, 0},
        {"bytes.Array", "Array", -1, kAlignBytesFlag, 0},
        {"bytes.Array.data", "UInt8", 1, 0, kAlignBytesFlag},
        {"strings.Array.data", "string", -1, 0, 0},
        {"m", "Matrix4x4f", 64, 0, 0},
    };
    ExpectNodes(root, cases);
    // Matrix leaves run row by row.
    std::vector<std::string> names;
    for (TypeTreeIterator leaf = root.FindByPath("m").Children(); !leaf.IsNull(); leaf = leaf.Next())
        names.push_back(leaf.Name());
    ASSERT_EQ(16u, names.size());
    EXPECT_EQ((std::vector<std::string>{"e00", "e01", "e02", "e03", "e10"}), std::vector<std::string>(names.begin(), names.begin() + 5));

    // A nested class: a node of its class name; an array of them: the class name, "Array", "data".
    TypeTree outerTree;
    TypeTreeTransfer outerTransfer(outerTree, kNoTransferFlags);
    outerTransfer.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferMetaFlags);
    Ref<CallbackOuter> outer = managed::New<CallbackOuter>();
    TransferManagedFields(outerTransfer, outer, CallbackOuter::StaticClass(), nullptr);
    outerTransfer.EndTransfer();
    EXPECT_STREQ("Inner", outerTree.Root().FindByPath("inner").Type());
    EXPECT_STREQ("int", outerTree.Root().FindByPath("inner.x").Type());
    EXPECT_STREQ("Inner", outerTree.Root().FindByPath("many").Type());
    EXPECT_STREQ("Inner", outerTree.Root().FindByPath("many.Array.data").Type());
    EXPECT_STREQ("int", outerTree.Root().FindByPath("many.Array.data.x").Type());
    // Building the tree leaves a new instance in the null nested field, and calls no callback.
    ASSERT_FALSE(outer->inner.IsNull());
    EXPECT_EQ(0, outer->inner->before);
}

TEST_F(ManagedFieldTransferTests, ThrowingCallbacksAreLoggedAndTheRunGoesOn)
{
    LogCapture capture;
    Ref<ThrowerHolder> holder = managed::New<ThrowerHolder>();
    holder->last = 5;
    const std::vector<uint8_t> bytes = Write(holder);
    ASSERT_EQ(8u, bytes.size());
    EXPECT_TRUE(capture.Contains("before failed"));
    EXPECT_FALSE(capture.Contains("after failed"));
    Ref<ThrowerHolder> back = managed::New<ThrowerHolder>();
    ASSERT_TRUE(Read(back, bytes));
    EXPECT_TRUE(capture.Contains("after failed"));
    EXPECT_EQ(5, back->last);
}

TEST_F(ManagedFieldTransferTests, CharactersAndBooleansAreMarkedInTypeTrees)
{
    TypeTree tree;
    TypeTreeTransfer transfer(tree, kNoTransferFlags);
    transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferMetaFlags);
    TransferManagedFields(transfer, managed::New<FlagFields>(), FlagFields::StaticClass(), nullptr);
    transfer.EndTransfer();
    const TypeTreeNode& charNode = tree.Root().FindByPath("charValue").GetNode();
    EXPECT_STREQ("UInt16", tree.Root().FindByPath("charValue").Type());
    EXPECT_EQ(2, charNode.m_ByteSize);
    EXPECT_EQ(kManagedCharMetaFlag | kAlignBytesFlag, charNode.m_MetaFlag & (kManagedCharMetaFlag | kAlignBytesFlag));
    EXPECT_EQ(kManagedBooleanMetaFlag, tree.Root().FindByPath("boolValue").GetNode().m_MetaFlag & kManagedBooleanMetaFlag);
    EXPECT_EQ(0u, tree.Root().FindByPath("byteValue").GetNode().m_MetaFlag & kManagedBooleanMetaFlag);
    EXPECT_STREQ("SInt16", tree.Root().FindByPath("small").Type());
}

namespace FieldTransferTests
{
AnimationCurve TwoKeyCurve()
{
    AnimationCurve curve;
    Keyframe first(0.0f, 1.0f);
    first.weightedMode = kKeyWeightedOut;
    first.outWeight = 0.25f;
    curve.AddKey(first);
    curve.AddKey(Keyframe(2.0f, -3.0f));
    curve.SetPreInfinityInternal(kCurveInfinityClamp);
    curve.SetPostInfinityInternal(kCurveInfinityRepeat);
    curve.SetRotationOrder(2);
    return curve;
}

Gradient ThreeKeyGradient()
{
    Gradient gradient;
    const GradientColorKey keys[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    gradient.SetColorKeys(keys, 3);
    gradient.SetMode(1);
    return gradient;
}

template<class T>
T Value(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}
}

TEST_F(ManagedFieldTransferTests, ClassBackedValuesOwnTheNativeValueThroughTheirFirstField)
{
    Ref<StandInCurve> curve = managed::New<StandInCurve>();
    EXPECT_EQ(curve->native, ManagedOwnedNativeValue(curve.Get()));
    EXPECT_EQ(nullptr, ManagedOwnedNativeValue(nullptr));
}

TEST_F(ManagedFieldTransferTests, CurveAndGradientFieldsHaveTheirStreamForm)
{
    Ref<CurveFields> source = managed::New<CurveFields>();
    source->curve = managed::New<StandInCurve>();
    *source->curve->native = TwoKeyCurve();
    source->gradient = managed::New<StandInGradient>();
    *source->gradient->native = ThreeKeyGradient();
    source->curves = managed::NewArray<Ref<StandInCurve>>(0);
    source->gradients = managed::NewArray<Ref<StandInGradient>>(0);
    source->after = 42;
    const std::vector<uint8_t> bytes = Write(source);
    // Curve: count, two 28-byte keys, the two infinity modes and the rotation order.
    const size_t curveBytes = 4 + 2 * 28 + 12;
    // Gradient: eight colours, sixteen times, the mode, two counts and padding.
    const size_t gradientBytes = 8 * 16 + 16 * 2 + 4 + 2 + 2;
    ASSERT_EQ(curveBytes + gradientBytes + 4 + 4 + 4, bytes.size());
    EXPECT_EQ(2, Value<int32_t>(bytes, 0));
    EXPECT_EQ(1.0f, Value<float>(bytes, 4 + 4));
    EXPECT_EQ(kKeyWeightedOut, Value<int32_t>(bytes, 4 + 16));
    EXPECT_EQ(0.25f, Value<float>(bytes, 4 + 24));
    EXPECT_EQ(2.0f, Value<float>(bytes, 4 + 28));
    EXPECT_EQ(kCurveInfinityClamp, Value<int32_t>(bytes, 60));
    EXPECT_EQ(kCurveInfinityRepeat, Value<int32_t>(bytes, 64));
    EXPECT_EQ(2, Value<int32_t>(bytes, 68));
    EXPECT_EQ(1.0f, Value<float>(bytes, curveBytes));      // key0: red
    EXPECT_EQ(1, Value<int32_t>(bytes, curveBytes + 160)); // mode
    EXPECT_EQ(3, bytes[curveBytes + 164]);                 // colour keys
    EXPECT_EQ(42, Value<int32_t>(bytes, bytes.size() - 4));
}

TEST_F(ManagedFieldTransferTests, AnAnimationCurveFieldKeepsItsObjectKeysReplaced)
{
    Ref<CurveFields> source = managed::New<CurveFields>();
    source->curve = managed::New<StandInCurve>();
    *source->curve->native = TwoKeyCurve();
    source->gradient = managed::New<StandInGradient>();
    *source->gradient->native = ThreeKeyGradient();
    source->curves = managed::NewArray<Ref<StandInCurve>>(2);
    source->curves[1] = managed::New<StandInCurve>();
    *source->curves[1]->native = TwoKeyCurve();
    source->gradients = managed::NewArray<Ref<StandInGradient>>(1);
    source->gradients[0] = managed::New<StandInGradient>();
    *source->gradients[0]->native = ThreeKeyGradient();
    const std::vector<uint8_t> bytes = Write(source);

    Ref<CurveFields> target = managed::New<CurveFields>();
    Ref<StandInCurve> kept = managed::New<StandInCurve>();
    AnimationCurve* keptNative = kept->native;
    // A cached evaluation of the old keys must not survive the read.
    EXPECT_EQ(7.0f, keptNative->Evaluate(0.5f));
    target->curve = kept;
    Ref<managed::Array<Ref<StandInCurve>>> curves = managed::NewArray<Ref<StandInCurve>>(2);
    Ref<StandInCurve> keptElement = managed::New<StandInCurve>();
    curves[0] = keptElement;
    target->curves = curves;
    ASSERT_TRUE(Read(target, bytes));

    EXPECT_EQ(kept.Get(), target->curve.Get());
    EXPECT_EQ(keptNative, target->curve->native);
    const AnimationCurve expected = TwoKeyCurve();
    ASSERT_EQ(2, keptNative->GetKeyCount());
    EXPECT_TRUE(expected.GetKey(0) == keptNative->GetKey(0));
    EXPECT_TRUE(expected.GetKey(1) == keptNative->GetKey(1));
    EXPECT_EQ(kCurveInfinityClamp, keptNative->GetPreInfinityInternal());
    EXPECT_EQ(kCurveInfinityRepeat, keptNative->GetPostInfinityInternal());
    EXPECT_EQ(2, keptNative->GetRotationOrder());
    AnimationCurve fresh = TwoKeyCurve();
    EXPECT_EQ(fresh.Evaluate(0.5f), keptNative->Evaluate(0.5f));

    // The null gradient field gets a new object holding the value read.
    ASSERT_FALSE(target->gradient.IsNull());
    EXPECT_EQ(3, target->gradient->native->GetNumColorKeys());
    EXPECT_EQ(1, target->gradient->native->GetMode());

    // Array elements: an existing object is reused, a null one made; the array of the same
    // length is kept. The null source element was written as an empty curve.
    EXPECT_EQ(curves.Get(), target->curves.Get());
    EXPECT_EQ(keptElement.Get(), target->curves[0].Get().Get());
    EXPECT_EQ(0, target->curves[0]->native->GetKeyCount());
    ASSERT_FALSE(target->curves[1].Get().IsNull());
    EXPECT_EQ(2, target->curves[1]->native->GetKeyCount());
    ASSERT_EQ(1, target->gradients->Length());
    EXPECT_EQ(3, target->gradients[0]->native->GetNumColorKeys());
    EXPECT_EQ(Write(source), Write(target));
}

TEST_F(ManagedFieldTransferTests, ANullAnimationCurveWritesANewObjectsCurveAndStaysNull)
{
    Ref<CurveFields> empty = managed::New<CurveFields>();
    const std::vector<uint8_t> bytes = Write(empty);
    EXPECT_TRUE(empty->curve.IsNull());
    EXPECT_TRUE(empty->gradient.IsNull());
    // The new object's one key, not an empty curve.
    EXPECT_EQ(1, Value<int32_t>(bytes, 0));
    EXPECT_EQ(0.5f, Value<float>(bytes, 4));
    EXPECT_EQ(7.0f, Value<float>(bytes, 8));
    // The new object's gradient is the default one.
    Ref<CurveFields> withDefaults = managed::New<CurveFields>();
    withDefaults->curve = managed::New<StandInCurve>();
    withDefaults->gradient = managed::New<StandInGradient>();
    EXPECT_EQ(bytes, Write(withDefaults));
}

TEST_F(ManagedFieldTransferTests, NullGradientElementsWriteTheDefaultAndTheArrayIsUnchanged)
{
    Ref<CurveFields> holder = managed::New<CurveFields>();
    holder->gradients = managed::NewArray<Ref<StandInGradient>>(2);
    holder->gradients[1] = managed::New<StandInGradient>();
    const std::vector<uint8_t> bytes = Write(holder);
    EXPECT_TRUE(holder->gradients[0].Get().IsNull());
    Ref<CurveFields> filled = managed::New<CurveFields>();
    filled->gradients = managed::NewArray<Ref<StandInGradient>>(2);
    filled->gradients[0] = managed::New<StandInGradient>();
    filled->gradients[1] = managed::New<StandInGradient>();
    // The null curve and gradient fields write a new object's value either way.
    EXPECT_EQ(bytes, Write(filled));
}

TEST_F(ManagedFieldTransferTests, CurveAndGradientTypeTreesDescribeTheStreamForm)
{
    TypeTree tree;
    TypeTreeTransfer transfer(tree, kNoTransferFlags);
    transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferMetaFlags);
    TransferManagedFields(transfer, managed::New<CurveFields>(), CurveFields::StaticClass(), nullptr);
    transfer.EndTransfer();
    TypeTreeIterator root = tree.Root();
    ASSERT_FALSE(root.IsNull());
    const NodeCase cases[] = {
        {"curve", "AnimationCurve", -1, 0, kAlignBytesFlag},
        {"curve.m_Curve", "vector", -1, kHideInEditorMask, 0},
        {"curve.m_Curve.Array", "Array", -1, kAlignBytesFlag, 0},
        {"curve.m_Curve.Array.data", "Keyframe", 28, 0, 0},
        {"curve.m_Curve.Array.data.weightedMode", "int", 4, 0, 0},
        {"curve.m_PreInfinity", "int", 4, kHideInEditorMask, 0},
        {"curve.m_RotationOrder", "int", 4, kHideInEditorMask, 0},
        // Fixed-size content: the byte size leaves out the closing padding.
        {"gradient", "Gradient", 166, 0, 0},
        {"gradient.key7", "ColorRGBA", 16, kHideInEditorMask, 0},
        {"gradient.ctime0", "UInt16", 2, kHideInEditorMask, 0},
        {"gradient.atime7", "UInt16", 2, kHideInEditorMask, 0},
        {"gradient.m_Mode", "int", 4, kHideInEditorMask, 0},
        {"gradient.m_NumAlphaKeys", "UInt8", 1, kHideInEditorMask | kAlignBytesFlag, 0},
        {"curves", "vector", -1, 0, kAlignBytesFlag},
        {"curves.Array", "Array", -1, kAlignBytesFlag, 0},
        {"curves.Array.data", "AnimationCurve", -1, 0, 0},
        {"gradients.Array.data", "Gradient", 166, 0, 0},
    };
    ExpectNodes(root, cases);
    EXPECT_EQ(2, root.FindByPath("curve").GetNode().m_Version);
    EXPECT_EQ(2, root.FindByPath("gradient").GetNode().m_Version);
}

TEST_F(ManagedFieldTransferTests, RectOffsetsAreFourIntsAndKeepTheirObject)
{
    Ref<OffsetFields> source = managed::New<OffsetFields>();
    source->offset = managed::New<StandInRectOffset>();
    *source->offset->native = {1, -2, 3, 4};
    source->offsets = managed::NewArray<Ref<StandInRectOffset>>(2);
    source->offsets[1] = managed::New<StandInRectOffset>();
    *source->offsets[1]->native = {5, 6, 7, 8};
    const std::vector<uint8_t> bytes = Write(source);
    // The field, then the count and the elements back to back, a null one as zeros.
    const std::vector<int32_t> expected = {1, -2, 3, 4, 2, 0, 0, 0, 0, 5, 6, 7, 8};
    ASSERT_EQ(expected.size() * 4, bytes.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], Value<int32_t>(bytes, i * 4)) << i;

    Ref<OffsetFields> target = managed::New<OffsetFields>();
    Ref<StandInRectOffset> kept = managed::New<StandInRectOffset>();
    target->offset = kept;
    ASSERT_TRUE(Read(target, bytes));
    EXPECT_EQ(kept.Get(), target->offset.Get());
    EXPECT_TRUE((RectOffset{1, -2, 3, 4}) == *kept->native);
    ASSERT_EQ(2, target->offsets->Length());
    EXPECT_TRUE((RectOffset{}) == *target->offsets[0]->native);
    EXPECT_TRUE((RectOffset{5, 6, 7, 8}) == *target->offsets[1]->native);

    TypeTree tree;
    TypeTreeTransfer transfer(tree, kNoTransferFlags);
    transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferMetaFlags);
    TransferManagedFields(transfer, source, OffsetFields::StaticClass(), nullptr);
    transfer.EndTransfer();
    TypeTreeIterator offset = tree.Root().FindByPath("offset");
    ASSERT_FALSE(offset.IsNull());
    EXPECT_STREQ("RectOffset", offset.Type());
    std::vector<std::string> names;
    for (TypeTreeIterator leaf = offset.Children(); !leaf.IsNull(); leaf = leaf.Next())
    {
        EXPECT_STREQ("int", leaf.Type());
        names.push_back(leaf.Name());
    }
    EXPECT_EQ((std::vector<std::string>{"m_Left", "m_Right", "m_Top", "m_Bottom"}), names);
    EXPECT_STREQ("RectOffset", tree.Root().FindByPath("offsets.Array.data").Type());
}

TEST_F(ManagedFieldTransferTests, ADamagedCurveLeavesTheFieldsValueAsItWas)
{
    Ref<CurveFields> source = managed::New<CurveFields>();
    source->curve = managed::New<StandInCurve>();
    *source->curve->native = TwoKeyCurve();
    struct Case
    {
        const char* name;
        size_t keep;      // bytes of the written stream kept
        int32_t keyCount; // replaces the stored key count when not 0
    };
    const Case cases[] = {
        {"key count beyond the data", SIZE_MAX, 0x7fffffff},
        {"negative key count", SIZE_MAX, -1},
        {"stream ends inside the second key", 4 + 28 + 10, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = Write(source);
        if (c.keyCount != 0)
            std::memcpy(bytes.data(), &c.keyCount, sizeof(c.keyCount));
        if (c.keep < bytes.size())
            bytes.resize(c.keep);
        Ref<CurveFields> target = managed::New<CurveFields>();
        Ref<StandInCurve> kept = managed::New<StandInCurve>();
        target->curve = kept;
        EXPECT_FALSE(Read(target, bytes));
        EXPECT_EQ(kept.Get(), target->curve.Get());
        ASSERT_EQ(1, kept->native->GetKeyCount());
        EXPECT_EQ(7.0f, kept->native->GetKey(0).value);
    }
}

TEST_F(ManagedFieldTransferTests, ADamagedCurveArrayLeavesTheArrayAsItWas)
{
    Ref<CurveFields> source = managed::New<CurveFields>();
    source->curves = managed::NewArray<Ref<StandInCurve>>(2);
    source->curves[0] = managed::New<StandInCurve>();
    source->curves[1] = managed::New<StandInCurve>();
    *source->curves[1]->native = TwoKeyCurve();
    std::vector<uint8_t> bytes = Write(source);
    // The null curve and gradient fields come first (one key; the default gradient), then the
    // array count and the first element; cut inside the second element.
    const size_t arrayStart = (4 + 28 + 12) + 168;
    bytes.resize(arrayStart + 4 + (4 + 28 + 12) + 20);
    Ref<CurveFields> target = managed::New<CurveFields>();
    Ref<managed::Array<Ref<StandInCurve>>> curves = managed::NewArray<Ref<StandInCurve>>(1);
    target->curves = curves;
    EXPECT_FALSE(Read(target, bytes));
    EXPECT_EQ(curves.Get(), target->curves.Get());
    EXPECT_TRUE(curves[0].Get().IsNull());
}
