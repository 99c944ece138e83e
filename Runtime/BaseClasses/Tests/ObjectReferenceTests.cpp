#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/Tests/PersistentManagerDouble.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTreeTransfer.h"

namespace ObjectReferenceTestsDetail
{
class RefTarget : public EditorExtension
{
    KELVO_DECLARE_OBJECT(RefTarget, EditorExtension)
public:
    RefTarget(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
};

class RefOther : public EditorExtension
{
    KELVO_DECLARE_OBJECT(RefOther, EditorExtension)
public:
    RefOther(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
};

typedef BasicComponentPair<RefTarget> TargetPair;

class RefHolder : public EditorExtension
{
    KELVO_DECLARE_OBJECT(RefHolder, EditorExtension)
public:
    RefHolder(MemLabelId label, CreationMode mode) : EditorExtension(label, mode), pairs(label) {}

    PPtr<Object> any;
    PPtr<RefTarget> typed;
    DirectRef<RefTarget> direct;
    dynamic_array<TargetPair> pairs;
};

template<class TransferFunction>
void RefHolder::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(any, "m_Any");
    transfer.Transfer(typed, "m_Typed");
    transfer.Transfer(direct, "m_Direct");
    transfer.Transfer(pairs, "m_Pairs", kStrongReference | kHideInEditorMask);
}

class RefNamed : public NamedObject
{
    KELVO_DECLARE_OBJECT(RefNamed, NamedObject)
public:
    RefNamed(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}
};

KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(RefTarget)
KELVO_IMPLEMENT_CLASS(RefTarget, 900301, "ObjectReferenceTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(RefOther)
KELVO_IMPLEMENT_CLASS(RefOther, 900302, "ObjectReferenceTests", false);
KELVO_IMPLEMENT_CLASS(RefHolder, 900303, "ObjectReferenceTests", false);
KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(RefNamed)
KELVO_IMPLEMENT_CLASS(RefNamed, 900304, "ObjectReferenceTests", false);

template<class T>
T* Make(MemLabelId label = kMemBaseObject)
{
    return static_cast<T*>(Object::CreateFromType(&Object::GetTypeStatic(), &T::GetTypeStatic(), 0, label, kCreationModeDefault));
}

std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& buffer)
{
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// A reference as it lies in a little-endian stream (or byte-swapped).
dynamic_array<uint8_t> StoredReference(int32_t fileID, int64_t pathID, bool swapped = false)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    uint8_t file[4];
    uint8_t path[8];
    std::memcpy(file, &fileID, 4);
    std::memcpy(path, &pathID, 8);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(file[swapped ? 3 - i : i]);
    for (int i = 0; i < 8; ++i)
        bytes.push_back(path[swapped ? 7 - i : i]);
    return bytes;
}

// Records each visit and maps ids by a table (unlisted ids stay).
struct MappingFunctor : GenerateIDFunctor
{
    std::vector<std::pair<int32_t, int32_t>> map;
    std::vector<std::pair<int32_t, uint32_t>> visits;
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags metaFlags) override
    {
        visits.emplace_back(oldInstanceID, static_cast<uint32_t>(metaFlags));
        for (const std::pair<int32_t, int32_t>& m : map)
        {
            if (m.first == oldInstanceID)
                return m.second;
        }
        return oldInstanceID;
    }
};

class ObjectReferenceTests : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(InitializeRuntimeTypes()); }
};
}

using namespace ObjectReferenceTestsDetail;

TEST_F(ObjectReferenceTests, NullReferenceIsWrittenAsZeroZeroAndReadsBackNull)
{
    PersistentManagerDouble manager;
    const TransferFlags flagCases[] = {kNoTransferFlags, kReadWriteFromSerializedFile};
    for (TransferFlags flags : flagCases)
    {
        SCOPED_TRACE(static_cast<int>(flags));
        PPtr<Object> null;
        EXPECT_EQ(Bytes(StoredReference(0, 0)), Bytes(WriteToBuffer(null, flags)));
        DirectRef<RefTarget> nullDirect;
        EXPECT_EQ(Bytes(StoredReference(0, 0)), Bytes(WriteToBuffer(nullDirect, flags)));

        RefTarget* target = Make<RefTarget>();
        PPtr<Object> read(target->GetInstanceID());
        DirectRef<RefTarget> readDirect(target);
        const dynamic_array<uint8_t> zeros = StoredReference(0, 0);
        EXPECT_TRUE(ReadFromBuffer(read, zeros, flags));
        EXPECT_TRUE(ReadFromBuffer(readDirect, zeros, flags));
        EXPECT_TRUE(read.IsNull());
        EXPECT_TRUE(readDirect.IsNull());
        Object::DestroyAndFree(target);
    }
    // A null pair never reaches the persistent manager.
    EXPECT_TRUE(manager.GetLoadRequests().empty());
}

// Between live objects (no remapping) the instance id travels as the file id.
TEST_F(ObjectReferenceTests, WithoutRemappingTheInstanceIdTravelsAsTheFileId)
{
    RefTarget* target = Make<RefTarget>();
    RefTarget* second = Make<RefTarget>();
    RefHolder* source = Make<RefHolder>();
    source->any = PPtr<Object>(second->GetInstanceID());
    source->typed = target;
    source->direct = target;
    source->pairs.push_back(TargetPair(second));
    source->pairs.push_back(TargetPair());

    PPtr<Object> single(target->GetInstanceID());
    EXPECT_EQ(Bytes(StoredReference(target->GetInstanceID(), 0)), Bytes(WriteToBuffer(single)));

    dynamic_array<uint8_t> buffer(kMemSerialization);
    ASSERT_TRUE(WriteObjectToBuffer(*source, buffer, kNoTransferFlags));
    // Three references, then the count and two pairs of 12 bytes.
    EXPECT_EQ(12u * 3 + 4 + 12 * 2, buffer.size());
    RefHolder* copy = Make<RefHolder>();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, buffer, kNoTransferFlags));
    EXPECT_EQ(second, copy->any.Get());
    EXPECT_EQ(target, copy->typed.Get());
    EXPECT_EQ(target, copy->direct.Get());
    ASSERT_EQ(2u, copy->pairs.size());
    EXPECT_EQ(second, copy->pairs[0].component.Get());
    EXPECT_EQ(second->GetRuntimeTypeIndex(), copy->pairs[0].typeIndex);
    EXPECT_EQ(RefTarget::GetTypeStatic().runtimeTypeIndex, copy->pairs[0].typeIndex);
    EXPECT_TRUE(copy->pairs[1].component.IsNull());
    EXPECT_EQ(RTTI::kUndefinedRuntimeTypeIndex, copy->pairs[1].typeIndex);

    for (Object* o : std::initializer_list<Object*>{target, second, source, copy})
        Object::DestroyAndFree(o);
}

// Through files the pair is the persistent manager's (file id, path id).
TEST_F(ObjectReferenceTests, WithRemappingThePairGoesThroughThePersistentManager)
{
    PersistentManagerDouble manager;
    manager.AddFileObject(2, &RefTarget::GetTypeStatic(), 1, 1000);
    manager.AddFileObject(4, &RefOther::GetTypeStatic(), 1, 2000);

    PPtr<Object> stored(2);
    EXPECT_EQ(Bytes(StoredReference(1, 1000)), Bytes(WriteToBuffer(stored, kReadWriteFromSerializedFile)));
    // An id the manager does not know is written as a null reference.
    RefTarget* live = Make<RefTarget>();
    PPtr<Object> unknown(live->GetInstanceID());
    EXPECT_EQ(Bytes(StoredReference(0, 0)), Bytes(WriteToBuffer(unknown, kReadWriteFromSerializedFile)));

    struct Case
    {
        const char* what;
        dynamic_array<uint8_t> bytes;
        TransferFlags flags;
        int32_t expectedID;
        bool directResolves;
    };
    std::vector<Case> cases;
    cases.push_back({"target in file", StoredReference(1, 1000), kReadWriteFromSerializedFile, 2, true});
    cases.push_back({"byte-swapped stream", StoredReference(1, 1000, true), kReadWriteFromSerializedFile | kSwapEndianess, 2, true});
    // Of another class: the instance id stays, the direct reference is null.
    cases.push_back({"other class", StoredReference(1, 2000), kReadWriteFromSerializedFile, 4, false});
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PPtr<RefTarget> typed;
        ASSERT_TRUE(ReadFromBuffer(typed, c.bytes, c.flags));
        EXPECT_EQ(c.expectedID, typed.GetInstanceID());
        DirectRef<RefTarget> direct;
        ASSERT_TRUE(ReadFromBuffer(direct, c.bytes, c.flags));
        EXPECT_EQ(c.directResolves, !direct.IsNull());
        if (c.directResolves)
        {
            EXPECT_EQ(Object::IDToPointer(c.expectedID), direct.GetObjectPtr());
        }
    }
    // A pair the manager has not seen gets a fresh id that cannot be loaded.
    DirectRef<RefTarget> fresh;
    ASSERT_TRUE(ReadFromBuffer(fresh, StoredReference(3, 77), kReadWriteFromSerializedFile));
    EXPECT_TRUE(fresh.IsNull());

    Object::DestroyAndFree(Object::IDToPointer(2));
    Object::DestroyAndFree(Object::IDToPointer(4));
    Object::DestroyAndFree(live);
}

// On a loading thread a reference finds only live objects and those read but not integrated.
TEST_F(ObjectReferenceTests, LoadingThreadReadsNeverStartALoad)
{
    PersistentManagerDouble manager;
    manager.AddFileObject(2, &RefTarget::GetTypeStatic(), 1, 1000);
    const TransferFlags flags = kReadWriteFromSerializedFile | kLoadingThreadTransfer;
    const dynamic_array<uint8_t> bytes = StoredReference(1, 1000);

    DirectRef<RefTarget> direct;
    ASSERT_TRUE(ReadFromBuffer(direct, bytes, flags));
    EXPECT_TRUE(direct.IsNull());
    EXPECT_TRUE(manager.GetLoadRequests().empty());

    Object* pending = Object::CreateFromType(&Object::GetTypeStatic(), &RefTarget::GetTypeStatic(), 2, kMemBaseObject, kCreationModeFromLoadingThread);
    ASSERT_NE(nullptr, pending);
    manager.AddReadButNotIntegrated(2, pending);
    ASSERT_TRUE(ReadFromBuffer(direct, bytes, flags));
    EXPECT_EQ(pending, direct.GetObjectPtr());
    EXPECT_TRUE(manager.GetLoadRequests().empty());
    Object::DeleteUnregistered(pending);
}

TEST_F(ObjectReferenceTests, TypeTreeNamesTheReferencedClass)
{
    RefHolder* holder = Make<RefHolder>();
    TypeTree tree;
    GenerateTypeTree(*holder, tree, kNoTransferFlags);
    EXPECT_STREQ("Base", tree.Root().Name());
    EXPECT_STREQ("RefHolder", tree.Root().Type());

    struct Case
    {
        const char* path;
        const char* type;
        int32_t byteSize;
        uint32_t metaFlags;
    };
    const Case cases[] = {
        {"m_Any", "PPtr<Object>", 12, 0},
        {"m_Any.m_FileID", "int", 4, 0x800001},
        {"m_Any.m_PathID", "SInt64", 8, 0x800001},
        {"m_Typed", "PPtr<RefTarget>", 12, 0},
        {"m_Direct", "PPtr<RefTarget>", 12, 0},
        {"m_Pairs.Array.data", "ComponentPair", 12, 0x41},
        {"m_Pairs.Array.data.component", "PPtr<RefTarget>", 12, 0x41},
        {"m_Pairs.Array.data.component.m_PathID", "SInt64", 8, 0x800041},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        TypeTreeIterator node = tree.Root().FindByPath(c.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(c.type, node.Type());
        EXPECT_EQ(c.byteSize, node.GetNode().m_ByteSize);
        EXPECT_EQ(c.metaFlags, node.GetNode().m_MetaFlag);
    }
    // The component list of game objects names the component base class.
    EXPECT_STREQ("PPtr<Component>", ObjectReferenceTransfer::TypeName<Kelvo::Component>());
    EXPECT_STREQ("PPtr<Object>", ObjectReferenceTransfer::TypeName<Object>());
    Object::DestroyAndFree(holder);
}

// Read through a stored type tree (another layout or byte order): the same references.
TEST_F(ObjectReferenceTests, SafeReadThroughTheStoredTreeGivesTheSameReferences)
{
    RefTarget* target = Make<RefTarget>();
    RefOther* other = Make<RefOther>();
    RefHolder* source = Make<RefHolder>();
    source->any = PPtr<Object>(other->GetInstanceID());
    source->typed = target;
    source->direct = target;
    source->pairs.push_back(TargetPair(target));
    source->pairs.push_back(TargetPair());
    source->pairs.push_back(TargetPair(target));

    TypeTree tree;
    GenerateTypeTree(*source, tree, kNoTransferFlags);
    dynamic_array<uint8_t> buffer(kMemSerialization);
    ASSERT_TRUE(WriteObjectToBuffer(*source, buffer, kNoTransferFlags));
    RefHolder* copy = Make<RefHolder>();
    ASSERT_TRUE(SafeReadObjectFromBuffer(*copy, tree, buffer));
    EXPECT_EQ(other, copy->any.Get());
    EXPECT_EQ(target, copy->typed.Get());
    EXPECT_EQ(target, copy->direct.Get());
    ASSERT_EQ(3u, copy->pairs.size());
    EXPECT_EQ(target, copy->pairs[0].component.Get());
    EXPECT_EQ(target->GetRuntimeTypeIndex(), copy->pairs[0].typeIndex);
    EXPECT_TRUE(copy->pairs[1].component.IsNull());
    EXPECT_EQ(RTTI::kUndefinedRuntimeTypeIndex, copy->pairs[1].typeIndex);
    EXPECT_EQ(target, copy->pairs[2].component.Get());

    // A typed reference to an object of another class reads as a missing reference.
    RefHolder* wrong = Make<RefHolder>();
    source->direct = DirectRef<RefTarget>();
    dynamic_array<uint8_t> wrongBytes(kMemSerialization);
    ASSERT_TRUE(WriteObjectToBuffer(*source, wrongBytes, kNoTransferFlags));
    // m_Direct is the third reference: patch its file id to the other object's id.
    const int32_t otherID = other->GetInstanceID();
    std::memcpy(wrongBytes.data() + 24, &otherID, 4);
    ASSERT_TRUE(SafeReadObjectFromBuffer(*wrong, tree, wrongBytes));
    EXPECT_TRUE(wrong->direct.IsNull());

    for (Object* o : std::initializer_list<Object*>{target, other, source, copy, wrong})
        Object::DestroyAndFree(o);
}

TEST_F(ObjectReferenceTests, RemappingReplacesReferencesWhenWritingBack)
{
    RefTarget* a = Make<RefTarget>();
    RefTarget* b = Make<RefTarget>();
    RefOther* other = Make<RefOther>();
    RefHolder* holder = Make<RefHolder>();
    holder->any = PPtr<Object>(a->GetInstanceID());
    holder->typed = a;
    holder->direct = a;
    holder->pairs.push_back(TargetPair(a));

    MappingFunctor functor;
    functor.map = {{a->GetInstanceID(), b->GetInstanceID()}};
    {
        RemapReferencesTransfer look(kNoTransferFlags, false);
        look.SetGenerateIDFunctor(&functor);
        holder->TransferRemapReferences(look);
    }
    // Without write-back nothing changes; each reference was visited once, the pair's with
    // the list's meta flags.
    EXPECT_EQ(a, holder->direct.Get());
    EXPECT_EQ(a->GetInstanceID(), holder->any.GetInstanceID());
    const int32_t idA = a->GetInstanceID();
    EXPECT_EQ((std::vector<std::pair<int32_t, uint32_t>>{{idA, 0}, {idA, 0}, {idA, 0}, {idA, 0x41}}), functor.visits);

    RemapReferencesTransfer remap(kNoTransferFlags, true);
    remap.SetGenerateIDFunctor(&functor);
    holder->TransferRemapReferences(remap);
    EXPECT_EQ(b->GetInstanceID(), holder->any.GetInstanceID());
    EXPECT_EQ(b, holder->typed.Get());
    EXPECT_EQ(b, holder->direct.Get());
    EXPECT_EQ(b, holder->pairs[0].component.Get());

    // Mapped to an object of another class: the direct references become null.
    functor.map = {{b->GetInstanceID(), other->GetInstanceID()}};
    holder->TransferRemapReferences(remap);
    EXPECT_EQ(other->GetInstanceID(), holder->any.GetInstanceID());
    EXPECT_EQ(other->GetInstanceID(), holder->typed.GetInstanceID());
    EXPECT_EQ(nullptr, holder->typed.Get());
    EXPECT_TRUE(holder->direct.IsNull());
    EXPECT_TRUE(holder->pairs[0].component.IsNull());
    EXPECT_EQ(RTTI::kUndefinedRuntimeTypeIndex, holder->pairs[0].typeIndex);

    for (Object* o : std::initializer_list<Object*>{a, b, other, holder})
        Object::DestroyAndFree(o);
}

// Stored game objects of version 4 and older hold "pair" entries: the list is rebuilt from
// the non-null "second" references.
TEST_F(ObjectReferenceTests, OldPairFormFillsTheComponentList)
{
    typedef BasicOldComponentPair<RefTarget> OldPair;
    RefTarget* first = Make<RefTarget>();
    RefTarget* second = Make<RefTarget>();
    dynamic_array<OldPair> old(kMemTempAlloc);
    old.resize(3);
    old[0].first = 4;
    old[0].second = first;
    old[1].first = 114;
    old[2].first = 4;
    old[2].second = second;

    TypeTree tree;
    BuildTypeTree(old, tree);
    TypeTreeIterator data = tree.Root().FindByPath("Array.data");
    ASSERT_FALSE(data.IsNull());
    EXPECT_STREQ("pair", data.Type());
    EXPECT_STREQ("int", data.FindByPath("first").Type());
    EXPECT_STREQ("PPtr<RefTarget>", data.FindByPath("second").Type());

    const dynamic_array<uint8_t> bytes = WriteToBuffer(old);
    dynamic_array<OldPair> read(kMemTempAlloc);
    ASSERT_TRUE(SafeReadFromBuffer(read, tree, bytes));
    ASSERT_EQ(3u, read.size());
    EXPECT_EQ(114, read[1].first);

    dynamic_array<TargetPair> list(kMemTempAlloc);
    AppendComponentsFromOldPairs(read, list);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(first, list[0].component.Get());
    EXPECT_EQ(second, list[1].component.Get());
    EXPECT_EQ(first->GetRuntimeTypeIndex(), list[1].typeIndex);
    Object::DestroyAndFree(first);
    Object::DestroyAndFree(second);
}

// The game-object form needs only the declaration of the component class: a reference to
// an object that is not a component reads as null.
TEST_F(ObjectReferenceTests, ComponentPairsAcceptOnlyComponents)
{
    ComponentPair empty;
    EXPECT_EQ(RTTI::kUndefinedRuntimeTypeIndex, empty.typeIndex);
    RefTarget* notAComponent = Make<RefTarget>();
    dynamic_array<uint8_t> bytes(kMemSerialization);
    const int32_t count = 1;
    bytes.resize_initialized(4);
    std::memcpy(bytes.data(), &count, 4);
    const dynamic_array<uint8_t> reference = StoredReference(notAComponent->GetInstanceID(), 0);
    for (uint8_t b : reference)
        bytes.push_back(b);
    dynamic_array<ComponentPair> list(kMemTempAlloc);
    ASSERT_TRUE(ReadFromBuffer(list, bytes));
    ASSERT_EQ(1u, list.size());
    EXPECT_TRUE(list[0].component.IsNull());
    EXPECT_EQ(RTTI::kUndefinedRuntimeTypeIndex, list[0].typeIndex);
    Object::DestroyAndFree(notAComponent);
}

// ---------------------------------------------------------------------------------------
// Named objects

TEST_F(ObjectReferenceTests, NamedObjectIsAnAbstractEngineClass)
{
    const RTTI& type = NamedObject::GetTypeStatic();
    EXPECT_EQ(kClassIDNamedObject, type.persistentClassID);
    EXPECT_STREQ("NamedObject", type.className);
    EXPECT_TRUE(type.isAbstract);
    EXPECT_EQ(&EditorExtension::GetTypeStatic(), type.base);
    EXPECT_EQ(nullptr, Object::CreateFromType(&Object::GetTypeStatic(), &type, 0, kMemBaseObject, kCreationModeDefault));
}

TEST_F(ObjectReferenceTests, NamedObjectsCarryNamesUnderTheirOwnLabel)
{
    RefNamed* named = Make<RefNamed>(kMemTexture);
    EXPECT_STREQ("", named->GetName());
    named->SetName("Batter");
    EXPECT_STREQ("Batter", named->GetName());
    EXPECT_EQ(kMemTexture.identifier, named->GetNameString().GetMemoryLabel().identifier);

    // The current text again: nothing is allocated or replaced.
    const char* before = named->GetNameString().GetData();
    const std::string copy = named->GetName();
    named->SetName(copy.c_str());
    EXPECT_EQ(before, named->GetNameString().GetData());
    EXPECT_EQ(1, named->GetNameString().GetReferenceCount());

    // A common text is shared, not copied.
    named->SetName("Texture2D");
    EXPECT_TRUE(named->GetNameString().IsBuiltin());
    named->SetName(nullptr);
    EXPECT_STREQ("", named->GetName());
    Object::DestroyAndFree(named);
}

TEST_F(ObjectReferenceTests, NamedObjectStreamIsLengthBytesAndPadding)
{
    struct Case
    {
        const char* name;
        size_t streamBytes;
    };
    const Case cases[] = {{"", 4}, {"Pitch", 4 + 5 + 3}, {"Ball", 4 + 4}, {"Catcher", 4 + 7 + 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RefNamed* source = Make<RefNamed>();
        source->SetName(c.name);
        dynamic_array<uint8_t> buffer(kMemSerialization);
        ASSERT_TRUE(WriteObjectToBuffer(*source, buffer, kNoTransferFlags));
        ASSERT_EQ(c.streamBytes, buffer.size());
        int32_t length = -1;
        std::memcpy(&length, buffer.data(), 4);
        EXPECT_EQ(static_cast<int32_t>(std::strlen(c.name)), length);
        EXPECT_EQ(0, std::memcmp(buffer.data() + 4, c.name, std::strlen(c.name)));
        for (size_t i = 4 + std::strlen(c.name); i < buffer.size(); ++i)
            EXPECT_EQ(0, buffer[i]);

        RefNamed* copy = Make<RefNamed>();
        copy->SetName("Old");
        ASSERT_TRUE(ReadObjectFromBuffer(*copy, buffer, kNoTransferFlags));
        EXPECT_STREQ(c.name, copy->GetName());

        TypeTree tree;
        GenerateTypeTree(*source, tree, kNoTransferFlags);
        RefNamed* safe = Make<RefNamed>();
        ASSERT_TRUE(SafeReadObjectFromBuffer(*safe, tree, buffer));
        EXPECT_STREQ(c.name, safe->GetName());

        for (Object* o : std::initializer_list<Object*>{source, copy, safe})
            Object::DestroyAndFree(o);
    }
}

TEST_F(ObjectReferenceTests, NamedObjectTypeTree)
{
    RefNamed* named = Make<RefNamed>();
    TypeTree tree;
    GenerateTypeTree(*named, tree, kNoTransferFlags);
    EXPECT_STREQ("RefNamed", tree.Root().Type());
    TypeTreeIterator name = tree.Root().FindByPath("m_Name");
    ASSERT_FALSE(name.IsNull());
    EXPECT_STREQ("string", name.Type());
    EXPECT_EQ(0x80001u, name.GetNode().m_MetaFlag & 0x80001u);
    TypeTreeIterator array = name.FindByPath("Array");
    ASSERT_FALSE(array.IsNull());
    EXPECT_NE(0u, array.GetNode().m_MetaFlag & kAlignBytesFlag);
    EXPECT_STREQ("char", array.FindByPath("data").Type());
    EXPECT_EQ(1, array.FindByPath("data").GetNode().m_ByteSize);
    Object::DestroyAndFree(named);
}

// A damaged stream leaves the name as it was.
TEST_F(ObjectReferenceTests, DamagedNameKeepsTheOldName)
{
    RefNamed* named = Make<RefNamed>();
    named->SetName("Keep");
    dynamic_array<uint8_t> damaged(kMemSerialization);
    const int32_t length = 1000;
    damaged.resize_initialized(8);
    std::memcpy(damaged.data(), &length, 4);
    TransferLogCapture log;
    EXPECT_FALSE(ReadObjectFromBuffer(*named, damaged, kNoTransferFlags));
    EXPECT_STREQ("Keep", named->GetName());
    Object::DestroyAndFree(named);
}
