#include "Platform/ScriptRuntime/Object.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>
#include "Platform/ScriptRuntime/Collector.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Runtime.h"
#include "Platform/ScriptRuntime/RuntimeInternal.h"
#include "Platform/ScriptRuntime/String.h"
#include "Platform/ScriptRuntime/Type.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Pooled blocks are poisoned while free, so a use after free is still reported.
#define KELVO_POISON_MEMORY(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define KELVO_UNPOISON_MEMORY(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define KELVO_POISON_MEMORY(address, size) ((void)(address), (void)(size))
#define KELVO_UNPOISON_MEMORY(address, size) ((void)(address), (void)(size))
#endif

namespace managed
{
namespace ObjectFile
{
// Objects whose count reached zero while another death was being handled on this thread.
// Tearing down one at a time keeps the C++ stack flat however long a chain of references is.
// The list is never freed: objects may still die while the thread's other storage is
// being destroyed.
struct DeathQueue
{
    bool active = false;
    std::vector<System::Object*>* pending = nullptr;
};
thread_local DeathQueue t_Deaths;

// Objects that reached zero inside a script call on the main thread (flagged
// kObjectDeathDeferred), and releases another thread holds back until its outermost script
// call ends. Never freed, like the death queue.
thread_local std::vector<System::Object*>* t_DeferredDeaths = nullptr;
thread_local std::vector<const System::Object*>* t_HeldReleases = nullptr;

// Count changes queued by threads that do not own the counts, in the order they happened.
struct CountChange
{
    const System::Object* object;
    int32_t delta;
};
struct QueuedChanges
{
    std::mutex mutex;
    std::vector<CountChange> changes;
};
QueuedChanges& GetQueuedChanges()
{
    static QueuedChanges* queued = new QueuedChanges();
    return *queued;
}

// The thread that runs static initialisation owns the counts, from before the first
// static constructor that might make an object.
[[gnu::constructor(101)]] void ClaimCountsForMainThread()
{
    detail::t_OwnsReferenceCounts = true;
}

void Enqueue(const System::Object* object, int32_t delta)
{
    QueuedChanges& queued = GetQueuedChanges();
    std::lock_guard<std::mutex> lock(queued.mutex);
    queued.changes.push_back({object, delta});
    detail::g_QueuedCountChanges.store(true, std::memory_order_release);
}

// Small objects (boxes, strings of up to 21 units, which covers every integer's text) reuse
// 64-byte blocks: the main thread allocates and frees most of them, so the free list is the
// main thread's own. Every block is a malloc block of its own, so free() takes any of them.
constexpr size_t kPoolBlockSize = detail::kSmallObjectBlockSize;
constexpr size_t kPoolCapacity = 4096;
struct BlockPool
{
    void* head = nullptr;
    size_t count = 0;
};
thread_local BlockPool t_Pool;

[[gnu::always_inline]] inline void* TakePoolBlock()
{
    if (detail::t_OwnsReferenceCounts && t_Pool.head != nullptr)
    {
        void* block = t_Pool.head;
        KELVO_UNPOISON_MEMORY(block, kPoolBlockSize);
        t_Pool.head = *static_cast<void**>(block);
        --t_Pool.count;
        // A constant size: a few vector stores, no call.
        std::memset(block, 0, kPoolBlockSize);
        return block;
    }
    return std::calloc(1, kPoolBlockSize);
}

[[gnu::always_inline]] inline void ReturnPoolBlock(void* block)
{
    if (t_Pool.count >= kPoolCapacity)
    {
        std::free(block);
        return;
    }
    *static_cast<void**>(block) = t_Pool.head;
    t_Pool.head = block;
    ++t_Pool.count;
    KELVO_POISON_MEMORY(block, kPoolBlockSize);
}

[[gnu::always_inline]] inline void DestroyNow(System::Object* object) noexcept
{
    uint32_t flags = object->GetObjectFlags();
    if ((flags & kObjectTracked) != 0)
        detail::UntrackObject(object);
    object->~Object();
    void* memory = (flags & kObjectTracked) != 0 ? reinterpret_cast<char*>(object) - detail::kTrackPrefixSize : static_cast<void*>(object);
    if ((flags & kObjectPooledMemory) != 0)
        ReturnPoolBlock(memory);
    else
        std::free(memory);
}

// Weak handles, finaliser and teardown of an object whose count is zero (main thread).
// Inline in its two callers: strings and boxes die by the million.
[[gnu::always_inline]] inline void Die(System::Object* object) noexcept
{
    uint32_t flags = object->GetObjectFlags();
    if ((flags & kObjectHasWeakHandles) != 0)
        detail::ClearWeakHandles(object);
    if ((flags & kObjectFinalized) == 0 && detail::ClassHasFinalizer(object->GetClass()))
    {
        object->SetObjectFlag(kObjectFinalized);
        // The finaliser runs with a reference of its own; when it stores `this` somewhere,
        // the object lives on.
        object->AddReference();
        try
        {
            object->Finalize();
        }
        catch (...)
        {
            ReportUnhandledException(detail::CurrentExceptionAsManaged());
        }
        if (object->ReleaseReferenceQuietly() != 0)
            return; // resurrected
    }
    System::ObjectHeaderAccess::AddFlagsUnshared(object, kObjectDying);

    DeathQueue& queue = t_Deaths;
    if (queue.active)
    {
        if (queue.pending == nullptr)
            queue.pending = new std::vector<System::Object*>();
        queue.pending->push_back(object);
        return;
    }
    queue.active = true;
    DestroyNow(object);
    while (queue.pending != nullptr && !queue.pending->empty())
    {
        System::Object* next = queue.pending->back();
        queue.pending->pop_back();
        DestroyNow(next);
    }
    queue.active = false;
}

// The body of ApplyQueuedChanges below.
void ApplyQueuedChangesHeld() noexcept
{
    std::vector<CountChange> changes;
    {
        QueuedChanges& queued = GetQueuedChanges();
        std::lock_guard<std::mutex> lock(queued.mutex);
        changes.swap(queued.changes);
        detail::g_QueuedCountChanges.store(false, std::memory_order_relaxed);
    }
    std::vector<System::Object*> zero;
    for (const CountChange& change : changes)
    {
        int32_t count = change.object->GetReferenceCount() + change.delta;
        System::ObjectHeaderAccess::SetCount(change.object, count);
        if (count == 0)
            zero.push_back(const_cast<System::Object*>(change.object));
    }
    // An object at zero has no reference anywhere, so no death below can touch another one
    // in the list before its turn.
    std::sort(zero.begin(), zero.end());
    zero.erase(std::unique(zero.begin(), zero.end()), zero.end());
    for (System::Object* object : zero)
        if (object->GetReferenceCount() == 0)
            detail::ObjectCountReachedZero(object);
}

// Applies the queued changes of other threads (main thread). Objects they leave at zero
// die afterwards, except `examined` (the caller decides about it) and objects already
// queued for the end of a script call. `examined` is held for the length of the call: a
// death below may release a reference to it that a queued change added, and it must not
// die under the caller.
void ApplyQueuedChanges(const System::Object* examined) noexcept
{
    if (examined != nullptr)
        System::ObjectHeaderAccess::SetCount(examined, examined->GetReferenceCount() + 1);
    ApplyQueuedChangesHeld();
    if (examined != nullptr)
        System::ObjectHeaderAccess::SetCount(examined, examined->GetReferenceCount() - 1);
}

void HoldRelease(const System::Object* object)
{
    if (t_HeldReleases == nullptr)
        t_HeldReleases = new std::vector<const System::Object*>();
    t_HeldReleases->push_back(object);
    detail::t_ScriptCallWorkPending = true;
}
}

void detail::ObjectCountReachedZero(System::Object* object) noexcept
{
    if (g_QueuedCountChanges.load(std::memory_order_acquire))
    {
        // Another thread may hold a reference whose count change is still queued.
        ObjectFile::ApplyQueuedChanges(object);
        if (object->GetReferenceCount() != 0)
            return;
    }
    uint32_t flags = object->GetObjectFlags();
    // Objects that New did not finish (a throwing constructor) and immortal ones are never
    // freed; one queued for the end of the script call is handled there.
    if ((flags & kObjectHeapAllocated) == 0 || (flags & (kObjectImmortal | kObjectDeathDeferred)) != 0)
        return;
    if (t_ScriptCallDepth > 0)
    {
        object->SetObjectFlag(kObjectDeathDeferred);
        if (ObjectFile::t_DeferredDeaths == nullptr)
            ObjectFile::t_DeferredDeaths = new std::vector<System::Object*>();
        ObjectFile::t_DeferredDeaths->push_back(object);
        t_ScriptCallWorkPending = true;
        return;
    }
    ObjectFile::Die(object);
}

void detail::ApplyQueuedCountChanges() noexcept
{
    if (g_QueuedCountChanges.load(std::memory_order_acquire))
        ObjectFile::ApplyQueuedChanges(nullptr);
}

void detail::AddReferenceElsewhere(const System::Object* object) noexcept
{
    ObjectFile::Enqueue(object, 1);
}

void detail::ReleaseReferenceElsewhere(const System::Object* object) noexcept
{
    if (t_ScriptCallDepth > 0)
        ObjectFile::HoldRelease(object);
    else
        ObjectFile::Enqueue(object, -1);
}

bool detail::TryAddReferenceElsewhere(const System::Object* object) noexcept
{
    // Under the queue's lock: the main thread decides a death holding it too, after
    // applying what is queued, so a count read here as above zero is not yet a death.
    ObjectFile::QueuedChanges& queued = ObjectFile::GetQueuedChanges();
    std::lock_guard<std::mutex> lock(queued.mutex);
    if (object->GetReferenceCount() <= 0 || object->HasObjectFlag(kObjectDeathDeferred))
        return false;
    queued.changes.push_back({object, 1});
    g_QueuedCountChanges.store(true, std::memory_order_release);
    return true;
}

void detail::EndOutermostScriptCall() noexcept
{
    t_ScriptCallWorkPending = false;
    if (!t_OwnsReferenceCounts)
    {
        std::vector<const System::Object*>* held = ObjectFile::t_HeldReleases;
        if (held == nullptr)
            return;
        ObjectFile::QueuedChanges& queued = ObjectFile::GetQueuedChanges();
        std::lock_guard<std::mutex> lock(queued.mutex);
        for (const System::Object* object : *held)
            queued.changes.push_back({object, -1});
        held->clear();
        g_QueuedCountChanges.store(true, std::memory_order_release);
        return;
    }
    // Teardown runs script code (finalisers, destructors): deaths it causes join the queue,
    // and the loop ends when nothing is left.
    ++t_ScriptCallDepth;
    std::vector<System::Object*> batch;
    for (;;)
    {
        if (g_QueuedCountChanges.load(std::memory_order_acquire))
            ObjectFile::ApplyQueuedChanges(nullptr);
        std::vector<System::Object*>* deferred = ObjectFile::t_DeferredDeaths;
        if (deferred == nullptr || deferred->empty())
            break;
        batch.clear();
        batch.swap(*deferred);
        for (System::Object* object : batch)
        {
            object->ClearObjectFlag(kObjectDeathDeferred);
            if (object->GetReferenceCount() == 0)
                ObjectFile::Die(object);
        }
    }
    --t_ScriptCallDepth;
    t_ScriptCallWorkPending = false;
}

void* detail::AllocateObjectMemory(Class* objectClass, size_t size, size_t alignment)
{
    size_t prefix = objectClass->MayFormCycles() ? kTrackPrefixSize : 0;
    void* memory;
    if (prefix == 0 && size <= ObjectFile::kPoolBlockSize && alignment <= 16)
        memory = ObjectFile::TakePoolBlock();
    else
        memory = alignment <= 16 ? std::calloc(1, prefix + size) : nullptr;
    if (memory == nullptr)
        Raise<System::OutOfMemoryException>();
    return static_cast<char*>(memory) + prefix;
}

void* detail::TakeSmallObjectBlock()
{
    void* memory = ObjectFile::TakePoolBlock();
    if (memory == nullptr)
        Raise<System::OutOfMemoryException>();
    return memory;
}

void detail::CompleteObject(System::Object* object, Class* objectClass, size_t size) noexcept
{
    uint32_t flags = kObjectHeapAllocated;
    if (objectClass->IsEngineObjectClass())
        flags |= kObjectEngineObject;
    if (objectClass->MayFormCycles())
        flags |= kObjectTracked;
    else if (size <= ObjectFile::kPoolBlockSize)
        flags |= kObjectPooledMemory;
    // Nothing to finalise: the death path need not ask the class.
    if (!objectClass->HasFinalizer())
        flags |= kObjectFinalized;
    System::ObjectHeaderAccess::AddFlagsUnshared(object, flags);
    if ((flags & kObjectTracked) != 0)
        TrackObject(object);
}

void detail::AbandonObjectMemory(void* memory, Class* objectClass) noexcept
{
    // The count is still in the header's memory; the object itself is gone. On another
    // thread it is not exact (its changes are queued), so the memory always stays.
    int32_t referencesLeft = reinterpret_cast<std::atomic<int32_t>*>(static_cast<char*>(memory) + 8)->load(std::memory_order_acquire);
    if (referencesLeft > 1 || !t_OwnsReferenceCounts)
    {
        // References escaped from the failed constructor: they keep a valid (empty) object,
        // without the heap flag, so dropping them never frees or destroys anything.
        System::Object* placeholder = ::new (memory) System::Object();
        System::ObjectHeaderAccess::SetCount(placeholder, referencesLeft > 1 ? referencesLeft - 1 : 1);
        return;
    }
    size_t prefix = objectClass->MayFormCycles() ? kTrackPrefixSize : 0;
    std::free(static_cast<char*>(memory) - prefix);
}

void detail::RunManagedConstructors(System::Object* object, Class* objectClass)
{
    objectClass->RunConstructors(object);
}
}

namespace System
{
Object::~Object() = default;

managed::Class* Object::GetClass() const
{
    return StaticClass();
}

managed::Ref<String> Object::ToString()
{
    return managed::Str(GetClass()->GetFullName());
}

bool Object::Equals(const managed::Ref<Object>& other)
{
    return other.GetObject() == this;
}

int32_t Object::GetHashCode()
{
    // Identity hash: stable for the object's lifetime.
    uint64_t address = reinterpret_cast<uintptr_t>(this) >> 4;
    address *= 0x9E3779B97F4A7C15ull;
    return static_cast<int32_t>(address >> 32);
}

managed::Ref<Type> Object::GetType() const
{
    return Type::Of(GetClass());
}
}

KELVO_REFLECT_IN(System::Object, managed::kCorlibName)
{
    KELVO_METHOD(ToString);
    KELVO_METHOD(Equals);
    KELVO_METHOD(GetHashCode);
    KELVO_METHOD(GetType);
}
