#include "Runtime/Utilities/SavedPreferences.h"

#include <atomic>

namespace SavedPreferencesFile
{
InMemorySavedPreferences& BuiltInStore()
{
    static InMemorySavedPreferences* const store = new InMemorySavedPreferences();
    return *store;
}

std::atomic<SavedPreferences*> g_Current{nullptr};
}

core::string SavedPreferences::StoredKey(const core::string& key)
{
    core::string stored(key);
    for (char& c : stored)
        if (c == '@')
            c = '_';
    return stored;
}

void InMemorySavedPreferences::SetInt64ForTests(const core::string& key, int64_t value)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Values[std::string(StoredKey(key).c_str())] = value;
}

bool InMemorySavedPreferences::DoSetInt(const core::string& key, int32_t value)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Values[std::string(key.c_str())] = static_cast<int64_t>(value);
    return true;
}

bool InMemorySavedPreferences::DoSetFloat(const core::string& key, float value)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Values[std::string(key.c_str())] = value;
    return true;
}

bool InMemorySavedPreferences::DoSetString(const core::string& key, const core::string& value)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Values[std::string(key.c_str())] = std::string(value.c_str(), value.size());
    return true;
}

int32_t InMemorySavedPreferences::DoGetInt(const core::string& key, int32_t defaultValue)
{
    Mutex::AutoLock lock(m_Mutex);
    auto found = m_Values.find(std::string(key.c_str()));
    if (found == m_Values.end() || !std::holds_alternative<int64_t>(found->second))
        return defaultValue;
    return static_cast<int32_t>(static_cast<uint32_t>(std::get<int64_t>(found->second)));
}

float InMemorySavedPreferences::DoGetFloat(const core::string& key, float defaultValue)
{
    Mutex::AutoLock lock(m_Mutex);
    auto found = m_Values.find(std::string(key.c_str()));
    if (found == m_Values.end() || !std::holds_alternative<float>(found->second))
        return defaultValue;
    return std::get<float>(found->second);
}

core::string InMemorySavedPreferences::DoGetString(const core::string& key, const core::string& defaultValue)
{
    Mutex::AutoLock lock(m_Mutex);
    auto found = m_Values.find(std::string(key.c_str()));
    if (found == m_Values.end() || !std::holds_alternative<std::string>(found->second))
        return defaultValue;
    const std::string& text = std::get<std::string>(found->second);
    return core::string(text.c_str(), text.size());
}

bool InMemorySavedPreferences::DoHasKey(const core::string& key)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Values.count(std::string(key.c_str())) != 0;
}

void InMemorySavedPreferences::DoDeleteKey(const core::string& key)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Values.erase(std::string(key.c_str()));
}

SavedPreferences& GetSavedPreferences()
{
    SavedPreferences* current = SavedPreferencesFile::g_Current.load(std::memory_order_acquire);
    return current != nullptr ? *current : SavedPreferencesFile::BuiltInStore();
}

SavedPreferences* SetSavedPreferences(SavedPreferences* store)
{
    SavedPreferences* previous = SavedPreferencesFile::g_Current.exchange(store, std::memory_order_acq_rel);
    return previous != nullptr ? previous : &SavedPreferencesFile::BuiltInStore();
}
