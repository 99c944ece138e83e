#include "PlatformDependent/dOvivuZivove/ScreenManagerIPhone.h"
#include <cmath>
#include <utility>
#include "Platform/iOS/UIKit/UIApplication.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "PlatformDependent/dOvivuZivove/DeviceSettings.h"
#include "PlatformDependent/dOvivuZivove/DisplayCameras.h"
#include "Runtime/Input/InputServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace ScreenManagerIPhoneDetail
{
constexpr int32_t kIdleSleepTimeout = 15;
constexpr int32_t kNeverSleep = -1;
constexpr int32_t kFixedDpiScaling = 1;
ScreenManagerIPhone* g_Manager = nullptr;
InputScreenHeightFunction g_PreviousHeight = nullptr;

bool IsPortrait(int32_t orientation)
{
    return orientation == kPortrait || orientation == kPortraitUpsideDown;
}

bool IsLandscape(int32_t orientation)
{
    return orientation == kLandscapeLeft || orientation == kLandscapeRight;
}

int32_t MaximumFrameRate()
{
    return static_cast<int32_t>(UIScreen::mainScreen().maximumFramesPerSecond());
}

int32_t InputScreenHeight()
{
    return g_Manager != nullptr ? g_Manager->GetHeight() : 0;
}
}

void ScreenManagerIPhone::RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullScreenMode, refreshRate);
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    OrientRequestedSize(GetRequestedOrientation());
}

Resolution ScreenManagerIPhone::GetDisplayResolution()
{
    return Resolution{m_ScreenPixelWidth, m_ScreenPixelHeight, ScreenManagerIPhoneDetail::MaximumFrameRate()};
}

Resolution ScreenManagerIPhone::GetCurrentResolution()
{
    return Resolution{m_RenderWidth, m_RenderHeight, ScreenManagerIPhoneDetail::MaximumFrameRate()};
}

ScreenRect ScreenManagerIPhone::GetSafeArea() const
{
    // No size yet: nothing to scale by.
    if (m_ScreenPixelWidth <= 0 || m_ScreenPixelHeight <= 0)
        return ScreenRect();
    const float sx = static_cast<float>(m_RenderWidth) / static_cast<float>(m_ScreenPixelWidth);
    const float sy = static_cast<float>(m_RenderHeight) / static_cast<float>(m_ScreenPixelHeight);
    return ScreenRect{std::round(m_SafeArea.x * sx), std::round(m_SafeArea.y * sy), std::round(m_SafeArea.width * sx),
                      std::round(m_SafeArea.height * sy)};
}

float ScreenManagerIPhone::GetDPI() const
{
    return GetScreenDpi();
}

int32_t ScreenManagerIPhone::GetSleepTimeout() const
{
    using namespace ScreenManagerIPhoneDetail;
    return UIApplication::sharedApplication().isIdleTimerDisabled() ? kNeverSleep : kIdleSleepTimeout;
}

void ScreenManagerIPhone::SetSleepTimeout(int32_t seconds)
{
    UIApplication::sharedApplication().setIdleTimerDisabled(seconds == ScreenManagerIPhoneDetail::kNeverSleep);
}

void ScreenManagerIPhone::RequestOrientation(int32_t orientation)
{
    ScreenManager::RequestOrientation(orientation);
    const bool allowed = orientation == kAutoRotation ||
        (orientation >= kPortrait && orientation <= kLandscapeRight && (GetDeviceOrientationMask() & (1 << orientation)) != 0);
    if (!allowed)
    {
        OrientRequestedSize(GetRequestedOrientation());
        return;
    }
    m_RequestedOrientation = orientation;
    m_Autorotating = orientation == kAutoRotation;
    m_OrientationRequested = true;
    OrientRequestedSize(orientation);
}

void ScreenManagerIPhone::SetScreenOrientation(int32_t)
{
    PrintfConsole("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
}

void ScreenManagerIPhone::SetAllowedAutorotation(int32_t orientation, bool allowed)
{
    ScreenManager::SetAllowedAutorotation(orientation, allowed);
    m_AutorotationChanged = true;
}

int32_t ScreenManagerIPhone::SetScreenSizeAndOrientation(int32_t pixelWidth, int32_t pixelHeight, int32_t orientation)
{
    using namespace ScreenManagerIPhoneDetail;
    m_ScreenPixelWidth = pixelWidth;
    m_ScreenPixelHeight = pixelHeight;
    m_CurrentOrientation = orientation;
    if (orientation == kScreenOrientationUnknown)
        return kScreenOrientationUnknown;
    // Both corrections are the same quarter turn: landscape right becomes portrait upside down.
    if (pixelHeight < pixelWidth && IsPortrait(orientation))
        orientation = orientation == kPortrait ? kLandscapeLeft : kLandscapeRight;
    else if (pixelWidth < pixelHeight && IsLandscape(orientation))
        orientation = orientation == kLandscapeLeft ? kPortraitUpsideDown : kPortrait;
    m_CurrentOrientation = orientation;
    OrientRequestedSize(orientation);
    m_RenderWidth = m_RequestedWidth > 0 ? m_RequestedWidth : pixelWidth;
    m_RenderHeight = m_RequestedHeight > 0 ? m_RequestedHeight : pixelHeight;
    return orientation;
}

void ScreenManagerIPhone::GetScreenPixelSize(int32_t& width, int32_t& height) const
{
    width = m_ScreenPixelWidth;
    height = m_ScreenPixelHeight;
}

void ScreenManagerIPhone::SetRenderResolution(int32_t width, int32_t height)
{
    m_RenderWidth = width;
    m_RenderHeight = height;
    // Cameras whose aspect follows their pixel rectangle take the new size.
    GetDisplayCameras().UpdateImplicitCameraAspects();
}

void ScreenManagerIPhone::SetSafeArea(float x, float y, float width, float height)
{
    m_SafeArea = ScreenRect{x, y, width, height};
}

int32_t ScreenManagerIPhone::GetRequestedOrientation() const
{
    return m_OrientationRequested ? m_RequestedOrientation : m_CurrentOrientation;
}

void ScreenManagerIPhone::ClearOrientationRequest()
{
    m_AutorotationChanged = false;
    m_OrientationRequested = false;
    m_RequestedOrientation = kScreenOrientationUnknown;
}

float ScreenManagerIPhone::GetTargetDpiScale(float nativeScale) const
{
    using namespace ScreenManagerIPhoneDetail;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || settings->resolutionScalingMode != kFixedDpiScaling || settings->targetPixelDensity <= 0)
        return -1.0f;
    const float qualityFactor = 1.0f;
    const float target = static_cast<float>(settings->targetPixelDensity) * qualityFactor;
    const float dpi = GetDPI();
    return dpi > target ? target / dpi * nativeScale : -1.0f;
}

ScreenManagerIPhone::DisplayEntry* ScreenManagerIPhone::GetDisplayEntry(int index)
{
    if (index < 0 || index >= m_DisplayCount)
        return nullptr;
    DisplayEntry& entry = m_Displays[index];
    if (!entry.sizesFetched)
    {
        // The main display is this screen; the others report through the display manager.
        if (index == 0)
        {
            entry.systemWidth = m_ScreenPixelWidth;
            entry.systemHeight = m_ScreenPixelHeight;
            entry.renderingWidth = m_RenderWidth;
            entry.renderingHeight = m_RenderHeight;
        }
        entry.sizesFetched = true;
    }
    return &entry;
}

void ScreenManagerIPhone::SetDisplayCount(int count)
{
    m_DisplayCount = count < 0 ? 0 : count > kMaxDisplays ? kMaxDisplays : count;
    for (DisplayEntry& entry : m_Displays)
        entry.sizesFetched = false;
}

void ScreenManagerIPhone::OrientRequestedSize(int32_t orientation)
{
    using namespace ScreenManagerIPhoneDetail;
    if (m_RequestedWidth <= 0 || m_RequestedHeight <= 0)
        return;
    if ((IsPortrait(orientation) && m_RequestedHeight < m_RequestedWidth) || (IsLandscape(orientation) && m_RequestedWidth < m_RequestedHeight))
        std::swap(m_RequestedWidth, m_RequestedHeight);
}

void CreateScreenManagerIPhone()
{
    using namespace ScreenManagerIPhoneDetail;
    if (g_Manager != nullptr)
        return;
    g_Manager = new ScreenManagerIPhone();
    SetScreenManager(g_Manager);
    g_PreviousHeight = SetInputScreenHeightFunction(&InputScreenHeight);
}

void DestroyScreenManagerIPhone()
{
    using namespace ScreenManagerIPhoneDetail;
    if (g_Manager == nullptr)
        return;
    if (GetScreenManagerPtr() == g_Manager)
        SetScreenManager(nullptr);
    SetInputScreenHeightFunction(g_PreviousHeight);
    g_PreviousHeight = nullptr;
    delete g_Manager;
    g_Manager = nullptr;
}

ScreenManagerIPhone* GetScreenManagerIPhone()
{
    return ScreenManagerIPhoneDetail::g_Manager;
}
