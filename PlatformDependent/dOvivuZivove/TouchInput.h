#pragma once
// The touch module: turns the touches the system hands to the engine view into the engine's
// per-frame touch list and installs that list as the input manager's touch table.
//
// Each finger takes the lowest free of 128 slots; its slot index is its touch id for its whole
// life. Events between frames collect in the slot (moves add up their deltas; an end that
// comes in the frame the touch began waits one frame, so that both phases are delivered).
// Once per frame (ProcessInputForFrame) slots without an event become stationary, the slots
// in use are copied in slot order into the frame's snapshot, which is what GetTouch answers,
// ended and cancelled slots are freed, and the input manager's mouse emulation runs over the
// snapshot. With the player setting disableOldInputManagerSupport, touches bypass the table
// and go to the GUI event queue as mouse events. Positions are screen pixels with the origin
// at the bottom left.
//
// Main thread only; no allocation on the touch path.

#include <cstdint>
#include <memory>
#include <vector>
#include "Runtime/Input/InputFeed.h"

class NewInputBackend;
class UITouch;
class UIView;

typedef std::vector<std::shared_ptr<UITouch>> UITouchList;

constexpr int kMaxTouchSlots = 128;

// The new input system's platform backend (PlatformDependent/dOvivuZivove/NewInputBackend.h)
// sees every touch event first. InitializeInput makes it when the player setting
// enableNativePlatformBackendsForNewInputSystem is on; ShutdownInput shuts it down and
// destroys it. GetNewInputBackend answers it (null while there is none).

// How touches on a view are treated.
enum ViewTouchHandling : int32_t
{
    kViewTouchesIgnored = 0, // never reach the engine
    kViewTouchesInMainView = 1, // measured in the main engine view
};

// ---- the system's events
// One event: `touches` changed, `allTouches` are every touch on the screen now.
void HandleTouchEvent(const UITouchList& touches, const UITouchList& allTouches);
// Registers the view (kept alive while registered) for the handling; any other mode only
// forgets it.
void SetViewTouchHandling(const std::shared_ptr<UIView>& view, int32_t mode);
// The engine view: touches re-targeted to it are measured in it, and it tells whether
// multiple touch is on. Not owned; null: none.
void SetTouchMainView(UIView* view);
UIView* GetTouchMainView();

// Set once at start-up: a stylus's precise locations and angles are used when it has them.
void SetPreciseTouchTracking(bool precise);

// ---- the engine's steps
// After graphics start-up: the touch table is installed; touches go to the GUI event queue
// instead when the old input manager is off.
void InitializeInput();
void ProcessInputForFrame();
void ShutdownInput();
// Frame counter 1, every slot free and its touch cancelled without delivery.
void ResetInput();

// ---- answers
uint32_t GetTouchCount();
// The snapshot's record `index`; false for an index below 0 or not below the count.
bool GetTouch(int32_t index, Touch& out);
// Delivered touches still down (not ended or cancelled) and not indirect.
uint32_t CountLiveTouchesForMouse();
bool IsMultipleTouchEnabled();
bool GetMousePresent();
bool IsPressureSupported();
// The main screen measures finger force (asked once).
bool IsForceTouchAvailable();
bool IsStylusSupported();
// A point of the view in screen pixels, origin bottom left.
void ViewPointToScreen(double x, double y, const UIView& view, float out[2]);

// ---- public for tests
// The frame counter (1 after a reset).
uint32_t GetTouchFrameCounter();
// Forgets the capability answers, the view registries and the main view.
void ResetTouchModuleForTests();
