#include "Runtime/Utilities/PlayerPrefs.h"

namespace PlayerPrefsDetail
{
PlayerPrefs g_NoStore;
PlayerPrefs* g_Store = nullptr;
}

PlayerPrefs& GetPlayerPrefs()
{
    return PlayerPrefsDetail::g_Store != nullptr ? *PlayerPrefsDetail::g_Store : PlayerPrefsDetail::g_NoStore;
}

PlayerPrefs* SetPlayerPrefs(PlayerPrefs* prefs)
{
    PlayerPrefs* previous = PlayerPrefsDetail::g_Store;
    PlayerPrefsDetail::g_Store = prefs;
    return previous;
}
