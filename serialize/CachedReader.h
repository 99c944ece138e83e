#pragma once
// Block-cached stream cursors of the transfers: CachedReader walks a range of a block
// source (CacheReaderBase), CachedWriter fills a block sink (CacheWriterBase). Both work
// on raw pointers inside the current block and call the source or sink only when they
// cross a block boundary, so the many small reads and writes of transfer functions stay a
// compare and a copy.
//
// Bounds: before every slow read and every repositioning the reader checks the position
// against its range and the source's length. The first violation logs that the file is
// corrupted and sets the out-of-bounds mark; from then on every read yields zeros and the
// cursor stays where it was. Callers check the mark after the transfer (IsOutOfBounds).
// Transfers that find a damaged count set the same mark (MarkDamaged).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Utilities/CoreString.h"

struct ResourceImageGroup;

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase();
    // Copies size bytes from the absolute position straight into destination (reads that
    // bypass the blocks).
    virtual void DirectRead(void* destination, size_t position, size_t size) = 0;
    // Makes block blockIndex available and pins it; begin == end (or null) for a block
    // without data.
    virtual void LockCacheBlock(size_t blockIndex, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(size_t blockIndex) = 0;
    // The block size in bytes.
    virtual size_t GetCacheSize() const = 0;
    virtual core::string GetPathName() const = 0;
    // The total length of the data.
    virtual size_t GetFileLength() const = 0;
    // The whole data when it is one contiguous memory area; this base version logs that it
    // is not supported and returns null.
    virtual void* GetAddressOfMemory();
};

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase();
    // Called once with the final size; false when the stream cannot be completed.
    virtual bool CompleteWriting(size_t totalSize) = 0;
    // An optional capability of the sink; the base answers false.
    virtual bool QueryOptionalFeature() const { return false; }
    virtual void LockCacheBlock(size_t blockIndex, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(size_t blockIndex) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual core::string GetPathName() const = 0;
    // The whole stream in memory; this base version logs that it is not supported.
    virtual void* GetAddressOfMemory();
};

class CachedReader
{
public:
    CachedReader();
    ~CachedReader();
    CachedReader(const CachedReader&) = delete;
    CachedReader& operator=(const CachedReader&) = delete;

    // Attaches the cursor at `position` of the readable range [position, position + size)
    // of source.
    void InitRead(CacheReaderBase& source, size_t position, size_t size);
    CacheReaderBase* GetSource() const { return m_Source; }

    void Read(void* destination, size_t length)
    {
        if (length <= static_cast<size_t>(m_BlockEnd - m_Cursor))
        {
            std::memcpy(destination, m_Cursor, length);
            m_Cursor += length;
        }
        else
            ReadSlowPath(destination, length);
    }
    template<typename T>
    void Read(T& value) { Read(&value, sizeof(T)); }

    // Moves to the absolute position and reads there.
    template<typename T>
    void ReadAt(T& value, size_t position)
    {
        SetPosition(position);
        Read(&value, sizeof(T));
    }
    void ReadAt(void* destination, size_t length, size_t position)
    {
        SetPosition(position);
        Read(destination, length);
    }

    void Skip(size_t length)
    {
        if (length <= static_cast<size_t>(m_BlockEnd - m_Cursor))
            m_Cursor += length;
        else
            SetPosition(GetPosition() + length);
    }
    // Forward to the next multiple of 4 (block sizes are multiples of 4).
    void Align();

    size_t GetPosition() const { return m_BlockPosition + static_cast<size_t>(m_Cursor - m_BlockBegin); }
    // Absolute position; repositioning outside the range sets the out-of-bounds mark.
    void SetPosition(size_t position);
    // Bounds check at the position, unlocks the current block and returns the position.
    size_t End();

    size_t GetRangeStart() const { return m_RangeStart; }
    size_t GetRangeEnd() const { return m_RangeEnd; }
    size_t GetRemainingBytes() const
    {
        const size_t position = GetPosition();
        return position < m_RangeEnd ? m_RangeEnd - position : 0;
    }

    // Where reading would have ended had nothing been refused: the current position, or the
    // end of the furthest read that was refused for lying outside the range. The bytes an
    // object's transfer consumed are measured with it.
    size_t GetRequestedEnd() const
    {
        const size_t position = GetPosition();
        return m_RefusedEnd > position ? m_RefusedEnd : position;
    }
    // Records a read of [.., end) that a transfer refused itself (the safe reader checks
    // its reads before asking the cursor).
    void NoteRefusedRead(size_t end)
    {
        if (end > m_RefusedEnd)
            m_RefusedEnd = end;
    }

    // The companion data of the file being read (StreamingInfo targets); not owned.
    void SetResourceImages(const ResourceImageGroup* images) { m_ResourceImages = images; }
    const ResourceImageGroup* GetResourceImages() const { return m_ResourceImages; }

    bool IsOutOfBounds() const { return m_OutOfBounds; }
    bool HasReadPastEnd() const { return m_OutOfBounds; }
    // Marks the stream damaged without a message (the transfer that found a damaged
    // count reports it): every later read yields zeros.
    void MarkDamaged();

private:
    // True when [position, position + length) lies in the range and the source; otherwise
    // logs the corrupted-file error once and sets the mark.
    bool CheckBounds(size_t position, size_t length);
    void ReportOutOfBounds();
    void ReadSlowPath(void* destination, size_t length);
    // One piece of at most one block.
    void ReadSlow(void* destination, size_t length);
    void LockBlock(size_t blockIndex);
    void UnlockBlock();
    // After the mark is set: an empty window at the current position.
    void Freeze();

    uint8_t* m_Cursor;
    uint8_t* m_BlockBegin;
    uint8_t* m_BlockEnd;
    CacheReaderBase* m_Source;
    int32_t m_Block; // -1: none
    size_t m_BlockPosition; // absolute position of m_BlockBegin
    size_t m_CacheSize;
    size_t m_RangeStart;
    size_t m_RangeEnd;
    size_t m_RefusedEnd;
    const ResourceImageGroup* m_ResourceImages;
    bool m_OutOfBounds;
};

class CachedWriter
{
public:
    CachedWriter();
    CachedWriter(const CachedWriter&) = delete;
    CachedWriter& operator=(const CachedWriter&) = delete;

    // Locks block 0 of the sink and places the cursor at its start.
    void InitWrite(CacheWriterBase& sink);
    CacheWriterBase* GetSink() const { return m_Sink; }

    void Write(const void* source, size_t length)
    {
        if (length < static_cast<size_t>(m_BlockEnd - m_Cursor))
        {
            std::memcpy(m_Cursor, source, length);
            m_Cursor += length;
        }
        else
            WriteSlowPath(source, length);
    }
    template<typename T>
    void Write(const T& value) { Write(&value, sizeof(T)); }

    // Zero bytes until the position is a multiple of 4.
    void Align();
    size_t GetPosition() const { return static_cast<size_t>(m_Block) * m_CacheSize + static_cast<size_t>(m_Cursor - m_BlockBegin); }
    // Unlocks the current block and completes the sink with the final position.
    bool CompleteWriting();

private:
    void WriteSlowPath(const void* source, size_t length);
    // One piece of at most one block.
    void WriteSlow(const uint8_t* source, size_t length);
    void LockBlock(int32_t blockIndex);

    uint8_t* m_Cursor;
    uint8_t* m_BlockBegin;
    uint8_t* m_BlockEnd;
    int32_t m_Block;
    size_t m_CacheSize;
    CacheWriterBase* m_Sink;
    bool m_Locked;
    bool m_Failed;
};

// A block source over blocks that are already in memory (not owned).
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t** blocks, size_t totalLength, size_t blockSize);

    void DirectRead(void* destination, size_t position, size_t size) override;
    // The last block is short when the total length is not a multiple of the block size.
    void LockCacheBlock(size_t blockIndex, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(size_t) override {}
    size_t GetCacheSize() const override { return m_BlockSize; }
    core::string GetPathName() const override { return core::string("none"); }
    size_t GetFileLength() const override { return m_TotalLength; }
    void* GetAddressOfMemory() override { return m_Blocks != nullptr ? m_Blocks[0] : nullptr; }

private:
    uint8_t** m_Blocks;
    size_t m_TotalLength;
    size_t m_BlockSize;
};
