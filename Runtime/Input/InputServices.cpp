#include "Runtime/Input/InputServices.h"

#include "Runtime/Input/TimeManager.h"

namespace InputServicesDetail
{
float ActiveDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

int32_t NoScreen()
{
    return 0;
}

InputDeltaTimeFunction g_DeltaTime = &ActiveDeltaTime;
InputScreenHeightFunction g_ScreenHeight = &NoScreen;
}

InputDeltaTimeFunction SetInputDeltaTimeFunction(InputDeltaTimeFunction function)
{
    InputDeltaTimeFunction previous = InputServicesDetail::g_DeltaTime;
    InputServicesDetail::g_DeltaTime = function != nullptr ? function : &InputServicesDetail::ActiveDeltaTime;
    return previous;
}

InputScreenHeightFunction SetInputScreenHeightFunction(InputScreenHeightFunction function)
{
    InputScreenHeightFunction previous = InputServicesDetail::g_ScreenHeight;
    InputServicesDetail::g_ScreenHeight = function != nullptr ? function : &InputServicesDetail::NoScreen;
    return previous;
}

float GetInputDeltaTime()
{
    return InputServicesDetail::g_DeltaTime();
}

int32_t GetInputScreenHeight()
{
    return InputServicesDetail::g_ScreenHeight();
}
