#include "Classes/UI/OrientationSupport.h"
#include <cmath>
#include "Platform/iOS/Foundation/NSException.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "PlatformDependent/dOvivuZivove/ScreenManagerIPhone.h"
#include "Runtime/Logging/LogAssert.h"

namespace OrientationSupportDetail
{
constexpr const char* kSourceFile = "Classes/UI/OrientationSupport";
constexpr double kEpsilon = 1.1920928955078125e-07;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kPi = 3.14159265358979323846;

// Indexed by [turn][orientation - 1]: a quarter turn clockwise, counter-clockwise, a half.
constexpr int32_t kAfterQuarter[4] = {3, 4, 2, 1};
constexpr int32_t kAfterMinusQuarter[4] = {4, 3, 1, 2};
constexpr int32_t kAfterHalf[4] = {2, 1, 4, 3};
}

int32_t ClampOrientation(int32_t orientation)
{
    return orientation > kInterfaceOrientationLandscapeLeft ? kInterfaceOrientationPortrait : orientation;
}

int32_t OrientationOfViewController(const UIViewController& controller)
{
    using namespace OrientationSupportDetail;
    const UIWindow* window = controller.view != nullptr ? controller.view->window() : nullptr;
    if (window == nullptr)
        return kInterfaceOrientationPortrait;
    const CGPoint fixed = window->screen().convertPointToFixedCoordinateSpace(CGPoint{0, 0});
    const bool xZero = std::fabs(fixed.x) < kEpsilon, yZero = std::fabs(fixed.y) < kEpsilon;
    if (xZero && yZero)
        return kInterfaceOrientationPortrait;
    if (xZero)
        return kInterfaceOrientationLandscapeLeft;
    if (yZero)
        return kInterfaceOrientationLandscapeRight;
    return kInterfaceOrientationPortraitUpsideDown;
}

int32_t OrientationAfterTransform(int32_t orientation, const CGAffineTransform& transform)
{
    using namespace OrientationSupportDetail;
    const int rotDeg = static_cast<int>(std::lround(std::atan2(transform.b, transform.a) * kDegreesPerRadian));
    if (rotDeg == 0)
        return orientation;
    if (!(rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180))
        NSAssertionFailure(kSourceFile, __LINE__, "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
    if (orientation < kInterfaceOrientationPortrait || orientation > kInterfaceOrientationLandscapeLeft)
    {
        PrintfConsole("rotation unhandled: %d\n", rotDeg);
        return orientation;
    }
    const int32_t* table = rotDeg == 90 ? kAfterQuarter : rotDeg == -90 ? kAfterMinusQuarter : kAfterHalf;
    return table[orientation - 1];
}

CGAffineTransform RotationForOrientation(int32_t orientation)
{
    using namespace OrientationSupportDetail;
    switch (orientation)
    {
        case kInterfaceOrientationPortraitUpsideDown: return CGAffineTransformMakeRotation(kPi);
        case kInterfaceOrientationLandscapeRight: return CGAffineTransformMakeRotation(kPi / 2);
        case kInterfaceOrientationLandscapeLeft: return CGAffineTransformMakeRotation(-kPi / 2);
        default: return CGAffineTransform();
    }
}

CGAffineTransform RotationBetween(int32_t from, int32_t to)
{
    return CGAffineTransformConcat(CGAffineTransformInvert(RotationForOrientation(from)), RotationForOrientation(to));
}

void ApplyOrientationTransform(const UIViewController& controller, UIView& view, int32_t orientation)
{
    const CGAffineTransform t = CGAffineTransformConcat(
        RotationBetween(ClampedOrientationOfViewController(controller), orientation), CGAffineTransformInvert(view.transform()));
    const double w = view.bounds().width, h = view.bounds().height;
    view.setTransform(t);
    view.setBounds(CGRect{0, 0, std::fabs(w * t.a + h * t.c), std::fabs(w * t.b + h * t.d)});
}

uint64_t AutorotationMask()
{
    const ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    if (screen == nullptr)
        return 0;
    // Engine orientations 1 portrait, 2 upside down, 3 landscape left, 4 landscape right.
    const uint64_t masks[4] = {kOrientationMaskPortrait, kOrientationMaskPortraitUpsideDown, kOrientationMaskLandscapeRight,
        kOrientationMaskLandscapeLeft};
    uint64_t mask = 0;
    for (int32_t engine = 1; engine <= 4; ++engine)
    {
        if (screen->IsAutorotationEnabled(engine))
            mask |= masks[engine - 1];
    }
    return mask;
}
