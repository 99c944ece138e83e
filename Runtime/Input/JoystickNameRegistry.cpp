#include "Runtime/Input/JoystickNameRegistry.h"

#include <cstring>
#include "PlatformDependent/dOvivuZivove/TimeSinceStartup.h"
#include "Runtime/Memory/RuntimeStatic.h"

namespace JoystickNameRegistryDetail
{
RuntimeStatic<JoystickNameRegistry> g_JoystickNameRegistry(kMemInput, "", "");
}

JoystickNameRegistry::JoystickNameRegistry(MemLabelId label)
    : m_LastRefresh(-2.0), m_PlatformNames(label), m_CustomNames(label)
{
}

void JoystickNameRegistry::RefreshIfDue()
{
    const double now = GetTimeSinceStartup();
    if (now - m_LastRefresh > 1.0)
    {
        m_PlatformNames.clear();
        m_LastRefresh = now;
    }
}

int32_t JoystickNameRegistry::GetOrAdd(const char* name, bool add)
{
    if (name == nullptr)
        return -1;
    int32_t index = -1;
    for (size_t i = 0; i < m_CustomNames.size(); ++i)
    {
        if (std::strcmp(m_CustomNames[i].name.c_str(), name) == 0)
        {
            index = static_cast<int32_t>(i);
            break;
        }
    }
    if (index < 0)
    {
        if (!add)
            return -1;
        JoystickCustomName& added = m_CustomNames.emplace_back();
        added.name = core::string(name, m_CustomNames.get_memory_label());
        added.connected = true;
        index = static_cast<int32_t>(m_CustomNames.size() - 1);
    }
    RefreshIfDue();
    return index + static_cast<int32_t>(m_PlatformNames.size());
}

bool JoystickNameRegistry::SetConnected(const char* name, bool connected)
{
    if (name == nullptr)
        return false;
    bool found = false;
    for (JoystickCustomName& entry : m_CustomNames)
    {
        if (std::strcmp(entry.name.c_str(), name) == 0)
        {
            entry.connected = connected;
            found = true;
        }
    }
    return found;
}

void JoystickNameRegistry::SetPlatformNames(const dynamic_array<core::string>& names)
{
    m_PlatformNames = names;
}

JoystickNameRegistry* GetJoystickNameRegistry()
{
    return JoystickNameRegistryDetail::g_JoystickNameRegistry.Get();
}

int32_t RegisterJoystickName(const char* name)
{
    JoystickNameRegistry* registry = GetJoystickNameRegistry();
    return registry != nullptr ? registry->GetOrAdd(name, true) : -1;
}

void SetJoystickConnected(const char* name, bool connected)
{
    if (JoystickNameRegistry* registry = GetJoystickNameRegistry())
        registry->SetConnected(name, connected);
}
