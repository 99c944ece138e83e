#pragma once
// BlendShapeData: a mesh's blend shapes. Every frame's vertex deltas lie back to back in
// `vertices`; a frame (`MeshBlendShape`) names its range there; a channel names its frames
// in `shapes`; `fullWeights` holds, per frame, the weight at which it applies fully.
//
// Stored form (each array followed by an align):
// | field       | type                                                                  |
// |-------------|-----------------------------------------------------------------------|
// | vertices    | vector of BlendShapeVertex {vertex, normal, tangent: Vector3f; index}  |
// | shapes      | vector of MeshBlendShape {firstVertex, vertexCount, hasNormals,       |
// |             |   hasTangents, align} (12 bytes)                                       |
// | channels    | vector of MeshBlendShapeChannel {name, nameHash, frameIndex,          |
// |             |   frameCount}                                                          |
// | fullWeights | vector of float                                                        |
// A delta whose index is not below the mesh's vertex count is skipped by every reader.
// Plain values; the owning mesh's thread. Transferring needs the Vector3f traits of
// Runtime/Math/MathTransfer.h where it is instantiated.

#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/SerializeTraits.h"

struct BlendShapeVertex
{
    uint32_t index = 0;
    Vector3f vertex{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    Vector3f tangent{0.0f, 0.0f, 0.0f};

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertex, "vertex");
        transfer.Transfer(normal, "normal");
        transfer.Transfer(tangent, "tangent");
        transfer.Transfer(index, "index");
    }
};
static_assert(sizeof(BlendShapeVertex) == 40, "the GPU blend-shape buffer takes 40 bytes per delta");

struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(hasNormals, "hasNormals");
        transfer.Transfer(hasTangents, "hasTangents");
        transfer.Align();
    }
};

struct MeshBlendShapeChannel
{
    core::string name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(nameHash, "nameHash");
        transfer.Transfer(frameIndex, "frameIndex");
        transfer.Transfer(frameCount, "frameCount");
    }
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<MeshBlendShape> shapes;
    dynamic_array<MeshBlendShapeChannel> channels;
    dynamic_array<float> fullWeights;

    void Clear()
    {
        vertices.clear();
        shapes.clear();
        channels.clear();
        fullWeights.clear();
    }

    static const char* GetTypeString() { return "BlendShapeData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertices, "vertices");
        transfer.Align();
        transfer.Transfer(shapes, "shapes");
        transfer.Align();
        transfer.Transfer(channels, "channels");
        transfer.Align();
        transfer.Transfer(fullWeights, "fullWeights");
        transfer.Align();
    }
};
