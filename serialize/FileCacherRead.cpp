#include "serialize/FileCacherRead.h"

#include <cstring>
#include "Runtime/File/FileAccessor.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

FileCacherRead::FileCacherRead(MemLabelId label, const core::string& path, size_t blockSize, uint32_t flags)
    : m_Label(label)
    , m_Path(path)
    , m_BlockSize(blockSize)
    , m_Flags(flags)
    , m_Length(0)
    , m_UseCounter(0)
    , m_File(nullptr)
{
    for (Block& b : m_Blocks)
        b = Block{nullptr, 0, 0, 0, 0, false};
    FileAccessor* file = KELVO_NEW(FileAccessor, m_Label)();
    if (file->Open(path.c_str(), kFileModeRead))
    {
        m_File = file;
        m_Length = m_File->GetLength();
    }
    else
        KELVO_DELETE(file, m_Label);
}

FileCacherRead::~FileCacherRead()
{
    for (Block& b : m_Blocks)
    {
        if (b.data != nullptr)
            KELVO_FREE(m_Label, b.data);
        b.data = nullptr;
    }
    if (m_File != nullptr)
    {
        m_File->Close();
        KELVO_DELETE(m_File, m_Label);
    }
}

void FileCacherRead::DirectRead(void* destination, size_t position, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t got = 0;
    if (m_File != nullptr && size > 0 && position < m_Length)
    {
        const uint64_t available = m_Length - position;
        const uint64_t wanted = size < available ? size : available;
        if (!m_File->ReadAt(position, wanted, out, got) || got > wanted)
            got = 0;
    }
    if (got < size)
        std::memset(out + got, 0, size - static_cast<size_t>(got));
}

void FileCacherRead::LockCacheBlock(size_t blockIndex, uint8_t** begin, uint8_t** end)
{
    *begin = *end = nullptr;
    if (m_BlockSize == 0 || m_File == nullptr)
        return;
    const uint64_t position = static_cast<uint64_t>(blockIndex) * m_BlockSize;
    if (position >= m_Length)
        return;
    Block* chosen = nullptr;
    for (Block& b : m_Blocks)
    {
        if (b.filled && b.index == blockIndex)
        {
            chosen = &b;
            break;
        }
    }
    if (chosen == nullptr)
    {
        // The least recently used buffer that nobody holds.
        for (Block& b : m_Blocks)
        {
            if (b.lockCount == 0 && (chosen == nullptr || b.lastUse < chosen->lastUse))
                chosen = &b;
        }
        if (chosen == nullptr)
        {
            ErrorStringMsg("All blocks of '%s' are in use; block %u can not be read.", m_Path.c_str(), static_cast<unsigned>(blockIndex));
            return;
        }
        if (chosen->data == nullptr)
            chosen->data = static_cast<uint8_t*>(KELVO_MALLOC(m_Label, m_BlockSize));
        const uint64_t left = m_Length - position;
        const uint64_t wanted = left < m_BlockSize ? left : m_BlockSize;
        uint64_t got = 0;
        if (!m_File->ReadAt(position, wanted, chosen->data, got) || got > wanted)
            got = 0;
        chosen->index = blockIndex;
        chosen->size = static_cast<size_t>(got);
        chosen->filled = true;
    }
    ++chosen->lockCount;
    chosen->lastUse = ++m_UseCounter;
    *begin = chosen->data;
    *end = chosen->data + chosen->size;
}

void FileCacherRead::UnlockCacheBlock(size_t blockIndex)
{
    for (Block& b : m_Blocks)
    {
        if (b.filled && b.index == blockIndex && b.lockCount > 0)
        {
            --b.lockCount;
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

