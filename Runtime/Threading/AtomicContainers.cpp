#include "Runtime/Threading/AtomicContainers.h"
#include "Runtime/Memory/MemoryManager.h"

namespace AtomicContainersDetail
{
// x86-64 has no load-linked / store-conditional, so the heads are version-tagged pairs
// swapped with cmpxchg16b. It is written out here because g++ sends 16-byte __atomic
// builtins to libatomic even with -mcx16; inline, the build needs neither -mcx16 nor
// -latomic. ThreadSanitizer cannot see inside asm, so under it (and on other
// architectures) the builtins are used: TSan turns them into its own 128-bit atomics,
// elsewhere they may need -latomic.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
bool CompareExchangePair(WordPair* target, WordPair& expected, WordPair desired)
{
    bool equal;
    __asm__ __volatile__("lock cmpxchg16b %1"
        : "=@ccz"(equal), "+m"(*target), "+a"(expected.pointer), "+d"(expected.tag)
        : "b"(desired.pointer), "c"(desired.tag)
        : "memory");
    return equal;
}

WordPair LoadPair(const WordPair* target)
{
    // A compare-and-swap that writes back what it found is the only 16-byte atomic read.
    WordPair expected = {0, 0};
    CompareExchangePair(const_cast<WordPair*>(target), expected, expected);
    return expected;
}
#else
bool CompareExchangePair(WordPair* target, WordPair& expected, WordPair desired)
{
    unsigned __int128 want = (static_cast<unsigned __int128>(expected.tag) << 64) | expected.pointer;
    unsigned __int128 value = (static_cast<unsigned __int128>(desired.tag) << 64) | desired.pointer;
    bool equal = __atomic_compare_exchange_n(reinterpret_cast<unsigned __int128*>(target), &want, value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    if (!equal)
    {
        expected.pointer = static_cast<uintptr_t>(want);
        expected.tag = static_cast<uintptr_t>(want >> 64);
    }
    return equal;
}

WordPair LoadPair(const WordPair* target)
{
    unsigned __int128 value = __atomic_load_n(reinterpret_cast<const unsigned __int128*>(target), __ATOMIC_ACQUIRE);
    WordPair result;
    result.pointer = static_cast<uintptr_t>(value);
    result.tag = static_cast<uintptr_t>(value >> 64);
    return result;
}
#endif

inline uintptr_t ToWord(AtomicNode* node) { return reinterpret_cast<uintptr_t>(node); }
inline AtomicNode* ToNode(uintptr_t word) { return reinterpret_cast<AtomicNode*>(word); }
}

// ---------------------------------------------------------------------------------
// AtomicPair

void AtomicPair::Store(AtomicNode* pointer, uint64_t tag)
{
    using namespace AtomicContainersDetail;
    WordPair expected = LoadPairRelaxed(&m_Words);
    WordPair desired = {ToWord(pointer), static_cast<uintptr_t>(tag)};
    while (!CompareExchangePair(&m_Words, expected, desired))
    {
    }
}

void AtomicPair::Load(AtomicNode*& pointer, uint64_t& tag) const
{
    AtomicContainersDetail::WordPair value = AtomicContainersDetail::LoadPair(&m_Words);
    pointer = AtomicContainersDetail::ToNode(value.pointer);
    tag = value.tag;
}

AtomicNode* AtomicPair::ExchangePointerSetTag(uint64_t newTag)
{
    using namespace AtomicContainersDetail;
    WordPair expected = LoadPairRelaxed(&m_Words);
    WordPair desired = {0, static_cast<uintptr_t>(newTag)};
    while (!CompareExchangePair(&m_Words, expected, desired))
    {
    }
    return ToNode(expected.pointer);
}

AtomicNode* AtomicPair::TakeIfEqual(AtomicNode* expectedPointer, uint64_t expectedTag)
{
    using namespace AtomicContainersDetail;
    WordPair expected = {ToWord(expectedPointer), static_cast<uintptr_t>(expectedTag)};
    WordPair desired = {0, static_cast<uintptr_t>(expectedTag + 1)};
    return CompareExchangePair(&m_Words, expected, desired) ? expectedPointer : nullptr;
}

bool AtomicPair::PushIfTag(AtomicNode* first, AtomicNode* last, uint64_t expectedTag)
{
    using namespace AtomicContainersDetail;
    WordPair expected = LoadPairRelaxed(&m_Words);
    for (;;)
    {
        if (expected.tag != expectedTag)
            return false;
        last->SetNext(ToNode(expected.pointer));
        WordPair desired = {ToWord(first), expected.tag};
        if (CompareExchangePair(&m_Words, expected, desired))
            return true;
    }
}

// ---------------------------------------------------------------------------------
// AtomicStack
//
// Every write of the top bumps the tag: a pop that read {A, t} must fail after A was
// popped and pushed back, because A.next may have changed in between.

void AtomicStack::Push(AtomicNode* node)
{
    PushAll(node, node);
}

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    using namespace AtomicContainersDetail;
    WordPair* top = &m_Top.m_Words;
    WordPair expected = LoadPairRelaxed(top);
    for (;;)
    {
        last->SetNext(ToNode(expected.pointer));
        WordPair desired = {ToWord(first), expected.tag + 1};
        if (CompareExchangePair(top, expected, desired))
            return;
    }
}

void AtomicStack::PushLinked(AtomicNode* node, AtomicNode** link)
{
    using namespace AtomicContainersDetail;
    WordPair* top = &m_Top.m_Words;
    WordPair expected = LoadPairRelaxed(top);
    for (;;)
    {
        __atomic_store_n(link, ToNode(expected.pointer), __ATOMIC_RELAXED);
        WordPair desired = {ToWord(node), expected.tag + 1};
        if (CompareExchangePair(top, expected, desired))
            return;
    }
}

AtomicNode* AtomicStack::Pop()
{
    using namespace AtomicContainersDetail;
    WordPair* top = &m_Top.m_Words;
    WordPair expected = LoadPairRelaxed(top);
    for (;;)
    {
        AtomicNode* node = ToNode(expected.pointer);
        if (node == nullptr)
        {
            // The start value is read tag first: when the tag has not moved since, the
            // null belonged to it and the stack was empty. Reading again instead of a
            // locked 16-byte load keeps idle pollers off the cache line.
            if (__atomic_load_n(&top->tag, __ATOMIC_ACQUIRE) == expected.tag)
                return nullptr;
            expected = LoadPairRelaxed(top);
            continue;
        }
        // Nodes are never freed while the stack is in use, so reading next of a node
        // that was popped meanwhile is harmless: the tag makes the swap below fail.
        WordPair desired = {ToWord(node->Next()), expected.tag + 1};
        if (CompareExchangePair(top, expected, desired))
            return node;
    }
}

AtomicNode* AtomicStack::PopAll()
{
    using namespace AtomicContainersDetail;
    WordPair* top = &m_Top.m_Words;
    WordPair expected = LoadPairRelaxed(top);
    for (;;)
    {
        if (expected.pointer == 0)
        {
            if (__atomic_load_n(&top->tag, __ATOMIC_ACQUIRE) == expected.tag)
                return nullptr;
            expected = LoadPairRelaxed(top);
            continue;
        }
        WordPair desired = {0, expected.tag + 1};
        if (CompareExchangePair(top, expected, desired))
            return ToNode(expected.pointer);
    }
}

AtomicStack* CreateAtomicStack()
{
    void* memory = KELVO_MALLOC_ALIGNED(kMemThread, sizeof(AtomicStack), 64);
    return new (memory) AtomicStack();
}

void DestroyAtomicStack(AtomicStack* stack)
{
    if (stack == nullptr)
        return;
    stack->~AtomicStack();
    KELVO_FREE(kMemThread, stack);
}

// ---------------------------------------------------------------------------------
// AtomicQueue

AtomicQueue::AtomicQueue(MemLabelId label)
    : m_Label(label)
    , m_Tail(nullptr)
{
    AtomicNode* node = static_cast<AtomicNode*>(KELVO_MALLOC_ALIGNED(label, sizeof(AtomicNode), 8));
    node->_next = nullptr;
    node->data[0] = node->data[1] = node->data[2] = nullptr;
    m_Head.Store(node, 0);
    __atomic_store_n(&m_Tail, node, __ATOMIC_RELEASE);
}

AtomicQueue::~AtomicQueue()
{
    if (AtomicNode* head = m_Head.LoadPointer())
        KELVO_FREE(m_Label, head);
}

AtomicNode* AtomicQueue::DetachHeadNode()
{
    AtomicNode* head = m_Head.LoadPointer();
    m_Head.Store(nullptr, m_Head.LoadTag() + 1);
    return head;
}

void AtomicQueue::Enqueue(AtomicNode* node)
{
    EnqueueAll(node, node);
}

void AtomicQueue::EnqueueAll(AtomicNode* first, AtomicNode* last)
{
    last->SetNext(nullptr);
    AtomicNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    // Until this store the chain is invisible to consumers (they see the queue end at
    // previous); the tail node can never be handed out, so previous is still ours to link.
    __atomic_store_n(&previous->_next, first, __ATOMIC_RELEASE);
}

AtomicNode* AtomicQueue::Dequeue()
{
    using namespace AtomicContainersDetail;
    WordPair* headWords = &m_Head.m_Words;
    for (;;)
    {
        // Tag, head, head.next, tag again: an unchanged tag proves that the head read in
        // between was the head while its next was read, so a null next really is empty
        // (a recycled former head could show a null next of its own otherwise).
        uint64_t tag = m_Head.LoadTag();
        AtomicNode* head = m_Head.LoadPointer();
        AtomicNode* next = head->Next();
        if (next == nullptr)
        {
            if (m_Head.LoadTag() == tag)
                return nullptr;
            continue;
        }
        void* payload0 = next->GetData(0);
        void* payload1 = next->GetData(1);
        void* payload2 = next->GetData(2);
        WordPair expected = {ToWord(head), static_cast<uintptr_t>(tag)};
        WordPair desired = {ToWord(next), static_cast<uintptr_t>(tag + 1)};
        if (CompareExchangePair(headWords, expected, desired))
        {
            head->SetData(0, payload0);
            head->SetData(1, payload1);
            head->SetData(2, payload2);
            return head;
        }
    }
}

bool AtomicQueue::IsEmpty() const
{
    return m_Head.LoadPointer()->Next() == nullptr;
}

AtomicQueue* CreateAtomicQueue(MemLabelId label)
{
    void* memory = KELVO_MALLOC_ALIGNED(label, sizeof(AtomicQueue), 64);
    return new (memory) AtomicQueue(label);
}

void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label)
{
    if (queue == nullptr)
        return;
    queue->~AtomicQueue();
    KELVO_FREE(label, queue);
}
