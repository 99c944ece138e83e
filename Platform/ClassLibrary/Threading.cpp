#include "Platform/ClassLibrary/Threading.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <unordered_set>
#include <mutex>
#include <thread>
#include <unordered_map>
#include "Platform/ScriptRuntime/New.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Runtime.h"

namespace System::Threading
{
namespace ThreadingFile
{
struct Record
{
    std::thread::id owner;
    int32_t recursion = 0;
    int32_t users = 0; // threads holding, waiting for, or waiting on this record
    std::deque<uint64_t> waiting; // Wait calls in arrival order
    std::unordered_set<uint64_t> pulsedWaiters;
    uint64_t nextWaiter = 0;
    std::condition_variable_any available;
    std::condition_variable_any pulsed;
};

struct Table
{
    std::mutex mutex;
    std::unordered_map<Object*, Record*> records;
};

Table& GetTable()
{
    static Table* table = new Table();
    return *table;
}

void CheckObject(const managed::Ref<Object>& obj)
{
    if (obj.IsNull())
        managed::Raise<ArgumentNullException>("obj");
}

Record* Acquire(Table& table, Object* object)
{
    Record*& record = table.records[object];
    if (record == nullptr)
        record = new Record();
    record->users++;
    return record;
}

void Release(Table& table, Object* object, Record* record)
{
    if (--record->users == 0)
    {
        table.records.erase(object);
        delete record;
    }
}

// Takes the lock, waiting at most until the deadline (none: for ever).
bool EnterUntil(const managed::Ref<Object>& obj, const std::chrono::steady_clock::time_point* deadline)
{
    CheckObject(obj);
    Table& table = GetTable();
    Object* object = obj.GetObject();
    std::unique_lock<std::mutex> lock(table.mutex);
    Record* record = Acquire(table, object);
    std::thread::id me = std::this_thread::get_id();
    while (record->recursion > 0 && record->owner != me)
    {
        if (deadline == nullptr)
            record->available.wait(lock);
        else if (record->available.wait_until(lock, *deadline) == std::cv_status::timeout && record->recursion > 0 && record->owner != me)
        {
            Release(table, object, record);
            return false;
        }
    }
    if (record->recursion == 0)
    {
        record->owner = me;
        object->AddReference(); // held objects stay alive
    }
    else
        Release(table, object, record); // a re-entry uses the first hold's place
    record->recursion++;
    return true;
}

[[noreturn]] void NotOwner()
{
    managed::Raise<SynchronizationLockException>();
}
}

void Monitor::Enter(const managed::Ref<Object>& obj)
{
    ThreadingFile::EnterUntil(obj, nullptr);
}

void Monitor::Enter(const managed::Ref<Object>& obj, bool& lockTaken)
{
    if (lockTaken)
        managed::Raise<ArgumentException>(managed::Str("The lockTaken argument must be set to false before calling this method."), managed::Str("lockTaken"));
    ThreadingFile::EnterUntil(obj, nullptr);
    lockTaken = true;
}

bool Monitor::TryEnter(const managed::Ref<Object>& obj)
{
    return TryEnter(obj, 0);
}

bool Monitor::TryEnter(const managed::Ref<Object>& obj, int32_t millisecondsTimeout)
{
    if (millisecondsTimeout < -1)
        managed::Raise<ArgumentOutOfRangeException>(managed::Str("millisecondsTimeout"), managed::Str("Number must be either non-negative and less than or equal to Int32.MaxValue or -1."));
    if (millisecondsTimeout == -1)
        return ThreadingFile::EnterUntil(obj, nullptr);
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millisecondsTimeout);
    return ThreadingFile::EnterUntil(obj, &deadline);
}

void Monitor::Exit(const managed::Ref<Object>& obj)
{
    ThreadingFile::CheckObject(obj);
    ThreadingFile::Table& table = ThreadingFile::GetTable();
    Object* object = obj.GetObject();
    bool released = false;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        auto found = table.records.find(object);
        if (found == table.records.end() || found->second->recursion == 0 || found->second->owner != std::this_thread::get_id())
            ThreadingFile::NotOwner();
        ThreadingFile::Record* record = found->second;
        if (--record->recursion == 0)
        {
            record->owner = std::thread::id();
            record->available.notify_one();
            ThreadingFile::Release(table, object, record);
            released = true;
        }
    }
    if (released)
        object->ReleaseReference();
}

bool Monitor::IsEntered(const managed::Ref<Object>& obj)
{
    ThreadingFile::CheckObject(obj);
    ThreadingFile::Table& table = ThreadingFile::GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.records.find(obj.GetObject());
    return found != table.records.end() && found->second->recursion > 0 && found->second->owner == std::this_thread::get_id();
}

bool Monitor::Wait(const managed::Ref<Object>& obj)
{
    return Wait(obj, -1);
}

bool Monitor::Wait(const managed::Ref<Object>& obj, int32_t millisecondsTimeout)
{
    ThreadingFile::CheckObject(obj);
    ThreadingFile::Table& table = ThreadingFile::GetTable();
    Object* object = obj.GetObject();
    std::unique_lock<std::mutex> lock(table.mutex);
    auto found = table.records.find(object);
    if (found == table.records.end() || found->second->recursion == 0 || found->second->owner != std::this_thread::get_id())
        ThreadingFile::NotOwner();
    ThreadingFile::Record* record = found->second;
    // Give the lock up completely (keeping this thread's place in the record).
    int32_t recursion = record->recursion;
    record->recursion = 0;
    record->owner = std::thread::id();
    record->available.notify_one();
    uint64_t ticket = record->nextWaiter++;
    record->waiting.push_back(ticket);
    auto pulsedMe = [&] { return record->pulsedWaiters.count(ticket) != 0; };
    bool signalled = true;
    if (millisecondsTimeout < 0)
        record->pulsed.wait(lock, pulsedMe);
    else
        signalled = record->pulsed.wait_for(lock, std::chrono::milliseconds(millisecondsTimeout), pulsedMe);
    if (signalled)
        record->pulsedWaiters.erase(ticket);
    else
        record->waiting.erase(std::find(record->waiting.begin(), record->waiting.end(), ticket));
    while (record->recursion > 0)
        record->available.wait(lock);
    record->owner = std::this_thread::get_id();
    record->recursion = recursion;
    return signalled;
}

void Monitor::Pulse(const managed::Ref<Object>& obj)
{
    ThreadingFile::CheckObject(obj);
    ThreadingFile::Table& table = ThreadingFile::GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.records.find(obj.GetObject());
    if (found == table.records.end() || found->second->recursion == 0 || found->second->owner != std::this_thread::get_id())
        ThreadingFile::NotOwner();
    ThreadingFile::Record* record = found->second;
    if (!record->waiting.empty())
    {
        record->pulsedWaiters.insert(record->waiting.front());
        record->waiting.pop_front();
        record->pulsed.notify_all();
    }
}

void Monitor::PulseAll(const managed::Ref<Object>& obj)
{
    ThreadingFile::CheckObject(obj);
    ThreadingFile::Table& table = ThreadingFile::GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.records.find(obj.GetObject());
    if (found == table.records.end() || found->second->recursion == 0 || found->second->owner != std::this_thread::get_id())
        ThreadingFile::NotOwner();
    ThreadingFile::Record* record = found->second;
    for (uint64_t waiter : record->waiting)
        record->pulsedWaiters.insert(waiter);
    record->waiting.clear();
    record->pulsed.notify_all();
}
}

namespace System::Threading
{
namespace ThreadingFile
{
std::atomic<int32_t> g_NextManagedThreadId{1};
thread_local int32_t t_ManagedThreadId = 0;
// Raw owning pointers: a thread-local Ref would be released at process exit, after the runtime.
thread_local Thread* t_Thread = nullptr;
thread_local SynchronizationContext* t_Context = nullptr;
}

int32_t Thread::GetCurrentManagedThreadId()
{
    int32_t& id = ThreadingFile::t_ManagedThreadId;
    if (id == 0)
        id = ThreadingFile::g_NextManagedThreadId.fetch_add(1);
    return id;
}

managed::Ref<Thread> Thread::get_CurrentThread()
{
    if (ThreadingFile::t_Thread == nullptr)
    {
        managed::Ref<Thread> thread = managed::New<Thread>();
        thread->m_ManagedThreadId = GetCurrentManagedThreadId();
        thread->AddReference();
        ThreadingFile::t_Thread = thread.Get();
    }
    return managed::Ref<Thread>(ThreadingFile::t_Thread);
}

struct ManualResetEvent::State
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
};

managed::Ref<ManualResetEvent> ManualResetEvent::Create(bool initialState)
{
    managed::Ref<ManualResetEvent> event = managed::New<ManualResetEvent>();
    event->GetState()->open = initialState;
    return event;
}

ManualResetEvent::~ManualResetEvent()
{
    delete m_State.load();
}

ManualResetEvent::State* ManualResetEvent::GetState()
{
    State* state = m_State.load(std::memory_order_acquire);
    if (state != nullptr)
        return state;
    State* made = new State();
    if (m_State.compare_exchange_strong(state, made, std::memory_order_acq_rel))
        return made;
    delete made;
    return state;
}

bool ManualResetEvent::Set()
{
    State* state = GetState();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->open = true;
    state->changed.notify_all();
    return true;
}

bool ManualResetEvent::Reset()
{
    State* state = GetState();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->open = false;
    return true;
}

bool ManualResetEvent::WaitOne()
{
    return WaitOne(-1);
}

bool ManualResetEvent::WaitOne(int32_t millisecondsTimeout)
{
    State* state = GetState();
    std::unique_lock<std::mutex> lock(state->mutex);
    if (millisecondsTimeout < 0)
    {
        state->changed.wait(lock, [state] { return state->open; });
        return true;
    }
    return state->changed.wait_for(lock, std::chrono::milliseconds(millisecondsTimeout), [state] { return state->open; });
}

managed::Ref<SynchronizationContext> SynchronizationContext::get_Current()
{
    return managed::Ref<SynchronizationContext>(ThreadingFile::t_Context);
}

void SynchronizationContext::SetSynchronizationContext(const managed::Ref<SynchronizationContext>& syncContext)
{
    SynchronizationContext* next = syncContext.Get();
    if (next != nullptr)
        next->AddReference();
    SynchronizationContext* previous = ThreadingFile::t_Context;
    ThreadingFile::t_Context = next;
    if (previous != nullptr)
        previous->ReleaseReference();
}

void SynchronizationContext::Send(const managed::Ref<SendOrPostCallback>& d, const managed::Ref<Object>& state)
{
    d->Invoke(state);
}

void SynchronizationContext::Post(const managed::Ref<SendOrPostCallback>& d, const managed::Ref<Object>& state)
{
    if (d.IsNull())
        managed::Raise<NullReferenceException>();
    std::thread([d, state] {
        managed::AttachThread(managed::GetRootDomain());
        try
        {
            d->Invoke(state);
        }
        catch (managed::Catch<Exception> e)
        {
            managed::ReportUnhandledException(e.Get());
        }
    }).detach();
}

managed::Ref<SynchronizationContext> SynchronizationContext::CreateCopy()
{
    return managed::New<SynchronizationContext>();
}
}

KELVO_REFLECT_IN(System::Threading::Thread, managed::kCorlibName)
{
    KELVO_FIELD(m_ManagedThreadId);
}
KELVO_REFLECT_IN(System::Threading::ManualResetEvent, managed::kCorlibName) {}
KELVO_REFLECT_IN(System::Threading::SendOrPostCallback, managed::kCorlibName) {}
KELVO_REFLECT_IN(System::Threading::SynchronizationContext, managed::kCorlibName) {}

KELVO_REFLECT_IN(System::Threading::SynchronizationLockException, managed::kCorlibName)
{
    c.Serializable();
}
