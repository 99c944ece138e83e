#include "Classes/Kelvo/DisplayManager.h"
#include <algorithm>
#include <cmath>
#include "Classes/Kelvo/DisplaySurfaceGLES.h"
#include "Classes/KelvoAppController.h"
#include "Classes/KelvoView.h"
#include "Classes/ShellEngine.h"
#include "Classes/SurfaceSettings.h"
#include "Platform/iOS/Foundation/NSException.h"
#include "Platform/iOS/Foundation/NSNotificationCenter.h"
#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include "Platform/iOS/QuartzCore/CALayer.h"
#include "PlatformDependent/dOvivuZivove/DisplayCameras.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace DisplayManagerDetail
{
constexpr const char* kSourceFile = "Classes/Kelvo/DisplayManager";
constexpr int64_t kNoOverscanCompensation = 2;

// Kept to the end of the process, like the contexts its surfaces use: nothing tears GL down
// during the process's exit.
DisplayManager* g_Manager = nullptr;
std::vector<DisplaySlot> g_Table;

bool IsGLES(int api)
{
    return api == apiOpenGLES2 || api == apiOpenGLES3;
}

uint32_t Truncated(double value)
{
    return value > 0 ? static_cast<uint32_t>(value) : 0u;
}

DisplaySlot* SlotOf(const UIScreen* screen)
{
    for (DisplaySlot& slot : g_Table)
        if (slot.screen == screen && screen != nullptr)
            return &slot;
    return nullptr;
}

// The view's layer size in pixels, the scale narrowed to a float first.
CGSize LayerPixelSize(UIView& view)
{
    const double scale = static_cast<float>(view.contentScaleFactor());
    const CGRect& bounds = view.layer()->bounds();
    return CGSize{bounds.width * scale, bounds.height * scale};
}

// The display of the screen, activated; null for no screen or no connection.
const KelvoDisplaySurfaceBase* ActivatedSurface(const UIScreen* screen)
{
    if (screen == nullptr)
        return nullptr;
    DisplayConnection* connection = DisplayManager::Instance().display(screen);
    EnsureDisplaySurface(connection);
    return connection != nullptr ? connection->surface() : nullptr;
}
}

// ---- DisplayConnection

DisplayConnection::DisplayConnection(std::shared_ptr<UIScreen> screen) : m_Screen(std::move(screen))
{
    m_Screen->setCurrentMode(m_Screen->preferredMode());
    m_Screen->overscanCompensation = DisplayManagerDetail::kNoOverscanCompensation;
    m_ScreenSize = m_Screen->currentMode().size;
}

DisplayConnection::~DisplayConnection()
{
    DestroySurface();
    m_View.reset();
    m_Window.reset();
}

void DisplayConnection::DestroySurface()
{
    if (m_Surface == nullptr)
        return;
    if (DisplayManagerDetail::IsGLES(m_Surface->api))
    {
        KelvoDisplaySurfaceGLES* surface = static_cast<KelvoDisplaySurfaceGLES*>(m_Surface.get());
        if (surface->context != nullptr)
        {
            DestroySystemRenderingSurfaceGLES(surface);
            DestroyRenderingSurfaceGLES(surface);
            DestroySharedDepthbufferGLES(surface);
            DestroyRenderBuffersGLES(surface);
        }
        surface->layer.reset();
    }
    m_Surface.reset();
}

void DisplayConnection::createWithWindow(std::shared_ptr<UIWindow> window, std::shared_ptr<UIView> view)
{
    m_Window = std::move(window);
    m_View = std::move(view);
    const double scale = m_View->contentScaleFactor();
    const CGRect& bounds = m_View->layer()->bounds();
    m_ScreenSize = CGSize{static_cast<float>(std::round(bounds.width) * scale), static_cast<float>(std::round(bounds.height) * scale)};
}

void DisplayConnection::createView(bool useForRendering, bool showRightAway)
{
    if (m_Screen.get() == &UIScreen::mainScreen())
        NSAssertionFailure(DisplayManagerDetail::kSourceFile, __LINE__,
            "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
    if (m_View != nullptr)
        return;
    const CGRect bounds = m_Screen->bounds();
    auto window = std::make_shared<UIWindow>(bounds);
    window->setScreen(m_Screen);
    std::shared_ptr<UIView> view =
        useForRendering ? std::shared_ptr<UIView>(std::make_shared<KelvoRenderingView>(bounds)) : std::make_shared<UIView>(bounds);
    view->setContentScaleFactor(ScreenScaleFactor(*m_Screen));
    createWithWindow(window, view);
    if (showRightAway)
    {
        m_Window->addSubview(m_View);
        m_Window->hidden = false;
    }
}

void DisplayConnection::shouldShowWindow(bool show)
{
    if (m_Window == nullptr)
        return;
    m_Window->hidden = !show;
    m_Window->setScreen(show ? m_Screen : nullptr);
}

void DisplayConnection::initRendering()
{
    if (m_Surface != nullptr)
        return;
    const int api = KelvoSelectedRenderingAPI();
    if (DisplayManagerDetail::IsGLES(api))
    {
        auto surface = std::make_unique<KelvoDisplaySurfaceGLES>();
        if (m_View != nullptr)
            surface->layer = std::dynamic_pointer_cast<CAEAGLLayer>(m_View->layer());
        EAGLContext* master = GetMainGLESContext();
        surface->context = CreateSharedGLESContext(master, master != nullptr ? master->API() : api);
        m_Surface = std::move(surface);
    }
    else
        m_Surface = std::make_unique<KelvoDisplaySurfaceBase>();
    m_Surface->api = api;
    m_Surface->screenshotSource = m_Screen.get() == &UIScreen::mainScreen() ? 1 : 0;
    if (DisplayManagerDetail::IsGLES(api))
    {
        if (auto& layer = static_cast<KelvoDisplaySurfaceGLES*>(m_Surface.get())->layer)
            layer->SetMainDisplayLayer(m_Surface->screenshotSource != 0);
    }
}

void DisplayConnection::recreateSurface(const RenderingSurfaceParams& p)
{
    using DisplayManagerDetail::Truncated;
    initRendering();
    if (m_View != nullptr)
        m_ScreenSize = DisplayManagerDetail::LayerPixelSize(*m_View);
    KelvoDisplaySurfaceBase& s = *m_Surface;
    const bool msaaSupported = GetGLESDisplayCaps().msaaSupported != 0;
    const bool systemChanged = m_ScreenSize.width != s.systemWidth || m_ScreenSize.height != s.systemHeight;
    const bool targetChanged = (p.width > 0 && uint32_t(p.width) != s.targetWidth) || (p.height > 0 && uint32_t(p.height) != s.targetHeight) ||
        (p.width <= 0 && s.targetWidth != s.systemWidth) || (p.height <= 0 && s.targetHeight != s.systemHeight);
    const bool samplesChanged = msaaSupported && s.sampleCount != p.sampleCount;
    const bool cacheChanged = s.useVideoTextureCache != int(p.useVideoTextureCache);
    const bool depthSettingsChanged = s.noDepthStencil != int(p.noDepthStencil) || s.depthMemoryless != int(p.depthMemoryless);

    s.noDepthStencil = p.noDepthStencil;
    s.systemWidth = Truncated(m_ScreenSize.width);
    s.systemHeight = Truncated(m_ScreenSize.height);
    s.targetWidth = p.width > 0 ? uint32_t(p.width) : s.systemWidth;
    s.targetHeight = p.height > 0 ? uint32_t(p.height) : s.systemHeight;
    s.sampleCount = msaaSupported ? p.sampleCount : 0;
    s.srgbColor = p.srgbColor;
    s.wideColorGamut = p.wideColorGamut;
    s.useVideoTextureCache = p.useVideoTextureCache;
    s.depthMemoryless = p.depthMemoryless;

    if (DisplayManagerDetail::IsGLES(s.api))
    {
        KelvoDisplaySurfaceGLES* gles = static_cast<KelvoDisplaySurfaceGLES*>(&s);
        const bool rebuildSystem = systemChanged || gles->systemFramebuffer == 0;
        const bool rebuildTarget = systemChanged || targetChanged || samplesChanged || cacheChanged;
        const bool rebuildDepth = systemChanged || targetChanged || samplesChanged || depthSettingsChanged;
        if (rebuildSystem)
        {
            CreateSystemRenderingSurfaceGLES(gles);
            ++m_Rebuilds.system;
        }
        if (rebuildTarget)
        {
            CreateRenderingSurfaceGLES(gles);
            ++m_Rebuilds.target;
        }
        // The depth buffer hangs on the engine framebuffer, which a system or target rebuild may
        // have replaced.
        if (rebuildDepth || rebuildSystem || rebuildTarget)
        {
            CreateSharedDepthbufferGLES(gles);
            ++m_Rebuilds.depth;
        }
        if (rebuildDepth || rebuildTarget || rebuildSystem)
        {
            CreateRenderBuffersGLES(gles);
            ++m_Rebuilds.renderBuffers;
        }
    }
    if (DisplaySlot* slot = DisplayManagerDetail::SlotOf(m_Screen.get()))
        slot->sizesFetched = 0;
}

void DisplayConnection::requestRenderingResolution(const CGSize& size)
{
    m_RequestedRenderingSize = size;
    m_NeedRecreateSurface = true;
}

void DisplayConnection::present()
{
    if (m_Surface == nullptr)
        return;
    if (DisplayManagerDetail::IsGLES(m_Surface->api))
    {
        KelvoDisplaySurfaceGLES* surface = static_cast<KelvoDisplaySurfaceGLES*>(m_Surface.get());
        PreparePresentGLES(surface);
        PresentGLES(surface);
    }
    if (!m_NeedRecreateSurface)
        return;
    RenderingSurfaceParams request;
    request.sampleCount = m_Surface->sampleCount;
    request.srgbColor = m_Surface->srgbColor != 0;
    request.wideColorGamut = m_Surface->wideColorGamut != 0;
    request.noDepthStencil = m_Surface->noDepthStencil != 0;
    request.width = static_cast<int32_t>(m_RequestedRenderingSize.width);
    request.height = static_cast<int32_t>(m_RequestedRenderingSize.height);
    request.useVideoTextureCache = m_Surface->videoTextureCache != nullptr;
    recreateSurface(request);
    m_NeedRecreateSurface = false;
    m_RequestedRenderingSize = CGSize{double(m_Surface->targetWidth), double(m_Surface->targetHeight)};
}

KelvoDisplaySurfaceGLES* DisplayConnection::surfaceGLES() const
{
    if (m_Surface != nullptr && m_Surface->api == apiMetal)
        NSAssertionFailure(DisplayManagerDetail::kSourceFile, __LINE__, "_surface->api != apiMetal");
    return static_cast<KelvoDisplaySurfaceGLES*>(m_Surface.get());
}

KelvoDisplaySurfaceBase* DisplayConnection::surfaceMTL() const
{
    if (m_Surface != nullptr && m_Surface->api != apiMetal)
        NSAssertionFailure(DisplayManagerDetail::kSourceFile, __LINE__, "_surface->api == apiMetal");
    return m_Surface.get();
}

// ---- DisplayManager

void DisplayManager::Initialize()
{
    using namespace DisplayManagerDetail;
    if (g_Manager != nullptr)
        NSAssertionFailure(kSourceFile, __LINE__, "[DisplayManager Initialize] called after creating handler");
    g_Manager = new DisplayManager();
}

DisplayManager& DisplayManager::Instance()
{
    if (DisplayManagerDetail::g_Manager == nullptr)
        DisplayManagerDetail::g_Manager = new DisplayManager();
    return *DisplayManagerDetail::g_Manager;
}

DisplayManager* DisplayManager::Existing()
{
    return DisplayManagerDetail::g_Manager;
}

DisplayManager::DisplayManager()
{
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    m_ConnectObserver = center.addObserver(UIScreenDidConnectNotification,
        [this](const NSNotification& n) { screenDidConnect(static_cast<const UIScreen*>(n.object)); });
    m_DisconnectObserver = center.addObserver(UIScreenDidDisconnectNotification,
        [this](const NSNotification& n) { screenDidDisconnect(static_cast<const UIScreen*>(n.object)); });
    for (const std::shared_ptr<UIScreen>& screen : UIScreen::screens())
        registerScreen(screen);
    m_MainDisplay = display(&UIScreen::mainScreen());
}

DisplayManager::~DisplayManager()
{
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    center.removeObserver(m_ConnectObserver);
    center.removeObserver(m_DisconnectObserver);
    std::vector<std::pair<const UIScreen*, std::shared_ptr<DisplayConnection>>> connections;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        connections.swap(m_Connections);
    }
    m_MainDisplay = nullptr;
}

void DisplayManager::registerScreen(const std::shared_ptr<UIScreen>& screen)
{
    auto connection = std::make_shared<DisplayConnection>(screen);
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto& entry : m_Connections)
    {
        if (entry.first == screen.get())
        {
            entry.second = std::move(connection);
            return;
        }
    }
    m_Connections.emplace_back(screen.get(), std::move(connection));
}

int DisplayManager::displayCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<int>(m_Connections.size());
}

bool DisplayManager::displayAvailable(const UIScreen* screen) const
{
    return display(screen) != nullptr;
}

DisplayConnection* DisplayManager::display(const UIScreen* screen) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto& entry : m_Connections)
        if (entry.first == screen)
            return entry.second.get();
    return nullptr;
}

DisplayConnection* DisplayManager::objectForKeyedSubscript(const std::any& key) const
{
    if (const auto* shared = std::any_cast<std::shared_ptr<UIScreen>>(&key))
        return display(shared->get());
    if (const auto* raw = std::any_cast<UIScreen*>(&key))
        return display(*raw);
    NSAssertionFailure(DisplayManagerDetail::kSourceFile, __LINE__, "DisplayManager allows only UIScreen as subscript");
}

std::vector<std::shared_ptr<DisplayConnection>> DisplayManager::Snapshot() const
{
    std::vector<std::shared_ptr<DisplayConnection>> list;
    std::lock_guard<std::mutex> lock(m_Mutex);
    list.reserve(m_Connections.size());
    for (const auto& entry : m_Connections)
        list.push_back(entry.second);
    return list;
}

void DisplayManager::enumerateDisplaysWithBlock(const std::function<void(DisplayConnection&)>& block) const
{
    for (const std::shared_ptr<DisplayConnection>& connection : Snapshot())
        if (connection->surface() != nullptr)
            block(*connection);
}

void DisplayManager::enumerateNonMainDisplaysWithBlock(const std::function<void(DisplayConnection&)>& block) const
{
    for (const std::shared_ptr<DisplayConnection>& connection : Snapshot())
        if (connection->surface() != nullptr && connection.get() != m_MainDisplay)
            block(*connection);
}

void DisplayManager::startFrameRendering()
{
    enumerateDisplaysWithBlock([](DisplayConnection& connection) {
        if (DisplayManagerDetail::IsGLES(connection.surface()->api))
            StartFrameRenderingGLES(connection.surfaceGLES());
    });
}

void DisplayManager::endFrameRendering()
{
    enumerateDisplaysWithBlock([](DisplayConnection& connection) {
        if (DisplayManagerDetail::IsGLES(connection.surface()->api))
            EndFrameRenderingGLES(connection.surfaceGLES());
    });
}

void DisplayManager::present()
{
    enumerateDisplaysWithBlock([](DisplayConnection& connection) { connection.present(); });
}

void DisplayManager::screenDidConnect(const UIScreen* screen)
{
    for (const std::shared_ptr<UIScreen>& listed : UIScreen::screens())
        if (listed.get() == screen)
            registerScreen(listed);
    updateDisplayListCacheInKelvo();
}

void DisplayManager::screenDidDisconnect(const UIScreen* screen)
{
    std::shared_ptr<DisplayConnection> removed;
    if (DisplayConnection* connection = display(screen); connection != nullptr && connection->surface() != nullptr)
        ReleaseDisplayTargets(connection->surface()->engineColorBuffer, connection->surface()->engineDepthBuffer);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto found = std::find_if(m_Connections.begin(), m_Connections.end(), [screen](const auto& e) { return e.first == screen; });
        if (found != m_Connections.end())
        {
            removed = std::move(found->second);
            m_Connections.erase(found);
        }
    }
    removed.reset(); // the connection and its surface go here unless an enumeration still holds it
    updateDisplayListCacheInKelvo();
}

void DisplayManager::updateDisplayListCacheInKelvo()
{
    using DisplayManagerDetail::g_Table;
    std::vector<const UIScreen*> screens{&UIScreen::mainScreen()};
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const auto& entry : m_Connections)
            if (entry.first != &UIScreen::mainScreen())
                screens.push_back(entry.first);
    }
    for (DisplaySlot& slot : g_Table)
        if (slot.screen != nullptr && std::find(screens.begin(), screens.end(), slot.screen) == screens.end())
            slot = DisplaySlot();
    for (const UIScreen* screen : screens)
    {
        if (DisplayManagerDetail::SlotOf(screen) != nullptr)
            continue;
        const auto vacated = std::find_if(g_Table.begin(), g_Table.end(), [](const DisplaySlot& s) { return s.screen == nullptr; });
        if (vacated != g_Table.end())
            vacated->screen = screen;
        else if (g_Table.size() < kMaxDisplays)
            g_Table.push_back(DisplaySlot{screen});
    }
    for (DisplaySlot& slot : g_Table)
        slot.sizesFetched = 0;
    GetShellState().displayListChanged = true;
}

// ---- the engine's display table

const std::vector<DisplaySlot>& GetDisplayTable()
{
    return DisplayManagerDetail::g_Table;
}

int GetDisplayIndex(const UIScreen* screen)
{
    const DisplaySlot* slot = DisplayManagerDetail::SlotOf(screen);
    return slot != nullptr ? static_cast<int>(slot - DisplayManagerDetail::g_Table.data()) : -1;
}

bool GetDisplayEntry(int index, DisplaySlot& entry)
{
    auto& table = DisplayManagerDetail::g_Table;
    if (index < 0 || index >= static_cast<int>(table.size()) || table[size_t(index)].screen == nullptr)
        return false;
    DisplaySlot& slot = table[size_t(index)];
    if (!slot.sizesFetched)
    {
        GetDisplaySystemResolution(slot.screen, &slot.systemWidth, &slot.systemHeight);
        GetDisplayRenderingResolution(slot.screen, &slot.renderingWidth, &slot.renderingHeight);
        slot.sizesFetched = 1;
    }
    entry = slot;
    return true;
}

// ---- C functions

int GetDisplayCount()
{
    return DisplayManager::Instance().displayCount();
}

int MainDisplayIndex()
{
    return 0;
}

void EnsureDisplaySurface(DisplayConnection* connection)
{
    if (connection == nullptr)
        return;
    if (connection->view() == nullptr)
        connection->createView(true);
    const KelvoDisplaySurfaceBase* surface = connection->surface();
    const bool gles = surface != nullptr && DisplayManagerDetail::IsGLES(surface->api);
    if (surface == nullptr || (gles && static_cast<const KelvoDisplaySurfaceGLES*>(surface)->systemFramebuffer == 0))
    {
        RenderingSurfaceParams request;
        request.sampleCount = GetDisplayMSAASampleCount(1);
        request.width = request.height = -1;
        request.srgbColor = IsLinearColorSpaceActive();
        request.framebufferOnly = GetMetalFramebufferOnlySetting();
        request.depthMemoryless = GetMetalMemorylessDepthSetting();
        request.noDepthStencil = GetDisableDepthAndStencilSetting();
        connection->recreateSurface(request);
        if (DisplayManagerDetail::IsGLES(connection->surface()->api))
            MakeGLESContextCurrent(GetMainDisplaySurfaceContext());
    }
}

void GetDisplaySystemResolution(const UIScreen* screen, uint32_t* width, uint32_t* height)
{
    if (const KelvoDisplaySurfaceBase* surface = DisplayManagerDetail::ActivatedSurface(screen))
    {
        *width = surface->systemWidth;
        *height = surface->systemHeight;
    }
}

void GetDisplayRenderingResolution(const UIScreen* screen, uint32_t* width, uint32_t* height)
{
    if (const KelvoDisplaySurfaceBase* surface = DisplayManagerDetail::ActivatedSurface(screen))
    {
        *width = surface->targetWidth;
        *height = surface->targetHeight;
    }
}

EAGLContext* GetMainDisplaySurfaceContext()
{
    DisplayManager* manager = DisplayManager::Existing();
    DisplayConnection* main = manager != nullptr ? manager->mainDisplay() : nullptr;
    if (main == nullptr || main->surface() == nullptr || !DisplayManagerDetail::IsGLES(main->surface()->api))
        return nullptr;
    return main->surfaceGLES()->context.get();
}

EAGLContext* GetMainDisplayGLESContext()
{
    return GetMainDisplaySurfaceContext();
}

int GetScreenMaxFrameRate()
{
    const int64_t rate = UIScreen::instancesRespondToMaximumFramesPerSecond() ? UIScreen::mainScreen().maximumFramesPerSecond() : 0;
    return rate > 0 ? static_cast<int>(rate) : 30;
}

void StartFrameRenderingAllDisplays()
{
    DisplayManager::Instance().startFrameRendering();
}

void DestroyRenderBuffersAllDisplays()
{
    DisplayManager* manager = DisplayManager::Existing();
    if (manager == nullptr)
        return;
    manager->enumerateDisplaysWithBlock([](DisplayConnection& connection) {
        if (DisplayManagerDetail::IsGLES(connection.surface()->api))
            DestroyRenderBuffersGLES(connection.surfaceGLES());
    });
}

void InitMainDisplayRendering()
{
    if (DisplayConnection* main = DisplayManager::Instance().mainDisplay())
        main->initRendering();
}

void ReleaseDisplayTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (GfxDevice* device = GetRealGfxDevicePtr())
        device->FinishRendering();
    GetDisplayCameras().ClearTargetsUsing(color, depth);
}

void DestroyDisplayManagerForTests()
{
    delete DisplayManagerDetail::g_Manager;
    DisplayManagerDetail::g_Manager = nullptr;
    DisplayManagerDetail::g_Table.clear();
}
