#include "Platform/iOS/AudioToolbox/AudioServices.h"
#include <mutex>

namespace AudioServicesDetail
{
std::mutex g_Mutex;
std::vector<SystemSoundID> g_Played;
}

void AudioServicesPlaySystemSound(SystemSoundID sound)
{
    std::lock_guard<std::mutex> lock(AudioServicesDetail::g_Mutex);
    AudioServicesDetail::g_Played.push_back(sound);
}

namespace IOSHost
{
std::vector<SystemSoundID> PlayedSystemSounds()
{
    std::lock_guard<std::mutex> lock(AudioServicesDetail::g_Mutex);
    return AudioServicesDetail::g_Played;
}

void ClearPlayedSystemSounds()
{
    std::lock_guard<std::mutex> lock(AudioServicesDetail::g_Mutex);
    AudioServicesDetail::g_Played.clear();
}
}
