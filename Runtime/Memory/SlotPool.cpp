#include "Runtime/Memory/SlotPool.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace SlotPoolDetail
{
constexpr size_t kColumnAlignment = 16;

inline uint32_t WordCount(uint32_t capacity)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(capacity) + 31) / 32);
}

inline uint32_t CountBits(const uint32_t* words, uint32_t slotCount)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < slotCount; ++i)
        count += (words[i >> 5] >> (i & 31)) & 1u;
    return count;
}
}

SlotPool::SlotPool(uint32_t reuseDelay)
    : m_Capacity(0)
    , m_UsedCount(0)
    , m_PoolBitCount(0)
    , m_ReuseDelay(reuseDelay)
    , m_FreeListRead(0)
    , m_FreeList(kMemDynamicArray)
    , m_BitColumns(kMemDynamicArray)
    , m_DataColumns(kMemDynamicArray)
{
}

SlotPool::~SlotPool()
{
    // Columns that outlive the pool find themselves detached rather than pointing at it.
    for (BitColumn& column : m_BitColumns)
    {
        FreeLabelled(*column.words, kMemDefault);
        *column.words = nullptr;
        *column.owner = nullptr;
    }
    for (DataColumn& column : m_DataColumns)
    {
        FreeLabelled(*column.array, kMemDefault);
        *column.array = nullptr;
        *column.owner = nullptr;
    }
}

bool SlotPool::ResizeBitColumn(BitColumn& column, uint32_t oldCapacity, uint32_t newCapacity)
{
    uint32_t oldWords = SlotPoolDetail::WordCount(oldCapacity);
    uint32_t newWords = SlotPoolDetail::WordCount(newCapacity);
    if (oldWords == newWords && (*column.words != nullptr || newWords == 0))
        return true;
    void* words = ReallocateLabelled(*column.words, newWords * sizeof(uint32_t), SlotPoolDetail::kColumnAlignment, kMemDefault,
        kAllocateOptionNone, "", __LINE__);
    if (words == nullptr)
        return false;
    *column.words = static_cast<uint32_t*>(words);
    if (newWords > oldWords)
        std::memset(*column.words + oldWords, 0, (newWords - oldWords) * sizeof(uint32_t));
    return true;
}

bool SlotPool::ResizeDataColumn(DataColumn& column, uint32_t newCapacity)
{
    size_t bytes = static_cast<size_t>(column.elementSize) * newCapacity;
    if (bytes == 0)
        return true;
    void* array = ReallocateLabelled(*column.array, bytes, SlotPoolDetail::kColumnAlignment, kMemDefault, kAllocateOptionNone, "", __LINE__);
    if (array == nullptr)
        return false;
    *column.array = array;
    return true;
}

bool SlotPool::Grow()
{
    if (m_Capacity >= 0x80000000u)
    {
        ErrorString("SlotPool: no more slots");
        return false;
    }
    uint32_t newCapacity = m_Capacity == 0 ? 1 : m_Capacity * 2;
    // Columns that grew keep their larger storage if a later one fails: the capacity only
    // moves once all of them fit.
    for (BitColumn& column : m_BitColumns)
        if (!ResizeBitColumn(column, m_Capacity, newCapacity))
            return false;
    for (DataColumn& column : m_DataColumns)
        if (!ResizeDataColumn(column, newCapacity))
            return false;
    m_Capacity = newCapacity;
    return true;
}

void SlotPool::InitializeBitColumnSlot(const BitColumn& column, uint32_t slot)
{
    uint32_t& word = (*column.words)[slot >> 5];
    uint32_t bit = 1u << (slot & 31);
    if (column.initialValue)
    {
        word |= bit;
        ++(column.counter != nullptr ? *column.counter : m_PoolBitCount);
    }
    else
        word &= ~bit;
}

void SlotPool::FreeBitColumnSlot(const BitColumn& column, uint32_t slot)
{
    uint32_t& word = (*column.words)[slot >> 5];
    uint32_t bit = 1u << (slot & 31);
    if ((word & bit) != 0)
    {
        word &= ~bit;
        --(column.counter != nullptr ? *column.counter : m_PoolBitCount);
    }
}

void SlotPool::InitializeSlot(uint32_t slot)
{
    for (const BitColumn& column : m_BitColumns)
        InitializeBitColumnSlot(column, slot);
    for (const DataColumn& column : m_DataColumns)
        std::memcpy(static_cast<uint8_t*>(*column.array) + static_cast<size_t>(column.elementSize) * slot, column.newValue, column.elementSize);
}

uint32_t SlotPool::AllocateSlot()
{
    uint32_t waiting = static_cast<uint32_t>(m_FreeList.size()) - m_FreeListRead;
    uint32_t slot;
    if (waiting > m_ReuseDelay)
    {
        if (m_ReuseDelay == 0)
        {
            slot = m_FreeList.back();
            m_FreeList.pop_back();
        }
        else
        {
            slot = m_FreeList[m_FreeListRead++];
            uint32_t unread = static_cast<uint32_t>(m_FreeList.size()) - m_FreeListRead;
            // Compact only once the consumed front is large, so the move stays amortised.
            if (m_FreeListRead >= m_ReuseDelay && m_FreeListRead >= unread)
            {
                std::memmove(m_FreeList.data(), m_FreeList.data() + m_FreeListRead, unread * sizeof(uint32_t));
                m_FreeList.resize_uninitialized(unread);
                m_FreeListRead = 0;
            }
        }
    }
    else
    {
        if (m_UsedCount == m_Capacity && !Grow())
            return kInvalidSlot;
        slot = m_UsedCount++;
    }
    InitializeSlot(slot);
    return slot;
}

void SlotPool::FreeSlot(uint32_t slot)
{
    if (slot >= m_UsedCount)
    {
        ErrorString("SlotPool: freeing a slot that was never allocated");
        return;
    }
    for (const BitColumn& column : m_BitColumns)
        FreeBitColumnSlot(column, slot);
    for (const DataColumn& column : m_DataColumns)
        std::memcpy(static_cast<uint8_t*>(*column.array) + static_cast<size_t>(column.elementSize) * slot, column.freedValue, column.elementSize);
    m_FreeList.push_back(slot);
}

bool SlotPool::AddBitColumn(uint32_t** words, uint32_t* counter, bool initialValue, SlotPool** owner)
{
    *words = nullptr;
    BitColumn column{words, counter, initialValue, owner};
    if (!ResizeBitColumn(column, 0, m_Capacity))
        return false;
    // Slots already in use take the column's initial value; waiting ones stay cleared.
    if (initialValue && m_UsedCount != 0)
    {
        for (uint32_t slot = 0; slot < m_UsedCount; ++slot)
            InitializeBitColumnSlot(column, slot);
        for (uint32_t i = m_FreeListRead; i < m_FreeList.size(); ++i)
            FreeBitColumnSlot(column, m_FreeList[i]);
    }
    m_BitColumns.push_back(column);
    return true;
}

void SlotPool::RemoveBitColumn(uint32_t** words)
{
    for (size_t i = 0; i < m_BitColumns.size(); ++i)
    {
        BitColumn& column = m_BitColumns[i];
        if (column.words != words)
            continue;
        // The pool's own counter must not keep the bits of a column that is gone.
        if (column.counter == nullptr && *words != nullptr)
            m_PoolBitCount -= SlotPoolDetail::CountBits(*words, m_UsedCount);
        FreeLabelled(*words, kMemDefault);
        *words = nullptr;
        *column.owner = nullptr;
        m_BitColumns[i] = m_BitColumns.back();
        m_BitColumns.pop_back();
        return;
    }
}

bool SlotPool::AddDataColumn(uint32_t elementSize, void** array, const void* newValue, const void* freedValue, SlotPool** owner)
{
    *array = nullptr;
    DataColumn column{elementSize, array, newValue, freedValue, owner};
    if (!ResizeDataColumn(column, m_Capacity))
        return false;
    for (uint32_t slot = 0; slot < m_UsedCount; ++slot)
        std::memcpy(static_cast<uint8_t*>(*array) + static_cast<size_t>(elementSize) * slot, newValue, elementSize);
    for (uint32_t i = m_FreeListRead; i < m_FreeList.size(); ++i)
        std::memcpy(static_cast<uint8_t*>(*array) + static_cast<size_t>(elementSize) * m_FreeList[i], freedValue, elementSize);
    m_DataColumns.push_back(column);
    return true;
}

void SlotPool::RemoveDataColumn(void** array)
{
    for (size_t i = 0; i < m_DataColumns.size(); ++i)
    {
        DataColumn& column = m_DataColumns[i];
        if (column.array != array)
            continue;
        FreeLabelled(*array, kMemDefault);
        *array = nullptr;
        *column.owner = nullptr;
        m_DataColumns[i] = m_DataColumns.back();
        m_DataColumns.pop_back();
        return;
    }
}

SlotPoolBitColumn::SlotPoolBitColumn(SlotPool& pool, bool initialValue, CountMode mode)
    : m_Pool(&pool)
    , m_Words(nullptr)
    , m_Count(0)
    , m_Mode(mode)
{
    if (!pool.AddBitColumn(&m_Words, mode == kCountInColumn ? &m_Count : nullptr, initialValue, &m_Pool))
        m_Pool = nullptr;
}

SlotPoolBitColumn::~SlotPoolBitColumn()
{
    if (m_Pool != nullptr)
        m_Pool->RemoveBitColumn(&m_Words);
}

void SlotPoolBitColumn::Set(uint32_t slot, bool value)
{
    uint32_t& word = m_Words[slot >> 5];
    uint32_t bit = 1u << (slot & 31);
    if (((word & bit) != 0) == value)
        return;
    word ^= bit;
    uint32_t delta = value ? 1u : static_cast<uint32_t>(-1);
    if (m_Mode == kCountInColumn)
        m_Count += delta;
    else if (m_Pool != nullptr)
        m_Pool->m_PoolBitCount += delta;
}
