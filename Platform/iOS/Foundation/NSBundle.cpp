#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Platform/iOS/Host/HostDevice.h"

const char* const kMetalFrameworkPath = "/System/Library/Frameworks/Metal.framework";

namespace NSBundleDetail
{
int g_Loads = 0;
int g_Unloads = 0;
}

NSBundle& NSBundle::mainBundle()
{
    static NSBundle s_Main{std::string()};
    return s_Main;
}

std::unique_ptr<NSBundle> NSBundle::bundleWithPath(const std::string& path)
{
    if (path.empty())
        return nullptr;
    return std::unique_ptr<NSBundle>(new NSBundle(path));
}

std::string NSBundle::bundlePath() const
{
    return m_Path.empty() ? GetMainBundlePath() : m_Path;
}

bool NSBundle::load()
{
    if (m_Loaded)
        return true;
    if (m_Path.empty() || (m_Path == kMetalFrameworkPath && IOSHost::GetDeviceProfile().metalFramework))
    {
        m_Loaded = true;
        ++NSBundleDetail::g_Loads;
    }
    return m_Loaded;
}

bool NSBundle::unload()
{
    if (!m_Loaded)
        return false;
    m_Loaded = false;
    ++NSBundleDetail::g_Unloads;
    return true;
}

int NSBundle::LoadCount()
{
    return NSBundleDetail::g_Loads;
}

int NSBundle::UnloadCount()
{
    return NSBundleDetail::g_Unloads;
}
