// GfxDeviceGLES: constant buffers named by the engine and the device side of single-pass
// stereo (its buffers live in the device's uniform-buffer cache).
#include <algorithm>
#include <vector>
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace GfxDeviceGLESStereoImpl
{
uint64_t BufferKey(uint32_t nameId, uint64_t size)
{
    return uint64_t(uint32_t(size)) << 32 | nameId;
}
}

void GfxDeviceGLES::UpdateConstantBuffer(uint64_t id, const void* data, uint64_t size)
{
    if (size == 0 || size > 0xFFFFFFFFu)
        return;
    UniformBufferCacheGLES& cache = GetUniformBuffers();
    const uint64_t key = GfxDeviceGLESStereoImpl::BufferKey(uint32_t(id), size);
    const bool existed = cache.Find(key) >= 0;
    const int32_t record = cache.FindOrAdd(key, data, uint32_t(size));
    if (existed && data != nullptr)
        cache.Update(record, 0, data, uint32_t(size));
}

void GfxDeviceGLES::InitializeStereo()
{
    StereoConstantBufferIds ids;
    ids.globals = uint32_t(ShaderPropertyID("KelvoStereoGlobals"));
    ids.globalsLeftRight = uint32_t(ShaderPropertyID("KelvoStereoGlobals_LeftRight"));
    ids.eyeIndex = uint32_t(ShaderPropertyID("KelvoStereoEyeIndex"));
    ids.eyeIndexLeft = uint32_t(ShaderPropertyID("KelvoEyeIndex_Left"));
    ids.eyeIndexRight = uint32_t(ShaderPropertyID("KelvoEyeIndex_Right"));
    GetSinglePassStereoSupport().Initialize(this, *this, ids);
}

void GfxDeviceGLES::SetEyeViewport(const RectInt& rect)
{
    SetViewport(rect);
}

void GfxDeviceGLES::EnableEyeScissor()
{
    SetScissorRect(GetViewport());
}

void GfxDeviceGLES::SetEyeScissor(const RectInt& rect)
{
    SetScissorRect(rect);
}

void GfxDeviceGLES::ApplyEye(int32_t, bool)
{
    // The per-eye images are uniform buffers of the cache: the next draw uploads what changed.
}

void GfxDeviceGLES::CreateStereoBuffer(int32_t image, uint32_t nameId, uint32_t size, const void* data)
{
    if (image != 0 && image != 1)
        return;
    m_StereoRecords[image] = GetUniformBuffers().FindOrAdd(GfxDeviceGLESStereoImpl::BufferKey(nameId, size), data, size);
}

void GfxDeviceGLES::UploadStereoBuffer(int32_t image, const void* data)
{
    const int32_t record = GetStereoBufferRecord(image);
    if (record >= 0 && data != nullptr)
        GetUniformBuffers().Update(record, 0, data, SinglePassStereoSupport::kImageSize);
}

void GfxDeviceGLES::UploadStereoMatrix(int32_t image, uint32_t offset, const Matrix4x4f& matrix)
{
    const int32_t record = GetStereoBufferRecord(image);
    if (record >= 0)
        GetUniformBuffers().Update(record, offset, matrix.GetPtr(), sizeof(float) * 16);
}

void GfxDeviceGLES::UploadStereoVector(int32_t image, uint32_t offset, const Vector4f& vector)
{
    const int32_t record = GetStereoBufferRecord(image);
    if (record >= 0)
        GetUniformBuffers().Update(record, offset, &vector, sizeof(float) * 4);
}

void GfxDeviceGLES::DrawStereo(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams,
    int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
    bool instanced)
{
    if (!instanced)
        return DrawBuffers(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration);
    // Each eye draws one instance of every instance asked for.
    std::vector<DrawBuffersRange> doubled(ranges, ranges + std::max(rangeCount, 0));
    for (DrawBuffersRange& range : doubled)
        range.instanceCount = std::max<uint32_t>(range.instanceCount, 1) * 2;
    DrawBuffers(indexBuffer, indexStride, streams, streamCount, doubled.data(), rangeCount, declaration);
}
