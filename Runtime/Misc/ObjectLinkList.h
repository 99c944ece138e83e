#pragma once
// Object link lists keep objects and their users connected (the animation modules use them).
// A list belongs to an object and holds entries to the other side of each link: another
// list (a two-way link: the entry's back index is the position of the matching entry over
// there) or a node (a one-way link: back index -1; the node records its list and position).
// Removing an entry moves the last one into its place and repairs the moved entry's partner,
// so positions stay exact and removal costs the same wherever it happens. Main thread.

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class ObjectLinkList;
class MessageIdentifier;
struct MessageData;

struct ObjectLinkNode
{
    ObjectLinkList* list = nullptr; // null while unlinked
    int32_t position = -1;
};

struct ObjectLinkEntry
{
    void* other; // ObjectLinkList* for a two-way link, ObjectLinkNode* for a one-way link
    int32_t backIndex; // -1 for a node
};

class ObjectLinkList
{
public:
    ObjectLinkList(Object* owner, MemLabelId label) : m_Owner(owner), m_Entries(label) {}
    // Unlinks everything (ClearLinks).
    ~ObjectLinkList();
    ObjectLinkList(const ObjectLinkList&) = delete;
    ObjectLinkList& operator=(const ObjectLinkList&) = delete;

    Object* GetOwner() const { return m_Owner; }
    int32_t GetCount() const { return static_cast<int32_t>(m_Entries.size()); }
    const ObjectLinkEntry& GetEntry(int32_t position) const { return m_Entries[static_cast<size_t>(position)]; }

private:
    friend void LinkNode(ObjectLinkList& list, ObjectLinkNode& node);
    friend void LinkLists(ObjectLinkList& a, ObjectLinkList& b);
    friend void RemoveLinkEntry(ObjectLinkList& list, int32_t position);
    friend void ClearLinks(ObjectLinkList& list);

    Object* m_Owner; // not owned
    dynamic_array<ObjectLinkEntry> m_Entries;
};

// Unlinks the node from its list (if any) and appends it to `list`.
void LinkNode(ObjectLinkList& list, ObjectLinkNode& node);
// Links the two lists both ways.
void LinkLists(ObjectLinkList& a, ObjectLinkList& b);
// Moves the last entry into `position` and repairs its partner; the count drops by one.
// Positions outside the list change nothing.
void RemoveLinkEntry(ObjectLinkList& list, int32_t position);
// Removes a linked node from its list; the node becomes (null, -1).
void UnlinkNode(ObjectLinkNode& node);
// Unlinks every partner (nodes become (null, -1), partner lists lose their back entries) and
// empties the list.
void ClearLinks(ObjectLinkList& list);
// Calls visit with the owner of every linked partner list, from the last entry to the first.
// A visit may remove entries: the walk goes on from the smaller of the new count and the
// position it was at.
void ForEachLinkedOwner(ObjectLinkList& list, void (*visit)(Object& owner, void* userData), void* userData);
// ForEachLinkedOwner sending the message with its data to each owner.
void NotifyLinkedOwners(ObjectLinkList& list, const MessageIdentifier& message, MessageData& data);
