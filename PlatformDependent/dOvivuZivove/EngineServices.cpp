#include "PlatformDependent/dOvivuZivove/EngineServices.h"
#include <cstring>
#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include "PlatformDependent/dOvivuZivove/CrashReporter.h"
#include "PlatformDependent/dOvivuZivove/DeviceSettings.h"
#include "PlatformDependent/dOvivuZivove/DisplayCameras.h"
#include "PlatformDependent/dOvivuZivove/ShellInterface.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/BackbufferBlitterGLES.h"
#include "Runtime/GfxDevice/opengles/GLESShellServices.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Network/AdvertisingIdentifier.h"

namespace EngineServicesDetail
{
constexpr int32_t kLinearColorSpace = 1;

EAGLContext* g_MasterContext = nullptr; // the shell's, never released here
EAGLContext* g_MainContext = nullptr; // the main display surface's, never released here
BackbufferBlitter g_Blitter{};

EAGLContext* FetchMainContext()
{
    EAGLContext* context = GetMainDisplaySurfaceContext();
    return context != nullptr ? context : GetMainDisplaySurfaceContext();
}

// The device's shell calls, each answered by the service of the same role.
class EngineGLESServices final : public GLESShellServices
{
public:
    int32_t GetRenderingAPI() override { return KelvoSelectedRenderingAPI(); }
    bool CreateMasterGraphicsContextGLES(int32_t level) override { return InitMasterContextGLES(level); }
    void MakeMasterGraphicsContextCurrentGLES() override { MakeMainContextCurrentGLES(); }
    void ReleaseGraphicsContextGLES() override { ReleaseBackbufferBlitterGLES(); }
    void* GetCurrentGLContext() override { return GetCurrentContextGLES(); }
    void SetCurrentGLContext(void* context) override
    {
        // The device gives up the thread with null and takes it with the main context.
        if (context == nullptr)
            ClearCurrentContextGLES();
        else
            EAGLContext::setCurrentContext(static_cast<EAGLContext*>(context));
    }
    void* GetMainDisplayGLContext() override
    {
        if (g_MainContext == nullptr)
            g_MainContext = FetchMainContext();
        return g_MainContext;
    }
    void PresentGLES() override { PresentCallbackGLES(); }
    bool CheckContextRecreation(bool& mustRecreate) override { return CheckContextResetGLES(mustRecreate); }
};

class EngineAdvertisingQuery final : public AdvertisingIdentifierQuery
{
public:
    void Query(core::string& identifier, bool& trackingEnabled) const override { FillAdvertisingIdentifier(identifier, trackingEnabled); }
};

EngineGLESServices g_Services;
EngineAdvertisingQuery g_AdvertisingQuery;
}

bool InitMasterContextGLES(int32_t)
{
    using namespace EngineServicesDetail;
    g_MasterContext = GetMainGLESContext();
    InitMainDisplayRendering();
    g_MainContext = FetchMainContext();
    EAGLContext::setCurrentContext(g_MainContext);
    GetDisplayCameras().UpdateImplicitCameraAspects();
    std::memset(static_cast<void*>(&g_Blitter), 0, sizeof(g_Blitter));
    return g_MasterContext != nullptr;
}

bool IsContextValidGLES()
{
    return true;
}

bool CheckContextResetGLES(bool& mustRecreate)
{
    mustRecreate = false;
    return true;
}

bool MakeMainContextCurrentGLES()
{
    using namespace EngineServicesDetail;
    if (g_MainContext == nullptr)
        g_MainContext = FetchMainContext();
    EAGLContext::setCurrentContext(g_MainContext);
    return true;
}

void ClearCurrentContextGLES()
{
    EAGLContext::setCurrentContext(nullptr);
}

EAGLContext* GetCurrentContextGLES()
{
    return EAGLContext::currentContext();
}

EAGLContext* GetMasterContextGLES()
{
    return EngineServicesDetail::g_MasterContext;
}

BackbufferBlitter& GetBackbufferBlitterGLES()
{
    using namespace EngineServicesDetail;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const bool linear = settings != nullptr && settings->GetActiveColorSpace() == kLinearColorSpace;
    const bool srgb = linear && GetGraphicsCapsGLES().hasSRGBWrite;
    g_Blitter.Initialize(0, srgb);
    return g_Blitter;
}

void ReleaseBackbufferBlitterGLES()
{
    EngineServicesDetail::g_Blitter.Release();
}

void PresentCallbackGLES()
{
    KelvoFrameStats stats{};
    if (GfxDevice* device = GetRealGfxDevicePtr())
        FillFrameStats(device->GetFrameStats(), stats);
    NotifyPresent(&stats);
}

uint8_t GetHideHomeButton()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->hideHomeButton ? 1 : 0;
}

int32_t GetDeferSystemGesturesMode()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->deferSystemGesturesMode : 0;
}

void EndProcessOnUnhandledScriptException(const char* typeName, const char* message, const char* stackTrace)
{
    ReportManagedExceptionAndCrash(typeName, message, stackTrace);
}

bool FillAdvertisingIdentifier(core::string& identifier, bool& trackingEnabled)
{
    const char* text = GetAdvertisingIdentifier();
    identifier = text != nullptr ? text : "";
    trackingEnabled = IsAdvertisingTrackingEnabled();
    return true;
}

void InstallEngineServices()
{
    SetGLESShellServices(&EngineServicesDetail::g_Services);
    SetAdvertisingIdentifierQuery(&EngineServicesDetail::g_AdvertisingQuery);
}

void ResetEngineServicesForTests()
{
    using namespace EngineServicesDetail;
    g_MasterContext = nullptr;
    g_MainContext = nullptr;
    std::memset(static_cast<void*>(&g_Blitter), 0, sizeof(g_Blitter));
}
