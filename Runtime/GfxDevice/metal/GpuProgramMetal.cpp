#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Platform/iOS/Metal/MTLDevice.h"
#include "Platform/iOS/Metal/MTLLibrary.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/FloatConversion.h"

namespace GpuProgramMetalDetail
{
uint32_t ReadWord(const std::vector<uint8_t>& data, size_t offset)
{
    if (offset + 4 > data.size())
        return 0;
    return uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 | uint32_t(data[offset + 2]) << 16
        | uint32_t(data[offset + 3]) << 24;
}
}

GpuProgramMetal::GpuProgramMetal(MTLDevice& device) : m_Device(device)
{
    implementationFamily = 2;
}

GpuProgramMetal::~GpuProgramMetal()
{
    m_Functions.clear();
    m_PatchKernel.reset();
    m_PipelineCache.Clear();
}

GpuProgramMetal* GpuProgramMetal::Create(MTLDevice& device, int32_t programType, const std::vector<uint8_t>& data)
{
    using GpuProgramMetalDetail::ReadWord;
    GpuProgramMetal* program = new GpuProgramMetal(device);
    if (data.empty())
        return program;
    const bool current = ReadWord(data, 0) == kMetalProgramMagic;
    const uint32_t entryOffset = current ? ReadWord(data, 4) : 4;
    const uint32_t version = current ? ReadWord(data, 8) : 0;
    const uint32_t sourceOffset = current ? ReadWord(data, 12) : ReadWord(data, 0);
    if (data.size() <= sourceOffset || entryOffset >= data.size())
        return program;
    program->headerMagic = current ? kMetalProgramMagic : ReadWord(data, 0);
    program->entryNameOffset = entryOffset;
    program->headerVersion = version;
    program->sourceOffset = sourceOffset;
    if (current)
    {
        program->tessellationPartitionMode = ReadWord(data, 16);
        program->tessellationWinding = ReadWord(data, 20);
        program->maxTessellationFactor = ReadWord(data, 24);
        program->patchesPerThreadgroup = ReadWord(data, 28);
        program->tessellationBufferIndex = version >= 2 ? ReadWord(data, 32) : 0;
    }
    // The entry name runs to its terminator or to the end of the data, whichever comes first.
    const char* name = reinterpret_cast<const char*>(data.data() + entryOffset);
    const std::string entry(name, strnlen(name, data.size() - entryOffset));
    program->CreateFromShaderSource(programType, entry.c_str(),
        reinterpret_cast<const char*>(data.data() + sourceOffset), data.size() - sourceOffset);
    return program;
}

void GpuProgramMetal::CreateFromShaderSource(int32_t programType, const char* entryName, const char* source,
    size_t length)
{
    stage = programStage = programType == kGpuProgramMetalVertex ? kGpuProgramStageVertex : kGpuProgramStageFragment;
    m_Source.assign(source, length);
    m_EntryName = entryName;
    if (GetFunction(kMetalDefaultRemap) == nullptr)
        notSupported = true;
}

bool GpuProgramMetal::CreateFromSource(int32_t requestedStage, const char* source, size_t length, const char* entryName)
{
    stage = programStage = requestedStage == kGpuProgramStageVertex ? kGpuProgramStageVertex : kGpuProgramStageFragment;
    m_Source.assign(source, length);
    m_EntryName = entryName;
    return GetFunction(kMetalDefaultRemap) != nullptr;
}

MTLRef<MTLFunction> GpuProgramMetal::GetFunction(uint64_t remap)
{
    auto found = m_Functions.find(remap);
    if (found != m_Functions.end())
        return found->second;
    MTLRef<MTLLibrary> library = CreateMetalLibraryFromSource(m_Device, m_Source.c_str(), m_Source.size(), remap);
    if (library == nullptr)
        return nullptr;
    MTLRef<MTLFunction> function = GetEntryPointFunction(*library, m_EntryName.c_str());
    if (function == nullptr)
        return nullptr;
    m_Functions[remap] = function;
    if (programStage == kGpuProgramStageVertex && GetGraphicsCapsMetal().metalFamily3v2
        && function->patchType() != MTLPatchTypeNone)
    {
        patchType = function->patchType();
        patchControlPointCount = function->patchControlPointCount();
        if (patchesPerThreadgroup == 0)
            patchesPerThreadgroup = patchControlPointCount > 0 ? static_cast<uint32_t>(32 / patchControlPointCount) : 0;
        if (maxTessellationFactor == 0)
            maxTessellationFactor = 64;
        else if (maxTessellationFactor & 1)
            maxTessellationFactor += 1;
        if (MTLRef<MTLFunction> kernel = library->newFunctionWithName("patchKernel"))
        {
            m_PatchKernel = kernel;
            tessellationFactorStepFunction = 1;
        }
    }
    return function;
}

MTLRef<MTLLibrary> CreateMetalLibraryFromSource(MTLDevice& device, const char* source, size_t length, uint64_t remap)
{
    const std::string text(source, length);
    MTLCompileOptions options;
    options.fastMathEnabled = text.find("KELVO_DISABLE_FASTMATH") == std::string::npos;
    std::string full = text;
    if (remap != kMetalDefaultRemap)
    {
        int entries[16];
        for (int i = 0; i < 8; ++i)
        {
            entries[i] = static_cast<int>((remap >> (4 * i)) & 0xF);
            entries[8 + i] = static_cast<int>((remap >> (32 + 4 * i)) & 0xF);
        }
        char defines[160];
        std::snprintf(defines, sizeof(defines),
            "#define XLT_REMAP_I {%d,%d,%d,%d,%d,%d,%d,%d}\n#define XLT_REMAP_O {%d,%d,%d,%d,%d,%d,%d,%d}",
            entries[0], entries[1], entries[2], entries[3], entries[4], entries[5], entries[6], entries[7], entries[8],
            entries[9], entries[10], entries[11], entries[12], entries[13], entries[14], entries[15]);
        // The source is taken as a terminated text here, as the defines are joined to it.
        full = std::string(defines) + "\n" + std::string(text.c_str());
    }
    MTLError error;
    error.localizedDescription = "<unknown>";
    MTLRef<MTLLibrary> library = device.newLibraryWithSource(full, options, &error);
    if (library == nullptr)
    {
        PrintfConsole("%s\n%s\n\n", error.localizedDescription.c_str(), error.localizedFailureReason.c_str());
        PrintfConsoleLines(full.c_str(), -1);
    }
    return library;
}

MTLRef<MTLFunction> GetEntryPointFunction(MTLLibrary& library, const char* name)
{
    MTLRef<MTLFunction> function = library.newFunctionWithName(name);
    if (function == nullptr)
        PrintfConsole("Metal: Failed to get shader entry point '%s'\n", name);
    return function;
}

size_t WriteMetalParameterValues(uint8_t* destination, const float* values, size_t count, int32_t type)
{
    switch (type)
    {
        case kMetalParamFloat:
            std::memcpy(destination, values, count * 4);
            return count * 4;
        case kMetalParamBool:
            for (size_t i = 0; i < count; ++i)
                destination[i] = values[i] != 0.0f ? 1 : 0;
            return count;
        case kMetalParamHalf:
            for (size_t i = 0; i < count; ++i)
            {
                const uint16_t half = FloatToHalf(values[i]);
                std::memcpy(destination + 2 * i, &half, 2);
            }
            return count * 2;
        case kMetalParamShort:
            for (size_t i = 0; i < count; ++i)
            {
                const int32_t wide = FloatToInt32Saturated(values[i]);
                const int16_t narrow = static_cast<int16_t>(wide < INT16_MIN ? INT16_MIN : (wide > INT16_MAX ? INT16_MAX : wide));
                std::memcpy(destination + 2 * i, &narrow, 2);
            }
            return count * 2;
        default:
            for (size_t i = 0; i < count; ++i)
            {
                const int32_t value = FloatToInt32Saturated(values[i]);
                std::memcpy(destination + 4 * i, &value, 4);
            }
            return count * 4;
    }
}
