#pragma once
// Runtime-internal links between the object, collector, handle and class files.

#include <cstddef>
#include "Platform/ScriptRuntime/Object.h"

namespace managed::detail
{
// Objects that may form cycles carry the collector's link in the 16 bytes before them.
constexpr size_t kTrackPrefixSize = 16;
void TrackObject(System::Object* object) noexcept;
void UntrackObject(System::Object* object) noexcept;
// Makes every weak handle of the object read null.
void ClearWeakHandles(System::Object* object) noexcept;
bool ClassHasFinalizer(const Class* klass) noexcept;
// Main thread: applies the count changes other threads queued, so every count is exact.
void ApplyQueuedCountChanges() noexcept;
// Small objects share blocks of this size from a per-thread pool (the object's flags then
// include kObjectPooledMemory).
constexpr size_t kSmallObjectBlockSize = 64;
// A zeroed pool block for an object of at most kSmallObjectBlockSize bytes, for classes
// that need no collector link.
void* TakeSmallObjectBlock();
}

namespace System
{
// The runtime's write access to the count (main thread only).
struct ObjectHeaderAccess
{
    static void SetCount(const Object* object, int32_t count) noexcept { object->m_RefCount.store(count, std::memory_order_relaxed); }
    // Without an atomic read-modify-write: for an object no other thread can reach (new, or
    // at zero on the main thread).
    static void AddFlagsUnshared(Object* object, uint32_t flags) noexcept
    {
        object->m_Flags.store(object->m_Flags.load(std::memory_order_relaxed) | flags, std::memory_order_relaxed);
    }
};
}
