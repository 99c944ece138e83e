#pragma once
// GLTextureSettings: the sampling record every texture carries (filter mode, anisotropy, mip
// bias, three wrap modes), the process-wide anisotropy limits the quality level sets, and how
// the record becomes the device's sampling parameters. Main thread only (the limits are plain
// globals the texture system writes when the quality level changes).
//
// Stored form "GLTextureSettings": m_FilterMode, m_Aniso ("int"), m_MipBias ("float"),
// m_WrapU, m_WrapV, m_WrapW ("int"): 24 bytes in a binary stream.
//
// Device sampling parameters (GfxTextureSamplingParams): the dimension, then the words
//
// | word | meaning                                   |
// |------|-------------------------------------------|
// | 0    | filter mode                               |
// | 1-3  | wrap U, V, W                              |
// | 4    | anisotropy                                |
// | 5    | mip bias (the float's bits)               |
// | 6    | has mipmaps (0 or 1)                      |
// | 7    | colour-space value                        |
// | 8    | usage value                               |

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

enum TextureFilterMode : int32_t
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode : int32_t
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
    kTexWrapMirror = 2,
    kTexWrapMirrorOnce = 3,
};

// Texture dimensions the sampling rules tell apart.
constexpr int32_t kTextureDimension2D = 2;
constexpr int32_t kTextureDimensionCube = 4;

// Words of GfxTextureSamplingParams.
enum SamplingParamWord : int32_t
{
    kSamplingWordFilter = 0,
    kSamplingWordWrapU = 1,
    kSamplingWordWrapV = 2,
    kSamplingWordWrapW = 3,
    kSamplingWordAniso = 4,
    kSamplingWordMipBias = 5,
    kSamplingWordHasMipMaps = 6,
    kSamplingWordColorSpace = 7,
    kSamplingWordUsage = 8,
};

// The message logged on every apply that falls back from mirror-once to mirror.
constexpr const char* kMirrorOnceFallbackWarning =
    "Using mirror once texture wrap mode which is not supported by the platform. Using mirror wrap mode instead, check "
    "SystemInfo.supportsTextureWrapMirrorOnce before using.\n";

struct GLTextureSettings
{
    int32_t m_FilterMode = kTexFilterBilinear;
    int32_t m_Aniso = 1;
    float m_MipBias = 0.0f;
    int32_t m_WrapU = kTexWrapRepeat;
    int32_t m_WrapV = kTexWrapRepeat;
    int32_t m_WrapW = kTexWrapRepeat;

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Clamps the filter mode to 0..2 and each wrap mode to 0..3; anisotropy and bias stay.
    void CheckConsistency();
    // Point filtering when the format cannot be filtered: the first format on the fallback
    // chain of the format's linear graphics format that can be rendered into (render-texture
    // formats) or sampled (texture formats) lacks the filter bit.
    void RestrictFilterForRenderTextureFormat(uint32_t renderTextureFormat);
    void RestrictFilterForTextureFormat(int32_t textureFormat);

    // The parameters Apply hands to the device, from the capability record's npotSupport and
    // mirror-once support (full support without a record). Logs kMirrorOnceFallbackWarning
    // when a wrap is mirror-once and the device lacks it.
    GfxTextureSamplingParams MakeSamplingParams(int32_t dimension, bool hasMipMaps, int32_t colorSpace, int32_t usage,
        bool nonPowerOfTwo) const;
    // SetTextureSamplingParams on the device (the second form: the current device) for texture.
    void Apply(GfxDevice& device, TextureID texture, int32_t dimension, bool hasMipMaps, int32_t colorSpace,
        int32_t usage, bool nonPowerOfTwo) const;
    void Apply(TextureID texture, int32_t dimension, bool hasMipMaps, int32_t colorSpace, int32_t usage,
        bool nonPowerOfTwo) const;
};

// Stores both limits, then logs the error "gUserMinAniso < 1" for a minimum of 0 or less and
// "gUserMaxAniso > 16" for a maximum above 16; the values stay stored either way.
void SetAnisoLimits(int32_t minimum, int32_t maximum);
void GetAnisoLimits(int32_t& minimum, int32_t& maximum);
