#include "Runtime/BaseClasses/BaseBehaviourManager.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ManagedTempMemScope.h"

namespace BaseBehaviourManagerDetail
{
BehaviourManager* g_Update = nullptr;
FixedBehaviourManager* g_Fixed = nullptr;
LateBehaviourManager* g_Late = nullptr;

void InitializeHead(BehaviourListNode& head)
{
    head.prev = &head;
    head.next = &head;
}

bool IsEmpty(const BehaviourListNode& head)
{
    return head.next == &head;
}

// Moves every node of `from` to the end of `to`; `from` becomes empty.
void SpliceToEnd(BehaviourListNode& from, BehaviourListNode& to)
{
    if (IsEmpty(from))
        return;
    BehaviourListNode* first = from.next;
    BehaviourListNode* last = from.prev;
    first->prev = to.prev;
    to.prev->next = first;
    last->next = &to;
    to.prev = last;
    InitializeHead(from);
}

size_t CountNodes(const BehaviourListNode& head)
{
    size_t count = 0;
    for (const BehaviourListNode* n = head.next; n != &head; n = n->next)
        ++count;
    return count;
}

// Leaves every node of a list unlinked (the heads go away).
void DetachAll(BehaviourListNode& head)
{
    BehaviourListNode* n = head.next;
    while (n != nullptr && n != &head)
    {
        BehaviourListNode* next = n->next;
        n->prev = nullptr;
        n->next = nullptr;
        n = next;
    }
    InitializeHead(head);
}

void CallUpdate(Behaviour& behaviour)
{
    behaviour.Update();
}
void CallFixedUpdate(Behaviour& behaviour)
{
    behaviour.FixedUpdate();
}
void CallLateUpdate(Behaviour& behaviour)
{
    behaviour.LateUpdate();
}
}

void BehaviourListNode::Unlink()
{
    if (prev == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = nullptr;
    next = nullptr;
}

void BehaviourListNode::LinkBefore(BehaviourListNode& position)
{
    next = &position;
    prev = position.prev;
    position.prev->next = this;
    position.prev = this;
}

BaseBehaviourManager::BaseBehaviourManager(MemLabelId label)
    : m_Label(label)
    , m_Queues(label)
{
}

BaseBehaviourManager::~BaseBehaviourManager()
{
    // Behaviours may outlive the manager (shut-down order): their nodes must not keep
    // pointing into the freed heads.
    for (Queue& queue : m_Queues)
    {
        BaseBehaviourManagerDetail::DetachAll(queue.lists->active);
        BaseBehaviourManagerDetail::DetachAll(queue.lists->pending);
        KELVO_DELETE(queue.lists, m_Label);
    }
    m_Queues.clear();
}

size_t BaseBehaviourManager::UpperBound(int32_t queueIndex) const
{
    size_t low = 0;
    size_t high = m_Queues.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (m_Queues[middle].index <= queueIndex)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

const BaseBehaviourManager::QueueLists* BaseBehaviourManager::Find(int32_t queueIndex) const
{
    const size_t position = UpperBound(queueIndex);
    if (position == 0 || m_Queues[position - 1].index != queueIndex)
        return nullptr;
    return m_Queues[position - 1].lists;
}

BaseBehaviourManager::QueueLists* BaseBehaviourManager::FindOrCreate(int32_t queueIndex)
{
    const size_t position = UpperBound(queueIndex);
    if (position > 0 && m_Queues[position - 1].index == queueIndex)
        return m_Queues[position - 1].lists;
    QueueLists* lists = KELVO_NEW(QueueLists, m_Label)();
    BaseBehaviourManagerDetail::InitializeHead(lists->active);
    BaseBehaviourManagerDetail::InitializeHead(lists->pending);
    m_Queues.insert(m_Queues.begin() + position, Queue{queueIndex, lists});
    return lists;
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t queueIndex)
{
    QueueLists* lists = FindOrCreate(queueIndex);
    node.Unlink();
    node.LinkBefore(lists->pending);
}

void BaseBehaviourManager::RemoveBehaviour(BehaviourListNode& node)
{
    node.Unlink();
}

void BaseBehaviourManager::MergePendingLists()
{
    for (Queue& queue : m_Queues)
        BaseBehaviourManagerDetail::SpliceToEnd(queue.lists->pending, queue.lists->active);
}

size_t BaseBehaviourManager::CountActive(int32_t queueIndex) const
{
    const QueueLists* lists = Find(queueIndex);
    return lists != nullptr ? BaseBehaviourManagerDetail::CountNodes(lists->active) : 0;
}

size_t BaseBehaviourManager::CountPending(int32_t queueIndex) const
{
    const QueueLists* lists = Find(queueIndex);
    return lists != nullptr ? BaseBehaviourManagerDetail::CountNodes(lists->pending) : 0;
}

void BaseBehaviourManager::RunPassOn(void (*call)(Behaviour&))
{
    using namespace BaseBehaviourManagerDetail;
    ManagedTempMemScope scope;
    MergePendingLists();
    // Queues may be created by the calls: walk by index, not by position.
    bool started = false;
    int32_t previous = 0;
    for (;;)
    {
        const size_t position = started ? UpperBound(previous) : 0;
        if (position >= m_Queues.size())
            break;
        started = true;
        previous = m_Queues[position].index;
        QueueLists* lists = m_Queues[position].lists;
        BehaviourListNode running;
        InitializeHead(running);
        SpliceToEnd(lists->active, running);
        while (!IsEmpty(running))
        {
            BehaviourListNode* node = running.next;
            node->Unlink();
            node->LinkBefore(lists->active);
            if (node->owner != nullptr)
                call(*node->owner);
        }
        // Nodes removed from the running list by the calls are gone from it; the head
        // itself dies here, so it must not be left in use.
        running.prev = nullptr;
        running.next = nullptr;
    }
}

void BehaviourManager::Update()
{
    RunPassOn(&BaseBehaviourManagerDetail::CallUpdate);
}

void FixedBehaviourManager::Update()
{
    RunPassOn(&BaseBehaviourManagerDetail::CallFixedUpdate);
}

void LateBehaviourManager::Update()
{
    RunPassOn(&BaseBehaviourManagerDetail::CallLateUpdate);
}

BehaviourManager* GetBehaviourManagerPtr()
{
    return BaseBehaviourManagerDetail::g_Update;
}

FixedBehaviourManager* GetFixedBehaviourManagerPtr()
{
    return BaseBehaviourManagerDetail::g_Fixed;
}

LateBehaviourManager* GetLateBehaviourManagerPtr()
{
    return BaseBehaviourManagerDetail::g_Late;
}

BehaviourManager& GetBehaviourManager()
{
    return *BaseBehaviourManagerDetail::g_Update;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    return *BaseBehaviourManagerDetail::g_Fixed;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    return *BaseBehaviourManagerDetail::g_Late;
}

void CreateBehaviourManagers()
{
    using namespace BaseBehaviourManagerDetail;
    if (g_Update == nullptr)
        g_Update = KELVO_NEW(BehaviourManager, kMemNewDelete)();
    if (g_Fixed == nullptr)
        g_Fixed = KELVO_NEW(FixedBehaviourManager, kMemNewDelete)();
    if (g_Late == nullptr)
        g_Late = KELVO_NEW(LateBehaviourManager, kMemNewDelete)();
}

void DestroyBehaviourManagers()
{
    using namespace BaseBehaviourManagerDetail;
    KELVO_DELETE(g_Update, kMemNewDelete);
    KELVO_DELETE(g_Fixed, kMemNewDelete);
    KELVO_DELETE(g_Late, kMemNewDelete);
}
