#include "Platform/iOS/OpenGLES/EAGLOffscreenLayer.h"
#include <GLES3/gl3.h>

bool EAGLOffscreenLayer::Create(int32_t layerWidth, int32_t layerHeight)
{
    if (layerWidth <= 0 || layerHeight <= 0)
        return false;
    width = layerWidth;
    height = layerHeight;
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

void EAGLOffscreenLayer::Release()
{
    if (framebuffer != 0)
        glDeleteFramebuffers(1, &framebuffer);
    if (color != 0)
        glDeleteRenderbuffers(1, &color);
    if (depthStencil != 0)
        glDeleteRenderbuffers(1, &depthStencil);
    framebuffer = color = depthStencil = 0;
}
