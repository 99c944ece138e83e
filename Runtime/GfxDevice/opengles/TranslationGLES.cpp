#include "Runtime/GfxDevice/opengles/TranslationGLES.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

// Desktop and logic-operation enumerants the ES headers do not carry.
namespace TranslationGLESEnums
{
constexpr uint32_t kLineSmooth = 0x0B20, kMultisample = 0x809D, kFramebufferSRGB = 0x8DB9;
constexpr uint32_t kPolygonOffsetLine = 0x2A02, kCubeMapSeamless = 0x884F, kProgramPointSize = 0x8642;
constexpr uint32_t kDepthClamp = 0x864F, kAlpha16 = 0x803E;
constexpr uint32_t kLogicOps[16] = {0x1500, 0x150F, 0x1503, 0x150C, 0x1505, 0x150A, 0x1501, 0x150E, 0x1507, 0x1508,
    0x1506, 0x1509, 0x1502, 0x1504, 0x150B, 0x150D};
}

uint32_t TranslationGLES::Capability(int32_t index)
{
    using namespace TranslationGLESEnums;
    static const uint32_t table[kGLCapCount] = {GL_BLEND, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS,
        GL_DEPTH_TEST, GL_DITHER, kFramebufferSRGB, kLineSmooth, kMultisample, GL_POLYGON_OFFSET_FILL,
        kPolygonOffsetLine, GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST,
        kCubeMapSeamless, kProgramPointSize, kDepthClamp};
    return index >= 0 && index < kGLCapCount ? table[index] : 0;
}

uint32_t TranslationGLES::BufferTarget(int32_t index)
{
    static const uint32_t table[] = {GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER,
        GL_COPY_READ_BUFFER, GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER,
        GL_TRANSFORM_FEEDBACK_BUFFER, GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER};
    return index >= 0 && index < 10 ? table[index] : 0;
}

uint32_t TranslationGLES::TextureTarget(int32_t dimension)
{
    static const uint32_t table[] = {GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY,
        GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BUFFER};
    return dimension >= 2 && dimension <= 7 ? table[dimension - 2] : 0;
}

uint32_t TranslationGLES::Topology(int32_t topology)
{
    static const uint32_t table[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLES, GL_LINES, GL_LINE_STRIP, GL_POINTS};
    return topology >= 0 && topology < 6 ? table[topology] : GL_TRIANGLES;
}

uint32_t TranslationGLES::ShaderStage(int32_t stage)
{
    static const uint32_t table[] = {GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
        GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER};
    return stage >= 0 && stage < 6 ? table[stage] : 0;
}

uint32_t TranslationGLES::CompareFunction(int32_t function)
{
    static const uint32_t table[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL,
        GL_GEQUAL, GL_ALWAYS};
    return function >= 0 && function < 9 ? table[function] : GL_ALWAYS;
}

uint32_t TranslationGLES::StencilOperation(int32_t operation)
{
    static const uint32_t table[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP,
        GL_DECR_WRAP};
    return operation >= 0 && operation < 8 ? table[operation] : GL_KEEP;
}

uint32_t TranslationGLES::BlendFactor(int32_t factor)
{
    static const uint32_t table[] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
        GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
    return factor >= 0 && factor < 11 ? table[factor] : GL_ONE;
}

uint32_t TranslationGLES::BlendOperation(int32_t operation)
{
    static const uint32_t equations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    static const uint32_t advanced[] = {GL_MULTIPLY_KHR, GL_SCREEN_KHR, GL_OVERLAY_KHR, GL_DARKEN_KHR,
        GL_LIGHTEN_KHR, GL_COLORDODGE_KHR, GL_COLORBURN_KHR, GL_HARDLIGHT_KHR, GL_SOFTLIGHT_KHR, GL_DIFFERENCE_KHR,
        GL_EXCLUSION_KHR, GL_HSL_HUE_KHR, GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR};
    if (operation >= 0 && operation < 5)
        return equations[operation];
    if (operation >= 5 && operation < 21)
        return TranslationGLESEnums::kLogicOps[operation - 5];
    if (operation >= 21 && operation < 36)
        return advanced[operation - 21];
    return GL_FUNC_ADD;
}

uint32_t TranslationGLES::Swizzle(int32_t channel)
{
    static const uint32_t table[] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    return channel >= 0 && channel < 4 ? table[channel] : GL_RED;
}

uint32_t TranslationGLES::Wrap(int32_t mode)
{
    static const uint32_t table[] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_MIRROR_CLAMP_TO_EDGE_EXT};
    return mode >= 0 && mode < 4 ? table[mode] : GL_REPEAT;
}

uint32_t TranslationGLES::ReadBuffer(int32_t index)
{
    if (index == 2)
        return GL_BACK;
    return index >= 3 && index <= 10 ? GL_COLOR_ATTACHMENT0 + (index - 3) : GL_NONE;
}

uint32_t TranslationGLES::BlitMask(int32_t kind)
{
    static const uint32_t table[] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
        GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
    return kind >= 0 && kind < 4 ? table[kind] : GL_COLOR_BUFFER_BIT;
}

int32_t TranslationGLES::TargetDimension(uint32_t target) const
{
    if (target == GL_TEXTURE_2D_MULTISAMPLE)
        return kTexDim2D;
    if (target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY)
        return kTexDim2DArray;
    for (int32_t dimension = 2; dimension <= 7; ++dimension)
        if (TextureTarget(dimension) == target)
            return dimension;
    auto found = m_ExtraTargetDimensions.find(target);
    return found != m_ExtraTargetDimensions.end() ? found->second : -1;
}

int32_t TranslationGLES::SamplerKind(uint32_t glslType)
{
    static const std::vector<uint32_t> rows[6] = {
        {GL_SAMPLER_2D, GL_SAMPLER_2D_SHADOW, GL_SAMPLER_2D_MULTISAMPLE, GL_INT_SAMPLER_2D,
            GL_INT_SAMPLER_2D_MULTISAMPLE, GL_UNSIGNED_INT_SAMPLER_2D, GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE},
        {GL_SAMPLER_3D, GL_INT_SAMPLER_3D, GL_UNSIGNED_INT_SAMPLER_3D},
        {GL_SAMPLER_CUBE, GL_SAMPLER_CUBE_SHADOW, GL_INT_SAMPLER_CUBE, GL_UNSIGNED_INT_SAMPLER_CUBE},
        {GL_SAMPLER_2D_ARRAY},
        {GL_SAMPLER_CUBE_MAP_ARRAY},
        {GL_SAMPLER_BUFFER, GL_INT_SAMPLER_BUFFER, GL_UNSIGNED_INT_SAMPLER_BUFFER},
    };
    for (int32_t row = 0; row < 6; ++row)
        for (uint32_t type : rows[row])
            if (type == glslType)
                return row + 2;
    return -1;
}

std::vector<uint32_t> TranslationGLES::CandidateTargets(int32_t dimension) const
{
    std::vector<uint32_t> targets;
    if (dimension < 2 || dimension > 7)
        return targets;
    targets.push_back(TextureTarget(dimension));
    targets.insert(targets.end(), m_ExtraTargets[dimension - 2].begin(), m_ExtraTargets[dimension - 2].end());
    return targets;
}

const GLFormatRecord& TranslationGLES::Format(uint32_t graphicsFormat) const
{
    return m_Formats[graphicsFormat < 147 ? graphicsFormat : 0];
}

const GLVertexFormat& TranslationGLES::VertexFormat(int32_t format) const
{
    return m_VertexFormats[format >= 0 && format < 13 ? format : 0];
}

bool TranslationGLES::IsCompressed(uint32_t graphicsFormat)
{
    return graphicsFormat >= 96 && graphicsFormat <= 140;
}

bool TranslationGLES::HasStencil(uint32_t graphicsFormat)
{
    return graphicsFormat == 92 || graphicsFormat == 94 || graphicsFormat == 95 || graphicsFormat == 144;
}

int32_t TranslationGLES::BlockSize(uint32_t graphicsFormat)
{
    if (graphicsFormat >= 96 && graphicsFormat <= 109)
        return 4; // S3TC, RGTC, BPTC
    if (graphicsFormat >= 110 && graphicsFormat <= 117)
        return (graphicsFormat - 110) % 4 < 2 ? 8 : 4; // PVRTC 2 bpp blocks are 8x4, 4 bpp 4x4
    if (graphicsFormat >= 118 && graphicsFormat <= 128)
        return 4; // ETC and EAC
    if (graphicsFormat >= 129 && graphicsFormat <= 140)
    {
        static const int32_t astc[] = {4, 5, 6, 8, 10, 12};
        return astc[(graphicsFormat - 129) / 2];
    }
    return 1;
}

uint32_t TranslationGLES::GraphicsFormatFromInternal(uint32_t internalFormat)
{
    struct Pair
    {
        uint32_t gl, format;
    };
    static const Pair pairs[] = {{GL_R8, 5}, {GL_RG8, 6}, {GL_RGB8, 7}, {GL_SRGB8, 3}, {GL_SRGB8_ALPHA8, 4},
        {GL_SRGB_ALPHA_EXT, 4}, {GL_R16_EXT, 21}, {GL_RG16_EXT, 22}, {GL_RGB16_EXT, 23}, {GL_RGBA16_EXT, 24},
        {GL_R16F, 45}, {GL_RG16F, 46}, {GL_RGB16F, 47}, {GL_RGBA16F, 48}, {GL_R32F, 49}, {GL_RG32F, 50},
        {GL_RGB32F, 51}, {GL_RGBA32F, 52}, {GL_ALPHA, 54}, {GL_ALPHA8_EXT, 54}, {TranslationGLESEnums::kAlpha16, 55},
        {GL_BGRA8_EXT, 59}, {GL_RGBA4, 66}, {GL_RGB565, 68}, {GL_RGB5_A1, 70}, {GL_RGB9_E5, 73},
        {GL_R11F_G11F_B10F, 74}, {GL_RGB10_A2, 75}, {GL_DEPTH_COMPONENT16, 90},
        {GL_DEPTH_COMPONENT16_NONLINEAR_NV, 90}, {GL_DEPTH_COMPONENT24, 91}, {GL_DEPTH24_STENCIL8, 92},
        {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 96}, {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 97},
        {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 98}, {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 99},
        {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 100}, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 101},
        {GL_COMPRESSED_RED_RGTC1_EXT, 102}, {GL_COMPRESSED_RED_GREEN_RGTC2_EXT, 104},
        {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT, 106}, {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT, 107},
        {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT, 108}, {GL_COMPRESSED_RGBA_BPTC_UNORM_EXT, 109},
        {GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, 110}, {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 111},
        {GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, 112}, {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 113},
        {GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, 114}, {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 115},
        {GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, 116}, {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 117},
        {GL_ETC1_RGB8_OES, 120}, {GL_COMPRESSED_RGB8_ETC2, 120},
        // The two ETC2 alpha formats follow the forward table (122 and 124).
        {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 122}, {GL_COMPRESSED_RGBA8_ETC2_EAC, 124},
        {GL_COMPRESSED_R11_EAC, 125}, {GL_COMPRESSED_SIGNED_R11_EAC, 126}, {GL_COMPRESSED_RG11_EAC, 127},
        {GL_COMPRESSED_SIGNED_RG11_EAC, 128}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 129},
        {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 130}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 131},
        {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 132}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 133},
        {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 134}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 135},
        {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 136}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 137},
        {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 138}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 139},
        {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 140}};
    for (const Pair& pair : pairs)
        if (pair.gl == internalFormat)
            return pair.format;
    return kGraphicsFormatRGBA8UNorm;
}

void TranslationGLES::Init(const GraphicsCapsGLES& caps)
{
    const bool es2 = caps.level == kGLLevelES20;
    framebufferTargets[0] = caps.hasReadDrawFramebuffer ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    framebufferTargets[1] = caps.hasReadDrawFramebuffer ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;

    // Multisampled textures answer to the 2D and 2D-array dimensions; probing tells them apart.
    for (std::vector<uint32_t>& targets : m_ExtraTargets)
        targets.clear();
    if (!es2)
    {
        m_ExtraTargets[kTexDim2D - 2].push_back(GL_TEXTURE_2D_MULTISAMPLE);
        m_ExtraTargets[kTexDim2DArray - 2].push_back(GL_TEXTURE_2D_MULTISAMPLE_ARRAY);
    }

    const uint32_t half = es2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const GLVertexFormat vertex[13] = {{GL_FLOAT, kGLVertexFloat}, {half, kGLVertexFloat},
        {GL_UNSIGNED_BYTE, kGLVertexNormalized}, {GL_UNSIGNED_BYTE, kGLVertexNormalized},
        {GL_BYTE, kGLVertexNormalized}, {GL_UNSIGNED_SHORT, kGLVertexNormalized}, {GL_SHORT, kGLVertexNormalized},
        {GL_UNSIGNED_BYTE, kGLVertexInteger}, {GL_BYTE, kGLVertexInteger}, {GL_UNSIGNED_SHORT, kGLVertexInteger},
        {GL_SHORT, kGLVertexInteger}, {GL_UNSIGNED_INT, kGLVertexInteger}, {GL_INT, kGLVertexInteger}};
    for (int i = 0; i < 13; ++i)
        m_VertexFormats[i] = vertex[i];

    const uint32_t S = caps.hasTextureStorage ? kGLFormatImmutableStorage : 0;
    const uint32_t Sv = caps.isVivanteCopy ? 0 : S;
    const uint32_t Ss = caps.hasTextureSwizzle ? S : 0;
    const bool sized = !es2 || caps.hasTextureStorage;
    const uint32_t a = sized ? GL_SRGB8 : GL_SRGB_EXT;
    const uint32_t b = caps.hasSRGBWrite && !sized ? GL_SRGB_EXT : GL_RGB;
    const uint32_t c = sized ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA_EXT;
    const uint32_t d = caps.hasSRGBWrite && !sized ? GL_SRGB_ALPHA_EXT : GL_RGBA;
    const uint32_t e = caps.hasTextureRG ? GL_R8 : GL_LUMINANCE;
    const uint32_t f = caps.hasTextureRG ? GL_RED : GL_LUMINANCE;
    const uint32_t g = caps.hasTextureSwizzle ? GL_R8 : GL_ALPHA;
    const uint32_t h = caps.hasTextureSwizzle ? GL_RED : GL_ALPHA;
    const uint32_t i = caps.hasTextureSwizzle ? (sized ? GL_RGBA8 : GL_RGBA)
                                              : (caps.hasTextureStorage ? GL_BGRA8_EXT : GL_BGRA_EXT);
    const uint32_t j = caps.hasTextureSwizzle ? GL_RGBA : GL_BGRA_EXT;
    const uint32_t k = caps.hasNVDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
    const uint32_t l = caps.hasDepth24 ? GL_DEPTH_COMPONENT24 : k;
    const uint32_t m = caps.hasDepth24 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const uint32_t n = caps.hasPackedDepthStencil ? GL_DEPTH24_STENCIL8 : l;
    const uint32_t o = caps.hasPackedDepthStencil ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT;
    const uint32_t p = caps.hasPackedDepthStencil ? GL_UNSIGNED_INT_24_8 : m;
    const uint32_t q = half;
    const uint32_t r = es2 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2;
    const uint32_t UB = GL_UNSIGNED_BYTE, US = GL_UNSIGNED_SHORT, UI = GL_UNSIGNED_INT;
    const uint32_t R4 = GL_UNSIGNED_SHORT_4_4_4_4, R10 = GL_UNSIGNED_INT_2_10_10_10_REV;
    const uint32_t RI = GL_RED_INTEGER, GI = GL_RG_INTEGER, BI = GL_RGB_INTEGER, AI = GL_RGBA_INTEGER;
    const GLFormatRecord table[147] = {{0, 0, 0, 0}, {GL_SR8_EXT, GL_RED, UB, S}, {GL_SRG8_EXT, GL_RG, UB, S},
        {a, b, UB, S}, {c, d, UB, S}, {e, f, UB, S}, {GL_RG8, GL_RG, UB, S}, {GL_RGB8, GL_RGB, UB, S},
        {GL_RGBA8, GL_RGBA, UB, S}, {GL_R8_SNORM, GL_RED, GL_BYTE, S}, {GL_RG8_SNORM, GL_RG, GL_BYTE, S},
        {GL_RGB8_SNORM, GL_RGB, GL_BYTE, S}, {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, S}, {GL_R8UI, RI, UB, S},
        {GL_RG8UI, GI, UB, S}, {GL_RGB8UI, BI, UB, S}, {GL_RGBA8UI, AI, UB, S}, {GL_R8I, RI, GL_BYTE, S},
        {GL_RG8I, GI, GL_BYTE, S}, {GL_RGB8I, BI, GL_BYTE, S}, {GL_RGBA8I, AI, GL_BYTE, S},
        {GL_R16_EXT, GL_RED, US, S}, {GL_RG16_EXT, GL_RG, US, S}, {GL_RGB16_EXT, GL_RGB, US, S},
        {GL_RGBA16_EXT, GL_RGBA, US, S}, {GL_R16_SNORM_EXT, GL_RED, GL_SHORT, S},
        {GL_RG16_SNORM_EXT, GL_RG, GL_SHORT, S}, {GL_RGB16_SNORM_EXT, GL_RGB, GL_SHORT, S},
        {GL_RGBA16_SNORM_EXT, GL_RGBA, GL_SHORT, S}, {GL_R16UI, RI, US, S}, {GL_RG16UI, GI, US, S},
        {GL_RGB16UI, BI, US, S}, {GL_RGBA16UI, AI, US, S}, {GL_R16I, RI, GL_SHORT, S}, {GL_RG16I, GI, GL_SHORT, S},
        {GL_RGB16I, BI, GL_SHORT, S}, {GL_RGBA16I, AI, GL_SHORT, S}, {GL_R32UI, RI, UI, S}, {GL_RG32UI, GI, UI, S},
        {GL_RGB32UI, BI, UI, S}, {GL_RGBA32UI, AI, UI, S}, {GL_R32I, RI, GL_INT, S}, {GL_RG32I, GI, GL_INT, S},
        {GL_RGB32I, BI, GL_INT, S}, {GL_RGBA32I, AI, GL_INT, S}, {GL_R16F, GL_RED, q, S}, {GL_RG16F, GL_RG, q, S},
        {GL_RGB16F, GL_RGB, q, S}, {GL_RGBA16F, GL_RGBA, q, S}, {GL_R32F, GL_RED, GL_FLOAT, S},
        {GL_RG32F, GL_RG, GL_FLOAT, S}, {GL_RGB32F, GL_RGB, GL_FLOAT, S}, {GL_RGBA32F, GL_RGBA, GL_FLOAT, S},
        {GL_LUMINANCE, GL_LUMINANCE, UB, Ss}, {g, h, UB, Ss}, {GL_R16_EXT, GL_RED, US, S}, {a, b, UB, S},
        {c, j, UB, S}, {GL_RGB8, GL_RGB, UB, S}, {i, j, UB, S}, {GL_RGB8_SNORM, GL_RGB, GL_BYTE, S},
        {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, S}, {GL_RGB8UI, BI, UB, S}, {GL_RGBA8UI, AI, UB, S},
        {GL_RGB8I, BI, GL_BYTE, S}, {GL_RGBA8I, AI, GL_BYTE, S}, {GL_RGBA4, GL_RGBA, R4, S},
        {GL_RGBA4, GL_RGBA, R4, S}, {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, S},
        {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, S}, {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, S},
        {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, S}, {GL_RGB5_A1, GL_BGRA_EXT, GL_UNSIGNED_SHORT_5_5_5_1, S},
        {GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, S},
        {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, S}, {GL_RGB10_A2, GL_RGBA, R10, S},
        {GL_RGB10_A2UI, GL_RGBA, R10, S}, {0, 0, 0, 0}, {GL_RGB10_A2, GL_RGBA, R10, S},
        {GL_RGB10_A2UI, GL_RGBA, R10, S}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
        {0, 0, 0, 0}, {0, 0, 0, 0}, {a, GL_RGBA, UB, S}, {GL_RGBA8, GL_RGBA, UB, S},
        {GL_RGBA32F, GL_RGBA, GL_FLOAT, S}, {k, GL_DEPTH_COMPONENT, US, S}, {l, GL_DEPTH_COMPONENT, m, S},
        {n, o, p, S}, {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, S},
        {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, S},
        {GL_STENCIL_INDEX8, GL_STENCIL_INDEX, UB, S}, {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0, Sv},
        {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, Sv}, {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0, Sv},
        {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, Sv}, {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, Sv},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, Sv}, {GL_COMPRESSED_RED_RGTC1_EXT, 0, 0, S},
        {GL_COMPRESSED_SIGNED_RED_RGTC1_EXT, 0, 0, S}, {GL_COMPRESSED_RED_GREEN_RGTC2_EXT, 0, 0, S},
        {GL_COMPRESSED_SIGNED_RED_GREEN_RGTC2_EXT, 0, 0, S}, {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT, 0, 0, S},
        {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT, 0, 0, S}, {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT, 0, 0, S},
        {GL_COMPRESSED_RGBA_BPTC_UNORM_EXT, 0, 0, S}, {GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, 0, 0, S},
        {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, S}, {GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, 0, 0, S},
        {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, S}, {GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, 0, 0, S},
        {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, S}, {GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, 0, 0, S},
        {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, S}, {r, 0, 0, S}, {GL_COMPRESSED_SRGB8_ETC2, 0, 0, S},
        {GL_COMPRESSED_RGB8_ETC2, 0, 0, S}, {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, S},
        {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, S}, {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0, S},
        {GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, S}, {GL_COMPRESSED_R11_EAC, 0, 0, S},
        {GL_COMPRESSED_SIGNED_R11_EAC, 0, 0, S}, {GL_COMPRESSED_RG11_EAC, 0, 0, S},
        {GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, S}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 0, 0, S},
        {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 0, S}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 0, 0, S},
        {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 0, 0, S}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 0, 0, S},
        {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 0, 0, S}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 0, 0, S},
        {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 0, 0, S}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 0, 0, S},
        {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 0, 0, S}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 0, 0, S},
        {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0, S}, {0, 0, 0, 0}, {GL_RGBA4, GL_RGBA, R4, S},
        {GL_RGBA4, GL_RGBA, R4, S}, {n, o, p, S}, {GL_RGBA4, GL_RGBA, R4, S}, {0, 0, 0, 0}};
    for (int index = 0; index < 147; ++index)
        m_Formats[index] = table[index];
}
