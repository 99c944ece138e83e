#pragma once
// CombineMeshes: copies the selected sub-meshes of several meshes, optionally transformed,
// into one readable destination mesh, either as one merged sub-mesh or as one sub-mesh per
// input. It is also the layout of a static batch: one large mesh whose sub-meshes are those
// of many renderers, each renderer drawing a contiguous range of them (the renderer keeps the
// range; nothing here knows renderers).
//
// Only each input's sub-mesh vertex range is copied. Channels are the union of the inputs'
// (a vertex-stream mesh supplies the channels it has); texture coordinates 1 and 2 are made
// from 0 for an input whose lightmap scale-offset is not (1, 1, 0, 0), and texture coordinate
// dimensions never decrease with the channel number. Missing normals become (0, 1, 0),
// tangents (1, 0, 0, 1), colours opaque white. Skinned inputs' bone indices are shifted past
// the bind poses of the inputs before them. A transform with a negative determinant reverses
// its input's index order.
//
// Main thread (meshes are main-thread objects). Scratch memory is temporary and freed before
// the call returns.

#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr; // null inputs are reported and skipped
    Mesh* vertexStreamMesh = nullptr; // optional: each channel it has is taken from it
    int32_t subMeshIndex = 0;
    Matrix4x4f transform; // positions, normals and tangents, when matrices are used
    float lightmapScaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f}; // scale x, y, offset x, y: texture coordinate 1
    float realtimeLightmapScaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f}; // the same for texture coordinate 2
    int32_t vertexOffset = 0; // not used by CombineMeshes
};

// The mesh has vertices, the sub-mesh index is in range and a vertex-stream mesh, if any, has
// the mesh's vertex count.
bool IsValidCombineInstance(const CombineInstance& instance);

// Combines the instances into destination. Errors, leaving destination unchanged: "Cannot
// combine into mesh that does not allow access: %s" (destination not readable) and "Cannot
// combine into a mesh that is also in the CombineInstances input: %s". Warnings that drop only
// that input: "Combine mesh instance %zu is null.", "Submesh index %d is invalid for mesh %s.",
// "Cannot combine mesh that does not allow access: %s", "Cannot combine mesh: %s"; an input
// without vertices is dropped silently. The destination gets 32-bit indices when it or an
// input has them, or when the combined vertices are more than 16-bit indices reach.
void CombineMeshes(const CombineInstance* instances, size_t count, Mesh& destination, bool mergeSubMeshes,
    bool useMatrices);
