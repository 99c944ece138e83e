#pragma once
// The host's fingers: touches the host player's input file (or a test) puts on the screen.
// Each finger number keeps one UITouch from touch-down until it lifts; a touch goes to the
// deepest visible view of the key window under its point where it began, as the platform's
// hit test sends it, with the event's full set of touches on the screen. Points are the key
// window's. Main thread only.

#include <cstdint>
#include <string>

namespace IOSHost
{
// Phase words: "began", "moved", "stationary", "ended", "cancelled"; -1 for another word.
int64_t TouchPhaseOfWord(const std::string& word);
// Puts finger `finger` down, moves it, holds it or lifts it at (x, y). A finger that is not
// down takes only "began"; any other phase for it is ignored (false), as is "began" for a
// finger already down, or when no key window is there.
bool DeliverHostTouch(int64_t phase, int64_t finger, double x, double y);
// Lifts every finger without delivering anything (tests).
void ResetHostTouches();
}
