#include "Runtime/Misc/EndOfFrameCallbacks.h"

#include <atomic>
#include <cstdint>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/AtomicContainers.h"

namespace EndOfFrameCallbacksFile
{
// Queue nodes, and the queues' own head nodes, are Thread memory.
constexpr MemLabelId kNodeLabel = kMemThread;

class Queues
{
public:
    Queues()
    {
        m_Queues[0] = CreateAtomicQueue(kNodeLabel);
        m_Queues[1] = CreateAtomicQueue(kNodeLabel);
    }
    ~Queues()
    {
        RunBoth();
        DestroyAtomicQueue(m_Queues[0], kNodeLabel);
        DestroyAtomicQueue(m_Queues[1], kNodeLabel);
    }
    Queues(const Queues&) = delete;
    Queues& operator=(const Queues&) = delete;

    void Register(EndOfFrameCallback* callback, bool nextFrame)
    {
        AtomicNode* node = KELVO_NEW(AtomicNode, kNodeLabel)();
        node->SetNext(nullptr);
        node->SetData(0, callback);
        // A flip between this read and the enqueue moves the callback one frame later at most.
        const int32_t current = m_Current.load(std::memory_order_acquire);
        m_Queues[nextFrame ? 1 - current : current]->Enqueue(node);
    }

    void Run()
    {
        AtomicQueue* queue = m_Queues[m_Current.load(std::memory_order_relaxed)];
        while (AtomicNode* node = queue->Dequeue())
        {
            EndOfFrameCallback* callback = static_cast<EndOfFrameCallback*>(node->GetData(0));
            KELVO_FREE(kNodeLabel, node);
            callback->Run();
        }
        m_Current.store(1 - m_Current.load(std::memory_order_relaxed), std::memory_order_release);
    }

    void RunBoth()
    {
        Run();
        Run();
    }

private:
    std::atomic<int32_t> m_Current{0};
    AtomicQueue* m_Queues[2];
};

// Created on first use from whichever thread registers first.
Queues& GetQueues()
{
    static Queues s_Queues;
    return s_Queues;
}
}

void RegisterEndOfFrameCallback(EndOfFrameCallback* callback, bool nextFrame)
{
    if (callback == nullptr)
        return;
    EndOfFrameCallbacksFile::GetQueues().Register(callback, nextFrame);
}

void RunEndOfFrameCallbacks()
{
    EndOfFrameCallbacksFile::GetQueues().Run();
}

void CleanupEndOfFrameCallbacks()
{
    EndOfFrameCallbacksFile::GetQueues().RunBoth();
}
