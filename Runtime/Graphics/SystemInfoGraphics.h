#pragma once
// The native side of the script API's graphics questions (KelvoEngine.SystemInfo): each
// answers from the main-thread graphics device or from the capability record the active
// device filled. Without a device the renderer kind is kGfxRendererNull; without a record
// every query answers false or 0. Main thread only.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"

class GraphicsCaps;

namespace SystemInfoGraphics
{
// Shader capability bit of compute shaders.
constexpr uint32_t kShaderCapsComputeShaders = 0x4000;
// Usages of graphics formats that the format-support query names.
constexpr uint32_t kFormatUsageLinearFilter = 1;
constexpr uint32_t kFormatUsageFirstExtended = 13;
// Descriptor flags (FormatDesc::formatFlags bits 0 and 7) that keep a texture format from
// counting through its alternatives.
constexpr uint32_t kNoAlternativeFormatFlags = 0x1 | 0x80;

GraphicsDeviceType GetGraphicsDeviceType();
// True unless texture coordinates start at the bottom.
bool GetGraphicsUVStartsAtTop();
// The shader level the capability bits give: 20 for the base set; 35 with four render
// targets, 2D arrays and instancing; 40 with geometry shaders too; 45 with compute and
// random writes on top; 50 with tessellation on top of that.
int32_t GetGraphicsShaderLevel();
int32_t GetShaderLevelFromCaps(uint32_t shaderCaps);
bool Supports3DRenderTextures();
uint32_t GetCopyTextureSupport();
bool SupportsComputeShaders();
int32_t SupportedRenderTargetCount();
bool UsesReversedZBuffer();
// The render-texture format's first graphics format can be rendered into (no alternatives).
bool HasRenderTextureNative(int32_t renderTextureFormat);
// The texture format's graphics format can be sampled; when its descriptor has neither flag
// of kNoAlternativeFormatFlags, a sampleable format on its fallback chain counts too.
bool SupportsTextureFormatNative(int32_t textureFormat);
// Format 0 answers false; otherwise the format's own usage bit, with usages 0 and 1 also
// needing it sampleable with a texture format, and usages 3, 4 and 7-12 needing it
// renderable with a render-texture format. Never looks at alternatives.
bool IsFormatSupported(uint32_t graphicsFormat, uint32_t usage);
bool IsFormatSupported(const GraphicsCaps& caps, uint32_t graphicsFormat, uint32_t usage);
}
