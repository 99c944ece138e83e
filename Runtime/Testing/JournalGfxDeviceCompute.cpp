// JournalGfxDevice: the compute operations, recorded.
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include "Runtime/GfxDevice/ComputeKernelRecords.h"
#include "Runtime/Testing/JournalGfxDevice.h"

namespace KelvoTesting
{
namespace JournalSecondGroupDetail
{
// " <value>" for each value (JournalGfxDevice.cpp).
std::string Numbers(std::initializer_list<int64_t> values);
}

ComputeProgramHandle JournalGfxDevice::CreateComputeProgram(const uint8_t* code, uint64_t codeSize, const char* name)
{
    // Without code there is no program, as on the real devices.
    if (code == nullptr)
        return nullptr;
    Record(std::string("CreateComputeProgram ") + (name != nullptr ? name : "") + " " + std::to_string(codeSize));
    if (computeProgramsFail)
        return nullptr;
    m_ComputePrograms.push_back(std::make_unique<int32_t>(int32_t(m_ComputePrograms.size())));
    return reinterpret_cast<ComputeProgramHandle>(m_ComputePrograms.back().get());
}

void JournalGfxDevice::DestroyComputeProgram(ComputeProgramHandle& program)
{
    auto it = std::find_if(m_ComputePrograms.begin(), m_ComputePrograms.end(), [&](const std::unique_ptr<int32_t>& cell) {
        return reinterpret_cast<ComputeProgramHandle>(cell.get()) == program;
    });
    if (it == m_ComputePrograms.end())
        return;
    Record("DestroyComputeProgram");
    m_ComputePrograms.erase(it);
    program = nullptr;
}

void JournalGfxDevice::ReflectComputeProgram(ComputeProgramHandle*, ComputeProgramReflection* reflection, void*, void*,
    bool)
{
    if (reflectCompute && reflection != nullptr)
        reflectCompute(*reflection);
}

void JournalGfxDevice::CreateComputeConstantBuffers(int32_t count, const int32_t* sizes, ConstantBufferHandle* outHandles)
{
    std::string line = "CreateComputeConstantBuffers";
    for (int32_t i = 0; i < count; ++i)
    {
        line += " " + std::to_string(sizes[i]);
        outHandles[i] = reinterpret_cast<ConstantBufferHandle>(uintptr_t(i + 1) * 16);
    }
    Record(line);
}

void JournalGfxDevice::DestroyComputeConstantBuffers(int32_t count, ConstantBufferHandle*)
{
    Record("DestroyComputeConstantBuffers " + std::to_string(count));
}

void JournalGfxDevice::SetComputeUniform(const void* uniformArguments)
{
    const ComputeUniformArgs& args = *static_cast<const ComputeUniformArgs*>(uniformArguments);
    Record("SetComputeUniform" + JournalSecondGroupDetail::Numbers({args.location, args.byteSize}));
}

void JournalGfxDevice::UpdateComputeConstantBuffers(int32_t count, ConstantBufferHandle*, uint32_t dirtyMask,
    uint64_t dataSize, const uint8_t* data, const int32_t*, const int32_t*, const int32_t*)
{
    Record("UpdateComputeConstantBuffers" + JournalSecondGroupDetail::Numbers({count, dirtyMask, int64_t(dataSize)}));
    m_ComputeConstantData.assign(data, data + dataSize);
}

void JournalGfxDevice::UpdateComputeResources(const ComputeResourceBindings& resources)
{
    Record("UpdateComputeResources"
        + JournalSecondGroupDetail::Numbers({int64_t(resources.textures.size()), int64_t(resources.buffers.size()),
            int64_t(resources.randomWrites.size())}));
    m_ComputeResources = std::make_shared<ComputeResourceBindings>(resources);
}

const ComputeResourceBindings& JournalGfxDevice::LastComputeResources() const
{
    static const ComputeResourceBindings kNone;
    return m_ComputeResources != nullptr ? *m_ComputeResources : kNone;
}

void JournalGfxDevice::SetComputeProgram(ComputeProgramHandle)
{
    Record("SetComputeProgram");
}

void JournalGfxDevice::SetConstantBufferSizes(const uint64_t* ids, const int32_t* sizePairs, int32_t count)
{
    if (count <= 0)
        return;
    std::string line = "SetConstantBufferSizes";
    for (int32_t i = 0; i < count; ++i)
        line += " " + std::to_string(ids[i]) + " " + std::to_string(sizePairs[2 * i + 1]);
    Record(line);
}

void JournalGfxDevice::DispatchComputeProgram(ComputeProgramHandle*, uint32_t x, uint32_t y, uint32_t z)
{
    Record("DispatchComputeProgram" + JournalSecondGroupDetail::Numbers({x, y, z}));
}

void JournalGfxDevice::DispatchComputeProgramIndirect(ComputeProgramHandle*, ComputeBufferID args, uint32_t argsOffset)
{
    Record("DispatchComputeProgramIndirect" + JournalSecondGroupDetail::Numbers({args, argsOffset}));
}

void JournalGfxDevice::SetComputeBufferCounterValue(GfxBuffer*, uint32_t value)
{
    Record("SetComputeBufferCounterValue " + std::to_string(value));
}

void JournalGfxDevice::CopyComputeBufferCount(GfxBuffer*, GfxBuffer*, uint32_t destinationOffset)
{
    Record("CopyComputeBufferCount " + std::to_string(destinationOffset));
}
}
