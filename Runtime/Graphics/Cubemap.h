#pragma once
// Cubemap: a Texture2D with six square images, one per cube face (+X, -X, +Y, -Y, +Z, -Z),
// uploaded as one cube texture. The faces live in Texture2D's shared image record (image count
// 6, face after face); crunched data is one stream holding every face. After an upload the
// cube always samples with clamp in U, V and W.
//
// Stored form: Texture2D's, then m_SourceTextures ("vector" of "PPtr<Texture2D>"), the face
// textures the cube was built from, kept for serialization only.

#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;

class Cubemap : public Texture2D
{
    KELVO_DECLARE_OBJECT(Cubemap, Texture2D)
public:
    static constexpr int32_t kFaceCount = 6;

    Cubemap(MemLabelId label, CreationMode mode);

    // ---- Texture
    int32_t GetDimension() const override { return 4; }
    int32_t GetSliceCount() const override { return kFaceCount; }
    // The faces are read whole (face size = the complete image size); wraps become clamp.
    void FillAsyncLoadCommand(AsyncTextureUploadCommand& command, int32_t mipsToSkip) override;

    // ---- Texture2D
    // Checks in order, logged against the object: "NPOT Cubemaps are not supported" (a
    // non-power-of-two size when the device refuses it for this mip setting: an explicit mip
    // count above 1 needs full support, anything else any support), "Cubemap faces must be
    // square"; then Texture2D's checks with six images.
    bool InitTexture(int32_t width, int32_t height, int32_t format, uint32_t flags = kMipmapMask, int32_t imageCount = 1,
        int32_t mipCount = -1, intptr_t nativeTexture = 0, int32_t nativeDimension = 4) override;
    // Logs "GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6" and uploads nothing when the
    // faces do not fit a cube; "Decrunching failed." when crunched data cannot be unpacked.
    // Readable cubes keep their data, others drop it.
    void UploadTexture() override;
    // Each face's chain from its mip 0; "Rebuilding mipmaps of compressed textures is not
    // supported" for compressed data, "Cubemap must have 6 faces" for data of another count.
    void RebuildMipMap() override;

    const dynamic_array<PPtr<Texture2D>>& GetSourceTextures() const { return m_SourceTextures; }
    dynamic_array<PPtr<Texture2D>>& GetSourceTexturesForEditing() { return m_SourceTextures; }

protected:
    ~Cubemap() override;

private:
    dynamic_array<PPtr<Texture2D>> m_SourceTextures;
};

// The cube upload shared with the streamed path: crunched data (upload flag 4) is unpacked for
// all six faces first (false when that fails); then the device's cube upload gets the faces.
bool UploadCubemapData(TextureID texture, const uint8_t* data, uint64_t totalSize, uint64_t faceSize, int32_t width,
    int32_t height, int32_t mipCount, int32_t textureFormat, bool sRGB, uint32_t uploadFlags, GfxDevice& device);
