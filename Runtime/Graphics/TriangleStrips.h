#pragma once
// Turns triangle-strip index data into triangle lists: for the triangles of a strip
// submesh and for particle shapes taken from a mesh. A strip triangle with two equal
// indices is a degenerate join and is skipped; every odd position swaps its first two
// indices so all output triangles keep the first one's winding. Positions count skipped
// triangles too, so the winding holds across joins. Output is 32-bit for both input widths.
// Pure functions; any thread.

#include <stddef.h>
#include <stdint.h>

#include "Runtime/Utilities/dynamic_array.h"

// The number of non-degenerate triangles of the strip (0 for fewer than 3 indices).
size_t CountStripTriangles(const uint16_t* strip, size_t indexCount);
size_t CountStripTriangles(const uint32_t* strip, size_t indexCount);

// Writes three indices per non-degenerate triangle (CountStripTriangles x 3 in all).
void StripToTriangles(const uint16_t* strip, size_t indexCount, uint32_t* out);
void StripToTriangles(const uint32_t* strip, size_t indexCount, uint32_t* out);

// Grows out by three entries per non-degenerate triangle and writes them at its old end.
void AppendStripAsTriangles(const uint16_t* strip, size_t indexCount, dynamic_array<uint32_t>& out);
void AppendStripAsTriangles(const uint32_t* strip, size_t indexCount, dynamic_array<uint32_t>& out);
