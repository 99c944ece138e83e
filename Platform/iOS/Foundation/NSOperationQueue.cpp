#include "Platform/iOS/Foundation/NSOperationQueue.h"
#include "Platform/iOS/Host/HostRunLoop.h"

namespace NSOperationQueueDetail
{
thread_local NSOperationQueue* t_CurrentQueue = nullptr;
}

NSOperationQueue::~NSOperationQueue()
{
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Finished.wait(lock, [this] { return m_Blocks.empty() && m_Running == 0; });
        m_Closing = true;
    }
    m_Wake.notify_all();
    for (std::thread& thread : m_Threads)
        thread.join();
}

void NSOperationQueue::setName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Name = name;
}

std::string NSOperationQueue::name() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Name;
}

void NSOperationQueue::setMaxConcurrentOperationCount(int64_t count)
{
    if (count != kDefaultMaxConcurrentOperationCount && count < 1)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_MaxConcurrent = count;
}

int64_t NSOperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_MaxConcurrent;
}

int64_t NSOperationQueue::ThreadLimit() const
{
    return m_MaxConcurrent == kDefaultMaxConcurrentOperationCount ? kDefaultThreadCeiling : m_MaxConcurrent;
}

NSOperationQueue& NSOperationQueue::mainQueue()
{
    static NSOperationQueue* const s_Main = []
    {
        // Never destroyed: blocks may be handed to it while the process ends.
        auto* queue = new NSOperationQueue();
        queue->m_Main = true;
        queue->m_Name = "NSOperationQueue Main Queue";
        return queue;
    }();
    return *s_Main;
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block)
{
    if (m_Main)
    {
        IOSHost::RunLoop::main().dispatchAsync(std::move(block));
        return;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Blocks.push_back(std::move(block));
    // Blocks already waiting have claims on the idle workers too.
    const int64_t waiting = static_cast<int64_t>(m_Blocks.size());
    if (waiting > m_Idle && static_cast<int64_t>(m_Threads.size()) < ThreadLimit())
        m_Threads.emplace_back([this] { WorkerLoop(); });
    m_Wake.notify_one();
}

void NSOperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Finished.wait(lock, [this] { return m_Blocks.empty() && m_Running == 0; });
}

NSOperationQueue* NSOperationQueue::currentQueue()
{
    return NSOperationQueueDetail::t_CurrentQueue;
}

void NSOperationQueue::WorkerLoop()
{
    NSOperationQueueDetail::t_CurrentQueue = this;
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        ++m_Idle;
        // A lowered limit leaves surplus workers idle rather than running more at once.
        m_Wake.wait(lock, [this] { return m_Closing || (!m_Blocks.empty() && m_Running < ThreadLimit()); });
        --m_Idle;
        if (m_Closing)
            return;
        std::function<void()> block = std::move(m_Blocks.front());
        m_Blocks.pop_front();
        ++m_Running;
        lock.unlock();
        block();
        block = nullptr; // what the block captured goes before the queue counts it finished
        lock.lock();
        --m_Running;
        m_Finished.notify_all();
        if (!m_Blocks.empty())
            m_Wake.notify_one();
    }
}
