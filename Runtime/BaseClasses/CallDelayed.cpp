#include "Runtime/BaseClasses/CallDelayed.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Scripting/ManagedTempMemScope.h"
#include "Runtime/Threading/CurrentThread.h"

namespace CallDelayedFile
{
DelayedDestroyFunction g_DestroyFunction = nullptr;

int32_t DestroyDelayedObject(Object* object, void*)
{
    if (g_DestroyFunction != nullptr)
        g_DestroyFunction(object);
    else
        Object::DestroyAndFree(object);
    return 0;
}

// The clocks at queueing and at running; all zero before the time manager exists.
double FixedTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFixedTimes().time : 0.0;
}

double FrameTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDynamicTimes().time : 0.0;
}

double CurrentTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetActiveTimes().time : 0.0;
}

int32_t FrameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}
}

DelayedCallManager::DelayedCallManager(MemLabelId label, CreationMode mode)
    : GlobalGameManager(label, mode)
    , m_NextToVisit(m_PendingCalls.end())
{
}

DelayedCallManager::~DelayedCallManager()
{
}

void DelayedCallManager::ReleaseMainThreadResources()
{
    DropAll();
    Super::ReleaseMainThreadResources();
}

void DelayedCallManager::CallDelayed(DelayedCallFunction callback, int32_t objectId, void* userData, DelayedCallCleanupFunction cleanup,
    int32_t mode, float delay, float repeatRate)
{
    KELVO_ASSERT(IsMainThread());
    using namespace CallDelayedFile;
    double base = std::numeric_limits<double>::max();
    if ((mode & kCallInFixedStep) != 0)
        base = FixedTime();
    if ((mode & kCallInFrame) != 0)
        base = std::min(base, FrameTime());
    if ((mode & (kCallInFixedStep | kCallInFrame)) == 0)
        base = CurrentTime();

    DelayedCall call;
    // The queue is ordered by time: a NaN would break the order, so it never comes due.
    call.m_Time = std::isnan(delay) ? std::numeric_limits<double>::infinity() : static_cast<double>(delay) + base;
    call.m_FrameGate = (mode & kCallNotBeforeNextFrame) != 0 ? FrameCount() + 1 : -1;
    call.m_Interval = repeatRate;
    // A repeat that does not move forward (rate 0, negative, NaN) would stay due and run
    // again and again inside one update: such a call runs once.
    call.m_IsRepeating = repeatRate > 0.0f && std::isfinite(repeatRate);
    call.m_UserData = userData;
    call.m_Callback = callback;
    call.m_CleanupCallback = cleanup;
    call.m_ObjectId = objectId;
    call.m_Mode = mode;
    call.m_QueuedAtUpdate = m_UpdateCount;
    // multiset::insert places a record after those of equal time.
    m_PendingCalls.insert(call);
}

void DelayedCallManager::Erase(Container::iterator it)
{
    if (it == m_NextToVisit)
        ++m_NextToVisit;
    m_PendingCalls.erase(it);
}

void DelayedCallManager::Update(int32_t modeMask)
{
    KELVO_ASSERT(IsMainThread());
    using namespace CallDelayedFile;
    ManagedTempMemScope scope;
    const double now = CurrentTime();
    const int32_t frame = FrameCount();
    ++m_UpdateCount;

    Container::iterator it = m_PendingCalls.begin();
    while (it != m_PendingCalls.end() && it->m_Time <= now)
    {
        m_NextToVisit = std::next(it);
        const DelayedCall call = *it;
        // A call queued during this very update waits for a later one.
        if ((call.m_Mode & modeMask) == 0 || call.m_QueuedAtUpdate == m_UpdateCount || call.m_FrameGate > frame)
        {
            it = m_NextToVisit;
            continue;
        }

        Object* object = call.m_ObjectId != 0 ? Object::IDToPointer(call.m_ObjectId) : nullptr;
        if (object == nullptr)
        {
            Erase(it);
            if (call.m_CleanupCallback != nullptr)
                call.m_CleanupCallback(call.m_UserData);
            it = m_NextToVisit;
            continue;
        }

        if (call.m_IsRepeating)
        {
            DelayedCall next = call;
            next.m_Time = call.m_Time + static_cast<double>(call.m_Interval);
            if ((call.m_Mode & kCallNotBeforeNextFrame) != 0)
                next.m_FrameGate = frame + 1;
            if (next.m_Time > call.m_Time)
            {
                Container::iterator inserted = m_PendingCalls.insert(next);
                // A copy that lands between this record and the next one to visit is
                // visited next, so a repeating call catches up on missed intervals.
                if (std::next(inserted) == m_NextToVisit)
                    m_NextToVisit = inserted;
                Erase(it);
                call.m_Callback(object, call.m_UserData);
            }
            else
            {
                // The interval is lost in the time's precision: the call cannot advance, so
                // it ends here as a single call would.
                Erase(it);
                if (call.m_Callback(object, call.m_UserData) == 1 && call.m_CleanupCallback != nullptr)
                    call.m_CleanupCallback(call.m_UserData);
            }
        }
        else
        {
            Erase(it);
            if (call.m_Callback(object, call.m_UserData) == 1 && call.m_CleanupCallback != nullptr)
                call.m_CleanupCallback(call.m_UserData);
        }
        it = m_NextToVisit;
    }
    m_NextToVisit = m_PendingCalls.end();
}

template<class Matches>
void DelayedCallManager::CancelWhere(int32_t objectId, const Matches& matches)
{
    for (Container::iterator it = m_PendingCalls.begin(); it != m_PendingCalls.end();)
    {
        if (it->m_ObjectId != objectId || !matches(*it))
        {
            ++it;
            continue;
        }
        const DelayedCall call = *it;
        Container::iterator following = std::next(it);
        Erase(it);
        it = following;
        // The cleanup may cancel more records: carry on from a position that is still
        // valid by starting over when the set changed beyond the removal.
        if (call.m_CleanupCallback != nullptr)
        {
            const size_t before = m_PendingCalls.size();
            call.m_CleanupCallback(call.m_UserData);
            if (m_PendingCalls.size() != before)
                it = m_PendingCalls.begin();
        }
    }
}

void DelayedCallManager::CancelCalls(int32_t objectId, DelayedCallFunction callback, DelayedCallMatchFunction matcher, void* matcherData)
{
    KELVO_ASSERT(IsMainThread());
    CancelWhere(objectId, [&](const DelayedCall& call) {
        return call.m_Callback == callback && (matcher == nullptr || matcher(call.m_UserData, matcherData) != 0);
    });
}

void DelayedCallManager::CancelCallsOfEither(int32_t objectId, DelayedCallFunction callbackA, DelayedCallFunction callbackB)
{
    KELVO_ASSERT(IsMainThread());
    CancelWhere(objectId, [&](const DelayedCall& call) { return call.m_Callback == callbackA || call.m_Callback == callbackB; });
}

bool DelayedCallManager::HasPendingCall(int32_t objectId, DelayedCallFunction callback, DelayedCallMatchFunction matcher, void* matcherData) const
{
    for (const DelayedCall& call : m_PendingCalls)
    {
        if (call.m_ObjectId == objectId && call.m_Callback == callback && (matcher == nullptr || matcher(call.m_UserData, matcherData) != 0))
            return true;
    }
    return false;
}

void DelayedCallManager::DropAll()
{
    while (!m_PendingCalls.empty())
    {
        Container::iterator first = m_PendingCalls.begin();
        const DelayedCall call = *first;
        // Out of the set before anything runs: the callback and the cleanup may cancel or
        // queue calls themselves.
        Erase(first);
        if ((call.m_Mode & kCallOnClear) != 0 && call.m_ObjectId != 0)
        {
            if (Object* object = Object::IDToPointer(call.m_ObjectId))
                call.m_Callback(object, call.m_UserData);
        }
        if (call.m_CleanupCallback != nullptr)
            call.m_CleanupCallback(call.m_UserData);
    }
    m_NextToVisit = m_PendingCalls.end();
}

KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(DelayedCallManager)
KELVO_IMPLEMENT_ENGINE_CLASS(DelayedCallManager, kClassIDDelayedCallManager, "Core");

DelayedCallManager* GetDelayedCallManager()
{
    return static_cast<DelayedCallManager*>(GetManagerFromContext(kManagerDelayedCallManager));
}

void DestroyObjectAfterDelay(Object* object, float delay)
{
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
        return;
    manager->CallDelayed(&CallDelayedFile::DestroyDelayedObject, object != nullptr ? object->GetInstanceID() : 0, nullptr, nullptr,
        kCallInFixedStep | kCallInFrame | kCallOnClear, delay, 0.0f);
}

DelayedDestroyFunction SetDelayedDestroyFunction(DelayedDestroyFunction function)
{
    DelayedDestroyFunction previous = CallDelayedFile::g_DestroyFunction;
    CallDelayedFile::g_DestroyFunction = function;
    return previous;
}
