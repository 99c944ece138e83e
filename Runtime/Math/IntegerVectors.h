#pragma once
// Integer vectors and boxes: the engine side of the script Vector2Int, Vector3Int and
// BoundsInt values, laid out exactly as the script values are.

#include <cstdint>

struct int2_storage
{
    int32_t x = 0, y = 0;
    bool operator==(const int2_storage&) const = default;
};

struct int3_storage
{
    int32_t x = 0, y = 0, z = 0;
    bool operator==(const int3_storage&) const = default;
};

// A box of cells: its minimum corner and its size.
struct BoundsInt
{
    int3_storage m_Position;
    int3_storage m_Size;
    bool operator==(const BoundsInt&) const = default;
};

// A bit mask of layers (the script LayerMask).
struct BitField
{
    uint32_t m_Bits = 0;
    bool operator==(const BitField&) const = default;
};
