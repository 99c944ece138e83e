#pragma once
// RenderTexture: a texture the GPU renders into. It owns up to three device surfaces: a colour
// surface, a resolve surface (the single-sample copy of a multisampled colour surface that
// cannot be bound directly) and a depth surface. Everything that describes it lives in one
// RenderTextureDesc; Create makes the surfaces from it after a chain of capability checks
// that either fail with a fixed message or quietly adjust the request.
//
// Invariants: the texture is created exactly while the colour or the depth surface exists;
// while created the descriptor is frozen (every setter logs "Setting ... of already created
// render texture is not supported!" and changes nothing); the texel size is (1/width,
// 1/height) and the mip count the full chain of (width, height) with mip maps on, else 1.
//
// The class also owns the active render target (SetActive, GetActive) and the release rules
// that never leave a destroyed surface bound. Every loaded render texture is linked into one
// process-wide list (ReleaseAll walks it). A second TextureID, allocated at construction and
// freed in the destructor, names the depth texture.
//
// Stored form, after Texture's fields: m_Width, m_Height, m_AntiAliasing, m_DepthFormat,
// m_ColorFormat (ints), m_MipMap, m_GenerateMips, m_SRGB, m_UseDynamicScale, m_BindMS (bools,
// from creation flags 0, 1, 2, 10, 11), aligned, m_TextureSettings, m_Dimension,
// m_VolumeDepth. The surfaces and the other flags are never stored; the colour format is
// resolved (7 and 9 to the device's defaults) only by OnAfterLoad.
//
// Main thread only; device calls go through GetGfxDevice.

#include <cstdint>
#include "Runtime/Graphics/RenderTextureDesc.h"
#include "Runtime/Graphics/Texture.h"

class GfxDevice;
class GraphicsCaps;
class ShaderPropertySheet;
struct RenderBufferTextureEntry;

class RenderTexture : public Texture
{
    KELVO_DECLARE_OBJECT(RenderTexture, Texture)
public:
    // SetActive flags.
    enum SetActiveFlags : uint32_t
    {
        kActiveKeepViewport = 0x1,
        kActiveResolveAlways = 0x2, // resolve replaced multisampled targets even when they stay bound
        kActiveDiscardColor = 0x4,
        kActiveDiscardDepth = 0x8,
        kActiveNoResolve = 0x20, // leave the previous targets unresolved
    };
    // Colour-surface creation flags beyond RenderSurfaceFlags.
    enum SurfaceFlags : uint32_t
    {
        kSurfaceAutoMips = 0x80,
        kSurfaceSRGB = 0x4,
        kSurfaceRandomWrite = 0x10,
        kSurfaceNoTexture = 0x40,
        kSurfaceShadowmap = 0x8,
        kSurfaceNoAcquireHint = 0x20,
        kSurfaceAllocateWithVRDevice = 0x400,
        kSurfaceVRUsage = 0x200,
        kSurfaceBindMS = 0x4000,
        kSurfaceNoDepth = 0x1000,
    };
    // Bytes per pixel of each RenderTextureFormat.
    static const int32_t kBytesPerPixel[kRTFormatCount];

    RenderTexture(MemLabelId label, CreationMode mode);

    // ---- Object and Texture
    void ReleaseMainThreadResources() override;
    void OnAfterLoad(AfterLoadMode mode) override;
    void ResetToDefaults() override;
    int64_t ReportMemoryUse() const override { return IsCreated() ? m_MemorySize : 0; }
    void ApplySettings() override;
    int32_t GetShadowSamplingMode() const override { return m_Desc.shadowSamplingMode; }
    bool IsDepthTexture() const;
    bool IsMemoryless() const;
    bool IsBindMS() const { return (m_Desc.flags & kRTFlagBindMS) != 0; }
    bool IsRandomWriteEnabled() const { return (m_Desc.flags & kRTFlagRandomWrite) != 0; }
    int32_t GetDataWidth() const override { return m_Desc.width; }
    int32_t GetDataHeight() const override { return m_Desc.height; }
    int32_t GetDataDepth() const;
    int32_t GetDimension() const override { return m_Desc.dimension; }
    int32_t GetVRUsage() const { return m_Desc.vrUsage; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}

    // ---- creation and destruction
    // Creates the surfaces when none exist; true when they exist afterwards. Failures log
    // their "RenderTexture.Create failed..." message and leave nothing half-made.
    bool Create(bool skipValidation = false);
    // The same, aliasing existing surfaces (those without the no-texture flag) instead of
    // creating new ones.
    bool Create(RenderSurfaceHandle existingColor, RenderSurfaceHandle existingDepth, bool skipValidation);
    // Destroys the surfaces (the back buffer is made active first when one of them is bound,
    // with a warning); the texture can be created again.
    void Release();
    // Makes the back buffer active, then releases every render texture.
    static void ReleaseAll();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }

    // ---- descriptor checks
    // The check chain of Create; may adjust the descriptor. owner (may be null) gives the log
    // lines their instance id. False after logging the failing step's message.
    static bool ValidateDescriptor(RenderTextureDesc& desc, GfxDevice& device, const GraphicsCaps& caps,
        const RenderTexture* owner);
    // Clamps sizes, depth and samples, clears mips for depth formats, squares cubes. Answers
    // whether the colour format holds depth.
    static bool SanitizeDescriptor(RenderTextureDesc& desc);

    // ---- the active target
    // Binds the texture (null: the back buffer), creating it if needed; mip, face and slice
    // select the target. Always true.
    static bool SetActive(RenderTexture* texture, int32_t mipLevel = 0, int32_t cubeFace = -1, int32_t depthSlice = 0,
        uint32_t flags = 0);
    static bool SetActiveSurfaces(int32_t count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
        RenderTexture* owner, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice, uint32_t flags);
    // The texture owning active colour surface index (else the active depth surface's owner);
    // null for the back buffer and for surfaces nobody owns.
    static RenderTexture* GetActive(int32_t index = 0);

    // ---- descriptor setters (refused while created, see the header comment)
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    void SetColorFormat(int32_t format); // "Invalid RenderTextureFormat!" outside 0..28
    void SetDepthFormat(int32_t format); // "Invalid DepthBufferFormat!" outside 0..2
    void SetMipMap(bool mipMap);
    void SetAutoGenerateMips(bool autoGenerate);
    void SetSRGBReadWrite(bool srgb);
    void SetAntiAliasing(int32_t samples); // "Invalid antiAliasing value (must be at least 1)"
    void SetVolumeDepth(int32_t depth);
    void SetDimension(int32_t dimension);
    void SetBindTextureMS(bool bindMS); // turning it on needs 2D or 2DArray: "Invalid operation for this texture type"
    void SetVRUsage(int32_t usage);
    void SetEyeTexture(bool eyeTexture);
    void SetAllocateWithVRDevice(bool color, bool depth);
    void SetEnableRandomWrite(bool enable);
    void SetUseDynamicScale(bool enable);
    void SetRenderTextureDescriptor(const RenderTextureDesc& desc);
    // May change at any time: stored for the Shadowmap format only, then re-applied.
    void SetShadowSamplingMode(int32_t mode);
    void SetMemorylessMode(uint32_t memoryless) { m_Desc.memoryless = memoryless; }
    // For the stored form and the pool: copies flag bits without the setter checks.
    void SetCreationFlags(uint32_t flags) { m_Desc.flags = flags; }

    // ---- queries
    const RenderTextureDesc& GetDescriptor() const { return m_Desc; }
    int32_t GetWidth() const { return m_Desc.width; }
    int32_t GetHeight() const { return m_Desc.height; }
    int32_t GetColorFormat() const { return m_Desc.colorFormat; }
    int32_t GetResolvedColorFormat() const { return m_ResolvedColorFormat; }
    int32_t GetDepthFormat() const { return m_Desc.depthFormat; }
    int32_t GetAntiAliasing() const { return m_Desc.antiAliasing; }
    int32_t GetScaledWidth() const;
    int32_t GetScaledHeight() const;
    bool GetSRGBReadWrite() const;
    bool IsDynamicallyScalable() const;
    bool IsFlippedWhenRendered() const;
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    RenderSurfaceHandle GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceHandle GetResolveSurface() const { return m_ResolveSurface; }
    RenderSurfaceHandle GetDepthSurface() const { return m_DepthSurface; }
    bool HasDepthTexture() const { return m_HasDepthTexture; }
    bool IsDepthBoundAsMultisampled() const { return m_DepthBoundMS; }
    intptr_t GetNativeDepthTexturePtr() const;
    // Every render texture ever created and not released, over all textures: bytes.
    static int64_t GetTotalMemorySize();

    // ---- other operations
    // Refuses (errors) without a colour surface, without mip maps and with automatic mips.
    void GenerateMips();
    void ResolveAntiAliasedSurface();
    void ResolveAntiAliasedSurfaceTo(RenderTexture& target);
    void DiscardContents(bool discardColor, bool discardDepth);
    // Copies the rectangle of the current framebuffer into the texture (created if needed).
    // A memoryless target: "Cannot grab pixels into RenderTexture from memoryless texture.
    // Remove memoryless flag from Texture."
    void GrabPixels(int32_t x, int32_t y, int32_t width, int32_t height);
    // Negative x or y shrink the size and become 0; sizes are limited to the texture's.
    void ClampRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
    void CorrectVerticalTexelSize(bool positive);
    void SetTextureProperty(int32_t nameID, ShaderPropertySheet& properties) const;
    // The pool's hints; no-ops on both devices of this platform.
    void HintSurfacesReleased(bool value);
    void HintSurfacesAcquired(uint32_t selection, int32_t a, int32_t b, int32_t c, float value);

    // ---- the temporary pool's link (null for a texture that is not temporary)
    RenderBufferTextureEntry* GetTemporaryEntry() const { return m_TemporaryEntry; }
    void SetTemporaryEntry(RenderBufferTextureEntry* entry) { m_TemporaryEntry = entry; }

protected:
    ~RenderTexture() override;

private:
    struct SurfacePlan;
    void UpdateTexelSizeAndMipCount(bool hasMips);
    void ResolveColorFormat();
    bool RefuseWhenCreated(const char* property) const;
    bool CreateSurfaces(RenderSurfaceHandle existingColor, RenderSurfaceHandle existingDepth, bool skipValidation);
    void PlanSurfaces(SurfacePlan& plan) const;
    int32_t ChooseSampleCount() const;
    int64_t ComputeMemorySize() const;
    void FinishCreation(bool hasMips);
    void DestroySurfaces();
    void LinkIntoList();
    void UnlinkFromList();

    RenderTextureDesc m_Desc;
    int32_t m_ResolvedColorFormat = kRTFormatARGB32;
    TextureID m_SecondaryTexID = 0;
    RenderSurfaceHandle m_ColorSurface = nullptr; // the device's; destroyed by DestroySurfaces
    RenderSurfaceHandle m_ResolveSurface = nullptr;
    RenderSurfaceHandle m_DepthSurface = nullptr;
    int64_t m_MemorySize = 0;
    RenderTexture* m_ListPrevious = nullptr; // the process-wide list; null while unlinked
    RenderTexture* m_ListNext = nullptr;
    RenderBufferTextureEntry* m_TemporaryEntry = nullptr; // owned by the temporary pool
    bool m_DepthBoundMS = false;
    bool m_HasDepthTexture = false;
    bool m_AllocateColorWithVRDevice = false;
    bool m_AllocateDepthWithVRDevice = false;
};
