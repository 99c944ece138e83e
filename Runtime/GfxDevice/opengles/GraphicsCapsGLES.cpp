#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include <algorithm>
#include <cctype>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"

namespace GraphicsCapsGLESImpl
{
GraphicsCapsGLES g_Caps;

// Usage bits of the format words.
constexpr uint32_t kS = 0x1, kL = 0x2, kR = 0x18, kRenderBit = 0x8, kW = 0x100;
constexpr uint32_t kRenderGrantedBits = 0x1E00, kUsage7 = 0x80;

struct Rules
{
    const GLESFunctions& gl;
    GraphicsCapsGLES& gles;
    int32_t level;
    bool clamped;

    bool Ext(GLExtension e) const { return !clamped && HasExtension(e); } // ignored when clamped
    bool Always(GLExtension e) const { return HasExtension(e); }
    bool Web(WebGLExtension e) const { return !clamped && HasWebExtension(e); }
    bool ES2() const { return level == kGLLevelES20; }
    bool ES3() const { return level >= kGLLevelES30 && level <= kGLLevelES31AEP; }
    bool ES31() const { return level == kGLLevelES31 || level == kGLLevelES31AEP; }
    bool AEP() const { return level == kGLLevelES31AEP; }
    bool Desktop() const { return level >= kGLLevelCore32; }
    bool GL(int major, int minor) const
    {
        const GLContextLevelInfo info = GetContextLevelInfo(level);
        return Desktop() && (info.major > major || (info.major == major && info.minor >= minor));
    }
    int32_t Get(uint32_t pname) const
    {
        GLint value = 0;
        gl.glGetIntegerv(pname, &value);
        return value;
    }
    std::string String(uint32_t name) const
    {
        const GLubyte* text = gl.glGetString(name);
        return text != nullptr ? reinterpret_cast<const char*>(text) : "";
    }
};

int32_t SupportedLevel(int32_t requested, int32_t major, int32_t minor)
{
    if (requested >= kGLLevelES20 && requested <= kGLLevelES31AEP)
        return major == 2 ? kGLLevelES20 : (major == 3 && minor == 0 ? kGLLevelES30 : kGLLevelCore45);
    if (major == 4)
        return 7 + minor;
    if (major == 3)
        return minor < 3 ? 5 : 6;
    return kGLLevelCore45;
}

void ReadStrings(const Rules& r, GraphicsCaps& caps)
{
    GraphicsCapsGLES& g = r.gles;
    caps.vendorName = r.String(GL_VENDOR).c_str();
    caps.rendererName = r.String(GL_RENDERER).c_str();
    const std::string version = r.String(GL_VERSION);
    caps.versionText = version.c_str();
    caps.driverText = "n/a";
    g.glesVersionNumber = 0;
    // At most four parts: the last keeps the rest of the text.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= version.size() && parts.size() < 3)
    {
        const size_t end = version.find(' ', start);
        if (end == std::string::npos)
            break;
        parts.push_back(version.substr(start, end - start));
        start = end + 1;
    }
    if (start < version.size() || (parts.empty() && !version.empty()))
        parts.push_back(version.substr(start));
    if (parts.size() >= 3 && parts[0] == "OpenGL" && parts[1] == "ES")
    {
        g.glesVersionNumber = std::atoi(parts[2].c_str());
        if (parts.size() == 4)
            caps.driverText = parts[3].c_str();
    }
    caps.apiVersionText = (!parts.empty() && parts[0] == "OpenGL" ? version : "OpenGL " + version).c_str();
}

void ReadFamily(const Rules& r, const std::string& renderer, const std::string& vendor)
{
    GraphicsCapsGLES& g = r.gles;
    auto has = [&renderer](const char* text) { return renderer.find(text) != std::string::npos; };
    std::string lower = renderer;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    g.isVideoCore = has("VideoCore");
    g.isPowerVR = has("PowerVR");
    g.isMali = has("Mali");
    g.isAdreno = has("Adreno");
    g.isTegra = has("Tegra");
    g.isIntel = has("Intel");
    g.isNVIDIA = has("NVIDIA");
    g.isAMD = has("AMD") || has("ATI");
    g.isAMDVega = lower.find("vega") != std::string::npos;
    g.isVivante = vendor.find("Vivante") != std::string::npos;
    if (r.ES2())
        for (const char* legacy : {"Mali-200", "Mali-300", "Mali-400", "Mali-450", "Mali-470", "PowerVR SGX",
                 "Adreno (TM) 2", "Tegra 3", "Tegra 4", "Vivante GC1000", "GC1000 core", "VideoCore IV", "Bluestacks"})
            g.isLegacyES2GPU = g.isLegacyES2GPU || has(legacy);
    // Every GPU of this platform is treated as the tile-based family.
    g.isPowerVR = true;
    g.clearDontCareLoads = true;
    g.invalidateDontCareLoads = false;
}

void DecideFlags(const Rules& r, const std::string& renderer)
{
    GraphicsCapsGLES& g = r.gles;
    const bool desktop = r.Desktop(), es3 = r.ES3(), es2 = r.ES2();
    g.hasSRGBDecode = r.AEP() || r.Ext(kGL_EXT_texture_sRGB_decode);
    g.hasTextureView = r.GL(4, 3) || r.Ext(kGL_ARB_texture_view) || r.Ext(kGL_OES_texture_view)
        || r.Ext(kGL_EXT_texture_view);
    g.hasES3Compatibility = desktop && r.Always(kGL_ARB_ES3_compatibility);
    g.hasES31Compatibility = desktop && r.Always(kGL_ARB_ES3_1_compatibility);
    g.hasUniformBuffers = desktop || es3 || r.Ext(kGL_ARB_uniform_buffer_object);
    g.hasDebugLabel = r.Always(kGL_EXT_debug_label);
    g.hasKHRDebug = r.Ext(kGL_KHR_debug) || (desktop && r.GL(4, 3));
    g.hasBlitFramebuffer = desktop || es3 || (r.Ext(kGL_NV_framebuffer_blit) && r.Ext(kGL_NV_read_buffer))
        || r.Ext(kGL_ARB_framebuffer_blit);
    g.hasReadDrawFramebuffer = g.hasBlitFramebuffer || r.Always(kGL_APPLE_framebuffer_multisample);
    g.drawFramebufferTarget = g.hasReadDrawFramebuffer && !g.isVivante ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    g.hasBlitScaledMSAA = r.Ext(kGL_EXT_framebuffer_multisample_blit_scaled);
    g.hasInvalidateFramebuffer = es3 || (es2 && (r.Ext(kGL_ARB_invalidate_subdata) || r.Ext(kGL_EXT_discard_framebuffer)));
    g.hasDrawBuffers = r.level >= kGLLevelES30 || (r.Always(kGL_NV_draw_buffers) && r.Always(kGL_NV_fbo_color_attachments))
        || HasWebExtension(kWEBGL_draw_buffers);
    g.hasDepth24 = !es2 || r.Always(kGL_OES_depth24);
    const bool oldRadeon = renderer.find("Radeon HD 2") != std::string::npos
        || renderer.find("Radeon HD 3") != std::string::npos || renderer.find("Radeon HD 4") != std::string::npos;
    g.hasTextureSwizzle = !oldRadeon && (r.GL(3, 3) || es3 || r.Ext(kGL_ARB_texture_swizzle) || r.Ext(kGL_EXT_texture_swizzle));
    g.hasTextureStorage = r.GL(4, 2) || es3
        || (!r.clamped && !(desktop && !r.GL(4, 2))
            && (r.Ext(kGL_ARB_texture_storage)
                || (r.Ext(kGL_EXT_texture_storage)
                    && (!es2 || r.Ext(kGL_APPLE_texture_max_level) || g.glesVersionNumber > 2))));
    g.hasTextureBuffer = r.GL(4, 3) || r.AEP() || (r.level == kGLLevelES31 && r.Ext(kGL_EXT_texture_buffer));
    g.isGLESLevel = !desktop;
    g.hasTextureRG = es3 || desktop || r.Ext(kGL_EXT_texture_rg);
    g.hasNonES2Features = !es2;
    g.hasDirectStateAccess = r.GL(4, 5) || r.Ext(kGL_EXT_direct_state_access) || r.Ext(kGL_ARB_direct_state_access);
    g.isDesktopContext = desktop || HasARGV("force-desktop-glcontext");
    g.hasTextureStorageES2 = es2 && g.hasTextureStorage;
    g.hasSamplerObjects = r.GL(3, 3) || es3 || r.Ext(kGL_ARB_sampler_objects);
    g.hasMapBuffer = desktop || r.Ext(kGL_OES_mapbuffer) || r.Ext(kGL_ARB_vertex_buffer_object);
    g.hasMapBufferRange = desktop || es3 || r.Ext(kGL_EXT_map_buffer_range) || r.Ext(kGL_ARB_map_buffer_range);
    g.hasCopyBuffer = desktop || es3 || r.Ext(kGL_ARB_copy_buffer);
    g.isES31OrDesktop = r.ES31() || desktop;
    g.hasIndirectDraw = r.GL(4, 0) || r.ES31() || r.Ext(kGL_ARB_draw_indirect);
    g.hasDrawBaseVertex = desktop || r.Ext(kGL_EXT_draw_elements_base_vertex)
        || r.Ext(kGL_OES_draw_elements_base_vertex) || r.Ext(kGL_ARB_draw_elements_base_vertex);
    g.hasPackedDepthStencil = r.level >= kGLLevelES30 || r.Always(kGL_OES_packed_depth_stencil)
        || r.Always(kGL_EXT_packed_depth_stencil);
    g.hasFenceSync = desktop || es3;
    g.isDesktopLevel = desktop;
    g.hasMultiview = es3 && r.Ext(kGL_OVR_multiview);
    g.hasClipDistance = desktop || r.Ext(kGL_EXT_clip_cull_distance);
    g.hasDepthClamp = desktop || r.Ext(kGL_ARB_depth_clamp);
    g.hasMultisampledTextures = r.ES31() || desktop;
    g.hasES31OrGL43Features = r.ES31() || r.GL(4, 3);
    g.hasShaderTextureLod = !es2 || r.Always(kGL_EXT_shader_texture_lod);
    g.isVivanteCopy = g.isVivante;
    g.hasMipMaxLevel = !es2 || r.Ext(kGL_APPLE_texture_max_level);
    // Storage of every requested level only where the level count must be kept for the
    // maximum-level workaround (ES 2.0 with the max-level extension); elsewhere levels below a
    // block are left out.
    g.hasMipMaxLevelCopy = es2 && g.hasMipMaxLevel;
    g.isAdreno2xxES2 = es2 && g.isAdreno && g.isLegacyES2GPU;
    g.useSeparateBufferTargets = g.isMali;
    g.hasPolygonMode = desktop;
    g.hasES2Compatibility = r.GL(4, 1) || !desktop || r.Ext(kGL_ARB_ES2_compatibility);
    g.hasES2CompatibilityNotIntel = !desktop || ((r.GL(4, 1) || r.Ext(kGL_ARB_ES2_compatibility)) && !g.isIntel);
    g.timerQueryIsDisjoint = !(g.isNVIDIA || g.isTegra || g.isAdreno || r.clamped) && HasExtension(kGL_EXT_disjoint_timer_query);
    g.hasInternalFormatQuery = r.GL(4, 3) || r.Ext(kGL_ARB_internalformat_query2);
    g.hasNVDepthNonlinear = r.Ext(kGL_NV_depth_nonlinear);
    g.hasCoverageSample = r.Ext(kGL_NV_coverage_sample);
    g.hasMipLevelRendering = !es2 || r.Always(kGL_OES_fbo_render_mipmap);
    g.bufferUpdateTarget = desktop || es3 || r.Ext(kGL_ARB_copy_buffer) ? 2 : 1;
    g.hasSRGBWrite = !es2 || r.Always(kGL_EXT_sRGB) || r.Always(kGL_EXT_pvrtc_sRGB);
    g.hasShadowSamplers = r.Always(kGL_EXT_shadow_samplers);
    g.has3DTextures = !es2 || r.Always(kGL_OES_texture_3D);
    g.hasBlendMinMax = !es2 || r.Always(kGL_EXT_blend_minmax);
    g.hasAdvancedBlend = r.AEP() || r.Ext(kGL_KHR_blend_equation_advanced) || r.Ext(kGL_NV_blend_equation_advanced);
    g.hasAdvancedBlendCoherent = r.Ext(kGL_KHR_blend_equation_advanced_coherent)
        || r.Ext(kGL_NV_blend_equation_advanced_coherent);
    g.hasMirrorOnceWrap = r.GL(4, 4) || r.Ext(kGL_EXT_texture_mirror_clamp_to_edge)
        || r.Ext(kGL_ARB_texture_mirror_clamp_to_edge) || r.Ext(kGL_EXT_texture_mirror_clamp)
        || r.Ext(kGL_ATI_texture_mirror_once);
    g.hasLayerFromVertexShader = r.Always(kGL_NV_viewport_array2) || r.Always(kGL_AMD_vertex_shader_layer)
        || r.Always(kGL_ARB_shader_viewport_layer_array);
    g.hasDepthTexture = !es2 || r.Always(kGL_OES_depth_texture) || r.Always(kGL_GOOGLE_depth_texture)
        || r.Always(kGL_WEBGL_depth_texture) || HasWebExtension(kWEBGL_depth_texture) || r.Always(kGL_ARB_depth_texture);
    g.hasMultiviewMSAA = es3 && r.Ext(kGL_OVR_multiview_multisampled_render_to_texture);
    g.copyTextureSupport = r.GL(4, 3) || r.AEP() || r.Ext(kGL_ARB_copy_image) || r.Ext(kGL_OES_copy_image)
            || r.Ext(kGL_EXT_copy_image)
        ? 31
        : 0;
}

void DecideLimits(const Rules& r)
{
    GraphicsCapsGLES& g = r.gles;
    g.maxVertexAttribs = std::min(r.Get(GL_MAX_VERTEX_ATTRIBS), 15);
    g.hasVertexTextures = r.Get(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    if (g.hasUniformBuffers)
    {
        g.maxUniformBufferBindings = std::min(r.Get(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
        g.maxUniformBlockSize = r.Get(GL_MAX_UNIFORM_BLOCK_SIZE);
    }
    g.maxTransformFeedbackBuffers = r.ES2() ? 0 : 1;
    g.maxVertexUniformComponents =
        r.ES2() ? r.Get(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : r.Get(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    g.maxTextureUnits = std::min(r.Get(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    g.hasMultisampledRenderToTexture =
        r.Ext(kGL_EXT_multisampled_render_to_texture) || r.Ext(kGL_IMG_multisampled_render_to_texture);
    g.hasMultiSample = r.level >= kGLLevelES30 || g.hasMultisampledRenderToTexture
        || r.Ext(kGL_ARB_framebuffer_object) || r.Ext(kGL_APPLE_framebuffer_multisample)
        || (HasExtension(kGL_NV_framebuffer_multisample) && HasExtension(kGL_NV_framebuffer_blit));
    g.maxSamples = 1;
    if (g.hasMultiSample || g.hasMultisampledRenderToTexture)
    {
        g.maxSamples = r.Get(HasExtension(kGL_IMG_multisampled_render_to_texture) ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
        if (g.maxSamples == 0)
        {
            g.hasMultiSample = g.hasMultisampledRenderToTexture = false;
            g.maxSamples = 1;
        }
    }
    g.maxMRTs = 1;
    if (g.hasDrawBuffers)
    {
        g.maxMRTs = std::clamp(r.Get(GL_MAX_COLOR_ATTACHMENTS), 1, 8);
        if (g.maxMRTs >= 4)
            g.shaderCaps |= kShaderCaps4RenderTargets;
        if (g.maxMRTs >= 8)
            g.shaderCaps |= kShaderCaps8RenderTargets;
    }
    if (r.level != kGLLevelES20)
        g.hasHighPrecisionFragment = true;
    else
    {
        GLint range[2] = {0, 0}, precision = 0;
        r.gl.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        g.hasHighPrecisionFragment = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    if (!r.clamped && (HasExtension(kGL_EXT_texture_filter_anisotropic) || HasWebExtension(kWEBKIT_EXT_texture_filter_anisotropic)))
        g.maxAnisoLevel = r.Get(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
}

void DecideShaderCaps(const Rules& r)
{
    GraphicsCapsGLES& g = r.gles;
    const int32_t level = r.level;
    const bool anyOf7 = level == kGLLevelES31AEP || level >= 7;
    auto setIf = [&g](uint32_t bits, bool on) { g.shaderCaps = on ? (g.shaderCaps | bits) : g.shaderCaps; };
    const bool compute = r.GL(4, 3) || r.ES31()
        || (r.Ext(kGL_ARB_compute_shader) && r.Ext(kGL_ARB_shader_image_load_store)
            && r.Ext(kGL_ARB_shader_storage_buffer_object));
    if (compute)
    {
        g.shaderCaps |= kShaderCapsCompute;
        g.maxShaderStorageBufferBindings = std::min(r.Get(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        g.maxAtomicCounterBufferBindings = std::min(r.Get(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
        const int32_t images = std::min(r.Get(GL_MAX_IMAGE_UNITS), g.maxShaderStorageBufferBindings);
        setIf(kShaderCapsRandomWrite, images >= 1);
        if (images < 1)
            g.shaderCaps &= ~kShaderCapsRandomWrite;
    }
    if (level != kGLLevelES20 && !g.isVivante)
        g.shaderCaps |= kShaderCaps2DArray;
    setIf(kShaderCapsCubeArray, anyOf7 || (level >= 2 && (r.Ext(kGL_ARB_texture_cube_map_array)
        || r.Ext(kGL_OES_texture_cube_map_array) || r.Ext(kGL_EXT_texture_cube_map_array))));
    const bool geometryRule = level == 3 || level == 4 || !r.clamped;
    setIf(kShaderCapsGeometry, level >= 4 || (geometryRule && (HasExtension(kGL_ARB_geometry_shader4)
        || HasExtension(kGL_OES_geometry_shader) || HasExtension(kGL_EXT_geometry_shader))));
    setIf(kShaderCapsTessellation, anyOf7 || (geometryRule && (HasExtension(kGL_ARB_tessellation_shader)
        || HasExtension(kGL_OES_tessellation_shader) || HasExtension(kGL_EXT_tessellation_shader))));
    setIf(kShaderCapsMSAATextures, level >= 3);
    const bool instancing = r.Desktop() || r.ES3() || r.Ext(kGL_NV_draw_instanced) || r.Ext(kGL_EXT_draw_instanced)
        || r.Ext(kGL_ARB_draw_instanced) || r.Web(kANGLE_instanced_arrays);
    if (g.hasUniformBuffers && instancing)
        g.shaderCaps |= kShaderCapsInstancing;
    else
        g.shaderCaps &= ~kShaderCapsInstancing;
}

void DecideProgramKinds(GraphicsCapsGLES& g, const Rules& r)
{
    g.programKindCount = 0;
    auto push = [&g](int32_t kind) { g.programKinds[g.programKindCount++] = kind; };
    if (r.Desktop())
    {
        push(kGLProgramCore32);
        if (r.GL(4, 1))
            push(kGLProgramCore41);
        if (r.GL(4, 3))
            push(kGLProgramCore43);
    }
    else if (r.ES2())
        push(kGLProgramES20);
    else
    {
        push(kGLProgramES30);
        if (r.ES31())
            push(kGLProgramES31);
        if (r.AEP())
            push(kGLProgramES31AEP);
    }
}

// The conditions the format-usage words are made of, decided once per device.
struct FormatRules
{
    bool desktop, es2, es3, notES2, rg, swizzle;
    uint32_t W, Wd; // random write (compute on), the same on desktop only
    bool snormRender, norm16Textures, norm16Render;
    bool halfRender, halfRGBARender, halfTextures, floatTextures, floatRender, floatRGBARender, floatBlend;
    uint32_t halfLinear, floatLinear;
    bool bgra, packedFloat, packedFloatRenderApple, packedFloatRender, rgb10a2, etc2;
    bool s3tcSRGB, s3tc, rgtc, bptc, pvrtcSRGB, pvrtc, etc1, astc;
};

FormatRules DecideFormatRules(const Rules& r, const std::string& renderer)
{
    const GraphicsCapsGLES& g = r.gles;
    FormatRules f{};
    f.desktop = r.Desktop();
    f.es2 = r.ES2();
    f.es3 = r.ES3();
    f.notES2 = r.level != kGLLevelES20;
    f.rg = g.hasTextureRG;
    f.swizzle = g.hasTextureSwizzle;
    f.W = (g.shaderCaps & kShaderCapsCompute) ? kW : 0;
    f.Wd = f.desktop ? f.W : 0;
    f.snormRender = f.desktop || r.Always(kGL_EXT_render_snorm);
    f.norm16Textures = f.desktop || (f.es3 && r.Ext(kGL_EXT_texture_norm16));
    f.norm16Render = f.desktop || r.Always(kGL_EXT_texture_norm16);
    // Half rendering of one and two channels; an early Adreno ES 2.0 driver claims float
    // colour buffers it cannot render into.
    if (f.desktop)
        f.halfRender = true;
    else if (r.clamped)
        f.halfRender = false;
    else if (HasExtension(kGL_EXT_color_buffer_float))
        f.halfRender = !(f.es2 && renderer.find("Adreno (TM) 3") != std::string::npos);
    else if (HasExtension(kGL_EXT_color_buffer_half_float))
        f.halfRender = f.es3 || (f.es2 && HasExtension(kGL_EXT_texture_rg) && HasExtension(kGL_OES_texture_half_float));
    f.halfRGBARender = f.desktop || r.Ext(kGL_EXT_color_buffer_float) || r.Ext(kGL_EXT_color_buffer_half_float);
    f.halfTextures = r.level >= kGLLevelES30 || r.Ext(kGL_OES_texture_half_float);
    f.floatTextures = r.level >= kGLLevelES30 || r.Ext(kGL_OES_texture_float);
    f.floatRender = f.desktop || r.Ext(kGL_EXT_color_buffer_float);
    f.floatRGBARender = f.floatRender || r.Web(kWEBGL_color_buffer_float);
    f.floatBlend = f.desktop || r.Always(kGL_EXT_float_blend);
    f.halfLinear = f.es2 && !r.Ext(kGL_OES_texture_half_float_linear) ? 0 : kL;
    f.floatLinear = f.desktop || r.Ext(kGL_OES_texture_float_linear) ? kL : 0;
    f.bgra = f.desktop || f.swizzle || r.Always(kGL_APPLE_texture_format_BGRA8888)
        || r.Always(kGL_EXT_texture_format_BGRA8888) || r.Always(kGL_IMG_texture_format_BGRA8888);
    f.packedFloat = r.level >= kGLLevelES30
        || (f.es2 && (r.Ext(kGL_APPLE_texture_packed_float) || r.Ext(kGL_NV_packed_float)));
    f.packedFloatRenderApple = !r.clamped && (f.es3 || HasExtension(kGL_APPLE_texture_packed_float))
        && HasExtension(kGL_APPLE_color_buffer_packed_float);
    f.packedFloatRender = f.desktop || r.AEP()
        || (f.es3 && (r.Ext(kGL_EXT_color_buffer_float) || r.Ext(kGL_APPLE_color_buffer_packed_float)))
        || (f.es2 && ((r.Ext(kGL_APPLE_texture_packed_float) && r.Ext(kGL_APPLE_color_buffer_packed_float))
                         || r.Ext(kGL_NV_packed_float)));
    f.rgb10a2 = !f.es2 || r.Always(kGL_EXT_texture_type_2_10_10_10_REV);
    f.s3tcSRGB = f.desktop || r.Ext(kGL_EXT_sRGB) || r.Ext(kGL_NV_sRGB_formats) || (!r.clamped && g.isIntel)
        || r.Web(kWEBGL_compressed_texture_s3tc_srgb);
    f.s3tc = f.desktop || r.Ext(kGL_EXT_texture_compression_s3tc) || r.Web(kWEBGL_compressed_texture_s3tc)
        || r.Web(kWEBKIT_WEBGL_compressed_texture_s3tc);
    f.rgtc = f.desktop || r.Ext(kGL_ARB_texture_compression_rgtc) || r.Ext(kGL_EXT_texture_compression_rgtc);
    f.bptc = r.GL(4, 2) || r.Ext(kGL_ARB_texture_compression_bptc);
    f.pvrtcSRGB = r.Ext(kGL_EXT_pvrtc_sRGB);
    f.pvrtc = r.Ext(kGL_IMG_texture_compression_pvrtc) || r.Web(kWEBGL_compressed_texture_pvrtc);
    f.etc2 = !g.isAMD && (r.GL(4, 3) || f.es3 || r.Ext(kGL_ARB_ES3_compatibility) || r.Web(kWEBGL_compressed_texture_es3));
    f.etc1 = r.Ext(kGL_OES_compressed_ETC1_RGB8_texture) || r.Web(kWEBGL_compressed_texture_etc1) || f.etc2;
    f.astc = r.AEP() || r.Ext(kGL_KHR_texture_compression_astc_ldr) || r.Web(kWEBGL_compressed_texture_astc_ldr);
    return f;
}

// The usage word of one graphics format (bit 0 sample, 1 linear filtering, 3 render, 4
// blend, 8 random write), before the multisample bits that every render format gets.
uint32_t FormatUsageBits(const FormatRules& f, const GraphicsCapsGLES& g, uint32_t format)
{
    auto on = [](bool condition, uint32_t bits) { return condition ? bits : 0u; };
    constexpr uint32_t kSLR = kS | kL | kR, kSR = 0x19, kBlendBit = 0x10;
    const uint32_t desktopL = on(f.desktop, kL);
    switch (format)
    {
        case 1: return kL | on(HasExtension(kGL_EXT_texture_sRGB_R8), kS);
        case 2: return kL | on(HasExtension(kGL_EXT_texture_sRGB_RG8), kS);
        // Three-channel sRGB and integer formats are not colour-renderable in OpenGL ES: they
        // render on desktop levels only, or a render texture of them would fail to bind.
        case 3: return f.notES2 || HasExtension(kGL_EXT_sRGB) ? kS | kL | on(f.desktop, kR) : kL;
        case 4: return f.notES2 || HasExtension(kGL_EXT_sRGB) ? kSLR : kL;
        case 5: return on(g.isGLESLevel, kS) | (f.rg ? kSLR : kL) | f.Wd;
        case 6: return (f.rg ? kSLR : kL) | f.Wd;
        case 7: return kSLR;
        case 8: return kSLR | f.W;
        case 9: case 10: return kL | on(f.notES2, kS) | on(f.snormRender, kR) | f.Wd;
        case 12: return kL | on(f.notES2, kS) | on(f.snormRender, kR) | f.W;
        case 11: return kL | on(f.notES2, kS) | on(f.desktop, kR);
        case 13: case 14: case 17: case 18: case 29: case 30: case 33: case 34: case 38: case 42:
            return kL | on(f.notES2, kSR) | f.Wd;
        case 16: case 20: case 32: case 36: case 37: case 40: case 41: case 44:
            return kL | on(f.notES2, kSR) | f.W;
        case 15: case 19: case 31: case 35: case 39: case 43:
            return kL | on(f.notES2, kS) | on(f.notES2 && f.desktop, kR);
        case 21: case 22: case 24: return kL | on(f.norm16Textures, kS) | on(f.norm16Render, kR) | f.Wd;
        case 23: case 27: return on(f.norm16Textures, kS) | kL | on(f.desktop, kR);
        case 25: case 26: case 28: return on(f.norm16Textures, kS) | kL | on(f.snormRender, kR) | f.Wd;
        case 45: case 46: return on(f.halfRender, kR) | on(f.halfTextures && f.rg, kS) | f.halfLinear | f.Wd;
        case 47: return on(f.halfTextures, kS) | on(f.desktop, kR) | f.halfLinear;
        case 48: return on(f.halfTextures, kS) | on(f.halfRGBARender, kR) | f.halfLinear | f.W;
        case 49: case 50:
            return f.floatLinear | on(f.floatRender, kRenderBit) | on(f.floatRender && f.floatBlend, kBlendBit)
                | on(f.floatTextures && f.rg, kS) | (format == 49 ? f.W : f.Wd);
        case 51: return on(f.floatTextures, kS) | on(f.desktop, kR) | f.floatLinear;
        case 52:
            return on(f.floatTextures, kS) | on(f.floatRGBARender, kRenderBit)
                | on(f.floatRGBARender && f.floatBlend, kBlendBit) | f.floatLinear | f.W;
        case 53: return kL | on(f.es2, kS);
        case 54: return kL | on(f.es2 || (f.rg && f.swizzle), kS);
        case 55: return kL | on(f.norm16Textures && f.swizzle, kS);
        case 56: case 58: return kL | on(f.swizzle, kS);
        case 57: case 59: return kL | on(f.bgra, kS);
        case 60: case 61: case 62: case 63: case 64: case 65: return kL | on(f.notES2, kS);
        case 66: case 69: case 71: return 0xB;
        case 67: return 0xA;
        case 68: return 0xA | on(f.desktop, kS);
        case 70: return 0xA | on(g.isGLESLevel, kS);
        case 72: return kL | on(f.desktop, kSR);
        case 73: return kL | on(f.packedFloat, kS) | on(f.packedFloatRenderApple, kR);
        case 74: return kL | on(f.packedFloat, kS) | on(f.packedFloatRender, kR) | f.Wd;
        case 75: case 76: return (f.rgb10a2 ? kSLR : kL) | f.Wd;
        case 78: case 79: return kL | on(f.notES2, kS);
        case 90: return kS | kRenderBit | kBlendBit | desktopL;
        case 91: return on(g.hasDepth24, kS | kRenderBit | kBlendBit) | desktopL;
        case 92: return kRenderBit | on(g.hasPackedDepthStencil, kS | kBlendBit) | desktopL;
        case 93: case 94: return on(f.notES2, kSR) | desktopL;
        case 95: return kL | on(f.notES2, kSR);
        case 96: case 98: case 100: return kL | on(f.s3tcSRGB, kS);
        case 97: case 99: case 101: return kL | on(f.s3tc, kS);
        case 102: case 103: case 104: case 105: return kL | on(f.rgtc, kS);
        case 106: case 107: case 108: case 109: return kL | on(f.bptc, kS);
        case 110: case 112: case 114: case 116: return kL | on(f.pvrtcSRGB, kS);
        case 111: case 113: case 115: case 117: return kL | on(f.pvrtc, kS);
        case 118: return kL | on(f.etc1, kS);
        case 142: case 143: return 0x1A;
        case 144: return on(g.hasDepthTexture, kRenderBit) | desktopL;
        case 145: return kL | on(g.hasShadowSamplers, kRenderBit);
        default: break;
    }
    if (format >= 119 && format <= 128)
        return kL | on(f.etc2, kS);
    if (format >= 129 && format <= 140)
        return kL | on(f.astc, kS);
    // None, RGB10A2 SInt, the remaining BGR10A2 and XR formats, ARGB8, ARGB32 SFloat and YUV.
    return kL;
}
}

GraphicsCapsGLES& GetGraphicsCapsGLES()
{
    return GraphicsCapsGLESImpl::g_Caps;
}

void InitGLESGraphicsCaps(const GLESFunctions& gl, GraphicsCaps& caps, int32_t& level,
    const std::vector<std::string>& extensions)
{
    using namespace GraphicsCapsGLESImpl;
    GraphicsCapsGLES& g = g_Caps;
    g = GraphicsCapsGLES();
    if (level == kGLLevelES20)
        g.majorVersion = 2, g.minorVersion = 0;
    else
    {
        GLint major = 0, minor = 0;
        gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
        gl.glGetIntegerv(GL_MINOR_VERSION, &minor);
        g.majorVersion = major;
        g.minorVersion = minor;
    }
    level = std::min(level, SupportedLevel(level, g.majorVersion, g.minorVersion));
    g.level = level;
    g.shaderCaps = GetContextLevelInfo(level).shaderCaps;
    g.isClamped = HasARGV("force-clamped");
    Rules rules{gl, g, level, g.isClamped};

    ReadStrings(rules, caps);
    ReadFamily(rules, caps.rendererName.c_str(), caps.vendorName.c_str());
    DecideFlags(rules, caps.rendererName.c_str());
    DecideLimits(rules);
    DecideShaderCaps(rules);
    DecideProgramKinds(g, rules);

    PrintfConsole("Renderer: %s\n", caps.rendererName.c_str());
    PrintfConsole("Vendor:   %s\n", caps.vendorName.c_str());
    PrintfConsole("Version:  %s\n", caps.versionText.c_str());
    PrintfConsole("GLES:     %d\n", g.glesVersionNumber);
    if (extensions.empty())
        PrintfConsole("glGetString(GL_EXTENSIONS) - failure");
    else
    {
        std::string joined;
        for (const std::string& name : extensions)
            joined += (joined.empty() ? "" : " ") + name;
        PrintfConsoleLines(joined.c_str(), -1);
    }

    const FormatRules formatRules = DecideFormatRules(rules, caps.rendererName.c_str());
    for (uint32_t format = 0; format < kGraphicsFormatCount; ++format)
    {
        uint32_t usage = FormatUsageBits(formatRules, g, format);
        // Whatever renders also renders multisampled (bits 9 to 11) and serves usage 12.
        if (usage & kRenderBit)
        {
            usage |= kRenderGrantedBits;
            if (GetFormatDesc(format).formatFlags & kFormatFlagRenderGrantsUsage7)
                usage |= kUsage7;
        }
        caps.formatUsage[format] = usage;
    }

    caps.shaderCaps = g.shaderCaps;
    caps.maxTextureUnits = g.maxTextureUnits;
    caps.maxAnisotropy = g.maxAnisoLevel;
    caps.hasAnisoFilter = g.maxAnisoLevel > 1;
    caps.maxConstantBufferSize = g.maxUniformBlockSize;
    caps.maxTextureSize = rules.Get(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = rules.Get(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxRenderTextureSize = rules.Get(GL_MAX_RENDERBUFFER_SIZE);
    caps.maxTextureArrayLayers = (g.shaderCaps & kShaderCaps2DArray) ? rules.Get(GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    caps.maxRenderTargets = g.maxMRTs;
    caps.uvStartsAtBottom = true;
    caps.usesOpenGLClipDepth = true;
    caps.copyTextureSupport = g.copyTextureSupport;
    caps.supportsTextureWrapMirrorOnce = g.hasMirrorOnceWrap;
    // What shader passes ask before they are kept: per-target blending needs the indexed calls.
    caps.hasSeparateBlend = rules.AEP() || rules.GL(4, 0);
    caps.hasBlendMinMax = g.hasBlendMinMax;
    caps.hasBlendAdvanced = g.hasAdvancedBlend;
    caps.supports3DRenderTextures = g.has3DTextures && (g.shaderCaps & kShaderCaps2DArray);
    caps.has3DTextures = g.has3DTextures;
    caps.npotSupport = level != kGLLevelES20 || (!g.isClamped && !g.isVideoCore && HasExtension(kGL_OES_texture_npot))
        ? kNPOTFull
        : kNPOTRestricted;
    caps.glCaps.glLevel = level;
    caps.glCaps.glMajorVersion = g.majorVersion;
    caps.glCaps.glMinorVersion = g.minorVersion;
    caps.supportedProgramTypeCount = g.programKindCount;
    for (int32_t i = 0; i < 10; ++i)
        caps.supportedProgramTypes[i] = g.programKinds[i];
}
