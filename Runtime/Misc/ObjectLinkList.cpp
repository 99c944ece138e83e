#include "Runtime/Misc/ObjectLinkList.h"

#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"

ObjectLinkList::~ObjectLinkList()
{
    ClearLinks(*this);
}

void LinkNode(ObjectLinkList& list, ObjectLinkNode& node)
{
    UnlinkNode(node);
    node.list = &list;
    node.position = list.GetCount();
    list.m_Entries.push_back(ObjectLinkEntry{&node, -1});
}

void LinkLists(ObjectLinkList& a, ObjectLinkList& b)
{
    const int32_t aCount = a.GetCount();
    a.m_Entries.push_back(ObjectLinkEntry{&b, b.GetCount()});
    b.m_Entries.push_back(ObjectLinkEntry{&a, aCount});
}

void RemoveLinkEntry(ObjectLinkList& list, int32_t position)
{
    const int32_t last = list.GetCount() - 1;
    if (position < 0 || position > last)
        return;
    if (position != last)
    {
        ObjectLinkEntry& moved = list.m_Entries[static_cast<size_t>(position)];
        moved = list.m_Entries[static_cast<size_t>(last)];
        if (moved.backIndex < 0)
            static_cast<ObjectLinkNode*>(moved.other)->position = position;
        else
            static_cast<ObjectLinkList*>(moved.other)->m_Entries[static_cast<size_t>(moved.backIndex)].backIndex = position;
    }
    list.m_Entries.pop_back();
}

void UnlinkNode(ObjectLinkNode& node)
{
    if (node.list == nullptr)
        return;
    RemoveLinkEntry(*node.list, node.position);
    node.list = nullptr;
    node.position = -1;
}

void ClearLinks(ObjectLinkList& list)
{
    // Entries are read by position: removing a back entry over there may repair one here.
    for (size_t i = 0; i < list.m_Entries.size(); ++i)
    {
        const ObjectLinkEntry entry = list.m_Entries[i];
        if (entry.backIndex < 0)
        {
            ObjectLinkNode* node = static_cast<ObjectLinkNode*>(entry.other);
            node->list = nullptr;
            node->position = -1;
        }
        else
            RemoveLinkEntry(*static_cast<ObjectLinkList*>(entry.other), entry.backIndex);
    }
    list.m_Entries.clear_dealloc();
}

void ForEachLinkedOwner(ObjectLinkList& list, void (*visit)(Object& owner, void* userData), void* userData)
{
    int32_t position = list.GetCount();
    while (position > 0)
    {
        --position;
        const ObjectLinkEntry entry = list.GetEntry(position);
        if (entry.backIndex >= 0)
        {
            if (Object* owner = static_cast<ObjectLinkList*>(entry.other)->GetOwner())
                visit(*owner, userData);
        }
        position = std::min(position, list.GetCount());
    }
}

namespace ObjectLinkListDetail
{
struct Notification
{
    const MessageIdentifier* message;
    MessageData* data;
};

void Send(Object& owner, void* userData)
{
    Notification& notification = *static_cast<Notification*>(userData);
    SendMessageToObject(owner, *notification.message, *notification.data);
}
}

void NotifyLinkedOwners(ObjectLinkList& list, const MessageIdentifier& message, MessageData& data)
{
    ObjectLinkListDetail::Notification notification = {&message, &data};
    ForEachLinkedOwner(list, &ObjectLinkListDetail::Send, &notification);
}
