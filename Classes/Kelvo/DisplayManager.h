#pragma once
// Displays. Every screen (the main one and any external one) has a DisplayConnection that
// owns the screen's window, view and rendering surface. DisplayManager, one per process,
// keeps the connections keyed by screen in connection order, follows screens being connected
// and disconnected, runs the per-display steps of frame start, frame end and present, and
// keeps the engine's display table up to date: at most kMaxDisplays slots, the main screen in
// slot 0, a vacated slot reused by the next screen, each slot with a sizes-fetched byte.
//
// Rebuild rule (recreateSurface): the system surface is rebuilt when the layer size changed
// (or none exists), the target surface when the layer size, target size, sample count (only
// with multisampling support) or texture-cache use changed, the depth buffer when any of
// those or noDepthStencil or depthMemoryless changed, the engine's records when any stage was
// rebuilt; the slot's sizes-fetched byte is cleared every time.
//
// Threads: screen notifications, rebuilds and the table update on the main thread; frame
// start, frame end and present on the thread that runs the graphics device. The connection
// list is guarded by a lock: enumerations walk a snapshot taken under it, so a screen that
// goes while the device's thread presents stays alive until that present ends.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>
#include "Classes/Kelvo/DisplaySurface.h"
#include "Classes/ShellNeighbours.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "PlatformDependent/dOvivuZivove/ShellInterface.h"

struct KelvoDisplaySurfaceGLES;

class DisplayConnection
{
public:
    // The stages a rebuild ran (tests).
    struct RebuildCounts
    {
        int system = 0, target = 0, depth = 0, renderBuffers = 0;
    };

    // init: the screen at its preferred mode, no overscan compensation, no surface yet.
    explicit DisplayConnection(std::shared_ptr<UIScreen> screen);
    // dealloc: system surface, target surface, depth and render buffers go, in that order.
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // Adopts a window and a view; the screen size becomes the view's layer size in pixels.
    void createWithWindow(std::shared_ptr<UIWindow> window, std::shared_ptr<UIView> view);
    void createView(bool useForRendering) { createView(useForRendering, true); }
    // Window and view of an external screen (a rendering view when useForRendering); asserts
    // "DisplayConnection for mainScreen should be created with createWithWindow:andView:" for
    // the main screen; nothing when a view exists.
    void createView(bool useForRendering, bool showRightAway);
    void shouldShowWindow(bool show);
    // The zero-filled surface record of the selected API; nothing when one exists.
    void initRendering();
    void recreateSurface(const RenderingSurfaceParams& params);
    // The size to render at, applied after the next present (0 or less: the layer's size).
    void requestRenderingResolution(const CGSize& size);
    void present();

    const std::shared_ptr<UIScreen>& screen() const { return m_Screen; }
    UIWindow* window() const { return m_Window.get(); }
    UIView* view() const { return m_View.get(); }
    const CGSize& screenSize() const { return m_ScreenSize; }
    KelvoDisplaySurfaceBase* surface() const { return m_Surface.get(); }
    // Assert "_surface->api != apiMetal" / "_surface->api == apiMetal" for the wrong API.
    KelvoDisplaySurfaceGLES* surfaceGLES() const;
    KelvoDisplaySurfaceBase* surfaceMTL() const;

    // ---- state (tests and the host)
    bool needRecreateSurface() const { return m_NeedRecreateSurface; }
    const CGSize& requestedRenderingSize() const { return m_RequestedRenderingSize; }
    const RebuildCounts& rebuilds() const { return m_Rebuilds; }

private:
    void DestroySurface();

    bool m_NeedRecreateSurface = false;
    CGSize m_RequestedRenderingSize{-1, -1};
    std::shared_ptr<UIScreen> m_Screen;
    std::shared_ptr<UIWindow> m_Window;
    std::shared_ptr<UIView> m_View;
    CGSize m_ScreenSize;
    std::unique_ptr<KelvoDisplaySurfaceBase> m_Surface;
    RebuildCounts m_Rebuilds;
};

class DisplayManager
{
public:
    static constexpr int kMaxDisplays = 8;

    // Creates the singleton; asserts "[DisplayManager Initialize] called after creating
    // handler" when it exists.
    static void Initialize();
    // The singleton, created on first use.
    static DisplayManager& Instance();
    // The singleton or null.
    static DisplayManager* Existing();

    DisplayManager();
    ~DisplayManager();
    DisplayManager(const DisplayManager&) = delete;
    DisplayManager& operator=(const DisplayManager&) = delete;

    void registerScreen(const std::shared_ptr<UIScreen>& screen);
    int displayCount() const;
    bool displayAvailable(const UIScreen* screen) const;
    DisplayConnection* display(const UIScreen* screen) const;
    // Keys are screens (a UIScreen* or std::shared_ptr<UIScreen>); any other key asserts
    // "DisplayManager allows only UIScreen as subscript".
    DisplayConnection* objectForKeyedSubscript(const std::any& key) const;
    DisplayConnection* operator[](const std::any& key) const { return objectForKeyedSubscript(key); }
    DisplayConnection* mainDisplay() const { return m_MainDisplay; }

    void updateDisplayListCacheInKelvo();
    // Every connection with a surface (a snapshot: connections may go meanwhile).
    void enumerateDisplaysWithBlock(const std::function<void(DisplayConnection&)>& block) const;
    void enumerateNonMainDisplaysWithBlock(const std::function<void(DisplayConnection&)>& block) const;
    void startFrameRendering();
    void endFrameRendering();
    void present();
    void screenDidConnect(const UIScreen* screen);
    void screenDidDisconnect(const UIScreen* screen);

private:
    std::vector<std::shared_ptr<DisplayConnection>> Snapshot() const;

    mutable std::mutex m_Mutex; // guards m_Connections
    std::vector<std::pair<const UIScreen*, std::shared_ptr<DisplayConnection>>> m_Connections;
    DisplayConnection* m_MainDisplay = nullptr;
    int64_t m_ConnectObserver = 0, m_DisconnectObserver = 0;
};

// ---- the engine's display table
struct DisplaySlot
{
    const UIScreen* screen = nullptr; // null when vacated
    uint32_t systemWidth = 0, systemHeight = 0, renderingWidth = 0, renderingHeight = 0;
    uint8_t sizesFetched = 0;
};
const std::vector<DisplaySlot>& GetDisplayTable();
// The slot of the screen, or -1.
int GetDisplayIndex(const UIScreen* screen);
// The slot's sizes, read through the display (activating it) unless fetched already; false
// for an index without a screen.
bool GetDisplayEntry(int index, DisplaySlot& entry);

// ---- C functions the engine calls
int GetDisplayCount();
int MainDisplayIndex();
void GetDisplaySystemResolution(const UIScreen* screen, uint32_t* width, uint32_t* height);
void GetDisplayRenderingResolution(const UIScreen* screen, uint32_t* width, uint32_t* height);
void EnsureDisplaySurface(DisplayConnection* connection);
EAGLContext* GetMainDisplayGLESContext();
int GetScreenMaxFrameRate();
void StartFrameRenderingAllDisplays();
void DestroyRenderBuffersAllDisplays();
// A display lets go of its buffers: queued GL work finishes, cameras rendering into them
// lose their target.
void ReleaseDisplayTargets(RenderSurfaceBase* color, RenderSurfaceBase* depth);

// ---- public for tests
// Tears the manager down (connections destroyed) and empties the display table.
void DestroyDisplayManagerForTests();
