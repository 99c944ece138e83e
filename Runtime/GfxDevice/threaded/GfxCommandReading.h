#pragma once
// How the worker reads the elements of a command (see GfxCommands.h): 4-byte words at the
// current position, 8-byte values and pointers at the next multiple of 8, records whole. Values
// are copied out of the stream, since a data block that follows may release the bytes.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include "Runtime/Threading/ThreadedStreamBuffer.h"

namespace GfxDeviceWorkerDetail
{
inline uint32_t Padded4(uint64_t size)
{
    return uint32_t((size + 3) & ~uint64_t(3));
}

// Copies a record out of the stream: data blocks that follow may release the bytes it lay in.
template<typename T> T ReadRecord(ThreadedStreamBuffer& stream, uint32_t size, uint32_t alignment)
{
    T value{};
    const void* source = stream.GetReadDataPointer(Padded4(size), alignment);
    if (source != nullptr)
        std::memcpy(static_cast<void*>(&value), source, std::min<size_t>(size, sizeof(T)));
    return value;
}

inline uint32_t ReadWord(ThreadedStreamBuffer& stream)
{
    return ReadRecord<uint32_t>(stream, 4, 4);
}

template<typename T> T* ReadPointer(ThreadedStreamBuffer& stream)
{
    return ReadRecord<T*>(stream, 8, 8);
}

inline uint64_t ReadUInt64(ThreadedStreamBuffer& stream)
{
    return ReadRecord<uint64_t>(stream, 8, 8);
}

}
