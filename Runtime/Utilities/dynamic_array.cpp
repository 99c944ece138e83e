#include "Runtime/Utilities/dynamic_array.h"
#include <cstdlib>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace dynamic_array_detail
{
void GrowthFailed()
{
    ErrorString("dynamic_array could not grow: out of memory");
    std::abort();
}

void LogLabelChangeRefused()
{
    ErrorString("dynamic_array: the memory label cannot change while the array owns storage");
}
}

bool dynamic_array_data::set_capacity(size_t count, size_t elementSize, size_t alignment, dynamic_array_relocate_func relocate)
{
    // The capacity word keeps the count shifted left by one.
    if (count > (SIZE_MAX >> 1) || (elementSize != 0 && count > SIZE_MAX / elementSize))
    {
        ErrorStringMsg("dynamic_array: %zu elements of %zu bytes do not fit in memory", count, elementSize);
        return false;
    }
    // Shrinking below the size would lose elements: the template destroys them first.
    if (count < m_Size)
        m_Size = count;

    const bool borrowed = !owns_data();
    const size_t bytes = count * elementSize;
    void* storage = nullptr;
    if (borrowed || relocate != nullptr)
    {
        // Borrowed storage is never reallocated: take owned storage and copy into it
        // (the lender's memory stays as it was). Types that can't move as raw bytes
        // are moved one by one.
        if (count != 0)
        {
            storage = AllocateLabelled(bytes, m_Label, alignment, "", __LINE__);
            if (storage == nullptr)
                return false;
            if (m_Size != 0)
            {
                if (relocate != nullptr)
                    relocate(storage, m_Data, m_Size, borrowed);
                else
                    std::memcpy(storage, m_Data, m_Size * elementSize);
            }
        }
        if (!borrowed && m_Data != nullptr)
            FreeLabelled(m_Data, m_Label);
    }
    else if (count == 0)
    {
        if (m_Data != nullptr)
            FreeLabelled(m_Data, m_Label);
    }
    else
    {
        storage = ReallocateLabelled(m_Data, bytes, alignment, m_Label, kAllocateOptionNone, "", __LINE__);
        if (storage == nullptr)
            return false;
    }
    m_Data = storage;
    m_CapacityWord = count << 1;
    return true;
}

bool dynamic_array_data::reserve(size_t count, bool exact, size_t elementSize, size_t alignment, dynamic_array_relocate_func relocate)
{
    const size_t current = capacity();
    if (count <= current)
        return true;
    size_t newCapacity = count;
    if (!exact && count < current * 2)
        newCapacity = current * 2;
    return set_capacity(newCapacity, elementSize, alignment, relocate);
}

bool dynamic_array_data::grow(size_t elementSize, size_t alignment, dynamic_array_relocate_func relocate)
{
    const size_t current = capacity();
    return set_capacity(current == 0 ? 1 : current * 2, elementSize, alignment, relocate);
}

void dynamic_array_data::swap(dynamic_array_data& other)
{
    std::swap(m_Data, other.m_Data);
    std::swap(m_Label, other.m_Label);
    std::swap(m_Size, other.m_Size);
    std::swap(m_CapacityWord, other.m_CapacityWord);
}

void dynamic_array_data::clear_dealloc()
{
    if (owns_data() && m_Data != nullptr)
        FreeLabelled(m_Data, m_Label);
    reset_storage();
}

void dynamic_array_data::reset_storage()
{
    m_Data = nullptr;
    m_Size = 0;
    m_CapacityWord = 0;
}
