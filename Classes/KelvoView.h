#pragma once
// The engine's views. KelvoRenderingView answers the class of its backing layer for the
// rendering API chosen at launch (InitializeForAPI). KelvoView is the engine's root view: the
// main display renders into its layer. It hands its size in pixels, its orientation and its
// safe area to the screen manager whenever its layout changes, remembers that its bounds
// changed, and rebuilds the main display's surface on the next display-link tick when the
// bounds or the wanted surface (resolution, samples, colour, depth) changed. A rebuild renders
// one engine frame at once (two during a rotation) so that the new surface holds a picture
// before the next present; nothing is presented from inside it. Its touch methods hand every
// touch to the touch module; its rotation methods keep the content orientation.
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>
#include "Platform/iOS/UIKit/UITouch.h"
#include "Platform/iOS/UIKit/UIViews.h"

class UIScreen;

class KelvoRenderingView : public UIView
{
public:
    using UIView::UIView;
    // The backing layer's class name for the API set by InitializeForAPI: "CAEAGLLayer" for
    // OpenGL ES, "CAMetalLayer" (found in the QuartzCore framework bundle) for Metal; null
    // before, as the compiled default answers.
    static const char* layerClass();
    // kRenderingAPINone puts the compiled default (none) back.
    static void InitializeForAPI(int32_t api);

protected:
    // A CAEAGLLayer while the layer class is "CAEAGLLayer", else a plain layer.
    std::shared_ptr<CALayer> makeBackingLayer() const override;
};

class KelvoView final : public KelvoRenderingView
{
public:
    // The accessibility trait that lets touches through to the view.
    static constexpr uint64_t kAccessibilityTraitAllowsDirectInteraction = uint64_t(1) << 13;

    // The main screen's bounds at the main screen's scale factor (ScreenScaleFactor).
    static std::shared_ptr<KelvoView> initFromMainScreen();
    KelvoView(const CGRect& frame, double scale);
    explicit KelvoView(const CGRect& frame) : KelvoView(frame, 1.0) {}

    // ---- layout
    // Keeps the size, hands its pixel size and the orientation to the screen manager (which
    // may turn the orientation to agree with the size), and the safe area after it.
    void onUpdateSurfaceSize(const CGSize& size);
    void layoutSubviews() override;
    void safeAreaInsetsDidChange() override;
    int32_t contentOrientation() const { return m_CurOrientation; }

    // ---- the main surface
    // Rebuilds when the bounds changed or the wanted surface differs from the built one
    // (the framebuffer-only setting does not count; neither do samples without multisampling).
    void recreateRenderingSurfaceIfNeeded();
    // Rebuilds now; before the graphics device exists only forgets that the bounds changed.
    void recreateRenderingSurface();
    void recreateGLESSurfaceIfNeeded() { recreateRenderingSurfaceIfNeeded(); }
    void recreateGLESSurface() { recreateRenderingSurface(); }

    // ---- touches and rotation
    // All four hand the touches and the event's full set to the touch module; the phase
    // comes from each touch.
    void touchesBegan(const std::vector<std::shared_ptr<UITouch>>& touches, const UIEvent& event) override;
    void touchesMoved(const std::vector<std::shared_ptr<UITouch>>& touches, const UIEvent& event) override;
    void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& touches, const UIEvent& event) override;
    void touchesCancelled(const std::vector<std::shared_ptr<UITouch>>& touches, const UIEvent& event) override;
    // A rotation starts: from `oldOrientation` 0 the content takes the new orientation, else
    // it turns as the interface turns. Orientations above 4 count as portrait.
    void willRotateToOrientation(int32_t newOrientation, int32_t oldOrientation);
    // A rotation ended: a pending rebuild runs now.
    void didRotate();

    // ---- hardware keys (Classes/UI/HardwareKeyboard.cpp)
    // The key command table; null while the soft keyboard edits.
    const std::vector<UIKeyCommand>* keyCommands() override;
    void performKeyCommandAction(const UIKeyCommand& command) override { handleCommand(command); }
    static const std::vector<UIKeyCommand>& createKeyboard();
    static bool isValidCodeForButton(int32_t code);
    void handleCommand(const UIKeyCommand& command);
    // Releases keys held without a repeat for half a second; once per frame.
    static void processKeyboard();

    // ---- state (tests and the host)
    bool ShouldRecreateView() const { return m_ShouldRecreateView; }
    bool IsRotating() const { return m_ViewIsRotating; }
    const CGSize& SurfaceSize() const { return m_SurfaceSize; }
    // The Metal layer's drawable size, in pixels.
    const CGSize& DrawableSize() const { return m_DrawableSize; }

private:
    int32_t m_CurOrientation = 0;
    bool m_ShouldRecreateView = false;
    bool m_ViewIsRotating = false;
    CGSize m_SurfaceSize;
    CGSize m_DrawableSize;
};

// The screen's native scale; 1 when it is not a number or 0; the screen manager's fixed
// density scale instead when it is above 0.
float ScreenScaleFactor(const UIScreen& screen);
// The view's safe area in pixels, origin bottom left, to the screen manager.
void UpdateSafeArea(const UIView& view);
// The rendering size the engine asked for, each dimension the current one when the request is
// 0 or less.
void QueryTargetResolution(int32_t& width, int32_t& height);
