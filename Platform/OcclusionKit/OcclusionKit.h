#pragma once
// The occlusion kit stand-in: baked occlusion data ("tomes") in this project's own versioned
// block, per-query visibility results, box and sphere tests against an occlusion buffer and
// portal-state bits. Its answers are conservative: every test says "visible" and the object
// query keeps every candidate, so culling through it never hides geometry.
//
// Tome block (little-endian; every record 4-byte aligned):
//
// | offset | size | meaning                                                   |
// |--------|------|-----------------------------------------------------------|
// | 0      | 4    | magic "KOCT"                                              |
// | 4      | 4    | format version (kTomeVersion)                             |
// | 8      | 4    | byte size of the whole block                              |
// | 12     | 4    | flags: bit 0 the objects carry user ids                   |
// | 16     | 4    | object count                                              |
// | 20     | 4    | cluster count                                             |
// | 24     | 4    | portal count                                              |
// | 28     | 4    | offset of the object records (28 bytes each: bounds min xyz, max xyz, user id) |
// | 32     | 4    | offset of the portal records (8 bytes each: portal id, cluster) |
//
// The reader refuses a block whose counts or offsets leave it, or whose magic, version or size
// differ. The kit keeps its own copy of an accepted block. Stands alone: no engine code.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OcclusionKit
{
constexpr uint32_t kTomeMagic = 0x54434F4B; // "KOCT"
constexpr uint32_t kTomeVersion = 1;
constexpr uint32_t kTomeHeaderSize = 36;
constexpr uint32_t kObjectRecordSize = 28;
constexpr uint32_t kPortalRecordSize = 8;
constexpr uint32_t kTomeFlagUserIds = 1;
// Sizes of the blocks a query works in.
constexpr size_t kOcclusionBufferSize = 67584;
constexpr size_t kQueryMemorySize = 53248;
// The portal query's result code for a finished query.
constexpr int32_t kQueryFinished = 5;

struct ObjectRecord
{
    float boundsMin[3];
    float boundsMax[3];
    int32_t userId;
};
static_assert(sizeof(ObjectRecord) == kObjectRecordSize);

class Tome
{
public:
    // A copy of an accepted block, or null (bad magic, version, size, counts or offsets).
    static Tome* Load(const void* data, size_t size);

    size_t GetSize() const { return m_Block.size(); }
    const uint8_t* GetData() const { return m_Block.data(); }
    uint32_t GetObjectCount() const { return m_ObjectCount; }
    uint32_t GetClusterCount() const { return m_ClusterCount; }
    uint32_t GetPortalCount() const { return m_PortalCount; }
    bool HasUserIds() const { return (m_Flags & kTomeFlagUserIds) != 0; }
    ObjectRecord GetObject(uint32_t index) const;
    uint32_t GetPortalId(uint32_t index) const;

    // Writes a block in the current format (the baking side and tests).
    static std::vector<uint8_t> Write(const std::vector<ObjectRecord>& objects, uint32_t clusterCount,
        const std::vector<uint32_t>& portalIds, bool withUserIds);

private:
    std::vector<uint8_t> m_Block;
    uint32_t m_Flags = 0;
    uint32_t m_ObjectCount = 0, m_ClusterCount = 0, m_PortalCount = 0;
    uint32_t m_ObjectsOffset = 0, m_PortalsOffset = 0;
};

// A growable list of indices in memory the caller provides.
struct IndexList
{
    int32_t* entries;
    int32_t count;
    int32_t capacity;
};

// What one culling query fills: the visible objects and clusters, and the occlusion buffer
// later box tests read.
struct Visibility
{
    IndexList* objects;
    IndexList* clusters;
    uint8_t* occlusionBuffer; // kOcclusionBufferSize bytes
};

// Whether a box (min and max corners) is visible in the buffer: always, conservatively.
bool IsBoxVisible(const uint8_t* occlusionBuffer, const float boundsMin[3], const float boundsMax[3]);
// The object query: keeps every candidate of the list (its first `count` entries); returns how
// many it kept.
int32_t QueryObjects(const Tome& tome, const Visibility& visibility, int32_t* candidates, int32_t count);
// The portal query: every object and cluster of the tome is visible. Returns kQueryFinished.
int32_t QueryPortalVisibility(const Tome& tome, Visibility& visibility);
// Combines another result's occlusion buffer into the target's (a buffer here holds nothing to combine).
void CombineOcclusionBuffers(uint8_t* target, const uint8_t* other);
}
