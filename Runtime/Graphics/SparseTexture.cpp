// SparseTexture: the tiled texture's object side and stored form.
#include "Runtime/Graphics/SparseTexture.h"
#include <type_traits>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/GfxDevice/GfxDevice.h"

SparseTexture::SparseTexture(MemLabelId label, CreationMode mode) : Texture(label, mode)
{
}

SparseTexture::~SparseTexture()
{
    ReleaseDeviceTexture();
}

void SparseTexture::ResetToDefaults()
{
    Texture::ResetToDefaults();
    m_Width = m_Height = 0;
    m_Format = 5;
}

void SparseTexture::ReleaseMainThreadResources()
{
    ReleaseDeviceTexture();
    Texture::ReleaseMainThreadResources();
}

void SparseTexture::ReleaseDeviceTexture()
{
    if (!m_Created)
        return;
    if (GfxDevice* device = GetGfxDevicePtr())
        device->DeleteTexture(GetTextureID());
    m_Created = false;
}

template<class TransferFunction>
void SparseTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, RemapReferencesTransfer>)
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_MipCount, "m_MipCount");
        transfer.Transfer(m_Format, "m_Format");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    }
    NormalizeColorSpace();
}

KELVO_IMPLEMENT_ENGINE_CLASS(SparseTexture, kClassIDSparseTexture, "Core");
