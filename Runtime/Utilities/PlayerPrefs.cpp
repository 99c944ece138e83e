#include "Runtime/Utilities/PlayerPrefs.h"

#include "Runtime/Utilities/InstalledService.h"

namespace PlayerPrefsDetail
{
InstalledService<PlayerPrefs> g_Store;
}

PlayerPrefs& GetPlayerPrefs()
{
    return PlayerPrefsDetail::g_Store.Get();
}

PlayerPrefs* SetPlayerPrefs(PlayerPrefs* prefs)
{
    return PlayerPrefsDetail::g_Store.Install(prefs);
}
