#pragma once
// The Metal device's fixed translations between the engine's format and type numbers and
// Metal's (pixel formats, vertex formats, data types), and the lookup of the twenty
// descriptor classes it makes every descriptor from. Engine texture formats, render-texture
// formats and vertex channel formats are the engine's numbers; Metal values are the
// platform's header numbers (Platform/iOS/Metal/MTLTypes.h names the ones used here).
//
// Pure functions, any thread; ResolveMetalClasses at device creation.

#include <cstdint>
#include "Platform/iOS/Metal/MTLTypes.h"

class MTLClass;

// The pixel format of an engine texture format (0 when none), and in uploadFormat the format
// its data must be converted to before upload (the input itself unless it differs).
uint32_t TextureFormatToMetal(int32_t textureFormat, bool sRGB, int32_t* uploadFormat = nullptr);
uint32_t RenderTextureFormatToMetal(int32_t renderTextureFormat, bool sRGB);
// Depth32Float for any depth format but 0.
uint32_t DepthFormatToMetal(int32_t depthFormat);
// Stencil8 for depth format 2 (with stencil), else 0.
uint32_t StencilFormatToMetal(int32_t depthFormat);
// 2 for Depth32Float_Stencil8, else 1.
int32_t DepthFormatFromMetal(uint32_t pixelFormat);
// The render-texture format a surface of the pixel format is made again with (0 when none).
int32_t RenderTextureFormatFromMetal(uint32_t pixelFormat);
// The engine texture format of CPU images read back from the pixel format.
int32_t ReadbackFormatFromMetal(uint32_t pixelFormat);
// Bytes per pixel of the uncompressed formats, 0 for the rest.
uint32_t MetalBytesPerPixel(uint32_t pixelFormat);
// The block footprint of a compressed format, 1 otherwise.
uint32_t MetalBlockSize(uint32_t pixelFormat);
bool IsColorRenderableFormat(uint32_t pixelFormat);
bool IsBlendableFormat(uint32_t pixelFormat);
// The vertex format of a channel format and dimension (low four bits used), 0 when none.
MTLVertexFormat VertexFormatToMetal(int32_t channelFormat, int32_t dimension);
MTLVertexFormat DataTypeToAttributeFormat(MTLDataType type);
// The vertex format of a data type (0 when none) and its size rounded up to a power of two.
MTLVertexFormat DataTypeToVertexFormat(MTLDataType type, uint32_t* size);

// The descriptor classes by index of kMTLDescriptorClassNames (Platform/iOS/Metal/MTLDescriptors.h);
// resolved once, kept for the process. False when the framework lacks any of them.
bool ResolveMetalClasses();
MTLClass* GetMetalClass(int32_t index);
