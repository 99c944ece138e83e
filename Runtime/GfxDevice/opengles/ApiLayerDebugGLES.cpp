// Debug labels and markers of the OpenGL ES API layer.
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

uint32_t TranslationGLES::LabelObjectKindEXT(int32_t kind)
{
    static const uint32_t kinds[kGLLabelKindCount] = {GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT,
        GL_PROGRAM_OBJECT_EXT, GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT, GL_TRANSFORM_FEEDBACK, GL_SAMPLER,
        GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER};
    return kind >= 0 && kind < kGLLabelKindCount ? kinds[kind] : 0;
}

uint32_t TranslationGLES::LabelObjectKindKHR(int32_t kind)
{
    static const uint32_t kinds[kGLLabelKindCount] = {GL_BUFFER, GL_SHADER, GL_PROGRAM, GL_VERTEX_ARRAY, GL_QUERY,
        GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER};
    return kind >= 0 && kind < kGLLabelKindCount ? kinds[kind] : 0;
}

void ApiLayerGLES::SetObjectLabel(int32_t kind, uint32_t name, const char* label)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (!caps.hasDebugLabel || label == nullptr || kind < 0 || kind >= kGLLabelKindCount)
        return;
    if (caps.hasKHRDebug && m_GL.glObjectLabel != nullptr)
        m_GL.glObjectLabel(TranslationGLES::LabelObjectKindKHR(kind), name, -1, label);
    else if (m_GL.glLabelObjectEXT != nullptr)
        m_GL.glLabelObjectEXT(TranslationGLES::LabelObjectKindEXT(kind), name, 0, label);
}

std::string ApiLayerGLES::GetObjectLabel(int32_t kind, uint32_t name) const
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (!caps.hasDebugLabel || kind < 0 || kind >= kGLLabelKindCount)
        return std::string();
    char label[129] = {};
    GLsizei length = 0;
    if (m_GL.glGetObjectLabelEXT != nullptr)
        m_GL.glGetObjectLabelEXT(TranslationGLES::LabelObjectKindEXT(kind), name, sizeof(label), &length, label);
    else if (m_GL.glGetObjectLabel != nullptr)
        m_GL.glGetObjectLabel(TranslationGLES::LabelObjectKindKHR(kind), name, sizeof(label), &length, label);
    return std::string(label, std::min<size_t>(std::max<GLsizei>(length, 0), 128));
}

void ApiLayerGLES::InsertDebugMarker(const char* text)
{
    if (!GetGraphicsCapsGLES().hasDebugLabel || text == nullptr || m_GL.glDebugMessageInsert == nullptr)
        return;
    m_GL.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
        text);
}
