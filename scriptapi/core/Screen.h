#pragma once
// KelvoEngine.Screen, KelvoEngine.Display and KelvoEngine.SystemInfo: static facades over the
// engine's screen, display list and device answers. Each member is one internal call except
// the orientation fallback, the full-screen mode of SetResolution, the display list the
// engine rebuilds, the mouse-to-display mapping and the format checks. Main thread.

#include "Platform/ClassLibrary/Delegates.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Attributes.h"
#include "scriptapi/core/Vector.h"

namespace KelvoEngine
{
enum class ScreenOrientation : int32_t
{
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    AutoRotation = 5,
};

enum class FullScreenMode : int32_t
{
    ExclusiveFullScreen = 0,
    FullScreenWindow = 1,
    MaximizedWindow = 2,
    Windowed = 3,
};

class Screen : public System::Object
{
    KELVO_CLASS(Screen, System::Object)
public:
    static int32_t get_width();
    static int32_t get_height();
    static float get_dpi();
    static ScreenOrientation get_orientation();
    // Unknown (no orientation given) logs a notice and asks for automatic rotation instead.
    static void set_orientation(ScreenOrientation value);
    static void set_sleepTimeout(int32_t value);
    // Copied whole from the engine.
    static Resolution get_currentResolution();
    // Full-screen window when `fullscreen`, else windowed.
    static void SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate = 0);
};

class Display : public System::Object
{
    KELVO_CLASS(Display, System::Object)
public:
    // Parameterless and multicast.
    class DisplaysUpdatedDelegate : public managed::Delegate<void()>
    {
        KELVO_CLASS(DisplaysUpdatedDelegate, managed::Delegate<void()>)
    };

    // Over the native display; 0 is the placeholder, whose sizes are 0.
    static managed::Ref<Display> Create(void* nativeDisplay);

    int32_t get_renderingWidth();
    int32_t get_renderingHeight();
    int32_t get_systemWidth();
    int32_t get_systemHeight();
    // (x, y, display index) of the mouse position, x and y truncated toward zero (z ignored).
    static Vector3 RelativeMouseAt(const Vector3& inputMouseCoordinates);
    static managed::Ref<Display> get_main();
    // Every display, the main one first (the list the engine rebuilt last).
    static managed::Ref<managed::Array<managed::Ref<Display>>> get_displays();
    static managed::Ref<DisplaysUpdatedDelegate> get_onDisplaysUpdated();
    static void set_onDisplaysUpdated(const managed::Ref<DisplaysUpdatedDelegate>& value);

    // ---- called by the engine by name
    // An empty list keeps the current one; else one display per pointer, the first is main.
    static void RecreateDisplayList(managed::Ref<managed::Array<void*>> nativeDisplay);
    static void FireDisplaysUpdated();

    void* m_NativeDisplay = nullptr;
};

// The formats the texture queries accept (values outside them are refused before any call).
enum class TextureFormat : int32_t
{
    Alpha8 = 1,
    ARGB4444 = 2,
    RGB24 = 3,
    RGBA32 = 4,
    ARGB32 = 5,
    RGB565 = 7,
    R16 = 9,
    DXT1 = 10,
    DXT5 = 12,
    RGBA4444 = 13,
    BGRA32 = 14,
    RHalf = 15,
    RGHalf = 16,
    RGBAHalf = 17,
    RFloat = 18,
    RGFloat = 19,
    RGBAFloat = 20,
    YUY2 = 21,
    RGB9e5Float = 22,
    BC6H = 24,
    BC7 = 25,
    BC4 = 26,
    BC5 = 27,
    DXT1Crunched = 28,
    DXT5Crunched = 29,
    PVRTC_RGB2 = 30,
    PVRTC_RGBA2 = 31,
    PVRTC_RGB4 = 32,
    PVRTC_RGBA4 = 33,
    ETC_RGB4 = 34,
    EAC_R = 41,
    EAC_R_SIGNED = 42,
    EAC_RG = 43,
    EAC_RG_SIGNED = 44,
    ETC2_RGB = 45,
    ETC2_RGBA1 = 46,
    ETC2_RGBA8 = 47,
    ASTC_RGB_4x4 = 48,
    ASTC_RGB_5x5 = 49,
    ASTC_RGB_6x6 = 50,
    ASTC_RGB_8x8 = 51,
    ASTC_RGB_10x10 = 52,
    ASTC_RGB_12x12 = 53,
    ASTC_RGBA_4x4 = 54,
    ASTC_RGBA_5x5 = 55,
    ASTC_RGBA_6x6 = 56,
    ASTC_RGBA_8x8 = 57,
    ASTC_RGBA_10x10 = 58,
    ASTC_RGBA_12x12 = 59,
    RG16 = 62,
    R8 = 63,
    ETC_RGB4Crunched = 64,
    ETC2_RGBA8Crunched = 65,
};

enum class RenderTextureFormat : int32_t
{
    ARGB32 = 0,
    Depth = 1,
    ARGBHalf = 2,
    Shadowmap = 3,
    RGB565 = 4,
    ARGB4444 = 5,
    ARGB1555 = 6,
    Default = 7,
    ARGB2101010 = 8,
    DefaultHDR = 9,
    ARGB64 = 10,
    ARGBFloat = 11,
    RGFloat = 12,
    RGHalf = 13,
    RFloat = 14,
    RHalf = 15,
    R8 = 16,
    ARGBInt = 17,
    RGInt = 18,
    RInt = 19,
    BGRA32 = 20,
    RGB111110Float = 22,
    RG32 = 23,
    RGBAUShort = 24,
    RG16 = 25,
    BGRA10101010_XR = 26,
    BGR101010_XR = 27,
    R16 = 28,
};

class SystemInfo : public System::Object
{
    KELVO_CLASS(SystemInfo, System::Object)
public:
    static managed::Ref<System::String> get_operatingSystem();
    static int32_t get_operatingSystemFamily();
    static managed::Ref<System::String> get_deviceUniqueIdentifier();
    static managed::Ref<System::String> get_deviceModel();
    // 1: handheld.
    static int32_t get_deviceType();
    static int32_t get_graphicsDeviceType();
    static bool get_graphicsUVStartsAtTop();
    static int32_t get_graphicsShaderLevel();
    static bool get_supportsMotionVectors();
    static bool get_supports3DRenderTextures();
    static int32_t get_copyTextureSupport();
    static bool get_supportsComputeShaders();
    static int32_t get_supportedRenderTargetCount();
    static bool get_usesReversedZBuffer();
    // ArgumentException for a value outside the enumeration, before the engine is asked.
    static bool SupportsRenderTextureFormat(RenderTextureFormat format);
    static bool SupportsTextureFormat(TextureFormat format);
};
}

KELVO_ENUM(KelvoEngine::ScreenOrientation);
KELVO_ENUM(KelvoEngine::FullScreenMode);
KELVO_ENUM(KelvoEngine::TextureFormat);
KELVO_ENUM(KelvoEngine::RenderTextureFormat);
