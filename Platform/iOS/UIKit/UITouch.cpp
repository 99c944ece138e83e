#include "Platform/iOS/UIKit/UITouch.h"

namespace UITouchDetail
{
// The view's top-left corner in its window's points.
CGPoint OriginInWindow(const UIView* view)
{
    CGPoint origin;
    for (; view != nullptr; view = view->superview().get())
    {
        const CGRect frame = view->frame();
        origin.x += frame.x - view->bounds().x;
        origin.y += frame.y - view->bounds().y;
    }
    return origin;
}
}

void UITouch::MoveTo(const CGPoint& to, int64_t newPhase, double time)
{
    previousLocation = location;
    precisePreviousLocation = preciseLocation;
    location = to;
    preciseLocation = to;
    phase = newPhase;
    timestamp = time;
}

CGPoint UITouch::Convert(const CGPoint& point, const UIView* other) const
{
    if (other == nullptr || other == view)
        return point;
    const CGPoint from = UITouchDetail::OriginInWindow(view);
    const CGPoint to = UITouchDetail::OriginInWindow(other);
    return CGPoint{point.x + from.x - to.x, point.y + from.y - to.y};
}

bool UIEvent::Contains(const UITouch* touch) const
{
    for (const auto& t : allTouches)
    {
        if (t.get() == touch)
            return true;
    }
    return false;
}
