#include "Runtime/GfxDevice/GfxDevice.h"

namespace GfxDeviceFile
{
GfxDevice* g_Device = nullptr; // owned by whoever installed it
}

GfxDevice::~GfxDevice() = default;

bool GfxDevice::IsValidState()
{
    return true;
}

bool GfxDevice::HandleInvalidState()
{
    return true;
}

void GfxDevice::BeginFrame()
{
    m_InsideFrame = true;
}

void GfxDevice::EndFrame()
{
    m_InsideFrame = false;
}

void GfxDevice::FinishFrameCommands(int32_t)
{
}

void GfxDevice::PresentFrame(int32_t)
{
}

int32_t GfxDevice::GetPresentTiming()
{
    return kPresentAfterDraw;
}

void GfxDevice::ResetFrameStats()
{
}

void GfxDevice::SetActiveDisplay(uint32_t display)
{
    m_ActiveDisplay = display;
}

void GfxDevice::SetStereoTarget(int32_t eye)
{
    m_StereoEye = eye;
}

void GfxDevice::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
}

bool GfxDevice::GetSRGBWrite()
{
    return m_SRGBWrite;
}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    m_InvertProjection = enable;
}

void GfxDevice::BeforePluginEvent()
{
}

void GfxDevice::AfterPluginEvent()
{
}

GfxDevice* GetGfxDevicePtr()
{
    return GfxDeviceFile::g_Device;
}

GfxDevice* SetGfxDevice(GfxDevice* device)
{
    GfxDevice* previous = GfxDeviceFile::g_Device;
    GfxDeviceFile::g_Device = device;
    return previous;
}
