#pragma once
// UIAlertController: a titled message with buttons (actions), presented modally. On the host
// nobody taps: the presenter installed with IOSHost::SetAlertResponder answers instead. The
// default responder taps the first default-style action at once (the host player answers
// every alert so), after logging "ALERT: TITLE: MESSAGE". Main thread only.

#include <functional>
#include <string>
#include <vector>

struct UIAlertAction
{
    enum Style
    {
        kDefault = 0,
        kCancel = 1,
        kDestructive = 2,
    };
    std::string title;
    Style style = kDefault;
    std::function<void()> handler;
};

class UIAlertController
{
public:
    UIAlertController(std::string title, std::string message) : m_Title(std::move(title)), m_Message(std::move(message)) {}
    void addAction(UIAlertAction action) { m_Actions.push_back(std::move(action)); }
    const std::string& title() const { return m_Title; }
    const std::string& message() const { return m_Message; }
    const std::vector<UIAlertAction>& actions() const { return m_Actions; }
    // Presents the alert (without animation): the responder sees it now.
    void present();
    // Taps an action: runs its handler.
    void tap(size_t index) const;

private:
    std::string m_Title, m_Message;
    std::vector<UIAlertAction> m_Actions;
};

namespace IOSHost
{
// Null: the default responder.
void SetAlertResponder(std::function<void(UIAlertController&)> responder);
}
