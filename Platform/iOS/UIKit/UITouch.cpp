#include "Platform/iOS/UIKit/UITouch.h"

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
    const CGPoint from = view != nullptr ? view->OriginInWindow() : CGPoint();
    const CGPoint to = other->OriginInWindow();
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
