#include "Runtime/GfxDevice/opengles/BackbufferBlitterGLES.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"
#include "Runtime/Memory/MemoryManager.h"

void BackbufferBlitter::Initialize(int32_t variantIndex, bool convertToSRGB)
{
    if (HasProgram())
        return;
    ApiLayerGLES* api = GetApiLayerGLES();
    if (api == nullptr)
        return;
    if (blitter == nullptr)
        blitter = KELVO_NEW(TextureBlitterGLES, kMemGfxDevice)();
    variant = variantIndex;
    srgb = convertToSRGB ? 1 : 0;
    blitter->Create(*api, variantIndex == 0, convertToSRGB);
}

void BackbufferBlitter::Release()
{
    if (blitter != nullptr)
        KELVO_DELETE(blitter, kMemGfxDevice);
    variant = srgb = 0;
}

bool BackbufferBlitter::HasProgram() const
{
    return blitter != nullptr && blitter->GetProgram() != 0;
}
