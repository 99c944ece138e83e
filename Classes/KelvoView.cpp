#include "Classes/KelvoView.h"
#include <cmath>
#include <cstring>
#include "Classes/KelvoAppController.h"
#include "Classes/ShellEngine.h"
#include "Classes/ShellNeighbours.h"
#include "Classes/SurfaceSettings.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/QuartzCore/CALayer.h"
#include "PlatformDependent/dOvivuZivove/ScreenManagerIPhone.h"
#include "PlatformDependent/dOvivuZivove/TouchInput.h"

namespace KelvoViewDetail
{
const char* g_LayerClass = nullptr; // the compiled default: none
constexpr const char* kQuartzCoreBundle = "/System/Library/Frameworks/QuartzCore.framework";

bool IsMetal()
{
    return KelvoSelectedRenderingAPI() == apiMetal;
}

uint32_t Truncated(double value)
{
    return value > 0 ? static_cast<uint32_t>(value) : 0u;
}

void HandleTouches(const std::vector<std::shared_ptr<UITouch>>& touches, const UIEvent& event)
{
    HandleTouchEvent(touches, event.allTouches);
}

// The surface the settings ask for now.
RenderingSurfaceParams WantedSurface()
{
    RenderingSurfaceParams wanted;
    QueryTargetResolution(wanted.width, wanted.height);
    wanted.sampleCount = GetDisplayMSAASampleCount(1);
    wanted.srgbColor = IsLinearColorSpaceActive();
    wanted.wideColorGamut = IsWideColorRequested();
    wanted.framebufferOnly = GetMetalFramebufferOnlySetting();
    wanted.depthMemoryless = GetMetalMemorylessDepthSetting();
    wanted.noDepthStencil = GetDisableDepthAndStencilSetting();
    wanted.useVideoTextureCache = false;
    return wanted;
}

bool SurfaceMatches(const MainDisplaySurfaceInfo& built, const RenderingSurfaceParams& wanted)
{
    return built.targetWidth == wanted.width && built.targetHeight == wanted.height &&
        built.noDepthStencil == wanted.noDepthStencil && (!built.msaaSupported || built.sampleCount == wanted.sampleCount) &&
        built.srgbColor == wanted.srgbColor && built.wideColorGamut == wanted.wideColorGamut &&
        built.depthMemoryless == wanted.depthMemoryless;
}
}

const char* KelvoRenderingView::layerClass()
{
    return KelvoViewDetail::g_LayerClass;
}

std::shared_ptr<CALayer> KelvoRenderingView::makeBackingLayer() const
{
    const char* name = layerClass();
    if (name != nullptr && std::strcmp(name, "CAEAGLLayer") == 0)
        return std::make_shared<CAEAGLLayer>();
    return UIView::makeBackingLayer();
}

void KelvoRenderingView::InitializeForAPI(int32_t api)
{
    using namespace KelvoViewDetail;
    if (api == kRenderingAPINone)
        g_LayerClass = nullptr; // no API chosen: the compiled default again
    else if (api == apiOpenGLES2 || api == apiOpenGLES3)
        g_LayerClass = "CAEAGLLayer";
    else if (api == apiMetal)
    {
        std::unique_ptr<NSBundle> quartz = NSBundle::bundleWithPath(kQuartzCoreBundle);
        g_LayerClass = quartz != nullptr ? "CAMetalLayer" : nullptr;
    }
}

float ScreenScaleFactor(const UIScreen& screen)
{
    double scale = screen.nativeScale();
    if (std::isnan(scale) || scale == 0.0)
        scale = 1.0;
    if (const ScreenManagerIPhone* manager = GetScreenManagerIPhone())
    {
        const float target = manager->GetTargetDpiScale(static_cast<float>(scale));
        if (target > 0.0f)
            return target;
    }
    return static_cast<float>(scale);
}

void UpdateSafeArea(const UIView& view)
{
    using KelvoViewDetail::Truncated;
    ScreenManagerIPhone* manager = GetScreenManagerIPhone();
    if (manager == nullptr)
        return;
    const UIEdgeInsets insets = IOSHost::HasSafeAreaInsets() ? view.safeAreaInsets() : UIEdgeInsets();
    const float scale = static_cast<float>(view.contentScaleFactor());
    const CGRect& bounds = view.bounds();
    manager->SetSafeArea(static_cast<float>(Truncated(insets.left * scale)), static_cast<float>(Truncated(insets.bottom * scale)),
        static_cast<float>(Truncated((bounds.width - insets.left - insets.right) * scale)),
        static_cast<float>(Truncated((bounds.height - insets.top - insets.bottom) * scale)));
}

void QueryTargetResolution(int32_t& width, int32_t& height)
{
    width = height = 0;
    const ScreenManagerIPhone* manager = GetScreenManagerIPhone();
    if (manager == nullptr)
        return;
    int32_t requestedWidth = 0, requestedHeight = 0;
    manager->GetRequestedResolution(requestedWidth, requestedHeight);
    width = requestedWidth > 0 ? requestedWidth : manager->GetWidth();
    height = requestedHeight > 0 ? requestedHeight : manager->GetHeight();
}

std::shared_ptr<KelvoView> KelvoView::initFromMainScreen()
{
    UIScreen& screen = UIScreen::mainScreen();
    return std::make_shared<KelvoView>(screen.bounds(), ScreenScaleFactor(screen));
}

KelvoView::KelvoView(const CGRect& frame, double scale) : KelvoRenderingView(frame)
{
    multipleTouchEnabled = true;
    exclusiveTouch = true;
    setContentScaleFactor(scale);
    isAccessibilityElement = true;
    accessibilityTraits = kAccessibilityTraitAllowsDirectInteraction;
    onUpdateSurfaceSize(frame.size());
}

void KelvoView::onUpdateSurfaceSize(const CGSize& size)
{
    using KelvoViewDetail::Truncated;
    m_SurfaceSize = size;
    const double scale = contentScaleFactor();
    const uint32_t pixelWidth = Truncated(size.width * scale), pixelHeight = Truncated(size.height * scale);
    if (ScreenManagerIPhone* manager = GetScreenManagerIPhone())
        m_CurOrientation = manager->SetScreenSizeAndOrientation(static_cast<int32_t>(pixelWidth), static_cast<int32_t>(pixelHeight), m_CurOrientation);
    UpdateSafeArea(*this);
    if (KelvoViewDetail::IsMetal())
        m_DrawableSize = CGSize{size.width * scale, size.height * scale};
}

void KelvoView::layoutSubviews()
{
    const CGRect& bounds = this->bounds();
    if (bounds.width != m_SurfaceSize.width || bounds.height != m_SurfaceSize.height)
        m_ShouldRecreateView = true;
    onUpdateSurfaceSize(bounds.size());
    for (const std::shared_ptr<UIView>& subview : std::vector<std::shared_ptr<UIView>>(subviews()))
        subview->onKelvoUpdateViewLayout();
    KelvoRenderingView::layoutSubviews();
}

void KelvoView::safeAreaInsetsDidChange()
{
    UpdateSafeArea(*this);
}

void KelvoView::recreateRenderingSurfaceIfNeeded()
{
    const RenderingSurfaceParams wanted = KelvoViewDetail::WantedSurface();
    MainDisplaySurfaceInfo built;
    // Without a main surface there is nothing to compare: only a bounds change rebuilds.
    const bool hasSurface = GetShellNeighbours().GetMainDisplaySurface(built);
    if (!m_ShouldRecreateView && (!hasSurface || KelvoViewDetail::SurfaceMatches(built, wanted)))
        return;
    recreateRenderingSurface();
}

void KelvoView::recreateRenderingSurface()
{
    ShellState& state = GetShellState();
    if (!state.gfxInited)
    {
        m_ShouldRecreateView = false;
        return;
    }
    ShellNeighbours& neighbours = GetShellNeighbours();
    const RenderingSurfaceParams params = KelvoViewDetail::WantedSurface();
    neighbours.RenderDelegateBeforeSurfaceRecreate(params);
    neighbours.RecreateMainDisplaySurface(params);
    MainDisplaySurfaceInfo built;
    if (neighbours.GetMainDisplaySurface(built))
    {
        if (ScreenManagerIPhone* manager = GetScreenManagerIPhone())
            manager->SetRenderResolution(built.colorWidth, built.colorHeight);
    }
    neighbours.ApplyMainDisplayBackBuffer();
    neighbours.RenderDelegateAfterSurfaceRecreate();
    if (state.engineStarted)
    {
        // The new surface gets a picture before the next regular present; none is shown from here.
        state.presentSuppressed = true;
        if (!IsEnginePaused())
        {
            RunEngineFrame();
            if (m_ViewIsRotating)
                RunEngineFrame();
        }
        state.presentSuppressed = false;
    }
    m_ShouldRecreateView = false;
}

void KelvoView::touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, const UIEvent& event)
{
    KelvoViewDetail::HandleTouches(touches, event);
}

void KelvoView::touchesMoved(const std::vector<std::shared_ptr<UITouch>>& touches, const UIEvent& event)
{
    KelvoViewDetail::HandleTouches(touches, event);
}

void KelvoView::touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, const UIEvent& event)
{
    KelvoViewDetail::HandleTouches(touches, event);
}

void KelvoView::touchesCancelled(const std::vector<std::shared_ptr<UITouch>>& touches, const UIEvent& event)
{
    KelvoViewDetail::HandleTouches(touches, event);
}

void KelvoView::willRotateToOrientation(int32_t newOrientation, int32_t oldOrientation)
{
    const int32_t to = ClampOrientation(newOrientation);
    const int32_t from = ClampOrientation(oldOrientation);
    if (from == kInterfaceOrientationNone)
        m_CurOrientation = to;
    else
        m_CurOrientation = OrientationAfterTransform(m_CurOrientation, RotationBetween(from, to));
    m_ViewIsRotating = true;
}

void KelvoView::didRotate()
{
    if (m_ShouldRecreateView)
        recreateRenderingSurface();
    m_ViewIsRotating = false;
}
