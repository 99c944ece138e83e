#include "Runtime/Camera/RenderNode.h"

RenderNodeQueue::RenderNodeQueue() : m_Nodes(kMemTempAlloc), m_ReaderFences(kMemTempAlloc)
{
}

RenderNodeQueue::~RenderNodeQueue()
{
    WaitForReaders();
}

void RenderNodeQueue::AddReaderFence(const JobFence& fence) const
{
    if (!fence.IsEmpty())
        m_ReaderFences.push_back(fence);
}

void RenderNodeQueue::WaitForReaders()
{
    for (JobFence& fence : m_ReaderFences)
        SyncFence(fence);
    m_ReaderFences.clear_dealloc();
}
