// Internal-call bodies of KelvoEngine.SystemInfo: the device's facts (system, family, model,
// identifier, type) and the graphics answers of the capability record. The motion-vector,
// render-texture and texture-format questions belong with the graphics settings and the
// format table and are not answered here.

#include <cstdint>
#include <string>
#include "PlatformDependent/dOvivuZivove/DeviceInfo.h"
#include "PlatformDependent/dOvivuZivove/DeviceSettings.h"
#include "Runtime/Graphics/SystemInfoGraphics.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingObjects.h"

namespace SystemInfoBindings
{
// Null stays null: script code tells "no answer" from an empty text.
ScriptingStringPtr NewStringOrNull(const char* text)
{
    return text != nullptr ? Scripting::NewString(text) : ScriptingStringPtr();
}

ScriptingStringPtr GetOperatingSystem()
{
    return NewStringOrNull(::GetOperatingSystem());
}

int32_t GetOperatingSystemFamily()
{
    return 0;
}

ScriptingStringPtr GetDeviceUniqueIdentifier()
{
    const std::string identifier = ::GetDeviceUniqueIdentifier();
    return identifier.empty() ? ScriptingStringPtr() : Scripting::NewStringWithLength(identifier.c_str(), identifier.size());
}

// The kernel's "hw.machine", read once for the process.
ScriptingStringPtr GetDeviceModel()
{
    static const char* const s_Model = ::GetDeviceModel();
    return NewStringOrNull(s_Model);
}

// Handheld.
int32_t GetDeviceType()
{
    return 1;
}

int32_t GetGraphicsDeviceType()
{
    return static_cast<int32_t>(SystemInfoGraphics::GetGraphicsDeviceType());
}

int32_t GetGraphicsUVStartsAtTop()
{
    return SystemInfoGraphics::GetGraphicsUVStartsAtTop() ? 1 : 0;
}

int32_t GetGraphicsShaderLevel()
{
    return SystemInfoGraphics::GetGraphicsShaderLevel();
}

int32_t Supports3DRenderTextures()
{
    return SystemInfoGraphics::Supports3DRenderTextures() ? 1 : 0;
}

int32_t GetCopyTextureSupport()
{
    return static_cast<int32_t>(SystemInfoGraphics::GetCopyTextureSupport());
}

int32_t SupportsComputeShaders()
{
    return SystemInfoGraphics::SupportsComputeShaders() ? 1 : 0;
}

int32_t SupportedRenderTargetCount()
{
    return SystemInfoGraphics::SupportedRenderTargetCount();
}

int32_t UsesReversedZBuffer()
{
    return SystemInfoGraphics::UsesReversedZBuffer() ? 1 : 0;
}

int32_t IsFormatSupported(int32_t format, int32_t usage)
{
    return SystemInfoGraphics::IsFormatSupported(static_cast<uint32_t>(format), static_cast<uint32_t>(usage)) ? 1 : 0;
}
}

KELVO_BINDING("KelvoEngine.SystemInfo", "GetOperatingSystem", SystemInfoBindings::GetOperatingSystem);
KELVO_BINDING("KelvoEngine.SystemInfo", "GetOperatingSystemFamily", SystemInfoBindings::GetOperatingSystemFamily);
KELVO_BINDING("KelvoEngine.SystemInfo", "GetDeviceUniqueIdentifier", SystemInfoBindings::GetDeviceUniqueIdentifier);
KELVO_BINDING("KelvoEngine.SystemInfo", "GetDeviceModel", SystemInfoBindings::GetDeviceModel);
KELVO_BINDING("KelvoEngine.SystemInfo", "GetDeviceType", SystemInfoBindings::GetDeviceType);
KELVO_BINDING("KelvoEngine.SystemInfo", "GetGraphicsDeviceType", SystemInfoBindings::GetGraphicsDeviceType);
KELVO_BINDING("KelvoEngine.SystemInfo", "GetGraphicsUVStartsAtTop", SystemInfoBindings::GetGraphicsUVStartsAtTop);
KELVO_BINDING("KelvoEngine.SystemInfo", "GetGraphicsShaderLevel", SystemInfoBindings::GetGraphicsShaderLevel);
KELVO_BINDING("KelvoEngine.SystemInfo", "Supports3DRenderTextures", SystemInfoBindings::Supports3DRenderTextures);
KELVO_BINDING("KelvoEngine.SystemInfo", "GetCopyTextureSupport", SystemInfoBindings::GetCopyTextureSupport);
KELVO_BINDING("KelvoEngine.SystemInfo", "SupportsComputeShaders", SystemInfoBindings::SupportsComputeShaders);
KELVO_BINDING("KelvoEngine.SystemInfo", "SupportedRenderTargetCount", SystemInfoBindings::SupportedRenderTargetCount);
KELVO_BINDING("KelvoEngine.SystemInfo", "UsesReversedZBuffer", SystemInfoBindings::UsesReversedZBuffer);
KELVO_BINDING("KelvoEngine.SystemInfo", "IsFormatSupported", SystemInfoBindings::IsFormatSupported);
