#pragma once
// StreamedResource: where an asset's bulk data lies in a file (an audio clip's
// "m_Resource"): the path, and the byte range read through the read manager. The older
// texture and mesh record (StreamingInfo, 32-bit offset and size) stays as it is; both
// layouts are read.
//
// Stored form (type "StreamedResource"):
//
// | field      | type     | binary form                                              |
// |------------|----------|----------------------------------------------------------|
// | "m_Source" | "string" | signed 32-bit count, the characters, padding to 4        |
// | "m_Offset" | "UInt64" | 8 bytes (swapped when the file's byte order differs)     |
// | "m_Size"   | "UInt64" | 8 bytes (swapped when the file's byte order differs)     |

#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

struct StreamedResource
{
    core::string m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    static const char* GetTypeString() { return "StreamedResource"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Size, "m_Size");
    }

    // Equal only when all three fields are.
    bool operator==(const StreamedResource& other) const
    {
        return m_Offset == other.m_Offset && m_Size == other.m_Size && m_Source == other.m_Source;
    }
    bool operator!=(const StreamedResource& other) const { return !(*this == other); }
};
