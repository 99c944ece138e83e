#include "Runtime/Graphics/ScreenManager.h"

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
