#include "Platform/OcclusionKit/OcclusionKit.h"

#include <cstring>

namespace OcclusionKit
{
namespace TomeReader
{
uint32_t ReadWord(const uint8_t* data, size_t offset)
{
    return uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 | uint32_t(data[offset + 2]) << 16
        | uint32_t(data[offset + 3]) << 24;
}

void WriteWord(std::vector<uint8_t>& block, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        block[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

// Whether count records of recordSize bytes from offset lie inside the block, in 64 bits.
bool Fits(uint64_t offset, uint64_t count, uint64_t recordSize, uint64_t size)
{
    return offset % 4 == 0 && offset >= kTomeHeaderSize && offset <= size && count * recordSize <= size - offset;
}
}

Tome* Tome::Load(const void* data, size_t size)
{
    using namespace TomeReader;
    if (data == nullptr || size < kTomeHeaderSize)
        return nullptr;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (ReadWord(bytes, 0) != kTomeMagic || ReadWord(bytes, 4) != kTomeVersion || ReadWord(bytes, 8) != size)
        return nullptr;
    const uint32_t objects = ReadWord(bytes, 16), portals = ReadWord(bytes, 24);
    const uint32_t objectsOffset = ReadWord(bytes, 28), portalsOffset = ReadWord(bytes, 32);
    if (!Fits(objectsOffset, objects, kObjectRecordSize, size) || !Fits(portalsOffset, portals, kPortalRecordSize, size))
        return nullptr;
    Tome* tome = new Tome;
    tome->m_Block.assign(bytes, bytes + size);
    tome->m_Flags = ReadWord(bytes, 12);
    tome->m_ObjectCount = objects;
    tome->m_ClusterCount = ReadWord(bytes, 20);
    tome->m_PortalCount = portals;
    tome->m_ObjectsOffset = objectsOffset;
    tome->m_PortalsOffset = portalsOffset;
    return tome;
}

ObjectRecord Tome::GetObject(uint32_t index) const
{
    ObjectRecord record{};
    if (index < m_ObjectCount)
        std::memcpy(&record, m_Block.data() + m_ObjectsOffset + size_t(index) * kObjectRecordSize, kObjectRecordSize);
    return record;
}

uint32_t Tome::GetPortalId(uint32_t index) const
{
    return index < m_PortalCount
        ? TomeReader::ReadWord(m_Block.data(), m_PortalsOffset + size_t(index) * kPortalRecordSize) : 0;
}

std::vector<uint8_t> Tome::Write(const std::vector<ObjectRecord>& objects, uint32_t clusterCount,
    const std::vector<uint32_t>& portalIds, bool withUserIds)
{
    using TomeReader::WriteWord;
    const size_t objectsOffset = kTomeHeaderSize;
    const size_t portalsOffset = objectsOffset + objects.size() * kObjectRecordSize;
    std::vector<uint8_t> block(portalsOffset + portalIds.size() * kPortalRecordSize, 0);
    WriteWord(block, 0, kTomeMagic);
    WriteWord(block, 4, kTomeVersion);
    WriteWord(block, 8, uint32_t(block.size()));
    WriteWord(block, 12, withUserIds ? kTomeFlagUserIds : 0);
    WriteWord(block, 16, uint32_t(objects.size()));
    WriteWord(block, 20, clusterCount);
    WriteWord(block, 24, uint32_t(portalIds.size()));
    WriteWord(block, 28, uint32_t(objectsOffset));
    WriteWord(block, 32, uint32_t(portalsOffset));
    for (size_t i = 0; i < objects.size(); ++i)
        std::memcpy(block.data() + objectsOffset + i * kObjectRecordSize, &objects[i], kObjectRecordSize);
    for (size_t i = 0; i < portalIds.size(); ++i)
        WriteWord(block, portalsOffset + i * kPortalRecordSize, portalIds[i]);
    return block;
}

bool IsBoxVisible(const uint8_t*, const float*, const float*)
{
    return true;
}

int32_t QueryObjects(const Tome&, const Visibility&, int32_t*, int32_t count)
{
    return count;
}

int32_t QueryPortalVisibility(const Tome& tome, Visibility& visibility)
{
    IndexList& objects = *visibility.objects;
    objects.count = 0;
    for (uint32_t i = 0; i < tome.GetObjectCount() && objects.count < objects.capacity; ++i)
        objects.entries[objects.count++] = int32_t(i);
    IndexList& clusters = *visibility.clusters;
    clusters.count = 0;
    for (uint32_t i = 0; i < tome.GetClusterCount() && clusters.count < clusters.capacity; ++i)
        clusters.entries[clusters.count++] = int32_t(i);
    return kQueryFinished;
}

void CombineOcclusionBuffers(uint8_t*, const uint8_t*)
{
}
}
