#pragma once
// Texture2D: a texture that keeps its pixels on the CPU as well as on the device. The pixels
// live in a SharedTextureData record the texture shares with uploads in flight (copy on
// write: UnshareTextureData clones a shared record before any change).
//
// Device size rule (GetGLTextureSize): the size is raised to the format's block alignment;
// compressed formats under restricted non-power-of-two support with secondRunFlag1 go to the
// next power of two; other sizes too when the device cannot take them (restricted support
// takes non-power-of-two sizes only without mips). Data that needs neither padding nor
// scaling is handed to the device by reference; otherwise the upload image is scaled to the
// device size and a second, unscaled texture holds the data padded (m_LightmapFormat 6: only
// the padded one, as the main texture).
//
// Stored form (version 2), after Texture's fields: m_Width, m_Height, m_CompleteImageSize
// (meta 0x10), m_TextureFormat (meta 1), m_MipCount (0x10), m_IsReadable, m_StreamingMipmaps,
// aligned, m_StreamingMipmapsPriority, aligned, m_ImageCount (0x10), m_TextureDimension (1),
// m_TextureSettings, m_LightmapFormat, m_ColorSpace, "image data" (typeless, meta 1),
// m_StreamData. Version 1 held "m_MipMap" (bool) instead of m_MipCount. Loaded data is
// checked like InitTexture's arguments and its byte count must match the layout (streamed
// data: none stored); otherwise an error is logged and the texture keeps no data.
//
// Pixel access (Texture2DPixels.cpp) works on the CPU copy; writes reach the device on Apply.

#include <cstdint>
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageView.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"

class GfxDevice;

// One 2D upload as the device takes it.
struct Texture2DUploadDesc
{
    TextureID texture = 0;
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 1;
    int32_t format = 0;
    uint32_t uploadFlags = 0;
    int32_t lightmapFormat = 0;
    int32_t colorSpace = 0;
    int32_t masterTextureLimit = 0;
    GfxDevice* device = nullptr;
    bool paddedSmaller = false;
};

// The 2D upload shared by textures and streamed loads: crunched data is unpacked first (false
// after "Failed to decompress Crunch texture data (size %dx%d format %d mips %d)" against
// instanceID), the master limit's top mips are skipped, and a top mip above the device's
// maximum size is replaced by one placeholder texel.
bool UploadTexture2DData(const Texture2DUploadDesc& desc, int32_t instanceID);
// The images a texture whose data the device cannot take as it is uploads, at the device size
// (label Texture, the source's image count, the device size's whole chain when hasMips): the
// data padded in its own format, and (unless paddedOnly, then null) scaled, in RGBA32 for
// compressed data.
void BuildDeviceSizedImages(const SharedTextureData& source, int32_t glWidth, int32_t glHeight, bool hasMips,
    bool paddedOnly, SharedTextureData*& scaled, SharedTextureData*& padded);

class Texture2D;
// A new Texture2D made by code (defaults reset, no data).
Texture2D* CreateTexture2DObject();

class Texture2D : public Texture
{
    KELVO_DECLARE_OBJECT(Texture2D, Texture)
public:
    static constexpr int32_t kVersion = 2;
    static constexpr int32_t kMaxSize = 16384;

    // Creation flags.
    enum : uint32_t
    {
        kMipmapMask = 1u << 0,
        kNoFill = 1u << 2, // new pixel memory is left as it is (else 0xCD)
        kKeepGfxTexture = 1u << 3, // re-initialisation drops only the CPU data
        kExternalTexture = 1u << 4, // a native texture, no CPU data
        kUploadFlag8 = 1u << 5,
        kCrunched = 1u << 6,
    };
    // Upload flags handed to the device.
    enum : uint32_t
    {
        kUploadFull = 1,
        kUploadReadable = 2,
        kUploadCrunched = 4,
        kUploadExtra = 8,
    };

    Texture2D(MemLabelId label, CreationMode mode);

    // ---- Object and Texture
    void ReleaseMainThreadResources() override;
    void ResetToDefaults() override;
    void OnAfterLoad(AfterLoadMode mode) override;
    // Loading thread: starts the load of streamed pixels.
    void OnAfterLoadThreaded() override;
    void FillAsyncLoadCommand(AsyncTextureUploadCommand& command, int32_t mipsToSkip) override;
    const uint8_t* GetStoredPixels(uint64_t& size) const override;
    void MoveDataToStream(const StreamingInfo& info) override;
    int64_t ReportMemoryUse() const override { return int64_t(sizeof(Texture2D)); }
    void ApplySettings() override;
    TextureID GetUnscaledTextureID() const override { return m_HasUnscaled ? m_UnscaledTexID : m_TexID; }
    int32_t GetGLWidth() const override { return m_GLWidth; }
    int32_t GetGLHeight() const override { return m_GLHeight; }
    Vector2f GetTexelSize() const override;
    bool CanUseNonPowerOfTwo() const override;
    bool CanReloadData() const override;
    int32_t GetDataWidth() const override { return m_DataWidth; }
    int32_t GetDataHeight() const override { return m_DataHeight; }
    int32_t GetDimension() const override { return m_TextureDimension; }
    bool WaitForAsyncLoad() override;
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool forceAll) override;
    void UploadToGfxDevice() override;

    // ---- creation
    // Creates or re-formats the texture (false, logged, for bad sizes and formats; false
    // silently when the byte size overflows 32 bits). mipCount -1: the full chain of the
    // device size with kMipmapMask, else 1. A native texture is registered for the main id.
    virtual bool InitTexture(int32_t width, int32_t height, int32_t format, uint32_t flags = kMipmapMask,
        int32_t imageCount = 1, int32_t mipCount = -1, intptr_t nativeTexture = 0, int32_t nativeDimension = 2);
    virtual void UploadTexture();
    // The stored format, -1 when unset.
    virtual int32_t GetTextureFormat() const { return m_TextureFormat; }
    virtual void ApplyRebuildingMipMaps();
    virtual void ApplyKeepingMipMaps() { UploadTexture(); }
    virtual void RebuildMipMap();
    // Uploads; with makeNoLongerReadable the CPU copy is dropped afterwards.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    bool Resize(int32_t width, int32_t height, int32_t format, bool hasMips);
    bool LoadRawTextureData(const uint8_t* bytes, size_t length);
    // The data's format, else the stored one with -1 read as ARGB32.
    int32_t GetFormatForAccess() const;

    // ---- CPU data
    SharedTextureData* GetTextureData() const { return m_TexData; }
    bool HasTextureData() const { return m_TexData != nullptr; }
    // Shares another record of the same layout; false for another layout.
    bool SetSharedTextureData(SharedTextureData* data);
    // Clones the record when an upload still holds it.
    void UnshareTextureData();
    // Drops the CPU data, then the device textures.
    void ReleaseTextureData();
    // A writable view of one image and mip (a private copy; the update count rises). False
    // without data, for compressed formats and empty data.
    bool GetImageReference(ImageView& out, int32_t image, int32_t mip);
    int32_t CountDataMipmaps() const;
    int32_t GetImageCount() const { return m_TexData != nullptr ? m_TexData->m_ImageCount : 0; }
    bool IsUploaded() const { return m_Uploaded; }
    bool HasUnscaledTexture() const { return m_HasUnscaled; }
    uint32_t GetCreationFlags() const { return m_CreationFlags; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsNoLongerReadable() const { return m_NoLongerReadable; }

    // ---- mip streaming: the stored switches and the streaming manager's index (-1: none)
    bool GetStreamingMipmaps() const { return m_StreamingMipmaps; }
    void SetStreamingMipmaps(bool streaming) { m_StreamingMipmaps = streaming; }
    int32_t GetStreamingMipmapsPriority() const { return m_StreamingMipmapsPriority; }
    void SetStreamingMipmapsPriority(int32_t priority) { m_StreamingMipmapsPriority = priority; }
    int32_t GetStreamingIndex() const { return m_StreamingIndex; }
    void SetStreamingIndex(int32_t index) { m_StreamingIndex = index; }
    // The blit of one image of the CPU data into the view (mode as BlitImage's), at the mip
    // that best matches the view's size when matchMip is set.
    bool ExtractImage(const ImageView& destination, int32_t blitMode, bool matchMip, int32_t image);

    // ---- pixel access (Texture2DPixels.cpp)
    bool CheckPixelAccess();
    void SetPixel(int32_t image, int32_t x, int32_t y, const ColorRGBAf& color);
    ColorRGBAf GetPixel(int32_t image, int32_t x, int32_t y);
    ColorRGBAf GetPixelBilinear(int32_t image, float u, float v);
    bool SetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t colorCount, const ColorRGBAf* colors,
        int32_t mip, int32_t image);
    bool GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, ColorRGBAf* colors, int32_t image);
    bool GetPixels32Block(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, ColorRGBA32* colors,
        int32_t image);
    bool GetPixels32(int32_t mip, ColorRGBA32* colors, int32_t count);
    bool SetPixels32(int32_t mip, const ColorRGBA32* colors, int32_t count);
    bool SetPixels32Block(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, const ColorRGBA32* colors,
        int32_t count);
    // Flags: byte 0 flips the rows written, byte 1 rebuilds the mips.
    bool ReadPixels(int32_t image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX, int32_t destY,
        uint32_t flags);

    // The device size of one side.
    static int32_t GetGLTextureSize(int32_t size, bool hasMips, int32_t format);

protected:
    ~Texture2D() override;
    // Drops the CPU data only (the device textures stay).
    void DropTextureData();
    bool IsCrunchedData() const;
    void MarkUploaded() { m_Uploaded = true; }
    // The stored bytes of one image (the complete image size), also while the data is streamed.
    uint64_t GetStoredImageSize() const { return m_ImageSize; }
    // The stream file, offset and sizes of a load command (shared with the cube's fill).
    bool FillAsyncLoadFile(AsyncTextureUploadCommand& command);

private:
    void InitTextureInternal(int32_t width, int32_t height, int32_t format, uint64_t imageSize, uint32_t flags,
        int32_t imageCount, int32_t mipCount);
    void UnloadFromGfxDeviceInternal();
    void PrepareUploadImages(SharedTextureData*& upload, SharedTextureData*& unscaled);
    void UploadImage(TextureID texture, SharedTextureData& image, uint32_t uploadFlags, bool paddedSmaller);
    // The byte offset of a mip inside an image.
    uint64_t MipOffset(int32_t mip) const;
    bool ValidMip(int32_t mip) const;
    // Checks what a read left: false (after an error, without data) when the fields or the byte
    // count do not fit.
    bool CheckLoadedData(int32_t width, int32_t height, int32_t format, int32_t mipCount, int32_t imageCount,
        uint64_t imageSize, uint64_t storedBytes);

    int32_t m_TextureDimension = 0;
    int32_t m_DataWidth = 0;
    int32_t m_DataHeight = 0;
    int32_t m_TextureFormat = -1;
    uint64_t m_ImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_GLWidth = 0;
    int32_t m_GLHeight = 0;
    uint32_t m_CreationFlags = 0;
    bool m_IsPowerOfTwo = true;
    bool m_Uploaded = false;
    bool m_HasUnscaled = false;
    bool m_IsReadable = true;
    bool m_StreamingMipmaps = false;
    int32_t m_StreamingMipmapsPriority = 0;
    bool m_NoLongerReadable = false;
    TextureID m_UnscaledTexID = 0;
    int32_t m_StreamingIndex = -1;
    SharedTextureData* m_TexData = nullptr;
};
