#pragma once
// GraphicsCaps: what the active graphics device can do. One process-wide record that code
// all over the engine asks before it uses a feature: texts naming the GPU and driver, size
// and count limits, shader capability bits, a usage mask per graphics format, default
// formats and many feature flags.
//
// The record exists before any device does: a runtime static (label GfxDevice, alignment
// 16, area "Rendering", object "GraphicsCaps") creates it with the conservative defaults
// below when the engine's start-up list runs, the device fills it when it initialises,
// ReleaseGraphicsCapsStrings empties its texts when the device is destroyed, and the
// clean-up run frees it. Outside that window GetGraphicsCaps is null.
//
// Every field without a default below starts at zero (numbers 0, flags false, texts empty
// under label String). Flags named by their place in a run ("firstRunFlag2") are filled
// by the devices, which give them their meanings.
//
// Threads: written only by the thread that creates the device (and by the active-tier
// setter); read by every thread without a lock.

#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

// Usage numbers of `formatUsage` whose role is fixed.
enum FormatUsage : uint32_t
{
    kFormatUsageSample = 0, // sampled as a texture
    kFormatUsageRender = 3, // rendered into (render target)
};
constexpr uint32_t kFormatUsageCount = 32;

// How IsFormatSupported answers.
enum FormatSupportMode : int32_t
{
    kFormatSupportBitOnly = 0, // the format's own usage bit
    kFormatSupportFallback = 1, // the format or one on its fallback chain
};

// The longest walk along a fallback chain: every format once. A chain in asset or device
// data that loops without passing its start again ends here.
constexpr uint32_t kMaxFallbackSteps = 147;

// Graphics formats are numbered 0 to 146.
constexpr uint32_t kGraphicsFormatCount = 147;
// The usage mask of every format in a fresh record: usages 1, 4 and 8.
constexpr uint32_t kDefaultFormatUsageMask = 0x112;
// The two formats that a fresh record reports usable for everything.
constexpr uint32_t kAllUsageGraphicsFormats[] = {142, 143};
constexpr uint32_t kDefaultFormatCount = 6;

// The built-in light attenuation texture picks its own format while
// `attenuationTextureFormat` holds this value.
constexpr int32_t kAttenuationTextureFormatAutomatic = -1;
// The automatic choice: the preferred texture format when graphics format 21 can be
// sampled, else the fallback.
constexpr uint32_t kAttenuationProbeGraphicsFormat = 21;
constexpr int32_t kAttenuationTextureFormatPreferred = 9;
constexpr int32_t kAttenuationTextureFormatFallback = 63;

// Support levels of `npotSupport` (and of the second support level).
enum NPOTSupport : uint32_t
{
    kNPOTNone = 0,
    kNPOTRestricted = 1,
    kNPOTFull = 2,
};

// The OpenGL device's own capabilities.
struct GLCaps
{
    // The feature level the requirement check reads: 0 when not OpenGL.
    int32_t glLevel = 0;
    // The driver's OpenGL version.
    int32_t glMajorVersion = 0;
    int32_t glMinorVersion = 0;
};

class GraphicsCaps
{
public:
    GraphicsCaps();

    // ---- format support
    // Bit `usage` of the format's mask; with kFormatSupportFallback also true when a format on
    // its fallback chain has the bit. A format of 147 or above, or a usage of 32 or above, is
    // supported by nothing.
    bool IsFormatSupported(uint32_t format, uint32_t usage, FormatSupportMode mode = kFormatSupportBitOnly) const;
    // The first format on the format's fallback chain (the format itself first) that supports
    // the usage; 0 when none does, for format 0, for a format outside the table, and for a
    // chain that comes back to its start, to a format that falls back to itself, or that runs
    // longer than kMaxFallbackSteps.
    uint32_t FindSupportedFallback(uint32_t format, uint32_t usage) const;
    // Every usage word becomes baseBits | kDefaultFormatUsageMask; then the bits of each of the
    // 66 texture formats are ORed into the words of its linear and sRGB graphics formats, and
    // each render-texture format with a non-zero flag grants kFormatUsageRender to its pair.
    void InitFormatSupport(uint32_t baseBits, const uint32_t textureFormatBits[66],
        const uint8_t renderTextureFormatFlags[29]);
    // The texture format of the built-in attenuation texture: `attenuationTextureFormat` as
    // it is, or the automatic choice while it is kAttenuationTextureFormatAutomatic.
    int32_t GetAttenuationTextureFormat() const;

    // ---- texts
    // Empties the five texts, `rendererName` first. A text with its own heap buffer keeps
    // it (a device created next fills the texts again); an inline or borrowed text ends
    // inline, leaving borrowed memory untouched.
    void ReleaseStrings();

    // ---- identification (filled by the device)
    core::string rendererName; // the GPU's name
    core::string vendorName;
    core::string versionText;
    core::string apiVersionText;
    core::string driverText;
    uint32_t deviceNumbers[2]{};

    // ---- shaders and limits
    uint32_t shaderCaps = 1; // shader capability bits; bit 0 only by default
    uint32_t activeTier = 2; // index 0, 1 or 2 of the active graphics tier
    float videoMemoryMB = 16.0f; // estimated graphics memory
    bool uvStartsAtBottom{};
    bool usesReversedZBuffer{};
    int32_t maxAnisotropy = 1;
    int32_t maxTextureUnits = 8;
    int32_t maxConstantBufferSize{}; // bytes, for instanced drawing
    int32_t maxTextureSize = 256;
    int32_t maxCubeMapSize = 64;
    int32_t maxRenderTextureSize = 128;
    int32_t maxTextureArrayLayers = 1;
    int32_t maxRenderTargets = 1;
    int32_t maxRandomWriteTargets{};

    // ---- first flag run
    bool hasAnisoFilter{}; // the device applies per-texture anisotropy only with it
    bool firstRunFlag2 = true;
    bool firstRunFlag3{};
    bool firstRunFlag4{};
    bool firstRunFlag5{};
    bool firstRunFlag6{};
    bool firstRunFlag7{};
    bool firstRunFlag8{};
    bool firstRunFlag9{};
    bool firstRunFlag10{};
    bool firstRunFlag11{};
    bool firstRunFlag12{};
    bool firstRunFlag13 = true; // required by the shader-pass support check for two kinds of input
    bool firstRunFlag14{};
    bool firstRunFlag15{};
    bool firstRunFlag16{};
    bool has32BitIndexBuffers = true;
    bool firstRunFlag18{};
    bool hasMipMappedRenderTextures = true;
    bool firstRunFlag20 = true;

    // ---- formats
    uint32_t formatUsage[kGraphicsFormatCount]{}; // bit u: usage u supported
    uint32_t defaultFormats[kDefaultFormatCount]{};
    bool supportsTextureWrapMirrorOnce = true;
    int32_t attenuationTextureFormat = kAttenuationTextureFormatAutomatic;
    uint32_t npotSupport{}; // NPOTSupport
    uint32_t secondSupportLevel{}; // NPOTSupport scale; camera and shader-pass code need it non-zero

    // ---- second flag run
    bool secondRunFlag1{}; // read with npotSupport by the two-dimensional texture code
    bool secondRunFlag2{};
    bool secondRunFlag3{};
    bool secondRunFlag4 = true; // lets a texture copy take the device's direct path
    bool secondRunFlag5{};
    bool secondRunFlag6 = true; // camera rendering and shadow-map set-up
    bool supports3DRenderTextures{};
    bool secondRunFlag8 = true;
    bool secondRunFlag9 = true;
    bool secondRunFlag10{};
    bool secondRunFlag11{};
    bool secondRunFlag12{};
    bool secondRunFlag13 = true; // analytics snapshot and shadow-map set-up
    bool secondRunFlag14{};
    bool secondRunFlag15{};
    bool secondRunFlag16 = true; // OpenGL shader-text fix-ups
    bool secondRunFlag17 = true; // set by the OpenGL device from its level

    // ---- later flags and values
    bool trailingFlag1{};
    bool trailingFlag2{}; // read when the device is created
    bool trailingFlag3{}; // visual-effect set-up
    bool trailingFlag4{}; // texture streaming and screenshots
    bool supportsDynamicResolution{};
    uint32_t analyticsFlag{}; // a flag kept in a word, read by the analytics snapshot
    uint32_t copyTextureSupport{}; // texture-copy support bits
    float farPlaneScale = 1.0f; // one projection set-up's far-plane factor
    GLCaps glCaps{};

    // ---- filled and derived by the device layer
    bool linearRenderingSupported{};
    bool renderingPath2Usable{};
    bool deferredShadingUsable{};
    bool metalFamilyFlag{};
    int32_t supportedProgramTypes[10]{};
    int32_t supportedProgramTypeCount{};
    int32_t maxInstancesPerDraw{};
    bool hasInstancing{}; // the device draws instanced
    // The device's clip space runs from -1 to 1 in depth (the OpenGL devices).
    bool usesOpenGLClipDepth{};
    // Vertex streams may have stride 0: one default value serves every vertex.
    bool supportsZeroStrideStreams{};
    // The device runs render passes natively instead of the base device's emulation.
    bool hasNativeRenderPass{};
    // The device answers pooled GPU queries.
    bool hasPooledGpuQueries{};
    // Volume textures can be sampled; without them volume textures stay CPU-only.
    bool has3DTextures = true;

    // ---- what shader passes and clears ask of the device
    // Blending set per render target.
    bool hasSeparateBlend{};
    // Blend operations min and max (3, 4), logical operations (5-20), advanced ones (21-35).
    bool hasBlendMinMax = true;
    bool hasBlendLogicOps{};
    bool hasBlendAdvanced{};
    // Render textures exist (grab passes need them).
    bool hasRenderTextures = true;
    // The device clear stays inside the scissor rectangle.
    bool clearHonoursScissor{};
    // Clears must be drawn as quads.
    bool clearNeedsDraw{};
    // The device draws the quad topology itself (no triangle index buffer needed).
    bool hasNativeQuads{};

    // ---- vertex formats and skinning (meshes)
    // Per vertex format (0-12): bit d - 1 set when d components are accepted. Float must
    // accept 1 to 4.
    uint32_t vertexFormatDimensionMask[13] = {0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF};
    bool hasGPUSkinning{};
    // Skinning reads the mesh's own vertex streams whatever their formats.
    bool skinsFromAnyMeshStreamFormat{};
    // Vertex buffers of skinned meshes are also made available to compute skinning.
    bool hasComputeSkinning{};
    // Blend shapes are applied on the GPU.
    bool hasGPUBlendShapes{};
};

// Bit 7 of shaderCaps: one of the two preconditions of the deferred rendering flags.
constexpr uint32_t kShaderCapsDeferredPrecondition = 1u << 7;
// Bits of shaderCaps that devices decide and draw code tests.
enum ShaderCapsBits : uint32_t
{
    kShaderCaps4RenderTargets = 0x8,
    kShaderCaps8RenderTargets = 0x10,
    kShaderCaps2DArray = 0x400,
    kShaderCapsInstancing = 0x800,
    kShaderCapsGeometry = 0x1000,
    kShaderCapsCubeArray = 0x2000,
    kShaderCapsCompute = 0x4000, // compute programs and the indirect draws they feed
    kShaderCapsRandomWrite = 0x8000,
    kShaderCapsTessellation = 0x30000,
    kShaderCapsTessellationEval = 0x20000,
    kShaderCapsMSAATextures = 0x100000,
};
// The graphics format of render-texture format 1, which must be renderable for them.
constexpr uint32_t kDeferredProbeGraphicsFormat = 144;
// Physical memory below this many megabytes rules rendering path 2 out.
constexpr int kMinMemoryMBForRenderingPath2 = 450;

// The colour space the player renders in; the player settings hold it.
enum ColorSpace : int32_t
{
    kColorSpaceGamma = 0,
    kColorSpaceLinear = 1,
};

// The empty text when the GPU and driver meet the minimum of the active device and of the
// colour space the player renders in, else the message to show ("Your GPU (%s) or driver
// doesn't support linear rendering", "OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES
// drivers only supports OpenGL %i.%i", ...).
core::string CheckGpuRequirements(const GraphicsCaps& caps, ColorSpace activeColorSpace);
// Computes renderingPath2Usable and deferredShadingUsable, then invokes the
// graphicsCapsReady list of the global callbacks. Called once, right after the device was
// created and installed.
void FinalizeGraphicsCaps(GraphicsCaps& caps);

// The process-wide record: one load, no creation, no lock. Null before the engine's
// start-up run and after its clean-up run.
GraphicsCaps* GetGraphicsCaps();

// ReleaseStrings on the process-wide record (nothing without one). Device destruction
// calls it right after the device is gone; every other field keeps the destroyed device's
// values until the next device fills the record.
void ReleaseGraphicsCapsStrings();

// ---- for tests
// FindSupportedFallback over another fallback table (the real one has no loops to walk).
typedef uint32_t (*FallbackFormatFunc)(uint32_t format);
uint32_t FindSupportedFallbackInChain(const GraphicsCaps& caps, uint32_t format, uint32_t usage,
    FallbackFormatFunc fallback);
// The holder: its label, alignment, names and start-up record.
class RuntimeStaticBase;
RuntimeStaticBase& GetGraphicsCapsHolder();
