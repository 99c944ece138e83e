#pragma once
// SparseTexture: a texture whose device storage is managed in tiles. Here it can be loaded,
// released and destroyed and tells its size and dimension; making the tiled storage and
// committing tiles belong to other code, which sets the created flag while a device texture
// exists for the texture's id. Releasing deletes that device texture only then.
//
// Stored form, after Texture's fields: m_Width, m_Height, m_MipCount, m_Format, m_ColorSpace
// (ints; the colour space reads back as 0 or 1), m_TextureSettings. Main thread only.

#include <cstdint>
#include "Runtime/Graphics/Texture.h"

class SparseTexture : public Texture
{
    KELVO_DECLARE_OBJECT(SparseTexture, Texture)
public:
    SparseTexture(MemLabelId label, CreationMode mode);

    void ReleaseMainThreadResources() override;
    void ResetToDefaults() override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return 2; }
    void UnloadFromGfxDevice(bool) override { ReleaseDeviceTexture(); }
    void UploadToGfxDevice() override {}

    int32_t GetFormat() const { return m_Format; }
    bool IsCreated() const { return m_Created; }
    // Marks that a device texture exists for the id (the tile code makes it).
    void SetCreated(bool created) { m_Created = created; }
    // Deletes the device texture when one exists.
    void ReleaseDeviceTexture();

protected:
    ~SparseTexture() override;

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Format = 5; // ARGB32
    bool m_Created = false;
};
