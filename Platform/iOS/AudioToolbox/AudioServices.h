#pragma once
// System sounds: the host records what was played instead of playing it. Any thread.

#include <cstdint>
#include <vector>

typedef uint32_t SystemSoundID;
// kSystemSoundID_Vibrate: the vibration "sound".
constexpr SystemSoundID kSystemSoundID_Vibrate = 4095;

void AudioServicesPlaySystemSound(SystemSoundID sound);

namespace IOSHost
{
// The sounds played since the last clear, in order.
std::vector<SystemSoundID> PlayedSystemSounds();
void ClearPlayedSystemSounds();
}
