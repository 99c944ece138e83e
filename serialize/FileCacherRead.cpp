#include "serialize/FileCacherRead.h"

#include <cstring>
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace FileCacherReadDetail
{
constexpr size_t kBufferAlignment = 16;

// The read manager every reader goes through. Without it (a start-up fault) reads fail
// with the manager's status for a read that did not happen.
bool SyncRead(AsyncReadCommand& command)
{
    AsyncReadManager* manager = GetAsyncReadManager();
    KELVO_ASSERT(manager != nullptr);
    if (manager == nullptr)
        return false;
    manager->SyncRequest(command);
    return command.GetStatus() == kAsyncReadSucceeded;
}
}

FileCacherRead::FileCacherRead(MemLabelId label, const core::string& path, size_t blockSize, uint32_t flags, bool readAhead)
    : m_Label(label)
    , m_Path(ResolvePath(path.c_str()))
    , m_BlockSize(blockSize)
    , m_Flags(flags)
    , m_Length(0)
    , m_Exists(false)
    , m_ReadAhead(readAhead)
{
    FileEntryData entry(m_Path.c_str());
    if (entry.Exists() && !entry.IsDirectory())
    {
        m_Exists = true;
        m_Length = entry.GetLength();
    }
    for (Slot& slot : m_Slots)
    {
        slot.buffer = blockSize > 0 ? static_cast<uint8_t*>(KELVO_MALLOC_ALIGNED(m_Label, blockSize, FileCacherReadDetail::kBufferAlignment)) : nullptr;
        slot.blockIndex = kNoBlock;
        slot.bytes = 0;
        slot.pinned = 0;
        slot.pending = false;
        slot.command.path = m_Path;
        slot.command.buffer = slot.buffer;
        slot.command.userData = &slot;
        slot.command.highPriority = true;
        slot.done.Create();
    }
    m_DirectCommand.path = m_Path;
    m_DirectCommand.highPriority = true;
}

FileCacherRead::~FileCacherRead()
{
    for (Slot& slot : m_Slots)
    {
        WaitPending(slot);
        if (slot.buffer != nullptr)
            KELVO_FREE(m_Label, slot.buffer);
        slot.buffer = nullptr;
    }
}

uint64_t FileCacherRead::BlockBytes(int64_t block) const
{
    const uint64_t position = static_cast<uint64_t>(block) * m_BlockSize;
    if (position >= m_Length)
        return 0;
    const uint64_t left = m_Length - position;
    return left < m_BlockSize ? left : m_BlockSize;
}

void FileCacherRead::OnReadAheadDone(AsyncReadCommand& command, AsyncReadStatus status)
{
    Slot& slot = *static_cast<Slot*>(command.userData);
    command.status.store(status, std::memory_order_release);
    slot.done.Signal();
}

void FileCacherRead::WaitPending(Slot& slot)
{
    if (!slot.pending)
        return;
    slot.done.WaitForSignal();
    slot.pending = false;
    if (slot.command.GetStatus() != kAsyncReadSucceeded)
        slot.blockIndex = kNoBlock;
}

void FileCacherRead::ReadBlock(Slot& slot, int64_t block)
{
    slot.blockIndex = block;
    slot.bytes = BlockBytes(block);
    if (slot.bytes == 0)
        return;
    AsyncReadCommand& command = slot.command;
    command.offset = static_cast<uint64_t>(block) * m_BlockSize;
    command.size = slot.bytes;
    command.callback = nullptr;
    // A block that could not be read has no data: the cursor's bounds checks see it empty.
    if (!FileCacherReadDetail::SyncRead(command))
        slot.bytes = 0;
}

void FileCacherRead::QueueReadAhead(Slot& slot, int64_t block)
{
    AsyncReadManager* manager = GetAsyncReadManager();
    if (manager == nullptr)
        return;
    AsyncReadCommand& command = slot.command;
    slot.blockIndex = block;
    slot.bytes = BlockBytes(block);
    command.offset = static_cast<uint64_t>(block) * m_BlockSize;
    command.size = slot.bytes;
    command.callback = &FileCacherRead::OnReadAheadDone;
    slot.pending = true;
    manager->Request(command);
}

void FileCacherRead::DirectRead(void* destination, size_t position, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (size == 0)
        return;
    uint64_t wanted = size;
    if (position >= m_Length || m_Length - position < size)
    {
        ErrorString("m_FileSize - position < size");
        wanted = position >= m_Length ? 0 : m_Length - position;
    }
    bool read = wanted == 0;
    if (wanted > 0)
    {
        m_DirectCommand.buffer = out;
        m_DirectCommand.offset = position;
        m_DirectCommand.size = wanted;
        read = FileCacherReadDetail::SyncRead(m_DirectCommand);
    }
    const size_t delivered = read ? static_cast<size_t>(wanted) : 0;
    if (delivered < size)
        std::memset(out + delivered, 0, size - delivered);
}

void FileCacherRead::LockCacheBlock(size_t blockIndex, uint8_t** begin, uint8_t** end)
{
    *begin = *end = nullptr;
    if (m_BlockSize == 0 || !m_Exists || static_cast<uint64_t>(blockIndex) * m_BlockSize >= m_Length)
        return;
    const int64_t block = static_cast<int64_t>(blockIndex);
    Slot* chosen = nullptr;
    for (Slot& slot : m_Slots)
    {
        if (slot.blockIndex != block)
            continue;
        WaitPending(slot);
        if (slot.blockIndex == block)
            chosen = &slot;
        break;
    }
    if (chosen == nullptr)
    {
        // The last buffer nobody holds, one without a read in flight first.
        for (Slot& slot : m_Slots)
        {
            if (slot.pinned == 0 && (chosen == nullptr || chosen->pending || !slot.pending))
                chosen = &slot;
        }
        if (chosen == nullptr)
        {
            ErrorStringMsg("All blocks of '%s' are in use; block %u can not be read.", m_Path.c_str(), static_cast<unsigned>(blockIndex));
            return;
        }
        WaitPending(*chosen);
        ReadBlock(*chosen, block);
    }
    ++chosen->pinned;
    *begin = chosen->buffer;
    *end = chosen->buffer + chosen->bytes;
    if (!m_ReadAhead)
        return;
    Slot& other = &m_Slots[0] == chosen ? m_Slots[1] : m_Slots[0];
    const int64_t next = block + 1;
    if (other.pinned == 0 && !other.pending && other.blockIndex != next && BlockBytes(next) > 0)
        QueueReadAhead(other, next);
}

void FileCacherRead::UnlockCacheBlock(size_t blockIndex)
{
    for (Slot& slot : m_Slots)
    {
        if (slot.blockIndex == static_cast<int64_t>(blockIndex) && slot.pinned > 0)
        {
            --slot.pinned;
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------

ResourceImage::ResourceImage(const core::string& path)
    : m_Path(path)
    , m_Data(nullptr)
    , m_Size(0)
{
    FileAccessor file;
    if (!file.Open(path.c_str(), kFileModeRead))
    {
        ErrorString("Resource image couldn't be loaded completely");
        return;
    }
    const uint64_t length = file.GetLength();
    m_Size = static_cast<size_t>(length);
    m_Data = static_cast<uint8_t*>(KELVO_MALLOC(kMemResource, m_Size > 0 ? m_Size : 1));
    uint64_t got = 0;
    if (!file.ReadAt(0, length, m_Data, got) || got != length)
    {
        if (got > length)
            got = 0;
        std::memset(m_Data + got, 0, m_Size - static_cast<size_t>(got));
        ErrorString("Resource image couldn't be loaded completely");
    }
    file.Close();
}

ResourceImage::~ResourceImage()
{
    if (m_Data != nullptr)
        KELVO_FREE(kMemResource, m_Data);
}

bool ResourceImage::Read(void* destination, uint64_t offset, uint64_t size) const
{
    if (offset > m_Size || size > m_Size - offset)
        return false;
    if (size > 0)
        std::memcpy(destination, m_Data + offset, static_cast<size_t>(size));
    return true;
}

void ResourceImageGroup::DestroyAll()
{
    for (ResourceImage*& image : images)
    {
        if (image != nullptr)
            KELVO_DELETE(image, kMemSerialization);
        image = nullptr;
    }
}

