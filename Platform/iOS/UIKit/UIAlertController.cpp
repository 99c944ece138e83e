#include "Platform/iOS/UIKit/UIAlertController.h"
#include "Platform/iOS/Foundation/NSLog.h"

namespace UIAlertControllerDetail
{
std::function<void(UIAlertController&)>& Responder()
{
    static std::function<void(UIAlertController&)> s_Responder;
    return s_Responder;
}

void TapFirstDefault(UIAlertController& alert)
{
    NSLog("ALERT: %s: %s", alert.title().c_str(), alert.message().c_str());
    for (size_t i = 0; i < alert.actions().size(); ++i)
    {
        if (alert.actions()[i].style == UIAlertAction::kDefault)
        {
            alert.tap(i);
            return;
        }
    }
}
}

void UIAlertController::present()
{
    if (UIAlertControllerDetail::Responder())
        UIAlertControllerDetail::Responder()(*this);
    else
        UIAlertControllerDetail::TapFirstDefault(*this);
}

void UIAlertController::tap(size_t index) const
{
    if (index < m_Actions.size() && m_Actions[index].handler)
        m_Actions[index].handler();
}

namespace IOSHost
{
void SetAlertResponder(std::function<void(UIAlertController&)> responder)
{
    UIAlertControllerDetail::Responder() = std::move(responder);
}
}
