// Texture levels, regions, copies, mipmaps, buffer textures, sampling parameters, swizzles and
// sparse storage of the OpenGL ES API layer.
#include <algorithm>
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace ApiLayerTexturesGLESImpl
{
bool IsLayered(int32_t dimension)
{
    return dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
}
}

uint32_t TranslationGLES::WrapFor(uint32_t target, int32_t mode, bool hasMirrorOnce)
{
    if (target == GL_TEXTURE_EXTERNAL_OES)
        return GL_CLAMP_TO_EDGE;
    return Wrap(mode == 3 && !hasMirrorOnce ? 2 : mode);
}

void ApiLayerGLES::UploadTextureLevel(uint32_t name, uint32_t target, int32_t faceOrSlice, uint32_t format,
    int32_t level, int32_t width, int32_t height, int32_t depth, uint32_t dataSize, const void* data)
{
    using namespace ApiLayerTexturesGLESImpl;
    const TextureUnit previous = m_Units[std::max(m_ActiveUnit, 0)];
    BindTexture(name, target);
    const GLFormatRecord& record = m_Translation.Format(format);
    const int32_t dimension = m_Translation.TargetDimension(target);
    const uint32_t levelTarget = dimension == kTexDimCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + faceOrSlice : target;
    const bool compressed = TranslationGLES::IsCompressed(format);
    const int32_t z = IsLayered(dimension) ? faceOrSlice : 0;
    const int32_t boxDepth = dimension == kTexDim3D ? depth : 1;
    if (record.flags & kGLFormatImmutableStorage)
    {
        if (compressed && IsLayered(dimension))
            m_GL.glCompressedTexSubImage3D(target, level, 0, 0, z, width, height, 1, record.internalFormat, dataSize,
                data);
        else if (compressed)
            m_GL.glCompressedTexSubImage2D(levelTarget, level, 0, 0, width, height, record.internalFormat, dataSize,
                data);
        else if (IsLayered(dimension) || dimension == kTexDim3D)
            m_GL.glTexSubImage3D(target, level, 0, 0, z, width, height, boxDepth, record.format, record.type, data);
        else
            m_GL.glTexSubImage2D(levelTarget, level, 0, 0, width, height, record.format, record.type, data);
    }
    else
    {
        const uint32_t internal =
            GetGraphicsCapsGLES().level == kGLLevelES20 ? record.format : record.internalFormat;
        if (compressed && IsLayered(dimension))
            m_GL.glCompressedTexSubImage3D(target, level, 0, 0, z, width, height, 1, record.internalFormat, dataSize,
                data);
        else if (compressed)
            m_GL.glCompressedTexImage2D(levelTarget, level, record.internalFormat, width, height, 0, dataSize, data);
        else if (IsLayered(dimension))
            m_GL.glTexSubImage3D(target, level, 0, 0, z, width, height, 1, record.format, record.type, data);
        else if (dimension == kTexDim3D)
            m_GL.glTexImage3D(target, level, internal, width, height, depth, 0, record.format, record.type, data);
        else
            m_GL.glTexImage2D(levelTarget, level, internal, width, height, 0, record.format, record.type, data);
    }
    BindTexture(previous.name, previous.target);
}

void ApiLayerGLES::UploadTextureRegion(uint32_t name, uint32_t target, uint32_t format, int32_t level, int32_t x,
    int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth, uint32_t dataSize, const void* data)
{
    const TextureUnit previous = m_Units[std::max(m_ActiveUnit, 0)];
    BindTexture(name, target);
    const GLFormatRecord& record = m_Translation.Format(format);
    if (TranslationGLES::IsCompressed(format))
        m_GL.glCompressedTexSubImage2D(target, level, x, y, width, height, record.internalFormat, dataSize, data);
    else if (m_Translation.TargetDimension(target) == kTexDim3D)
        m_GL.glTexSubImage3D(target, level, x, y, z, width, height, depth, record.format, record.type, data);
    else
        m_GL.glTexSubImage2D(target, level, x, y, width, height, record.format, record.type, data);
    BindTexture(previous.name, previous.target);
}

void ApiLayerGLES::CopyTextureImage(uint32_t source, uint32_t sourceTarget, int32_t sourceSlice, int32_t sourceLevel,
    int32_t sourceX, int32_t sourceY, int32_t sourceZ, uint32_t destination, uint32_t destinationTarget,
    int32_t destinationSlice, int32_t destinationLevel, int32_t destinationX, int32_t destinationY,
    int32_t destinationZ, int32_t layerCount, int32_t mipCount, int32_t width, int32_t height, int32_t depth)
{
    if (GetGraphicsCapsGLES().copyTextureSupport == 0 || m_GL.glCopyImageSubData == nullptr)
        return;
    const bool source3D = sourceTarget == GL_TEXTURE_3D, destination3D = destinationTarget == GL_TEXTURE_3D;
    const int32_t sz = source3D ? sourceZ : sourceSlice, dz = destination3D ? destinationZ : destinationSlice;
    for (int32_t layer = 0; layer < layerCount; ++layer)
        for (int32_t mip = 0; mip < mipCount; ++mip)
            m_GL.glCopyImageSubData(source, sourceTarget, sourceLevel + mip, sourceX, sourceY, sz + layer,
                destination, destinationTarget, destinationLevel + mip, destinationX, destinationY, dz + layer,
                std::max(1, width >> mip), std::max(1, height >> mip),
                destination3D ? std::max(1, depth >> mip) : depth);
}

void ApiLayerGLES::GenerateMipmaps(uint32_t name, uint32_t target)
{
    if (target == GL_TEXTURE_EXTERNAL_OES)
        return;
    const TextureUnit previous = m_Units[std::max(m_ActiveUnit, 0)];
    BindTexture(name, target);
    m_GL.glGenerateMipmap(target);
    BindTexture(previous.name, previous.target);
}

void ApiLayerGLES::SetTextureBuffer(uint32_t name, uint32_t format, uint32_t buffer)
{
    // The unit's texture is put back, as for every texture call of the layer.
    const TextureUnit previous = m_Units[std::max(m_ActiveUnit, 0)];
    BindTexture(name, GL_TEXTURE_BUFFER);
    if (m_GL.glTexBuffer != nullptr)
        m_GL.glTexBuffer(GL_TEXTURE_BUFFER, m_Translation.Format(format).internalFormat, buffer);
    BindTexture(previous.name, previous.target);
}

void ApiLayerGLES::SetSamplingParameters(uint32_t target, const TextureSamplingGLES& sampling, int32_t sRGBDecode)
{
    if (target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY)
        return;
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const bool external = target == GL_TEXTURE_EXTERNAL_OES;
    auto wrap = [&](int32_t mode) { return TranslationGLES::WrapFor(target, mode, caps.hasMirrorOnceWrap); };
    m_GL.glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap(sampling.wrapU));
    m_GL.glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap(sampling.wrapV));
    if (caps.has3DTextures)
        m_GL.glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap(sampling.wrapW));
    const int32_t filter = std::clamp(sampling.filter, 0, 2);
    static const uint32_t kMagnification[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
    static const uint32_t kMinificationMips[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
        GL_LINEAR_MIPMAP_LINEAR};
    m_GL.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, kMagnification[filter]);
    m_GL.glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
        !external && sampling.hasMipmaps ? kMinificationMips[filter] : kMagnification[filter]);
    if (sampling.anisotropy > 0 && caps.maxAnisoLevel > 1)
        m_GL.glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
            float(std::min(sampling.anisotropy, caps.maxAnisoLevel)));
    if (caps.hasShadowSamplers && sampling.compareMode == 1)
        m_GL.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    else if (caps.hasShadowSamplers && sampling.compareMode == 0)
    {
        m_GL.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        m_GL.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    if (caps.hasSRGBDecode)
        m_GL.glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, sRGBDecode == 0 ? GL_SKIP_DECODE_EXT : GL_DECODE_EXT);
}

void ApiLayerGLES::SetSwizzle(uint32_t target, int32_t r, int32_t g, int32_t b, int32_t a)
{
    m_GL.glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, TranslationGLES::Swizzle(r));
    m_GL.glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, TranslationGLES::Swizzle(g));
    m_GL.glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, TranslationGLES::Swizzle(b));
    m_GL.glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, TranslationGLES::Swizzle(a));
}

bool ApiLayerGLES::CreateSparseTexture(uint32_t target, uint32_t format, int32_t mipCount, int32_t width,
    int32_t height, int32_t& tileWidth, int32_t& tileHeight, int32_t& firstTailLevel)
{
    const uint32_t internal = m_Translation.Format(format).internalFormat;
    GLint tile[2] = {0, 0};
    m_GL.glGetInternalformativ(target, internal, GL_VIRTUAL_PAGE_SIZE_X_EXT, 1, &tile[0]);
    m_GL.glGetInternalformativ(target, internal, GL_VIRTUAL_PAGE_SIZE_Y_EXT, 1, &tile[1]);
    tileWidth = tile[0];
    tileHeight = tile[1];
    if (tileWidth <= 0 || tileHeight <= 0 || width % tileWidth != 0 || height % tileHeight != 0)
    {
        ErrorStringMsg("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; "
                       "trying to create texture of size %ix%i",
            tileWidth, tileHeight, width, height);
        return false;
    }
    m_GL.glTexParameteri(target, GL_TEXTURE_SPARSE_EXT, GL_TRUE);
    m_GL.glTexStorage2D(target, mipCount, internal, width, height);
    GLint tail = 0;
    m_GL.glGetTexParameteriv(target, GL_NUM_SPARSE_LEVELS_EXT, &tail);
    firstTailLevel = tail;
    if (firstTailLevel < mipCount)
        CommitSparsePage(target, firstTailLevel, 0, 0, 0, std::max(1, width >> firstTailLevel),
            std::max(1, height >> firstTailLevel), 1, true);
    return true;
}

void ApiLayerGLES::CommitSparsePage(uint32_t target, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width,
    int32_t height, int32_t depth, bool commit)
{
    if (m_GL.glTexPageCommitmentEXT != nullptr)
        m_GL.glTexPageCommitmentEXT(target, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
}

// ---- texture target probes

namespace ApiLayerTexturesGLESImpl
{
enum TargetProbe : int32_t
{
    kProbeBind = 0, // the first candidate the name binds to without a GL error
    kProbeFramebuffer = 1, // the first candidate that completes a framebuffer (2D only)
    kProbeOwnTarget = 2, // no probe tells the candidates apart: the dimension's own target
    kProbeCount = 2,
};

bool IsMultisampleTarget(uint32_t target)
{
    return target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
}

void DrainErrors(const GLESFunctions& gl)
{
    for (int32_t i = 0; i < 64 && gl.glGetError() != GL_NO_ERROR; ++i)
    {
    }
}
}

uint32_t ApiLayerGLES::ProbeTarget(int32_t probe, uint32_t name, const std::vector<uint32_t>& candidates)
{
    using namespace ApiLayerTexturesGLESImpl;
    DrainErrors(m_GL);
    uint32_t answer = candidates[0];
    if (probe == kProbeBind)
    {
        const TextureUnit previous = m_Units[std::max(m_ActiveUnit, 0)];
        for (uint32_t target : candidates)
        {
            m_GL.glBindTexture(target, name);
            if (m_GL.glGetError() == GL_NO_ERROR)
            {
                answer = target;
                break;
            }
        }
        m_GL.glBindTexture(previous.target, previous.name);
        return answer;
    }
    if (!IsValidGLName(m_ProbeFramebuffer.name) || m_ProbeFramebuffer.context != m_CurrentContext)
        m_ProbeFramebuffer = GenFramebuffer();
    const GLContextHandle previous = GetBoundFramebuffer(1);
    BindFramebuffer(1, m_ProbeFramebuffer);
    const uint32_t target = m_Translation.framebufferTargets[1];
    for (uint32_t candidate : candidates)
    {
        m_GL.glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, candidate, name, 0);
        const bool complete = m_GL.glCheckFramebufferStatus(target) == GL_FRAMEBUFFER_COMPLETE;
        m_GL.glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, candidate, 0, 0);
        if (complete)
        {
            answer = candidate;
            break;
        }
    }
    BindFramebuffer(1, previous);
    DrainErrors(m_GL); // attaching under a wrong target is an error by design
    return answer;
}

int32_t ApiLayerGLES::ChooseTargetProbe(int32_t dimension, const std::vector<uint32_t>& candidates)
{
    using namespace ApiLayerTexturesGLESImpl;
    std::vector<uint32_t> tests;
    for (uint32_t target : candidates)
        tests.push_back(CreateTexture(target, kGraphicsFormatRGBA8UNorm, 1, IsMultisampleTarget(target) ? 4 : 1, 4, 4,
            dimension == kTexDim2D || dimension == kTexDimCube ? 1 : 2));
    int32_t chosen = kProbeOwnTarget;
    for (int32_t probe = 0; probe < kProbeCount && chosen == kProbeOwnTarget; ++probe)
    {
        if (probe == kProbeFramebuffer && dimension != kTexDim2D)
            continue;
        bool all = true;
        for (size_t i = 0; i < tests.size() && all; ++i)
            all = ProbeTarget(probe, tests[i], candidates) == candidates[i];
        if (all)
            chosen = probe;
    }
    for (uint32_t& test : tests)
        DeleteTexture(test);
    return chosen;
}

uint32_t ApiLayerGLES::GetTextureTarget(int32_t dimension, uint32_t name)
{
    using namespace ApiLayerTexturesGLESImpl;
    const std::vector<uint32_t> candidates = m_Translation.CandidateTargets(dimension);
    if (candidates.size() <= 1)
        return candidates.empty() ? 0 : candidates[0];
    int32_t& probe = m_TargetProbes[dimension - kTexDim2D];
    if (probe < 0)
        probe = ChooseTargetProbe(dimension, candidates);
    return probe == kProbeOwnTarget ? candidates[0] : ProbeTarget(probe, name, candidates);
}
