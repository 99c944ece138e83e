#include "Runtime/Shaders/GpuProgram.h"

#include <algorithm>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

const char* const kUnrecognisedProgramTypeMessage =
    "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset "
    "from an old Kelvo version.";

GpuProgram::GpuProgram()
{
    std::fill(std::begin(vertexInputBindings), std::end(vertexInputBindings), -1);
}

GpuProgram::~GpuProgram() = default;

GpuProgramCreationParams::GpuProgramCreationParams()
{
    std::fill(std::begin(vertexInputBindings), std::end(vertexInputBindings), -1);
}

GpuProgramCreationParams::~GpuProgramCreationParams()
{
    KELVO_DELETE(parameters, kMemShader);
}

GpuProgram* GpuProgramBackend::CreateGlslProgram(const std::vector<uint8_t>&, GpuProgramCreationParams&)
{
    return nullptr;
}

GpuProgram* GpuProgramBackend::CreateMetalProgram(int32_t, const std::vector<uint8_t>&, GpuProgramCreationParams&)
{
    return nullptr;
}

namespace GpuProgramDetail
{
GpuProgramBackend s_NoBackend;
GpuProgramBackend* s_Backend = &s_NoBackend;

GraphicsDeviceType RendererOf(const GfxDevice* device)
{
    return device != nullptr ? device->GetRenderer() : kGfxRendererNull;
}

bool IsOpenGLFamily(GraphicsDeviceType renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}

bool IsSupportedGlslType(int32_t programType)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr)
        return false;
    const int32_t count = std::clamp(caps->supportedProgramTypeCount, 0, int32_t(std::size(caps->supportedProgramTypes)));
    return std::find(caps->supportedProgramTypes, caps->supportedProgramTypes + count, programType) !=
        caps->supportedProgramTypes + count;
}

bool InRange(int32_t value, int32_t first, int32_t last)
{
    return value >= first && value <= last;
}
}

GpuProgramBackend* SetGpuProgramBackend(GpuProgramBackend* backend)
{
    GpuProgramBackend* previous = GpuProgramDetail::s_Backend;
    GpuProgramDetail::s_Backend = backend != nullptr ? backend : &GpuProgramDetail::s_NoBackend;
    return previous == &GpuProgramDetail::s_NoBackend ? nullptr : previous;
}

GpuProgramBackend& GetGpuProgramBackend()
{
    return *GpuProgramDetail::s_Backend;
}

GpuProgram* CreateGpuProgram(int32_t programType, const std::vector<uint8_t>& code, GpuProgramCreationParams& creation)
{
    using namespace GpuProgramDetail;
    const GraphicsDeviceType renderer = RendererOf(GetRealGfxDevicePtr());
    if (InRange(programType, kGpuProgramGLSLFirst, kGpuProgramGLSLLast))
    {
        if (!IsOpenGLFamily(renderer) || !IsSupportedGlslType(programType))
            return nullptr;
        return GetGpuProgramBackend().CreateGlslProgram(code, creation);
    }
    if (InRange(programType, 15, 22))
        return nullptr;
    if (programType == kGpuProgramMetalVertex || programType == kGpuProgramMetalFragment)
    {
        if (renderer != kGfxRendererMetal)
            return nullptr;
        GpuProgram* program = programType == kGpuProgramMetalVertex && code.empty()
            ? new GpuProgramDummyMetal()
            : GetGpuProgramBackend().CreateMetalProgram(programType, code, creation);
        if (program == nullptr)
            return nullptr;
        program->vertexChannelMask = creation.vertexChannelMask;
        std::copy(std::begin(creation.vertexInputBindings), std::end(creation.vertexInputBindings),
            program->vertexInputBindings);
        return program;
    }
    if (programType == 25 || InRange(programType, 9, 12) || programType == 1)
        return nullptr;
    WarningString(kUnrecognisedProgramTypeMessage);
    return nullptr;
}

GpuProgramUsability CheckGpuProgramUsable(int32_t programType)
{
    using namespace GpuProgramDetail;
    const GraphicsDeviceType renderer = RendererOf(GetGfxDevicePtr());
    if (renderer == kGfxRendererNull)
        return kGpuProgramUsable;
    if (InRange(programType, kGpuProgramGLSLFirst, kGpuProgramGLSLLast))
        return IsOpenGLFamily(renderer) && IsSupportedGlslType(programType) ? kGpuProgramUsable : kGpuProgramNotUsable;
    if (InRange(programType, 15, 22))
        return kGpuProgramNotUsable;
    if (programType == kGpuProgramMetalVertex || programType == kGpuProgramMetalFragment)
        return renderer == kGfxRendererMetal ? kGpuProgramUsable : kGpuProgramNotUsable;
    if (programType == 1 || InRange(programType, 9, 14) || programType == 25)
        return kGpuProgramNotUsable;
    return kGpuProgramUsable;
}

GpuProgramParameters* CreateParameters(GpuProgramCreationParams& creation)
{
    KELVO_DELETE(creation.parameters, kMemShader);
    creation.parameters = KELVO_NEW(GpuProgramParameters, kMemShader)();
    return creation.parameters;
}
