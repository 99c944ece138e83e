#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/Tests/PersistentManagerDouble.h"
#include "serialize/Tests/TransferTestSupport.h"

namespace RemapReferencesTransferTestsDetail
{
// A reference as these tests store it: an instance id. Only the remapping kind is needed.
struct TestRef
{
    int32_t id = 0;
};
}

template<>
struct SerializeTraits<RemapReferencesTransferTestsDetail::TestRef>
{
    typedef RemapReferencesTransferTestsDetail::TestRef value_type;
    static const char* GetTypeString(const value_type* = nullptr) { return "PPtr<Object>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsContainer = false;
    static constexpr bool kMightContainReferences = true;
    static constexpr int32_t kMinimumByteSize = 4;
    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsRemapping())
            transfer.TransferReferenceID(data.id);
        else
            transfer.Transfer(data.id, "m_InstanceID");
    }
};

namespace RemapReferencesTransferTestsDetail
{
struct Inner
{
    TestRef inner;
    int32_t plain = 0;
    static const char* GetTypeString() { return "Inner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(inner, "inner", kHideInEditorMask);
        transfer.Transfer(plain, "plain");
    }
};

struct Holder
{
    int32_t value = 0;
    TestRef a;
    TestRef b;
    dynamic_array<TestRef> list;
    Inner nested;
    core::string name;
    dynamic_array<Inner> inners;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b", kStrongReference);
        transfer.Transfer(list, "list", kHideInEditorMask);
        transfer.Transfer(nested, "nested", kStrongReference);
        transfer.Transfer(name, "name");
        transfer.Transfer(inners, "inners", kTransferAsCompactValue);
    }
};

// Records every visit and answers id + 1000.
struct RecordingFunctor : GenerateIDFunctor
{
    int32_t GenerateInstanceID(int32_t oldInstanceID, TransferMetaFlags metaFlags) override
    {
        visits.push_back({oldInstanceID, static_cast<uint32_t>(metaFlags)});
        return oldInstanceID + 1000;
    }
    std::vector<std::pair<int32_t, uint32_t>> visits;
};

Holder MakeHolder()
{
    Holder h;
    h.value = 5;
    h.a.id = 1;
    h.b.id = 2;
    h.list.push_back(TestRef{3});
    h.list.push_back(TestRef{4});
    h.nested.inner.id = 5;
    h.name = "not a reference";
    Inner i;
    i.inner.id = 6;
    h.inners.push_back(i);
    i.inner.id = 0;
    h.inners.push_back(i);
    return h;
}

// Objects that refer to each other.
class RemapTestsNode : public EditorExtension
{
    KELVO_DECLARE_OBJECT(RemapTestsNode, EditorExtension)
public:
    RemapTestsNode(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    TestRef strong;
    TestRef weak;
    dynamic_array<TestRef> strongList;
};
template<class TransferFunction>
void RemapTestsNode::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(strong, "strong", kStrongReference);
    transfer.Transfer(weak, "weak");
    transfer.Transfer(strongList, "strongList", kStrongReference);
}
KELVO_IMPLEMENT_CLASS(RemapTestsNode, 900231, "SerializeTests", false);

RemapTestsNode* MakeNode()
{
    return static_cast<RemapTestsNode*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &RemapTestsNode::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
}
}

using namespace RemapReferencesTransferTestsDetail;

TEST(RemapReferencesTransfer, VisitsEveryReferenceWithItsMetaFlags)
{
    Holder h = MakeHolder();
    RecordingFunctor functor;
    RemapReferencesTransfer transfer(kNoTransferFlags, true);
    transfer.SetGenerateIDFunctor(&functor);
    transfer.Transfer(h, "Base");
    const std::vector<std::pair<int32_t, uint32_t>> expected = {
        {1, 0x0}, // a: the enclosing flags (none)
        {2, 0x40}, // b
        {3, 0x1}, {4, 0x1}, // list elements in order
        {5, 0x41}, // 0x1 inside 0x40
        {6, 0x200001}, {0, 0x200001}, // inners: 0x1 inside 0x200000, null references too
    };
    EXPECT_EQ(expected, functor.visits);
    EXPECT_EQ(0u + 1, transfer.GetMetaFlagDepth());
    EXPECT_EQ(kNoTransferMetaFlags, transfer.GetMetaFlags());
    // Written back.
    EXPECT_EQ(1001, h.a.id);
    EXPECT_EQ(1002, h.b.id);
    EXPECT_EQ(1003, h.list[0].id);
    EXPECT_EQ(1004, h.list[1].id);
    EXPECT_EQ(1005, h.nested.inner.id);
    EXPECT_EQ(1006, h.inners[0].inner.id);
    EXPECT_EQ(1000, h.inners[1].inner.id);
    EXPECT_EQ(5, h.value);
    EXPECT_STREQ("not a reference", h.name.c_str());
}

TEST(RemapReferencesTransfer, WithoutWriteBackNothingChanges)
{
    Holder h = MakeHolder();
    RecordingFunctor functor;
    RemapReferencesTransfer transfer(kNoTransferFlags, false);
    transfer.SetGenerateIDFunctor(&functor);
    EXPECT_FALSE(transfer.IsWritingBack());
    transfer.Transfer(h, "Base");
    EXPECT_EQ(7u, functor.visits.size());
    EXPECT_EQ(1, h.a.id);
    EXPECT_EQ(3, h.list[0].id);
    EXPECT_EQ(5, h.nested.inner.id);
}

TEST(RemapReferencesTransfer, MetaFlagStackPushesCombineAndPopsRestore)
{
    RemapReferencesTransfer transfer(kNoTransferFlags, false);
    EXPECT_EQ(kNoTransferMetaFlags, transfer.GetMetaFlags());
    transfer.PushMetaFlag(kStrongReference);
    transfer.PushMetaFlag(kHideInEditorMask);
    EXPECT_EQ(static_cast<TransferMetaFlags>(0x41), transfer.GetMetaFlags());
    transfer.PopMetaFlag();
    EXPECT_EQ(kStrongReference, transfer.GetMetaFlags());
    transfer.PopMetaFlag();
    transfer.PopMetaFlag(); // unpaired: the bottom entry stays
    EXPECT_EQ(kNoTransferMetaFlags, transfer.GetMetaFlags());
    EXPECT_EQ(1u, transfer.GetMetaFlagDepth());
}

TEST(RemapReferencesTransfer, CollectorFollowsStrongReferencesOnceAndLoads)
{
    ASSERT_TRUE(InitializeRuntimeTypes());
    PersistentManagerDouble manager;
    RemapTestsNode* a = MakeNode();
    RemapTestsNode* b = MakeNode();
    RemapTestsNode* c = MakeNode();
    RemapTestsNode* d = MakeNode();
    // a -> b strongly, b -> a strongly (a cycle), a -> c weakly, b -> d through the list,
    // b -> a file object (id 40) that the manager loads, d -> an id nothing holds.
    manager.AddFileObject(40, &RemapTestsNode::GetTypeStatic(), 1, 9);
    a->strong.id = b->GetInstanceID();
    a->weak.id = c->GetInstanceID();
    b->strong.id = a->GetInstanceID();
    b->strongList.push_back(TestRef{d->GetInstanceID()});
    b->strongList.push_back(TestRef{40});
    d->strong.id = -999998;

    InstanceIDSet ids;
    CollectReferencedObjects(*a, ids);
    std::vector<int32_t> expected = {a->GetInstanceID(), b->GetInstanceID(), d->GetInstanceID(), 40};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, std::vector<int32_t>(ids.begin(), ids.end()));
    EXPECT_FALSE(ids.contains(c->GetInstanceID()));
    EXPECT_EQ(std::vector<int32_t>{40}, manager.GetLoadRequests());
    EXPECT_EQ(b->GetInstanceID(), a->strong.id); // ids are never changed

    // Collected ids are not revisited.
    IDCollectorFunctor collector(ids);
    EXPECT_EQ(b->GetInstanceID(), collector.GenerateInstanceID(b->GetInstanceID(), kStrongReference));
    EXPECT_EQ(c->GetInstanceID(), collector.GenerateInstanceID(c->GetInstanceID(), kHideInEditorMask));
    EXPECT_FALSE(ids.contains(c->GetInstanceID()));

    Object* loaded = Object::IDToPointer(40);
    for (Object* o : {static_cast<Object*>(a), static_cast<Object*>(b), static_cast<Object*>(c), static_cast<Object*>(d), loaded})
        Object::DestroyAndFree(o);
}
