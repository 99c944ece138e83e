#pragma once
// Delayed calls: functions run later on behalf of an object, at a time on the time
// manager's clock, in chosen passes of the player loop, once or repeatedly. Invoke, the
// first Start of script behaviours, coroutine continuations and destruction with a delay
// all go through it. A project-wide manager in slot 8 of the manager table.
//
// The player loop runs Update with one mode mask per pass: 4 at the start of the frame,
// 1 once per fixed step, 2 after the behaviours' Update and again after LateUpdate, 32 at
// the end of the frame, 16 when a scene load has completed.
//
// A call whose object is gone when it comes due is dropped (its cleanup still runs).
// Records are taken out of the queue before their callback runs, so a callback may queue
// or cancel calls, its own included. Main thread only.

#include <cstdint>
#include <set>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Memory/LabelledStlAllocator.h"

enum DelayedCallMode : int32_t
{
    kCallInFixedStep = 1, // fixed-step pass; due time on the fixed clock
    kCallInFrame = 2, // frame passes; due time on the frame clock
    kCallAtStartupFrame = 4, // the pass at the start of the frame
    kCallNotBeforeNextFrame = 8, // not before the next frame (at queueing and every repeat)
    kCallAfterSceneLoad = 16, // the pass after a scene load
    kCallAtEndOfFrame = 32, // the end-of-frame pass
    kCallOnClear = 64, // made (object alive) instead of dropped when the manager is cleared
};

// (object, user data) -> 1 when the cleanup should free the user data of a single call.
typedef int32_t (*DelayedCallFunction)(Object* object, void* userData);
typedef void (*DelayedCallCleanupFunction)(void* userData);
// (record user data, matcher data) -> non-zero for records to cancel or count.
typedef int32_t (*DelayedCallMatchFunction)(void* userData, void* matcherData);

struct DelayedCall
{
    double m_Time = 0.0; // due when the current time is at least this
    int32_t m_FrameGate = -1; // first frame count at which it may run; -1 none
    float m_Interval = 0.0f;
    bool m_IsRepeating = false;
    void* m_UserData = nullptr;
    DelayedCallFunction m_Callback = nullptr;
    DelayedCallCleanupFunction m_CleanupCallback = nullptr;
    int32_t m_ObjectId = 0;
    int32_t m_Mode = 0;
    int32_t m_QueuedAtUpdate = 0;
};

struct DelayedCallEarlier
{
    bool operator()(const DelayedCall& a, const DelayedCall& b) const { return a.m_Time < b.m_Time; }
};

class DelayedCallManager : public GlobalGameManager
{
    KELVO_DECLARE_OBJECT(DelayedCallManager, GlobalGameManager)
public:
    DelayedCallManager(MemLabelId label, CreationMode mode);

    // Empties the manager (DropAll) before the base releases its slot.
    void ReleaseMainThreadResources() override;

    // Runs the calls that are due and whose mode has a bit of modeMask.
    virtual void Update(int32_t modeMask);

    // Queues one call: due delay seconds after the clock its mode names (the fixed clock for
    // 1, the earlier of the fixed and frame clocks for 1 + 2, the frame clock for 2, else the
    // current time). A repeat rate above 0 repeats it at that interval; 0, a negative or a
    // non-finite rate makes a single call. A NaN delay never comes due.
    void CallDelayed(DelayedCallFunction callback, int32_t objectId, void* userData, DelayedCallCleanupFunction cleanup, int32_t mode,
        float delay, float repeatRate);
    // Removes every record of the object and callback (only those the matcher accepts when
    // one is given), calling each removed record's cleanup after its removal.
    void CancelCalls(int32_t objectId, DelayedCallFunction callback, DelayedCallMatchFunction matcher = nullptr, void* matcherData = nullptr);
    void CancelCallsOfEither(int32_t objectId, DelayedCallFunction callbackA, DelayedCallFunction callbackB);
    bool HasPendingCall(int32_t objectId, DelayedCallFunction callback, DelayedCallMatchFunction matcher = nullptr, void* matcherData = nullptr) const;
    // Empties the manager: kCallOnClear calls of live objects are made, every cleanup runs.
    void DropAll();

    size_t GetPendingCallCount() const { return m_PendingCalls.size(); }

protected:
    ~DelayedCallManager() override;

private:
    typedef std::multiset<DelayedCall, DelayedCallEarlier, LabelledStlAllocator<DelayedCall, kMemManagerId>> Container;

    // Removes a record, moving the walk's next position past it first.
    void Erase(Container::iterator it);
    template<class Matches>
    void CancelWhere(int32_t objectId, const Matches& matches);

    Container m_PendingCalls;
    Container::iterator m_NextToVisit;
    int32_t m_UpdateCount = 0;
};

// The manager in slot 8, or null before it is created.
DelayedCallManager* GetDelayedCallManager();

// Destroys the object after delay seconds, in whichever fixed or frame pass first finds it
// due, and also when the manager is cleared (mode 67). Null queues a call that is dropped.
void DestroyObjectAfterDelay(Object* object, float delay);
// The destruction DestroyObjectAfterDelay runs: the player's checked destruction installs
// itself here; until then objects are destroyed with Object::DestroyAndFree. Null restores
// that default. Returns the previous function.
typedef void (*DelayedDestroyFunction)(Object* object);
DelayedDestroyFunction SetDelayedDestroyFunction(DelayedDestroyFunction function);
