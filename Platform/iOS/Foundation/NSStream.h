#pragma once
// A bound pair of streams (NSStream getBoundStreamsWithBufferSize:): what is written into the
// output end is read from the input end, through one buffer of a fixed size. A write takes
// what fits and answers how many bytes that was (0 when the buffer is full, -1 when the
// stream is not open or its input end was closed). A read answers the bytes it took, 0 once
// the output end is closed and the buffer is empty, -1 when not open. Any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

struct NSBoundStreamBuffer;

class NSInputStream
{
public:
    explicit NSInputStream(std::shared_ptr<NSBoundStreamBuffer> buffer) : m_Buffer(std::move(buffer)) {}
    ~NSInputStream();

    void open();
    void close();
    int64_t read(uint8_t* bytes, size_t maxLength);
    bool hasBytesAvailable() const;
    // The output end is closed and everything written has been read.
    bool atEnd() const;
    // Waits until bytes or the end are there, or the time passes; true when either is there.
    bool waitForBytes(std::chrono::milliseconds wait) const;

private:
    std::shared_ptr<NSBoundStreamBuffer> m_Buffer;
};

class NSOutputStream
{
public:
    explicit NSOutputStream(std::shared_ptr<NSBoundStreamBuffer> buffer) : m_Buffer(std::move(buffer)) {}
    ~NSOutputStream();

    void open();
    // Marks the end of the data for the input end.
    void close();
    int64_t write(const uint8_t* bytes, size_t length);
    bool hasSpaceAvailable() const;

private:
    std::shared_ptr<NSBoundStreamBuffer> m_Buffer;
};

void NSStreamGetBoundStreams(size_t bufferSize, std::shared_ptr<NSInputStream>& inputStream, std::shared_ptr<NSOutputStream>& outputStream);
