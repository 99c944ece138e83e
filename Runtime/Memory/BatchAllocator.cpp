#include "Runtime/Memory/BatchAllocator.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

BatchAllocator::BatchAllocator()
    : m_TotalSize(0)
    , m_EntryCount(0)
    , m_LargestAlignment(4)
    , m_Refused(false)
    , m_Entries()
{
}

int32_t BatchAllocator::Reserve(uintptr_t slot, int32_t parentIndex, size_t elementSize, size_t count, size_t alignment)
{
    const char* problem = nullptr;
    size_t bytes = 0;
    size_t offset = 0;
    size_t end = 0;
    if (m_EntryCount >= kMaxEntries)
        problem = "BatchAllocator: too many entries";
    else if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        problem = "BatchAllocator: the alignment must be a power of two";
    else if (parentIndex != kNoParent && (parentIndex < 0 || static_cast<size_t>(parentIndex) >= m_EntryCount))
        problem = "BatchAllocator: a parent must be reserved before its children";
    else if (parentIndex != kNoParent
        && (slot > m_Entries[parentIndex].size || m_Entries[parentIndex].size - slot < sizeof(void*)))
        problem = "BatchAllocator: the child's pointer lies outside its parent";
    else if (__builtin_mul_overflow(elementSize, count, &bytes)
        || __builtin_add_overflow(m_TotalSize, alignment - 1, &offset)
        || __builtin_add_overflow(offset & ~(alignment - 1), bytes, &end))
        problem = "BatchAllocator: the batch is too large";
    if (problem != nullptr)
    {
        ErrorString(problem);
        m_Refused = true;
        return -1;
    }

    offset &= ~(alignment - 1);
    Entry& entry = m_Entries[m_EntryCount];
    entry.slot = slot;
    entry.parentIndex = parentIndex;
    entry.offset = offset;
    entry.size = bytes;
    entry.copyLength = 0;
    m_TotalSize = end;
    m_LargestAlignment = ((m_LargestAlignment - 1) | (alignment - 1)) + 1;
    return static_cast<int32_t>(m_EntryCount++);
}

bool BatchAllocator::SetCopyLength(int32_t entryIndex, size_t length)
{
    if (entryIndex < 0 || static_cast<size_t>(entryIndex) >= m_EntryCount)
        return false;
    Entry& entry = m_Entries[entryIndex];
    entry.copyLength = length < entry.size ? length : entry.size;
    return true;
}

void BatchAllocator::PadToCacheLine()
{
    m_TotalSize = (m_TotalSize + kCacheLineSize - 1) & ~(kCacheLineSize - 1);
    if (m_LargestAlignment < kCacheLineSize)
        m_LargestAlignment = kCacheLineSize;
}

size_t BatchAllocator::GetEntryOffset(int32_t entryIndex) const
{
    if (entryIndex < 0 || static_cast<size_t>(entryIndex) >= m_EntryCount)
        return 0;
    return m_Entries[entryIndex].offset;
}

void* BatchAllocator::Commit(MemLabelId label)
{
    if (m_Refused)
    {
        ErrorString("BatchAllocator: not committed, an entry was refused");
        return nullptr;
    }
    if (m_EntryCount == 0)
        return nullptr;
    // A child copies from where its pointer points, so that pointer must have come with
    // its parent's copy; otherwise it is uninitialised memory.
    for (size_t i = 0; i < m_EntryCount; ++i)
    {
        const Entry& entry = m_Entries[i];
        if (entry.copyLength != 0 && entry.parentIndex != kNoParent
            && m_Entries[entry.parentIndex].copyLength < entry.slot + sizeof(void*))
        {
            ErrorString("BatchAllocator: not committed, a child copies through a pointer its parent does not copy");
            return nullptr;
        }
    }

    uint8_t* block = static_cast<uint8_t*>(AllocateLabelledWithOptions(m_TotalSize, m_LargestAlignment, label, kAllocateOptionNone, "", __LINE__));
    if (block == nullptr)
        return nullptr;

    for (size_t i = 0; i < m_EntryCount; ++i)
    {
        const Entry& entry = m_Entries[i];
        uint8_t* target = block + entry.offset;
        void* pointerAddress = entry.parentIndex == kNoParent
            ? reinterpret_cast<void*>(entry.slot)
            : static_cast<void*>(block + m_Entries[entry.parentIndex].offset + entry.slot);
        // Child pointers may sit at any offset inside their parent: move them bytewise.
        if (entry.copyLength != 0)
        {
            void* source;
            std::memcpy(&source, pointerAddress, sizeof(source));
            if (source != nullptr)
                std::memcpy(target, source, entry.copyLength);
        }
        std::memcpy(pointerAddress, &target, sizeof(target));
    }
    return block;
}
