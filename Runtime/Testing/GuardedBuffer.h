#pragma once
// Pages of data with an inaccessible page right after them, for tests of code that must not
// read or write past an array: an array placed with At ends where the guard begins, so an
// access past it faults.

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstddef>

namespace KelvoTesting
{
class GuardedBuffer
{
public:
    GuardedBuffer()
    {
        m_PageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* base = mmap(nullptr, 2 * m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_Base = base == MAP_FAILED ? nullptr : static_cast<unsigned char*>(base);
        if (m_Base != nullptr)
            mprotect(m_Base + m_PageSize, m_PageSize, PROT_NONE);
    }
    ~GuardedBuffer()
    {
        if (m_Base != nullptr)
            munmap(m_Base, 2 * m_PageSize);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    bool Valid() const { return m_Base != nullptr; }
    // size bytes ending at the guard page, filled with fill.
    unsigned char* At(size_t size, unsigned char fill = 0x3C)
    {
        memset(m_Base, fill, m_PageSize);
        return m_Base + m_PageSize - size;
    }

private:
    size_t m_PageSize = 0;
    unsigned char* m_Base = nullptr;
};
}
