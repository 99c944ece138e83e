#pragma once
// Helpers for the tests of the shell's views: a scratch application bundle with a property
// list and files, a device profile for one test, the device's screen manager, and a
// neighbours double that records the main display's surface requests.

#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "Classes/ShellNeighbours.h"
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/Host/HostRunLoop.h"
#include "Platform/iOS/UIKit/UIImageViews.h"
#include "PlatformDependent/dOvivuZivove/DeviceSettings.h"
#include "PlatformDependent/dOvivuZivove/ScreenManagerIPhone.h"

namespace ShellViewTesting
{
// A bundle folder whose "Info.plist" holds the given XML dictionary entries.
class BundleScope
{
public:
    explicit BundleScope(const std::string& entries, const std::vector<std::string>& files = {})
    {
        static int s_Count = 0;
        m_Path = std::filesystem::temp_directory_path() / ("kelvo-view-bundle-" + std::to_string(getpid()) + "-" + std::to_string(++s_Count));
        std::filesystem::create_directories(m_Path);
        std::ofstream(m_Path / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                "<plist version=\"1.0\"><dict>"
                                             << entries << "</dict></plist>\n";
        for (const std::string& file : files)
            std::ofstream(m_Path / file) << "x";
        IOSHost::SetMainBundlePath(m_Path.string());
    }
    ~BundleScope()
    {
        IOSHost::SetMainBundlePath("");
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    BundleScope(const BundleScope&) = delete;
    BundleScope& operator=(const BundleScope&) = delete;

private:
    std::filesystem::path m_Path;
};

// The device profile for one test; the screen is given in points at its scale.
class DeviceScope
{
public:
    DeviceScope(double widthPoints, double heightPoints, double scale, const char* systemVersion = "16.0", int idiom = 0)
        : m_Saved(IOSHost::GetDeviceProfile())
    {
        IOSHost::DeviceProfile profile = m_Saved;
        profile.screenWidth = static_cast<int>(widthPoints * scale);
        profile.screenHeight = static_cast<int>(heightPoints * scale);
        profile.screenScale = scale;
        profile.nativeScale = scale;
        profile.systemVersion = systemVersion;
        profile.userInterfaceIdiom = idiom;
        IOSHost::SetDeviceProfile(profile);
        ResetDeviceSettingsForTests();
        UIScreen::mainScreen().SetInterfaceOrientation(1);
    }
    ~DeviceScope()
    {
        IOSHost::SetDeviceProfile(m_Saved);
        ResetDeviceSettingsForTests();
        UIScreen::mainScreen().SetInterfaceOrientation(1);
    }

private:
    IOSHost::DeviceProfile m_Saved;
};

class ScreenManagerScope
{
public:
    ScreenManagerScope() { CreateScreenManagerIPhone(); }
    ~ScreenManagerScope() { DestroyScreenManagerIPhone(); }
    ScreenManagerIPhone& operator*() const { return *GetScreenManagerIPhone(); }
    ScreenManagerIPhone* operator->() const { return GetScreenManagerIPhone(); }
};

// The main display as the display manager will keep it: the last surface asked for, with
// multisampling support as set; it records every request.
class SurfaceNeighbours : public ShellNeighbours
{
public:
    bool hasSurface = true;
    bool msaaSupported = true;
    MainDisplaySurfaceInfo surface;
    std::vector<RenderingSurfaceParams> rebuilds;
    int backBufferHandOvers = 0;
    int delegateBefore = 0, delegateAfter = 0;
    int orientationChecks = 0;

    bool GetMainDisplaySurface(MainDisplaySurfaceInfo& out) override
    {
        surface.msaaSupported = msaaSupported;
        out = surface;
        return hasSurface;
    }
    void RecreateMainDisplaySurface(const RenderingSurfaceParams& params) override
    {
        rebuilds.push_back(params);
        surface.targetWidth = surface.colorWidth = params.width;
        surface.targetHeight = surface.colorHeight = params.height;
        surface.sampleCount = params.sampleCount;
        surface.srgbColor = params.srgbColor;
        surface.wideColorGamut = params.wideColorGamut;
        surface.depthMemoryless = params.depthMemoryless;
        surface.noDepthStencil = params.noDepthStencil;
        hasSurface = true;
    }
    void ApplyMainDisplayBackBuffer() override { ++backBufferHandOvers; }
    void RenderDelegateBeforeSurfaceRecreate(const RenderingSurfaceParams&) override { ++delegateBefore; }
    void RenderDelegateAfterSurfaceRecreate() override { ++delegateAfter; }
};

class NeighboursScope
{
public:
    explicit NeighboursScope(ShellNeighbours& neighbours) : m_Previous(SetShellNeighbours(&neighbours)) {}
    ~NeighboursScope() { SetShellNeighbours(m_Previous); }

private:
    ShellNeighbours* m_Previous;
};
}
