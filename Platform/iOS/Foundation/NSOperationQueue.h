#pragma once
// NSOperationQueue: blocks run on the queue's own worker threads, at most
// maxConcurrentOperationCount at once (the default lets every waiting block have a thread, up
// to a fixed ceiling). Workers are made when a block finds none idle and stay for the
// queue's life. A block that blocks its thread (a whole transfer) holds only that thread.
// Any thread may add blocks; the destructor waits for every block that was added.
// The main queue is the exception: its blocks run on the main thread's run loop, one turn
// after they were added, like any block handed to the main thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NSOperationQueue
{
public:
    static constexpr int64_t kDefaultMaxConcurrentOperationCount = -1;
    // The most threads the default concurrency makes.
    static constexpr int64_t kDefaultThreadCeiling = 64;

    NSOperationQueue() = default;
    ~NSOperationQueue();
    NSOperationQueue(const NSOperationQueue&) = delete;
    NSOperationQueue& operator=(const NSOperationQueue&) = delete;

    void setName(const std::string& name);
    std::string name() const;
    // -1 (the default) or a count of 1 or more; other values are ignored.
    void setMaxConcurrentOperationCount(int64_t count);
    int64_t maxConcurrentOperationCount() const;

    // Queues the block; it runs on one of the queue's threads.
    void addOperationWithBlock(std::function<void()> block);
    // Returns once every block added so far has run.
    void waitUntilAllOperationsAreFinished();
    // The queue whose worker runs the calling thread, or null (the main thread, other threads).
    static NSOperationQueue* currentQueue();
    // The main operation queue: blocks go to the main run loop's next turn.
    static NSOperationQueue& mainQueue();
    bool IsMainQueue() const { return m_Main; }

private:
    void WorkerLoop();
    int64_t ThreadLimit() const;

    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;     // a block was queued, or the queue is closing
    std::condition_variable m_Finished; // a block finished
    std::deque<std::function<void()>> m_Blocks;
    std::vector<std::thread> m_Threads;
    std::string m_Name;
    int64_t m_MaxConcurrent = kDefaultMaxConcurrentOperationCount;
    int64_t m_Idle = 0;
    int64_t m_Running = 0;
    bool m_Closing = false;
    bool m_Main = false;
};
