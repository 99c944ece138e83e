#pragma once
// Merging identical vertices of a mesh (the physics module prepares collision meshes with it).
// A vertex is its position and, optionally, eight 32-bit values of extra data; two vertices
// are identical when their positions are equal as floats and their extra data matches (the
// first four values within kWeldNearTolerance, the last four bit for bit).

#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

struct WeldVertexExtra
{
    float nearValues[4]; // compared within kWeldNearTolerance
    uint32_t exactValues[4]; // compared bit for bit
};

constexpr float kWeldNearTolerance = 0.000001f;

// Keeps the first of every set of identical vertices, in order: positions (and extra, when
// not null; it must then have one entry per position) shrink to the kept vertices, remap
// receives for every old vertex its kept index, and every index is replaced by its vertex's
// kept index. Answers false and changes nothing but remap when nothing merged, and also
// when an index names no vertex (the data is not a valid mesh).
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<WeldVertexExtra>* extra, dynamic_array<uint32_t>& indices,
    dynamic_array<int32_t>& remap);
