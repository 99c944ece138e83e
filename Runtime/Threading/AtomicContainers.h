#pragma once
// Lock-free containers of nodes: a LIFO stack, a FIFO queue and the {pointer, tag}
// pair that job groups keep their state in. None of them ever blocks or allocates in
// steady state; nodes are recycled by their owners and freed only at shut-down.
//
// Every word that another thread may read while it is being written goes through the
// __atomic builtins. The heads that pops and dequeues read are {pointer, tag} pairs
// swapped with a 16-byte compare-and-swap; every write of a head bumps its tag, so a
// pop that read a head fails even when the same node was pushed back meanwhile.

#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

// A link and three payload words. Containers touch only the link (the queue also
// copies the payload); everything else belongs to the node's owner.
struct AtomicNode
{
    AtomicNode* _next;
    void* data[3];

    AtomicNode* Next() const { return __atomic_load_n(&_next, __ATOMIC_ACQUIRE); }
    void SetNext(AtomicNode* next) { __atomic_store_n(&_next, next, __ATOMIC_RELAXED); }

    // The queue reads a node's payload while racing with its later reuse (the read is
    // thrown away when its compare-and-swap fails), so payload access is atomic too.
    void* GetData(int index) const { return __atomic_load_n(&data[index], __ATOMIC_RELAXED); }
    void SetData(int index, void* value) { __atomic_store_n(&data[index], value, __ATOMIC_RELAXED); }
};

namespace AtomicContainersDetail
{
struct alignas(16) WordPair
{
    uintptr_t pointer;
    uintptr_t tag;
};

// 16-byte compare-and-swap with full ordering. On failure `expected` receives the
// current contents.
bool CompareExchangePair(WordPair* target, WordPair& expected, WordPair desired);
// The pair as one unit (acquire).
WordPair LoadPair(const WordPair* target);
// Both words without the unit guarantee: only a start value for compare-and-swap loops.
inline WordPair LoadPairRelaxed(const WordPair* target)
{
    WordPair result;
    result.tag = __atomic_load_n(&target->tag, __ATOMIC_ACQUIRE);
    result.pointer = __atomic_load_n(&target->pointer, __ATOMIC_ACQUIRE);
    return result;
}
}

// Two adjacent words, a node pointer and a tag, read and written only as a unit.
class alignas(16) AtomicPair
{
public:
    AtomicPair() { m_Words.pointer = 0; m_Words.tag = 0; }

    void Clear() { Store(nullptr, 0); }
    void Store(AtomicNode* pointer, uint64_t tag);
    void Load(AtomicNode*& pointer, uint64_t& tag) const;
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer keys synchronisation by address: a half read at the second word
    // would not pair with the 16-byte writes, so it sees the unit.
    AtomicNode* LoadPointer() const { return reinterpret_cast<AtomicNode*>(AtomicContainersDetail::LoadPair(&m_Words).pointer); }
    uint64_t LoadTag() const { return AtomicContainersDetail::LoadPair(&m_Words).tag; }
#else
    AtomicNode* LoadPointer() const { return reinterpret_cast<AtomicNode*>(__atomic_load_n(&m_Words.pointer, __ATOMIC_ACQUIRE)); }
    uint64_t LoadTag() const { return __atomic_load_n(&m_Words.tag, __ATOMIC_ACQUIRE); }
#endif

    // Leaves {null, newTag}; returns the pointer it replaced.
    AtomicNode* ExchangePointerSetTag(uint64_t newTag);
    // When the pair is {expectedPointer, expectedTag} it becomes {null, expectedTag + 1}
    // and expectedPointer is returned; null otherwise.
    AtomicNode* TakeIfEqual(AtomicNode* expectedPointer, uint64_t expectedTag);
    // Pushes the linked chain first..last in front of the pointer's list while the tag
    // equals expectedTag (the tag is kept); false, with nothing changed, once it differs.
    bool PushIfTag(AtomicNode* first, AtomicNode* last, uint64_t expectedTag);

private:
    friend class AtomicStack;
    friend class AtomicQueue;
    AtomicContainersDetail::WordPair m_Words;
};

// LIFO of nodes. The head sits alone in a 64-byte block so that it shares its cache
// line with nothing.
class alignas(64) AtomicStack
{
public:
    AtomicStack() {}
    AtomicStack(const AtomicStack&) = delete;
    AtomicStack& operator=(const AtomicStack&) = delete;

    void Push(AtomicNode* node);
    // Pushes an already linked chain; first ends up on top.
    void PushAll(AtomicNode* first, AtomicNode* last);
    // Pushes the node but writes the head it replaced into `link` instead of the node's
    // own link word (for nodes whose link lives elsewhere).
    void PushLinked(AtomicNode* node, AtomicNode** link);
    AtomicNode* Pop();
    // The whole chain (top first), or null; the stack is left empty.
    AtomicNode* PopAll();
    bool IsEmpty() const { return m_Top.LoadPointer() == nullptr; }

private:
    AtomicPair m_Top;
    char m_Padding[64 - sizeof(AtomicPair)];
};

// The pointer-list primitives under the names the queues use: the head is an AtomicStack,
// whose tag makes a pop fail whenever the head was written since it was read, even when it
// holds the same node again.
namespace LockFreeStack
{
inline void Push(AtomicStack& head, AtomicNode* node) { head.Push(node); }
inline void PushLinked(AtomicStack& head, AtomicNode* node, AtomicNode** link) { head.PushLinked(node, link); }
// Null for an empty list.
inline AtomicNode* Pop(AtomicStack& head) { return head.Pop(); }
// The whole chain, last pushed first; null for an empty list.
inline AtomicNode* PopAll(AtomicStack& head) { return head.PopAll(); }
}

// Plain (not atomic) helpers for words one thread owns.
template<typename T>
inline T* ExchangePointer(T*& word, T* value)
{
    T* old = word;
    word = value;
    return old;
}
template<typename T>
inline void ClearPointer(T*& word) { word = nullptr; }
template<typename T>
inline bool IsNullPointer(T* const& word) { return word == nullptr; }
// Shared bodies of one-line virtual operations.
inline int ReturnFalse() { return 0; }
inline void DoNothing(void*) {}

AtomicStack* CreateAtomicStack();
// Frees the block; nodes still in the stack stay with their owners.
void DestroyAtomicStack(AtomicStack* stack);

// FIFO of nodes, any number of producers and consumers (a 128-byte block: head and tail
// in cache lines of their own). The queue always holds one node
// more than its elements: the head's payload is stale and the elements are the payloads
// of head.next onwards. Dequeue hands back the former head carrying the dequeued
// payload, not the node that was enqueued; owners that keep a back pointer from an
// element to its node update it after each dequeue.
class alignas(64) AtomicQueue
{
public:
    // Creates the initial node with the label.
    explicit AtomicQueue(MemLabelId label);
    // Frees the current head node with the queue's label.
    ~AtomicQueue();
    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;

    void Enqueue(AtomicNode* node);
    // The chain first..last must already be linked.
    void EnqueueAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Dequeue();
    bool IsEmpty() const;
    // Hands the head node to the caller instead of freeing it with the queue: owners
    // whose nodes move between several queues keep it until none of them is in use.
    // The queue must be empty and is unusable afterwards.
    AtomicNode* DetachHeadNode();

private:
    // Consumers write the head and producers the tail: a cache line each.
    AtomicPair m_Head;
    MemLabelId m_Label;
    alignas(64) AtomicNode* m_Tail;
    char m_Padding[64 - sizeof(AtomicNode*)];
};

AtomicQueue* CreateAtomicQueue(MemLabelId label);
// Frees the queue's head node (its label) and then the queue block with `label`.
void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label);
