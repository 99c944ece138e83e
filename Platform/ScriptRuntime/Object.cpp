#include "Platform/ScriptRuntime/Object.h"

#include <cstdlib>
#include <cstring>
#include <vector>
#include "Platform/ScriptRuntime/Collector.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Runtime.h"
#include "Platform/ScriptRuntime/RuntimeInternal.h"
#include "Platform/ScriptRuntime/String.h"
#include "Platform/ScriptRuntime/Type.h"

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

void DestroyNow(System::Object* object) noexcept
{
    uint32_t flags = object->GetObjectFlags();
    if ((flags & kObjectTracked) != 0)
        detail::UntrackObject(object);
    object->~Object();
    void* memory = (flags & kObjectTracked) != 0 ? reinterpret_cast<char*>(object) - detail::kTrackPrefixSize : static_cast<void*>(object);
    std::free(memory);
}
}

void detail::ObjectCountReachedZero(System::Object* object) noexcept
{
    uint32_t flags = object->GetObjectFlags();
    // Objects that New did not finish (a throwing constructor) and immortal ones are never freed.
    if ((flags & kObjectHeapAllocated) == 0 || (flags & kObjectImmortal) != 0)
        return;
    if ((flags & kObjectHasWeakHandles) != 0)
        ClearWeakHandles(object);
    if ((flags & kObjectFinalized) == 0 && ClassHasFinalizer(object->GetClass()))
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
            ReportUnhandledException(CurrentExceptionAsManaged());
        }
        if (object->ReleaseReferenceQuietly() != 0)
            return; // resurrected
    }
    object->SetObjectFlag(kObjectDying);

    ObjectFile::DeathQueue& queue = ObjectFile::t_Deaths;
    if (queue.active)
    {
        if (queue.pending == nullptr)
            queue.pending = new std::vector<System::Object*>();
        queue.pending->push_back(object);
        return;
    }
    queue.active = true;
    ObjectFile::DestroyNow(object);
    while (queue.pending != nullptr && !queue.pending->empty())
    {
        System::Object* next = queue.pending->back();
        queue.pending->pop_back();
        ObjectFile::DestroyNow(next);
    }
    queue.active = false;
}

void* detail::AllocateObjectMemory(Class* objectClass, size_t size, size_t alignment)
{
    size_t prefix = objectClass->MayFormCycles() ? kTrackPrefixSize : 0;
    void* memory = alignment <= 16 ? std::calloc(1, prefix + size) : nullptr;
    if (memory == nullptr)
        Raise<System::OutOfMemoryException>();
    return static_cast<char*>(memory) + prefix;
}

void detail::CompleteObject(System::Object* object, Class* objectClass) noexcept
{
    uint32_t flags = kObjectHeapAllocated;
    if (objectClass->IsEngineObjectClass())
        flags |= kObjectEngineObject;
    if (objectClass->MayFormCycles())
        flags |= kObjectTracked;
    object->SetObjectFlag(flags);
    if ((flags & kObjectTracked) != 0)
        TrackObject(object);
}

void detail::AbandonObjectMemory(void* memory, Class* objectClass) noexcept
{
    // The count is still in the header's memory; the object itself is gone.
    int32_t referencesLeft = reinterpret_cast<std::atomic<int32_t>*>(static_cast<char*>(memory) + 8)->load(std::memory_order_acquire);
    if (referencesLeft > 1)
    {
        // References escaped from the failed constructor: they keep a valid (empty) object,
        // without the heap flag, so dropping them never frees or destroys anything.
        System::Object* placeholder = ::new (memory) System::Object();
        for (int32_t i = 2; i < referencesLeft; ++i)
            placeholder->AddReference();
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
