#pragma once
// GLESFunctions: the table of GL entry points through which the OpenGL ES device reaches the
// driver. Every GL call of the device goes through one member of one table (the API layer's,
// ApiLayerGLES), so a test can replace entries: GLCallRecorder (Runtime/Testing) swaps every
// entry for one that records the call and forwards it, and may answer some calls itself.
//
// Entries are looked up by name with dlsym in the GLES library; a command the library lacks
// may be filled from its extension form, looked up with eglGetProcAddress only when the
// context lists that extension (eglGetProcAddress answers something for any name). An entry
// stays null when neither exists; callers test the capabilities, not the pointers.
//
// Loading needs a current context (the extension list comes from it). The table is plain
// data: the thread that owns the context uses it.

#include <GLES3/gl32.h>
// Extension commands are declared too, so that decltype gives their entries a type; nothing
// links against them (every entry is looked up at run time).
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GLES2/gl2ext.h>
#include <cstddef>
#include <functional>

// X(name): one entry, typed as the GL prototype of that name.
#define KELVO_GLES_ENTRIES(X) \
    X(glActiveTexture) X(glAttachShader) X(glBindAttribLocation) X(glBindBuffer) X(glBindBufferBase) \
    X(glBindFramebuffer) X(glBindRenderbuffer) X(glBindSampler) X(glBindTexture) X(glBindVertexArray) \
    X(glBlendEquation) X(glBlendEquationSeparate) X(glBlendEquationi) X(glBlendEquationSeparatei) \
    X(glBlendFuncSeparate) X(glBlendFuncSeparatei) X(glBlitFramebuffer) X(glBufferData) X(glBufferSubData) \
    X(glCheckFramebufferStatus) X(glClear) X(glClearColor) X(glClearDepthf) X(glClearStencil) \
    X(glClientWaitSync) X(glColorMask) X(glColorMaski) X(glCompileShader) X(glCompressedTexImage2D) \
    X(glCopyBufferSubData) X(glCopyTexSubImage2D) X(glCreateProgram) X(glCreateShader) X(glCullFace) X(glDebugMessageInsert) \
    X(glDeleteBuffers) X(glDeleteFramebuffers) X(glDeleteProgram) X(glDeleteRenderbuffers) X(glDeleteSamplers) \
    X(glDeleteShader) X(glDeleteSync) X(glDeleteTextures) X(glDeleteVertexArrays) X(glDepthFunc) X(glDepthMask) \
    X(glDetachShader) X(glDisable) X(glDisableVertexAttribArray) X(glDrawArrays) X(glDrawArraysInstanced) \
    X(glDrawBuffers) X(glDrawElements) X(glDrawElementsInstanced) X(glEnable) X(glEnableVertexAttribArray) \
    X(glFenceSync) X(glFinish) X(glFlush) X(glFlushMappedBufferRange) X(glFramebufferRenderbuffer) \
    X(glFramebufferTexture) X(glFramebufferTexture2D) X(glFramebufferTextureLayer) X(glFrontFace) \
    X(glGenBuffers) X(glGenFramebuffers) X(glGenRenderbuffers) X(glGenSamplers) X(glGenTextures) \
    X(glGenVertexArrays) X(glGenerateMipmap) X(glGetError) X(glGetFramebufferAttachmentParameteriv) \
    X(glGetIntegerv) X(glGetProgramInfoLog) X(glGetProgramiv) X(glGetShaderInfoLog) X(glGetShaderiv) \
    X(glGetShaderPrecisionFormat) X(glGetString) X(glGetStringi) X(glGetTexLevelParameteriv) \
    X(glGetTexParameteriv) X(glGetUniformLocation) X(glInvalidateFramebuffer) X(glLinkProgram) \
    X(glMapBufferRange) X(glPatchParameteri) X(glPixelStorei) X(glPolygonOffset) X(glReadBuffer) \
    X(glReadPixels) X(glRenderbufferStorage) X(glRenderbufferStorageMultisample) X(glSamplerParameteri) \
    X(glScissor) X(glShaderSource) X(glStencilFuncSeparate) X(glStencilMask) X(glStencilOpSeparate) \
    X(glTexImage2D) X(glTexImage3D) X(glTexParameteri) X(glTexStorage2D) X(glTexStorage2DMultisample) \
    X(glTexStorage3D) X(glTexStorage3DMultisample) X(glTexSubImage2D) X(glUniform1i) X(glUniform4fv) \
    X(glUnmapBuffer) X(glUseProgram) X(glVertexAttrib4fv) X(glVertexAttribIPointer) X(glVertexAttribPointer) \
    X(glViewport) X(glUniform1fv) X(glUniform2fv) X(glUniform3fv) X(glUniform1iv) X(glUniform2iv) \
    X(glUniform3iv) X(glUniform4iv) X(glUniform1uiv) X(glUniform2uiv) X(glUniform3uiv) X(glUniform4uiv) \
    X(glUniformMatrix3fv) X(glUniformMatrix4fv) X(glGetActiveUniform) X(glGetUniformiv) \
    X(glGetActiveUniformBlockiv) X(glGetActiveUniformBlockName) X(glUniformBlockBinding) \
    X(glGetActiveUniformsiv) X(glDrawElementsBaseVertex) X(glDrawElementsInstancedBaseVertex) \
    X(glIsTexture) X(glDispatchCompute) X(glMemoryBarrier) X(glBindImageTexture) X(glGetProgramInterfaceiv) \
    X(glGetProgramResourceiv) X(glGetProgramResourceName) X(glCopyImageSubData) \
    X(glBlendBarrier) X(glObjectLabel) X(glGetObjectLabel) X(glPushDebugGroup) X(glPopDebugGroup) \
    X(glLabelObjectEXT) X(glGetObjectLabelEXT) X(glInsertEventMarkerEXT) X(glPushGroupMarkerEXT) \
    X(glPopGroupMarkerEXT) X(glFramebufferTextureMultiviewOVR) X(glFramebufferTextureMultisampleMultiviewOVR) \
    X(glTexSubImage3D) X(glCompressedTexSubImage2D) X(glCompressedTexSubImage3D) X(glTexBuffer) \
    X(glSamplerParameterf) X(glTexParameterf) X(glFramebufferTexture2DMultisampleEXT) \
    X(glGetInternalformativ) X(glTexPageCommitmentEXT) \
    X(glDispatchComputeIndirect) X(glProgramUniform1fv) X(glProgramUniform2fv) X(glProgramUniform3fv) \
    X(glProgramUniform4fv) X(glProgramUniformMatrix2fv) X(glProgramUniformMatrix2x3fv) \
    X(glProgramUniformMatrix2x4fv) X(glProgramUniformMatrix3x2fv) X(glProgramUniformMatrix3fv) \
    X(glProgramUniformMatrix3x4fv) X(glProgramUniformMatrix4x2fv) X(glProgramUniformMatrix4x3fv) \
    X(glProgramUniformMatrix4fv) X(glProgramUniform1iv) X(glProgramUniform2iv) X(glProgramUniform3iv) \
    X(glProgramUniform4iv) X(glProgramUniform1uiv) X(glProgramUniform2uiv) X(glProgramUniform3uiv) \
    X(glProgramUniform4uiv) X(glGetUniformIndices) X(glTextureViewOES)

struct GLESFunctions
{
#define KELVO_GLES_MEMBER(name) decltype(&::name) name = nullptr;
    KELVO_GLES_ENTRIES(KELVO_GLES_MEMBER)
#undef KELVO_GLES_MEMBER
};

// Entry indices, in table order, and their GL names.
enum GLESEntryIndex : int
{
#define KELVO_GLES_INDEX(name) kGLESEntry_##name,
    KELVO_GLES_ENTRIES(KELVO_GLES_INDEX)
#undef KELVO_GLES_INDEX
    kGLESEntryCount
};
extern const char* const kGLESEntryNames[kGLESEntryCount];

// Fills every entry from the GLES library (the core name) or, when the library lacks it and
// `hasExtension` says that the extension of an alternate form is listed, from that form.
// False when the GLES library cannot be opened (the table is then left all null).
bool LoadGLESFunctions(GLESFunctions& table, const std::function<bool(const char* extension)>& hasExtension);
