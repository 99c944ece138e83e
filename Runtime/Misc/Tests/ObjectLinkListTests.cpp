// Object link lists: positions stay exact through removals, and the owner walk survives
// visits that remove entries.

#include <gtest/gtest.h>

#include <vector>
#include "Runtime/Misc/ObjectLinkList.h"
#include "Runtime/Testing/GameObjectWorld.h"

TEST(ObjectLinkListTests, RemovalsRepairThePartnersOfMovedEntries)
{
    ObjectLinkList a(nullptr, kMemTempAlloc);
    ObjectLinkList b(nullptr, kMemTempAlloc);
    ObjectLinkNode first, second;
    LinkNode(a, first);
    LinkLists(a, b);
    LinkNode(a, second);
    ASSERT_EQ(3, a.GetCount());
    // Each side's entry knows where its partner entry sits.
    EXPECT_EQ(0, a.GetEntry(1).backIndex);
    EXPECT_EQ(1, b.GetEntry(0).backIndex);

    // The last entry only drops the count.
    RemoveLinkEntry(a, 2);
    EXPECT_EQ(2, a.GetCount());
    LinkNode(a, second);

    UnlinkNode(first); // the node at 2 moves to 0
    EXPECT_EQ(nullptr, first.list);
    EXPECT_EQ(-1, first.position);
    EXPECT_EQ(0, second.position);
    EXPECT_EQ(&second, a.GetEntry(0).other);

    RemoveLinkEntry(a, 0); // the list entry moves to 0: its partner's back index follows
    EXPECT_EQ(0, b.GetEntry(0).backIndex);
    EXPECT_EQ(&b, a.GetEntry(0).other);

    LinkNode(b, first);
    ClearLinks(b);
    EXPECT_EQ(0, a.GetCount());
    EXPECT_EQ(nullptr, first.list);
    RemoveLinkEntry(a, 5); // outside: nothing
}

namespace ObjectLinkListTestsDetail
{
struct Walk
{
    ObjectLinkList* list;
    std::vector<Object*> seen;
    bool removeTwo = true;
};

// Removes a two-way link from both sides.
void Unlink(ObjectLinkList& list, int32_t position)
{
    const ObjectLinkEntry entry = list.GetEntry(position);
    RemoveLinkEntry(*static_cast<ObjectLinkList*>(entry.other), entry.backIndex);
    RemoveLinkEntry(list, position);
}

void VisitAndRemove(Object& owner, void* userData)
{
    Walk& walk = *static_cast<Walk*>(userData);
    walk.seen.push_back(&owner);
    if (walk.removeTwo && walk.list->GetCount() >= 2)
    {
        walk.removeTwo = false;
        Unlink(*walk.list, walk.list->GetCount() - 1);
        Unlink(*walk.list, 0);
    }
}
}

TEST(ObjectLinkListTests, TheOwnerWalkGoesOnWhenAVisitRemovesEntries)
{
    using namespace ObjectLinkListTestsDetail;
    KelvoTesting::GameObjectWorld world;
    GameObject* owners[4] = {&world.CreateEmptyGameObject("0"), &world.CreateEmptyGameObject("1"), &world.CreateEmptyGameObject("2"),
        &world.CreateEmptyGameObject("3")};
    ObjectLinkList subject(nullptr, kMemTempAlloc);
    std::vector<ObjectLinkList*> partners;
    for (GameObject* owner : owners)
    {
        partners.push_back(new ObjectLinkList(owner, kMemTempAlloc));
        LinkLists(subject, *partners.back());
    }
    Walk walk;
    walk.list = &subject;
    ForEachLinkedOwner(subject, &VisitAndRemove, &walk);
    // Visiting 3 unlinked 3 and 0 (2 moved into position 0): the walk goes on from the new
    // count and visits each remaining owner once.
    EXPECT_EQ((std::vector<Object*>{owners[3], owners[1], owners[2]}), walk.seen);
    EXPECT_EQ(2, subject.GetCount());
    for (ObjectLinkList* partner : partners)
        delete partner;
    EXPECT_EQ(0, subject.GetCount());
}
