// LowerResBlitTexture: an id in the native resource table and a size.
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/GfxDevice/NativeResourceTable.h"

LowerResBlitTexture::LowerResBlitTexture(MemLabelId label, CreationMode mode) : Texture(label, mode)
{
}

void LowerResBlitTexture::ReleaseMainThreadResources()
{
    if (GetTextureID() != 0)
        UpdateResource(GetNativeResourceTable(), GetTextureID(), 0);
    Texture::ReleaseMainThreadResources();
}

template<class TransferFunction>
void LowerResBlitTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

KELVO_IMPLEMENT_ENGINE_CLASS(LowerResBlitTexture, kClassIDLowerResBlitTexture, "Core");
