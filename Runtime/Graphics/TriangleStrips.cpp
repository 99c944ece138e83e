#include "Runtime/Graphics/TriangleStrips.h"

namespace TriangleStripsDetail
{
template<typename Index>
inline bool IsDegenerate(Index a, Index b, Index c)
{
    return a == b || b == c || a == c;
}

template<typename Index>
size_t CountTriangles(const Index* strip, size_t indexCount)
{
    size_t count = 0;
    for (size_t j = 0; j + 2 < indexCount; ++j)
        if (!IsDegenerate(strip[j], strip[j + 1], strip[j + 2]))
            ++count;
    return count;
}

template<typename Index>
uint32_t* WriteTriangles(const Index* strip, size_t indexCount, uint32_t* out)
{
    for (size_t j = 0; j + 2 < indexCount; ++j)
    {
        const Index a = strip[j], b = strip[j + 1], c = strip[j + 2];
        if (IsDegenerate(a, b, c))
            continue;
        const bool odd = (j & 1) != 0;
        *out++ = odd ? b : a;
        *out++ = odd ? a : b;
        *out++ = c;
    }
    return out;
}

template<typename Index>
void Append(const Index* strip, size_t indexCount, dynamic_array<uint32_t>& out)
{
    const size_t oldSize = out.size();
    out.resize_uninitialized(oldSize + CountTriangles(strip, indexCount) * 3);
    WriteTriangles(strip, indexCount, out.data() + oldSize);
}
}

using namespace TriangleStripsDetail;

size_t CountStripTriangles(const uint16_t* strip, size_t indexCount) { return CountTriangles(strip, indexCount); }
size_t CountStripTriangles(const uint32_t* strip, size_t indexCount) { return CountTriangles(strip, indexCount); }
void StripToTriangles(const uint16_t* strip, size_t indexCount, uint32_t* out) { WriteTriangles(strip, indexCount, out); }
void StripToTriangles(const uint32_t* strip, size_t indexCount, uint32_t* out) { WriteTriangles(strip, indexCount, out); }
void AppendStripAsTriangles(const uint16_t* strip, size_t indexCount, dynamic_array<uint32_t>& out)
{
    Append(strip, indexCount, out);
}
void AppendStripAsTriangles(const uint32_t* strip, size_t indexCount, dynamic_array<uint32_t>& out)
{
    Append(strip, indexCount, out);
}
