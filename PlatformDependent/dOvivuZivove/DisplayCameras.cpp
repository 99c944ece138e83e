#include "PlatformDependent/dOvivuZivove/DisplayCameras.h"
#include <atomic>

namespace DisplayCamerasDetail
{
DisplayCameras g_None;
std::atomic<DisplayCameras*> g_Installed{nullptr};
}

DisplayCameras& GetDisplayCameras()
{
    DisplayCameras* installed = DisplayCamerasDetail::g_Installed.load();
    return installed != nullptr ? *installed : DisplayCamerasDetail::g_None;
}

DisplayCameras* SetDisplayCameras(DisplayCameras* cameras)
{
    return DisplayCamerasDetail::g_Installed.exchange(cameras);
}
