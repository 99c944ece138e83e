#include "Runtime/Memory/RingBufferAllocator.h"

#include "Runtime/Memory/MemoryManager.h"

namespace RingBufferAllocatorDetail
{
struct BlockHeader
{
    uint16_t magic;
    uint8_t freeFlag;
    uint8_t wrapped;
    uint32_t size;
};
static_assert(sizeof(BlockHeader) == RingBufferAllocator::kHeaderSize);

BlockHeader* HeaderAt(uint8_t* region, uint32_t offset)
{
    return reinterpret_cast<BlockHeader*>(region + offset);
}
}

RingBufferAllocator::RingBufferAllocator(uint32_t capacity, MemLabelId label)
    : m_Label(label)
    , m_Region(nullptr)
    , m_Capacity(capacity > 0xFFFFFFFCu ? 0xFFFFFFFCu : (capacity + 3u) & ~3u)
{
    m_Region = static_cast<uint8_t*>(KELVO_MALLOC_ALIGNED(m_Label, m_Capacity, 16));
}

RingBufferAllocator::~RingBufferAllocator()
{
    Reclaim();
    KELVO_FREE(m_Label, m_Region);
}

uint32_t RingBufferAllocator::BlockSizeFor(uint32_t size)
{
    if (size > 0xFFFFFFFFu - kHeaderSize - 3u)
        return 0;
    return (size + kHeaderSize + 3u) & ~3u;
}

void* RingBufferAllocator::Allocate(uint32_t size)
{
    using namespace RingBufferAllocatorDetail;
    const uint32_t need = BlockSizeFor(size);
    if (need == 0 || need > m_Capacity)
        return nullptr;
    Reclaim();
    uint32_t at = 0;
    bool wrappedNow = false;
    if (!m_Wrapped && m_Capacity - m_Next >= need)
        at = m_Next;
    else if (!m_Wrapped && m_BlockCount > 0 && m_Oldest >= need)
        wrappedNow = true; // at the start; the tail end stays unused until the oldest passes it
    else if (m_Wrapped && m_Oldest - m_Next >= need)
        at = m_Next;
    else
        return nullptr;
    if (wrappedNow)
    {
        m_WrapEnd = m_Next;
        m_Wrapped = true;
    }
    m_Next = at + need;
    ++m_BlockCount;
    BlockHeader* header = HeaderAt(m_Region, at);
    header->magic = kBlockMagic;
    __atomic_store_n(&header->freeFlag, uint8_t(0), __ATOMIC_RELAXED);
    header->wrapped = wrappedNow ? 1 : 0;
    header->size = need;
    return m_Region + at + kHeaderSize;
}

void RingBufferAllocator::Free(void* pointer)
{
    using namespace RingBufferAllocatorDetail;
    if (pointer == nullptr)
        return;
    BlockHeader* header = reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(pointer) - kHeaderSize);
    if (header->magic != kBlockMagic)
        return;
    // Release: the reclaim that sees the flag also sees every write to the block before it.
    __atomic_store_n(&header->freeFlag, uint8_t(1), __ATOMIC_RELEASE);
}

bool RingBufferAllocator::IsEmpty()
{
    Reclaim();
    return m_BlockCount == 0;
}

void RingBufferAllocator::Reclaim()
{
    using namespace RingBufferAllocatorDetail;
    while (m_BlockCount > 0)
    {
        BlockHeader* header = HeaderAt(m_Region, m_Oldest);
        if (__atomic_load_n(&header->freeFlag, __ATOMIC_ACQUIRE) == 0)
            break;
        m_Oldest += header->size;
        --m_BlockCount;
        if (m_Wrapped && m_Oldest == m_WrapEnd)
        {
            m_Oldest = 0;
            m_Wrapped = false;
        }
    }
    if (m_BlockCount == 0)
    {
        m_Oldest = m_Next = m_WrapEnd = 0;
        m_Wrapped = false;
    }
}
