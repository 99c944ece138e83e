#include "Classes/UI/Keyboard.h"
#include <algorithm>
#include <any>
#include <unicode/ubrk.h>
#include "Classes/KelvoAppController.h"
#include "Platform/iOS/Foundation/NSLog.h"
#include "Platform/iOS/Foundation/NSNotificationCenter.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/Host/HostRunLoop.h"
#include "PlatformDependent/dOvivuZivove/DeviceSettings.h"
#include "PlatformDependent/dOvivuZivove/TouchInput.h"
#include "Runtime/Memory/MemoryManager.h"

namespace KeyboardDetail
{
constexpr const char* kSourceFile = "Classes/UI/Keyboard.cpp";
constexpr double kHideDelay = 0.05;
// Room the field's toolbar keeps for its Done and Cancel buttons.
constexpr double kToolbarButtonsWidth = 174;
constexpr double kFieldToolbarHeight = 40;

KeyboardDelegate* g_Instance = nullptr; // never destroyed while the application runs
bool g_RequestedInputHidden = false;
bool g_InputHiddenChanged = false;

// A report to the platform's assertion handler that leaves the process running: the caller
// keeps going with what it has.
void ReportAssertion(int line, const char* text)
{
    NSLog("*** Assertion failure in %s:%d: %s", kSourceFile, line, text);
}

struct CodePointRange
{
    char16_t first, last;
};

// Symbols the system keyboard offers among its emoji.
constexpr CodePointRange kEmojiSymbols[] = {{0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049},
    {0x2122, 0x2122}, {0x2139, 0x2139}, {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x231A, 0x231B}, {0x2328, 0x2328},
    {0x23CF, 0x23CF}, {0x23E9, 0x23F3}, {0x23F8, 0x23FA}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0},
    {0x25FB, 0x25FE}, {0x2600, 0x2604}, {0x260E, 0x260E}, {0x2611, 0x2611}, {0x2614, 0x2615}, {0x2618, 0x2618},
    {0x261D, 0x261D}, {0x2620, 0x2620}, {0x2622, 0x2623}, {0x2626, 0x2626}, {0x262A, 0x262A}, {0x262E, 0x262F},
    {0x2638, 0x263A}, {0x2648, 0x2653}, {0x2660, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668},
    {0x267B, 0x267B}, {0x267F, 0x267F}, {0x2692, 0x2694}, {0x2696, 0x2697}, {0x2699, 0x2699}, {0x269B, 0x269C},
    {0x26A0, 0x26A1}, {0x26AA, 0x26AB}, {0x26B0, 0x26B1}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26C8, 0x26C8},
    {0x26CE, 0x26CF}, {0x26D1, 0x26D1}, {0x26D3, 0x26D4}, {0x26E9, 0x26EA}, {0x26F0, 0x26F5}, {0x26F7, 0x26FA},
    {0x26FD, 0x26FD}, {0x2702, 0x2702}, {0x2705, 0x2705}, {0x2708, 0x270D}, {0x270F, 0x270F}, {0x2712, 0x2712},
    {0x2714, 0x2714}, {0x2716, 0x2716}, {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2728, 0x2728}, {0x2733, 0x2734},
    {0x2744, 0x2744}, {0x2747, 0x2747}, {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757},
    {0x2763, 0x2764}, {0x2795, 0x2797}, {0x27A1, 0x27A1}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2934, 0x2935},
    {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D},
    {0x3297, 0x3297}, {0x3299, 0x3299}};

bool IsEmojiSymbol(char16_t unit)
{
    return std::any_of(std::begin(kEmojiSymbols), std::end(kEmojiSymbols),
        [unit](const CodePointRange& r) { return unit >= r.first && unit <= r.last; });
}

bool IsEmojiSequence(const char16_t* units, size_t count)
{
    if (count == 0)
        return false;
    const char16_t first = units[0];
    if (count >= 2 && first >= 0xD800 && first <= 0xDBFF && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
    {
        const uint32_t codePoint = 0x10000u + ((static_cast<uint32_t>(first) - 0xD800u) << 10) + (units[1] - 0xDC00u);
        if (codePoint >= 0x1D000 && codePoint <= 0x1F9FF)
            return true;
    }
    if (count >= 2 && units[1] == 0x20E3)
        return true;
    return IsEmojiSymbol(first);
}

// The composed-sequence boundaries of the text, 0 and its length included.
std::vector<size_t> SequenceBoundaries(const std::u16string& text)
{
    std::vector<size_t> boundaries{0};
    if (text.empty())
        return boundaries;
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status) || iterator == nullptr)
    {
        // Without the break rules every unit stands alone: no emoji test can then be fooled
        // by a split, it only sees less.
        for (size_t i = 1; i <= text.size(); ++i)
            boundaries.push_back(i);
        return boundaries;
    }
    for (int32_t next = ubrk_next(iterator); next != UBRK_DONE; next = ubrk_next(iterator))
        boundaries.push_back(static_cast<size_t>(next));
    ubrk_close(iterator);
    return boundaries;
}

int64_t MapKeyboardType(int32_t type)
{
    // Type 8 (a pad the platform does not offer) opens the default keyboard.
    if (type < 0 || type > 10 || type == 8)
        return 0;
    return type;
}

std::u16string Utf16Of(const char* utf8)
{
    NSStringRef string = NSString::stringWithUTF8String(utf8);
    return string != nullptr ? string->characters() : std::u16string();
}

UIView* MainEngineView()
{
    KelvoAppController* app = GetAppController();
    return app != nullptr ? app->kelvoView().get() : nullptr;
}
}

bool KeyboardTextHasEmoji(const std::u16string& text)
{
    const std::vector<size_t> boundaries = KeyboardDetail::SequenceBoundaries(text);
    for (size_t i = 1; i < boundaries.size(); ++i)
    {
        if (KeyboardDetail::IsEmojiSequence(text.data() + boundaries[i - 1], boundaries[i] - boundaries[i - 1]))
            return true;
    }
    return false;
}

size_t KeyboardSequencePrefix(const std::u16string& text, size_t units)
{
    size_t prefix = 0;
    for (size_t boundary : KeyboardDetail::SequenceBoundaries(text))
    {
        if (boundary > units)
            break;
        prefix = boundary;
    }
    return prefix;
}

void KeyboardDelegate::Initialize()
{
    if (KeyboardDetail::g_Instance != nullptr)
    {
        KeyboardDetail::ReportAssertion(__LINE__, "[KeyboardDelegate Initialize] called after creating keyboard");
        return;
    }
    KeyboardDetail::g_Instance = KELVO_NEW(KeyboardDelegate, kMemPermanent)();
}

KeyboardDelegate& KeyboardDelegate::Instance()
{
    if (KeyboardDetail::g_Instance == nullptr)
        KeyboardDetail::g_Instance = KELVO_NEW(KeyboardDelegate, kMemPermanent)();
    return *KeyboardDetail::g_Instance;
}

KeyboardDelegate* KeyboardDelegate::Existing()
{
    return KeyboardDetail::g_Instance;
}

void KeyboardDelegate::StartReorientation()
{
    if (KeyboardDelegate* keyboard = Existing(); keyboard != nullptr && keyboard->m_Active)
        keyboard->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    if (KeyboardDelegate* keyboard = Existing())
        keyboard->m_Rotating = false;
}

void KeyboardDelegate::DestroyForTests()
{
    KELVO_DELETE(KeyboardDetail::g_Instance, kMemPermanent);
    KeyboardDetail::g_RequestedInputHidden = false;
    KeyboardDetail::g_InputHiddenChanged = false;
}

KeyboardDelegate::KeyboardDelegate()
{
    if (KeyboardDetail::g_Instance != nullptr)
        KeyboardDetail::ReportAssertion(__LINE__, "You can have only one instance of KeyboardDelegate");
    m_TextView = std::make_shared<UITextView>(CGRect{0, 840, 480, 30});
    m_TextView->fontSize = 18;
    m_TextView->hidden = true;
    m_TextView->delegate = this;

    m_TextField = std::make_shared<UITextField>(CGRect{0, 0, 120, 30});
    m_TextField->borderStyle = UITextBorderStyleRoundedRect;
    m_TextField->fontSize = 20;
    m_TextField->clearButtonMode = UITextFieldViewModeWhileEditing;
    m_TextField->delegate = this;

    m_WidthConstraint = std::make_shared<NSLayoutConstraint>();
    m_WidthConstraint->firstItem = m_TextField.get();
    m_WidthConstraint->firstAttribute = NSLayoutAttributeWidth;
    m_WidthConstraint->relation = NSLayoutRelationEqual;
    m_WidthConstraint->multiplier = 1;
    m_WidthConstraint->constant = m_TextField->frame().width;
    m_TextField->addConstraint(m_WidthConstraint);

    m_ViewToolbar = createToolbarWithView(nullptr);
    m_FieldToolbar = createToolbarWithView(m_TextField);

    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    m_Observers.push_back(center.addObserver(UIKeyboardWillShowNotification, [this](const NSNotification& n) { keyboardWillShow(n); }));
    m_Observers.push_back(center.addObserver(UIKeyboardDidShowNotification, [this](const NSNotification& n) { keyboardDidShow(n); }));
    m_Observers.push_back(center.addObserver(UIKeyboardWillHideNotification, [this](const NSNotification& n) { keyboardWillHide(n); }));
    m_Observers.push_back(
        center.addObserver(UIKeyboardDidChangeFrameNotification, [this](const NSNotification& n) { keyboardDidChangeFrame(n); }));
    m_Observers.push_back(center.addObserver(UITextFieldTextDidEndEditingNotification, [this](const NSNotification& n) {
        if (n.object == m_TextField.get())
            textInputDone();
    }));
}

KeyboardDelegate::~KeyboardDelegate()
{
    for (int64_t token : m_Observers)
        NSNotificationCenter::defaultCenter().removeObserver(token);
    IOSHost::RunLoop::main().cancelPreviousPerformRequests(this);
    for (const CreateToolbarResult* bar : {&m_ViewToolbar, &m_FieldToolbar})
        SetViewTouchHandling(bar->toolbar, -1);
    if (m_EditView != nullptr)
        m_EditView->removeFromSuperview();
    if (m_InputView != nullptr)
        m_InputView->resignFirstResponder();
}

CreateToolbarResult KeyboardDelegate::createToolbarWithView(const std::shared_ptr<UIView>& view)
{
    CreateToolbarResult result;
    result.toolbar = std::make_shared<UIToolbar>(CGRect{0, 840, 320, 40});
    result.toolbar->hidden = false;
    // Touches on the toolbar are the keyboard's, never the game's.
    SetViewTouchHandling(result.toolbar, kViewTouchesIgnored);
    if (view != nullptr)
    {
        result.items.push_back(UIBarButtonItem::initWithCustomView(view));
        result.toolbar->addSubview(view);
    }
    result.items.push_back(UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemDone, "textInputDone:",
        [this](UIBarButtonItem*) { textInputDone(); }));
    result.items.push_back(UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemCancel, "textInputCancel:",
        [this](UIBarButtonItem*) { textInputCancel(); }));
    result.toolbar->items = result.items;
    return result;
}

void KeyboardDelegate::setTextInputTraits(UITextInputView& input, const KeyboardParams& params, int64_t capitalization)
{
    input.keyboardType = params.keyboardType;
    input.autocorrectionType = params.autocorrectionType;
    input.keyboardAppearance = params.appearance;
    input.autocapitalizationType = capitalization;
    // The platform applies a secure-entry change only when it sees the flag flip.
    input.setSecureTextEntry(!params.secure);
    input.setSecureTextEntry(params.secure);
}

void KeyboardDelegate::setKeyboardParams(const KeyboardParams& params)
{
    if (m_EditView != nullptr && !m_EditView->hidden)
    {
        IOSHost::RunLoop::main().cancelPreviousPerformRequests(this);
        const KeyboardParams& cached = m_CachedParams;
        // Another kind of keyboard: the system keyboard must be rebuilt, so it goes at once.
        if (params.multiline != cached.multiline || params.secure != cached.secure || params.keyboardType != cached.keyboardType ||
            params.autocorrectionType != cached.autocorrectionType || params.appearance != cached.appearance)
            hideUIDelayed();
    }
    m_CachedParams = params;
    if (m_Active)
        hide();
    m_InitialText = KeyboardDetail::Utf16Of(params.text.c_str());
    m_CharacterLimit = params.characterLimit;
    m_Multiline = params.multiline;
    const int64_t type = params.keyboardType;
    const bool noCapitals = type == UIKeyboardTypeURL || type == UIKeyboardTypeEmailAddress || type == UIKeyboardTypeWebSearch;
    const int64_t capitalization = noCapitals ? UITextAutocapitalizationTypeNone : UITextAutocapitalizationTypeSentences;
    UITextInputView& input = m_Multiline ? static_cast<UITextInputView&>(*m_TextView) : *m_TextField;
    input.setUnits(m_InitialText);
    setTextInputTraits(input, params, capitalization);
    if (!m_Multiline)
        m_TextField->placeholder = NSString::stringWithUTF8String(params.placeholder);
    input.setSelectedTextRange(input.textRangeFromPosition(input.endOfDocument(), input.endOfDocument()));
    m_InputView = m_Multiline ? std::static_pointer_cast<UITextInputView>(m_TextView) : std::static_pointer_cast<UITextInputView>(m_TextField);
    m_EditView = m_Multiline ? std::static_pointer_cast<UIView>(m_TextView) : std::static_pointer_cast<UIView>(m_FieldToolbar.toolbar);
    shouldHideInput(KeyboardDetail::g_RequestedInputHidden);
    m_Status = kKeyboardEditing;
    m_Active = true;
}

void KeyboardDelegate::showUI()
{
    IOSHost::RunLoop::main().cancelPreviousPerformRequests(this);
    if (m_InputView == nullptr || m_InputView->isFirstResponder())
        return;
    m_EditView->hidden = true;
    if (UIView* mainView = KeyboardDetail::MainEngineView())
        mainView->addSubview(m_EditView);
    m_InputView->becomeFirstResponder();
}

void KeyboardDelegate::hideUI()
{
    IOSHost::RunLoop::main().cancelPreviousPerformRequests(this);
    IOSHost::RunLoop::main().performAfterDelay(this, KeyboardDetail::kHideDelay, [this] { hideUIDelayed(); });
}

void KeyboardDelegate::hideUIDelayed()
{
    if (m_InputView != nullptr)
        m_InputView->resignFirstResponder();
    if (m_EditView != nullptr)
    {
        m_EditView->removeFromSuperview();
        m_EditView->hidden = true;
    }
}

void KeyboardDelegate::systemHideKeyboard()
{
    if (m_Rotating)
        return;
    m_Active = m_EditView != nullptr && UIResponder::firstResponder() == m_EditView.get();
    if (m_EditView != nullptr)
        m_EditView->hidden = true;
}

void KeyboardDelegate::updateInputHidden()
{
    if (KeyboardDetail::g_InputHiddenChanged)
    {
        shouldHideInput(KeyboardDetail::g_RequestedInputHidden);
        KeyboardDetail::g_InputHiddenChanged = false;
    }
    m_TextField->returnKeyType = m_InputHidden ? UIReturnKeyDone : UIReturnKeyDefault;
    if (m_EditView != nullptr)
        m_EditView->hidden = m_InputHidden;
    if (m_InputView != nullptr)
        m_InputView->hidden = m_InputHidden;
}

void KeyboardDelegate::shouldHideInput(bool hide)
{
    // The number and phone pads have no return key to end an edit with: their input stays.
    switch (m_CachedParams.keyboardType)
    {
        case 0: case 1: case 2: case 3: case 7: case 9: case 10: m_InputHidden = hide; break;
        default: m_InputHidden = false; break;
    }
}

void KeyboardDelegate::positionInput(const CGRect& keyboardRect, double, double y)
{
    UIView* mainView = KeyboardDetail::MainEngineView();
    UIEdgeInsets insets;
    if (IOSHost::SystemAtLeast("11.0") && mainView != nullptr)
        insets = mainView->safeAreaInsets();
    if (m_Multiline)
    {
        const double height = GetScreenDpi() > 300.0f ? 75 : 100;
        m_EditView->setFrame(CGRect{insets.left, y - height, keyboardRect.width - insets.left - insets.right, height});
    }
    else
    {
        m_EditView->setFrame(CGRect{0, y - KeyboardDetail::kFieldToolbarHeight, keyboardRect.width, KeyboardDetail::kFieldToolbarHeight});
        m_TextField->removeConstraint(m_WidthConstraint.get());
        CGRect field = m_TextField->frame();
        field.width = keyboardRect.width - insets.left - insets.right - KeyboardDetail::kToolbarButtonsWidth;
        m_TextField->setFrame(field);
        m_WidthConstraint->constant = field.width;
        m_TextField->addConstraint(m_WidthConstraint);
    }
    updateInputHidden();
}

bool KeyboardDelegate::keyboardFrameInMainView(const NSNotification& notification, CGRect& frame, UIView*& mainView) const
{
    mainView = KeyboardDetail::MainEngineView();
    auto found = notification.userInfo.find(UIKeyboardFrameEndUserInfoKey);
    if (mainView == nullptr || found == notification.userInfo.end())
        return false;
    const CGRect* endFrame = std::any_cast<CGRect>(&found->second);
    if (endFrame == nullptr)
        return false;
    frame = mainView->convertRectFromWindow(*endFrame);
    return true;
}

void KeyboardDelegate::keyboardWillShow(const NSNotification& notification)
{
    if (notification.userInfo.empty() || m_InputView == nullptr)
        return;
    CGRect frame;
    UIView* mainView = nullptr;
    if (!keyboardFrameInMainView(notification, frame, mainView))
        return;
    const double y = mainView->frame().height - frame.height;
    positionInput(CGRect{frame.x, y, frame.width, frame.height}, frame.x, y);
}

void KeyboardDelegate::keyboardDidChangeFrame(const NSNotification& notification)
{
    m_Active = true;
    CGRect frame;
    UIView* mainView = nullptr;
    if (m_InputView == nullptr || !keyboardFrameInMainView(notification, frame, mainView))
        return;
    // The keyboard went off screen.
    if (frame.y >= mainView->bounds().height)
    {
        systemHideKeyboard();
        return;
    }
    const double y = mainView->frame().height - frame.height;
    positionInput(CGRect{frame.x, y, frame.width, frame.height}, frame.x, y);
}

NSStringRef KeyboardDelegate::getText() const
{
    if (m_Status == kKeyboardCancelled)
        return NSString::stringWithCharacters(m_InitialText);
    return m_Multiline ? m_TextView->text() : m_TextField->text();
}

void KeyboardDelegate::setText(const char* utf8)
{
    UITextInputView& input = m_Multiline ? static_cast<UITextInputView&>(*m_TextView) : *m_TextField;
    input.setText(NSString::stringWithUTF8String(utf8));
}

NSRange KeyboardDelegate::querySelection() const
{
    const UITextInputView& input = m_Multiline ? static_cast<const UITextInputView&>(*m_TextView) : *m_TextField;
    const UITextRange& selection = input.selectedTextRange();
    return NSRange{input.offsetFromPosition(input.beginningOfDocument(), selection.start),
        input.offsetFromPosition(selection.start, selection.end)};
}

void KeyboardDelegate::assignSelection(NSRange range)
{
    UITextInputView& input = m_Multiline ? static_cast<UITextInputView&>(*m_TextView) : *m_TextField;
    const UITextPosition start = input.positionFromPosition(input.beginningOfDocument(), range.location);
    const UITextPosition end = input.positionFromPosition(start, range.length);
    input.setSelectedTextRange(input.textRangeFromPosition(start, end));
}

bool KeyboardDelegate::textFieldShouldReturn(UITextField&)
{
    textInputDone();
    return true;
}

bool KeyboardDelegate::textViewShouldBeginEditing(UITextView& view)
{
    view.inputAccessoryView = m_ViewToolbar.toolbar;
    return true;
}

bool KeyboardDelegate::textFieldShouldChangeCharacters(UITextField& field, NSRange range, const std::u16string& replacement)
{
    return filterEdit(field, range, replacement);
}

bool KeyboardDelegate::textViewShouldChangeText(UITextView& view, NSRange range, const std::u16string& replacement)
{
    return filterEdit(view, range, replacement);
}

bool KeyboardDelegate::filterEdit(UITextInputView& input, NSRange range, const std::u16string& replacement)
{
    const int64_t length = static_cast<int64_t>(input.Units().size());
    if (range.location < 0 || range.length < 0 || range.location > length || range.length > length - range.location)
        return false;
    if (!currentTextShouldChange(input, range, replacement))
        return false;
    return !KeyboardTextHasEmoji(replacement);
}

bool KeyboardDelegate::currentTextShouldChange(UITextInputView& input, NSRange range, const std::u16string& replacement)
{
    const int64_t length = static_cast<int64_t>(input.Units().size());
    const int64_t newLength = length + static_cast<int64_t>(replacement.size()) - range.length;
    if (m_CharacterLimit == 0 || newLength <= m_CharacterLimit || newLength < length)
        return true;
    const int64_t room = static_cast<int64_t>(m_CharacterLimit) - (length - range.length);
    if (room <= 0)
        return false;
    // Only whole characters fit, and what fits passes the emoji rule like any typed text.
    const std::u16string cut = replacement.substr(0, KeyboardSequencePrefix(replacement, static_cast<size_t>(room)));
    if (cut.empty() || KeyboardTextHasEmoji(cut))
        return false;
    std::u16string text = input.Units();
    text.replace(static_cast<size_t>(range.location), static_cast<size_t>(range.length), cut);
    input.setUnits(std::move(text));
    const UITextPosition caret = input.positionFromPosition(input.beginningOfDocument(), range.location + static_cast<int64_t>(cut.size()));
    input.setSelectedTextRange(input.textRangeFromPosition(caret, caret));
    return false;
}

void KeyboardDelegate::textInputDone()
{
    if (m_Status == kKeyboardEditing)
        m_Status = kKeyboardDone;
    hide();
}

void KeyboardDelegate::textInputCancel()
{
    m_Status = kKeyboardCancelled;
    hide();
}

void KeyboardDelegate::textInputLostFocus()
{
    if (m_Status == kKeyboardEditing)
        m_Status = kKeyboardLostFocus;
    hide();
}

void KeyboardShowWithParams(int32_t keyboardType, int32_t autocorrection, int32_t multiline, int32_t secure, int32_t alert,
    const char* text, const char* placeholder, int32_t characterLimit)
{
    KeyboardParams params;
    params.text = text != nullptr ? text : "";
    params.placeholder = placeholder != nullptr ? placeholder : "";
    params.keyboardType = KeyboardDetail::MapKeyboardType(keyboardType);
    // Autocorrection off is the platform's 1 (no); on, and anything unclear, its default.
    params.autocorrectionType = autocorrection == 0 ? 1 : 0;
    params.appearance = alert == 1 ? 1 : 0;
    params.multiline = multiline == 1;
    params.secure = secure == 1;
    params.characterLimit = characterLimit;
    KeyboardDelegate::Instance().setKeyboardParams(params);
}

void KeyboardShow()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->show();
}

void KeyboardHide()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->textInputLostFocus();
}

void KeyboardSetText(const char* text)
{
    KeyboardDelegate::Instance().setText(text);
}

NSStringRef KeyboardGetText()
{
    return KeyboardDelegate::Instance().getText();
}

bool KeyboardIsActive()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->active();
}

int32_t KeyboardGetStatus()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr ? keyboard->status() : kKeyboardCancelled;
}

void KeyboardSetInputHidden(bool hidden)
{
    KeyboardDetail::g_RequestedInputHidden = hidden;
    KeyboardDetail::g_InputHiddenChanged = true;
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing(); keyboard != nullptr && keyboard->active())
        keyboard->updateInputHidden();
}

void KeyboardSetCharacterLimit(int32_t limit)
{
    KeyboardDelegate::Instance().setCharacterLimit(limit);
}

void KeyboardGetSelection(int32_t& start, int32_t& length)
{
    start = length = 0;
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
    {
        const NSRange range = keyboard->querySelection();
        start = static_cast<int32_t>(range.location);
        length = static_cast<int32_t>(range.length);
    }
}

void KeyboardSetSelection(int32_t start, int32_t length)
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->assignSelection(NSRange{start, length});
}
