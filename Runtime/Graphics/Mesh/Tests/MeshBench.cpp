// Mesh uploads on Mesa's OpenGL ES and vertex conversions.
//
// Upload: Mesh::UploadBuffers of a 100,000-vertex mesh (two streams: position and normal,
// then one texture coordinate; 300,000 32-bit indices) through GfxDeviceGLES, against filling
// buffers of the same sizes with raw glBufferData on the same context; and a dynamic
// re-upload against glBufferSubData. Aim: at most 1.3x raw GL.
//
// Conversion: ConvertVertexData Float x 3 -> Float16 x 4 and Float x 4 -> UNorm8 x 4 over
// 100,000 vertices, against a per-component loop calling FloatToHalf (and its UNorm8 twin).
// Aim: at least 1.0x the loop's rate.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/GfxDevice/opengles/GLESShellServices.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Testing/BenchGLESShell.h"

namespace MeshBenchDetail
{
constexpr uint32_t kVertices = 100000;
constexpr uint32_t kIndices = 300000;

// One master context for the device; nothing is drawn, so no target is installed.
using UploadShell = KelvoTesting::BenchGLESShell;

struct UploadScene
{
    UploadScene()
    {
        // kelvo-bench starts no engine: the mesh needs the object system and its types.
        Object::InitializeObjectSystem();
        InitializeRuntimeTypes();
        device.reset(static_cast<GfxDeviceGLES*>(CreateDeviceGLES(kGfxRendererOpenGLES3x)));
        if (device == nullptr)
            return;
        previous = SetGfxDevice(device.get());
        mesh = static_cast<Mesh*>(Object::CreateFromType(&Mesh::GetTypeStatic(), &Mesh::GetTypeStatic(), 0,
            kMemBaseObject, kCreationModeDefault));
        std::vector<float> positions(size_t(kVertices) * 3), uv(size_t(kVertices) * 2);
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = float(i % 1000) * 0.001f;
        mesh->SetVertices(positions.data(), kVertices);
        mesh->SetNormals(positions.data(), kVertices);
        mesh->SetUVs(0, uv.data(), 2, kVertices);
        const uint32_t mask = mesh->GetChannelMask();
        mesh->ResizeVertices(kVertices, mask, mask, mesh->GetVertexData().GetChannelFormats(), kSplitStreamLayout);
        mesh->SetIndexFormat(kMeshIndexFormat32);
        std::vector<uint32_t> indices(kIndices);
        for (uint32_t i = 0; i < kIndices; ++i)
            indices[i] = (i * 7919u) % kVertices;
        mesh->SetIndices(indices.data(), kIndices, 0, kPrimitiveTriangles, 0, 0);
    }
    ~UploadScene()
    {
        if (device == nullptr)
            return;
        Object::DestroyAndFree(mesh);
        device->FinishRendering();
        SetGfxDevice(previous);
    }
    // Both streams' byte sizes and the index bytes, as the raw baseline fills them.
    uint64_t StreamBytes(int s) const
    {
        return uint64_t(kVertices) * mesh->GetVertexData().GetStream(s).stride;
    }

    UploadShell shell;
    std::unique_ptr<GfxDeviceGLES> device;
    GfxDevice* previous = nullptr;
    Mesh* mesh = nullptr;
};

void BM_MeshUploadBuffers(benchmark::State& state)
{
    UploadScene scene;
    if (scene.device == nullptr)
        return state.SkipWithError("no OpenGL ES device");
    const bool dynamic = state.range(0) != 0;
    if (dynamic)
        scene.mesh->MarkDynamic();
    scene.mesh->UploadBuffers();
    for (auto _ : state)
    {
        scene.mesh->SetChannelsDirty(scene.mesh->GetChannelMask(), true);
        scene.mesh->UploadBuffers();
        scene.device->FinishRendering();
    }
}
BENCHMARK(BM_MeshUploadBuffers)->Arg(0)->Arg(1)->ArgNames({"dynamic"})->Unit(benchmark::kMillisecond);

void BM_MeshUploadRawGL(benchmark::State& state)
{
    UploadScene scene;
    if (scene.device == nullptr)
        return state.SkipWithError("no OpenGL ES device");
    const bool dynamic = state.range(0) != 0;
    const GLESFunctions& gl = scene.device->GetApiLayer().GL();
    const VertexData& data = scene.mesh->GetVertexData();
    const dynamic_array<uint8_t>& indices = scene.mesh->GetSharedMeshData().indexBuffer;
    uint32_t buffers[3];
    gl.glGenBuffers(3, buffers);
    const GLenum usage = dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    auto fill = [&](bool sub) {
        for (int s = 0; s < 2; ++s)
        {
            gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[s]);
            if (sub)
                gl.glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(scene.StreamBytes(s)),
                    data.GetDataPtr() + data.GetStream(s).offset);
            else
                gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scene.StreamBytes(s)), data.GetDataPtr() + data.GetStream(s).offset,
                    usage);
        }
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
        if (sub)
            gl.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(indices.size()), indices.data());
        else
            gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size()), indices.data(), usage);
    };
    fill(false);
    for (auto _ : state)
    {
        fill(dynamic);
        gl.glFinish();
    }
    gl.glDeleteBuffers(3, buffers);
}
BENCHMARK(BM_MeshUploadRawGL)->Arg(0)->Arg(1)->ArgNames({"dynamic"})->Unit(benchmark::kMillisecond);

// Source vertices of one Float channel of the given dimension, and the converted layout.
struct ConversionScene
{
    ConversionScene(uint32_t sourceDimension, uint32_t format, uint32_t dimension)
    {
        BuildFloatToHalfTable();
        source.InitSingleChannel(kVertices, kVertexChannelNormal, kVertexFormatFloat, sourceDimension);
        source.AdoptData(VertexData::AllocateData(source.GetDataSize()));
        float* values = reinterpret_cast<float*>(source.GetDataPtr());
        for (uint32_t i = 0; i < kVertices * sourceDimension; ++i)
            values[i] = std::sin(float(i) * 0.01f) * 0.9f;
        destination.InitSingleChannel(kVertices, kVertexChannelNormal, format, dimension);
        destination.AdoptData(VertexData::AllocateData(destination.GetDataSize()));
    }
    void Convert()
    {
        ConvertVertexData(kVertices, ChannelBit(kVertexChannelNormal), source.GetStreams(), source.GetChannels(),
            source.GetDataPtr(), destination.GetStreams(), destination.GetChannels(), destination.GetDataPtr());
    }
    VertexData source, destination;
};

void BM_ConvertFloat3ToHalf4(benchmark::State& state)
{
    ConversionScene scene(3, kVertexFormatFloat16, 4);
    for (auto _ : state)
    {
        scene.Convert();
        benchmark::DoNotOptimize(scene.destination.GetDataPtr());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_ConvertFloat3ToHalf4);

void BM_LoopFloat3ToHalf4(benchmark::State& state)
{
    ConversionScene scene(3, kVertexFormatFloat16, 4);
    const float* in = reinterpret_cast<const float*>(scene.source.GetDataPtr());
    uint16_t* out = reinterpret_cast<uint16_t*>(scene.destination.GetDataPtr());
    for (auto _ : state)
    {
        for (uint32_t v = 0; v < kVertices; ++v)
        {
            for (int k = 0; k < 3; ++k)
                out[v * 4 + k] = FloatToHalf(in[v * 3 + k]);
            out[v * 4 + 3] = 0;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_LoopFloat3ToHalf4);

void BM_ConvertFloat4ToUNorm8x4(benchmark::State& state)
{
    ConversionScene scene(4, kVertexFormatUNorm8, 4);
    for (auto _ : state)
    {
        scene.Convert();
        benchmark::DoNotOptimize(scene.destination.GetDataPtr());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_ConvertFloat4ToUNorm8x4);

void BM_LoopFloat4ToUNorm8x4(benchmark::State& state)
{
    ConversionScene scene(4, kVertexFormatUNorm8, 4);
    const float* in = reinterpret_cast<const float*>(scene.source.GetDataPtr());
    uint8_t* out = scene.destination.GetDataPtr();
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kVertices * 4; ++i)
        {
            const float clamped = in[i] < 0.0f ? 0.0f : in[i] > 1.0f ? 1.0f : in[i];
            out[i] = uint8_t(clamped * 255.0f + 0.5f);
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_LoopFloat4ToUNorm8x4);
}
