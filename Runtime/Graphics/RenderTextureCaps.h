#pragma once
// RenderTextureCaps: what the render-texture code asks of the active device beyond the
// GraphicsCaps record (which it reads for sizes, format usages, NPOT support, array and
// volume support and dynamic resolution). One process-wide record; the defaults are what the
// OpenGL ES 3 device offers, a device with other answers writes them when it initialises,
// and tests edit them. Main thread.

struct RenderTextureCaps
{
    // Multisampled render targets, of 2D textures and of 2D arrays.
    bool hasRenderTargetMSAA = true;
    bool hasRenderTargetArrayMSAA = false;
    // Multisampled surfaces bound as textures directly, without a resolve surface: 2D, 2D array.
    bool hasMultisampledTextureBinding = false;
    bool hasMultisampledArrayTextureBinding = false;
    bool hasCubeRenderTextures = true;
    bool hasCubeDepthRenderTextures = true;
    // The Depth and Shadowmap colour formats render into a real depth buffer.
    bool hasNativeDepthRenderTextures = true;
    bool hasNativeShadowMaps = true;
    // A render texture's depth buffer can be sampled through a texture id of its own.
    bool hasDepthTextures = false;
    // Render textures are stored top row first; otherwise flipped targets invert the projection.
    bool hasTopDownRenderTextures = false;
    // Memoryless surfaces: single-sampled, multisampled.
    bool hasMemorylessRenderTextures = false;
    bool hasMemorylessMSAARenderTextures = false;
    // Camera rendering: the deferred paths leave the depth texture behind themselves (every
    // Metal device), so a deferred camera runs no separate depth pass.
    bool deferredProvidesDepthTexture = false;
    // A camera clearing to a skybox clears colour as well.
    bool forceColorClearWithSkybox = false;
};

RenderTextureCaps& GetRenderTextureCaps();
