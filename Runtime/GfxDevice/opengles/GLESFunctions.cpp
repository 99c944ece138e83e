#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include <dlfcn.h>
#include <cstring>

const char* const kGLESEntryNames[kGLESEntryCount] = {
#define KELVO_GLES_NAME(name) #name,
    KELVO_GLES_ENTRIES(KELVO_GLES_NAME)
#undef KELVO_GLES_NAME
};

namespace GLESFunctionsImpl
{
// Extension forms tried when the core command is missing.
struct Alternate
{
    GLESEntryIndex entry;
    const char* name;
    const char* extension;
};
const Alternate kAlternates[] = {
    {kGLESEntry_glBindVertexArray, "glBindVertexArrayOES", "GL_OES_vertex_array_object"},
    {kGLESEntry_glGenVertexArrays, "glGenVertexArraysOES", "GL_OES_vertex_array_object"},
    {kGLESEntry_glDeleteVertexArrays, "glDeleteVertexArraysOES", "GL_OES_vertex_array_object"},
    {kGLESEntry_glMapBufferRange, "glMapBufferRangeEXT", "GL_EXT_map_buffer_range"},
    {kGLESEntry_glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT", "GL_EXT_map_buffer_range"},
    {kGLESEntry_glUnmapBuffer, "glUnmapBufferOES", "GL_OES_mapbuffer"},
    {kGLESEntry_glDrawBuffers, "glDrawBuffersEXT", "GL_EXT_draw_buffers"},
    {kGLESEntry_glDrawBuffers, "glDrawBuffersNV", "GL_NV_draw_buffers"},
    {kGLESEntry_glReadBuffer, "glReadBufferNV", "GL_NV_read_buffer"},
    {kGLESEntry_glBlitFramebuffer, "glBlitFramebufferNV", "GL_NV_framebuffer_blit"},
    {kGLESEntry_glInvalidateFramebuffer, "glDiscardFramebufferEXT", "GL_EXT_discard_framebuffer"},
    {kGLESEntry_glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT",
        "GL_EXT_multisampled_render_to_texture"},
    {kGLESEntry_glTexImage3D, "glTexImage3DOES", "GL_OES_texture_3D"},
    {kGLESEntry_glTexStorage2D, "glTexStorage2DEXT", "GL_EXT_texture_storage"},
    {kGLESEntry_glTexStorage3D, "glTexStorage3DEXT", "GL_EXT_texture_storage"},
    {kGLESEntry_glDebugMessageInsert, "glDebugMessageInsertKHR", "GL_KHR_debug"},
    {kGLESEntry_glBlendBarrier, "glBlendBarrierKHR", "GL_KHR_blend_equation_advanced"},
    {kGLESEntry_glBlendBarrier, "glBlendBarrierNV", "GL_NV_blend_equation_advanced"},
    {kGLESEntry_glObjectLabel, "glObjectLabelKHR", "GL_KHR_debug"},
    {kGLESEntry_glGetObjectLabel, "glGetObjectLabelKHR", "GL_KHR_debug"},
    {kGLESEntry_glPushDebugGroup, "glPushDebugGroupKHR", "GL_KHR_debug"},
    {kGLESEntry_glPopDebugGroup, "glPopDebugGroupKHR", "GL_KHR_debug"},
    {kGLESEntry_glTexSubImage3D, "glTexSubImage3DOES", "GL_OES_texture_3D"},
    {kGLESEntry_glTexBuffer, "glTexBufferEXT", "GL_EXT_texture_buffer"},
    {kGLESEntry_glTexBuffer, "glTexBufferOES", "GL_OES_texture_buffer"},
    // Commands that exist only as extensions.
    {kGLESEntry_glLabelObjectEXT, "glLabelObjectEXT", "GL_EXT_debug_label"},
    {kGLESEntry_glGetObjectLabelEXT, "glGetObjectLabelEXT", "GL_EXT_debug_label"},
    {kGLESEntry_glInsertEventMarkerEXT, "glInsertEventMarkerEXT", "GL_EXT_debug_marker"},
    {kGLESEntry_glPushGroupMarkerEXT, "glPushGroupMarkerEXT", "GL_EXT_debug_marker"},
    {kGLESEntry_glPopGroupMarkerEXT, "glPopGroupMarkerEXT", "GL_EXT_debug_marker"},
    {kGLESEntry_glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR", "GL_OVR_multiview"},
    {kGLESEntry_glFramebufferTextureMultisampleMultiviewOVR, "glFramebufferTextureMultisampleMultiviewOVR",
        "GL_OVR_multiview_multisampled_render_to_texture"},
    {kGLESEntry_glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT",
        "GL_EXT_multisampled_render_to_texture"},
    {kGLESEntry_glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleIMG",
        "GL_IMG_multisampled_render_to_texture"},
    {kGLESEntry_glTexPageCommitmentEXT, "glTexPageCommitmentEXT", "GL_EXT_sparse_texture"},
    {kGLESEntry_glTextureViewOES, "glTextureViewOES", "GL_OES_texture_view"},
    {kGLESEntry_glTextureViewOES, "glTextureViewEXT", "GL_EXT_texture_view"},
};

void** Slot(GLESFunctions& table, int index)
{
    return reinterpret_cast<void**>(&table) + index;
}

void* OpenLibrary(const char* name)
{
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}
}

static_assert(sizeof(GLESFunctions) == sizeof(void*) * kGLESEntryCount, "one pointer per entry");

bool LoadGLESFunctions(GLESFunctions& table, const std::function<bool(const char* extension)>& hasExtension)
{
    using namespace GLESFunctionsImpl;
    table = GLESFunctions();
    static void* gles = OpenLibrary("libGLESv2.so.2");
    static void* egl = OpenLibrary("libEGL.so.1");
    if (gles == nullptr)
        return false;
    for (int i = 0; i < kGLESEntryCount; ++i)
        *Slot(table, i) = dlsym(gles, kGLESEntryNames[i]);
    typedef void* (*GetProcAddressFunc)(const char*);
    GetProcAddressFunc getProcAddress =
        egl != nullptr ? reinterpret_cast<GetProcAddressFunc>(dlsym(egl, "eglGetProcAddress")) : nullptr;
    for (const Alternate& alternate : kAlternates)
    {
        void** slot = Slot(table, alternate.entry);
        if (*slot != nullptr || !hasExtension || !hasExtension(alternate.extension))
            continue;
        *slot = dlsym(gles, alternate.name);
        if (*slot == nullptr && getProcAddress != nullptr)
            *slot = getProcAddress(alternate.name);
    }
    return true;
}
