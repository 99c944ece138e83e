#pragma once
// PlayerPrefs: the saved-preference store, key and value pairs kept between runs of the
// player (the platform keeps them; the iOS shell in its user defaults). Engine code reads and
// writes through this seam; the platform installs its store at start-up. The default store
// keeps nothing: every read answers its default and every write is dropped.
//
// Threads: main thread only.

#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

class PlayerPrefs
{
public:
    virtual ~PlayerPrefs() = default;
    // Stores an integer under the key; false when the store refused it.
    virtual bool SetInt(const core::string& key, int32_t value) { return false; }
    // The integer stored under the key; defaultValue when none is (or another kind is).
    virtual int32_t GetInt(const core::string& key, int32_t defaultValue) { return defaultValue; }
    // Writes the store's pending changes out.
    virtual void Sync() {}
};

PlayerPrefs& GetPlayerPrefs();
// Installs a store (null: the default) and returns the previous one (null for the default).
PlayerPrefs* SetPlayerPrefs(PlayerPrefs* prefs);
