#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/AtomicCircularBuffer.h"
#include "Runtime/Threading/AtomicContainers.h"
#include "Runtime/Threading/Thread.h"

namespace
{
// Nodes for one test, freed together at the end (containers never free them).
class NodePool
{
public:
    explicit NodePool(size_t count) : m_Nodes(count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            m_Nodes[i]._next = nullptr;
            m_Nodes[i].data[0] = m_Nodes[i].data[1] = m_Nodes[i].data[2] = nullptr;
        }
    }
    AtomicNode* operator[](size_t i) { return &m_Nodes[i]; }
    size_t Size() const { return m_Nodes.size(); }

private:
    std::vector<AtomicNode> m_Nodes;
};

void* Word(uintptr_t value) { return reinterpret_cast<void*>(value); }
uintptr_t Value(const void* word) { return reinterpret_cast<uintptr_t>(word); }

// Stress loops give up at this point, so a lost or duplicated element fails the test
// instead of leaving a thread spinning for ever.
class Deadline
{
public:
    explicit Deadline(int seconds) : m_End(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {}
    bool Passed() const
    {
        if (m_Expired.load(std::memory_order_relaxed))
            return true;
        if (std::chrono::steady_clock::now() < m_End)
            return false;
        m_Expired.store(true, std::memory_order_relaxed);
        return true;
    }
    bool Expired() const { return m_Expired.load(); }

private:
    std::chrono::steady_clock::time_point m_End;
    mutable std::atomic<bool> m_Expired{false};
};

void WaitBriefly()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
    while (std::chrono::steady_clock::now() < until)
        Thread::YieldProcessor();
}
}

// ---------------------------------------------------------------------------------
// Queue

TEST(AtomicQueue, EmptyDequeueAndOneElementRoundTrip)
{
    AtomicQueue* queue = CreateAtomicQueue(kMemThread);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->Dequeue());
    EXPECT_TRUE(queue->IsEmpty());

    AtomicNode* node = static_cast<AtomicNode*>(KELVO_MALLOC(kMemThread, sizeof(AtomicNode)));
    node->SetData(0, Word(11));
    node->SetData(1, Word(22));
    node->SetData(2, Word(33));
    queue->Enqueue(node);
    EXPECT_FALSE(queue->IsEmpty());

    // The node handed back is the former head (the initial node), carrying the payload.
    AtomicNode* out = queue->Dequeue();
    ASSERT_NE(nullptr, out);
    EXPECT_NE(node, out);
    EXPECT_EQ(11u, Value(out->GetData(0)));
    EXPECT_EQ(22u, Value(out->GetData(1)));
    EXPECT_EQ(33u, Value(out->GetData(2)));
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->Dequeue());

    // The enqueued node is now the queue's head and is freed with the queue.
    KELVO_FREE(kMemThread, out);
    DestroyAtomicQueue(queue, kMemThread);
}

TEST(AtomicQueue, EnqueueAllKeepsChainOrderAndInterleavesWithSingles)
{
    AtomicQueue* queue = CreateAtomicQueue(kMemThread);
    NodePool nodes(5);
    for (size_t i = 0; i < nodes.Size(); ++i)
        nodes[i]->SetData(0, Word(i + 1));
    queue->Enqueue(nodes[0]);
    nodes[1]->SetNext(nodes[2]);
    nodes[2]->SetNext(nodes[3]);
    queue->EnqueueAll(nodes[1], nodes[3]);
    queue->Enqueue(nodes[4]);

    std::vector<uintptr_t> order;
    std::vector<AtomicNode*> handedBack;
    while (AtomicNode* node = queue->Dequeue())
    {
        order.push_back(Value(node->GetData(0)));
        handedBack.push_back(node);
    }
    EXPECT_EQ((std::vector<uintptr_t>{1, 2, 3, 4, 5}), order);

    // The first node handed back was the queue's own initial node; the last enqueued
    // node stays inside as the head. Swap them so each is freed by its owner.
    AtomicNode* initial = handedBack[0];
    KELVO_FREE(kMemThread, initial);
    // nodes[4] is the head now; give the queue a heap node in its place before destroying.
    AtomicNode* replacement = static_cast<AtomicNode*>(KELVO_MALLOC(kMemThread, sizeof(AtomicNode)));
    queue->Enqueue(replacement);
    AtomicNode* lastHead = queue->Dequeue();
    EXPECT_EQ(nodes[4], lastHead);
    DestroyAtomicQueue(queue, kMemThread);
}

// ---------------------------------------------------------------------------------
// Stack

TEST(AtomicStack, EmptyPopsAndLifoOrder)
{
    AtomicStack* stack = CreateAtomicStack();
    EXPECT_EQ(nullptr, stack->Pop());
    EXPECT_EQ(nullptr, stack->PopAll());
    EXPECT_TRUE(stack->IsEmpty());

    NodePool nodes(5);
    stack->Push(nodes[0]);
    stack->Push(nodes[1]);
    nodes[2]->SetNext(nodes[3]);
    stack->PushAll(nodes[2], nodes[3]); // 2 on top, then 3
    stack->Push(nodes[4]);

    EXPECT_EQ(nodes[4], stack->Pop());
    EXPECT_EQ(nodes[2], stack->Pop());
    EXPECT_EQ(nodes[3], stack->Pop());

    AtomicNode* rest = stack->PopAll();
    ASSERT_EQ(nodes[1], rest);
    EXPECT_EQ(nodes[0], rest->Next());
    EXPECT_EQ(nullptr, nodes[0]->Next());
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(nullptr, stack->Pop());
    DestroyAtomicStack(stack);
}

TEST(AtomicStack, BlockIsAlignedToACacheLine)
{
    AtomicStack* stack = CreateAtomicStack();
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(stack) % 64);
    EXPECT_EQ(64u, sizeof(AtomicStack));
    DestroyAtomicStack(stack);
}

// ---------------------------------------------------------------------------------
// Pointer/tag pair

TEST(AtomicPair, OperationsReadAndWriteBothWords)
{
    NodePool nodes(3);
    AtomicPair pair;
    AtomicNode* pointer;
    uint64_t tag;
    pair.Load(pointer, tag);
    EXPECT_EQ(nullptr, pointer);
    EXPECT_EQ(0u, tag);

    pair.Store(nodes[0], 6);
    // A stale expectation takes nothing.
    EXPECT_EQ(nullptr, pair.TakeIfEqual(nodes[0], 4));
    EXPECT_EQ(nullptr, pair.TakeIfEqual(nodes[1], 6));
    EXPECT_EQ(nodes[0], pair.TakeIfEqual(nodes[0], 6));
    pair.Load(pointer, tag);
    EXPECT_EQ(nullptr, pointer);
    EXPECT_EQ(7u, tag);

    // Pushes only while the tag matches; the tag stays.
    EXPECT_TRUE(pair.PushIfTag(nodes[1], nodes[1], 7));
    nodes[2]->SetNext(nullptr);
    EXPECT_TRUE(pair.PushIfTag(nodes[2], nodes[2], 7));
    EXPECT_EQ(nodes[1], nodes[2]->Next());
    EXPECT_FALSE(pair.PushIfTag(nodes[0], nodes[0], 6));
    pair.Load(pointer, tag);
    EXPECT_EQ(nodes[2], pointer);
    EXPECT_EQ(7u, tag);

    EXPECT_EQ(nodes[2], pair.ExchangePointerSetTag(8));
    EXPECT_EQ(nullptr, pair.LoadPointer());
    EXPECT_EQ(8u, pair.LoadTag());
    pair.Clear();
    EXPECT_EQ(0u, pair.LoadTag());
}

TEST(AtomicPair, WordsAboveFourGigabytesSurvive)
{
    // Both words are full 64-bit values; a 32-bit slip would show here.
    AtomicPair pair;
    AtomicNode* fake = reinterpret_cast<AtomicNode*>(uintptr_t(0x7FFF12345670ull));
    pair.Store(fake, 0x1122334455667788ull);
    AtomicNode* pointer;
    uint64_t tag;
    pair.Load(pointer, tag);
    EXPECT_EQ(fake, pointer);
    EXPECT_EQ(0x1122334455667788ull, tag);
    EXPECT_EQ(fake, pair.TakeIfEqual(fake, 0x1122334455667788ull));
    EXPECT_EQ(0x1122334455667789ull, pair.LoadTag());
}

// ---------------------------------------------------------------------------------
// Stress: producers and consumers share one queue, and the nodes go round through a
// stack, so every node is reused many times (the situation version tags exist for).

TEST(AtomicContainersStress, QueueAndStackLoseAndDuplicateNothing)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 4;
    constexpr int kItemsPerProducer = 10000;
    constexpr int kTotal = kProducers * kItemsPerProducer;

    AtomicQueue* queue = CreateAtomicQueue(kMemThread);
    AtomicStack* freeNodes = CreateAtomicStack();
    // Few nodes, so producers wait for recycled ones and reuse is constant.
    NodePool nodes(64);
    for (size_t i = 0; i < nodes.Size(); ++i)
        freeNodes->Push(nodes[i]);

    std::vector<std::atomic<int>> seen(kTotal);
    for (auto& s : seen)
        s = 0;
    std::atomic<int> consumed{0};
    std::atomic<bool> orderBroken{false};
    // The queue's own initial node joins the circulation after the first dequeue.
    std::atomic<AtomicNode*> queueInitialNode{nullptr};
    Deadline deadline(60);

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
    {
        threads.emplace_back([&, p] {
            for (int i = 0; i < kItemsPerProducer; ++i)
            {
                AtomicNode* node;
                while ((node = freeNodes->Pop()) == nullptr && !deadline.Passed())
                    Thread::YieldProcessor();
                if (node == nullptr)
                    return;
                node->SetData(0, Word(p));
                node->SetData(1, Word(i));
                queue->Enqueue(node);
            }
        });
    }
    for (int c = 0; c < kConsumers; ++c)
    {
        threads.emplace_back([&] {
            std::vector<int> lastFromProducer(kProducers, -1);
            while (consumed.load() < kTotal)
            {
                AtomicNode* node = queue->Dequeue();
                if (node == nullptr)
                {
                    if (deadline.Passed())
                        return;
                    Thread::YieldProcessor();
                    continue;
                }
                int producer = static_cast<int>(Value(node->GetData(0)));
                int item = static_cast<int>(Value(node->GetData(1)));
                // FIFO per producer, as seen by any one consumer.
                if (item <= lastFromProducer[producer])
                    orderBroken = true;
                lastFromProducer[producer] = item;
                seen[producer * kItemsPerProducer + item].fetch_add(1);
                bool isForeign = true;
                for (size_t i = 0; i < nodes.Size(); ++i)
                    isForeign = isForeign && node != nodes[i];
                if (isForeign)
                    queueInitialNode = node;
                consumed.fetch_add(1);
                freeNodes->Push(node);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    ASSERT_FALSE(deadline.Expired()) << consumed.load() << " of " << kTotal << " elements came through";

    int missing = 0;
    int duplicated = 0;
    for (auto& s : seen)
    {
        missing += s.load() == 0;
        duplicated += s.load() > 1;
    }
    EXPECT_EQ(0, missing);
    EXPECT_EQ(0, duplicated);
    EXPECT_FALSE(orderBroken);
    EXPECT_TRUE(queue->IsEmpty());

    // Every node is back in the stack exactly once, plus the queue's initial node; one
    // of ours is the queue's head now.
    std::vector<AtomicNode*> back;
    for (AtomicNode* node = freeNodes->PopAll(); node != nullptr; node = node->Next())
        back.push_back(node);
    EXPECT_EQ(nodes.Size(), back.size());
    std::sort(back.begin(), back.end());
    EXPECT_EQ(back.end(), std::adjacent_find(back.begin(), back.end()));

    // The queue frees its head when destroyed: make sure that is its own initial node
    // and not one of ours.
    AtomicNode* initial = queueInitialNode.load();
    ASSERT_NE(nullptr, initial);
    if (std::binary_search(back.begin(), back.end(), initial))
    {
        queue->Enqueue(initial);
        AtomicNode* ours = queue->Dequeue();
        EXPECT_NE(initial, ours);
    }
    DestroyAtomicQueue(queue, kMemThread);
    DestroyAtomicStack(freeNodes);
}

TEST(AtomicContainersStress, StackNeverHandsOneNodeToTwoThreads)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 20000;
    AtomicStack* stack = CreateAtomicStack();
    NodePool nodes(8);
    std::vector<std::atomic<int>> owners(nodes.Size());
    for (size_t i = 0; i < nodes.Size(); ++i)
    {
        owners[i] = 0;
        nodes[i]->SetData(0, Word(i));
        stack->Push(nodes[i]);
    }
    std::atomic<int> doubleOwnership{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round)
            {
                AtomicNode* a = stack->Pop();
                AtomicNode* b = stack->Pop();
                for (AtomicNode* node : {a, b})
                {
                    if (node != nullptr && owners[Value(node->GetData(0))].exchange(1) != 0)
                        doubleOwnership.fetch_add(1);
                }
                for (AtomicNode* node : {b, a})
                {
                    if (node == nullptr)
                        continue;
                    owners[Value(node->GetData(0))].store(0);
                    stack->Push(node);
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(0, doubleOwnership.load());
    size_t count = 0;
    for (AtomicNode* node = stack->PopAll(); node != nullptr; node = node->Next())
        ++count;
    EXPECT_EQ(nodes.Size(), count);
    DestroyAtomicStack(stack);
}

// ---------------------------------------------------------------------------------
// Pointer-list primitives

TEST(LockFreeStack, EmptyListsReverseOrderAndWholeChains)
{
    AtomicStack* head = CreateAtomicStack();
    EXPECT_EQ(nullptr, LockFreeStack::Pop(*head));
    EXPECT_EQ(nullptr, LockFreeStack::PopAll(*head));
    EXPECT_TRUE(head->IsEmpty());

    NodePool nodes(3);
    for (size_t i = 0; i < 3; ++i)
        LockFreeStack::Push(*head, nodes[i]);
    EXPECT_EQ(nodes[2], LockFreeStack::Pop(*head));
    EXPECT_EQ(nodes[1], LockFreeStack::Pop(*head));
    EXPECT_EQ(nodes[0], LockFreeStack::Pop(*head));
    EXPECT_EQ(nullptr, LockFreeStack::Pop(*head));

    for (size_t i = 0; i < 3; ++i)
        LockFreeStack::Push(*head, nodes[i]);
    AtomicNode* chain = LockFreeStack::PopAll(*head);
    ASSERT_EQ(nodes[2], chain);
    ASSERT_EQ(nodes[1], chain->Next());
    ASSERT_EQ(nodes[0], chain->Next()->Next());
    EXPECT_EQ(nullptr, nodes[0]->Next());
    EXPECT_TRUE(head->IsEmpty());
    DestroyAtomicStack(head);
}

TEST(LockFreeStack, PushLinkedWritesTheOldHeadIntoTheGivenWord)
{
    AtomicStack* head = CreateAtomicStack();
    NodePool nodes(3);
    AtomicNode* link = nodes[2]; // overwritten with the empty head
    LockFreeStack::PushLinked(*head, nodes[0], &link);
    EXPECT_EQ(nullptr, link);
    nodes[1]->SetNext(nodes[2]); // the node's own link word must stay as it is
    LockFreeStack::PushLinked(*head, nodes[1], &link);
    EXPECT_EQ(nodes[0], link);
    EXPECT_EQ(nodes[2], nodes[1]->Next());
    EXPECT_EQ(nodes[1], LockFreeStack::PopAll(*head));
    DestroyAtomicStack(head);
}

TEST(LockFreeStack, ThreadsRecyclingFewNodesKeepEveryNodeOnce)
{
    // Few nodes and many rounds: a node is routinely popped and pushed back between
    // another thread's read of the head and its swap.
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    constexpr size_t kNodes = 64;
    AtomicStack* head = CreateAtomicStack();
    NodePool nodes(kNodes);
    for (size_t i = 0; i < kNodes; ++i)
    {
        nodes[i]->SetData(0, Word(i));
        LockFreeStack::Push(*head, nodes[i]);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round)
            {
                AtomicNode* node = LockFreeStack::Pop(*head);
                if (node != nullptr)
                    LockFreeStack::Push(*head, node);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    std::vector<int> seen(kNodes, 0);
    for (AtomicNode* node = LockFreeStack::PopAll(*head); node != nullptr; node = node->Next())
        ++seen[Value(node->GetData(0))];
    for (size_t i = 0; i < kNodes; ++i)
        EXPECT_EQ(1, seen[i]) << "node " << i;
    DestroyAtomicStack(head);
}

TEST(PointerHelpers, ExchangeClearAndNullTest)
{
    int a = 1, b = 2;
    int* word = &a;
    EXPECT_EQ(&a, ExchangePointer(word, &b));
    EXPECT_EQ(&b, word);
    EXPECT_FALSE(IsNullPointer(word));
    ClearPointer(word);
    EXPECT_TRUE(IsNullPointer(word));
    EXPECT_EQ(0, ReturnFalse());
}

// ---------------------------------------------------------------------------------
// Message ring

TEST(AtomicCircularBuffer, MessageFootprintAndReadBack)
{
    AtomicCircularBuffer ring(64);
    EXPECT_EQ(64u, ring.GetSize());
    EXPECT_EQ(0u, ring.PeekSize());
    uint32_t* header = ring.Reserve(9);
    ASSERT_NE(nullptr, header);
    EXPECT_EQ(9u, *header);
    EXPECT_EQ(16u, AtomicCircularBuffer::MessageFootprint(9));
    ring.Commit(header, "abcdefghi", 0, 9);
    EXPECT_EQ(9u, ring.PeekSize());

    // The next message starts 16 bytes further on.
    uint32_t* second = ring.Reserve(4);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(16, reinterpret_cast<char*>(second) - reinterpret_cast<char*>(header));
    ring.CopyIn(second, "wx", 0, 2);
    ring.CopyIn(second, "yz", 2, 2);
    ring.Commit(second);

    char out[16] = {};
    ASSERT_TRUE(ring.Read(out));
    EXPECT_EQ(0, std::memcmp(out, "abcdefghi", 9));
    EXPECT_EQ(4u, ring.PeekSize());
    ASSERT_TRUE(ring.Read(out));
    EXPECT_EQ(0, std::memcmp(out, "wxyz", 4));
    EXPECT_FALSE(ring.Read(out));
    EXPECT_EQ(0u, ring.PeekSize());
}

TEST(AtomicCircularBuffer, FullRingRefusesAndWrappedMessageComesOutWhole)
{
    AtomicCircularBuffer ring(64);
    char out[64];
    // 3 x 16 bytes: offsets 0, 16, 32; reserve offset 48.
    for (int i = 0; i < 3; ++i)
    {
        uint32_t* header = ring.Reserve(12);
        ASSERT_NE(nullptr, header);
        ring.Commit(header, "0123456789ab", 0, 12);
    }
    // 20 more bytes would reach offset 68 & 63 = 4, past the unread message at 0.
    EXPECT_EQ(nullptr, ring.Reserve(16));
    ASSERT_TRUE(ring.Read(out)); // read offset 16
    // Read offset just ahead of the reserve offset after the wrap: a 28-byte message
    // (48 -> 76 & 63 = 12) fits, a further one would reach the read offset.
    uint32_t* wrapped = ring.Reserve(24);
    ASSERT_NE(nullptr, wrapped);
    EXPECT_EQ(nullptr, ring.Reserve(0));
    const char payload[] = "ABCDEFGHIJKLMNOPQRSTUVWX";
    ring.Commit(wrapped, payload, 0, 24);

    ASSERT_TRUE(ring.Read(out));
    ASSERT_TRUE(ring.Read(out));
    EXPECT_EQ(24u, ring.PeekSize());
    std::memset(out, 0, sizeof(out));
    ASSERT_TRUE(ring.Read(out));
    EXPECT_EQ(0, std::memcmp(out, payload, 24));
}

TEST(AtomicCircularBuffer, OversizedMessagesAreRefused)
{
    AtomicCircularBuffer ring(64);
    EXPECT_EQ(nullptr, ring.Reserve(60));
    EXPECT_EQ(nullptr, ring.Reserve(0xFFFFFFF0u));
    EXPECT_NE(nullptr, ring.Reserve(56));
}

TEST(AtomicCircularBuffer, LaterReservationCommitsAfterEarlierOne)
{
    AtomicCircularBuffer ring(256);
    uint32_t* first = ring.Reserve(4);
    uint32_t* second = ring.Reserve(4);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    std::atomic<bool> secondCommitted{false};
    std::thread writer([&] {
        ring.Commit(second, "BBBB", 0, 4);
        secondCommitted = true;
    });
    WaitBriefly();
    EXPECT_FALSE(secondCommitted);
    EXPECT_EQ(0u, ring.PeekSize());
    ring.Commit(first, "AAAA", 0, 4);
    writer.join();
    char out[4];
    ASSERT_TRUE(ring.Read(out));
    EXPECT_EQ(0, std::memcmp(out, "AAAA", 4));
    ASSERT_TRUE(ring.Read(out));
    EXPECT_EQ(0, std::memcmp(out, "BBBB", 4));
}

TEST(AtomicCircularBuffer, ManyWritersOneReader)
{
    constexpr int kWriters = 4;
    constexpr int kMessages = 2000;
    AtomicCircularBuffer ring(512);
    Deadline deadline(60);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
    {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kMessages; ++i)
            {
                // Lengths 8..23: several paddings, messages that wrap.
                uint32_t length = 8 + static_cast<uint32_t>(i % 16);
                uint32_t* header;
                while ((header = ring.Reserve(length)) == nullptr && !stop && !deadline.Passed())
                    Thread::YieldProcessor();
                if (header == nullptr)
                    return;
                uint32_t words[2] = {static_cast<uint32_t>(w), static_cast<uint32_t>(i)};
                ring.CopyIn(header, words, 0, 8);
                char fill[16];
                std::memset(fill, 'a' + w, sizeof(fill));
                ring.Commit(header, fill, 8, length - 8);
            }
        });
    }
    std::vector<int> next(kWriters, 0);
    int received = 0;
    bool corrupt = false;
    char buffer[32];
    while (received < kWriters * kMessages && !deadline.Passed())
    {
        uint32_t length = ring.PeekSize();
        if (length == 0)
        {
            Thread::YieldProcessor();
            continue;
        }
        if (length > sizeof(buffer) || !ring.Read(buffer))
        {
            corrupt = true;
            break;
        }
        uint32_t words[2];
        std::memcpy(words, buffer, 8);
        if (words[0] >= static_cast<uint32_t>(kWriters))
        {
            corrupt = true;
            break;
        }
        // Each writer's messages arrive in its order, whole.
        corrupt = corrupt || static_cast<int>(words[1]) != next[words[0]];
        corrupt = corrupt || length != 8 + words[1] % 16;
        for (uint32_t k = 8; k < length; ++k)
            corrupt = corrupt || buffer[k] != static_cast<char>('a' + words[0]);
        next[words[0]] = static_cast<int>(words[1]) + 1;
        ++received;
    }
    // Writers still waiting for room (the reader gave up) leave too.
    stop = true;
    for (auto& t : writers)
        t.join();
    EXPECT_FALSE(deadline.Expired() && !corrupt) << received << " messages came through";
    EXPECT_FALSE(corrupt);
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(kMessages, next[w]);
    EXPECT_EQ(0u, ring.PeekSize());
}
