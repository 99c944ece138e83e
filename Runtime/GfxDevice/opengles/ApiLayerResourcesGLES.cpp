// ApiLayerGLES: buffers, textures, framebuffers and renderbuffers.
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

namespace ApiLayerResourcesGLESImpl
{
// GL_SCALED_RESOLVE_NICEST_EXT of the scaled-resolve extension, which the ES headers lack.
constexpr uint32_t kScaledResolveNicest = 0x90BB;
}

// ---- buffers

uint32_t ApiLayerGLES::CreateBuffer(int32_t targetIndex, uint64_t size, const void* data, uint32_t hint)
{
    GLuint name = 0;
    m_GL.glGenBuffers(1, &name);
    const uint32_t target = BindBuffer(name, targetIndex);
    m_GL.glBufferData(target, static_cast<GLsizeiptr>(size), data, hint);
    return name;
}

void ApiLayerGLES::BufferData(uint32_t name, int32_t targetIndex, uint64_t size, const void* data, uint32_t hint)
{
    m_GL.glBufferData(BindBuffer(name, targetIndex), static_cast<GLsizeiptr>(size), data, hint);
}

void ApiLayerGLES::BufferSubData(uint32_t name, int32_t targetIndex, uint64_t offset, uint64_t size, const void* data)
{
    m_GL.glBufferSubData(BindBuffer(name, targetIndex), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
        data);
}

void* ApiLayerGLES::MapBufferRange(uint32_t name, int32_t targetIndex, uint64_t offset, uint64_t length,
    uint32_t access)
{
    return m_GL.glMapBufferRange(BindBuffer(name, targetIndex), static_cast<GLintptr>(offset),
        static_cast<GLsizeiptr>(length), access);
}

void ApiLayerGLES::UnmapBuffer(uint32_t name, int32_t targetIndex)
{
    m_GL.glUnmapBuffer(BindBuffer(name, targetIndex));
}

void ApiLayerGLES::ClearBuffer(uint32_t name, int32_t targetIndex, uint64_t offset, uint64_t size)
{
    void* memory = MapBufferRange(name, targetIndex, offset, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (memory != nullptr)
        std::memset(memory, 0, size);
    UnmapBuffer(name, targetIndex);
}

void ApiLayerGLES::CopyBufferSubData(uint32_t source, uint32_t destination, uint64_t readOffset, uint64_t writeOffset,
    uint64_t size)
{
    const uint32_t writeTarget = BindBuffer(destination, kGLBufferCopyWrite);
    if (!(m_CacheValid && m_Buffers[kGLBufferCopyRead] == source))
    {
        m_Buffers[kGLBufferCopyRead] = source;
        m_GL.glBindBuffer(GL_COPY_READ_BUFFER, source);
    }
    m_GL.glCopyBufferSubData(GL_COPY_READ_BUFFER, writeTarget, static_cast<GLintptr>(readOffset),
        static_cast<GLintptr>(writeOffset), static_cast<GLsizeiptr>(size));
}

void ApiLayerGLES::DeleteBuffer(uint32_t& name)
{
    if (!IsValidGLName(name))
        return;
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    auto unbind = [this, name](int32_t slot, uint32_t target) {
        if (m_Buffers[slot] != name)
            return;
        m_Buffers[slot] = 0;
        m_GL.glBindBuffer(target, 0);
    };
    unbind(kGLBufferArray, GL_ARRAY_BUFFER);
    unbind(kGLBufferElementArray, GL_ELEMENT_ARRAY_BUFFER);
    if (caps.hasCopyBuffer)
    {
        unbind(kGLBufferCopyRead, GL_COPY_READ_BUFFER);
        unbind(kGLBufferCopyWrite, GL_COPY_WRITE_BUFFER);
    }
    if (caps.shaderCaps & kShaderCapsCompute)
        unbind(kGLBufferDispatchIndirect, GL_DISPATCH_INDIRECT_BUFFER);
    if (caps.hasIndirectDraw)
        unbind(kGLBufferDrawIndirect, GL_DRAW_INDIRECT_BUFFER);
    struct Points
    {
        int32_t first, count;
        uint32_t target;
    };
    for (const Points& points : {Points{kGLBindingUniformFirst, 64, GL_UNIFORM_BUFFER},
             Points{kGLBindingShaderStorageFirst, 24, GL_SHADER_STORAGE_BUFFER},
             Points{kGLBindingAtomicCounterFirst, 8, GL_ATOMIC_COUNTER_BUFFER}})
        for (int32_t i = 0; i < points.count; ++i)
            if (m_Buffers[points.first + i] == name)
            {
                m_Buffers[points.first + i] = 0;
                m_GL.glBindBufferBase(points.target, i, 0);
            }
    m_GL.glDeleteBuffers(1, &name);
    name = kInvalidGLName;
}

// ---- textures

uint32_t ApiLayerGLES::GenTexture()
{
    GLuint name = 0;
    m_GL.glGenTextures(1, &name);
    return name;
}

uint32_t ApiLayerGLES::CreateTexture(uint32_t target, uint32_t format, int32_t mipCount, int32_t samples,
    int32_t width, int32_t height, int32_t depth)
{
    const uint32_t name = GenTexture();
    AllocateTextureStorage(name, target, format, mipCount, samples, width, height, depth);
    return name;
}

int32_t ApiLayerGLES::StorageLevelCount(uint32_t format, int32_t mipCount) const
{
    if (mipCount <= 1 || GetGraphicsCapsGLES().hasMipMaxLevelCopy)
        return mipCount;
    // Levels smaller than one block are never allocated.
    int32_t blockLevels = 1;
    for (int32_t side = TranslationGLES::BlockSize(format); side > 1; side >>= 1)
        ++blockLevels;
    return mipCount >= blockLevels ? mipCount + 1 - blockLevels : 1;
}

int32_t ApiLayerGLES::AllocateTextureStorage(uint32_t name, uint32_t target, uint32_t format, int32_t mipCount,
    int32_t samples, int32_t width, int32_t height, int32_t depth)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    int32_t levels = mipCount;
    if (mipCount > 1)
    {
        // Levels smaller than one block are never allocated.
        int32_t blockLevels = 1;
        for (int32_t side = TranslationGLES::BlockSize(format); side > 1; side >>= 1)
            ++blockLevels;
        levels = mipCount >= blockLevels ? mipCount + 1 - blockLevels : 1;
    }
    const int32_t storageLevels = StorageLevelCount(format, mipCount);
    const int32_t unit = std::max(m_ActiveUnit, 0);
    const TextureUnit previous = m_Units[unit];
    BindTexture(name, target);
    auto restore = [&] { BindTexture(previous.name, previous.target); };

    GLint immutable = 0;
    if (caps.hasTextureStorage)
        m_GL.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    if (immutable == 1)
    {
        restore();
        return levels;
    }
    const bool multisampled = samples > 1;
    if (!multisampled)
    {
        m_GL.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
        m_GL.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (caps.hasNonES2Features)
            m_GL.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        if (caps.hasMipMaxLevel)
            m_GL.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    }
    const GLFormatRecord& record = m_Translation.Format(format);
    const int32_t dimension = m_Translation.TargetDimension(target);
    if (record.flags & kGLFormatImmutableStorage)
    {
        if (dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray)
        {
            if (multisampled)
                m_GL.glTexStorage3DMultisample(target, samples, record.internalFormat, width, height, depth, GL_FALSE);
            else
                m_GL.glTexStorage3D(target, storageLevels, record.internalFormat, width, height, depth);
        }
        else if (multisampled)
            m_GL.glTexStorage2DMultisample(target, samples, record.internalFormat, width, height, GL_TRUE);
        else
            m_GL.glTexStorage2D(target, storageLevels, record.internalFormat, width, height);
        restore();
        return levels;
    }
    const uint32_t internal = caps.level == kGLLevelES20 ? record.format : record.internalFormat;
    const int32_t faces = dimension == kTexDimCube ? 6 : 1;
    for (int32_t face = 0; face < faces; ++face)
    {
        const uint32_t faceTarget = dimension == kTexDimCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
        if (TranslationGLES::IsCompressed(format))
            m_GL.glCompressedTexImage2D(faceTarget, 0, record.internalFormat, width, height, 0, 0, nullptr);
        else if (dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray)
            m_GL.glTexImage3D(target, 0, internal, width, height, depth, 0, record.format, record.type, nullptr);
        else
            m_GL.glTexImage2D(faceTarget, 0, internal, width, height, 0, record.format, record.type, nullptr);
    }
    if (target != GL_TEXTURE_EXTERNAL_OES && mipCount > 1)
        m_GL.glGenerateMipmap(target);
    restore();
    return levels;
}

void ApiLayerGLES::UploadTextureRegion(uint32_t name, uint32_t target, uint32_t format, int32_t level, int32_t x,
    int32_t y, int32_t width, int32_t height, const void* data)
{
    UploadTextureRegion(name, target, format, level, x, y, 0, width, height, 1, 0, data);
}

void ApiLayerGLES::UnbindTextureEverywhere(uint32_t name)
{
    const int32_t active = m_ActiveUnit;
    for (int32_t unit = 0; unit < kGLMaxCachedTextureUnits; ++unit)
        if (m_Units[unit].name == name)
            BindTextureOnUnit(unit, 0, m_Units[unit].target);
    if (active >= 0)
        ActiveTexture(active);
}

void ApiLayerGLES::DeleteTexture(uint32_t& name)
{
    if (!IsValidGLName(name))
        return;
    UnbindTextureEverywhere(name);
    m_GL.glDeleteTextures(1, &name);
    name = kInvalidGLName;
}

uint32_t ApiLayerGLES::CreateSampler(uint32_t target, int32_t filter, int32_t wrapU, int32_t wrapV, int32_t wrapW,
    int32_t anisotropy)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    GLuint sampler = 0;
    m_GL.glGenSamplers(1, &sampler);
    auto wrap = [&](int32_t mode) { return TranslationGLES::WrapFor(target, mode, caps.hasMirrorOnceWrap); };
    m_GL.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap(wrapU));
    m_GL.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap(wrapV));
    if (caps.has3DTextures)
        m_GL.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrap(wrapW));
    m_GL.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter == 0 ? GL_NEAREST : GL_LINEAR);
    m_GL.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter == 0 ? GL_NEAREST : GL_LINEAR);
    if (anisotropy > 0 && caps.maxAnisoLevel > 1)
        m_GL.glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(std::min(anisotropy, caps.maxAnisoLevel)));
    return sampler;
}

void ApiLayerGLES::DeleteSampler(uint32_t& sampler)
{
    if (!IsValidGLName(sampler))
        return;
    m_GL.glDeleteSamplers(1, &sampler);
    sampler = kInvalidGLName;
}

// ---- framebuffers and renderbuffers

GLContextHandle ApiLayerGLES::GenFramebuffer()
{
    GLuint name = 0;
    m_GL.glGenFramebuffers(1, &name);
    return GLContextHandle{name, m_CurrentContext};
}

void ApiLayerGLES::DeleteFramebuffer(GLContextHandle& handle, GLContextHandle fallback)
{
    const GLContextHandle invalid{kInvalidGLName, InvalidGLContext()};
    if (handle.name == 0 || handle == invalid)
        return;
    if (handle == fallback)
        fallback = GLContextHandle{0, reinterpret_cast<void*>(uintptr_t(-1))};
    if (m_Framebuffers[0] == handle)
        BindFramebuffer(0, fallback);
    if (m_Framebuffers[1] == handle)
        BindFramebuffer(1, fallback);
    GLuint name = handle.context == m_CurrentContext ? handle.name : kInvalidGLName;
    m_GL.glDeleteFramebuffers(1, &name);
    handle = invalid;
}

void ApiLayerGLES::BlitFramebuffer(GLContextHandle source, int32_t readBufferIndex, GLContextHandle destination,
    GLContextHandle resolve, const RectInt& sourceRect, const RectInt& destinationRect, int32_t blitKind)
{
    using ApiLayerResourcesGLESImpl::kScaledResolveNicest;
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (!caps.hasBlitFramebuffer || m_GL.glBlitFramebuffer == nullptr)
        return;
    const GLContextHandle previousDraw = m_Framebuffers[0], previousRead = m_Framebuffers[1];
    BindFramebuffer(0, source);
    const bool multisampled = GetInteger(GL_SAMPLES) != 0;
    const int32_t previousReadBuffer = GetInteger(GL_READ_BUFFER);
    BindFramebuffer(1, source);
    int32_t readBuffer = previousReadBuffer;
    if (readBufferIndex != 1 && m_GL.glReadBuffer != nullptr)
    {
        readBuffer = static_cast<int32_t>(TranslationGLES::ReadBuffer(source.name == 0 ? 2 : readBufferIndex));
        m_GL.glReadBuffer(readBuffer);
    }
    const uint32_t mask = TranslationGLES::BlitMask(blitKind);
    const bool sameSize = sourceRect.width == destinationRect.width && sourceRect.height == destinationRect.height;
    uint32_t filter = sameSize ? GL_NEAREST : GL_LINEAR;
    if (multisampled && !sameSize)
        filter = kScaledResolveNicest;
    auto blit = [this, mask](const RectInt& from, const RectInt& to, uint32_t withFilter) {
        m_GL.glBlitFramebuffer(from.x, from.y, from.x + from.width, from.y + from.height, to.x, to.y, to.x + to.width,
            to.y + to.height, mask, withFilter);
    };
    if (multisampled && !sameSize && !caps.hasBlitScaledMSAA)
    {
        BindFramebuffer(0, resolve);
        blit(sourceRect, sourceRect, GL_NEAREST);
        BindFramebuffer(1, resolve);
        BindFramebuffer(0, destination);
        blit(sourceRect, destinationRect, GL_LINEAR);
    }
    else
    {
        BindFramebuffer(0, destination);
        blit(sourceRect, destinationRect, filter);
    }
    BindFramebuffer(1, previousRead);
    if (readBuffer != previousReadBuffer)
        m_GL.glReadBuffer(previousReadBuffer);
    BindFramebuffer(0, previousDraw);
}

void ApiLayerGLES::BlitFramebufferSimple(GLContextHandle source, int32_t readBufferIndex, GLContextHandle destination,
    int32_t width, int32_t height, int32_t blitKind)
{
    const RectInt rect{0, 0, width, height};
    BlitFramebuffer(source, readBufferIndex, destination, GLContextHandle{0, reinterpret_cast<void*>(uintptr_t(-1))},
        rect, rect, blitKind);
}

uint32_t ApiLayerGLES::CreateRenderbuffer(int32_t samples, uint32_t format, int32_t width, int32_t height)
{
    GLuint name = 0;
    m_GL.glGenRenderbuffers(1, &name);
    m_GL.glBindRenderbuffer(GL_RENDERBUFFER, name);
    const uint32_t internal = m_Translation.Format(format).internalFormat;
    if (samples > 1 && GetGraphicsCapsGLES().hasMultiSample)
        m_GL.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, width, height);
    else
        m_GL.glRenderbufferStorage(GL_RENDERBUFFER, internal, width, height);
    m_GL.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

void ApiLayerGLES::DeleteRenderbuffer(uint32_t& name)
{
    if (!IsValidGLName(name))
        return;
    m_GL.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    m_GL.glDeleteRenderbuffers(1, &name);
    name = kInvalidGLName;
}

void ApiLayerGLES::DrawBuffers(int32_t count, const uint32_t* list)
{
    if (m_GL.glDrawBuffers != nullptr)
        m_GL.glDrawBuffers(count, list);
}

void ApiLayerGLES::InvalidateFramebuffer(const std::vector<uint32_t>& attachments)
{
    if (attachments.empty() || m_GL.glInvalidateFramebuffer == nullptr)
        return;
    m_GL.glInvalidateFramebuffer(GL_FRAMEBUFFER, static_cast<GLsizei>(attachments.size()), attachments.data());
}
