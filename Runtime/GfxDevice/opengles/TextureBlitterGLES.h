#pragma once
// TextureBlitterGLES: copies a texture onto the bound target with a shader, where a
// framebuffer blit is not enough: one triangle covering the viewport, the texture sampled at
// uvOffsetAndScale, alpha kept or forced to 1, optionally converted from linear to sRGB.
// The shaders are GLSL ES 3.00 at ES 3 levels and GLSL ES 1.00 at ES 2.0.
//
// Made on first use per context; the device thread.

#include <cstdint>
#include <string>

class GfxDeviceGLES;
class ApiLayerGLES;

class TextureBlitterGLES
{
public:
    ~TextureBlitterGLES() { Release(); }

    // True when the program exists and linked; a failed link is logged (CheckProgram) and
    // leaves nothing behind. A made blitter is reused.
    bool Create(ApiLayerGLES& api, bool keepAlpha, bool convertToSRGB);
    // Draws the GL texture over the current viewport.
    void Blit(GfxDeviceGLES& device, uint32_t textureName, const float uvOffsetAndScale[4]);
    void Release();
    uint32_t GetProgram() const { return m_Program; }

    // The shader sources of a context level (1 ES 2.0, else ES 3).
    static std::string VertexSource(int32_t level);
    static std::string FragmentSource(int32_t level, bool keepAlpha, bool convertToSRGB);

private:
    ApiLayerGLES* m_Api = nullptr;
    uint32_t m_Program = 0;
    uint32_t m_VertexBuffer = 0;
    uint32_t m_IndexBuffer = 0;
    int32_t m_TexLocation = -1;
    int32_t m_UVLocation = -1;
};
