#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"

namespace ScreenManagerDetail
{
ScreenManager* g_Manager = nullptr;
}

void ScreenManager::RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate)
{
    m_PendingWidth = width;
    m_PendingHeight = height;
    m_PendingFullScreenMode = fullScreenMode;
    m_PendingRefreshRate = refreshRate;
}

Resolution ScreenManager::GetDisplayResolution()
{
    const Resolution current = GetCurrentResolution();
    return Resolution{current.width, current.height, 0};
}

Resolution ScreenManager::GetCurrentResolution()
{
    return Resolution{GetWidth(), GetHeight(), 0};
}

ScreenRect ScreenManager::GetSafeArea() const
{
    return ScreenRect{0.0f, 0.0f, static_cast<float>(GetWidth()), static_cast<float>(GetHeight())};
}

void ScreenManager::SetAllowedAutorotation(int32_t orientation, bool allowed)
{
    if (orientation < kPortrait || orientation > kLandscapeRight)
        return;
    const int32_t bit = 1 << (orientation - 1);
    m_AllowedAutorotationMask = allowed ? (m_AllowedAutorotationMask | bit) : (m_AllowedAutorotationMask & ~bit);
}

bool ScreenManager::IsAutorotationAllowed(int32_t orientation) const
{
    if (orientation < kPortrait || orientation > kLandscapeRight)
        return false;
    return (m_AllowedAutorotationMask & (1 << (orientation - 1))) != 0;
}

bool ScreenManager::IsFullScreen() const
{
    const int32_t mode = GetFullScreenMode();
    return mode >= -1 && mode <= 2;
}

bool ScreenManager::ApplyPendingResolution()
{
    if (!CanApplyResolution())
        return false;
    if (m_PendingWidth == -1 && m_PendingHeight == -1 && m_PendingFullScreenMode == -1 && m_PendingRefreshRate == -1)
        return false;
    SetResolutionImmediate(m_PendingWidth != -1 ? m_PendingWidth : GetWidth(),
        m_PendingHeight != -1 ? m_PendingHeight : GetHeight(),
        m_PendingFullScreenMode != -1 ? m_PendingFullScreenMode : GetFullScreenMode(),
        m_PendingRefreshRate != -1 ? m_PendingRefreshRate : 0);
    m_PendingWidth = m_PendingHeight = m_PendingFullScreenMode = m_PendingRefreshRate = -1;
    return true;
}

void ScreenManager::ReapplyResolution()
{
    RequestResolution(m_PendingWidth != -1 ? m_PendingWidth : GetWidth(),
        m_PendingHeight != -1 ? m_PendingHeight : GetHeight(),
        m_PendingFullScreenMode != -1 ? m_PendingFullScreenMode : GetFullScreenMode(),
        m_PendingRefreshRate != -1 ? m_PendingRefreshRate : 0);
}

ScreenRect ScreenManager::GetDisplayRect(int32_t displayIndex) const
{
    if (displayIndex == 0)
        return ScreenRect{0.0f, 0.0f, static_cast<float>(GetWidth()), static_cast<float>(GetHeight())};
    int32_t width = 0, height = 0;
    if (!GetOtherDisplaySize(displayIndex, width, height))
        return ScreenRect{};
    return ScreenRect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
}

// ---- cursor

void ScreenManager::SetShowCursor(bool show)
{
    const bool flagA = m_CursorFlagA;
    m_ShowCursor = show;
    ApplyCursorVisibility(CanShowCursor() && m_RequestedCursorLock != 1);
    m_CursorFlagA = flagA;
}

void ScreenManager::SetCursorLockMode(int32_t mode)
{
    m_RequestedCursorLock = mode;
    UpdateCursorLockState();
}

void ScreenManager::SetCursorLockAllowed(bool allowed, uint32_t reasonBit)
{
    m_CursorLockBlockMask = allowed ? (m_CursorLockBlockMask & ~reasonBit) : (m_CursorLockBlockMask | reasonBit);
    UpdateCursorLockState();
}

void ScreenManager::UpdateCursorLockState()
{
    int32_t state = m_CursorLockBlockMask != 0 ? 0 : m_RequestedCursorLock;
    // A held lock is neither taken nor given up while nothing blocks it.
    if (GetCursorLockHold() && m_CursorLockBlockMask == 0 && m_RequestedCursorLock != 0)
        return;
    if (state == m_CursorLockState)
        return;
    m_CursorLockState = state;
    ApplyCursorLock(state);
}

// ---- orientation

void ScreenManager::EnableAutorotationFromSettings(const AutorotationSettingsSource& settings)
{
    SetAllowedAutorotation(kPortrait, settings.GetAutorotationAllowed(0));
    SetAllowedAutorotation(kPortraitUpsideDown, settings.GetAutorotationAllowed(1));
    SetAllowedAutorotation(kLandscapeRight, settings.GetAutorotationAllowed(2));
    SetAllowedAutorotation(kLandscapeLeft, settings.GetAutorotationAllowed(3));
}

void ScreenManager::RequestOrientationFromNative(int32_t index)
{
    static const int32_t kFromNative[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft};
    if (index >= 0 && index < 4)
        RequestOrientation(kFromNative[index]);
}

// ---- the lower-resolution blit texture

LowerResBlitTexture* ScreenManager::GetLowerResBlitTexture()
{
    constexpr uint32_t kBlitTextureHideFlags = 61;
    if (Object* existing = Object::IDToPointer(m_LowerResBlitTextureID))
        return static_cast<LowerResBlitTexture*>(existing);
    Object* object = Object::CreateFromType(&LowerResBlitTexture::GetTypeStatic(),
        &LowerResBlitTexture::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault);
    LowerResBlitTexture* texture = dynamic_kelvo_cast<LowerResBlitTexture>(object);
    if (texture == nullptr)
        return nullptr;
    texture->ResetToDefaults();
    texture->OnAfterLoad(kAfterLoadCreatedByCode);
    texture->SetHideFlags(kBlitTextureHideFlags);
    m_LowerResBlitTextureID = texture->GetInstanceID();
    return texture;
}

ScreenManager& GetScreenManager()
{
    return *ScreenManagerDetail::g_Manager;
}

ScreenManager* GetScreenManagerPtr()
{
    return ScreenManagerDetail::g_Manager;
}

ScreenManager* SetScreenManager(ScreenManager* manager)
{
    ScreenManager* previous = ScreenManagerDetail::g_Manager;
    ScreenManagerDetail::g_Manager = manager;
    return previous;
}
