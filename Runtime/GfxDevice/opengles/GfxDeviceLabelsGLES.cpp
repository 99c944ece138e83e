// Debug labels of the OpenGL ES device's textures, render surfaces and buffers.
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureUnitsGLES.h"

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    const TextureRecordGLES* record = GetTextureRecord(texture);
    if (record != nullptr && record->name != 0)
        m_Api.SetObjectLabel(kGLLabelTexture, record->name, name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name)
{
    const RenderSurfaceGLES* gles = static_cast<const RenderSurfaceGLES*>(surface);
    if (gles == nullptr || (gles->flags & kSurfaceGLESNoStorage))
        return;
    if (gles->glTexture != 0)
        m_Api.SetObjectLabel(kGLLabelTexture, gles->glTexture, name);
    else if (gles->renderbuffer != 0)
        m_Api.SetObjectLabel(kGLLabelRenderbuffer, gles->renderbuffer, name);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    const DataBufferGLES* data = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetDataBuffer() : nullptr;
    if (data != nullptr)
        m_Api.SetObjectLabel(kGLLabelBuffer, data->GetName(), name);
}
