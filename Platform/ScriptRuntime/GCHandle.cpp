#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/RuntimeInternal.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace managed
{
namespace GCHandleFile
{
// Handle layout: slot index (24 bits) | generation (6 bits) | type (2 bits). Index 0 is
// never used, so 0 is never a handle; type 3 is never used, so 0xFFFFFFFF is never one.
constexpr uint32_t kIndexShift = 8;
constexpr uint32_t kGenerationShift = 2;
constexpr uint32_t kGenerationMask = 0x3F;
constexpr uint32_t kMaxIndex = 0xFFFFFF;

struct Slot
{
    System::Object* target = nullptr;
    uint8_t generation = 0;
    GCHandleType type = GCHandleType::Weak;
    bool inUse = false;
};

struct Table
{
    std::recursive_mutex mutex;
    std::vector<Slot> slots{Slot()};
    std::vector<uint32_t> freeSlots;
    std::unordered_multimap<System::Object*, uint32_t> weakByTarget;
    size_t used = 0;
};

Table& GetTable()
{
    static Table* table = new Table();
    return *table;
}

uint32_t Encode(uint32_t index, const Slot& slot)
{
    return (index << kIndexShift) | ((slot.generation & kGenerationMask) << kGenerationShift) | static_cast<uint32_t>(slot.type);
}

// The slot a handle names, or null when the handle is freed, stale or malformed.
Slot* Find(Table& table, uint32_t handle, uint32_t& index)
{
    index = handle >> kIndexShift;
    uint32_t type = handle & 3;
    if (index == 0 || index >= table.slots.size() || (type != 1 && type != 2))
        return nullptr;
    Slot& slot = table.slots[index];
    if (!slot.inUse || static_cast<uint32_t>(slot.type) != type || (slot.generation & kGenerationMask) != ((handle >> kGenerationShift) & kGenerationMask))
        return nullptr;
    return &slot;
}

void ForgetWeak(Table& table, System::Object* target, uint32_t index)
{
    auto range = table.weakByTarget.equal_range(target);
    for (auto it = range.first; it != range.second; ++it)
    {
        if (it->second == index)
        {
            table.weakByTarget.erase(it);
            return;
        }
    }
}
}

uint32_t NewGCHandle(System::Object* object, GCHandleType type)
{
    GCHandleFile::Table& table = GCHandleFile::GetTable();
    std::lock_guard<std::recursive_mutex> lock(table.mutex);
    uint32_t index;
    if (!table.freeSlots.empty())
    {
        index = table.freeSlots.back();
        table.freeSlots.pop_back();
    }
    else
    {
        if (table.slots.size() > GCHandleFile::kMaxIndex)
            return kInvalidGCHandle;
        index = static_cast<uint32_t>(table.slots.size());
        table.slots.emplace_back();
    }
    GCHandleFile::Slot& slot = table.slots[index];
    slot.inUse = true;
    slot.type = type;
    slot.target = object;
    ++table.used;
    if (object != nullptr)
    {
        if (type == GCHandleType::Strong)
            object->AddReference();
        else
        {
            object->SetObjectFlag(kObjectHasWeakHandles);
            table.weakByTarget.emplace(object, index);
        }
    }
    return GCHandleFile::Encode(index, slot);
}

Ref<System::Object> GetGCHandleTarget(uint32_t handle)
{
    GCHandleFile::Table& table = GCHandleFile::GetTable();
    std::lock_guard<std::recursive_mutex> lock(table.mutex);
    uint32_t index;
    GCHandleFile::Slot* slot = GCHandleFile::Find(table, handle, index);
    if (slot == nullptr || slot->target == nullptr)
        return Ref<System::Object>();
    if (slot->type == GCHandleType::Strong)
        return Ref<System::Object>(slot->target);
    // A weak target whose count already reached zero is dying: it reads as collected.
    if (!slot->target->TryAddReference())
        return Ref<System::Object>();
    return Ref<System::Object>::Adopt(slot->target);
}

bool GetGCHandleType(uint32_t handle, GCHandleType& type)
{
    GCHandleFile::Table& table = GCHandleFile::GetTable();
    std::lock_guard<std::recursive_mutex> lock(table.mutex);
    uint32_t index;
    GCHandleFile::Slot* slot = GCHandleFile::Find(table, handle, index);
    if (slot == nullptr)
        return false;
    type = slot->type;
    return true;
}

void FreeGCHandle(uint32_t handle)
{
    System::Object* release = nullptr;
    {
        GCHandleFile::Table& table = GCHandleFile::GetTable();
        std::lock_guard<std::recursive_mutex> lock(table.mutex);
        uint32_t index;
        GCHandleFile::Slot* slot = GCHandleFile::Find(table, handle, index);
        if (slot == nullptr)
            return;
        if (slot->target != nullptr)
        {
            if (slot->type == GCHandleType::Strong)
                release = slot->target;
            else
                GCHandleFile::ForgetWeak(table, slot->target, index);
        }
        slot->target = nullptr;
        slot->inUse = false;
        slot->generation = static_cast<uint8_t>((slot->generation + 1) & GCHandleFile::kGenerationMask);
        table.freeSlots.push_back(index);
        --table.used;
    }
    // Outside the lock: the release may run a finaliser that uses handles.
    if (release != nullptr)
        release->ReleaseReference();
}

size_t GetGCHandleCount()
{
    GCHandleFile::Table& table = GCHandleFile::GetTable();
    std::lock_guard<std::recursive_mutex> lock(table.mutex);
    return table.used;
}

void detail::ClearWeakHandles(System::Object* object) noexcept
{
    GCHandleFile::Table& table = GCHandleFile::GetTable();
    std::lock_guard<std::recursive_mutex> lock(table.mutex);
    auto range = table.weakByTarget.equal_range(object);
    for (auto it = range.first; it != range.second; ++it)
        table.slots[it->second].target = nullptr;
    table.weakByTarget.erase(range.first, range.second);
    object->ClearObjectFlag(kObjectHasWeakHandles);
}
}
