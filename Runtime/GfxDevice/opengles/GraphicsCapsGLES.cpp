#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include <algorithm>
#include <cctype>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"

namespace GraphicsCapsGLESImpl
{
GraphicsCapsGLES g_Caps;

// Usage bits of the format words.
constexpr uint32_t kS = 0x1, kL = 0x2, kR = 0x18, kRenderBit = 0x8, kW = 0x100;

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

uint32_t FormatUsageBits(const Rules& r, uint32_t format)
{
    const GraphicsCapsGLES& g = r.gles;
    const bool notES2 = r.level != kGLLevelES20;
    const uint32_t W = (g.shaderCaps & kShaderCapsCompute) ? kW : 0;
    if (format == 3 || format == 4)
        return r.level >= 2 || r.Always(kGL_EXT_sRGB) ? kS | kL | kR : kL;
    if (format == 7)
        return kS | kL | kR;
    if (format == 8)
        return kS | kL | kR | W;
    if (format == 5)
        return (g.isGLESLevel ? kS : 0) | (g.hasTextureRG ? kS | kL | kR : kL);
    if (format == 6)
        return g.hasTextureRG ? kS | kL | kR : kL;
    if (format == 90)
        return kS | kRenderBit | 0x10 | (r.Desktop() ? kL : 0);
    if (format == 91)
        return (g.hasDepth24 ? kS | kRenderBit | 0x10 : 0) | (r.Desktop() ? kL : 0);
    if (format == 92)
        return kRenderBit | (g.hasPackedDepthStencil ? kS | 0x10 : 0) | (r.Desktop() ? kL : 0);
    if (format == 93 || format == 94)
        return (notES2 ? 0x19 : 0) | (r.Desktop() ? kL : 0);
    if (format >= 119 && format <= 128)
        return kL | (!g.isAMD && (r.GL(4, 3) || r.ES3() || r.Ext(kGL_ARB_ES3_compatibility)
                                     || r.Web(kWEBGL_compressed_texture_es3)) ? kS : 0);
    if (format >= 129 && format <= 140)
        return kL | (r.AEP() || r.Ext(kGL_KHR_texture_compression_astc_ldr)
                            || r.Web(kWEBGL_compressed_texture_astc_ldr) ? kS : 0);
    if (format >= 97 && format <= 101 && format % 2 == 1)
        return kL | (r.Desktop() || r.Ext(kGL_EXT_texture_compression_s3tc) ? kS : 0);
    if (format == 48)
        return (notES2 ? kS : 0) | kL | (r.Desktop() || r.Ext(kGL_EXT_color_buffer_float)
                                             || r.Ext(kGL_EXT_color_buffer_half_float) ? kR : 0) | W;
    if (format == 142 || format == 143)
        return 0x1A;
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

    for (uint32_t format = 0; format < kGraphicsFormatCount; ++format)
    {
        uint32_t usage = FormatUsageBits(rules, format);
        if (usage & kRenderBit)
            usage |= 0x1E00;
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
    caps.supports3DRenderTextures = g.has3DTextures && (g.shaderCaps & kShaderCaps2DArray);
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
