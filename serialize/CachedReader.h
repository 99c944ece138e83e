#pragma once
// Block-cached stream cursors of the transfers: CachedReader reads from a CacheReaderBase,
// CachedWriter writes to a CacheWriterBase. Both keep one block locked and move values
// with inline copies; only a value that crosses a block boundary takes the slow path.
//
// Reading beyond the end of the stream (the size given to InitRead, or the end of the
// source's data) yields zero bytes and sets the past-end mark, which callers check after
// the transfer (HasReadPastEnd). Transfers that find a damaged count set the same mark.

#include <cstddef>
#include <cstdint>
#include <cstring>

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase();
    // Copies byteCount bytes from the absolute stream position.
    virtual void ReadDirect(void* destination, size_t position, size_t byteCount) = 0;
    // Locks block blockIndex; start == end (or null) for a block without data.
    virtual void AcquireBlock(size_t blockIndex, uint8_t** start, uint8_t** end) = 0;
    virtual void ReleaseBlock(size_t blockIndex) = 0;
    virtual size_t BlockSize() const = 0;
    virtual const char* StreamName() const = 0;
    virtual size_t StreamLength() const = 0;
    // The whole stream in memory; this base version logs that it is not supported.
    virtual void* GetAddressOfMemory();
};

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase();
    // Called once with the final size; false when the stream cannot be completed.
    virtual bool FinishWriting(size_t byteCount) = 0;
    // A query about the sink that the base answers with 0.
    virtual int32_t GetSinkFlags() const { return 0; }
    virtual void AcquireBlock(size_t blockIndex, uint8_t** start, uint8_t** end) = 0;
    virtual void ReleaseBlock(size_t blockIndex) = 0;
    virtual size_t BlockSize() const = 0;
    virtual const char* StreamName() const = 0;
    // The whole stream in memory; this base version logs that it is not supported.
    virtual void* GetAddressOfMemory();
};

class CachedReader
{
public:
    CachedReader();
    ~CachedReader() {}
    CachedReader(const CachedReader&) = delete;
    CachedReader& operator=(const CachedReader&) = delete;

    // Attaches the cursor at absolute position `start` of a stream that ends at
    // start + size (clamped to the source's length).
    void InitRead(CacheReaderBase& source, size_t start, size_t size);
    CacheReaderBase* GetSource() const { return m_Source; }

    void Read(void* destination, size_t byteCount)
    {
        if (byteCount <= static_cast<size_t>(m_BlockEnd - m_Cursor))
        {
            std::memcpy(destination, m_Cursor, byteCount);
            m_Cursor += byteCount;
        }
        else
            ReadSlow(destination, byteCount);
    }
    template<typename T>
    void Read(T& value) { Read(&value, sizeof(T)); }

    // Moves to the absolute position and reads the value's bytes there.
    template<typename T>
    void ReadAt(T& value, size_t position)
    {
        SetAbsolutePosition(position);
        Read(&value, sizeof(T));
    }
    void ReadAt(void* destination, size_t byteCount, size_t position)
    {
        SetAbsolutePosition(position);
        Read(destination, byteCount);
    }

    void Skip(size_t byteCount) { SetAbsolutePosition(GetPosition() + byteCount); }
    // Forward to the next multiple of 4 (block starts are multiples of 4).
    void Align();

    size_t GetPosition() const { return m_BasePosition + static_cast<size_t>(m_Cursor - m_BlockStart); }
    void SetAbsolutePosition(size_t position);
    // Unlocks the cached block and returns where reading ended.
    size_t End();

    size_t GetStreamStart() const { return m_StreamStart; }
    size_t GetStreamEnd() const { return m_StreamEnd; }
    size_t GetRemainingBytes() const
    {
        const size_t position = GetPosition();
        return position < m_StreamEnd ? m_StreamEnd - position : 0;
    }

    bool HasReadPastEnd() const { return m_ReadPastEnd; }
    // Marks the stream damaged and moves the cursor to its end, so that every later read
    // yields zeros.
    void MarkDamaged();

private:
    void ReadSlow(void* destination, size_t byteCount);
    void LockBlock(size_t blockIndex);
    void UnlockBlock();
    void PointAtNothing(size_t position);

    uint8_t* m_Cursor;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    size_t m_BasePosition; // absolute position of m_BlockStart
    size_t m_Block; // locked block, kNoBlock when none
    size_t m_BlockSize;
    CacheReaderBase* m_Source;
    size_t m_StreamStart;
    size_t m_StreamEnd;
    bool m_ReadPastEnd;
    bool m_Parked; // the cursor points at no block data (m_BasePosition is its position)
};

class CachedWriter
{
public:
    CachedWriter();
    CachedWriter(const CachedWriter&) = delete;
    CachedWriter& operator=(const CachedWriter&) = delete;

    // Attaches the cursor at position 0 of the sink.
    void InitWrite(CacheWriterBase& sink);
    CacheWriterBase* GetSink() const { return m_Sink; }

    void Write(const void* source, size_t byteCount)
    {
        if (byteCount <= static_cast<size_t>(m_BlockEnd - m_Cursor))
        {
            std::memcpy(m_Cursor, source, byteCount);
            m_Cursor += byteCount;
        }
        else
            WriteSlow(source, byteCount);
    }
    template<typename T>
    void Write(const T& value) { Write(&value, sizeof(T)); }

    // Zero bytes until the position is a multiple of 4.
    void Align();
    size_t GetPosition() const { return m_Block * m_BlockSize + static_cast<size_t>(m_Cursor - m_BlockStart); }
    // Unlocks the current block and completes the sink with the final size.
    bool CompleteWriting();

private:
    void WriteSlow(const void* source, size_t byteCount);
    void LockBlock(size_t blockIndex);

    uint8_t* m_Cursor;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    size_t m_Block;
    size_t m_BlockSize;
    CacheWriterBase* m_Sink;
    bool m_Locked;
};
