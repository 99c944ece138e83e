// GfxDeviceGLES: constant buffers named by the engine and the device side of single-pass
// stereo (its buffers live in the device's uniform-buffer cache).
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/StereoBufferNames.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace GfxDeviceGLESStereoImpl
{
// Desktop GL's eye back buffers (not in the ES headers).
constexpr uint32_t kBackLeft = 0x0402;
constexpr uint32_t kBackRight = 0x0403;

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
    GetSinglePassStereoSupport().Initialize(this, *this, GetBuiltinStereoConstantBufferIds());
}

void GfxDeviceGLES::LinkConstantBuffers(uint32_t leftId, uint32_t rightId, uint32_t centerId, int64_t size)
{
    using GfxDeviceGLESStereoImpl::BufferKey;
    if (size <= 0 || size > 0xFFFFFFFF)
        return;
    GetUniformBuffers().LinkEyeVariants(BufferKey(leftId, uint64_t(size)), BufferKey(rightId, uint64_t(size)),
        BufferKey(centerId, uint64_t(size)));
}

void GfxDeviceGLES::SetStereoTarget(int32_t eye)
{
    GfxDevice::SetStereoTarget(eye);
    // Eye back buffers exist only on a desktop context's default framebuffer; an ES one has a
    // single back buffer (it refuses the eye names), which both eyes share.
    if (!GetGraphicsCapsGLES().isDesktopContext
        || !(m_Api.GetBoundFramebuffer(0) == GetFramebufferManager().GetDefaultFramebufferHandle()))
        return;
    using namespace GfxDeviceGLESStereoImpl;
    const uint32_t buffer = eye == 0 ? kBackLeft : kBackRight;
    m_Api.DrawBuffers(1, &buffer);
}

void GfxDeviceGLES::EndStereoTarget()
{
    GfxDevice::EndStereoTarget();
    // What the eye drew stays: the pending set-up is bound without invalidating anything.
    GetFramebufferManager().ApplyPending(true);
}

void GfxDeviceGLES::SetSinglePassStereo(int32_t mode)
{
    if (mode != GetStereoMode())
        GetSinglePassStereoSupport().SetMode(mode);
}

void GfxDeviceGLES::SetStereoViewport(int32_t eye, const RectInt& rect)
{
    GfxDevice::SetStereoViewport(eye, rect);
    GetSinglePassStereoSupport().StoreEyeViewport(eye, rect, false);
}

void GfxDeviceGLES::SetStereoEyeRects(const RectInt& left, const RectInt& right)
{
    GfxDevice::SetStereoEyeRects(left, right);
    const RectInt rects[2] = {left, right};
    GetSinglePassStereoSupport().SetEyeRects(rects);
}

void GfxDeviceGLES::SetEyeViewport(const RectInt& rect)
{
    // Straight to GL: the device's own viewport stays what the engine set, so leaving
    // side-by-side stereo can apply it again.
    GetFramebufferManager().SetViewport(rect);
}

void GfxDeviceGLES::EnableEyeScissor()
{
    SetScissorRect(GetViewport());
}

void GfxDeviceGLES::SetEyeScissor(const RectInt& rect)
{
    SetScissorRect(rect);
}

void GfxDeviceGLES::ApplyEye(int32_t eye, bool eyeIndexOnly)
{
    // Every linked buffer binds its variant of the eye; dirty ones are uploaded first.
    if (m_UniformBuffers != nullptr)
        m_UniformBuffers->Apply(eye, eyeIndexOnly);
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
    if (declaration == nullptr)
        return;
    DrawRanges(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration, instanced);
}
