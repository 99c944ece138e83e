#include "Runtime/Utilities/PlayMode.h"

namespace PlayModeFile
{
bool g_WorldPlaying = true;
}

bool IsWorldPlaying()
{
    return PlayModeFile::g_WorldPlaying;
}

void SetWorldPlayingForTests(bool playing)
{
    PlayModeFile::g_WorldPlaying = playing;
}
