#include "Platform/iOS/UIKit/UITextInput.h"
#include <algorithm>
#include "Platform/iOS/Foundation/NSNotificationCenter.h"

const char* const UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
const char* const UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
const char* const UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
const char* const UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
const char* const UIKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
const char* const UITextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";
const char* const UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

namespace UITextInputDetail
{
UITextInputView* g_FirstResponder = nullptr;
double g_KeyboardHeight = 216;

CGRect ScreenArea()
{
    if (const UIWindow* window = UIWindow::keyWindow())
        return window->bounds();
    return UIScreen::mainScreen().bounds();
}

void PostKeyboard(const char* name, const CGRect& endFrame)
{
    NSNotification notification;
    notification.name = name;
    notification.userInfo[UIKeyboardFrameEndUserInfoKey] = endFrame;
    NSNotificationCenter::defaultCenter().postNotification(notification);
}

CGRect HiddenFrame()
{
    const CGRect area = ScreenArea();
    return CGRect{0, area.height, area.width, g_KeyboardHeight};
}
}

UIView* UIResponder::firstResponder()
{
    return UITextInputDetail::g_FirstResponder;
}

UITextInputView::~UITextInputView()
{
    if (UITextInputDetail::g_FirstResponder == this)
        UITextInputDetail::g_FirstResponder = nullptr;
}

void UITextInputView::setText(const NSStringRef& text)
{
    setUnits(text != nullptr ? text->characters() : std::u16string());
}

void UITextInputView::setUnits(std::u16string units)
{
    m_Text = std::move(units);
    m_Selection = UITextRange{endOfDocument(), endOfDocument()};
}

void UITextInputView::setSecureTextEntry(bool secure)
{
    m_Secure = secure;
    ++m_SecureWrites;
}

UITextPosition UITextInputView::positionFromPosition(UITextPosition position, int64_t offset) const
{
    return std::clamp<int64_t>(position + offset, 0, endOfDocument());
}

UITextRange UITextInputView::textRangeFromPosition(UITextPosition from, UITextPosition to) const
{
    return UITextRange{std::min(from, to), std::max(from, to)};
}

void UITextInputView::setSelectedTextRange(const UITextRange& range)
{
    const int64_t end = endOfDocument();
    m_Selection.start = std::clamp<int64_t>(std::min(range.start, range.end), 0, end);
    m_Selection.end = std::clamp<int64_t>(std::max(range.start, range.end), 0, end);
}

bool UITextInputView::becomeFirstResponder()
{
    using namespace UITextInputDetail;
    if (g_FirstResponder == this)
        return true;
    if (!ShouldBeginEditing())
        return false;
    if (g_FirstResponder != nullptr)
        g_FirstResponder->resignFirstResponder();
    g_FirstResponder = this;
    const CGRect shown = IOSHost::KeyboardShownFrame();
    PostKeyboard(UIKeyboardWillShowNotification, shown);
    PostKeyboard(UIKeyboardDidChangeFrameNotification, shown);
    PostKeyboard(UIKeyboardDidShowNotification, shown);
    return true;
}

bool UITextInputView::resignFirstResponder()
{
    using namespace UITextInputDetail;
    if (g_FirstResponder != this)
        return false;
    g_FirstResponder = nullptr;
    const CGRect hidden = HiddenFrame();
    PostKeyboard(UIKeyboardWillHideNotification, hidden);
    PostKeyboard(UIKeyboardDidChangeFrameNotification, hidden);
    PostKeyboard(UIKeyboardDidHideNotification, hidden);
    DidEndEditing();
    return true;
}

bool UITextInputView::ApplyEdit(NSRange range, const std::u16string& replacement)
{
    // Keep a reference: the delegate may replace the text or drop the view.
    const std::shared_ptr<UIView> keep = shared_from_this();
    if (!ShouldChange(range, replacement))
        return false;
    const int64_t length = endOfDocument();
    if (range.location < 0 || range.length < 0 || range.location > length || range.length > length - range.location)
        return false;
    m_Text.replace(static_cast<size_t>(range.location), static_cast<size_t>(range.length), replacement);
    const int64_t caret = range.location + static_cast<int64_t>(replacement.size());
    m_Selection = UITextRange{caret, caret};
    return true;
}

void UITextField::PressReturn()
{
    if (delegate != nullptr)
        delegate->textFieldShouldReturn(*this);
}

void UITextField::addConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint)
{
    if (constraint != nullptr && std::find(m_Constraints.begin(), m_Constraints.end(), constraint) == m_Constraints.end())
        m_Constraints.push_back(constraint);
}

void UITextField::removeConstraint(const NSLayoutConstraint* constraint)
{
    m_Constraints.erase(std::remove_if(m_Constraints.begin(), m_Constraints.end(),
                            [constraint](const std::shared_ptr<NSLayoutConstraint>& c) { return c.get() == constraint; }),
        m_Constraints.end());
}

bool UITextField::ShouldChange(NSRange range, const std::u16string& replacement)
{
    return delegate == nullptr || delegate->textFieldShouldChangeCharacters(*this, range, replacement);
}

void UITextField::DidEndEditing()
{
    NSNotificationCenter::defaultCenter().postNotificationName(UITextFieldTextDidEndEditingNotification, this);
}

void UITextView::PressReturn()
{
    const UITextRange selection = selectedTextRange();
    ApplyEdit(NSRange{selection.start, selection.end - selection.start}, u"\n");
}

bool UITextView::ShouldBeginEditing()
{
    return delegate == nullptr || delegate->textViewShouldBeginEditing(*this);
}

bool UITextView::ShouldChange(NSRange range, const std::u16string& replacement)
{
    return delegate == nullptr || delegate->textViewShouldChangeText(*this, range, replacement);
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithBarButtonSystemItem(int64_t systemItem, std::string action,
    std::function<void(UIBarButtonItem*)> target)
{
    auto item = std::make_shared<UIBarButtonItem>();
    item->systemItem = systemItem;
    item->action = std::move(action);
    item->m_Target = std::move(target);
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithCustomView(std::shared_ptr<UIView> view)
{
    auto item = std::make_shared<UIBarButtonItem>();
    item->customView = std::move(view);
    return item;
}

void UIBarButtonItem::Tap()
{
    if (m_Target)
        m_Target(this);
}

double IOSHost::KeyboardHeight()
{
    return UITextInputDetail::g_KeyboardHeight;
}

void IOSHost::SetKeyboardHeight(double points)
{
    UITextInputDetail::g_KeyboardHeight = points;
}

CGRect IOSHost::KeyboardShownFrame()
{
    const CGRect area = UITextInputDetail::ScreenArea();
    const double height = UITextInputDetail::g_KeyboardHeight;
    return CGRect{0, area.height - height, area.width, height};
}

bool IOSHost::KeyboardInsertText(const std::u16string& text)
{
    UITextInputView* view = UITextInputDetail::g_FirstResponder;
    if (view == nullptr)
        return false;
    const UITextRange selection = view->selectedTextRange();
    return view->ApplyEdit(NSRange{selection.start, selection.end - selection.start}, text);
}

bool IOSHost::KeyboardDeleteBackward()
{
    UITextInputView* view = UITextInputDetail::g_FirstResponder;
    if (view == nullptr)
        return false;
    UITextRange selection = view->selectedTextRange();
    if (selection.isEmpty())
    {
        if (selection.start == 0)
            return false;
        selection.start -= 1;
    }
    return view->ApplyEdit(NSRange{selection.start, selection.end - selection.start}, std::u16string());
}

void IOSHost::KeyboardPressReturn()
{
    if (UITextInputView* view = UITextInputDetail::g_FirstResponder)
        view->PressReturn();
}

void IOSHost::KeyboardDismissBySystem()
{
    if (UITextInputView* view = UITextInputDetail::g_FirstResponder)
        view->resignFirstResponder();
}
