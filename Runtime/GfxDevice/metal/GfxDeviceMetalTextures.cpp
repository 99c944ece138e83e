// The Metal device's texture slots: uploads by graphics format, deletion, native objects and
// the bindings of the vertex and fragment stages.
#include "Platform/iOS/Metal/MTLCommandQueue.h"
#include "Platform/iOS/Metal/MTLResources.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Graphics/GraphicsFormat.h"

namespace GfxDeviceMetalTexturesDetail
{
struct FormatPair
{
    int32_t textureFormat;
    bool sRGB;
};

FormatPair FromGraphicsFormat(int32_t graphicsFormat)
{
    const uint32_t format = static_cast<uint32_t>(graphicsFormat);
    return {static_cast<int32_t>(GetTextureFormat(format)), IsSRGBFormat(format)};
}

uint64_t Bytes(int32_t size)
{
    return size > 0 ? uint64_t(size) : 0;
}
}

void GfxDeviceMetal::SetTextures(int32_t shaderType, int32_t count, const GfxTextureParam* textures)
{
    if (textures == nullptr || (shaderType != kMetalStageVertex && shaderType != kMetalStageFragment))
        return;
    for (int32_t i = 0; i < count; ++i)
        m_TextureBindings->SetTextureBinding(shaderType, textures[i].nameIndex, textures[i].samplerIndex, -1,
            textures[i].textureID);
    if (m_Context.renderEncoder != nullptr)
        m_TextureBindings->ApplyRenderTextureBindings(*m_Context.renderEncoder, false);
}

void GfxDeviceMetal::SetTextureSamplingParams(TextureID texture, const GfxTextureSamplingParams& params)
{
    m_TextureBindings->SetTextureParams(texture, params);
}

void GfxDeviceMetal::UploadTexture2D(TextureID texture, int32_t, const uint8_t* data, int32_t dataSize, int32_t width,
    int32_t height, int32_t format, int32_t mipCount, uint32_t, int32_t)
{
    using namespace GfxDeviceMetalTexturesDetail;
    const FormatPair pair = FromGraphicsFormat(format);
    m_TextureBindings->UploadTexture(texture, 2, pair.textureFormat, pair.sRGB, data, Bytes(dataSize), 0, width, height,
        1, mipCount);
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t,
    int32_t x, int32_t y, int32_t width, int32_t height, int32_t format, uint32_t)
{
    using namespace GfxDeviceMetalTexturesDetail;
    m_TextureBindings->UploadTextureSubData2D(texture, data, Bytes(dataSize), x, y, width, height,
        FromGraphicsFormat(format).textureFormat);
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t faceDataSize,
    int32_t size, int32_t format, int32_t mipCount, uint32_t)
{
    using namespace GfxDeviceMetalTexturesDetail;
    const FormatPair pair = FromGraphicsFormat(format);
    m_TextureBindings->UploadTexture(texture, 4, pair.textureFormat, pair.sRGB, data, Bytes(dataSize),
        Bytes(faceDataSize), size, size, 1, mipCount);
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t width,
    int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    using namespace GfxDeviceMetalTexturesDetail;
    // Volumes are always sampled linearly.
    m_TextureBindings->UploadTexture(texture, 3, FromGraphicsFormat(format).textureFormat, false, data,
        Bytes(dataSize), 0, width, height, depth, mipCount);
}

void GfxDeviceMetal::UploadTexture2DArray(TextureID texture, const uint8_t* data, uint64_t elementSize, int32_t width,
    int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    using namespace GfxDeviceMetalTexturesDetail;
    const FormatPair pair = FromGraphicsFormat(format);
    const uint64_t total = depth > 0 ? elementSize * uint64_t(depth) : 0;
    m_TextureBindings->UploadTexture(texture, 5, pair.textureFormat, pair.sRGB, data, total, elementSize, width,
        height, depth, mipCount);
}

void GfxDeviceMetal::UploadTextureCubeArray(TextureID texture, const uint8_t* data, uint64_t faceSize, int32_t size,
    int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t)
{
    using namespace GfxDeviceMetalTexturesDetail;
    const FormatPair pair = FromGraphicsFormat(format);
    m_TextureBindings->UploadTexture(texture, 6, pair.textureFormat, pair.sRGB, data, faceSize * 6, faceSize, size,
        size, cubeCount, mipCount);
}

void GfxDeviceMetal::DeleteTexture(TextureID texture)
{
    m_TextureBindings->ReleaseTexture(texture);
}

void GfxDeviceMetal::RegisterTextureObject(TextureID texture, intptr_t nativeTexture, int32_t)
{
    auto* object = reinterpret_cast<MTLTexture*>(nativeTexture);
    m_TextureBindings->RegisterTexture(texture, object != nullptr ? object->shared_from_this() : nullptr);
}

void GfxDeviceMetal::UnregisterTextureObject(TextureID texture)
{
    m_TextureBindings->ReleaseTexture(texture);
}

intptr_t GfxDeviceMetal::GetNativeTexturePointer(TextureID texture)
{
    return reinterpret_cast<intptr_t>(m_TextureBindings->GetNativeTexturePointer(texture).get());
}
