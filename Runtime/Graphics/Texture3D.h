#pragma once
// The flat-block textures: Texture3D, Texture2DArray and CubemapArray keep their pixels as one
// CPU block.
//
// Texture3D: a volume texture of one uncompressed format, with an optional mip chain, kept on
// the CPU as one flat block and uploaded as a 3D texture. The flat block holds mips 0..n-1
// back to back; mip i is d_i slices of h_i rows of w_i texels (each side halved per mip, at
// least 1), rows unpadded. The block is one texel longer than the chain; a new one is filled
// with 0xCD. Validation happens before anything changes: a refused InitTexture (sizes, format,
// the 2 GB limit) leaves the old block, sizes and format as they were.
//
// While GPU-only (applied with makeNoLongerReadable) the texture is neither unloaded (unless
// forced) nor uploaded again. A device without 3D textures keeps it CPU-only.
//
// Stored form (version 2), after Texture's fields: m_Width, m_Height, m_Depth, m_Format,
// m_MipCount (aligned), m_DataSize, m_TextureSettings, m_IsReadable (aligned), "image data"
// (typeless), m_StreamData. Version 1 held "m_MipMap" (bool) instead of m_MipCount. Loaded
// fields are checked like InitTexture's arguments and the data must cover the chain unless it
// is streamed; otherwise an error is logged and the texture keeps no block.

#include <cstdint>
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"

// Bytes of the first mipCount mips of a volume; 0 for compressed or unknown formats.
uint64_t ComputeTextureSize3D(int32_t mipCount, int32_t width, int32_t height, int32_t depth, int32_t format);

class Texture3D : public Texture
{
    KELVO_DECLARE_OBJECT(Texture3D, Texture)
public:
    static constexpr int32_t kVersion = 2;
    static constexpr int32_t kMaxSize = 2048;

    Texture3D(MemLabelId label, CreationMode mode);

    // ---- Object and Texture
    void ReleaseMainThreadResources() override;
    void ResetToDefaults() override;
    void OnAfterLoad(AfterLoadMode mode) override;
    // Loading thread: starts the load of streamed pixels.
    void OnAfterLoadThreaded() override;
    void FillAsyncLoadCommand(AsyncTextureUploadCommand& command, int32_t mipsToSkip) override;
    const uint8_t* GetStoredPixels(uint64_t& size) const override;
    void MoveDataToStream(const StreamingInfo& info) override;
    int64_t ReportMemoryUse() const override { return int64_t(m_DataSize); }
    void ApplySettings() override;
    bool CanReloadData() const override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDataDepth() const { return m_Depth; }
    int32_t GetDimension() const override { return 3; }
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool forceAll) override;
    void UploadToGfxDevice() override;

    // ---- creation and uploads
    // Validates, then replaces the block (false, logged against the object: "NPOT Texture3D is
    // not supported (%dx%dx%d)", "Invalid texture format (%d) for Texture3D", "Texture3D does not
    // support compressed formats (format %d)", "Texture3D has out of range width / height /
    // depth (%dx%dx%d, max allowed %d)", "Texture3D (%dx%dx%d) is too large, currently up to 2GB
    // is allowed"; false silently when the allocation fails). Nothing changes on failure.
    bool InitTexture(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmaps);
    // makeNoLongerReadable: GPU-only from now on; updateMipmaps rebuilds the chain; then uploads.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    // Hands the block to the device's 3D upload, registers the id, applies settings; a
    // non-readable texture drops its block afterwards.
    void UploadTexture();
    void DestroyGPUTexture();
    // Rebuilds mips 1..n-1 from mip 0; logs "Rebuilding mipmaps of compressed textures is not
    // supported" for compressed formats.
    void RebuildMipMap();

    // ---- pixels of one mip, slices one after another
    // False silently for no colours; "Texture has no data" without a block, "Invalid mip level"
    // outside the chain; a colour array shorter than the mip is refused by the writer.
    bool SetPixels(const ColorRGBAf* colors, int32_t count, int32_t mip);
    bool GetPixels(ColorRGBAf* colors, int32_t count, int32_t mip);

    int32_t GetFormat() const { return m_Format; }
    const uint8_t* GetImageData() const { return m_Data; }
    uint8_t* GetImageDataForEditing() { return m_Data; }
    uint64_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_Uploaded; }
    bool IsGpuOnly() const { return m_GpuOnly; }

protected:
    ~Texture3D() override;

private:
    uint64_t MipOffset(int32_t mip) const;
    void FreeBlock();
    // What a read left: false (after an error) when the fields or the byte count do not fit.
    bool CheckLoadedData(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount,
        uint64_t storedBytes, bool streamed);

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    int32_t m_Format = 5;
    uint8_t* m_Data = nullptr; // owned, label Texture, 32-byte aligned; data size + one texel
    uint64_t m_DataSize = 0;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
    bool m_GpuOnly = false;
};

// Texture2DArray: equally sized 2D slices of one format (compressed formats too), each with its
// own mip chain, uploaded as one 2D-array texture. The block holds slice 0, slice 1, ...; slice
// k starts at k x slice size and holds its mips in the 2D layout. The block is exactly the data
// size; a new one is filled with 0xFF. Creation checks run before anything changes: a refused
// InitTexture leaves the old block and layout. A device without 2D arrays refuses every creation.
//
// Stored form (version 1), after Texture's fields: m_Width, m_Height, m_Depth, m_Format,
// m_MipCount, m_DataSize, m_TextureSettings, m_ColorSpace, m_IsReadable (aligned), "image data"
// (typeless), m_StreamData. The slice size is read back as m_DataSize / m_Depth, so it holds
// for streamed data too; loaded fields and data are checked as Texture3D's.
class Texture2DArray : public Texture
{
    KELVO_DECLARE_OBJECT(Texture2DArray, Texture)
public:
    static constexpr int32_t kVersion = 1;

    Texture2DArray(MemLabelId label, CreationMode mode);

    // ---- Object and Texture
    void ReleaseMainThreadResources() override;
    void ResetToDefaults() override;
    void OnAfterLoad(AfterLoadMode mode) override;
    // Loading thread: starts the load of streamed pixels.
    void OnAfterLoadThreaded() override;
    void FillAsyncLoadCommand(AsyncTextureUploadCommand& command, int32_t mipsToSkip) override;
    const uint8_t* GetStoredPixels(uint64_t& size) const override;
    void MoveDataToStream(const StreamingInfo& info) override;
    int64_t ReportMemoryUse() const override { return int64_t(m_DataSize); }
    void ApplySettings() override;
    bool CanReloadData() const override { return m_Data != nullptr || m_IsReadable; }
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDataDepth() const { return m_Depth; }
    int32_t GetSliceCount() const override { return m_Depth; }
    int32_t GetDimension() const override { return 5; }
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool forceAll) override;
    void UploadToGfxDevice() override { UploadTexture(); }

    // ---- creation and uploads
    // Checks in order, each logged against the object: "Texture2DArray is not supported on this
    // platform/GPU", "Invalid texture format (%i) for Texture2DArray", "Texture2DArray has out of
    // range width (got %i max supported %i)", the same for height, "Texture2DArray has out of
    // range depth (got %i max supported %i)", "Texture2DArray is too large; only support up to
    // 2GB sizes". False silently when the allocation fails. Nothing changes on failure.
    bool InitTexture(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmaps);
    void Apply(bool updateMipmaps);
    void UploadTexture();
    void DestroyGPUTexture();
    // Logs "Rebuilding mipmaps of compressed 2DArray textures is not supported" for compressed
    // formats; else rebuilds each slice's chain from its mip 0.
    void RebuildMipMap();

    int32_t GetFormat() const { return m_Format; }
    const uint8_t* GetImageData() const { return m_Data; }
    uint8_t* GetImageDataForEditing() { return m_Data; }
    uint64_t GetDataSize() const { return m_DataSize; }
    uint64_t GetSliceSize() const { return m_SliceSize; }
    bool IsUploaded() const { return m_Uploaded; }
    // Whether the device samples 2D-array textures.
    static bool IsSupported();

protected:
    ~Texture2DArray() override;

private:
    void FreeBlock();

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    int32_t m_Format = 5;
    uint8_t* m_Data = nullptr; // owned, label Texture, 32-byte aligned; exactly the data size
    uint64_t m_DataSize = 0;
    uint64_t m_SliceSize = 0;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
};

// CubemapArray: cubemaps of one square face size and format, uploaded as one cube-array texture.
// The block holds cubemap 0 faces 0..5, cubemap 1 faces 0..5, ...; face k starts at k x face
// size and holds its mips in the 2D layout. Otherwise as Texture2DArray: exactly the data size,
// a new block filled with 0xFF, nothing changed by a refused InitTexture.
//
// Stored form (version 1), after Texture's fields: m_Width, m_CubemapCount, m_Format,
// m_MipCount, m_DataSize, m_TextureSettings, m_ColorSpace, m_IsReadable (aligned), "image data"
// (typeless), m_StreamData.
class CubemapArray : public Texture
{
    KELVO_DECLARE_OBJECT(CubemapArray, Texture)
public:
    static constexpr int32_t kVersion = 1;

    CubemapArray(MemLabelId label, CreationMode mode);

    // ---- Object and Texture
    void ReleaseMainThreadResources() override;
    void ResetToDefaults() override;
    void OnAfterLoad(AfterLoadMode mode) override;
    // Loading thread: starts the load of streamed pixels.
    void OnAfterLoadThreaded() override;
    void FillAsyncLoadCommand(AsyncTextureUploadCommand& command, int32_t mipsToSkip) override;
    const uint8_t* GetStoredPixels(uint64_t& size) const override;
    void MoveDataToStream(const StreamingInfo& info) override;
    int64_t ReportMemoryUse() const override { return int64_t(m_DataSize); }
    bool CanReloadData() const override { return m_Data != nullptr || m_IsReadable; }
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Width; }
    int32_t GetDataDepth() const { return 6 * m_CubemapCount; }
    int32_t GetSliceCount() const override { return 6 * m_CubemapCount; }
    int32_t GetDimension() const override { return 6; }
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool forceAll) override;
    void UploadToGfxDevice() override { UploadTexture(); }

    // ---- creation and uploads
    // Checks in order, each logged against the object: "TextureCubeArray is not supported on
    // this platform/GPU", "Invalid texture format (%i) for TextureCubeArray", "TextureCubeArray
    // has out of range width (got %i max supported %i)", the same for height (checked, never
    // stored), "TextureCubeArray has out of range cubemap count (got %i max supported %i)" (the
    // slice maximum / 6), "TextureCubeArray is too large; only support up to 2GB sizes". False
    // silently when the allocation fails. Nothing changes on failure.
    bool InitTexture(int32_t width, int32_t height, int32_t cubemapCount, int32_t format, bool mipmaps);
    void Apply(bool updateMipmaps);
    void UploadTexture();
    void DestroyGPUTexture();
    // Logs "Rebuilding mipmaps of compressed CubemapArray textures is not supported" for
    // compressed formats; else rebuilds each face's chain from its mip 0.
    void RebuildMipMap();

    int32_t GetCubemapCount() const { return m_CubemapCount; }
    int32_t GetFormat() const { return m_Format; }
    const uint8_t* GetImageData() const { return m_Data; }
    uint8_t* GetImageDataForEditing() { return m_Data; }
    uint64_t GetDataSize() const { return m_DataSize; }
    uint64_t GetFaceSize() const { return m_FaceSize; }
    bool IsUploaded() const { return m_Uploaded; }
    // Whether the device samples cube-array textures.
    static bool IsSupported();

protected:
    ~CubemapArray() override;

private:
    void FreeBlock();

    int32_t m_Width = 0;
    int32_t m_CubemapCount = 0;
    int32_t m_Format = 5;
    uint8_t* m_Data = nullptr; // owned, label Texture, 32-byte aligned; exactly the data size
    uint64_t m_DataSize = 0;
    uint64_t m_FaceSize = 0;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
};
