#pragma once
// UITouch and UIEvent: a finger (or stylus) on the screen as the system hands it to a view's
// touch methods, with every field the engine reads. One UITouch object stands for one
// finger from touch-down to lift-off and is shared (retained) by whoever keeps it. The host
// player and tests make them and change their phase and location between events.
// Locations are in the touch's own view, in points, origin top left; locationInView of
// another view goes through both views' positions in their window (transforms ignored).
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>
#include "Platform/iOS/UIKit/UIViews.h"

enum UITouchPhase : int64_t
{
    UITouchPhaseBegan = 0,
    UITouchPhaseMoved = 1,
    UITouchPhaseStationary = 2,
    UITouchPhaseEnded = 3,
    UITouchPhaseCancelled = 4,
};

enum UITouchType : int64_t
{
    UITouchTypeDirect = 0,
    UITouchTypeIndirect = 1,
    UITouchTypeStylus = 2,
};

class UITouch
{
public:
    UIView* view = nullptr; // not owned: the view the touch began in
    int64_t phase = UITouchPhaseBegan;
    int64_t type = UITouchTypeDirect;
    double timestamp = 0; // seconds
    int64_t tapCount = 1;
    double majorRadius = 0, majorRadiusTolerance = 0;
    double force = 0, maximumPossibleForce = 0;
    double altitudeAngle = 0, azimuthAngle = 0;
    CGPoint location, previousLocation; // in `view`
    CGPoint preciseLocation, precisePreviousLocation; // a stylus's finer reading, in `view`

    CGPoint locationInView(const UIView* other) const { return Convert(location, other); }
    CGPoint previousLocationInView(const UIView* other) const { return Convert(previousLocation, other); }
    CGPoint preciseLocationInView(const UIView* other) const { return Convert(preciseLocation, other); }
    CGPoint precisePreviousLocationInView(const UIView* other) const { return Convert(precisePreviousLocation, other); }
    double azimuthAngleInView(const UIView*) const { return azimuthAngle; }

    // ---- host side: moves the touch to `to` (in its view) in the given phase at `time`.
    void MoveTo(const CGPoint& to, int64_t newPhase, double time);

private:
    CGPoint Convert(const CGPoint& point, const UIView* other) const;
};

// The touches of one event: those that changed (`touches`, in the order the system lists
// them) and every touch on the screen at that moment (`allTouches`).
struct UIEvent
{
    std::vector<std::shared_ptr<UITouch>> allTouches;
    bool Contains(const UITouch* touch) const;
};
