// GfxDeviceGLES: the shader copy of grabs. The blitter draws a region of a texture into the
// origin of a colour surface; the device's states, viewport, scissor and program are what
// they were afterwards, so the pass that grabbed goes on as if nothing had been drawn.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

bool GfxDeviceGLES::DrawTextureRegion(RenderSurfaceGLES& destination, uint32_t sourceTexture, int32_t sourceWidth,
    int32_t sourceHeight, const RectInt& region)
{
    FramebufferManagerGLES& manager = GetFramebufferManager();
    TextureBlitterGLES& blitter = manager.GetBlitter();
    if (blitter.GetProgram() == 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return false;
    SurfaceSetupGLES setup;
    setup.colors[0] = &destination;
    setup.colorCount = 1;
    const GLContextHandle target = manager.GetFramebuffer(setup);
    const GLContextHandle previousDraw = m_Api.GetBoundFramebuffer(0);
    const DeviceBlendState* blend = m_Blend;
    const DeviceDepthState* depth = m_Depth;
    const DeviceStencilState* stencil = m_Stencil;
    const int32_t stencilRef = m_StencilRef;
    const DeviceRasterState* raster = m_RequestedRaster;
    const RectInt viewport = manager.GetViewport();
    const bool scissor = m_ScissorEnabled;

    m_Api.BindFramebuffer(0, target);
    if (scissor)
        m_Api.Disable(kGLCapScissorTest);
    manager.SetViewport(RectInt{0, 0, region.width, region.height});
    const float uvOffsetAndScale[4] = {float(region.x) / float(sourceWidth), float(region.y) / float(sourceHeight),
        float(region.width) / float(sourceWidth), float(region.height) / float(sourceHeight)};
    blitter.Blit(*this, sourceTexture, uvOffsetAndScale);

    m_Api.BindFramebuffer(0, previousDraw);
    manager.SetViewport(viewport);
    if (scissor)
        m_Api.Enable(kGLCapScissorTest);
    SetBlendState(blend);
    SetDepthState(depth);
    SetStencilState(stencil, stencilRef);
    SetRasterState(raster);
    // The blitter's program is current in GL now: the next draw binds the device's again.
    if (m_Program != nullptr)
        m_Program->MarkNeedsApply();
    return true;
}
