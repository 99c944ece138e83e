#pragma once
// The soft keyboard: the native side of the script API's on-screen keyboard. One
// KeyboardDelegate (a process singleton, never destroyed) owns a hidden single-line text field
// and a hidden multi-line text view, raises the system keyboard for the one a request needs,
// shows the edited text above the keyboard on a toolbar with Done and Cancel, enforces the
// character limit, refuses emoji and reports status, text and selection. The engine drives it
// through the flat Keyboard... functions below. Main thread only.
//
// Status: kKeyboardEditing while a request edits, then kKeyboardDone (Done or Return),
// kKeyboardCancelled (Cancel: the text reads as the initial text again) or kKeyboardLostFocus.
// Ending an edit hides the keyboard 0.05 s later on the main run loop; every show or hide
// first drops a pending hide.

#include "PlatformDependent/dOvivuZivove/ShellInterface.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Platform/iOS/Foundation/NSString.h"
#include "Platform/iOS/UIKit/UITextInput.h"

struct NSNotification;

enum KeyboardStatus : int32_t
{
    kKeyboardEditing = 0,
    kKeyboardDone = 1,
    kKeyboardCancelled = 2,
    kKeyboardLostFocus = 3,
};

// One request, as the flat interface builds it from the engine's arguments.
struct KeyboardParams
{
    std::string text; // the initial text
    std::string placeholder;
    int64_t keyboardType = 0; // the platform's keyboard type
    int64_t autocorrectionType = 0;
    int64_t appearance = 0;
    bool multiline = false;
    bool secure = false;
    int32_t characterLimit = 0; // UTF-16 units; 0: none
};

// The toolbar made for a view, and its items.
struct CreateToolbarResult
{
    std::shared_ptr<UIToolbar> toolbar;
    std::vector<std::shared_ptr<UIBarButtonItem>> items;
};

class KeyboardDelegate final : public UITextFieldDelegate, public UITextViewDelegate
{
public:
    // ---- the singleton
    // Creates it at launch. Called again when it exists: reports "[KeyboardDelegate
    // Initialize] called after creating keyboard" as an assertion failure and keeps it.
    static void Initialize();
    // The singleton, made on first use.
    static KeyboardDelegate& Instance();
    // The singleton or null.
    static KeyboardDelegate* Existing();
    // Around an interface rotation: the keyboard's notifications change nothing meanwhile.
    static void StartReorientation();
    static void FinishReorientation();

    // ---- a request
    void setKeyboardParams(const KeyboardParams& params);
    void show() { showUI(); }
    void hide() { hideUI(); }
    void showUI();
    void hideUI();
    void hideUIDelayed();
    void systemHideKeyboard();
    void updateInputHidden();
    void shouldHideInput(bool hide);
    void positionInput(const CGRect& keyboardRect, double x, double y);

    // ---- text, selection, status
    // The initial text after a cancel, else the text edited.
    NSStringRef getText() const;
    // Null text sets the empty text.
    void setText(const char* utf8);
    // (start, length) of the selection in UTF-16 units.
    NSRange querySelection() const;
    void assignSelection(NSRange range);
    bool active() const { return m_Active; }
    int32_t status() const { return m_Status; }
    int32_t characterLimit() const { return m_CharacterLimit; }
    void setCharacterLimit(int32_t limit) { m_CharacterLimit = limit; }

    // ---- the text views' delegate calls
    bool textFieldShouldReturn(UITextField& field) override;
    bool textViewShouldBeginEditing(UITextView& view) override;
    bool textFieldShouldChangeCharacters(UITextField& field, NSRange range, const std::u16string& replacement) override;
    bool textViewShouldChangeText(UITextView& view, NSRange range, const std::u16string& replacement) override;
    // The character limit: true lets the edit through; otherwise what fits of the replacement
    // (cut at a character boundary, nothing when the cut holds an emoji) is written into the
    // text directly and the edit as typed is refused.
    bool currentTextShouldChange(UITextInputView& input, NSRange range, const std::u16string& replacement);

    // ---- buttons and focus
    void textInputDone();
    void textInputCancel();
    void textInputLostFocus();

    // ---- the system keyboard's notifications
    void keyboardWillShow(const NSNotification& notification);
    void keyboardDidShow(const NSNotification&) { m_Active = true; }
    void keyboardWillHide(const NSNotification&) { systemHideKeyboard(); }
    void keyboardDidChangeFrame(const NSNotification& notification);

    // ---- parts (the host and tests look at them)
    const std::shared_ptr<UITextView>& textView() const { return m_TextView; }
    const std::shared_ptr<UITextField>& textField() const { return m_TextField; }
    const std::shared_ptr<NSLayoutConstraint>& widthConstraint() const { return m_WidthConstraint; }
    const CreateToolbarResult& viewToolbar() const { return m_ViewToolbar; }
    const CreateToolbarResult& fieldToolbar() const { return m_FieldToolbar; }
    const std::shared_ptr<UITextInputView>& inputView() const { return m_InputView; }
    const std::shared_ptr<UIView>& editView() const { return m_EditView; }
    const KeyboardParams& cachedKeyboardParam() const { return m_CachedParams; }
    bool inputHidden() const { return m_InputHidden; }
    bool rotating() const { return m_Rotating; }

    // ---- public for tests: drops the singleton and the hide-input request
    static void DestroyForTests();

    // Made only by Initialize and Instance.
    ~KeyboardDelegate() override;

private:
    KeyboardDelegate();
    CreateToolbarResult createToolbarWithView(const std::shared_ptr<UIView>& view);
    void setTextInputTraits(UITextInputView& input, const KeyboardParams& params, int64_t capitalization);
    bool filterEdit(UITextInputView& input, NSRange range, const std::u16string& replacement);
    // The keyboard's end frame in the main engine view, and that view; false without either.
    bool keyboardFrameInMainView(const NSNotification& notification, CGRect& frame, UIView*& mainView) const;

    std::shared_ptr<UITextView> m_TextView;
    std::shared_ptr<UITextField> m_TextField;
    std::shared_ptr<NSLayoutConstraint> m_WidthConstraint;
    CreateToolbarResult m_ViewToolbar, m_FieldToolbar;
    std::shared_ptr<UITextInputView> m_InputView; // the text view when multi-line, else the field
    std::shared_ptr<UIView> m_EditView; // the text view when multi-line, else the field's toolbar
    KeyboardParams m_CachedParams;
    std::u16string m_InitialText;
    std::vector<int64_t> m_Observers;
    bool m_Multiline = false;
    bool m_InputHidden = false;
    bool m_Active = false;
    int32_t m_Status = kKeyboardEditing;
    int32_t m_CharacterLimit = 0;
    bool m_Rotating = false;
};

// The emoji rule of the edit filter: the text, split into composed character sequences, holds
// a surrogate pair in U+1D000..U+1F9FF, a keycap sequence (second unit U+20E3) or a sequence
// starting with one of the symbol code points the keyboard counts as emoji.
bool KeyboardTextHasEmoji(const std::u16string& text);
// The longest prefix of at most `units` units that ends at a composed-sequence boundary.
size_t KeyboardSequencePrefix(const std::u16string& text, size_t units);

// The flat interface the engine's on-screen keyboard calls: PlatformDependent/dOvivuZivove/ShellInterface.h.
