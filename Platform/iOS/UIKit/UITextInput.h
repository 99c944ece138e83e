#pragma once
// Text entry as the shell's soft keyboard drives it: the first responder, the single-line
// text field and the multi-line text view with their input traits, selection and delegates,
// toolbars with bar items, layout constraints, and the system keyboard's notifications.
//
// One view at a time is the first responder. A text view becoming first responder raises the
// system keyboard: the keyboard notifications (will-show, did-change-frame, did-show) are
// posted at once with the keyboard's end frame in window points under
// "UIKeyboardFrameEndUserInfoKey" (a CGRect); resigning posts will-hide, did-change-frame
// (the frame below the screen) and did-hide, and a text field also posts
// "UITextFieldTextDidEndEditingNotification" with itself as object.
//
// Text is held as UTF-16 units; positions and ranges count units from the beginning (0).
// The host types, pastes and presses keys through IOSHost::...Keyboard... calls, which ask the
// view's delegate first, as the system does. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Platform/iOS/Foundation/NSString.h"
#include "Platform/iOS/UIKit/UIViews.h"

extern const char* const UIKeyboardWillShowNotification;
extern const char* const UIKeyboardDidShowNotification;
extern const char* const UIKeyboardWillHideNotification;
extern const char* const UIKeyboardDidHideNotification;
extern const char* const UIKeyboardDidChangeFrameNotification;
extern const char* const UITextFieldTextDidEndEditingNotification;
extern const char* const UIKeyboardFrameEndUserInfoKey;

struct NSRange
{
    int64_t location = 0, length = 0;
};

// A text position is a unit offset; a range runs from start to end.
typedef int64_t UITextPosition;
struct UITextRange
{
    UITextPosition start = 0, end = 0;
    bool isEmpty() const { return start == end; }
};

enum UIKeyboardType : int64_t
{
    UIKeyboardTypeDefault = 0,
    UIKeyboardTypeURL = 3,
    UIKeyboardTypeNumberPad = 4,
    UIKeyboardTypeEmailAddress = 7,
    UIKeyboardTypeWebSearch = 10,
};

enum UITextAutocapitalizationType : int64_t
{
    UITextAutocapitalizationTypeNone = 0,
    UITextAutocapitalizationTypeSentences = 2,
};

enum UIReturnKeyType : int64_t
{
    UIReturnKeyDefault = 0,
    UIReturnKeyDone = 9,
};

// The responder chain's head: the view that takes the keyboard's input.
class UIResponder
{
public:
    // The first responder now, or null.
    static UIView* firstResponder();
};

class UITextField;
class UITextView;

class UITextFieldDelegate
{
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldReturn(UITextField&) { return true; }
    virtual bool textFieldShouldChangeCharacters(UITextField&, NSRange, const std::u16string&) { return true; }
};

class UITextViewDelegate
{
public:
    virtual ~UITextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(UITextView&) { return true; }
    virtual bool textViewShouldChangeText(UITextView&, NSRange, const std::u16string&) { return true; }
};

// What the field and the view share: text, traits, selection, first responder.
class UITextInputView : public UIView
{
public:
    using UIView::UIView;
    ~UITextInputView() override;

    // ---- text
    NSStringRef text() const { return NSString::stringWithCharacters(m_Text); }
    const std::u16string& Units() const { return m_Text; }
    // Null sets the empty text. The caret goes to the end.
    void setText(const NSStringRef& text);
    void setUnits(std::u16string units);
    double fontSize = 17; // the system font of that size

    // ---- traits
    int64_t keyboardType = UIKeyboardTypeDefault;
    int64_t autocorrectionType = 0;
    int64_t keyboardAppearance = 0;
    int64_t autocapitalizationType = UITextAutocapitalizationTypeSentences;
    int64_t returnKeyType = UIReturnKeyDefault;
    void setSecureTextEntry(bool secure);
    bool isSecureTextEntry() const { return m_Secure; }
    // Host side: how often the secure flag was written (the system applies a change only
    // when it sees the flag written).
    int SecureTextEntryWrites() const { return m_SecureWrites; }

    // ---- selection, in units
    UITextPosition beginningOfDocument() const { return 0; }
    UITextPosition endOfDocument() const { return static_cast<UITextPosition>(m_Text.size()); }
    // The position `offset` units on, clamped to the document.
    UITextPosition positionFromPosition(UITextPosition position, int64_t offset) const;
    UITextRange textRangeFromPosition(UITextPosition from, UITextPosition to) const;
    int64_t offsetFromPosition(UITextPosition from, UITextPosition to) const { return to - from; }
    const UITextRange& selectedTextRange() const { return m_Selection; }
    void setSelectedTextRange(const UITextRange& range);

    // ---- first responder
    // Takes the keyboard: the previous first responder resigns, the keyboard shows. False
    // when the delegate refuses (a text view's should-begin-editing).
    bool becomeFirstResponder();
    // False when the view is not the first responder.
    bool resignFirstResponder();
    bool isFirstResponder() const { return UIResponder::firstResponder() == this; }
    // Shown above the keyboard while the view edits; null: none.
    std::shared_ptr<UIView> inputAccessoryView;

    // ---- host side: an edit as the keyboard makes it, asked of the delegate first. True
    // when the delegate let it through and the text changed.
    bool ApplyEdit(NSRange range, const std::u16string& replacement);
    // The return key: a field asks its delegate; a view takes a line break.
    virtual void PressReturn() = 0;

protected:
    virtual bool ShouldBeginEditing() { return true; }
    virtual bool ShouldChange(NSRange range, const std::u16string& replacement) = 0;
    virtual void DidEndEditing() {}

private:
    std::u16string m_Text;
    UITextRange m_Selection;
    bool m_Secure = false;
    int m_SecureWrites = 0;
};

enum UITextBorderStyle : int64_t
{
    UITextBorderStyleRoundedRect = 3,
};

enum UITextFieldViewMode : int64_t
{
    UITextFieldViewModeWhileEditing = 1,
};

class NSLayoutConstraint;

class UITextField final : public UITextInputView
{
public:
    using UITextInputView::UITextInputView;
    UITextFieldDelegate* delegate = nullptr; // not owned
    NSStringRef placeholder;
    int64_t borderStyle = 0;
    int64_t clearButtonMode = 0;
    void PressReturn() override;

    // ---- constraints on the field (the field keeps them)
    void addConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint);
    void removeConstraint(const NSLayoutConstraint* constraint);
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints() const { return m_Constraints; }

protected:
    bool ShouldChange(NSRange range, const std::u16string& replacement) override;
    void DidEndEditing() override;

private:
    std::vector<std::shared_ptr<NSLayoutConstraint>> m_Constraints;
};

class UITextView final : public UITextInputView
{
public:
    using UITextInputView::UITextInputView;
    UITextViewDelegate* delegate = nullptr; // not owned
    void PressReturn() override;

protected:
    bool ShouldBeginEditing() override;
    bool ShouldChange(NSRange range, const std::u16string& replacement) override;
};

enum NSLayoutAttribute : int64_t
{
    NSLayoutAttributeNotAnAttribute = 0,
    NSLayoutAttributeWidth = 7,
};

enum NSLayoutRelation : int64_t
{
    NSLayoutRelationEqual = 0,
};

class NSLayoutConstraint
{
public:
    UIView* firstItem = nullptr; // not owned
    int64_t firstAttribute = NSLayoutAttributeNotAnAttribute;
    int64_t relation = NSLayoutRelationEqual;
    UIView* secondItem = nullptr; // not owned; null: a constant
    int64_t secondAttribute = NSLayoutAttributeNotAnAttribute;
    double multiplier = 1;
    double constant = 0;
};

enum UIBarButtonSystemItem : int64_t
{
    UIBarButtonSystemItemDone = 0,
    UIBarButtonSystemItemCancel = 1,
};

// A toolbar item: a system item or a custom view, with the action its tap sends.
class UIBarButtonItem
{
public:
    static std::shared_ptr<UIBarButtonItem> initWithBarButtonSystemItem(int64_t systemItem, std::string action,
        std::function<void(UIBarButtonItem*)> target);
    static std::shared_ptr<UIBarButtonItem> initWithCustomView(std::shared_ptr<UIView> view);

    int64_t systemItem = -1; // -1: a custom view
    std::shared_ptr<UIView> customView;
    std::string action; // the selector's name, e.g. "textInputDone:"
    // Host side: the user taps it; the action reaches its target with the item as sender.
    void Tap();

private:
    std::function<void(UIBarButtonItem*)> m_Target;
};

class UIToolbar final : public UIView
{
public:
    using UIView::UIView;
    std::vector<std::shared_ptr<UIBarButtonItem>> items;
};

namespace IOSHost
{
// The system keyboard's height in points (216 by default); it rises from the bottom edge of
// the key window (or of the main screen without one).
double KeyboardHeight();
void SetKeyboardHeight(double points);
// The keyboard's frame in window points while it shows.
CGRect KeyboardShownFrame();

// The user types or pastes `text` over the first responder's selection; false when there is
// no first responder or its delegate refused.
bool KeyboardInsertText(const std::u16string& text);
// Backspace: the selection, or the unit before the caret.
bool KeyboardDeleteBackward();
// The return key on the first responder.
void KeyboardPressReturn();
// The system hides the keyboard by itself (the user dismissed it): the first responder resigns.
void KeyboardDismissBySystem();
}
