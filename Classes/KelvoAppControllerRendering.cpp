// The rendering side of the application controller: the rendering API chosen once at
// launch, the display link that drives every frame, the per-frame work, and the three calls
// the graphics device makes into the shell (device created, present, frame-rate change).
#include <memory>
#include "Classes/KelvoAppController.h"
#include "Classes/KelvoView.h"
#include "Classes/ShellEngine.h"
#include "Classes/ShellNeighbours.h"
#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Foundation/NSException.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/Host/HostRunLoop.h"
#include "Platform/iOS/Host/HostSymbols.h"
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include "Platform/iOS/QuartzCore/CADisplayLink.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player.h"

namespace KelvoAppControllerRenderingDetail
{
constexpr const char* kSourceFile = "Classes/KelvoAppController";
constexpr size_t kMaxCandidates = 3;
constexpr int32_t kDefaultFrameRate = 30;

int32_t g_SelectedAPI = kRenderingAPINone;
bool g_Selected = false;
std::unique_ptr<EAGLContext> g_MainContext;
std::unique_ptr<NSBundle> g_MetalBundle;
MTLDevice* g_MetalDevice = nullptr;
int g_ProcessorCount = 0; // read once

int32_t ApiOfEngineId(int32_t id)
{
    switch (id)
    {
        case kGfxRendererMetal: return apiMetal;
        case kGfxRendererOpenGLES3x: return apiOpenGLES3;
        case kGfxRendererOpenGLES20: return apiOpenGLES2;
        default: return kRenderingAPINone;
    }
}

int ProcessorCount()
{
    if (g_ProcessorCount == 0)
        g_ProcessorCount = IOSHost::GetDeviceProfile().processorCount;
    return g_ProcessorCount;
}

int32_t TargetFrameRateForDisplayLink()
{
    const int32_t target = GetTargetFrameRate();
    return target >= 1 ? target : kDefaultFrameRate;
}

// Makes the main display's context current for a frame and puts the previous one back.
class ScopedFrameContext
{
public:
    ScopedFrameContext() : m_Previous(EAGLContext::currentContext())
    {
        if (g_MainContext != nullptr)
            EAGLContext::setCurrentContext(g_MainContext.get());
    }
    ~ScopedFrameContext()
    {
        if (g_MainContext != nullptr)
            EAGLContext::setCurrentContext(m_Previous);
    }
    ScopedFrameContext(const ScopedFrameContext&) = delete;
    ScopedFrameContext& operator=(const ScopedFrameContext&) = delete;

private:
    EAGLContext* m_Previous;
};
}

bool KelvoAppController::paused() const
{
    return IsEnginePaused();
}

void KelvoAppController::setPaused(bool pause)
{
    KelvoPause(pause ? 1 : 0);
}

void KelvoAppController::createDisplayLink()
{
    m_DisplayLink = CADisplayLink::displayLinkWithTarget([this] { repaintDisplayLink(); });
    callbackFramerateChange(-1);
    m_DisplayLink->addToRunLoop();
}

void KelvoAppController::destroyDisplayLink()
{
    if (m_DisplayLink == nullptr)
        return;
    m_DisplayLink->invalidate();
    // The link may be the one firing now: it goes at the next turn.
    std::shared_ptr<CADisplayLink> released(m_DisplayLink.release());
    IOSHost::RunLoop::main().dispatchAsync([released] {});
}

void KelvoAppController::repaintDisplayLink()
{
    CADisplayLink* link = m_DisplayLink.get();
    if (link != nullptr)
        link->setPaused(true);
    if (!GetShellState().appResignedActive)
    {
        repaint();
        processTouchEvents();
    }
    // The frame may have destroyed the link.
    if (link != nullptr && link == m_DisplayLink.get())
        link->setPaused(false);
}

void KelvoAppController::repaint()
{
    ShellNeighbours& neighbours = GetShellNeighbours();
    neighbours.CheckOrientationRequest();
    neighbours.RecreateRenderingSurfaceIfNeeded();
    KelvoView::processKeyboard();
    ApplyDeferredViewUpdates();
    if (!IsEnginePaused())
        RunEngineFrame();
}

void KelvoAppController::processTouchEvents()
{
    if (!UIApplication::sharedApplication().isIgnoringInteractionEvents() && GetShellState().pollInputEachFrame)
        IOSHost::RunLoop::main().runOnceDeliveringInput();
}

void KelvoAppController::callbackGfxInited()
{
    ShellNeighbours& neighbours = GetShellNeighbours();
    neighbours.InitRendering(renderingAPI());
    GetShellState().gfxInited = true;
    shouldAttachRenderDelegate();
    neighbours.RenderDelegateMainDisplayInited();
    neighbours.RecreateRenderingSurface();
}

void KelvoAppController::callbackPresent(const KelvoFrameStats*)
{
    const ShellState& state = GetShellState();
    if (state.presentSuppressed || state.appResignedActive)
        return;
    GetShellNeighbours().PresentDisplays(KelvoAppControllerRenderingDetail::g_SelectedAPI);
}

void KelvoAppController::callbackFramerateChange(int32_t rate)
{
    using namespace KelvoAppControllerRenderingDetail;
    const int64_t maximum = UIScreen::mainScreen().maximumFramesPerSecond();
    if (rate <= 0)
        rate = TargetFrameRateForDisplayLink();
    GetShellState().pollInputEachFrame = rate >= maximum && ProcessorCount() > 1;
    if (m_DisplayLink != nullptr)
        m_DisplayLink->setPreferredFramesPerSecond(rate < maximum ? rate : maximum);
}

bool KelvoAppController::trySelectCandidate(int32_t api)
{
    using namespace KelvoAppControllerRenderingDetail;
    if (api == apiOpenGLES2 || api == apiOpenGLES3)
    {
        g_MainContext = EAGLContext::initWithAPI(api == apiOpenGLES3 ? kEAGLRenderingAPIOpenGLES3 : kEAGLRenderingAPIOpenGLES2);
        return g_MainContext != nullptr;
    }
    std::unique_ptr<NSBundle> bundle = NSBundle::bundleWithPath(kMetalFrameworkPath);
    if (bundle == nullptr || !bundle->load())
        return false;
    auto create = reinterpret_cast<MTLCreateSystemDefaultDeviceFunction>(IOSHost::LookupSymbol("MTLCreateSystemDefaultDevice"));
    MTLDevice* device = create != nullptr ? create() : nullptr;
    if (device == nullptr)
    {
        bundle->unload();
        return false;
    }
    g_MetalBundle = std::move(bundle);
    g_MetalDevice = device;
    return true;
}

void KelvoAppController::selectRenderingAPI()
{
    using namespace KelvoAppControllerRenderingDetail;
    if (g_Selected)
        NSAssertionFailure(kSourceFile, __LINE__, "[KelvoAppController selectRenderingApi] called twice");
    g_Selected = true;
    std::vector<int32_t> candidates;
    if (const BuildSettings* settings = GetBuildSettingsPtr())
    {
        for (size_t i = 0; i < settings->m_GraphicsAPIs.size() && i < kMaxCandidates; ++i)
        {
            const int32_t api = ApiOfEngineId(settings->m_GraphicsAPIs[i]);
            if (api != kRenderingAPINone)
                candidates.push_back(api);
        }
    }
    if (candidates.empty())
        candidates.push_back(apiOpenGLES2);
    for (int32_t api : candidates)
    {
        if (trySelectCandidate(api))
        {
            g_SelectedAPI = api;
            return;
        }
    }
}

int32_t KelvoAppController::renderingAPI() const
{
    using namespace KelvoAppControllerRenderingDetail;
    if (g_SelectedAPI == kRenderingAPINone)
        NSAssertionFailure(kSourceFile, __LINE__, "[KelvoAppController renderingAPI] called before [KelvoAppController selectRenderingApi]");
    return g_SelectedAPI;
}

int32_t KelvoSelectedRenderingAPI()
{
    return KelvoAppControllerRenderingDetail::g_SelectedAPI;
}

void NotifyGfxInited()
{
    if (KelvoAppController* controller = GetAppController())
        controller->callbackGfxInited();
}

void NotifyPresent(const KelvoFrameStats* stats)
{
    if (KelvoAppController* controller = GetAppController())
        controller->callbackPresent(stats);
}

void NotifyFramerateChange(int32_t rate)
{
    if (KelvoAppController* controller = GetAppController())
        controller->callbackFramerateChange(rate);
}

EAGLContext* GetMainGLESContext()
{
    return KelvoAppControllerRenderingDetail::g_MainContext.get();
}

NSBundle* GetMetalBundle()
{
    return KelvoAppControllerRenderingDetail::g_MetalBundle.get();
}

MTLDevice* GetMetalDevice()
{
    return KelvoAppControllerRenderingDetail::g_MetalDevice;
}

void RunEngineFrame()
{
    KelvoAppControllerRenderingDetail::ScopedFrameContext context;
    UpdateInputForFrame();
    RunPlayerFrame();
}

bool SelectRenderingAPIForTests(int32_t api)
{
    using namespace KelvoAppControllerRenderingDetail;
    g_Selected = true;
    g_MainContext = EAGLContext::initWithAPI(api == apiOpenGLES3 ? kEAGLRenderingAPIOpenGLES3 : kEAGLRenderingAPIOpenGLES2);
    g_SelectedAPI = g_MainContext != nullptr ? api : kRenderingAPINone;
    return g_MainContext != nullptr;
}

void ResetRenderingForTests()
{
    using namespace KelvoAppControllerRenderingDetail;
    g_SelectedAPI = kRenderingAPINone;
    g_Selected = false;
    g_MainContext.reset();
    g_MetalBundle.reset();
    g_MetalDevice = nullptr;
    g_ProcessorCount = 0;
}
