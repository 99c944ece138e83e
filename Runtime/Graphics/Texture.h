#pragma once
// Texture: the abstract base of every texture kind. It owns what the kinds share: the
// sampling record (GLTextureSettings), the device's id of the main texture, the colour space,
// the fallback-format options, texel size and mip count, where pixel data stored outside the
// object lives (m_StreamData), and the process-wide texture policies: anisotropy limits, the
// master texture limit (top mips uploads skip) and the reload of every texture.
//
// Setters store and re-apply the sampling record only when the value changed. Textures are
// created, changed and destroyed on the main thread.
//
// Streamed pixels (m_StreamData with a path) are read on the loading thread's after-load step
// through StartAsyncLoad (Runtime/Graphics/AsyncTextureLoad.h); the texture keeps the upload
// handle, the read thread sets the read-done flag, and WaitForAsyncLoad (main thread) waits
// for both. Releasing a texture first completes its pending load (or, without a device, stops
// the read from notifying it).
//
// Stored form (every kind, first): NamedObject's fields, m_ForcedFallbackFormat ("int"),
// m_DownscaleFallback ("bool"), aligned. The kinds store the rest in their own order and turn
// m_ColorSpace into 0 or 1 afterwards.

#include <atomic>
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/AsyncUpload/AsyncUploadHandle.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Math/Vector2.h"
#include "serialize/SerializeTraits.h"

struct AsyncTextureUploadCommand;

class Texture : public NamedObject
{
    KELVO_DECLARE_OBJECT(Texture, NamedObject)
public:
    // Anisotropic modes of the quality level.
    static constexpr int32_t kAnisoDisabled = 0;
    static constexpr int32_t kAnisoPerTexture = 1;
    static constexpr int32_t kAnisoForceEnabled = 2;
    static constexpr int32_t kForceAnisoMin = 9;
    static constexpr int32_t kForceAnisoMax = 16;
    // m_LightmapFormat that pads to the device size instead of scaling.
    static constexpr int32_t kTexUsageLightmapPadded = 6;

    Texture(MemLabelId label, CreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    // ---- Object
    void ReleaseMainThreadResources() override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    // Passes a changed name to the device once the texture has an id.
    void SetName(const char* name) override;

    // ---- sampling
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettingsForEditing() { return m_TextureSettings; }
    void SetFilterMode(int32_t mode);
    void SetAnisoLevel(int32_t level);
    void SetMipMapBias(float bias);
    // Sets all three wraps; re-applies when any of them differed.
    void SetWrapMode(int32_t mode);
    int32_t GetWrapMode() const { return m_TextureSettings.m_WrapU; }
    void SetColorSpace(int32_t colorSpace);
    void SetStoredColorSpace(int32_t colorSpace) { m_ColorSpace = colorSpace; }
    int32_t GetStoredColorSpace() const { return m_ColorSpace; }
    void SetLightmapFormat(int32_t format);
    int32_t GetLightmapFormat() const { return m_LightmapFormat; }
    // The colour space the device samples with: the texture's under linear rendering, else 0.
    int32_t GetSamplingColorSpace() const;
    // Hands the sampling record to the device for the main texture.
    virtual void ApplySettings();

    // ---- device
    TextureID GetTextureID() const { return m_TexID; }
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    intptr_t GetNativeTexturePtr();
    virtual int32_t GetGLWidth() const { return GetDataWidth(); }
    virtual int32_t GetGLHeight() const { return GetDataHeight(); }
    virtual Vector2f GetTexelSize() const { return m_TexelSize; }
    void SetTexelSize(float x, float y) { m_TexelSize = Vector2f(x, y); }
    bool HasMipMap() const { return m_MipCount > 1; }
    int32_t GetMipmapCount() const { return m_MipCount; }
    virtual int32_t GetShadowSamplingMode() const { return 2; }
    virtual bool CanUseNonPowerOfTwo() const { return false; }
    virtual bool CanReloadData() const { return true; }
    virtual int32_t GetDataWidth() const = 0;
    virtual int32_t GetDataHeight() const = 0;
    virtual int32_t GetSliceCount() const { return 1; }
    // 2 for 2D, 3 for 3D, 4 cube, 5 2D array, 6 cube array.
    virtual int32_t GetDimension() const = 0;
    // Whether kernels may write the texture (render textures made with random-write use).
    virtual bool IsRandomWriteEnabled() const { return false; }
    virtual bool IsReadable() const { return true; }
    // False without stream data. With a stream path but no load started it logs "No texture
    // data available. Please mark the texture readable or don't instantiate it." and answers
    // false; otherwise it registers the id, waits for the load's upload and read (main
    // thread) and answers true, also when the load failed.
    virtual bool WaitForAsyncLoad();
    // Deletes the device textures (kinds may keep them unless forceAll).
    virtual void UnloadFromGfxDevice(bool forceAll) = 0;
    virtual void UploadToGfxDevice() = 0;

    // ---- streamed pixels
    // Starts the load of the stream data (false without a stream path) and keeps its handle.
    // notify: the read's end sets the read-done flag and wakes WaitForAsyncLoad. Loading thread.
    bool StartAsyncLoad(int32_t mipsToSkip, bool notify);
    // The read of the stream data ended (read thread): sets the flag, wakes a waiter.
    void OnAsyncLoadDone();
    // The fields every kind shares, then the kind's FillAsyncLoadCommand.
    void FillAsyncLoadCommandBase(AsyncTextureUploadCommand& command, int32_t mipsToSkip, bool notify);
    // The kind's part of a load command: format, file, sizes, flags; marks the texture uploaded.
    virtual void FillAsyncLoadCommand(AsyncTextureUploadCommand& command, int32_t mipsToSkip);
    // The pending load's handle (empty when none was started).
    const AsyncUploadHandle& GetUploadHandle() const { return m_UploadHandle; }
    bool IsAsyncReadDone() const { return m_AsyncReadDone.load(std::memory_order_acquire) != 0; }

    // ---- content building
    // The pixel bytes the stored form holds (null, size 0, when none).
    virtual const uint8_t* GetStoredPixels(uint64_t& size) const
    {
        size = 0;
        return nullptr;
    }
    // From now on the pixels lie where info says: the CPU bytes go, the layout stays and the
    // texture is no longer readable (so its stored form holds no pixels).
    virtual void MoveDataToStream(const StreamingInfo& info) { m_StreamData = info; }

    // ---- stream data and counters
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    StreamingInfo& GetStreamDataForEditing() { return m_StreamData; }
    int32_t GetUpdateCount() const { return m_UpdateCount; }
    void IncrementUpdateCount() { ++m_UpdateCount; }
    int32_t GetForcedFallbackFormat() const { return m_ForcedFallbackFormat; }
    bool GetDownscaleFallback() const { return m_DownscaleFallback; }

    // ---- holders from the lighting system; the last RemoveUser destroys the texture
    void AddUser() { ++m_UserCount; }
    void RemoveUser();

    // ---- process-wide policies
    static Texture* FindTextureByID(TextureID texture);
    // Limits for the mode (0: 1..1, 2: 9..16, else 1..16), then every live texture re-applies.
    // Nothing when the mode is the one last applied and force is false.
    static void SetAnisoLimits(int32_t mode, bool force);
    // Stores the limit; with reload every live texture with mips that can reload its data is
    // unloaded, the device drains (a CPU fence), then each is uploaded again.
    static void SetMasterTextureLimit(int32_t limit, bool reload);
    static int32_t GetMasterTextureLimit();
    // Every live texture by instance id: unload (forceAll) and/or upload.
    static void ReloadAll(bool unload, bool upload, bool forceUnloadAll);
    // Whether a power-of-two rule lets a texture of that kind be non-power-of-two.
    static bool IsNonPowerOfTwoAllowed(bool hasMips);

protected:
    ~Texture() override;
    // The sampling record for `texture` with the given mips and power-of-two status.
    void ApplySettingsTo(TextureID texture, bool hasMips, bool nonPowerOfTwo);
    void NormalizeColorSpace() { m_ColorSpace = m_ColorSpace > 0 ? 1 : 0; }
    // Allocates an id on the real device (the process pool when there is none).
    static TextureID CreateTextureID();
    static void FreeTextureID(TextureID texture);
    // Every kind's release starts here: a pending load completes (on a device) or stops
    // notifying this texture, so nothing writes to it or uploads under its freed id later.
    void FinishAsyncLoadBeforeRelease();
    // The resolved path of the stream data; false (logged) for a path the loader refuses.
    bool ResolveStreamPath(core::string& out) const;

    GLTextureSettings m_TextureSettings;
    TextureID m_TexID = 0;
    int32_t m_LightmapFormat = 0;
    int32_t m_ColorSpace = 0;
    int32_t m_UserCount = 0;
    int32_t m_ForcedFallbackFormat = 4;
    bool m_DownscaleFallback = false;
    Vector2f m_TexelSize{1.0f, 1.0f};
    int32_t m_MipCount = 1;
    StreamingInfo m_StreamData;
    std::atomic<int32_t> m_AsyncReadDone{0};
    AsyncUploadHandle m_UploadHandle;
    AsyncTextureUploadCommand* m_AsyncLoadCommand = nullptr; // the pool's; valid while the handle is pending
    bool m_AsyncLoadStarted = false;
    int32_t m_UpdateCount = 0;
};
