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
}
