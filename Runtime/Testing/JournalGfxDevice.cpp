#include "Runtime/Testing/JournalGfxDevice.h"

#include <algorithm>

namespace KelvoTesting
{
JournalGfxDevice::JournalGfxDevice()
    : m_Previous(SetGfxDevice(this))
{
}

JournalGfxDevice::~JournalGfxDevice()
{
    if (GetGfxDevicePtr() == this)
        SetGfxDevice(m_Previous);
}

bool JournalGfxDevice::IsValidState()
{
    const bool valid = invalidStateAnswers <= 0;
    if (!valid)
        --invalidStateAnswers;
    Record(valid ? "IsValidState 1" : "IsValidState 0");
    return valid;
}

bool JournalGfxDevice::HandleInvalidState()
{
    Record(handleInvalidStateSucceeds ? "HandleInvalidState 1" : "HandleInvalidState 0");
    return handleInvalidStateSucceeds;
}

void JournalGfxDevice::BeginFrame()
{
    Record("BeginFrame");
    GfxDevice::BeginFrame();
}

void JournalGfxDevice::EndFrame()
{
    Record("EndFrame");
    GfxDevice::EndFrame();
}

void JournalGfxDevice::FinishFrameCommands(int32_t frameEndCode)
{
    Record("FinishFrameCommands " + std::to_string(frameEndCode));
}

void JournalGfxDevice::PresentFrame(int32_t display)
{
    Record("PresentFrame " + std::to_string(display));
}

int32_t JournalGfxDevice::GetPresentTiming()
{
    return presentTiming;
}

void JournalGfxDevice::ResetFrameStats()
{
    Record("ResetFrameStats");
}

void JournalGfxDevice::SetActiveDisplay(uint32_t display)
{
    Record("SetActiveDisplay " + std::to_string(display));
    GfxDevice::SetActiveDisplay(display);
}

void JournalGfxDevice::SetStereoTarget(int32_t eye)
{
    Record("SetStereoTarget " + std::to_string(eye));
    GfxDevice::SetStereoTarget(eye);
}

void JournalGfxDevice::SetSRGBWrite(bool enable)
{
    Record(enable ? "SetSRGBWrite 1" : "SetSRGBWrite 0");
    GfxDevice::SetSRGBWrite(enable);
}

bool JournalGfxDevice::GetSRGBWrite()
{
    return GfxDevice::GetSRGBWrite();
}

void JournalGfxDevice::SetInvertProjectionMatrix(bool enable)
{
    Record(enable ? "SetInvertProjectionMatrix 1" : "SetInvertProjectionMatrix 0");
    GfxDevice::SetInvertProjectionMatrix(enable);
}

void JournalGfxDevice::BeforePluginEvent()
{
    Record("BeforePluginEvent");
}

void JournalGfxDevice::AfterPluginEvent()
{
    Record("AfterPluginEvent");
}

int JournalGfxDevice::Count(const std::string& line) const
{
    return static_cast<int>(std::count(m_Journal.begin(), m_Journal.end(), line));
}

std::vector<std::string> JournalGfxDevice::LinesStartingWith(const std::string& prefix) const
{
    std::vector<std::string> lines;
    for (const std::string& line : m_Journal)
    {
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    }
    return lines;
}
}
