#pragma once
// Blits: draw a source texture into a render texture (or the back buffer) through the
// built-in blit materials or a given material, and the small render-texture helpers the image
// effects and camera stacks share.
//
// A blit draws one unit-square quad under an orthographic projection of the unit square. With
// a two-eye destination (XR usage 2) it draws both eyes: twice side by side (double-wide mode)
// for a destination of volume depth 1, once instanced otherwise. Every blit puts back what it
// changes: the device's matrices, wireframe mode, single-pass stereo mode and active eye, and
// the global keywords. Main thread (GetGfxDevice).
//
// Built-in blit shaders, by index (GetBlitMaterial): 0 "Hidden/BlitCopy", 1
// "Hidden/VR/BlitTexArraySlice", 2 "Hidden/BlitCopyDepth", 3 "Hidden/ConvertTexture", 4
// "Hidden/BlitToDepth", 5 "Hidden/BlitToDepth_MSAA", 6 "Hidden/VR/BlitTexArraySliceToDepth", 7
// "Hidden/VR/BlitTexArraySliceToDepth_MSAA". Their materials are made on first use (hide flags
// 61) and kept for the life of the process.

#include <cstdint>
#include "Runtime/Math/Vector2.h"

class Material;
class RenderTexture;
class ShaderPassContext;
class Shader;
class SharedMaterialData;
class Texture;

// Options of a blit.
enum BlitOptions : uint32_t
{
    kBlitNone = 0,
    kBlitSetRenderTarget = 1, // make the destination the render target
    kBlitSetMainTexture = 2, // bind the source as "_MainTex" with the caller's scale and offset
    kBlitKeepViewport = 4, // bind the destination without touching the viewport
};

enum BuiltinBlitShader : int32_t
{
    kBlitShaderCopy = 0,
    kBlitShaderTexArraySlice = 1,
    kBlitShaderCopyDepth = 2,
    kBlitShaderConvertTexture = 3,
    kBlitShaderToDepth = 4,
    kBlitShaderToDepthMSAA = 5,
    kBlitShaderTexArraySliceToDepth = 6,
    kBlitShaderTexArraySliceToDepthMSAA = 7,
    kBlitShaderCount = 8,
};

// No source: copies the current colour target's pixels (the current camera's render rectangle,
// else the destination's size) into the destination. Source and destination equal: nothing.
// Otherwise draws with "Hidden/BlitCopy" ("Hidden/BlitCopyDepth" for a depth render texture).
void Blit(ShaderPassContext& state, Texture* source, RenderTexture* destination, int32_t depthSlice,
          const Vector2f& scale, const Vector2f& offset, uint32_t options);

// Pass -1 draws every pass of the material's active subshader; cube face -1 means no face.
void BlitWithMaterial(ShaderPassContext& state, Texture* source, RenderTexture* destination, int32_t depthSlice,
                      Material* material, int32_t pass, uint32_t options, int32_t cubeFace, const Vector2f& scale,
                      const Vector2f& offset);

// The core of BlitWithMaterial over the material's shared data. A pass outside -1 .. N-1 logs
// "Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)" and changes
// nothing; a pass that can't be applied is skipped silently.
void BlitMaterialPasses(ShaderPassContext& state, Texture* source, RenderTexture* destination, int32_t depthSlice,
    const SharedMaterialData& materialData, const char* materialName, Shader* shader, int32_t pass, uint32_t options,
    int32_t cubeFace, const Vector2f& scale, const Vector2f& offset);

// The cached built-in material of the index; none (after "Unable to blit. Shader is not yet
// initialized!") while its shader can't be found, and the next call looks again.
Material* GetBlitMaterial(int32_t index);
Material* GetConvertTextureMaterial();
// Forgets the cached materials (shutdown, and tests that swap the shaders).
void ClearBlitMaterialCache();

// Draws the rectangle posMin..posMax of the destination from uvMin..uvMax of the source with
// immediate-mode vertices and the built-in shader of the index (indices 1, 6 and 7 read array
// slice `arraySliceIndex`; 4 to 7 bind the source through its depth surface). A negative
// depth slice draws every slice at once with stereo instancing.
void BlitRectWithBuiltinShader(Texture* source, const Vector2f& uvMin, const Vector2f& uvMax,
    RenderTexture* destination, const Vector2f& posMin, const Vector2f& posMax, bool flipV, int32_t shaderIndex,
    float arraySliceIndex, float depthSlice);
void BlitRect(Texture* source, const Vector2f& uvMin, const Vector2f& uvMax, RenderTexture* destination,
    const Vector2f& posMin, const Vector2f& posMax, bool flipV, Material* material, float depthSlice,
    bool depthSource);

// Applies pass `pass` of the shader's active subshader with the material data (its state key
// and sheet) and the context as it is; the pass's vertex channel mask, or -1 when the pass
// can't be used or is not a normal pass.
int32_t ApplyShaderPass(const SharedMaterialData& materialData, ShaderPassContext& state, Shader& shader, int32_t pass);

// Surface flags 4 (on) or 0 (off) on a multisampled render texture's surfaces (the back
// buffer's for none); nothing for single-sample surfaces.
void SetRenderTextureSurfaceFlags(RenderTexture* texture, bool on);
// The texture's colour contents need not be kept (not for the back buffer), nor its depth.
void DiscardRenderTextureContents(RenderTexture* texture);
// Whether the image-effect chain sets surface flags on this platform: yes.
bool PlatformUsesSurfaceFlags();

// Fills the blit property names; runs from the static initialisers (again is harmless).
void InitializeBlitPropertyNames();
