#pragma once
// Script classes and the fixture of the script-field transfer tests: stand-ins for the core
// module's value and class-backed types, sample classes, the engine's tables with the stand-ins
// registered, and byte-stream write and read helpers.

#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/IMGUIModule.h"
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
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace SR = ScriptingRuntime;
using managed::Ref;

namespace FieldTransferTests
{
struct StandInVector2
{
    KELVO_STRUCT(StandInVector2)
    float x = 0;
    float y = 0;
};
struct StandInMatrix
{
    KELVO_STRUCT(StandInMatrix)
    float storage[16] = {};
};
enum class ShortEnum : int16_t
{
    Off = 0,
    On = 1,
};

class FieldSample : public System::Object
{
    KELVO_CLASS(FieldSample, System::Object)
public:
    int32_t a = 0;
    bool b = false;
    Ref<System::String> s;
    StandInVector2 v;
    Ref<managed::Array<int32_t>> ints;
    Ref<managed::Array<uint8_t>> bytes;
    Ref<managed::Array<int16_t>> shorts;
    Ref<managed::Array<Ref<System::String>>> strings;
    StandInMatrix m;
};

class FlagFields : public System::Object
{
    KELVO_CLASS(FlagFields, System::Object)
public:
    uint8_t byteValue = 0;
    bool boolValue = false;
    char16_t charValue = 0;
    ShortEnum small = ShortEnum::Off;
};

class NoFields : public System::Object
{
    KELVO_CLASS(NoFields, System::Object)
};

// Counts its callbacks; a serializable nested class with one value.
class CallbackInner : public System::Object, public ScriptAssetTests::CoreSerializationCallbackReceiver
{
    KELVO_CLASS(CallbackInner, System::Object)
public:
    int32_t x = 0;
    int32_t before = 0;
    int32_t after = 0;
    void OnBeforeSerialize() override { ++before; }
    void OnAfterDeserialize() override { ++after; }
};
class CallbackOuter : public System::Object
{
    KELVO_CLASS(CallbackOuter, System::Object)
public:
    Ref<CallbackInner> inner;
    Ref<managed::Array<Ref<CallbackInner>>> many;
    int32_t last = 0;
};

// Callbacks that throw.
class Thrower : public System::Object, public ScriptAssetTests::CoreSerializationCallbackReceiver
{
    KELVO_CLASS(Thrower, System::Object)
public:
    int32_t x = 0;
    void OnBeforeSerialize() override { managed::Raise<System::InvalidOperationException>(managed::Str("before failed")); }
    void OnAfterDeserialize() override { managed::Raise<System::InvalidOperationException>(managed::Str("after failed")); }
};
class ThrowerHolder : public System::Object
{
    KELVO_CLASS(ThrowerHolder, System::Object)
public:
    Ref<Thrower> thrower;
    int32_t last = 0;
};

// A serializable struct, inline in its holder and in arrays.
struct Pair
{
    KELVO_STRUCT(Pair)
    int32_t first = 0;
    int32_t second = 0;
};
// Class-backed values: the first field points to the native value the object owns. The
// curve's constructor sets one key, so a new object's value differs from an empty curve.
class StandInCurve : public System::Object
{
    KELVO_CLASS(StandInCurve, System::Object)
public:
    StandInCurve() : native(new AnimationCurve()) { native->AddKey(Keyframe(0.5f, 7.0f)); }
    ~StandInCurve() override { delete native; }
    AnimationCurve* native;
};
class StandInGradient : public System::Object
{
    KELVO_CLASS(StandInGradient, System::Object)
public:
    StandInGradient() : native(new Gradient()) {}
    ~StandInGradient() override { delete native; }
    Gradient* native;
};
class StandInRectOffset : public System::Object
{
    KELVO_CLASS(StandInRectOffset, System::Object)
public:
    StandInRectOffset() : native(new RectOffset()) {}
    ~StandInRectOffset() override { delete native; }
    RectOffset* native;
};
class OffsetFields : public System::Object
{
    KELVO_CLASS(OffsetFields, System::Object)
public:
    Ref<StandInRectOffset> offset;
    Ref<managed::Array<Ref<StandInRectOffset>>> offsets;
};
class CurveFields : public System::Object
{
    KELVO_CLASS(CurveFields, System::Object)
public:
    Ref<StandInCurve> curve;
    Ref<StandInGradient> gradient;
    Ref<managed::Array<Ref<StandInCurve>>> curves;
    Ref<managed::Array<Ref<StandInGradient>>> gradients;
    int32_t after = 0;
};

class ListsAndPairs : public System::Object
{
    KELVO_CLASS(ListsAndPairs, System::Object)
public:
    Ref<System::Collections::Generic::List<int32_t>> list;
    int32_t before = 0;
    Pair pair;
    Ref<managed::Array<Pair>> pairs;
    int32_t after = 0;
};
}
KELVO_ENUM(FieldTransferTests::ShortEnum);

namespace StyleFieldTests
{
// The script GUIStyle (reflected in ManagedFieldStyleTests.cpp): owns its native style through
// its first field; records the order in which its after-read method runs.
class StandInGUIStyle : public System::Object
{
    KELVO_CLASS(StandInGUIStyle, System::Object)
public:
    StandInGUIStyle() : native(new GUIStyle()) {}
    ~StandInGUIStyle() override { delete native; }
    void InternalOnAfterDeserialize() { s_AfterDeserialize.push_back(this); }
    GUIStyle* native;
    static inline std::vector<StandInGUIStyle*> s_AfterDeserialize;
};

class TestIMGUI : public IIMGUI
{
public:
    managed::Class* GetGUIStyleClass() const override { return StandInGUIStyle::StaticClass(); }
};
}

class ManagedFieldTransferTests : public ScriptAssetTests::ScriptAssetFixture
{
protected:
    void SetUp() override
    {
        ScriptAssetFixture::SetUp();
        // The engine's tables with the test stand-ins for the core module's value types.
        ManagedBuiltInClasses classes = GetManagedBuiltInClasses();
        classes.classes[kManagedFieldVector2] = FieldTransferTests::StandInVector2::StaticClass();
        classes.classes[kManagedFieldMatrix4x4] = FieldTransferTests::StandInMatrix::StaticClass();
        classes.classes[kManagedFieldAnimationCurve] = FieldTransferTests::StandInCurve::StaticClass();
        classes.classes[kManagedFieldGradient] = FieldTransferTests::StandInGradient::StaticClass();
        classes.classes[kManagedFieldRectOffset] = FieldTransferTests::StandInRectOffset::StaticClass();
        FillBinaryReadConverters(readTable, classes);
        FillBinaryWriteConverters(writeTable, classes);
        SetManagedFieldConverterTable(kTransferKindBinaryRead, &readTable);
        SetManagedFieldConverterTable(kTransferKindBinaryWrite, &writeTable);
        FillTypeTreeConverters(treeTable, classes);
        SetManagedFieldConverterTable(kTransferKindTypeTree, &treeTable);
        FillSafeReadConverters(safeReadTable, classes);
        SetManagedFieldConverterTable(kTransferKindSafeRead, &safeReadTable);
        FillRemapConverters(remapTable, classes);
        SetManagedFieldConverterTable(kTransferKindRemap, &remapTable);
    }
    void TearDown() override
    {
        SetManagedFieldConverterTable(kTransferKindSafeRead, nullptr);
        SetManagedFieldConverterTable(kTransferKindRemap, nullptr);
        SetManagedFieldConverterTable(kTransferKindTypeTree, nullptr);
        SetManagedFieldConverterTable(kTransferKindBinaryRead, nullptr);
        SetManagedFieldConverterTable(kTransferKindBinaryWrite, nullptr);
        ScriptAssetFixture::TearDown();
    }

    template<class T>
    std::vector<uint8_t> Write(const Ref<T>& object, TransferFlags flags = kNoTransferFlags)
    {
        dynamic_array<uint8_t> buffer(kMemSerialization);
        MemoryCacheWriter sink(buffer);
        BinaryWriteTransfer transfer;
        transfer.SetupWrite(sink, flags);
        TransferManagedFields(transfer, object, T::StaticClass(), nullptr);
        transfer.CompleteWriting();
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }
    // False when the stream was damaged or too short.
    template<class T>
    bool Read(const Ref<T>& object, const std::vector<uint8_t>& bytes, TransferFlags flags = kNoTransferFlags)
    {
        dynamic_array<uint8_t> buffer(kMemSerialization);
        for (uint8_t byte : bytes)
            buffer.push_back(byte);
        MemoryCacheReader source(buffer);
        BinaryReadTransfer transfer;
        transfer.SetupRead(flags, kMemSerialization);
        transfer.GetCachedReader().InitRead(source, 0, buffer.size());
        TransferManagedFields(transfer, object, T::StaticClass(), nullptr);
        const bool failed = transfer.HasFailed();
        transfer.GetCachedReader().End();
        return !failed;
    }
    // The type tree of the class's script fields under a "Base" node.
    template<class T>
    void BuildFieldTree(TypeTree& tree, const Ref<T>& object)
    {
        TypeTreeTransfer transfer(tree, kNoTransferFlags);
        transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferMetaFlags);
        TransferManagedFields(transfer, object, T::StaticClass(), nullptr);
        transfer.EndTransfer();
    }
    // Runs read inside the stored tree's root over its data.
    template<class Reader>
    void SafeReadWith(const TypeTree& tree, const std::vector<uint8_t>& bytes, TransferFlags flags, Reader read)
    {
        dynamic_array<uint8_t> buffer(kMemSerialization);
        for (uint8_t byte : bytes)
            buffer.push_back(byte);
        MemoryCacheReader source(buffer);
        TypeTreeReadTransfer transfer;
        transfer.BeginObject(tree.Root(), 0, static_cast<int64_t>(buffer.size()), flags, kMemSerialization);
        transfer.GetCachedReader().InitRead(source, 0, buffer.size());
        if (transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, true) != kFieldAbsent)
        {
            read(transfer);
            transfer.EndTransfer();
        }
        transfer.GetCachedReader().End();
    }
    // Reads the fields of object through a stored tree and its data.
    template<class T>
    void SafeRead(const Ref<T>& object, const TypeTree& tree, const std::vector<uint8_t>& bytes, TransferFlags flags = kNoTransferFlags)
    {
        SafeReadWith(tree, bytes, flags, [&object](TypeTreeReadTransfer& transfer) { TransferManagedFields(transfer, object, T::StaticClass(), nullptr); });
    }
    // Reads object through the tree and data that the fields of stored (another class, the
    // layout of an older build) give.
    template<class T, class S>
    void SafeReadFrom(const Ref<T>& object, const Ref<S>& stored, TransferFlags flags = kNoTransferFlags)
    {
        TypeTree tree;
        BuildFieldTree(tree, stored);
        SafeRead(object, tree, Write(stored), flags);
    }
    template<class T>
    void Remap(const Ref<T>& object, GenerateIDFunctor& functor, bool writeBack, TransferFlags flags = kNoTransferFlags)
    {
        RemapReferencesTransfer transfer(flags, writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        TransferManagedFields(transfer, object, T::StaticClass(), nullptr);
    }
    std::vector<std::string> Strings(const Ref<managed::Array<Ref<System::String>>>& array)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < array->Length(); ++i)
            out.push_back(Scripting::ScriptingStringToCore(Ref<System::Object>(array[i].Get())).c_str());
        return out;
    }

    ManagedFieldConverterTable readTable;
    ManagedFieldConverterTable writeTable;
    ManagedFieldConverterTable treeTable;
    ManagedFieldConverterTable safeReadTable;
    ManagedFieldConverterTable remapTable;
};

namespace FieldTransferTests
{
// The table's entry of a script class, or null.
inline const ManagedFieldConverter* FindConverter(const ManagedFieldConverterTable& table, managed::Class* klass)
{
    for (const ManagedFieldConverter& entry : table.entries)
        if (entry.klass == klass)
            return &entry;
    return nullptr;
}

// A type-tree node by path: its type name, byte size, and meta flags set and clear.
struct NodeCase
{
    const char* path;
    const char* type;
    int32_t size;
    uint32_t flagsSet;
    uint32_t flagsClear;
};

template<size_t N>
void ExpectNodes(TypeTreeIterator root, const NodeCase (&cases)[N])
{
    for (const NodeCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        TypeTreeIterator node = root.FindByPath(c.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(c.type, node.Type());
        EXPECT_EQ(c.size, node.GetNode().m_ByteSize);
        EXPECT_EQ(c.flagsSet, node.GetNode().m_MetaFlag & c.flagsSet);
        EXPECT_EQ(0u, node.GetNode().m_MetaFlag & c.flagsClear);
    }
}
}
