#include "Runtime/Memory/KelvoDefaultAllocatorImpl.h"
#include "Runtime/Memory/LowLevelAllocator.h"

void* AllocationHeader::Write(void* raw, size_t size, size_t align)
{
    char* bytes = static_cast<char*>(raw);
    size_t padding = PaddingFor(raw, align);
    uint64_t header = (static_cast<uint64_t>(size) << 1) | (padding != 0 ? 1u : 0u);
    std::memcpy(bytes + padding, &header, sizeof(header));
    if (padding != 0)
    {
        uint32_t offsetWord = static_cast<uint32_t>(padding * 2 + 1);
        std::memcpy(bytes + padding - 4, &offsetWord, sizeof(offsetWord));
        if (padding >= 5)
            std::memset(bytes, 0xAB, padding - 4);
    }
    return bytes + padding + 8;
}

size_t AllocationHeader::GetSize(const void* user)
{
    uint64_t header;
    std::memcpy(&header, static_cast<const char*>(user) - 8, sizeof(header));
    return static_cast<size_t>(header >> 1);
}

size_t AllocationHeader::GetPadding(const void* user)
{
    uint64_t header;
    std::memcpy(&header, static_cast<const char*>(user) - 8, sizeof(header));
    if ((header & 1) == 0)
        return 0;
    uint32_t offsetWord;
    std::memcpy(&offsetWord, static_cast<const char*>(user) - 12, sizeof(offsetWord));
    return offsetWord >> 1;
}

void* AllocationHeader::GetRawPointer(const void* user)
{
    return const_cast<char*>(static_cast<const char*>(user)) - 8 - GetPadding(user);
}

void KelvoDefaultAllocatorDetail::ReportUnrecordableBlock()
{
    DebugStringToFile("Using memoryadresses from more that 16GB of memory", __LINE__, kLogModeErrorFatal);
}

template class KelvoDefaultAllocator<LowLevelAllocator>;
