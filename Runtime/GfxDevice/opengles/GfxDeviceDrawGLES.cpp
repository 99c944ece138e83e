// GfxDeviceGLES: programs, draws, textures and read-back.
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/BuiltinParamNames.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace GfxDeviceDrawGLESImpl
{
// Bytes of one pixel of the client data of a GL format record; 0 for formats without one.
int32_t PixelBytes(const GLFormatRecord& record)
{
    int32_t components = 0;
    switch (record.format)
    {
        case GL_RED: case GL_RED_INTEGER: case GL_ALPHA: case GL_LUMINANCE: case GL_DEPTH_COMPONENT:
            components = 1; break;
        case GL_RG: case GL_RG_INTEGER: case GL_LUMINANCE_ALPHA: components = 2; break;
        case GL_RGB: case GL_RGB_INTEGER: components = 3; break;
        case GL_RGBA: case GL_RGBA_INTEGER: components = 4; break;
        default: return 0;
    }
    switch (record.type)
    {
        case GL_UNSIGNED_BYTE: case GL_BYTE: return components;
        case GL_UNSIGNED_SHORT: case GL_SHORT: case GL_HALF_FLOAT: return 2 * components;
        case GL_UNSIGNED_INT: case GL_INT: case GL_FLOAT: return 4 * components;
        case GL_UNSIGNED_SHORT_5_6_5: case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_5_5_5_1: return 2;
        case GL_UNSIGNED_INT_2_10_10_10_REV: case GL_UNSIGNED_INT_10F_11F_11F_REV: case GL_UNSIGNED_INT_24_8:
            return 4;
        default: return 0;
    }
}

// The format a texture of `format` is stored in: a compressed format the device cannot sample
// becomes the first sampleable format of its fallback chain (decoded on the CPU at upload);
// everything else is stored as asked.
uint32_t UploadFormatFor(uint32_t format)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr || !IsCompressedFormat(format) || caps->IsFormatSupported(format, kFormatUsageSample))
        return format;
    const uint32_t fallback = caps->FindSupportedFallback(format, kFormatUsageSample);
    return fallback != 0 ? fallback : format;
}

// Equal set-ups bind the same attachments with the same actions.
bool SameSurfaceSetup(const SurfaceSetupGLES& a, const SurfaceSetupGLES& b)
{
    if (a.colorCount != b.colorCount || a.depth != b.depth || a.mipLevel != b.mipLevel || a.cubeFace != b.cubeFace
        || a.slice != b.slice || a.depthLoad != b.depthLoad || a.depthStore != b.depthStore)
        return false;
    for (int32_t i = 0; i < a.colorCount; ++i)
        if (a.colors[i] != b.colors[i] || a.colorLoad[i] != b.colorLoad[i] || a.colorStore[i] != b.colorStore[i])
            return false;
    return true;
}

// Point filtering and the repeat or clamp wrap of a sampler key, on the texture itself, for
// contexts without sampler objects.
void ApplySamplerKeyToTexture(const GLESFunctions& gl, uint32_t target, int32_t key)
{
    const GLint filter = (key & 3) == 0 ? GL_NEAREST : GL_LINEAR;
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, TranslationGLES::Wrap((key >> 2) & 3));
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, TranslationGLES::Wrap((key >> 4) & 3));
}
}

// ---- vertex declarations

VertexDeclarationCacheGLES::~VertexDeclarationCacheGLES()
{
    for (VertexDeclaration* declaration : m_Created)
        delete declaration;
}

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelsInfo& info)
{
    m_Created.push_back(new VertexDeclarationGLES(info));
    return m_Created.back();
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    auto at = std::find(m_Created.begin(), m_Created.end(), declaration);
    if (at != m_Created.end())
        m_Created.erase(at);
    delete declaration;
}

UniformBufferCacheGLES& GfxDeviceGLES::GetUniformBuffers()
{
    if (m_UniformBuffers == nullptr)
        m_UniformBuffers = std::make_unique<UniformBufferCacheGLES>();
    return *m_UniformBuffers;
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    return m_VertexDeclarations->GetVertexDecl(channels);
}

// ---- programs

void GfxDeviceGLES::SetShadersThreadable(const GpuShaderStageProgram stages[kShaderStageCount], const void*,
    const uint8_t* valueData)
{
    const GpuShaderStageProgram& vertex = stages[kGpuProgramStageVertex];
    m_Program = dynamic_cast<GlslGpuProgramGLES*>(vertex.program);
    if (m_Program != nullptr && !m_Program->IsSupported())
        m_Program = nullptr;
    m_Parameters = m_Program != nullptr ? vertex.parameters : nullptr;
    if (m_Program == nullptr)
        return;
    // The program's blocks bind at their indices even before any of their values arrive.
    UniformBufferCacheGLES& uniformBuffers = GetUniformBuffers();
    uniformBuffers.ResetBindIndices();
    if (m_Parameters != nullptr)
        for (const GpuProgramParameters::ConstantBufferParam& block : m_Parameters->constantBuffers)
            if (block.size > 0)
                uniformBuffers.SetBindIndex(
                    uniformBuffers.FindOrAdd(uint64_t(uint32_t(block.size)) << 32 | uint32_t(block.nameID), nullptr, 0),
                    block.bindIndex);
    if (valueData != nullptr && m_Parameters != nullptr)
        m_Program->ApplyValues(*m_Parameters, valueData, *this, m_ApplyStamp);
    m_Program->MarkNeedsApply();
    ++m_ApplyStamp;
}

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (m_Program == nullptr || m_Parameters == nullptr || properties.IsEmpty())
        return;
    dynamic_array<uint8_t> stream(kMemTempAlloc);
    PrepareValues(*m_Parameters, &properties, stream);
    m_Program->ApplyValues(*m_Parameters, stream.data(), *this, m_ApplyStamp);
    ++m_ApplyStamp;
}

bool GfxDeviceGLES::IsShaderActive(int32_t stage)
{
    if (m_Program == nullptr)
        return false;
    if (stage == kGpuProgramStageVertex)
        return m_Program->HasStage(kGlslStageVertex);
    if (stage == kGpuProgramStageFragment)
        return m_Program->HasStage(kGlslStageFragment);
    return false;
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr && program == m_Program)
    {
        m_Program = nullptr;
        m_Parameters = nullptr;
    }
    delete program;
}

void GfxDeviceGLES::BeforeDrawCall()
{
    GetFramebufferManager().ApplyPending(false);
    BindRandomWriteTargetsForDraw();
    m_Barriers.IssuePending();
    StampComputeWrites();
    if (m_Program == nullptr)
        return;
    m_Program->PrepareForDraw(m_ApplyStamp, GetGraphicsCapsGLES().runtimeInstancingArraySize);
    // The stereo support applies the uniform buffers for its current eye (every record itself
    // when stereo is off).
    GetSinglePassStereoSupport().BeginSingleEyeDraw();
    if (m_UniformBuffers != nullptr)
        m_UniformBuffers->MarkUsed();
    // The program compares before it uploads, so unchanged matrices cost no GL call.
    const Matrix4x4f& world = GetWorldMatrix();
    m_Program->SetBuiltinMatrix(kPerDrawMatrixObjectToWorld, world);
    if (m_Program->UsesBuiltinMatrix(kPerDrawMatrixWorldToObject))
    {
        Matrix4x4f inverse;
        InvertAffineMatrix(world, inverse);
        m_Program->SetBuiltinMatrix(kPerDrawMatrixWorldToObject, inverse);
    }
    const Matrix4x4f& view = GetViewMatrix();
    m_Program->SetBuiltinMatrix(kPerDrawMatrixView, view);
    if (m_Program->UsesBuiltinMatrix(kPerDrawMatrixInverseView))
    {
        Matrix4x4f inverse;
        InvertAffineMatrix(view, inverse);
        m_Program->SetBuiltinMatrix(kPerDrawMatrixInverseView, inverse);
    }
    const Matrix4x4f& projection = GetDeviceProjectionMatrix();
    m_Program->SetBuiltinMatrix(kPerDrawMatrixProjection, projection);
    if (m_Program->UsesBuiltinMatrix(kPerDrawMatrixViewProjection))
    {
        Matrix4x4f viewProjection;
        MultiplyMatrices4x4(projection, view, viewProjection);
        m_Program->SetBuiltinMatrix(kPerDrawMatrixViewProjection, viewProjection);
    }
}

// ---- draws

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams,
    int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return;
    BeforeDrawCall();
    // A stereo mode draws through the stereo support, which calls DrawStereo once or per eye.
    if (GetStereoMode() != kStereoModeOff)
        GetSinglePassStereoSupport().Draw(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount,
            declaration);
    else
        DrawRanges(indexBuffer, indexStride, streams, streamCount, ranges, rangeCount, declaration, false);
    if (indexBuffer != nullptr)
        if (DataBufferGLES* data = static_cast<BufferGLES*>(indexBuffer)->GetDataBuffer())
            data->MarkUsed();
    for (int32_t s = 0; s < streamCount; ++s)
        if (streams[s].buffer != nullptr)
            if (DataBufferGLES* data = static_cast<BufferGLES*>(streams[s].buffer)->GetDataBuffer())
                data->MarkUsed();
    GetSinglePassStereoSupport().EndSingleEyeDraw();
}

void GfxDeviceGLES::DrawRanges(GfxBuffer* indexBuffer, int32_t indexStride, const VertexStream* streams,
    int32_t streamCount, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
    bool doubleInstances)
{
    const VertexChannelsInfo& channels = static_cast<VertexDeclarationGLES*>(declaration)->channels;
    uint32_t boundBaseVertex = 0;
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        if (m_Program != nullptr && (i == 0 || ranges[i].baseVertex != boundBaseVertex))
        {
            boundBaseVertex = ranges[i].baseVertex;
            m_Program->SetupVertexAttributes(channels, streams, streamCount, boundBaseVertex);
        }
        const uint64_t instances = std::max<uint32_t>(ranges[i].instanceCount, 1);
        DrawBuffersRange range = ranges[i];
        // Instanced stereo: every instance asked for is drawn once per eye.
        if (doubleInstances)
            range.instanceCount = uint32_t(instances * 2);
        DrawRange(indexBuffer, indexStride, range);
        GfxDeviceStats& stats = GetFrameStatsForWriting();
        const uint64_t elements = indexBuffer != nullptr ? ranges[i].indexCount : ranges[i].vertexCount;
        stats.drawCalls += 1;
        stats.batches += i == 0 ? 1 : 0;
        stats.triangles += GlslPrimitiveCount(ranges[i].topology, elements) * instances;
        stats.vertices += uint64_t(ranges[i].vertexCount) * instances;
    }
}

void GfxDeviceGLES::DrawRange(GfxBuffer* indexBuffer, int32_t indexStride, const DrawBuffersRange& range)
{
    const GLESFunctions& gl = m_Api.GL();
    const GLsizei instances = GLsizei(std::max<uint32_t>(range.instanceCount, 1));
    const uint32_t mode = TranslationGLES::Topology(range.topology);
    if (indexBuffer == nullptr)
    {
        if (instances > 1)
            gl.glDrawArraysInstanced(mode, GLint(range.firstVertex), GLsizei(range.vertexCount), instances);
        else
            gl.glDrawArrays(mode, GLint(range.firstVertex), GLsizei(range.vertexCount));
        return;
    }
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (indexStride == 4 && caps != nullptr && !caps->has32BitIndexBuffers)
        return WarningString("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call");
    DataBufferGLES* data = static_cast<BufferGLES*>(indexBuffer)->GetDataBuffer();
    if (data == nullptr)
        return;
    m_Api.BindElementArrayBuffer(data->GetName());
    const uint32_t type = indexStride == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const void* offset = reinterpret_cast<const void*>(uintptr_t(range.firstIndex));
    // The attributes already carry the base vertex (SetupVertexAttributes).
    if (instances > 1)
        gl.glDrawElementsInstanced(mode, GLsizei(range.indexCount), type, offset, instances);
    else
        gl.glDrawElements(mode, GLsizei(range.indexCount), type, offset);
}

void GfxDeviceGLES::DrawNullGeometry(int32_t primitiveType, int32_t vertexCount, int32_t instanceCount)
{
    if (vertexCount <= 0)
        return;
    BeforeDrawCall();
    if (m_Program != nullptr)
        m_Program->SetupVertexAttributes(VertexChannelsInfo(), nullptr, 0, 0);
    DrawBuffersRange range{};
    range.topology = primitiveType;
    range.vertexCount = uint32_t(vertexCount);
    range.instanceCount = uint32_t(std::max(instanceCount, 1));
    DrawRange(nullptr, 2, range);
}

void GfxDeviceGLES::DrawIndexedNullGeometry(int32_t primitiveType, GfxBuffer* indexBuffer, int32_t indexCount,
    int32_t instanceCount, int32_t baseVertex)
{
    if (indexBuffer == nullptr || indexCount <= 0)
        return;
    BeforeDrawCall();
    if (m_Program != nullptr)
        m_Program->SetupVertexAttributes(VertexChannelsInfo(), nullptr, 0, 0);
    const int32_t stride = indexBuffer->GetIndexStride() == 4 ? 4 : 2;
    if (baseVertex == 0)
    {
        DrawBuffersRange range{};
        range.topology = primitiveType;
        range.indexCount = uint32_t(indexCount);
        range.instanceCount = uint32_t(std::max(instanceCount, 1));
        return DrawRange(indexBuffer, stride, range);
    }
    DataBufferGLES* data = static_cast<BufferGLES*>(indexBuffer)->GetDataBuffer();
    if (data == nullptr)
        return;
    m_Api.BindElementArrayBuffer(data->GetName());
    m_Api.GL().glDrawElementsInstancedBaseVertex(TranslationGLES::Topology(primitiveType), GLsizei(indexCount),
        stride == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr, GLsizei(std::max(instanceCount, 1)), baseVertex);
}

// ---- textures

void GfxDeviceGLES::SetTextures(int32_t, int32_t count, const GfxTextureParam* textures)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const TextureRecordGLES* record = GetTextureRecord(textures[i].textureID);
        if (record == nullptr || record->name == 0)
            continue;
        m_Barriers.NoteUse(record->writtenAt, kBarrierTextureFetch);
        m_TextureUnits->SetTexture(record->name, record->target, textures[i].nameIndex, record->samplerKey);
    }
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, int32_t, const uint8_t* data, int32_t dataSize, int32_t width,
    int32_t height, int32_t format, int32_t mipCount, uint32_t, int32_t)
{
    using namespace GfxDeviceDrawGLESImpl;
    if (width <= 0 || height <= 0 || mipCount <= 0)
        return;
    TextureRecordGLES* record = GetOrCreateTextureRecord(texture, this);
    if (record == nullptr)
        return;
    const uint32_t requested = uint32_t(format), uploadFormat = UploadFormatFor(requested);
    const GLFormatRecord& glFormat = m_Api.GetTranslation().Format(uploadFormat);
    // Compressed formats have no per-pixel size: their levels are sized in blocks below.
    const bool compressedUpload = IsCompressedFormat(uploadFormat);
    const int32_t pixelBytes = compressedUpload ? 0 : PixelBytes(glFormat);
    if (!compressedUpload && pixelBytes == 0)
        return;
    if (uploadFormat != requested)
        ReportDecompressingFormat(requested);
    // Levels under one block may have no storage: they are neither sampled nor sent.
    const int32_t storedLevels = m_Api.StorageLevelCount(uploadFormat, mipCount);
    if (record->name == 0 || record->width != width || record->height != height || record->format != uploadFormat
        || record->mipCount != mipCount)
    {
        if (record->name != 0)
        {
            m_TextureUnits->ForgetTexture(record->name);
            m_Api.DeleteTexture(record->name);
        }
        record->target = GL_TEXTURE_2D;
        record->name = m_Api.CreateTexture(GL_TEXTURE_2D, uploadFormat, mipCount, 1, width, height, 1);
        record->width = width;
        record->height = height;
        record->format = uploadFormat;
        record->mipCount = mipCount;
        record->internalFormat = glFormat.internalFormat;
        m_TextureUnits->ForgetTexture(record->name);
        m_Api.ActiveTexture(0);
        m_Api.BindTexture(record->name, GL_TEXTURE_2D);
        ApplySamplerKeyToTexture(m_Api.GL(), GL_TEXTURE_2D, record->samplerKey);
        m_Api.GL().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, storedLevels - 1);
        m_Api.BindTexture(0, GL_TEXTURE_2D);
    }
    if (data == nullptr)
        return;
    m_Api.GL().glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> converted;
    uint64_t offset = 0;
    for (int32_t level = 0; level < storedLevels; ++level)
    {
        const int32_t w = std::max(width >> level, 1), h = std::max(height >> level, 1);
        const uint64_t bytes = IsCompressedFormat(requested) ? ComputeImageSize(w, h, requested)
                                                             : uint64_t(w) * uint64_t(h) * uint64_t(pixelBytes);
        if (bytes == 0 || offset + bytes > uint64_t(std::max(dataSize, 0)))
            break;
        const uint8_t* levelData = data + offset;
        if (uploadFormat != requested)
        {
            converted.assign(size_t(ComputeImageSize(w, h, uploadFormat)), 0);
            ConvertImageFormatPacked(requested, levelData, uploadFormat, converted.data(), w, h, 1);
            levelData = converted.data();
        }
        const uint64_t uploadBytes = uploadFormat != requested ? ComputeImageSize(w, h, uploadFormat) : bytes;
        m_Api.UploadTextureRegion(record->name, GL_TEXTURE_2D, uploadFormat, level, 0, 0, 0, w, h, 1,
            uint32_t(uploadBytes), levelData);
        offset += bytes;
    }
}

namespace GfxDeviceDrawGLESImpl
{
// One volume or 2D-array upload. Arrays hold every slice's chain in turn (sliceBytes apart);
// volumes hold each level's slices together.
struct LayeredUpload
{
    uint32_t target;
    const uint8_t* data;
    uint64_t dataSize;
    uint64_t sliceBytes; // arrays only
    int32_t width, height, depth, mipCount;
    uint32_t format;
};

uint64_t LevelBytes(uint32_t format, int32_t width, int32_t height, int32_t pixelBytes)
{
    return IsCompressedFormat(format) ? ComputeImageSize(width, height, format)
                                      : uint64_t(width) * uint64_t(height) * uint64_t(pixelBytes);
}

void WriteLayer(const GLESFunctions& gl, const LayeredUpload& upload, const GLFormatRecord& glFormat, int32_t level,
    int32_t z, int32_t w, int32_t h, int32_t layers, uint64_t bytes, const uint8_t* levelData)
{
    // Cube faces are 2D images of their own targets.
    if (upload.target == GL_TEXTURE_CUBE_MAP)
    {
        const GLenum face = GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + z);
        if (IsCompressedFormat(upload.format))
            gl.glCompressedTexSubImage2D(face, level, 0, 0, w, h, glFormat.internalFormat, GLsizei(bytes), levelData);
        else
            gl.glTexSubImage2D(face, level, 0, 0, w, h, glFormat.format, glFormat.type, levelData);
        return;
    }
    if (IsCompressedFormat(upload.format))
        gl.glCompressedTexSubImage3D(upload.target, level, 0, 0, z, w, h, layers, glFormat.internalFormat,
            GLsizei(bytes), levelData);
    else
        gl.glTexSubImage3D(upload.target, level, 0, 0, z, w, h, layers, glFormat.format, glFormat.type, levelData);
}
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t width,
    int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    UploadLayeredTexture({GL_TEXTURE_3D, data, uint64_t(std::max(dataSize, 0)), 0, width, height, depth, mipCount,
        uint32_t(format)}, texture);
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID texture, const uint8_t* data, uint64_t elementSize, int32_t width,
    int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    UploadLayeredTexture({GL_TEXTURE_2D_ARRAY, data, elementSize * uint64_t(std::max(depth, 0)), elementSize, width,
        height, depth, mipCount, uint32_t(format)}, texture);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t faceDataSize,
    int32_t size, int32_t format, int32_t mipCount, uint32_t)
{
    UploadLayeredTexture({GL_TEXTURE_CUBE_MAP, data, uint64_t(std::max(dataSize, 0)),
        uint64_t(std::max(faceDataSize, 0)), size, size, 6, mipCount, uint32_t(format)}, texture);
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID texture, const uint8_t* data, uint64_t faceSize, int32_t size,
    int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t)
{
    const int32_t faces = cubeCount > 0 && cubeCount <= 0x7FFFFFFF / 6 ? cubeCount * 6 : 0;
    UploadLayeredTexture({GL_TEXTURE_CUBE_MAP_ARRAY, data, faceSize * uint64_t(faces), faceSize, size, size, faces,
        mipCount, uint32_t(format)}, texture);
}

void GfxDeviceGLES::UploadLayeredTexture(const GfxDeviceDrawGLESImpl::LayeredUpload& upload, TextureID texture)
{
    using namespace GfxDeviceDrawGLESImpl;
    if (upload.width <= 0 || upload.height <= 0 || upload.depth <= 0 || upload.mipCount <= 0)
        return;
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps != nullptr && !caps->IsFormatSupported(upload.format, kFormatUsageSample))
        return;
    const GLFormatRecord& glFormat = m_Api.GetTranslation().Format(upload.format);
    const int32_t pixelBytes = IsCompressedFormat(upload.format) ? 0 : PixelBytes(glFormat);
    if (!IsCompressedFormat(upload.format) && pixelBytes == 0)
        return;
    TextureRecordGLES* record = GetOrCreateTextureRecord(texture, this);
    if (record == nullptr)
        return;
    if (record->name == 0 || record->target != upload.target || record->width != upload.width
        || record->height != upload.height || record->depth != upload.depth || record->format != upload.format
        || record->mipCount != upload.mipCount)
    {
        if (record->name != 0)
        {
            m_TextureUnits->ForgetTexture(record->name);
            m_Api.DeleteTexture(record->name);
        }
        record->target = upload.target;
        record->name = m_Api.CreateTexture(upload.target, upload.format, upload.mipCount, 1, upload.width,
            upload.height, upload.target == GL_TEXTURE_CUBE_MAP ? 1 : upload.depth);
        record->width = upload.width;
        record->height = upload.height;
        record->depth = upload.depth;
        record->format = upload.format;
        record->mipCount = upload.mipCount;
        record->internalFormat = glFormat.internalFormat;
    }
    if (upload.data == nullptr)
        return;
    const GLESFunctions& gl = m_Api.GL();
    m_TextureUnits->ForgetTexture(record->name);
    m_Api.ActiveTexture(0);
    m_Api.BindTexture(record->name, upload.target);
    ApplySamplerKeyToTexture(gl, upload.target, record->samplerKey);
    gl.glTexParameteri(upload.target, GL_TEXTURE_MAX_LEVEL, upload.mipCount - 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool volume = upload.target == GL_TEXTURE_3D;
    const int32_t sliceCount = volume ? 1 : upload.depth;
    for (int32_t slice = 0; slice < sliceCount; ++slice)
    {
        uint64_t offset = volume ? 0 : uint64_t(slice) * upload.sliceBytes;
        for (int32_t level = 0; level < upload.mipCount; ++level)
        {
            const int32_t w = std::max(upload.width >> level, 1), h = std::max(upload.height >> level, 1);
            const int32_t layers = volume ? std::max(upload.depth >> level, 1) : 1;
            const uint64_t bytes = LevelBytes(upload.format, w, h, pixelBytes) * uint64_t(layers);
            if (bytes == 0 || offset + bytes > upload.dataSize)
                break;
            WriteLayer(gl, upload, glFormat, level, volume ? 0 : slice, w, h, layers, bytes, upload.data + offset);
            offset += bytes;
        }
    }
    m_Api.BindTexture(0, upload.target);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t mipLevel,
    int32_t x, int32_t y, int32_t width, int32_t height, int32_t format, uint32_t)
{
    TextureRecordGLES* record = GetTextureRecord(texture);
    if (record == nullptr || record->name == 0 || data == nullptr || record->format != uint32_t(format))
        return;
    const int32_t levelWidth = std::max(record->width >> std::max(mipLevel, 0), 1);
    const int32_t levelHeight = std::max(record->height >> std::max(mipLevel, 0), 1);
    // A rectangle past the level would make GL write nothing and raise an error at best.
    if (mipLevel < 0 || mipLevel >= record->mipCount || x < 0 || y < 0 || width <= 0 || height <= 0
        || int64_t(x) + width > levelWidth || int64_t(y) + height > levelHeight)
        return ErrorStringMsg("Texture region upload outside mip level %d (%dx%d); upload ignored", mipLevel,
            levelWidth, levelHeight);
    const int32_t pixelBytes = GfxDeviceDrawGLESImpl::PixelBytes(m_Api.GetTranslation().Format(uint32_t(format)));
    if (pixelBytes == 0 || int64_t(width) * height * pixelBytes > int64_t(dataSize))
        return;
    m_Api.GL().glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_Api.UploadTextureRegion(record->name, record->target, uint32_t(format), mipLevel, x, y, width, height, data);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    TextureRecordGLES* record = GetTextureRecord(texture);
    if (record == nullptr)
        return;
    if (record->name != 0)
    {
        m_TextureUnits->ForgetTexture(record->name);
        m_Api.DeleteTexture(record->name);
    }
    if (record->linearView != 0)
        m_Api.DeleteTexture(record->linearView);
    DestroyTextureRecord(texture, this);
}

// ---- render surfaces

bool GfxDeviceGLES::CreateColorSurfacePlatform(RenderSurfaceHandle handle, int32_t format)
{
    RenderSurfaceGLES& surface = *static_cast<RenderSurfaceGLES*>(handle);
    surface.format = uint32_t(format);
    if (surface.sharedCount == nullptr)
        surface.sharedCount = new uint32_t(1);
    if (surface.flags & kSurfaceGLESNoStorage)
        return true;
    if (surface.width == 0 || surface.height == 0)
        return false;
    const bool layered = surface.dim == kTexDim2DArray || surface.dim == kTexDim3D || surface.dim == kTexDimCube;
    // Layers of a multisampled array live in one texture; it takes an id of its own when the
    // caller gave none, given back with the surface.
    if (surface.samples > 1 && surface.textureID == 0 && surface.depth >= 2 && surface.dim == kTexDim2DArray)
    {
        surface.textureID = AllocateTextureID();
        surface.ownsTextureID = true;
    }
    if (surface.samples > 1 && (!layered || surface.textureID == 0)
        && !((surface.flags & kSurfaceGLES2DMultisampleTexture) && surface.textureID != 0))
    {
        surface.renderbuffer = m_Api.CreateRenderbuffer(surface.samples, uint32_t(format), surface.width,
            surface.height);
        return surface.renderbuffer != 0;
    }
    TextureRecordGLES* record = GetOrCreateTextureRecord(surface.textureID, this);
    if (record == nullptr)
        return false;
    if (record->name == 0)
    {
        uint32_t target = TranslationGLES::TextureTarget(surface.dim);
        if (target == 0)
            target = GL_TEXTURE_2D;
        const bool multisampled = surface.samples > 1;
        if (multisampled)
            target = surface.dim == kTexDim2DArray ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_MULTISAMPLE;
        const int32_t mips = multisampled ? 1 : std::max<int32_t>(surface.mipCount, 1);
        // Cube maps are made with one layer of six faces; arrays and volumes with their depth.
        const int32_t layers = surface.dim == kTexDimCube ? 1 : std::max<int32_t>(surface.depth, 1);
        record->target = target;
        record->name = m_Api.CreateTexture(target, uint32_t(format), mips, multisampled ? surface.samples : 1,
            surface.width, surface.height, layers);
        record->width = surface.width;
        record->height = surface.height;
        record->depth = surface.dim == kTexDimCube ? 6 : layers;
        record->format = uint32_t(format);
        record->mipCount = mips;
        record->internalFormat = m_Api.GetTranslation().Format(uint32_t(format)).internalFormat;
    }
    surface.glTexture = record->name;
    return true;
}

bool GfxDeviceGLES::CreateDepthSurfacePlatform(RenderSurfaceHandle handle, int32_t depthFormat)
{
    RenderSurfaceGLES& surface = *static_cast<RenderSurfaceGLES*>(handle);
    surface.format = kGraphicsFormatD24S8;
    if (surface.sharedCount == nullptr)
        surface.sharedCount = new uint32_t(1);
    if (depthFormat == 0)
        surface.flags |= kSurfaceGLESNoStorage;
    if (surface.flags & kSurfaceGLESNoStorage)
        return true;
    surface.renderbuffer = m_Api.CreateRenderbuffer(surface.samples, kGraphicsFormatD24S8, surface.width,
        surface.height);
    return surface.renderbuffer != 0;
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceHandle handle)
{
    RenderSurfaceGLES& surface = *static_cast<RenderSurfaceGLES*>(handle);
    GetFramebufferManager().ReleaseSurface(surface);
    // Aliases share the GL objects: the last owner deletes them, the others only give up
    // their own texture id.
    bool last = true;
    if (surface.sharedCount != nullptr)
    {
        last = --*surface.sharedCount == 0;
        if (last)
            delete surface.sharedCount;
        surface.sharedCount = nullptr;
    }
    if (last)
    {
        if (surface.textureID != 0)
            DeleteTexture(surface.textureID);
        m_Api.DeleteRenderbuffer(surface.renderbuffer);
        m_Api.DeleteRenderbuffer(surface.stencilRenderbuffer);
    }
    else if (surface.textureID != 0)
        DestroyTextureRecord(surface.textureID, this);
    surface.renderbuffer = 0;
    surface.stencilRenderbuffer = 0;
    surface.glTexture = 0;
    // Either way this surface's id names nothing now.
    if (surface.ownsTextureID)
    {
        FreeTextureID(surface.textureID);
        surface.textureID = 0;
    }
    surface.ownsTextureID = false;
}

void GfxDeviceGLES::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    using GfxDeviceDrawGLESImpl::SameSurfaceSetup;
    SurfaceSetupGLES surfaces;
    surfaces.colorCount = std::clamp(setup.colorCount, 0, kMaxColorRenderTargets);
    for (int32_t i = 0; i < surfaces.colorCount; ++i)
    {
        surfaces.colors[i] = static_cast<RenderSurfaceGLES*>(setup.colors[i]);
        surfaces.colorLoad[i] = setup.colorLoadActions[i];
        surfaces.colorStore[i] = setup.colorStoreActions[i];
    }
    surfaces.depth = static_cast<RenderSurfaceGLES*>(setup.depth);
    surfaces.depthLoad = setup.depthLoadAction;
    surfaces.depthStore = setup.depthStoreAction;
    surfaces.mipLevel = setup.mipLevel;
    surfaces.cubeFace = setup.cubeFace;
    surfaces.slice = setup.depthSlice;
    FramebufferManagerGLES& manager = GetFramebufferManager();
    const bool applyNow = (setup.flags & 0x10u) != 0;
    if (manager.HasActiveSetup() && SameSurfaceSetup(manager.GetActiveSetup(), surfaces) && !applyNow)
        return;
    ++m_RenderTargetSwitches;
    manager.SetRenderTargets(surfaces);
    if (applyNow)
        manager.ApplyPending(false);
    if (GetGraphicsCapsGLES().suppressSRGBWriteOnLinearTargets)
    {
        bool anySRGB = false;
        for (int32_t i = 0; i < surfaces.colorCount; ++i)
            anySRGB |= surfaces.colors[i] != nullptr && (surfaces.colors[i]->flags & kSurfaceGLESSRGB) != 0;
        const bool backBuffer = surfaces.colors[0] != nullptr && surfaces.colors[0]->backBuffer;
        m_SRGBWriteSuppressed = !anySRGB && !backBuffer;
        ApplySRGBWrite();
    }
    // New targets start again at the first eye (side by side: with its viewport).
    if (GetStereoMode() != kStereoModeOff)
        GetSinglePassStereoSupport().SetMode(GetStereoMode());
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    if (!source->colorSurface || !destination->colorSurface)
        return ErrorString("RenderTexture: Resolving non-color surfaces.");
    const TextureRecordGLES* record = GetTextureRecord(destination->textureID);
    if (record == nullptr || record->name == 0)
        return WarningString("RenderTexture: Resolving NULL buffers.");
    m_Barriers.BarrierIfWritten(record->writtenAt, kBarrierFramebuffer);
    FramebufferManagerGLES& manager = GetFramebufferManager();
    manager.ApplyPending(false);
    SurfaceSetupGLES from, to;
    from.colors[0] = static_cast<RenderSurfaceGLES*>(source);
    from.colorCount = 1;
    to.colors[0] = static_cast<RenderSurfaceGLES*>(destination);
    to.colorCount = 1;
    // Array textures resolve layer by layer: a blit reads and writes one layer of each.
    const TextureRecordGLES* sourceRecord = GetTextureRecord(source->textureID);
    const bool layered = source->dim == kTexDim2DArray && destination->dim == kTexDim2DArray
        && sourceRecord != nullptr && sourceRecord->name != 0;
    const int32_t layers = layered ? std::min(std::max<int32_t>(source->depth, 1), std::max<int32_t>(destination->depth, 1)) : 1;
    for (int32_t layer = 0; layer < layers; ++layer)
    {
        from.slice = to.slice = layer;
        const GLContextHandle read = manager.GetFramebuffer(from), draw = manager.GetFramebuffer(to);
        m_Api.BlitFramebufferSimple(read, 1, draw, std::min(source->width, destination->width),
            std::min(source->height, destination->height), 0);
    }
}
