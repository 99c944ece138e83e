#include "Platform/iOS/Host/HostRunLoop.h"
#include <algorithm>
#include <chrono>
#include <thread>
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/QuartzCore/CADisplayLink.h"

namespace IOSHost
{
RunLoop& RunLoop::main()
{
    static RunLoop s_Main;
    return s_Main;
}

RunLoop::~RunLoop()
{
    if (m_ClockInstalled)
        managed::InstallClock(nullptr);
}

void RunLoop::performOnNextTurn(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(m_TaskMutex);
    m_Tasks.push_back(std::move(task));
}

size_t RunLoop::PendingTasks() const
{
    std::lock_guard<std::mutex> lock(m_TaskMutex);
    return m_Tasks.size();
}

int RunLoop::RunTurn()
{
    // Tasks queued while this turn runs wait for the next one.
    std::deque<std::function<void()>> turn;
    {
        std::lock_guard<std::mutex> lock(m_TaskMutex);
        turn.swap(m_Tasks);
    }
    for (std::function<void()>& task : turn)
        task();
    return static_cast<int>(turn.size()) + RunDueDelayedTasks();
}

void RunLoop::performAfterDelay(const void* target, double seconds, std::function<void()> task)
{
    const double now = managed::CurrentClock().SecondsSinceStart();
    m_Delayed.push_back(DelayedTask{target, now + (seconds > 0.0 ? seconds : 0.0), m_DelayedOrder++, std::move(task)});
}

void RunLoop::cancelPreviousPerformRequests(const void* target)
{
    m_Delayed.erase(std::remove_if(m_Delayed.begin(), m_Delayed.end(), [target](const DelayedTask& t) { return t.target == target; }),
        m_Delayed.end());
}

int RunLoop::RunDueDelayedTasks()
{
    int ran = 0;
    // A task may queue or cancel others: pick the earliest due one afresh each time.
    for (;;)
    {
        const double now = managed::CurrentClock().SecondsSinceStart();
        auto next = m_Delayed.end();
        for (auto it = m_Delayed.begin(); it != m_Delayed.end(); ++it)
        {
            if (it->due <= now && (next == m_Delayed.end() || it->due < next->due || (it->due == next->due && it->order < next->order)))
                next = it;
        }
        if (next == m_Delayed.end())
            return ran;
        std::function<void()> task = std::move(next->task);
        m_Delayed.erase(next);
        task();
        ++ran;
    }
}

void RunLoop::runOnceDeliveringInput()
{
    ++m_InputDeliveries;
}

void RunLoop::addDisplayLink(CADisplayLink* link)
{
    if (std::find(m_Links.begin(), m_Links.end(), link) == m_Links.end())
        m_Links.push_back(link);
}

void RunLoop::removeDisplayLink(CADisplayLink* link)
{
    m_Links.erase(std::remove(m_Links.begin(), m_Links.end(), link), m_Links.end());
}

void RunLoop::UseVirtualClock(bool isVirtual)
{
    m_Virtual = isVirtual;
    if (isVirtual && !m_ClockInstalled)
    {
        // The virtual clock carries on from the reading the process has made so far.
        m_Clock.now = managed::CurrentClock().SecondsSinceStart();
        managed::InstallClock(&m_Clock);
        m_ClockInstalled = true;
    }
    else if (!isVirtual && m_ClockInstalled)
    {
        managed::InstallClock(nullptr);
        m_ClockInstalled = false;
    }
}

double RunLoop::RefreshInterval() const
{
    const int rate = GetDeviceProfile().maximumFramesPerSecond;
    return 1.0 / (rate > 0 ? rate : 60);
}

void RunLoop::StepVsync()
{
    ++m_Vsyncs;
    if (m_Virtual)
        m_Clock.now += RefreshInterval();
    else
    {
        const double now = managed::CurrentClock().SecondsSinceStart();
        if (m_RealStart < 0.0)
            m_RealStart = now;
        const double due = m_RealStart + static_cast<double>(m_Vsyncs) * RefreshInterval();
        if (due > now)
            std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
    }
    // A link may invalidate itself or others while it fires.
    const std::vector<CADisplayLink*> links = m_Links;
    for (CADisplayLink* link : links)
    {
        if (std::find(m_Links.begin(), m_Links.end(), link) != m_Links.end())
            link->VsyncFromHost(m_Vsyncs);
    }
    RunTurn();
}

void RunLoop::Reset()
{
    {
        std::lock_guard<std::mutex> lock(m_TaskMutex);
        m_Tasks.clear();
    }
    m_Links.clear();
    m_Delayed.clear();
    m_Vsyncs = 0;
    m_InputDeliveries = 0;
    m_RealStart = -1.0;
}
}
