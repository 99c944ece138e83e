#pragma once
// Cache of collision planes keyed by quantised position and travel direction (the
// particle collision module asks it before casting against the world). An
// open-addressing table: the home bucket comes from the key's upper bits, probing
// takes triangular steps, and the table is rebuilt when its free slots run out.
//
// Cells are s wide and deep and 4 s tall. Positions, directions and planes are
// three floats (x, y, z).

#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class CollisionCellCache
{
public:
    static constexpr uint32_t kEmptyHash = 0xFFFFFFFFu;
    static constexpr uint32_t kDeletedHash = 0xFFFFFFFEu;
    static constexpr uint32_t kFirstCapacity = 64;

    struct Bucket
    {
        uint32_t hash; // upper 32 key bits, two low bits cleared; or kEmptyHash / kDeletedHash
        uint64_t key;
        float planePoint[3];
        float planeNormal[3];
        int32_t valueA;
        int32_t valueB;
    };

    explicit CollisionCellCache(MemLabelId label = kMemHashMap);
    ~CollisionCellCache();
    CollisionCellCache(const CollisionCellCache&) = delete;
    CollisionCellCache& operator=(const CollisionCellCache&) = delete;

    // Inserts or overwrites. False when the position can't be quantised (NaN, infinite,
    // beyond the cell range, cell size not positive) or the table could not grow.
    bool Store(const float* position, const float* direction, const float* planePoint, const float* planeNormal,
        int32_t valueA, int32_t valueB, float cellSize);
    bool Find(const float* position, const float* direction, float cellSize,
        float* planePoint, float* planeNormal, int32_t& valueA, int32_t& valueB) const;
    bool Erase(const float* position, const float* direction, float cellSize);
    // Frees the table; the cache starts over from the shared empty table.
    void Clear();

    uint32_t GetCapacity() const { return m_CapacityMask + 1; }
    uint32_t GetCount() const { return m_Count; }
    uint32_t GetFreeSlots() const { return m_FreeSlots; }

    // Key parts, exposed for the tests and for callers that cache keys.
    static bool ComputeCell(const float* position, float cellSize, int32_t cell[3]);
    static uint32_t DirectionCode(const float* direction);
    static bool ComputeKey(const float* position, const float* direction, float cellSize, uint64_t& key);
    static uint32_t BucketHashOfKey(uint64_t key) { return static_cast<uint32_t>(key >> 32) & ~3u; }

private:
    // Index of the bucket holding the key, or -1 (stops at the first empty bucket).
    int64_t FindBucket(uint64_t key) const;
    bool Insert(uint64_t key, const float* planePoint, const float* planeNormal, int32_t valueA, int32_t valueB);
    bool Rebuild(uint32_t capacity);
    bool OwnsBuckets() const;

    Bucket* m_Buckets;
    uint32_t m_CapacityMask;
    uint32_t m_Count;
    uint32_t m_FreeSlots;
    MemLabelId m_Label;
};
