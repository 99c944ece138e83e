#include "Runtime/Utilities/PlayMode.h"

bool IsWorldPlaying()
{
    return true;
}
