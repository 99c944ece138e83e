#pragma once
// The OpenGL ES contexts of the device, the context levels and the GL extensions.
//
// GL objects such as framebuffers and vertex arrays belong to one context, so the device
// keeps a ContextDataGLES per platform context (ContextTableGLES) with those objects and
// switches records when another context becomes current; every activation, also of the
// current context, resets the API layer's state cache (InitStateCache).
//
// Extensions: the engine knows 145 GL and 14 web-platform extensions; each enumerator's
// position is its bit in one of two process-wide bit sets, filled once while the API layer
// initialises (ParseExtensions) and read by the capability rules (HasExtension).
//
// Everything here runs on the thread that owns the GL context.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ApiLayerGLES;
class FramebufferManagerGLES;

// The value of "no context".
constexpr uintptr_t kInvalidContextValue = 0xDEADDEADDEADDEADull;
inline void* InvalidGLContext() { return reinterpret_cast<void*>(kInvalidContextValue); }
// Activating with this value selects the master context.
inline void* MasterGLContextMarker() { return reinterpret_cast<void*>(uintptr_t(1)); }

// A GL object of one context: framebuffers and vertex arrays.
struct GLContextHandle
{
    uint32_t name = 0;
    void* context = InvalidGLContext();
    bool operator==(const GLContextHandle&) const = default;
};

// ---- extensions
#define KELVO_GL_EXTENSIONS(X) \
    X(GL_AMD_vertex_shader_layer) X(GL_ANDROID_extension_pack_es31a) X(GL_APPLE_color_buffer_packed_float) \
    X(GL_APPLE_framebuffer_multisample) X(GL_APPLE_texture_format_BGRA8888) X(GL_APPLE_texture_max_level) \
    X(GL_APPLE_texture_packed_float) X(GL_ARB_clear_buffer_object) X(GL_ARB_compute_shader) \
    X(GL_ARB_copy_buffer) X(GL_ARB_copy_image) X(GL_ARB_depth_clamp) X(GL_ARB_depth_texture) \
    X(GL_ARB_direct_state_access) X(GL_ARB_draw_buffers_blend) X(GL_ARB_draw_elements_base_vertex) \
    X(GL_ARB_draw_indirect) X(GL_ARB_draw_instanced) X(GL_ARB_ES2_compatibility) X(GL_ARB_ES3_compatibility) \
    X(GL_ARB_ES3_1_compatibility) X(GL_ARB_framebuffer_blit) X(GL_ARB_framebuffer_object) \
    X(GL_ARB_framebuffer_sRGB) X(GL_ARB_geometry_shader4) X(GL_ARB_get_program_binary) \
    X(GL_ARB_internalformat_query2) X(GL_ARB_invalidate_subdata) X(GL_ARB_map_buffer_range) \
    X(GL_ARB_sampler_objects) X(GL_ARB_separate_shader_objects) X(GL_ARB_shader_image_load_store) \
    X(GL_ARB_shader_storage_buffer_object) X(GL_ARB_shader_viewport_layer_array) X(GL_ARB_sparse_texture) \
    X(GL_ARB_tessellation_shader) X(GL_ARB_texture_compression_bptc) X(GL_ARB_texture_compression_rgtc) \
    X(GL_ARB_texture_cube_map_array) X(GL_ARB_texture_mirror_clamp_to_edge) X(GL_ARB_texture_storage) \
    X(GL_ARB_texture_swizzle) X(GL_ARB_texture_view) X(GL_ARB_timer_query) X(GL_ARB_transform_feedback3) \
    X(GL_ARB_uniform_buffer_object) X(GL_ARB_vertex_array_object) X(GL_ARB_vertex_buffer_object) \
    X(GL_ATI_meminfo) X(GL_ATI_texture_mirror_once) X(GL_EXT_blend_minmax) X(GL_EXT_clip_cull_distance) \
    X(GL_EXT_color_buffer_float) X(GL_EXT_color_buffer_half_float) X(GL_EXT_copy_image) X(GL_EXT_debug_label) \
    X(GL_EXT_debug_marker) X(GL_EXT_direct_state_access) X(GL_EXT_discard_framebuffer) \
    X(GL_EXT_disjoint_timer_query) X(GL_EXT_draw_buffers) X(GL_EXT_draw_elements_base_vertex) \
    X(GL_EXT_draw_instanced) X(GL_EXT_float_blend) X(GL_EXT_framebuffer_multisample_blit_scaled) \
    X(GL_EXT_geometry_shader) X(GL_EXT_map_buffer_range) X(GL_EXT_multisampled_render_to_texture) \
    X(GL_EXT_packed_depth_stencil) X(GL_EXT_pvrtc_sRGB) X(GL_EXT_render_snorm) \
    X(GL_EXT_separate_shader_objects) X(GL_EXT_shader_texture_lod) X(GL_EXT_shadow_samplers) \
    X(GL_EXT_sparse_texture) X(GL_EXT_sRGB) X(GL_EXT_sRGB_write_control) X(GL_EXT_tessellation_shader) \
    X(GL_EXT_texture_buffer) X(GL_EXT_texture_compression_rgtc) X(GL_EXT_texture_compression_s3tc) \
    X(GL_EXT_texture_cube_map_array) X(GL_EXT_texture_filter_anisotropic) X(GL_EXT_texture_format_BGRA8888) \
    X(GL_EXT_texture_mirror_clamp) X(GL_EXT_texture_mirror_clamp_to_edge) X(GL_EXT_texture_norm16) \
    X(GL_EXT_texture_rg) X(GL_EXT_texture_sRGB_decode) X(GL_EXT_texture_sRGB_R8) X(GL_EXT_texture_sRGB_RG8) \
    X(GL_EXT_texture_storage) X(GL_EXT_texture_swizzle) X(GL_EXT_texture_type_2_10_10_10_REV) \
    X(GL_EXT_texture_view) X(GL_GOOGLE_depth_texture) X(GL_IMG_multisampled_render_to_texture) \
    X(GL_IMG_texture_compression_pvrtc) X(GL_IMG_texture_format_BGRA8888) X(GL_KHR_blend_equation_advanced) \
    X(GL_KHR_blend_equation_advanced_coherent) X(GL_KHR_debug) X(GL_KHR_texture_compression_astc_ldr) \
    X(GLX_MESA_query_renderer) X(GL_NV_blend_equation_advanced) X(GL_NV_blend_equation_advanced_coherent) \
    X(GL_NV_coverage_sample) X(GL_NV_depth_nonlinear) X(GL_NV_draw_buffers) X(GL_NV_draw_instanced) \
    X(GL_NV_fbo_color_attachments) X(GL_NV_framebuffer_blit) X(GL_NV_framebuffer_multisample) \
    X(GL_NV_packed_float) X(GL_NV_read_buffer) X(GL_NV_sRGB_formats) X(GL_NV_timer_query) \
    X(GL_NV_viewport_array2) X(GL_NVX_gpu_memory_info) X(GL_OES_compressed_ETC1_RGB8_texture) \
    X(GL_OES_copy_image) X(GL_OES_depth24) X(GL_OES_depth_texture) X(GL_OES_depth_texture_cube_map) \
    X(GL_OES_draw_elements_base_vertex) X(GL_OES_element_index_uint) X(GL_OES_fbo_render_mipmap) \
    X(GL_OES_geometry_shader) X(GL_OES_get_program_binary) X(GL_OES_mapbuffer) X(GL_OES_packed_depth_stencil) \
    X(GL_OES_tessellation_shader) X(GL_OES_texture_3D) X(GL_OES_texture_cube_map_array) \
    X(GL_OES_texture_float) X(GL_OES_texture_float_linear) X(GL_OES_texture_half_float) \
    X(GL_OES_texture_half_float_linear) X(GL_OES_texture_npot) X(GL_OES_texture_view) \
    X(GL_OES_vertex_array_object) X(GL_OES_vertex_half_float) X(GL_OVR_multiview) \
    X(GL_OVR_multiview_multisampled_render_to_texture) X(GL_WEBGL_depth_texture)

#define KELVO_WEB_EXTENSIONS(X) \
    X(ANGLE_instanced_arrays) X(EXT_texture_filter_anisotropic) X(EXT_sRGB) X(WEBGL_color_buffer_float) \
    X(WEBGL_compressed_texture_astc_ldr) X(WEBGL_compressed_texture_es3) X(WEBGL_compressed_texture_etc1) \
    X(WEBGL_compressed_texture_pvrtc) X(WEBGL_compressed_texture_s3tc) X(WEBGL_compressed_texture_s3tc_srgb) \
    X(WEBGL_depth_texture) X(WEBGL_draw_buffers) X(WEBKIT_EXT_texture_filter_anisotropic) \
    X(WEBKIT_WEBGL_compressed_texture_s3tc)

enum GLExtension : int32_t
{
#define KELVO_GL_EXTENSION_ENUM(name) k##name,
    KELVO_GL_EXTENSIONS(KELVO_GL_EXTENSION_ENUM)
#undef KELVO_GL_EXTENSION_ENUM
    kGLExtensionCount
};
enum WebGLExtension : int32_t
{
#define KELVO_WEB_EXTENSION_ENUM(name) k##name,
    KELVO_WEB_EXTENSIONS(KELVO_WEB_EXTENSION_ENUM)
#undef KELVO_WEB_EXTENSION_ENUM
    kWebExtensionCount
};
static_assert(kGLExtensionCount == 145 && kWebExtensionCount == 14);

// The extension string of an enumerator ("GL_EXT_sRGB").
const char* GetGLExtensionName(GLExtension extension);
// Clears both sets, then sets the bit of every string that equals a known name whole:
// strings beginning "GL_" or "GLX_" against the GL names, others against the web names.
void ParseExtensions(const std::vector<std::string>& names);
void ClearExtensions();
bool HasExtension(GLExtension extension);
bool HasWebExtension(WebGLExtension extension);
// Empty for an empty list, else each name preceded by one space.
std::string JoinExtensionNames(const std::vector<std::string>& names);

// ---- levels
// " <OpenGL ES 3.0>" and so on; with "-force-clamped" the levels 1 to 12 carry
// " (no extensions)" inside the brackets. Level 0 is " <OpenGL>".
std::string GetContextLevelName(int32_t level);
struct GLContextLevelInfo
{
    int32_t major, minor;
    uint32_t shaderCaps;
};
// Levels 1 to 12; {0, 0, 0} for others.
GLContextLevelInfo GetContextLevelInfo(int32_t level);

// ---- contexts
struct ContextDataGLES
{
    ContextDataGLES(void* context, ApiLayerGLES& api);
    ~ContextDataGLES();

    void* context;
    ApiLayerGLES* api;
    std::unique_ptr<FramebufferManagerGLES> framebuffers; // holds the context's default framebuffer
    GLContextHandle vertexArray{0, reinterpret_cast<void*>(uintptr_t(-1))}; // none of its own here
};

struct ContextTableGLES
{
    std::map<void*, std::unique_ptr<ContextDataGLES>> records;
    void* current = InvalidGLContext();
    ContextDataGLES* currentRecord = nullptr;
    void* master = InvalidGLContext();
    ContextDataGLES* masterRecord = nullptr;
};

// Makes the context the device's current one (MasterGLContextMarker: the master), creating
// its record on first use; always resets the layer's state cache. Returns the current record.
ContextDataGLES* ActivateContext(ContextTableGLES& table, ApiLayerGLES& api, void* context);
// Releases every record's framebuffer objects without GL calls and clears the current one.
void ReleaseContexts(ContextTableGLES& table);
// The current record's framebuffer manager (null without a current record).
FramebufferManagerGLES* GetCurrentFramebufferManager(ContextTableGLES& table);
GLContextHandle GetDefaultFramebuffer(ContextTableGLES& table);
GLContextHandle GetContextVertexArray(ContextTableGLES& table);
struct RenderSurfaceBase;
// Every record but the current one forgets the surface (deferred release of its objects).
void ForgetSurfaceInOtherContexts(ContextTableGLES& table, RenderSurfaceBase* surface);
