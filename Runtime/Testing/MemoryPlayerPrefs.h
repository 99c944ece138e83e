#pragma once
// Test double of the saved-preference store: integers in a map, installed while it lives.

#include <map>
#include <string>
#include "Runtime/Utilities/PlayerPrefs.h"

namespace KelvoTesting
{
class MemoryPlayerPrefs : public PlayerPrefs
{
public:
    MemoryPlayerPrefs() : m_Previous(SetPlayerPrefs(this)) {}
    ~MemoryPlayerPrefs() override { SetPlayerPrefs(m_Previous); }
    MemoryPlayerPrefs(const MemoryPlayerPrefs&) = delete;
    MemoryPlayerPrefs& operator=(const MemoryPlayerPrefs&) = delete;

    bool SetInt(const core::string& key, int32_t value) override
    {
        ints[key.c_str()] = value;
        return true;
    }
    int32_t GetInt(const core::string& key, int32_t defaultValue) override
    {
        const auto it = ints.find(key.c_str());
        return it != ints.end() ? it->second : defaultValue;
    }
    void Sync() override { ++syncs; }

    std::map<std::string, int32_t> ints;
    int syncs = 0;

private:
    PlayerPrefs* m_Previous;
};
}
