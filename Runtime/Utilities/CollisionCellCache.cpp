#include "Runtime/Utilities/CollisionCellCache.h"
#include <cmath>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/Hash/CityHash.h"

namespace CollisionCellCacheDetail
{
// Every cache starts on this one-bucket table, so lookups need no null check and an
// unused cache allocates nothing. It is never written.
CollisionCellCache::Bucket g_EmptyTable[1] = {{CollisionCellCache::kEmptyHash, 0, {0, 0, 0}, {0, 0, 0}, 0, 0}};

constexpr uint32_t kLargestCapacity = 1u << 30;

inline uint32_t HomeBucket(uint64_t key, uint32_t mask)
{
    return static_cast<uint32_t>((key >> 32) >> 4) & mask;
}

inline uint32_t UsableSlots(uint32_t capacity)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(capacity) * 2 / 3);
}

inline bool FloorToCell(float value, int32_t& cell)
{
    const float floored = std::floor(value);
    // Also false for NaN.
    if (!(floored >= -2147483648.0f && floored < 2147483648.0f))
        return false;
    cell = static_cast<int32_t>(floored);
    return true;
}

inline void CopyVector(float* destination, const float* source)
{
    destination[0] = source[0];
    destination[1] = source[1];
    destination[2] = source[2];
}
}

CollisionCellCache::CollisionCellCache(MemLabelId label)
    : m_Buckets(CollisionCellCacheDetail::g_EmptyTable)
    , m_CapacityMask(0)
    , m_Count(0)
    , m_FreeSlots(0)
    , m_Label(label)
{
}

CollisionCellCache::~CollisionCellCache()
{
    Clear();
}

bool CollisionCellCache::OwnsBuckets() const
{
    return m_Buckets != CollisionCellCacheDetail::g_EmptyTable;
}

void CollisionCellCache::Clear()
{
    if (OwnsBuckets())
        FreeLabelled(m_Buckets, m_Label);
    m_Buckets = CollisionCellCacheDetail::g_EmptyTable;
    m_CapacityMask = 0;
    m_Count = 0;
    m_FreeSlots = 0;
}

bool CollisionCellCache::ComputeCell(const float* position, float cellSize, int32_t cell[3])
{
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize))
        return false;
    // Cells are four times taller than wide.
    return CollisionCellCacheDetail::FloorToCell(position[0] / cellSize, cell[0])
        && CollisionCellCacheDetail::FloorToCell(position[1] / (4.0f * cellSize), cell[1])
        && CollisionCellCacheDetail::FloorToCell(position[2] / cellSize, cell[2]);
}

uint32_t CollisionCellCache::DirectionCode(const float* direction)
{
    const float ax = std::fabs(direction[0]);
    const float ay = std::fabs(direction[1]);
    const float az = std::fabs(direction[2]);
    if (ax >= ay && ax >= az)
        return direction[0] > 0.0f ? 0 : 1;
    if (ay >= az)
        return direction[1] > 0.0f ? 2 : 3;
    return direction[2] > 0.0f ? 4 : 5;
}

bool CollisionCellCache::ComputeKey(const float* position, const float* direction, float cellSize, uint64_t& key)
{
    int32_t cell[3];
    if (!ComputeCell(position, cellSize, cell))
        return false;
    char bytes[sizeof(cell)];
    std::memcpy(bytes, cell, sizeof(cell));
    key = CityHash64(bytes, sizeof(bytes)) ^ DirectionCode(direction);
    return true;
}

int64_t CollisionCellCache::FindBucket(uint64_t key) const
{
    const uint32_t mask = m_CapacityMask;
    const uint32_t hash = BucketHashOfKey(key);
    uint32_t index = CollisionCellCacheDetail::HomeBucket(key, mask);
    for (uint32_t step = 1; step <= mask + 1; ++step)
    {
        const Bucket& bucket = m_Buckets[index];
        if (bucket.hash == kEmptyHash)
            return -1;
        if (bucket.hash == hash && bucket.key == key)
            return index;
        index = (index + step) & mask;
    }
    return -1;
}

bool CollisionCellCache::Insert(uint64_t key, const float* planePoint, const float* planeNormal, int32_t valueA, int32_t valueB)
{
    const uint32_t mask = m_CapacityMask;
    const uint32_t hash = BucketHashOfKey(key);
    uint32_t index = CollisionCellCacheDetail::HomeBucket(key, mask);
    int64_t firstDeleted = -1;
    int64_t empty = -1;
    for (uint32_t step = 1; step <= mask + 1; ++step)
    {
        Bucket& bucket = m_Buckets[index];
        if (bucket.hash == kEmptyHash)
        {
            empty = index;
            break;
        }
        if (bucket.hash == kDeletedHash)
        {
            if (firstDeleted < 0)
                firstDeleted = index;
        }
        else if (bucket.hash == hash && bucket.key == key)
        {
            CollisionCellCacheDetail::CopyVector(bucket.planePoint, planePoint);
            CollisionCellCacheDetail::CopyVector(bucket.planeNormal, planeNormal);
            bucket.valueA = valueA;
            bucket.valueB = valueB;
            return true;
        }
        index = (index + step) & mask;
    }

    int64_t target = firstDeleted;
    if (target < 0)
    {
        if (empty < 0 || m_FreeSlots == 0)
        {
            // Many deleted buckets: clean up in place; otherwise grow.
            const uint32_t capacity = mask + 1;
            uint32_t newCapacity;
            if (2 * m_Count < CollisionCellCacheDetail::UsableSlots(capacity))
                newCapacity = capacity;
            else if (capacity > 1)
                newCapacity = capacity * 2;
            else
                newCapacity = kFirstCapacity;
            if (!Rebuild(newCapacity))
                return false;
            return Insert(key, planePoint, planeNormal, valueA, valueB);
        }
        target = empty;
        --m_FreeSlots;
    }

    Bucket& bucket = m_Buckets[target];
    bucket.hash = hash;
    bucket.key = key;
    CollisionCellCacheDetail::CopyVector(bucket.planePoint, planePoint);
    CollisionCellCacheDetail::CopyVector(bucket.planeNormal, planeNormal);
    bucket.valueA = valueA;
    bucket.valueB = valueB;
    ++m_Count;
    return true;
}

bool CollisionCellCache::Rebuild(uint32_t capacity)
{
    if (capacity > CollisionCellCacheDetail::kLargestCapacity)
    {
        ErrorString("CollisionCellCache: the table cannot grow any further");
        return false;
    }
    Bucket* buckets = static_cast<Bucket*>(AllocateLabelled(sizeof(Bucket) * capacity, m_Label, alignof(Bucket), "", __LINE__));
    if (buckets == nullptr)
        return false;
    for (uint32_t i = 0; i < capacity; ++i)
        buckets[i].hash = kEmptyHash;

    const uint32_t mask = capacity - 1;
    const uint32_t oldCapacity = m_CapacityMask + 1;
    for (uint32_t i = 0; i < oldCapacity; ++i)
    {
        const Bucket& old = m_Buckets[i];
        if (old.hash >= kDeletedHash)
            continue;
        uint32_t index = CollisionCellCacheDetail::HomeBucket(old.key, mask);
        for (uint32_t step = 1; buckets[index].hash != kEmptyHash; ++step)
            index = (index + step) & mask;
        buckets[index] = old;
    }

    if (OwnsBuckets())
        FreeLabelled(m_Buckets, m_Label);
    m_Buckets = buckets;
    m_CapacityMask = mask;
    m_FreeSlots = CollisionCellCacheDetail::UsableSlots(capacity) - m_Count;
    return true;
}

bool CollisionCellCache::Store(const float* position, const float* direction, const float* planePoint, const float* planeNormal,
    int32_t valueA, int32_t valueB, float cellSize)
{
    uint64_t key;
    if (!ComputeKey(position, direction, cellSize, key))
        return false;
    return Insert(key, planePoint, planeNormal, valueA, valueB);
}

bool CollisionCellCache::Find(const float* position, const float* direction, float cellSize,
    float* planePoint, float* planeNormal, int32_t& valueA, int32_t& valueB) const
{
    uint64_t key;
    if (!ComputeKey(position, direction, cellSize, key))
        return false;
    const int64_t index = FindBucket(key);
    if (index < 0)
        return false;
    const Bucket& bucket = m_Buckets[index];
    CollisionCellCacheDetail::CopyVector(planePoint, bucket.planePoint);
    CollisionCellCacheDetail::CopyVector(planeNormal, bucket.planeNormal);
    valueA = bucket.valueA;
    valueB = bucket.valueB;
    return true;
}

bool CollisionCellCache::Erase(const float* position, const float* direction, float cellSize)
{
    uint64_t key;
    if (!ComputeKey(position, direction, cellSize, key))
        return false;
    const int64_t index = FindBucket(key);
    if (index < 0)
        return false;
    // The bucket stays occupied for probing; its slot comes back at the next rebuild.
    m_Buckets[index].hash = kDeletedHash;
    --m_Count;
    return true;
}
