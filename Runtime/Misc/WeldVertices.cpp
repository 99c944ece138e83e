#include "Runtime/Misc/WeldVertices.h"

#include <cmath>
#include <cstring>

namespace WeldVerticesDetail
{
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t HashPosition(const Vector3f& p)
{
    const uint32_t h = (Bits(p.x) + 11u * Bits(p.y) - 17u * Bits(p.z)) & 0x7fffffffu;
    return h ^ (h >> 12) ^ (h >> 22);
}

bool ExtraMatches(const WeldVertexExtra& a, const WeldVertexExtra& b)
{
    for (int i = 0; i < 4; ++i)
    {
        if (!(std::fabs(a.nearValues[i] - b.nearValues[i]) <= kWeldNearTolerance))
            return false;
        if (a.exactValues[i] != b.exactValues[i])
            return false;
    }
    return true;
}

size_t TableSize(size_t count)
{
    size_t size = 1;
    while (size < count)
        size <<= 1;
    return size;
}
}

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<WeldVertexExtra>* extra, dynamic_array<uint32_t>& indices,
    dynamic_array<int32_t>& remap)
{
    using namespace WeldVerticesDetail;
    const size_t count = positions.size();
    if (extra != nullptr && extra->size() != count)
        return false;
    // Indices come from mesh data: one outside the vertices makes the mesh invalid, not welded.
    for (uint32_t index : indices)
    {
        if (index >= count)
            return false;
    }

    const size_t tableSize = TableSize(count);
    dynamic_array<int32_t> heads(tableSize, -1, kMemTempAlloc);
    dynamic_array<int32_t> chain(count, -1, kMemTempAlloc);
    remap.resize_uninitialized(count);
    int32_t kept = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f position = positions[i];
        const size_t bucket = (tableSize - 1) & HashPosition(position);
        int32_t match = -1;
        for (int32_t g = heads[bucket]; g != -1; g = chain[static_cast<size_t>(g)])
        {
            if (positions[static_cast<size_t>(g)] == position && (extra == nullptr || ExtraMatches((*extra)[static_cast<size_t>(g)], (*extra)[i])))
            {
                match = g;
                break;
            }
        }
        if (match != -1)
        {
            remap[i] = match;
            continue;
        }
        // Kept slots never pass i, so moving a vertex down never overwrites one still to come.
        remap[i] = kept;
        positions[static_cast<size_t>(kept)] = position;
        if (extra != nullptr)
            (*extra)[static_cast<size_t>(kept)] = (*extra)[i];
        chain[static_cast<size_t>(kept)] = heads[bucket];
        heads[bucket] = kept;
        ++kept;
    }
    if (static_cast<size_t>(kept) == count)
        return false;

    positions.resize_uninitialized(static_cast<size_t>(kept));
    if (extra != nullptr)
        extra->resize_uninitialized(static_cast<size_t>(kept));
    for (uint32_t& index : indices)
        index = static_cast<uint32_t>(remap[index]);
    return true;
}
