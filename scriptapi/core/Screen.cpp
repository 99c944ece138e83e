#include "scriptapi/core/Screen.h"

#include "Platform/ClassLibrary/Enum.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Static.h"
#include "scriptapi/core/Debug.h"

namespace KelvoEngine
{
namespace ScreenFile
{
constexpr const char* kNoOrientationNotice =
    "ScreenOrientation.Unknown is not an orientation to ask for; automatic rotation is requested instead.";
}

int32_t Screen::get_width()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.Screen::get_width()")();
}

int32_t Screen::get_height()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.Screen::get_height()")();
}

float Screen::get_dpi()
{
    return KELVO_ICALL(float(), "KelvoEngine.Screen::get_dpi()")();
}

ScreenOrientation Screen::get_orientation()
{
    return KELVO_ICALL(ScreenOrientation(), "KelvoEngine.Screen::GetScreenOrientation()")();
}

void Screen::set_orientation(ScreenOrientation value)
{
    if (value == ScreenOrientation::Unknown)
    {
        Debug::Log(managed::Str(ScreenFile::kNoOrientationNotice));
        value = ScreenOrientation::AutoRotation;
    }
    KELVO_ICALL(void(ScreenOrientation), "KelvoEngine.Screen::RequestOrientation(KelvoEngine.ScreenOrientation)")(value);
}

void Screen::set_sleepTimeout(int32_t value)
{
    KELVO_ICALL(void(int32_t), "KelvoEngine.Screen::set_sleepTimeout(System.Int32)")(value);
}

Resolution Screen::get_currentResolution()
{
    Resolution result;
    KELVO_ICALL(void(Resolution*), "KelvoEngine.Screen::get_currentResolution_Injected(KelvoEngine.Resolution&)")(&result);
    return result;
}

void Screen::SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate)
{
    const FullScreenMode mode = fullscreen ? FullScreenMode::FullScreenWindow : FullScreenMode::Windowed;
    KELVO_ICALL(void(int32_t, int32_t, FullScreenMode, int32_t),
        "KelvoEngine.Screen::SetResolution(System.Int32,System.Int32,KelvoEngine.FullScreenMode,System.Int32)")(
        width, height, mode, preferredRefreshRate);
}

// ---------------------------------------------------------------------------------------

namespace DisplayFile
{
struct Statics
{
    Statics()
    {
        mainDisplay = Display::Create(nullptr);
        displays = managed::NewArray<managed::Ref<Display>>({mainDisplay});
    }
    managed::Ref<managed::Array<managed::Ref<Display>>> displays;
    managed::Ref<Display> mainDisplay;
    managed::Ref<Display::DisplaysUpdatedDelegate> onDisplaysUpdated;
};
managed::Static<Statics> s_Display;

// The two out values of a size query; they stay 0 when the engine writes nothing.
struct Size
{
    int32_t width = 0;
    int32_t height = 0;
};

Size RenderingSize(void* nativeDisplay)
{
    Size size;
    KELVO_ICALL(void(void*, int32_t*, int32_t*), "KelvoEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)")(
        nativeDisplay, &size.width, &size.height);
    return size;
}

Size SystemSize(void* nativeDisplay)
{
    Size size;
    KELVO_ICALL(void(void*, int32_t*, int32_t*), "KelvoEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)")(
        nativeDisplay, &size.width, &size.height);
    return size;
}
}

managed::Ref<Display> Display::Create(void* nativeDisplay)
{
    managed::Ref<Display> display = managed::New<Display>();
    display->m_NativeDisplay = nativeDisplay;
    return display;
}

int32_t Display::get_renderingWidth()
{
    return DisplayFile::RenderingSize(m_NativeDisplay).width;
}

int32_t Display::get_renderingHeight()
{
    return DisplayFile::RenderingSize(m_NativeDisplay).height;
}

int32_t Display::get_systemWidth()
{
    return DisplayFile::SystemSize(m_NativeDisplay).width;
}

int32_t Display::get_systemHeight()
{
    return DisplayFile::SystemSize(m_NativeDisplay).height;
}

Vector3 Display::RelativeMouseAt(const Vector3& inputMouseCoordinates)
{
    int32_t x = 0;
    int32_t y = 0;
    const int32_t display = KELVO_ICALL(int32_t(int32_t, int32_t, int32_t*, int32_t*),
        "KelvoEngine.Display::RelativeMouseAtImpl(System.Int32,System.Int32,System.Int32&,System.Int32&)")(
        managed::ToInt32(inputMouseCoordinates.x), managed::ToInt32(inputMouseCoordinates.y), &x, &y);
    return Vector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(display));
}

managed::Ref<Display> Display::get_main()
{
    return DisplayFile::s_Display->mainDisplay;
}

managed::Ref<managed::Array<managed::Ref<Display>>> Display::get_displays()
{
    return DisplayFile::s_Display->displays;
}

managed::Ref<Display::DisplaysUpdatedDelegate> Display::get_onDisplaysUpdated()
{
    return DisplayFile::s_Display->onDisplaysUpdated;
}

void Display::set_onDisplaysUpdated(const managed::Ref<DisplaysUpdatedDelegate>& value)
{
    DisplayFile::s_Display->onDisplaysUpdated = value;
}

void Display::RecreateDisplayList(managed::Ref<managed::Array<void*>> nativeDisplay)
{
    const int32_t count = nativeDisplay->get_Length();
    if (count == 0)
        return;
    managed::Ref<managed::Array<managed::Ref<Display>>> displays = managed::NewArray<managed::Ref<Display>>(count);
    for (int32_t i = 0; i < count; ++i)
        displays[i] = Create(nativeDisplay[i]);
    DisplayFile::s_Display->displays = displays;
    DisplayFile::s_Display->mainDisplay = displays[0];
}

void Display::FireDisplaysUpdated()
{
    managed::Ref<DisplaysUpdatedDelegate> handler = DisplayFile::s_Display->onDisplaysUpdated;
    if (handler != nullptr)
        handler->Invoke();
}

// ---------------------------------------------------------------------------------------

namespace SystemInfoFile
{
constexpr const char* kUndefinedFormat = "Failed SupportsTextureFormat; format is not a valid TextureFormat";
constexpr const char* kUndefinedRenderFormat = "Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat";
}

managed::Ref<System::String> SystemInfo::get_operatingSystem()
{
    return KELVO_ICALL(managed::Ref<System::String>(), "KelvoEngine.SystemInfo::GetOperatingSystem()")();
}

int32_t SystemInfo::get_operatingSystemFamily()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.SystemInfo::GetOperatingSystemFamily()")();
}

managed::Ref<System::String> SystemInfo::get_deviceUniqueIdentifier()
{
    return KELVO_ICALL(managed::Ref<System::String>(), "KelvoEngine.SystemInfo::GetDeviceUniqueIdentifier()")();
}

managed::Ref<System::String> SystemInfo::get_deviceModel()
{
    return KELVO_ICALL(managed::Ref<System::String>(), "KelvoEngine.SystemInfo::GetDeviceModel()")();
}

int32_t SystemInfo::get_deviceType()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.SystemInfo::GetDeviceType()")();
}

int32_t SystemInfo::get_graphicsDeviceType()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.SystemInfo::GetGraphicsDeviceType()")();
}

bool SystemInfo::get_graphicsUVStartsAtTop()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.SystemInfo::GetGraphicsUVStartsAtTop()")() != 0;
}

int32_t SystemInfo::get_graphicsShaderLevel()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.SystemInfo::GetGraphicsShaderLevel()")();
}

bool SystemInfo::get_supportsMotionVectors()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.SystemInfo::SupportsMotionVectors()")() != 0;
}

bool SystemInfo::get_supports3DRenderTextures()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.SystemInfo::Supports3DRenderTextures()")() != 0;
}

int32_t SystemInfo::get_copyTextureSupport()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.SystemInfo::GetCopyTextureSupport()")();
}

bool SystemInfo::get_supportsComputeShaders()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.SystemInfo::SupportsComputeShaders()")() != 0;
}

int32_t SystemInfo::get_supportedRenderTargetCount()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.SystemInfo::SupportedRenderTargetCount()")();
}

bool SystemInfo::get_usesReversedZBuffer()
{
    return KELVO_ICALL(int32_t(), "KelvoEngine.SystemInfo::UsesReversedZBuffer()")() != 0;
}

bool SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat format)
{
    if (!System::Enum::IsDefined(format))
        managed::Raise<System::ArgumentException>(SystemInfoFile::kUndefinedRenderFormat);
    return KELVO_ICALL(int32_t(RenderTextureFormat), "KelvoEngine.SystemInfo::HasRenderTextureNative(KelvoEngine.RenderTextureFormat)")(format) != 0;
}

bool SystemInfo::SupportsTextureFormat(TextureFormat format)
{
    if (!System::Enum::IsDefined(format))
        managed::Raise<System::ArgumentException>(SystemInfoFile::kUndefinedFormat);
    return KELVO_ICALL(int32_t(TextureFormat), "KelvoEngine.SystemInfo::SupportsTextureFormatNative(KelvoEngine.TextureFormat)")(format) != 0;
}
}

KELVO_REFLECT(KelvoEngine::Screen) {}
KELVO_REFLECT(KelvoEngine::Display)
{
    KELVO_FIELD(m_NativeDisplay);
    KELVO_METHOD(RecreateDisplayList);
    KELVO_METHOD(FireDisplaysUpdated);
}
KELVO_REFLECT_NESTED(KelvoEngine::Display, DisplaysUpdatedDelegate) {}
KELVO_REFLECT(KelvoEngine::SystemInfo) {}
KELVO_REFLECT_ENUM_IN(KelvoEngine::ScreenOrientation, KELVO_ASSEMBLY_NAME, {"Unknown", KelvoEngine::ScreenOrientation::Unknown}, {"Portrait", KelvoEngine::ScreenOrientation::Portrait}, {"PortraitUpsideDown", KelvoEngine::ScreenOrientation::PortraitUpsideDown}, {"LandscapeLeft", KelvoEngine::ScreenOrientation::LandscapeLeft}, {"LandscapeRight", KelvoEngine::ScreenOrientation::LandscapeRight}, {"AutoRotation", KelvoEngine::ScreenOrientation::AutoRotation});
KELVO_REFLECT_ENUM_IN(KelvoEngine::FullScreenMode, KELVO_ASSEMBLY_NAME, {"ExclusiveFullScreen", KelvoEngine::FullScreenMode::ExclusiveFullScreen}, {"FullScreenWindow", KelvoEngine::FullScreenMode::FullScreenWindow}, {"MaximizedWindow", KelvoEngine::FullScreenMode::MaximizedWindow}, {"Windowed", KelvoEngine::FullScreenMode::Windowed});
KELVO_REFLECT_ENUM_IN(KelvoEngine::TextureFormat, KELVO_ASSEMBLY_NAME, {"Alpha8", KelvoEngine::TextureFormat::Alpha8}, {"ARGB4444", KelvoEngine::TextureFormat::ARGB4444}, {"RGB24", KelvoEngine::TextureFormat::RGB24}, {"RGBA32", KelvoEngine::TextureFormat::RGBA32}, {"ARGB32", KelvoEngine::TextureFormat::ARGB32}, {"RGB565", KelvoEngine::TextureFormat::RGB565}, {"R16", KelvoEngine::TextureFormat::R16}, {"DXT1", KelvoEngine::TextureFormat::DXT1}, {"DXT5", KelvoEngine::TextureFormat::DXT5}, {"RGBA4444", KelvoEngine::TextureFormat::RGBA4444}, {"BGRA32", KelvoEngine::TextureFormat::BGRA32}, {"RHalf", KelvoEngine::TextureFormat::RHalf}, {"RGHalf", KelvoEngine::TextureFormat::RGHalf}, {"RGBAHalf", KelvoEngine::TextureFormat::RGBAHalf}, {"RFloat", KelvoEngine::TextureFormat::RFloat}, {"RGFloat", KelvoEngine::TextureFormat::RGFloat}, {"RGBAFloat", KelvoEngine::TextureFormat::RGBAFloat}, {"YUY2", KelvoEngine::TextureFormat::YUY2}, {"RGB9e5Float", KelvoEngine::TextureFormat::RGB9e5Float}, {"BC6H", KelvoEngine::TextureFormat::BC6H}, {"BC7", KelvoEngine::TextureFormat::BC7}, {"BC4", KelvoEngine::TextureFormat::BC4}, {"BC5", KelvoEngine::TextureFormat::BC5}, {"DXT1Crunched", KelvoEngine::TextureFormat::DXT1Crunched}, {"DXT5Crunched", KelvoEngine::TextureFormat::DXT5Crunched}, {"PVRTC_RGB2", KelvoEngine::TextureFormat::PVRTC_RGB2}, {"PVRTC_RGBA2", KelvoEngine::TextureFormat::PVRTC_RGBA2}, {"PVRTC_RGB4", KelvoEngine::TextureFormat::PVRTC_RGB4}, {"PVRTC_RGBA4", KelvoEngine::TextureFormat::PVRTC_RGBA4}, {"ETC_RGB4", KelvoEngine::TextureFormat::ETC_RGB4}, {"EAC_R", KelvoEngine::TextureFormat::EAC_R}, {"EAC_R_SIGNED", KelvoEngine::TextureFormat::EAC_R_SIGNED}, {"EAC_RG", KelvoEngine::TextureFormat::EAC_RG}, {"EAC_RG_SIGNED", KelvoEngine::TextureFormat::EAC_RG_SIGNED}, {"ETC2_RGB", KelvoEngine::TextureFormat::ETC2_RGB}, {"ETC2_RGBA1", KelvoEngine::TextureFormat::ETC2_RGBA1}, {"ETC2_RGBA8", KelvoEngine::TextureFormat::ETC2_RGBA8}, {"ASTC_RGB_4x4", KelvoEngine::TextureFormat::ASTC_RGB_4x4}, {"ASTC_RGB_5x5", KelvoEngine::TextureFormat::ASTC_RGB_5x5}, {"ASTC_RGB_6x6", KelvoEngine::TextureFormat::ASTC_RGB_6x6}, {"ASTC_RGB_8x8", KelvoEngine::TextureFormat::ASTC_RGB_8x8}, {"ASTC_RGB_10x10", KelvoEngine::TextureFormat::ASTC_RGB_10x10}, {"ASTC_RGB_12x12", KelvoEngine::TextureFormat::ASTC_RGB_12x12}, {"ASTC_RGBA_4x4", KelvoEngine::TextureFormat::ASTC_RGBA_4x4}, {"ASTC_RGBA_5x5", KelvoEngine::TextureFormat::ASTC_RGBA_5x5}, {"ASTC_RGBA_6x6", KelvoEngine::TextureFormat::ASTC_RGBA_6x6}, {"ASTC_RGBA_8x8", KelvoEngine::TextureFormat::ASTC_RGBA_8x8}, {"ASTC_RGBA_10x10", KelvoEngine::TextureFormat::ASTC_RGBA_10x10}, {"ASTC_RGBA_12x12", KelvoEngine::TextureFormat::ASTC_RGBA_12x12}, {"RG16", KelvoEngine::TextureFormat::RG16}, {"R8", KelvoEngine::TextureFormat::R8}, {"ETC_RGB4Crunched", KelvoEngine::TextureFormat::ETC_RGB4Crunched}, {"ETC2_RGBA8Crunched", KelvoEngine::TextureFormat::ETC2_RGBA8Crunched});
KELVO_REFLECT_ENUM_IN(KelvoEngine::RenderTextureFormat, KELVO_ASSEMBLY_NAME, {"ARGB32", KelvoEngine::RenderTextureFormat::ARGB32}, {"Depth", KelvoEngine::RenderTextureFormat::Depth}, {"ARGBHalf", KelvoEngine::RenderTextureFormat::ARGBHalf}, {"Shadowmap", KelvoEngine::RenderTextureFormat::Shadowmap}, {"RGB565", KelvoEngine::RenderTextureFormat::RGB565}, {"ARGB4444", KelvoEngine::RenderTextureFormat::ARGB4444}, {"ARGB1555", KelvoEngine::RenderTextureFormat::ARGB1555}, {"Default", KelvoEngine::RenderTextureFormat::Default}, {"ARGB2101010", KelvoEngine::RenderTextureFormat::ARGB2101010}, {"DefaultHDR", KelvoEngine::RenderTextureFormat::DefaultHDR}, {"ARGB64", KelvoEngine::RenderTextureFormat::ARGB64}, {"ARGBFloat", KelvoEngine::RenderTextureFormat::ARGBFloat}, {"RGFloat", KelvoEngine::RenderTextureFormat::RGFloat}, {"RGHalf", KelvoEngine::RenderTextureFormat::RGHalf}, {"RFloat", KelvoEngine::RenderTextureFormat::RFloat}, {"RHalf", KelvoEngine::RenderTextureFormat::RHalf}, {"R8", KelvoEngine::RenderTextureFormat::R8}, {"ARGBInt", KelvoEngine::RenderTextureFormat::ARGBInt}, {"RGInt", KelvoEngine::RenderTextureFormat::RGInt}, {"RInt", KelvoEngine::RenderTextureFormat::RInt}, {"BGRA32", KelvoEngine::RenderTextureFormat::BGRA32}, {"RGB111110Float", KelvoEngine::RenderTextureFormat::RGB111110Float}, {"RG32", KelvoEngine::RenderTextureFormat::RG32}, {"RGBAUShort", KelvoEngine::RenderTextureFormat::RGBAUShort}, {"RG16", KelvoEngine::RenderTextureFormat::RG16}, {"BGRA10101010_XR", KelvoEngine::RenderTextureFormat::BGRA10101010_XR}, {"BGR101010_XR", KelvoEngine::RenderTextureFormat::BGR101010_XR}, {"R16", KelvoEngine::RenderTextureFormat::R16});
