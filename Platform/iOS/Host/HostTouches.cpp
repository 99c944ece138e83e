#include "Platform/iOS/Host/HostTouches.h"
#include <map>
#include <memory>
#include "Platform/iOS/Host/HostRunLoop.h"
#include "Platform/iOS/UIKit/UITouch.h"
#include "Platform/iOS/UIKit/UIViews.h"

namespace HostTouchesDetail
{
struct Finger
{
    std::shared_ptr<UITouch> touch;
    std::weak_ptr<UIView> view; // the view it began in
};

std::map<int64_t, Finger>& Fingers()
{
    static std::map<int64_t, Finger> s_Fingers;
    return s_Fingers;
}

double Now()
{
    const IOSHost::RunLoop& loop = IOSHost::RunLoop::main();
    return static_cast<double>(loop.VsyncCount()) * loop.RefreshInterval();
}

// The point of the window in the view's own points (transforms ignored).
CGPoint InView(const UIView& view, CGPoint point)
{
    for (const UIView* v = &view; v != nullptr && dynamic_cast<const UIWindow*>(v) == nullptr; v = v->superview().get())
    {
        point.x -= v->frame().x - v->bounds().x;
        point.y -= v->frame().y - v->bounds().y;
    }
    return point;
}

void Dispatch(UIView& view, int64_t phase, const std::shared_ptr<UITouch>& touch)
{
    UIEvent event;
    for (const auto& [number, finger] : Fingers())
        event.allTouches.push_back(finger.touch);
    const std::vector<std::shared_ptr<UITouch>> touches = {touch};
    switch (phase)
    {
        case UITouchPhaseBegan: view.touchesBegan(touches, event); break;
        case UITouchPhaseEnded: view.touchesEnded(touches, event); break;
        case UITouchPhaseCancelled: view.touchesCancelled(touches, event); break;
        default: view.touchesMoved(touches, event); break;
    }
}
}

namespace IOSHost
{
int64_t TouchPhaseOfWord(const std::string& word)
{
    const char* const words[] = {"began", "moved", "stationary", "ended", "cancelled"};
    for (int64_t i = 0; i < 5; ++i)
    {
        if (word == words[i])
            return i;
    }
    return -1;
}

bool DeliverHostTouch(int64_t phase, int64_t finger, double x, double y)
{
    using namespace HostTouchesDetail;
    auto& fingers = Fingers();
    auto found = fingers.find(finger);
    if (phase == UITouchPhaseBegan)
    {
        UIWindow* window = UIWindow::keyWindow();
        std::shared_ptr<UIView> target = window != nullptr ? window->hitTest(CGPoint{x, y}) : nullptr;
        if (found != fingers.end() || target == nullptr)
            return false;
        auto touch = std::make_shared<UITouch>();
        touch->view = target.get();
        touch->location = touch->previousLocation = touch->preciseLocation = touch->precisePreviousLocation = InView(*target, CGPoint{x, y});
        touch->timestamp = Now();
        touch->phase = UITouchPhaseBegan;
        fingers[finger] = Finger{touch, target};
        Dispatch(*target, phase, touch);
        return true;
    }
    if (found == fingers.end() || phase < UITouchPhaseMoved || phase > UITouchPhaseCancelled)
        return false;
    Finger held = found->second;
    std::shared_ptr<UIView> view = held.view.lock();
    if (view != nullptr)
        held.touch->MoveTo(InView(*view, CGPoint{x, y}), phase, Now());
    const bool lifted = phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled;
    if (view != nullptr)
        Dispatch(*view, phase, held.touch);
    if (lifted)
        fingers.erase(finger);
    return view != nullptr;
}

void ResetHostTouches()
{
    HostTouchesDetail::Fingers().clear();
}
}
