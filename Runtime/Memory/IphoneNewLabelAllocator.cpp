#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/KelvoDefaultAllocatorImpl.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name)
    : BaseAllocator(name)
{
}

IphoneNewLabelAllocator::~IphoneNewLabelAllocator()
{
}

bool IphoneNewLabelAllocator::Record(void* p)
{
    int64_t nodeBytes = 0;
    if (m_Map.Insert(p, nodeBytes))
        return true;
    std::free(p);
    KelvoDefaultAllocatorDetail::ReportUnrecordableBlock();
    return false;
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t align)
{
    void* p = nullptr;
    if (align > 8)
    {
        if (posix_memalign(&p, align, size) != 0)
            return nullptr;
    }
    else
    {
        p = std::malloc(size);
    }
    if (p == nullptr || !Record(p))
        return nullptr;
    return p;
}

void* IphoneNewLabelAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p != nullptr && !m_Map.Contains(p))
    {
        ReportForeignPointer("Reallocate", p);
        return nullptr;
    }
    if (size != 0 && align > 8)
    {
        void* fresh = nullptr;
        if (posix_memalign(&fresh, align, size) != 0 || fresh == nullptr)
            return nullptr;
        if (!Record(fresh))
            return nullptr;
        if (p != nullptr)
        {
            size_t oldSize = malloc_usable_size(p);
            std::memcpy(fresh, p, oldSize < size ? oldSize : size);
            Deallocate(p);
        }
        return fresh;
    }

    // The old block is forgotten before the system may hand its address to someone else;
    // its path in the map stays, so that recording it again cannot fail.
    int64_t nodeBytes = 0;
    if (p != nullptr)
        m_Map.Remove(p, nodeBytes, true);
    void* resized = std::realloc(p, size);
    if (resized == nullptr)
    {
        // Size 0 freed the block; otherwise the system refused and the block is still live.
        if (p != nullptr && size != 0)
            m_Map.Insert(p, nodeBytes);
        else if (p != nullptr)
            m_Map.ReleaseEmptyPath(p, nodeBytes);
        return nullptr;
    }
    if (!m_Map.Insert(resized, nodeBytes))
    {
        // The old block is gone already: hand the data out unrecorded rather than lose it.
        KelvoDefaultAllocatorDetail::ReportUnrecordableBlock();
    }
    if (p != nullptr)
        m_Map.ReleaseEmptyPath(p, nodeBytes);
    return resized;
}

void IphoneNewLabelAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    int64_t nodeBytes = 0;
    if (!m_Map.Remove(p, nodeBytes))
    {
        ReportForeignPointer("Deallocate", p);
        return;
    }
    std::free(p);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* p)
{
    int64_t nodeBytes = 0;
    if (p == nullptr || !m_Map.Remove(p, nodeBytes))
        return false;
    std::free(p);
    return true;
}

bool IphoneNewLabelAllocator::Contains(const void* p) const
{
    return m_Map.Contains(p);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* p) const
{
    return p != nullptr ? malloc_usable_size(const_cast<void*>(p)) : 0;
}
