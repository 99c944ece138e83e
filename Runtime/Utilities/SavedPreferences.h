#pragma once
// SavedPreferences: the engine's key and value store behind the script API's saved
// preferences. Values are of three kinds (integer, float, string) and a read accepts only its
// own kind: an integer is never read as a float or the other way round, and a value of another
// kind reads as the caller's default. Before every store, read, test or delete each "@" in
// the key becomes "_", so keys that differ only by those characters are one preference; the
// public members apply that rule for every store, the kind rules are each store's.
//
// The process has one current store (GetSavedPreferences). Until the platform installs its
// own, the current store keeps the values in memory for the run (InMemorySavedPreferences).
// Stores are called from any thread and lock for themselves.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/CoreString.h"

class SavedPreferences
{
public:
    virtual ~SavedPreferences() = default;

    // The setters answer true: the store takes every key and value.
    bool SetInt(const core::string& key, int32_t value) { return DoSetInt(StoredKey(key), value); }
    bool SetFloat(const core::string& key, float value) { return DoSetFloat(StoredKey(key), value); }
    bool SetString(const core::string& key, const core::string& value) { return DoSetString(StoredKey(key), value); }
    // The stored value of the kind, else the default.
    int32_t GetInt(const core::string& key, int32_t defaultValue) { return DoGetInt(StoredKey(key), defaultValue); }
    float GetFloat(const core::string& key, float defaultValue) { return DoGetFloat(StoredKey(key), defaultValue); }
    core::string GetString(const core::string& key, const core::string& defaultValue) { return DoGetString(StoredKey(key), defaultValue); }
    // Any value under the key.
    bool HasKey(const core::string& key) { return DoHasKey(StoredKey(key)); }
    // A missing key is no error.
    void DeleteKey(const core::string& key) { DoDeleteKey(StoredKey(key)); }
    // Writes the store to lasting storage, where it has one.
    virtual void Save() {}

    // The key with every "@" replaced by "_".
    static core::string StoredKey(const core::string& key);

protected:
    virtual bool DoSetInt(const core::string& key, int32_t value) = 0;
    virtual bool DoSetFloat(const core::string& key, float value) = 0;
    virtual bool DoSetString(const core::string& key, const core::string& value) = 0;
    virtual int32_t DoGetInt(const core::string& key, int32_t defaultValue) = 0;
    virtual float DoGetFloat(const core::string& key, float defaultValue) = 0;
    virtual core::string DoGetString(const core::string& key, const core::string& defaultValue) = 0;
    virtual bool DoHasKey(const core::string& key) = 0;
    virtual void DoDeleteKey(const core::string& key) = 0;
};

// The store of a platform without lasting user defaults, and the tests' store: the values
// live as long as the object. An integer is kept at 64 bits, as another writer may store it,
// and read back through the 32-bit accessor (low 32 bits).
class InMemorySavedPreferences final : public SavedPreferences
{
public:
    // Test use: an integer of any width under the key, as another writer of the store may leave.
    void SetInt64ForTests(const core::string& key, int64_t value);

protected:
    bool DoSetInt(const core::string& key, int32_t value) override;
    bool DoSetFloat(const core::string& key, float value) override;
    bool DoSetString(const core::string& key, const core::string& value) override;
    int32_t DoGetInt(const core::string& key, int32_t defaultValue) override;
    float DoGetFloat(const core::string& key, float defaultValue) override;
    core::string DoGetString(const core::string& key, const core::string& defaultValue) override;
    bool DoHasKey(const core::string& key) override;
    void DoDeleteKey(const core::string& key) override;

private:
    using Value = std::variant<int64_t, float, std::string>;

    Mutex m_Mutex;
    std::map<std::string, Value> m_Values; // by stored key
};

// The current store (never null).
SavedPreferences& GetSavedPreferences();
// Installs a store (null: the built-in in-memory one) and answers the one it replaces. The
// caller keeps ownership of what it installs.
SavedPreferences* SetSavedPreferences(SavedPreferences* store);
