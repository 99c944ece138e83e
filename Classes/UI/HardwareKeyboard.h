#pragma once
// Hardware keys and the shared key path. The engine view publishes a fixed table of key
// commands (KelvoView keyCommands); each press or auto-repeat comes back as a command that
// becomes an engine key code. The platform reports no releases, so a key counts as released
// 0.5 s after its last press or repeat (ProcessHardwareKeys, once per frame): one key-down and
// one key-up per hold. Times are the host's wall clock (virtual in tests).
//
// ReportKeyEvent is also the game controllers' path for their buttons: the new input system's
// keyboard device hears the key first, then (unless the old input manager is off) the input
// manager's key state and the GUI event queue. Main thread only.

#include <cstdint>
#include <string_view>
#include <vector>

struct UIKeyCommand;

constexpr double kHeldKeyReleaseDelay = 0.5;

// The 126 published commands, built on first use and kept for the process's life.
const std::vector<UIKeyCommand>& HardwareKeyCommandTable();
// Codes 1..127 are the keys a command's character can name.
bool IsValidCodeForButton(int32_t code);
// One press or repeat of a command.
void HandleKeyCommand(std::u16string_view input, int64_t modifierFlags);
// Releases every key whose last press is more than kHeldKeyReleaseDelay ago, in key order.
void ProcessHardwareKeys();

// The key to the new input system's keyboard, then to ApplyKeyEvent unless the player setting
// disableOldInputManagerSupport is set.
void ReportKeyEvent(int32_t code, bool down);
// Key state in the input manager, and a GUI key-down or key-up event whose character is the
// key's one-character name (else the code) for codes 1..127; a key-down of such a code also
// goes into the frame's typed text.
void ApplyKeyEvent(int32_t code, bool down);
// The engine key code of the name; 0 for a name it does not know.
int32_t KeyCodeFromName(const char* name);

// ---- public for tests: forgets the held keys
void ResetHardwareKeysForTests();
size_t HeldHardwareKeyCount();
