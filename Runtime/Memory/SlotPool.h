#pragma once
// Integer slots with per-slot columns. A manager hands out slots (for example one per
// renderer) and keeps its per-slot state in columns that grow with the pool: bit columns
// (one bit per slot, with a count of the set bits) and data columns (one fixed-size
// element per slot). Freed slots are handed out again after a configurable delay, so
// that work still referring to a slot has time to finish. Not thread safe.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Runtime/Utilities/dynamic_array.h"

class SlotPool
{
public:
    static constexpr uint32_t kInvalidSlot = 0xFFFFFFFFu;

    // A freed slot is handed out again once more than `reuseDelay` slots wait for reuse.
    explicit SlotPool(uint32_t reuseDelay = 0);
    // Frees the storage of every column still attached and detaches it.
    ~SlotPool();

    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;

    // A slot with every column set to its initial value; kInvalidSlot (reported) when the
    // columns cannot grow.
    uint32_t AllocateSlot();
    // Clears the slot's bits, writes the freed value of every data column and queues the
    // slot for reuse. A slot that was never handed out is refused (logged).
    void FreeSlot(uint32_t slot);

    uint32_t GetCapacity() const { return m_Capacity; }
    // One past the highest slot ever handed out.
    uint32_t GetUsedCount() const { return m_UsedCount; }
    // Slots waiting in the free list.
    uint32_t GetFreeCount() const { return static_cast<uint32_t>(m_FreeList.size()) - m_FreeListRead; }
    uint32_t GetReuseDelay() const { return m_ReuseDelay; }
    // The set bits of every bit column that counts in the pool.
    uint32_t GetPoolBitCount() const { return m_PoolBitCount; }

    // Column registration, used by SlotPoolBitColumn and SlotPoolDataColumn. The pool
    // sizes the storage at *words / *array and nulls it (and *owner) when it goes.
    // A null counter counts in the pool.
    bool AddBitColumn(uint32_t** words, uint32_t* counter, bool initialValue, SlotPool** owner);
    void RemoveBitColumn(uint32_t** words);
    bool AddDataColumn(uint32_t elementSize, void** array, const void* newValue, const void* freedValue, SlotPool** owner);
    void RemoveDataColumn(void** array);

private:
    friend class SlotPoolBitColumn; // keeps the pool's counter when its bits change

    struct BitColumn
    {
        uint32_t** words;
        uint32_t* counter;
        bool initialValue;
        SlotPool** owner;
    };
    struct DataColumn
    {
        uint32_t elementSize;
        void** array;
        const void* newValue;
        const void* freedValue;
        SlotPool** owner;
    };

    bool Grow();
    bool ResizeBitColumn(BitColumn& column, uint32_t oldCapacity, uint32_t newCapacity);
    bool ResizeDataColumn(DataColumn& column, uint32_t newCapacity);
    void InitializeSlot(uint32_t slot);
    void InitializeBitColumnSlot(const BitColumn& column, uint32_t slot);
    void FreeBitColumnSlot(const BitColumn& column, uint32_t slot);

    uint32_t m_Capacity;
    uint32_t m_UsedCount;
    uint32_t m_PoolBitCount;
    uint32_t m_ReuseDelay;
    uint32_t m_FreeListRead;
    dynamic_array<uint32_t> m_FreeList;
    dynamic_array<BitColumn> m_BitColumns;
    dynamic_array<DataColumn> m_DataColumns;
};

// One bit per slot. Counted in the pool's own counter (kCountInPool) or in one of its own.
class SlotPoolBitColumn
{
public:
    enum CountMode
    {
        kCountInPool,
        kCountInColumn,
    };

    SlotPoolBitColumn(SlotPool& pool, bool initialValue, CountMode mode = kCountInColumn);
    ~SlotPoolBitColumn();
    SlotPoolBitColumn(const SlotPoolBitColumn&) = delete;
    SlotPoolBitColumn& operator=(const SlotPoolBitColumn&) = delete;

    bool Get(uint32_t slot) const { return (m_Words[slot >> 5] >> (slot & 31)) & 1u; }
    void Set(uint32_t slot, bool value);
    // The set bits this column counts (0 for a column counting in the pool).
    uint32_t GetCount() const { return m_Count; }
    const uint32_t* GetWords() const { return m_Words; }
    bool IsAttached() const { return m_Pool != nullptr; }

private:
    SlotPool* m_Pool;
    uint32_t* m_Words;
    uint32_t m_Count;
    CountMode m_Mode;
};

// One element of T per slot. T must be trivially copyable: new and freed slots get
// byte copies of the values given here.
template<typename T>
class SlotPoolDataColumn
{
public:
    SlotPoolDataColumn(SlotPool& pool, const T& newValue, const T& freedValue)
        : m_Pool(&pool), m_Array(nullptr), m_NewValue(newValue), m_FreedValue(freedValue)
    {
        static_assert(std::is_trivially_copyable_v<T>, "slot data columns hold trivially copyable elements");
        if (!pool.AddDataColumn(sizeof(T), &m_Array, &m_NewValue, &m_FreedValue, &m_Pool))
            m_Pool = nullptr;
    }
    ~SlotPoolDataColumn()
    {
        if (m_Pool != nullptr)
            m_Pool->RemoveDataColumn(&m_Array);
    }
    SlotPoolDataColumn(const SlotPoolDataColumn&) = delete;
    SlotPoolDataColumn& operator=(const SlotPoolDataColumn&) = delete;

    T& operator[](uint32_t slot) { return static_cast<T*>(m_Array)[slot]; }
    const T& operator[](uint32_t slot) const { return static_cast<const T*>(m_Array)[slot]; }
    T* GetData() { return static_cast<T*>(m_Array); }
    bool IsAttached() const { return m_Pool != nullptr; }

private:
    SlotPool* m_Pool;
    void* m_Array;
    T m_NewValue;
    T m_FreedValue;
};
