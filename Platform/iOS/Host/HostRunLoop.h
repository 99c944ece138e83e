#pragma once
// The main thread's run loop as the host drives it: tasks for the next turn (a perform
// after a delay of 0), blocks for the main queue, the display links added to it, and the
// clock the frames are timed by. One vsync (StepVsync) advances the clock by one refresh
// of the device profile's screen, fires every display link that is due, then runs one turn.
//
// The clock is virtual by default: it moves only when the host steps it, and the process's
// one clock (Platform/ScriptRuntime/Clock.h) follows it, so the engine's real time is the
// vsync count over the refresh rate. With the real clock a vsync waits until its moment.
// Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>
#include "Platform/ScriptRuntime/Clock.h"

class CADisplayLink;

namespace IOSHost
{
class RunLoop
{
public:
    static RunLoop& main();
    // Puts the system clock back when the virtual one is installed: it goes with the loop.
    ~RunLoop();

    // ---- tasks
    // Runs on the next turn (performSelector:withObject:afterDelay: with 0).
    // Any thread may queue (work handed to the main thread); the rest is main-thread only.
    void performOnNextTurn(std::function<void()> task);
    // dispatch_async on the main queue: also the next turn, after the tasks queued before.
    void dispatchAsync(std::function<void()> block) { performOnNextTurn(std::move(block)); }
    // performSelector:withObject:afterDelay: with a delay: the task runs on the first turn at or
    // after `seconds` from now on the loop's clock, in order of its due time. `target` groups
    // the requests so that cancelPreviousPerformRequests can drop them. Main thread only.
    void performAfterDelay(const void* target, double seconds, std::function<void()> task);
    // cancelPreviousPerformRequestsWithTarget: drops every delayed task of the target.
    void cancelPreviousPerformRequests(const void* target);
    size_t PendingDelayedTasks() const { return m_Delayed.size(); }
    // Runs the tasks queued before the call, in order, then the delayed tasks that are due;
    // the answer is how many ran.
    int RunTurn();
    size_t PendingTasks() const;
    // runMode:beforeDate: with a date in the past: delivers pending input now.
    void runOnceDeliveringInput();
    int InputDeliveries() const { return m_InputDeliveries; }

    // ---- display links (CADisplayLink adds and removes itself)
    void addDisplayLink(CADisplayLink* link);
    void removeDisplayLink(CADisplayLink* link);
    size_t DisplayLinkCount() const { return m_Links.size(); }

    // ---- the clock and vsyncs
    // Virtual (default) or real; installs or removes the virtual clock as the process's clock.
    void UseVirtualClock(bool isVirtual);
    bool IsVirtualClock() const { return m_Virtual; }
    // One refresh: the clock moves on, due links fire, one turn runs.
    void StepVsync();
    int64_t VsyncCount() const { return m_Vsyncs; }
    double RefreshInterval() const;

    // Forgets tasks, links and counts (tests); the clock stays as it is.
    void Reset();

private:
    int RunDueDelayedTasks();

    mutable std::mutex m_TaskMutex; // guards m_Tasks: other threads queue work for the main thread
    std::deque<std::function<void()>> m_Tasks;
    struct DelayedTask
    {
        const void* target;
        double due;
        uint64_t order; // keeps tasks of one due time in the order they were asked for
        std::function<void()> task;
    };
    std::vector<DelayedTask> m_Delayed; // main thread only
    uint64_t m_DelayedOrder = 0;
    std::vector<CADisplayLink*> m_Links; // not owned: each link removes itself
    managed::VirtualClock m_Clock;
    bool m_Virtual = false;
    bool m_ClockInstalled = false;
    double m_RealStart = -1.0;
    int64_t m_Vsyncs = 0;
    int m_InputDeliveries = 0;
};
}
