// Script fields read through a stored type tree of an older layout, and their references
// remapped. The stored trees and data are those the type-tree and binary-write kinds give for
// classes standing for the older layouts.

#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Mono/Tests/ManagedFieldTestSupport.h"
#include "serialize/ConversionTable.h"

namespace SafeReadTests
{
using namespace FieldTransferTests;
using StyleFieldTests::StandInGUIStyle;
using StyleFieldTests::TestIMGUI;

struct StandInVector3
{
    KELVO_STRUCT(StandInVector3)
    float x = 0;
    float y = 0;
    float z = 0;
};

// An offset of an older build without "m_Top".
class OldOffset : public System::Object
{
    KELVO_CLASS(OldOffset, System::Object)
public:
    int32_t m_Left = 0;
    int32_t m_Right = 0;
    int32_t m_Bottom = 0;
};

// The older layout and the current one of the same script.
class OldLayout : public System::Object
{
    KELVO_CLASS(OldLayout, System::Object)
public:
    int32_t f = 0;
    StandInVector2 v;
    Ref<OldOffset> offset;
    Ref<managed::Array<int32_t>> emptied;
    Ref<managed::Array<Ref<StandInGUIStyle>>> styles;
};
class NewLayout : public System::Object
{
    KELVO_CLASS(NewLayout, System::Object)
public:
    float f = 0;
    StandInVector3 v;
    Ref<StandInRectOffset> offset;
    Ref<managed::Array<int32_t>> emptied;
    Ref<managed::Array<int32_t>> kept;
    Ref<managed::Array<Ref<StandInGUIStyle>>> styles;
    Ref<CallbackInner> inner;
};

class WideValue : public System::Object
{
    KELVO_CLASS(WideValue, System::Object)
public:
    int64_t big = 0;
};
class IntArray : public System::Object
{
    KELVO_CLASS(IntArray, System::Object)
public:
    Ref<managed::Array<int32_t>> values;
};
// A fixed buffer of eight ints, as the script compiler lays it out, and its holder.
struct EightInts
{
    KELVO_STRUCT(EightInts)
    int32_t e[8] = {};
};
class BufferHolder : public System::Object
{
    KELVO_CLASS(BufferHolder, System::Object)
public:
    EightInts values;
};
class InnerHolder : public System::Object
{
    KELVO_CLASS(InnerHolder, System::Object)
public:
    Ref<CallbackInner> inner;
};

// Remapping.
class PlainFields : public System::Object
{
    KELVO_CLASS(PlainFields, System::Object)
public:
    int32_t a = 0;
    Ref<System::String> s;
    StandInVector3 v;
    Ref<StandInCurve> curve;
};
class StyleAndCallbacks : public System::Object, public ScriptAssetTests::CoreSerializationCallbackReceiver
{
    KELVO_CLASS(StyleAndCallbacks, System::Object)
public:
    Ref<StandInGUIStyle> style;
    int32_t before = 0;
    int32_t after = 0;
    void OnBeforeSerialize() override { ++before; }
    void OnAfterDeserialize() override { ++after; }
};

// Records every id and the meta flags and stack depth it came with; answers id + 100.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    explicit RecordingFunctor(const RemapReferencesTransfer* transfer = nullptr) : m_Transfer(transfer) {}
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags metaFlags) override
    {
        ids.push_back(oldInstanceID);
        flags.push_back(metaFlags);
        depths.push_back(m_Transfer != nullptr ? m_Transfer->GetMetaFlagDepth() : 0);
        return oldInstanceID + 100;
    }
    std::vector<int32_t> ids;
    std::vector<uint32_t> flags;
    std::vector<size_t> depths;

private:
    const RemapReferencesTransfer* m_Transfer;
};
}

KELVO_REFLECT_AS_IN(SafeReadTests::StandInVector3, "SafeTests", "Vector3", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(x);
    KELVO_FIELD(y);
    KELVO_FIELD(z);
}
KELVO_REFLECT_AS_IN(SafeReadTests::OldOffset, "SafeTests", "OldOffset", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(m_Left);
    KELVO_FIELD(m_Right);
    KELVO_FIELD(m_Bottom);
    c.Serializable();
}
KELVO_REFLECT_AS_IN(SafeReadTests::OldLayout, "SafeTests", "OldLayout", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(f);
    KELVO_FIELD(v);
    KELVO_FIELD(offset);
    KELVO_FIELD(emptied);
    KELVO_FIELD(styles);
}
KELVO_REFLECT_AS_IN(SafeReadTests::NewLayout, "SafeTests", "NewLayout", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(f);
    KELVO_FIELD(v);
    KELVO_FIELD(offset);
    KELVO_FIELD(emptied);
    KELVO_FIELD(kept);
    KELVO_FIELD(styles);
    KELVO_FIELD(inner);
}
KELVO_REFLECT_AS_IN(SafeReadTests::WideValue, "SafeTests", "WideValue", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(big);
}
KELVO_REFLECT_AS_IN(SafeReadTests::IntArray, "SafeTests", "IntArray", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(values);
}
KELVO_REFLECT_AS_IN(SafeReadTests::EightInts, "SafeTests", "EightInts", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(SafeReadTests::BufferHolder, "SafeTests", "BufferHolder", ScriptAssetTests::kScriptImage) {}
KELVO_REFLECT_AS_IN(SafeReadTests::InnerHolder, "SafeTests", "InnerHolder", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(inner);
}
KELVO_REFLECT_AS_IN(SafeReadTests::PlainFields, "SafeTests", "PlainFields", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(a);
    KELVO_FIELD(s);
    KELVO_FIELD(v);
    KELVO_FIELD(curve);
}
KELVO_REFLECT_AS_IN(SafeReadTests::StyleAndCallbacks, "SafeTests", "StyleAndCallbacks", ScriptAssetTests::kScriptImage)
{
    KELVO_FIELD(style);
    KELVO_FIELD(before).NotSerialized();
    KELVO_FIELD(after).NotSerialized();
    KELVO_METHOD(OnBeforeSerialize);
    KELVO_METHOD(OnAfterDeserialize);
    c.Interface<ScriptAssetTests::CoreSerializationCallbackReceiver>();
}

using namespace SafeReadTests;

class ManagedFieldSafeReadTests : public ManagedFieldTransferTests
{
protected:
    void SetUp() override
    {
        SetIIMGUI(&imgui);
        ManagedFieldTransferTests::SetUp();
        RegisterBasicTypeConversions();
        // The tables again, with the three-vector stand-in.
        ManagedBuiltInClasses classes = GetManagedBuiltInClasses();
        classes.classes[kManagedFieldVector2] = StandInVector2::StaticClass();
        classes.classes[kManagedFieldVector3] = StandInVector3::StaticClass();
        classes.classes[kManagedFieldRectOffset] = StandInRectOffset::StaticClass();
        classes.classes[kManagedFieldAnimationCurve] = StandInCurve::StaticClass();
        FillBinaryWriteConverters(writeTable, classes);
        FillTypeTreeConverters(treeTable, classes);
        FillSafeReadConverters(safeReadTable, classes);
        FillRemapConverters(remapTable, classes);
        StandInGUIStyle::s_AfterDeserialize.clear();
    }
    void TearDown() override
    {
        ManagedFieldTransferTests::TearDown();
        SetIIMGUI(nullptr);
        StandInGUIStyle::s_AfterDeserialize.clear();
    }

    Ref<OldLayout> MakeOld()
    {
        Ref<OldLayout> old = managed::New<OldLayout>();
        old->f = 7;
        old->v = {1.5f, 2.5f};
        old->offset = managed::New<OldOffset>();
        old->offset->m_Left = 1;
        old->offset->m_Right = 2;
        old->offset->m_Bottom = 4;
        old->emptied = managed::NewArray<int32_t>(0);
        old->styles = managed::NewArray<Ref<StandInGUIStyle>>(3);
        for (int i = 0; i < 3; ++i)
        {
            old->styles[i] = managed::New<StandInGUIStyle>();
            old->styles[i]->native->m_FontSize = 10 + i;
        }
        return old;
    }
    Ref<NewLayout> MakeNew()
    {
        Ref<NewLayout> current = managed::New<NewLayout>();
        current->v = {0, 0, 9.0f};
        current->offset = managed::New<StandInRectOffset>();
        current->offset->native->top = 9;
        current->emptied = managed::NewArray<int32_t>({1, 2, 3, 4, 5});
        current->kept = managed::NewArray<int32_t>({1, 2, 3, 4, 5});
        return current;
    }

    TestIMGUI imgui;
};

TEST_F(ManagedFieldSafeReadTests, AnOlderLayoutIsReadFieldByFieldByName)
{
    Ref<NewLayout> current = MakeNew();
    SafeReadFrom(current, MakeOld());

    // "int" into a float field through the registered conversion.
    EXPECT_EQ(7.0f, current->f);
    // A two-vector's children into a three-vector: z keeps its value.
    EXPECT_EQ(1.5f, current->v.x);
    EXPECT_EQ(2.5f, current->v.y);
    EXPECT_EQ(9.0f, current->v.z);
    // Missing children of a class-backed value take the temporary's default, not the old value.
    EXPECT_EQ(1, current->offset->native->left);
    EXPECT_EQ(2, current->offset->native->right);
    EXPECT_EQ(0, current->offset->native->top);
    EXPECT_EQ(4, current->offset->native->bottom);
    // A stored empty vector empties the field; an absent one leaves it alone.
    ASSERT_FALSE(current->emptied.IsNull());
    EXPECT_EQ(0, current->emptied->Length());
    ASSERT_EQ(5, current->kept->Length());
    EXPECT_EQ(5, current->kept[4]);
    // Three styles, each after-read once, in index order.
    ASSERT_FALSE(current->styles.IsNull());
    ASSERT_EQ(3, current->styles->Length());
    ASSERT_EQ(3u, StandInGUIStyle::s_AfterDeserialize.size());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(10 + i, current->styles[i]->native->m_FontSize);
        EXPECT_EQ(current->styles[i].Get(), StandInGUIStyle::s_AfterDeserialize[i]);
    }
    // A null class-typed field gets an instance though the stored data lacks it.
    EXPECT_FALSE(current->inner.IsNull());
}

TEST_F(ManagedFieldSafeReadTests, SwappedDataIsReadWithItsWidth)
{
    Ref<WideValue> stored = managed::New<WideValue>();
    stored->big = 1; // 01 00 00 00 00 00 00 00
    Ref<WideValue> read = managed::New<WideValue>();
    SafeReadFrom(read, stored, kSwapEndianess);
    EXPECT_EQ(int64_t(1) << 56, read->big);
}

TEST_F(ManagedFieldSafeReadTests, CallbacksRunOnlyWithoutTheSuppressingFlag)
{
    Ref<InnerHolder> stored = managed::New<InnerHolder>();
    stored->inner = managed::New<CallbackInner>();
    stored->inner->x = 5;
    const struct
    {
        TransferFlags flags;
        int32_t after;
    } cases[] = {{kNoTransferFlags, 1}, {kDontInvokeScriptCallbacks, 0}};
    for (const auto& c : cases)
    {
        Ref<InnerHolder> read = managed::New<InnerHolder>();
        SafeReadFrom(read, stored, c.flags);
        ASSERT_FALSE(read->inner.IsNull());
        EXPECT_EQ(5, read->inner->x);
        EXPECT_EQ(c.after, read->inner->after) << c.flags;
    }
}

TEST_F(ManagedFieldSafeReadTests, ADamagedArrayCountLeavesTheFieldAsItWas)
{
    Ref<IntArray> stored = managed::New<IntArray>();
    stored->values = managed::NewArray<int32_t>({7, 8});
    TypeTree tree;
    BuildFieldTree(tree, stored);
    std::vector<uint8_t> bytes = Write(stored);
    const int32_t counts[] = {-1, 0x7fffffff, 3};
    for (int32_t count : counts)
    {
        std::vector<uint8_t> damaged = bytes;
        std::memcpy(damaged.data(), &count, sizeof(count));
        Ref<IntArray> read = managed::New<IntArray>();
        read->values = managed::NewArray<int32_t>({1, 2, 3, 4, 5});
        SafeRead(read, tree, damaged);
        ASSERT_EQ(5, read->values->Length()) << count;
        EXPECT_EQ(1, read->values[0]);
    }
    // The undamaged data is read.
    Ref<IntArray> read = managed::New<IntArray>();
    SafeRead(read, tree, bytes);
    ASSERT_EQ(2, read->values->Length());
    EXPECT_EQ(8, read->values[1]);
}

TEST_F(ManagedFieldSafeReadTests, AFixedBufferTakesWhatFitsAndKeepsTheRest)
{
    const ManagedFieldConverter* converter = FindConverter(safeReadTable, GetCommonScriptingClasses().system_Int32);
    ASSERT_NE(nullptr, converter);
    ASSERT_NE(nullptr, converter->fixedBufferFunction);
    ManagedTransferCommandData data = {};
    data.fieldName = "values";
    data.fieldClass = EightInts::StaticClass();
    data.metaFlags = kFixedBufferCommandMetaFlag;
    struct Case
    {
        const char* name;
        std::vector<int32_t> stored;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"ten stored", {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {10, 11, 12, 13, 14, 15, 16, 17}},
        {"three stored", {20, 21, 22}, {20, 21, 22, -4, -5, -6, -7, -8}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Ref<IntArray> stored = managed::New<IntArray>();
        stored->values = managed::NewArray<int32_t>(static_cast<int32_t>(c.stored.size()));
        for (size_t i = 0; i < c.stored.size(); ++i)
            stored->values[static_cast<int32_t>(i)] = c.stored[i];
        TypeTree tree;
        BuildFieldTree(tree, stored);
        const std::vector<uint8_t> bytes = Write(stored);

        Ref<BufferHolder> holder = managed::New<BufferHolder>();
        for (int32_t i = 0; i < 8; ++i)
            holder->values.e[i] = -1 - i;
        data.fieldOffset = static_cast<int32_t>(reinterpret_cast<char*>(&holder->values) - reinterpret_cast<char*>(holder.Get()));
        SafeReadWith(tree, bytes, kNoTransferFlags, [&](TypeTreeReadTransfer& transfer) {
            ManagedFieldContext context = {1, holder.Get(), BufferHolder::StaticClass(), -1, nullptr, &transfer, nullptr};
            converter->fixedBufferFunction(data, context);
        });
        EXPECT_EQ(c.expected, std::vector<int32_t>(holder->values.e, holder->values.e + 8));
    }
}

TEST_F(ManagedFieldSafeReadTests, ValuesWithoutReferencesCostTheRemappingNothing)
{
    Ref<PlainFields> plain = managed::New<PlainFields>();
    plain->curve = managed::New<StandInCurve>();
    RecordingFunctor functor;
    Remap(plain, functor, true);
    EXPECT_TRUE(functor.ids.empty());
}

TEST_F(ManagedFieldSafeReadTests, AStyleRemapsItsBackgroundsThenItsFont)
{
    Ref<StyleAndCallbacks> holder = managed::New<StyleAndCallbacks>();
    holder->style = managed::New<StandInGUIStyle>();
    holder->style->native->m_Normal.m_Background.SetInstanceID(5);
    holder->style->native->m_OnActive.m_Background.SetInstanceID(6);
    holder->style->native->m_Font.SetInstanceID(7);
    RecordingFunctor functor;
    Remap(holder, functor, true);
    EXPECT_EQ((std::vector<int32_t>{5, 0, 0, 0, 0, 0, 6, 0, 7}), functor.ids);
    EXPECT_EQ(105, holder->style->native->m_Normal.m_Background.GetInstanceID());
    EXPECT_EQ(107, holder->style->native->m_Font.GetInstanceID());
}

TEST_F(ManagedFieldSafeReadTests, WithoutWriteBackIdsStayButNullStylesAreFilled)
{
    Ref<StyleAndCallbacks> holder = managed::New<StyleAndCallbacks>();
    RecordingFunctor functor;
    Remap(holder, functor, false);
    EXPECT_EQ(9u, functor.ids.size());
    ASSERT_FALSE(holder->style.IsNull());
    EXPECT_EQ(0, holder->style->native->m_Font.GetInstanceID());
    EXPECT_EQ(0, holder->after);
    EXPECT_EQ(1, holder->before);
}

TEST_F(ManagedFieldSafeReadTests, WriteBackRunsAfterDeserializeEvenWhenCallbacksAreSuppressed)
{
    Ref<StyleAndCallbacks> holder = managed::New<StyleAndCallbacks>();
    RecordingFunctor functor;
    Remap(holder, functor, true, kDontInvokeScriptCallbacks);
    EXPECT_EQ(0, holder->before);
    EXPECT_EQ(1, holder->after);
}

TEST_F(ManagedFieldSafeReadTests, AReferenceArrayPushesItsFlagsOnceAroundTheLoop)
{
    RemapReferencesTransfer transfer(kNoTransferFlags, true);
    RecordingFunctor functor(&transfer);
    transfer.SetGenerateIDFunctor(&functor);
    ManagedArrayRef ref;
    ref.array = Scripting::NewArray(ScriptAssetTests::CoreTexture::StaticClass(), sizeof(void*), 3);
    ref.length = 3;
    ManagedTransferCommandData data = {};
    data.metaFlags = 0x40;
    data.elementClass = ScriptAssetTests::CoreTexture::StaticClass();
    ManagedFieldContext context = {1, nullptr, nullptr, -1, nullptr, &transfer, &ref};
    const size_t depth = transfer.GetMetaFlagDepth();
    remapTable.objectReference.arrayFunction(data, context);
    ASSERT_EQ(3u, functor.ids.size());
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0x40u, functor.flags[i] & 0x40u);
        EXPECT_EQ(depth + 1, functor.depths[i]);
    }
    EXPECT_EQ(depth, transfer.GetMetaFlagDepth());
}

TEST_F(ManagedFieldSafeReadTests, RegistrationMakesEveryKindsTable)
{
    RegisterManagedFieldConverterTables(GetManagedBuiltInClasses());
    const uint8_t codes[] = {kTransferKindBinaryRead, kTransferKindBinaryWrite, kTransferKindTypeTree, kTransferKindRemap, kTransferKindSafeRead};
    for (uint8_t code : codes)
    {
        ManagedFieldConverterTable* table = GetManagedFieldConverterTable(code);
        ASSERT_NE(nullptr, table) << int(code);
        EXPECT_TRUE(table->ownedByRegistry);
        EXPECT_NE(nullptr, table->callbackFunction);
        EXPECT_NE(nullptr, table->nestedObject.fieldFunction);
    }
}
