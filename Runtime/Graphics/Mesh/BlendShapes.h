#pragma once
// Blend-shape application on the CPU: turning a renderer's channel weights into the list of
// frames that apply and their weights, and adding those frames' deltas either to a whole copy
// of the vertices (before skinning) or to four sampled vertices (emission from a blend-shaped
// mesh).
//
// Vertex layout of the whole-vertex form: position (3 floats) at byte 0, the normal (3
// floats) at byte 12 and the tangent (4 floats) at byte 24 when present.
//
// Entries whose index is not below the vertex count are skipped (a mesh whose vertices shrank
// keeps its deltas until they are set again). Plain functions; any thread, provided the
// blend-shape data does not change meanwhile.

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

struct BlendShapeData;

// One frame that applies: its index in BlendShapeData::shapes and its weight.
struct ActiveBlendShapeFrame
{
    int32_t frameIndex;
    float weight;
};

// The inputs of one application (fields of the skinning job).
struct BlendShapeApplyInput
{
    const BlendShapeData* data = nullptr;
    const float* weights = nullptr; // one per channel, weightCount of them
    int32_t weightCount = 0;
    float minWeight = 0.0f;
    float maxWeight = 1.0f;
    const void* source = nullptr; // vertexCount x stride bytes
    int32_t stride = 0;
    int32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
};

// Weights of one frame below this magnitude, and segment positions this close to 1, are
// not applied.
constexpr float kBlendShapeWeightEpsilon = 0.000001f;
constexpr float kBlendShapeSegmentFull = 0.999999f;

// Appends the frames of the first channelCount channels (no more than the data has) whose
// weights matter. out is cleared first and reserved for min(frames, channels) entries.
void EvaluateBlendShapeFrames(dynamic_array<ActiveBlendShapeFrame>& out, const BlendShapeData& data,
    int32_t channelCount, const float* weights, float minWeight, float maxWeight);

// Copies vertexCount x stride bytes of the source to destination and adds the active frames'
// deltas: positions always, normals when the vertices and the frame have them, tangent x, y, z
// when in addition both have tangents (w untouched).
void ApplyBlendShapesToVertices(const BlendShapeApplyInput& input, void* destination);

// Adds the active frames' deltas to four sampled vertices held as structures of arrays
// (positions: 4 x, 4 y, 4 z; normals likewise). A point no frame touches is left alone.
void ApplyBlendShapesToPoints(const BlendShapeApplyInput& input, const uint32_t vertexIndices[4], float positions[12],
    float normals[12]);
