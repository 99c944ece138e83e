#pragma once
// GraphicsCapsGLES: the OpenGL part of the capability record, and InitGLESGraphicsCaps, which
// fills it and the common GraphicsCaps fields once, while the device is created: it settles
// the feature level in use, copies the driver's strings, recognises the GPU family, decides
// every flag and limit from the level, the extensions (ContextGLES.h) and a few vendor
// rules, and fills the per-format usage words. Everything else of the device reads these
// values and never asks the driver for them again.
//
// Only the OpenGL ES levels 1 (ES 2.0) and 2 (ES 3.0) are requested on this platform; the
// desktop rules are kept where they decide an ES answer too.
//
// Written by the thread that creates the device; read by the device's thread.

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"

class GraphicsCaps;
struct GLESFunctions;

// Context levels (GLFeatureLevel): 1 to 4 the OpenGL ES levels, 5 to 12 desktop OpenGL.
enum GLFeatureLevel : int32_t
{
    kGLLevelNone = 0,
    kGLLevelES20 = 1,
    kGLLevelES30 = 2,
    kGLLevelES31 = 3,
    kGLLevelES31AEP = 4,
    kGLLevelCore32 = 5,
    kGLLevelCore45 = 12,
};

// The shader capability bits it decides are GraphicsCaps.h's ShaderCapsBits.

// GLSL program kinds of the compiled shader data, in preference order.
enum GLProgramKind : int32_t
{
    kGLProgramES31AEP = 2,
    kGLProgramES31 = 3,
    kGLProgramES30 = 4,
    kGLProgramES20 = 5,
    kGLProgramCore32 = 6,
    kGLProgramCore41 = 7,
    kGLProgramCore43 = 8,
};

struct GraphicsCapsGLES
{
    int32_t level = 0; // GLFeatureLevel in use
    bool isClamped = false; // "-force-clamped": extensions ignored except where marked always
    int32_t maxVertexAttribs = 0; // at most 15
    int32_t maxSamples = 1;
    int32_t hasVertexTextures = 0;
    int32_t maxUniformBufferBindings = 0; // at most 64
    int32_t maxTransformFeedbackBuffers = 0;
    int32_t maxShaderStorageBufferBindings = 0; // at most 24
    int32_t maxAtomicCounterBufferBindings = 0; // at most 8
    int32_t maxUniformBlockSize = 0;
    int32_t maxVertexUniformComponents = 0;
    uint64_t minBufferSize = 64; // smallest pooled GL buffer
    int32_t adrenoArrayLimit = -1;
    int32_t runtimeInstancingArraySize = 2;
    int32_t glesVersionNumber = 0;
    int32_t programKinds[10] = {};
    int32_t programKindCount = 0;
    int32_t bufferUpdateTarget = 1; // buffer target index every buffer binds to (see useSeparateBufferTargets)
    bool isVideoCore = false, isPowerVR = false, isMali = false, isAdreno = false, isTegra = false;
    bool isIntel = false, isNVIDIA = false, isAMD = false, isAMDVega = false, isVivante = false;
    bool isLegacyES2GPU = false;
    bool invalidateDontCareLoads = false;
    bool clearDontCareLoads = false;
    bool hasSRGBDecode = false;
    bool hasFramebufferSRGBControl = false;
    // sRGB writes stay off while only linear render textures are bound (no driver asks for it
    // so far).
    bool suppressSRGBWriteOnLinearTargets = false;
    bool hasTextureView = false;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    bool hasUniformBuffers = false;
    bool hasDebugLabel = false;
    bool hasBlitFramebuffer = false;
    bool hasReadDrawFramebuffer = false;
    int32_t drawFramebufferTarget = 0;
    bool hasBlitScaledMSAA = false;
    bool hasInvalidateFramebuffer = false;
    bool hasDrawBuffers = false;
    bool desktopDriverWorkaround = false;
    bool hasDepth24 = false;
    bool hasTextureSwizzle = false;
    bool hasTextureStorage = false;
    bool hasTextureBuffer = false;
    bool isGLESLevel = false;
    bool hasTextureRG = false;
    bool hasNonES2Features = false;
    bool hasDirectStateAccess = false;
    bool isDesktopContext = false;
    bool hasTextureStorageES2 = false;
    bool hasSamplerObjects = false;
    bool hasMapBuffer = false;
    bool hasMapBufferRange = false;
    bool hasCopyBuffer = false;
    bool isES31OrDesktop = false;
    bool hasIndirectDraw = false;
    bool hasDrawBaseVertex = false;
    bool hasPackedDepthStencil = false;
    bool hasFenceSync = false;
    bool isDesktopLevel = false;
    bool hasMultiview = false;
    bool hasClipDistance = false;
    bool hasDepthClamp = false;
    bool hasMultisampledTextures = false;
    bool hasES31OrGL43Features = false;
    bool hasHighPrecisionFragment = false;
    bool hasShaderTextureLod = false;
    bool isVivanteCopy = false;
    bool hasMipMaxLevelCopy = false;
    bool isAdreno2xxES2 = false;
    bool useSeparateBufferTargets = false;
    bool hasPolygonMode = false;
    bool hasES2Compatibility = false;
    bool timerQueryIsDisjoint = false;
    bool hasES2CompatibilityNotIntel = false;
    bool hasInternalFormatQuery = false;
    bool hasNVDepthNonlinear = false;
    bool hasCoverageSample = false;
    bool hasMipLevelRendering = false;
    int32_t majorVersion = 0, minorVersion = 0;

    // ---- common fields the OpenGL ES device reads that the shared record names otherwise
    bool hasKHRDebug = false;
    bool hasSRGBWrite = false;
    bool hasShadowSamplers = false;
    bool has3DTextures = false;
    bool hasMipMaxLevel = false;
    bool hasMultiSample = false;
    bool hasMultisampledRenderToTexture = false;
    bool hasMultiviewMSAA = false;
    bool hasBlendMinMax = false;
    bool hasAdvancedBlend = false;
    bool hasAdvancedBlendCoherent = false;
    bool hasMirrorOnceWrap = false;
    bool hasLayerFromVertexShader = false;
    bool hasDepthTexture = false;
    int32_t copyTextureSupport = 0;
    int32_t maxAnisoLevel = 1;
    int32_t maxTextureUnits = 0; // at most 32
    int32_t maxMRTs = 1;
    uint32_t shaderCaps = 0;
    // A colour write mask of zero misbehaves on the driver: blend the destination onto itself
    // instead (no known driver of this platform needs it).
    bool zeroColorMaskUnreliable = false;
};

// The record the device reads (filled by InitGLESGraphicsCaps); never null.
GraphicsCapsGLES& GetGraphicsCapsGLES();

// Fills the OpenGL record and the common record. `level` is the requested level in and the
// level in use out; `extensions` is the list the extension bits were set from (its empty
// form prints "glGetString(GL_EXTENSIONS) - failure").
void InitGLESGraphicsCaps(const GLESFunctions& gl, GraphicsCaps& caps, int32_t& level,
    const std::vector<std::string>& extensions);
