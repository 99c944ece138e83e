#pragma once
// ScriptShellServices: what the script API's iOS members ask of the application shell: the
// one on-screen keyboard controller, the received local notifications and the push token.
// The shell installs its implementation at start-up; until then the installed object is the
// "none" form: no keyboard (inactive, status cancelled, empty text and selection), nothing to
// release and no token. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

class ScriptShellServices
{
public:
    // The keyboard controller's status numbers.
    enum KeyboardStatus : int32_t
    {
        kKeyboardVisible = 0,
        kKeyboardDone = 1,
        kKeyboardCanceled = 2,
        kKeyboardLostFocus = 3,
    };

    virtual ~ScriptShellServices() = default;

    // ---- the on-screen keyboard (one controller shared by every keyboard object)
    // Configures the controller for a request; texts are UTF-8 and never null.
    virtual void ShowKeyboardWithParams(int32_t /*keyboardType*/, bool /*autocorrection*/, bool /*multiline*/, bool /*secure*/,
        bool /*alert*/, const char* /*text*/, const char* /*placeholder*/, int32_t /*characterLimit*/)
    {
    }
    // Shows the keyboard on the shell's next frame.
    virtual void RequestKeyboardShow() {}
    // Shows the configured keyboard again, or hides it, now.
    virtual void ShowKeyboard() {}
    virtual void HideKeyboard() {}
    virtual bool IsKeyboardActive() { return false; }
    virtual int32_t GetKeyboardStatus() { return kKeyboardCanceled; }
    virtual void SetKeyboardInputHidden(bool /*hidden*/) {}
    virtual std::string GetKeyboardText() { return std::string(); }
    virtual void SetKeyboardText(const char* /*text*/) {}
    virtual void SetKeyboardCharacterLimit(int32_t /*limit*/) {}
    // (start, length) in UTF-16 units.
    virtual void GetKeyboardSelection(int32_t& start, int32_t& length)
    {
        start = 0;
        length = 0;
    }
    virtual void SetKeyboardSelection(int32_t /*start*/, int32_t /*length*/) {}

    // ---- notifications
    // Releases the notification a holder of the shell keeps (never called with null).
    virtual void ReleaseLocalNotification(void* /*holder*/) {}
    virtual void ReleaseRemoteNotification(void* /*holder*/) {}
    // False until the platform delivered a push token; then its bytes.
    virtual bool GetDeviceToken(std::vector<uint8_t>& /*token*/) { return false; }
};

// The installed services, or the "none" form.
ScriptShellServices& GetScriptShellServices();
// Installs services (null: the "none" form again); returns what was installed before.
ScriptShellServices* SetScriptShellServices(ScriptShellServices* services);
