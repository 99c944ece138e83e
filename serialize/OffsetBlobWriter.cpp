#include "serialize/OffsetBlobWriter.h"

#include "Runtime/Logging/DebugAssert.h"

namespace OffsetBlobWriterFile
{
size_t RoundUp(size_t value, size_t alignment)
{
    return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

// The targets whose offset pointers are 8 bytes, besides the running platform.
bool HasWideOffsets(int32_t targetPlatform)
{
    return targetPlatform == kBuildTargetRunningPlatform || targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25;
}
}

OffsetBlobWriter::OffsetBlobWriter(dynamic_array<uint8_t>& output, TransferFlags flags, int32_t targetPlatform)
    : m_Flags(flags)
    , m_Output(output)
    , m_TargetPlatform(targetPlatform)
    , m_AllocationPending(true)
    , m_ReduceCopies(false)
    , m_WideOffsets(OffsetBlobWriterFile::HasWideOffsets(targetPlatform))
{
}

void OffsetBlobWriter::ReserveBlock(size_t byteSize, size_t alignment)
{
    const size_t start = OffsetBlobWriterFile::RoundUp(m_Output.size(), alignment);
    m_Blocks.push_back(Block{start, 0});
    m_Output.resize_initialized(start + byteSize, 0);
    m_AllocationPending = false;
}

void OffsetBlobWriter::ReleaseBlock()
{
    KELVO_ASSERT(!m_Blocks.empty());
    m_Blocks.pop_back();
}

bool OffsetBlobWriter::BeginRootPointer()
{
    if (!m_Blocks.empty())
        return false;
    ReserveBlock(8, 8);
    return true;
}

size_t OffsetBlobWriter::NextField(size_t size, size_t alignment)
{
    Block& block = m_Blocks.back();
    const size_t offset = OffsetBlobWriterFile::RoundUp(static_cast<size_t>(block.fieldOffset), alignment);
    block.fieldOffset = offset + size;
    return static_cast<size_t>(block.start) + offset;
}

void OffsetBlobWriter::WriteOffset(size_t fieldPosition, int64_t offset)
{
    if (m_WideOffsets)
        std::memcpy(m_Output.data() + fieldPosition, &offset, sizeof(offset));
    else
    {
        const int32_t narrow = static_cast<int32_t>(offset);
        std::memcpy(m_Output.data() + fieldPosition, &narrow, sizeof(narrow));
    }
}

OffsetBlobWriter::OffsetPtrRecord OffsetBlobWriter::WriteOffsetPtr(bool nonNull, size_t alignment)
{
    m_AllocationPending = nonNull;
    const size_t width = GetOffsetWidth();
    const size_t field = NextField(width, width);
    const size_t target = OffsetBlobWriterFile::RoundUp(m_Output.size(), alignment);
    WriteOffset(field, nonNull ? static_cast<int64_t>(target) - static_cast<int64_t>(field) : 0);
    if (!nonNull)
        return OffsetPtrRecord{kNoPosition, kNoPosition, kNoPosition};
    return OffsetPtrRecord{field, target, m_Output.size()};
}

void OffsetBlobWriter::ReduceCopy(const OffsetPtrRecord& record, size_t alignment)
{
    if (!m_ReduceCopies || record.targetPosition == kNoPosition || record.targetPosition == 0 || record.targetPosition > m_Output.size())
        return;
    const size_t length = m_Output.size() - record.targetPosition;
    const size_t step = alignment > 0 ? alignment : 1;
    // Only a copy lying wholly in what was written before the target: one overlapping the
    // target would be cut away with it and leave the pointer leading past the blob's end.
    for (size_t candidate = 0; candidate + length <= record.sizeBeforeTarget; candidate += step)
    {
        if (std::memcmp(m_Output.data() + candidate, m_Output.data() + record.targetPosition, length) != 0)
            continue;
        WriteOffset(record.fieldPosition, static_cast<int64_t>(candidate) - static_cast<int64_t>(record.fieldPosition));
        m_Output.resize_uninitialized(record.sizeBeforeTarget);
        return;
    }
}
