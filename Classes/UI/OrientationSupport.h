#pragma once
// The interface orientations of the platform and the arithmetic between them: which
// orientation a controller's interface is in, where a quarter-turn transform leads, and the
// transform that turns a view from one orientation to another.
//
// Interface orientations: 1 portrait, 2 portrait upside down, 3 landscape right, 4 landscape
// left; 0 none. Masks carry bit (1 << orientation), InterfaceOrientationMask. Main thread only.

#include <cstdint>
#include "Platform/iOS/UIKit/UIViews.h"
// The orientation masks (kOrientationMaskPortrait and the others).
#include "PlatformDependent/dOvivuZivove/DeviceSettings.h"

enum InterfaceOrientation : int32_t
{
    kInterfaceOrientationNone = 0,
    kInterfaceOrientationPortrait = 1,
    kInterfaceOrientationPortraitUpsideDown = 2,
    kInterfaceOrientationLandscapeRight = 3,
    kInterfaceOrientationLandscapeLeft = 4,
};


// Anything above landscape left counts as portrait.
int32_t ClampOrientation(int32_t orientation);

// The orientation of the controller's interface: where its window's screen puts the origin of
// its turning coordinate space in the fixed one. Portrait without a view or window.
int32_t OrientationOfViewController(const UIViewController& controller);
inline int32_t ClampedOrientationOfViewController(const UIViewController& controller)
{
    return ClampOrientation(OrientationOfViewController(controller));
}

// The orientation that `transform` (a quarter turn, or none) leads to from `orientation`. An
// orientation outside 1 to 4 prints "rotation unhandled: %d\n" with the rotation in degrees
// and is answered unchanged. Any other angle than 0, ±90 and ±180 fails the assertion
// "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180".
int32_t OrientationAfterTransform(int32_t orientation, const CGAffineTransform& transform);

// Portrait the identity, upside down a half turn, landscape right +pi/2, landscape left -pi/2.
CGAffineTransform RotationForOrientation(int32_t orientation);
// The turn from `from` to `to`.
CGAffineTransform RotationBetween(int32_t from, int32_t to);
// Turns `view` from the controller's orientation to `orientation`: its transform becomes the
// turn (undoing its current one) and its bounds the turned size.
void ApplyOrientationTransform(const UIViewController& controller, UIView& view, int32_t orientation);

// The interface orientations the engine lets the platform rotate to: the screen manager's
// enabled autorotations (engine landscape left is the interface's landscape right). 0 without
// a screen manager.
uint64_t AutorotationMask();
