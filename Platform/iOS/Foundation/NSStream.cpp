#include "Platform/iOS/Foundation/NSStream.h"

struct NSBoundStreamBuffer
{
    explicit NSBoundStreamBuffer(size_t size) : capacity(size) {}

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::deque<uint8_t> bytes;
    size_t capacity;
    bool inputOpen = false;
    bool inputClosed = false;
    bool outputOpen = false;
    bool outputClosed = false;
};

NSInputStream::~NSInputStream()
{
    close();
}

void NSInputStream::open()
{
    std::lock_guard<std::mutex> lock(m_Buffer->mutex);
    if (!m_Buffer->inputClosed)
        m_Buffer->inputOpen = true;
}

void NSInputStream::close()
{
    std::lock_guard<std::mutex> lock(m_Buffer->mutex);
    m_Buffer->inputOpen = false;
    m_Buffer->inputClosed = true;
    m_Buffer->bytes.clear();
    m_Buffer->changed.notify_all();
}

int64_t NSInputStream::read(uint8_t* bytes, size_t maxLength)
{
    std::lock_guard<std::mutex> lock(m_Buffer->mutex);
    if (!m_Buffer->inputOpen)
        return -1;
    size_t count = std::min(maxLength, m_Buffer->bytes.size());
    std::copy_n(m_Buffer->bytes.begin(), count, bytes);
    m_Buffer->bytes.erase(m_Buffer->bytes.begin(), m_Buffer->bytes.begin() + static_cast<std::ptrdiff_t>(count));
    if (count > 0)
        m_Buffer->changed.notify_all();
    return static_cast<int64_t>(count);
}

bool NSInputStream::hasBytesAvailable() const
{
    std::lock_guard<std::mutex> lock(m_Buffer->mutex);
    return !m_Buffer->bytes.empty();
}

bool NSInputStream::atEnd() const
{
    std::lock_guard<std::mutex> lock(m_Buffer->mutex);
    return m_Buffer->outputClosed && m_Buffer->bytes.empty();
}

bool NSInputStream::waitForBytes(std::chrono::milliseconds wait) const
{
    std::unique_lock<std::mutex> lock(m_Buffer->mutex);
    return m_Buffer->changed.wait_for(lock, wait, [this] { return !m_Buffer->bytes.empty() || m_Buffer->outputClosed || m_Buffer->inputClosed; });
}

NSOutputStream::~NSOutputStream()
{
    close();
}

void NSOutputStream::open()
{
    std::lock_guard<std::mutex> lock(m_Buffer->mutex);
    if (!m_Buffer->outputClosed)
        m_Buffer->outputOpen = true;
}

void NSOutputStream::close()
{
    std::lock_guard<std::mutex> lock(m_Buffer->mutex);
    m_Buffer->outputOpen = false;
    m_Buffer->outputClosed = true;
    m_Buffer->changed.notify_all();
}

int64_t NSOutputStream::write(const uint8_t* bytes, size_t length)
{
    std::lock_guard<std::mutex> lock(m_Buffer->mutex);
    if (!m_Buffer->outputOpen || m_Buffer->inputClosed)
        return -1;
    size_t count = std::min(length, m_Buffer->capacity - m_Buffer->bytes.size());
    m_Buffer->bytes.insert(m_Buffer->bytes.end(), bytes, bytes + count);
    if (count > 0)
        m_Buffer->changed.notify_all();
    return static_cast<int64_t>(count);
}

bool NSOutputStream::hasSpaceAvailable() const
{
    std::lock_guard<std::mutex> lock(m_Buffer->mutex);
    return m_Buffer->outputOpen && !m_Buffer->inputClosed && m_Buffer->bytes.size() < m_Buffer->capacity;
}

void NSStreamGetBoundStreams(size_t bufferSize, std::shared_ptr<NSInputStream>& inputStream, std::shared_ptr<NSOutputStream>& outputStream)
{
    auto buffer = std::make_shared<NSBoundStreamBuffer>(bufferSize);
    inputStream = std::make_shared<NSInputStream>(buffer);
    outputStream = std::make_shared<NSOutputStream>(buffer);
}
