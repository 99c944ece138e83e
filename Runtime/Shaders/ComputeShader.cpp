#include "Runtime/Shaders/ComputeShader.h"

#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Utilities/Word.h"

namespace ComputeShaderDetail
{
bool IsOpenGLFamily(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}

bool IsESLevel(int32_t level)
{
    return level >= 1 && level <= 4;
}

bool HasCompute()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && (caps->shaderCaps & kShaderCapsCompute) != 0;
}

uint32_t FloatToUInt32Saturated(float value)
{
    if (!(value == value) || value <= 0.0f)
        return 0;
    if (value >= 4294967296.0f)
        return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

// Caps a resource list at the table size with the message naming the shader and kernel.
template<class List>
void CapList(List& list, size_t limit, const char* what, const char* shader, const char* kernel)
{
    if (list.size() <= limit)
        return;
    ErrorStringMsg("There are more %s (%d) than the maximum supported (%d) in ComputeShader '%s' kernel '%s'.", what,
        int(list.size()), int(limit), shader, kernel);
    list.resize(limit);
}

int64_t PackExtra(const ComputeShaderResource& resource)
{
    return int64_t(uint64_t(uint32_t(resource.deviceBinding)) | uint64_t(uint32_t(resource.deviceOffset)) << 32);
}

int32_t ExtraBinding(int64_t extra)
{
    return int32_t(uint32_t(uint64_t(extra)));
}

int32_t ExtraOffset(int64_t extra)
{
    return int32_t(uint32_t(uint64_t(extra) >> 32));
}

// The kernel's resource list rebuilt in the order the device reported, keeping what the
// stored entries of the same name knew.
void TakeReflected(std::vector<ComputeShaderResource>& list, const std::vector<ComputeProgramReflection::Binding>& found)
{
    std::vector<ComputeShaderResource> rebuilt;
    rebuilt.reserve(found.size());
    for (const ComputeProgramReflection::Binding& binding : found)
    {
        ComputeShaderResource entry;
        auto known = std::find_if(list.begin(), list.end(),
            [&](const ComputeShaderResource& r) { return r.name.index == binding.nameID; });
        if (known != list.end())
            entry = *known;
        entry.name.index = binding.nameID;
        entry.bindPoint = binding.binding;
        entry.deviceBinding = binding.counterBinding;
        entry.deviceOffset = binding.counterOffset;
        rebuilt.push_back(entry);
    }
    list.swap(rebuilt);
}

void GiveReflection(const std::vector<ComputeShaderResource>& list, std::vector<ComputeProgramReflection::Binding>& out)
{
    out.clear();
    for (const ComputeShaderResource& r : list)
        out.push_back({r.name.index, r.bindPoint, r.deviceBinding, r.deviceOffset});
}
}

ComputeShader::ComputeShader(MemLabelId label, CreationMode mode)
    : NamedObject(label, mode)
{
}

ComputeShader::~ComputeShader()
{
    ReleaseKernels();
    ClearRuntimeState();
}

// ---- parameters

ShaderPropertyKind ComputeShaderParam::GetKind() const
{
    if (colCount == 1)
        return kShaderPropFloat;
    return rowCount == 1 ? kShaderPropVector : kShaderPropMatrix;
}

int64_t ComputeShaderParam::GetByteSize() const
{
    if (colCount < 0 || rowCount < 0 || arraySize < 0)
        return 0;
    if (rowCount >= 2)
        return int64_t(colCount) * 16 * std::max<int64_t>(arraySize, 1);
    if (arraySize > 0)
        return int64_t(arraySize) * 16;
    return int64_t(colCount) * 4;
}

// ---- variants and kernels

ComputeShaderVariant& ComputeShader::FindVariant(int32_t renderer, int32_t level)
{
    using namespace ComputeShaderDetail;
    bool fallBack = false;
    if (renderer == kRunningRenderer)
    {
        GfxDevice* device = GetGfxDevicePtr();
        renderer = device != nullptr ? int32_t(device->GetRenderer()) : int32_t(kGfxRendererNull);
        if (IsOpenGLFamily(renderer))
        {
            const GraphicsCaps* caps = GetGraphicsCaps();
            level = caps != nullptr ? caps->glCaps.glLevel : 0;
            fallBack = true;
        }
    }
    ComputeShaderVariant* candidate = nullptr;
    for (ComputeShaderVariant& variant : m_Variants)
    {
        if (variant.targetRenderer != renderer)
            continue;
        if (!IsOpenGLFamily(renderer))
            return variant;
        if (variant.targetLevel == level)
            return variant;
        const bool sameBand = IsESLevel(variant.targetLevel) == IsESLevel(level)
            && (IsESLevel(level) || (variant.targetLevel >= 5 && variant.targetLevel <= 12));
        if (fallBack && sameBand && variant.targetLevel < level
            && (candidate == nullptr || variant.targetLevel > candidate->targetLevel))
            candidate = &variant;
    }
    if (candidate != nullptr)
        return *candidate;
    ComputeShaderVariant& added = m_Variants.emplace_back();
    added.targetRenderer = renderer;
    added.targetLevel = level;
    return added;
}

std::vector<ComputeShaderKernel>& ComputeShader::GetKernels(int32_t renderer, int32_t level)
{
    return FindVariant(renderer, level).kernels;
}

bool ComputeShader::HasKernel(int32_t nameID)
{
    for (const ComputeShaderKernel& kernel : RunningVariant().kernels)
        if (kernel.name.index == nameID)
            return true;
    return false;
}

int32_t ComputeShader::FindKernel(int32_t nameID)
{
    const std::vector<ComputeShaderKernel>& kernels = RunningVariant().kernels;
    for (size_t i = 0; i < kernels.size(); ++i)
        if (kernels[i].name.index == nameID)
            return int32_t(i);
    ErrorStringObjectMsg(GetInstanceID(), "Kernel '%s' not found", FastPropertyName::GetName(nameID));
    return -1;
}

bool ComputeShader::GetKernelThreadGroupSize(int32_t kernel, uint32_t& x, uint32_t& y, uint32_t& z)
{
    const std::vector<ComputeShaderKernel>& kernels = RunningVariant().kernels;
    if (kernel < 0 || size_t(kernel) >= kernels.size())
        return false;
    const ComputeThreadGroupSize& size = kernels[size_t(kernel)].threadGroupSize;
    x = size.values[0];
    y = size.values[1];
    z = size.values[2];
    return true;
}

// ---- runtime state

void ComputeShader::InitKernelState(KernelState& state, const ComputeShaderKernel& kernel, const char* kernelName)
{
    std::fill(std::begin(state.cbBindPoints), std::end(state.cbBindPoints), -1);
    state.textureCount = int32_t(kernel.textures.size());
    for (int32_t i = 0; i < state.textureCount; ++i)
    {
        state.textureBindPoints[i] = kernel.textures[size_t(i)].bindPoint;
        state.textureSamplerBindPoints[i] = kernel.textures[size_t(i)].samplerBindPoint;
        state.textureIDs[i] = 0;
        state.textureDimensions[i] = 2;
    }
    state.samplerCount = int32_t(kernel.builtinSamplers.size());
    for (int32_t i = 0; i < state.samplerCount; ++i)
    {
        state.samplerStates[i] = kernel.builtinSamplers[size_t(i)].sampler;
        state.samplerBindPoints[i] = kernel.builtinSamplers[size_t(i)].bindPoint;
    }
    state.inBufferCount = int32_t(kernel.inBuffers.size());
    for (int32_t i = 0; i < state.inBufferCount; ++i)
    {
        state.inBufferBindPoints[i] = kernel.inBuffers[size_t(i)].bindPoint;
        state.inBufferExtra[i] = ComputeShaderDetail::PackExtra(kernel.inBuffers[size_t(i)]);
        state.inBuffers[i] = 0;
    }
    state.outputCount = int32_t(kernel.outBuffers.size());
    for (int32_t i = 0; i < state.outputCount; ++i)
    {
        state.outputBindPoints[i] = kernel.outBuffers[size_t(i)].bindPoint;
        state.outputExtra[i] = ComputeShaderDetail::PackExtra(kernel.outBuffers[size_t(i)]);
        state.outputBuffers[i] = 0;
        state.outputTextures[i] = 0;
        state.outputDimensions[i] = 2;
        state.outputMips[i] = 0;
    }
    (void)kernelName;
}

// The device's view of the compiled program replaces the stored lists it knows better.
void ComputeShader::ResolveKernel(KernelState& state, ComputeShaderKernel& kernel, ComputeShaderVariant& variant)
{
    using namespace ComputeShaderDetail;
    ComputeProgramReflection reflection;
    GiveReflection(kernel.cbs, reflection.constantBufferBindings);
    for (const ComputeShaderCB& cb : variant.constantBuffers)
        reflection.constantBuffers.push_back({cb.name.index, cb.byteSize, {}});
    GiveReflection(kernel.textures, reflection.textures);
    for (const ComputeShaderResource& texture : kernel.textures)
        reflection.samplers.push_back(texture.samplerBindPoint);
    GiveReflection(kernel.inBuffers, reflection.buffers);
    GiveReflection(kernel.outBuffers, reflection.randomWrites);
    std::copy(std::begin(kernel.threadGroupSize.values), std::end(kernel.threadGroupSize.values),
        reflection.threadGroupSize);
    GetGfxDevice().ReflectComputeProgram(&state.program, &reflection, nullptr, nullptr, variant.resourcesResolved);

    TakeReflected(kernel.cbs, reflection.constantBufferBindings);
    TakeReflected(kernel.textures, reflection.textures);
    for (size_t i = 0; i < kernel.textures.size() && i < reflection.samplers.size(); ++i)
        kernel.textures[i].samplerBindPoint = reflection.samplers[i];
    TakeReflected(kernel.inBuffers, reflection.buffers);
    TakeReflected(kernel.outBuffers, reflection.randomWrites);
    for (const ComputeProgramReflection::ConstantBuffer& cb : reflection.constantBuffers)
    {
        auto known = std::find_if(variant.constantBuffers.begin(), variant.constantBuffers.end(),
            [&](const ComputeShaderCB& c) { return c.name.index == cb.nameID; });
        if (known != variant.constantBuffers.end())
            continue;
        ComputeShaderCB& added = variant.constantBuffers.emplace_back();
        added.name.index = cb.nameID;
        added.byteSize = cb.size;
        for (const ComputeProgramReflection::Parameter& p : cb.params)
        {
            ComputeShaderParam& param = added.params.emplace_back();
            param.name.index = p.nameID;
            param.type = p.type;
            param.offset = p.offset;
            param.arraySize = p.arraySize;
            param.rowCount = p.rowCount;
            param.colCount = p.colCount;
        }
    }
    if (reflection.threadGroupSize[0] != 0 && reflection.threadGroupSize[1] != 0 && reflection.threadGroupSize[2] != 0)
        std::copy(std::begin(reflection.threadGroupSize), std::end(reflection.threadGroupSize),
            kernel.threadGroupSize.values);
    state.looseUniforms = reflection.uniforms;
}

void ComputeShader::CreateKernels()
{
    using namespace ComputeShaderDetail;
    GfxDevice* devicePointer = GetGfxDevicePtr();
    if (devicePointer == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    ComputeShaderVariant& variant = RunningVariant();
    m_RuntimeVariant = size_t(&variant - m_Variants.data());
    // The OpenGL devices rebuild the list while they resolve the programs.
    if (IsOpenGLFamily(device.GetRenderer()))
        variant.constantBuffers.clear();
    m_Kernels.assign(variant.kernels.size(), KernelState());
    m_KernelResources.assign(variant.kernels.size(), std::set<SheetEntry>());
    for (size_t i = 0; i < variant.kernels.size(); ++i)
    {
        ComputeShaderKernel& kernel = variant.kernels[i];
        KernelState& state = m_Kernels[i];
        const char* kernelName = kernel.name.GetName();
        const core::string label = Format("%s.%s", GetName(), kernelName);
        state.program = device.CreateComputeProgram(kernel.code.data(), kernel.code.size(), label.c_str());
        ResolveKernel(state, kernel, variant);
        CapList(variant.constantBuffers, kMaxConstantBuffers, "constant buffers", GetName(), kernelName);
        CapList(kernel.textures, kMaxTextures, "textures", GetName(), kernelName);
        CapList(kernel.builtinSamplers, kMaxBuiltinSamplers, "texture samplers", GetName(), kernelName);
        CapList(kernel.inBuffers, kMaxInBuffers, "buffers", GetName(), kernelName);
        CapList(kernel.outBuffers, kMaxOutputs, "uavs", GetName(), kernelName);
        InitKernelState(state, kernel, kernelName);
        for (const ComputeShaderResource& cb : kernel.cbs)
        {
            for (size_t k = 0; k < variant.constantBuffers.size(); ++k)
                if (variant.constantBuffers[k].name == cb.name)
                {
                    state.cbBindPoints[k] = cb.bindPoint;
                    break;
                }
        }
        std::set<SheetEntry>& resources = m_KernelResources[i];
        for (const ComputeShaderResource& texture : kernel.textures)
            resources.insert({texture.name.index, kShaderPropTexture, 1});
        for (const ComputeShaderResource& buffer : kernel.inBuffers)
            resources.insert({buffer.name.index, kShaderPropBuffer, 1});
        for (const ComputeShaderResource& output : kernel.outBuffers)
            resources.insert({output.name.index, kShaderPropBuffer, 1});
    }
    LayoutConstantBuffers(variant);
}

void ComputeShader::LayoutConstantBuffers(ComputeShaderVariant& variant)
{
    m_CBCount = std::min<int32_t>(int32_t(variant.constantBuffers.size()), kMaxConstantBuffers);
    int64_t total = 0;
    m_DirtyMask = 0;
    for (int32_t i = 0; i < m_CBCount; ++i)
    {
        const int32_t size = std::max(variant.constantBuffers[size_t(i)].byteSize, 0);
        m_CBOffsets[i] = int32_t(total);
        m_CBSizes[i] = size;
        total += size;
        m_DirtyMask |= 1u << i;
    }
    m_ConstantData.assign(size_t(total), 0);
    std::fill(std::begin(m_CBHandles), std::end(m_CBHandles), nullptr);
    if (m_CBCount > 0)
        GetGfxDevice().CreateComputeConstantBuffers(m_CBCount, m_CBSizes, m_CBHandles);
    for (int32_t i = 0; i < m_CBCount; ++i)
        for (const ComputeShaderParam& param : variant.constantBuffers[size_t(i)].params)
            m_SheetParameters.insert({param.name.index, param.GetKind(), std::max(param.arraySize, 1)});
}

void ComputeShader::ReleaseKernels()
{
    GfxDevice* device = GetGfxDevicePtr();
    for (KernelState& state : m_Kernels)
    {
        if (device != nullptr && state.program != nullptr)
            device->DestroyComputeProgram(state.program);
        state.program = nullptr;
        state.looseUniforms.clear();
    }
    const bool anyHandle = std::any_of(std::begin(m_CBHandles), std::begin(m_CBHandles) + m_CBCount,
        [](ConstantBufferHandle handle) { return handle != nullptr; });
    if (device != nullptr && anyHandle)
        device->DestroyComputeConstantBuffers(m_CBCount, m_CBHandles);
    std::fill(std::begin(m_CBHandles), std::end(m_CBHandles), nullptr);
}

ComputeShaderVariant& ComputeShader::RuntimeVariant()
{
    return m_RuntimeVariant < m_Variants.size() ? m_Variants[m_RuntimeVariant] : RunningVariant();
}

void ComputeShader::ClearRuntimeState()
{
    m_RuntimeVariant = SIZE_MAX;
    m_Kernels.clear();
    m_ConstantData.clear();
    m_DirtyMask = 0;
    m_CBCount = 0;
    m_SheetParameters.clear();
    m_KernelResources.clear();
}

void ComputeShader::OnAfterLoad(AfterLoadMode mode)
{
    Super::OnAfterLoad(mode);
    ReleaseKernels();
    ClearRuntimeState();
    CreateKernels();
}

void ComputeShader::ReleaseMainThreadResources()
{
    ReleaseKernels();
}

const ComputeShader::KernelState* ComputeShader::GetKernelState(int32_t kernel) const
{
    return kernel >= 0 && size_t(kernel) < m_Kernels.size() ? &m_Kernels[size_t(kernel)] : nullptr;
}

// ---- values and bindings

bool ComputeShader::WriteParameter(int32_t cb, const ComputeShaderParam& param, int32_t byteCount, const void* data,
    bool fromSheet)
{
    int32_t converted = 0;
    if (fromSheet && byteCount >= 4
        && (param.type == ComputeShaderParam::kTypeInt || param.type == ComputeShaderParam::kTypeInt2
            || param.type == ComputeShaderParam::kTypeUInt))
    {
        // A sheet holds floats; NaN and values out of range convert to defined integers.
        float value;
        std::memcpy(&value, data, 4);
        if (param.type == ComputeShaderParam::kTypeUInt)
        {
            const uint32_t u = ComputeShaderDetail::FloatToUInt32Saturated(value);
            std::memcpy(&converted, &u, 4);
        }
        else
            converted = FloatToInt32Saturated(value);
        data = &converted;
        byteCount = 4;
    }
    const int64_t bytes = std::min<int64_t>(param.GetByteSize(), std::max(byteCount, 0));
    const int32_t bufferSize = m_CBSizes[cb];
    if (param.offset < 0 || int64_t(param.offset) + param.GetByteSize() > bufferSize)
    {
        ErrorStringObjectMsg(GetInstanceID(), "ComputeShader '%s': parameter '%s' lies outside its constant buffer",
            GetName(), param.name.GetName());
        return false;
    }
    uint8_t* target = m_ConstantData.data() + m_CBOffsets[cb] + param.offset;
    const uint32_t bit = 1u << cb;
    if ((m_DirtyMask & bit) == 0 && std::memcmp(target, data, size_t(bytes)) == 0)
        return true;
    std::memcpy(target, data, size_t(bytes));
    m_DirtyMask |= bit;
    return true;
}

bool ComputeShader::SetValue(int32_t nameID, int32_t byteCount, const void* data, bool fromSheet)
{
    if (!fromSheet)
        m_SheetParameters.erase({nameID, kShaderPropFloat, 0});
    if (data == nullptr)
        return true;
    const ComputeShaderVariant& variant = RuntimeVariant();
    for (int32_t cb = 0; cb < m_CBCount; ++cb)
        for (const ComputeShaderParam& param : variant.constantBuffers[size_t(cb)].params)
            if (param.name.index == nameID)
            {
                WriteParameter(cb, param, byteCount, data, fromSheet);
                return true;
            }
    GfxDevice& device = GetGfxDevice();
    for (const KernelState& state : m_Kernels)
        for (const ComputeProgramReflection::Uniform& uniform : state.looseUniforms)
            if (uniform.nameID == nameID)
            {
                const ComputeUniformArgs args{state.program, uniform.type, uniform.location, uniform.arrayCount,
                    uniform.rows, uniform.columns, uint32_t(std::max(byteCount, 0)), data};
                device.SetComputeUniform(&args);
            }
    return true;
}

bool ComputeShader::SetTexture(int32_t kernel, int32_t nameID, TextureID texture, int32_t dimension, int32_t mip,
    bool fromSheet, bool lacksRandomWrite)
{
    if (kernel < 0 || size_t(kernel) >= m_Kernels.size())
        return false;
    if (!fromSheet)
        m_KernelResources[size_t(kernel)].erase({nameID, kShaderPropTexture, 0});
    KernelState& state = m_Kernels[size_t(kernel)];
    const ComputeShaderKernel& record = RuntimeVariant().kernels[size_t(kernel)];
    for (int32_t i = 0; i < state.textureCount; ++i)
        if (record.textures[size_t(i)].name.index == nameID)
        {
            state.textureIDs[i] = texture;
            state.textureDimensions[i] = dimension;
        }
    for (int32_t i = 0; i < state.outputCount; ++i)
    {
        if (record.outBuffers[size_t(i)].name.index != nameID)
            continue;
        if (lacksRandomWrite)
        {
            ErrorStringMsg("Attempting to bind Texture ID %d as UAV, the texture wasn't created with the UAV usage flag "
                           "set!",
                int(texture));
            return false;
        }
        state.outputTextures[i] = texture;
        state.outputDimensions[i] = dimension;
        state.outputMips[i] = uint8_t(std::clamp(mip, 0, 255));
        state.outputBindPoints[i] = int32_t(uint32_t(state.outputBindPoints[i]) | kOutputTextureBit);
        break;
    }
    return true;
}

bool ComputeShader::SetBuffer(int32_t kernel, int32_t nameID, uint32_t bufferHandle, bool fromSheet)
{
    if (kernel < 0 || size_t(kernel) >= m_Kernels.size())
    {
        ErrorStringObjectMsg(GetInstanceID(), "Kernel index (%i) out of range", kernel);
        return false;
    }
    if (!fromSheet)
        m_KernelResources[size_t(kernel)].erase({nameID, kShaderPropBuffer, 0});
    KernelState& state = m_Kernels[size_t(kernel)];
    const ComputeShaderKernel& record = RuntimeVariant().kernels[size_t(kernel)];
    for (int32_t i = 0; i < state.inBufferCount; ++i)
        if (record.inBuffers[size_t(i)].name.index == nameID)
        {
            state.inBuffers[i] = bufferHandle;
            break;
        }
    for (int32_t i = 0; i < state.outputCount; ++i)
        if (record.outBuffers[size_t(i)].name.index == nameID)
        {
            state.outputBuffers[i] = bufferHandle;
            state.outputBindPoints[i] = int32_t(uint32_t(state.outputBindPoints[i]) & ~kOutputTextureBit);
            break;
        }
    return true;
}

// ---- dispatch

bool ComputeShader::ValidateKernelResources(int32_t kernel)
{
    const KernelState& state = m_Kernels[size_t(kernel)];
    const ComputeShaderKernel& record = RuntimeVariant().kernels[size_t(kernel)];
    auto fail = [&](const core::string& message) {
        LogMessageOnce(message, kLogModeErrorFatal, GetInstanceID());
        return false;
    };
    auto notSet = [&](const ComputeShaderResource& r) {
        return fail(Format("Compute shader (%s): Property (%s) at kernel index (%i) is not set", GetName(),
            r.name.GetName(), kernel));
    };
    for (int32_t i = 0; i < state.textureCount; ++i)
    {
        const ComputeShaderResource& r = record.textures[size_t(i)];
        if (state.textureIDs[i] == 0)
            return notSet(r);
        if (r.texDimension != -1 && r.texDimension != state.textureDimensions[i])
            return fail(Format("Compute shader (%s): Property (%s) at kernel index (%i) has mismatching texture "
                               "dimension (expected %d, got %d)",
                GetName(), r.name.GetName(), kernel, r.texDimension, state.textureDimensions[i]));
    }
    for (int32_t i = 0; i < state.inBufferCount; ++i)
        if (state.inBuffers[i] == 0)
            return notSet(record.inBuffers[size_t(i)]);
    for (int32_t i = 0; i < state.outputCount; ++i)
    {
        const ComputeShaderResource& r = record.outBuffers[size_t(i)];
        if ((uint32_t(state.outputBindPoints[i]) & kOutputTextureBit) != 0)
        {
            if (state.outputTextures[i] == 0)
                return notSet(r);
            if (r.texDimension != -1 && r.texDimension != state.outputDimensions[i])
                return fail(Format("Compute shader (%s): Property (%s) at kernel index (%i) has mismatching output "
                                   "texture dimension (expected %d, got %d)",
                    GetName(), r.name.GetName(), kernel, r.texDimension, state.outputDimensions[i]));
        }
        else if (state.outputBuffers[i] == 0 && std::strstr(r.name.GetName(), "_counterBuf") == nullptr)
            return notSet(r);
    }
    return true;
}

bool ComputeShader::IsKernelUsable(int32_t kernel)
{
    if (!ComputeShaderDetail::HasCompute())
    {
        ErrorStringObject("Platform does not support compute shaders", GetInstanceID());
        return false;
    }
    if (kernel < 0 || size_t(kernel) >= m_Kernels.size())
    {
        ErrorStringObjectMsg(GetInstanceID(), "Kernel index (%i) out of range", kernel);
        return false;
    }
    if (m_Kernels[size_t(kernel)].program == nullptr)
    {
        ErrorStringObjectMsg(GetInstanceID(), "Kernel at index (%i) is invalid", kernel);
        return false;
    }
    return true;
}

void ComputeShader::PullFromSheet(int32_t kernel, const ShaderPropertySheet& sheet)
{
    const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    float spread[4 * 256];
    for (const SheetEntry& entry : m_SheetParameters)
    {
        const FastPropertyName name(entry.nameID);
        if (name.IsBuiltinVector() && name.BuiltinIndex() < BuiltinShaderParamValues::kVectorCount)
        {
            SetValue(entry.nameID, 16, &builtins.vectors[name.BuiltinIndex()], true);
            continue;
        }
        if (name.IsBuiltinMatrix() && name.BuiltinIndex() < BuiltinShaderParamValues::kMatrixCount)
        {
            SetValue(entry.nameID, 64, &builtins.matrices[name.BuiltinIndex()], true);
            continue;
        }
        if (name.IsBuiltin())
            continue;
        ShaderPropertyKind kind = entry.kind;
        int32_t index = sheet.Find(kind, entry.nameID);
        if (index < 0 && kind == kShaderPropVector)
        {
            index = sheet.FindMatrix(entry.nameID);
            kind = kShaderPropMatrix;
        }
        if (index < 0)
            continue;
        const int32_t count = std::min(entry.arraySize, std::max(sheet.GetArraySize(index), 1));
        const void* values = sheet.GetValuePointer(index);
        if (kind == kShaderPropVector)
            SetValue(entry.nameID, count * 16, values, true);
        else if (kind == kShaderPropMatrix)
            SetValue(entry.nameID, count * 64, values, true);
        else if (count == 1)
            SetValue(entry.nameID, 4, values, true);
        else
        {
            // Each float of an array sits at the start of its own 16-byte slot.
            const int32_t n = std::min(count, 256);
            std::memset(spread, 0, size_t(n) * 16);
            for (int32_t i = 0; i < n; ++i)
                std::memcpy(&spread[i * 4], static_cast<const float*>(values) + i, 4);
            SetValue(entry.nameID, n * 16, spread, true);
        }
    }
    for (const SheetEntry& entry : m_KernelResources[size_t(kernel)])
    {
        const int32_t buffer = sheet.FindBuffer(entry.nameID);
        if (buffer >= 0)
            SetBuffer(kernel, entry.nameID, sheet.GetBuffer(buffer), true);
        const int32_t texture = sheet.FindTexture(entry.nameID);
        if (texture >= 0)
        {
            const ShaderTextureValue& value = sheet.GetTexture(texture);
            SetTexture(kernel, entry.nameID, value.textureID, value.dimension, 0, true, false);
        }
    }
}

void ComputeShader::BuildBindings(const KernelState& state)
{
    m_Bindings.textures.clear();
    m_Bindings.buffers.clear();
    m_Bindings.randomWrites.clear();
    for (int32_t i = 0; i < state.textureCount; ++i)
        m_Bindings.textures.push_back({state.textureIDs[i], state.textureBindPoints[i], state.textureSamplerBindPoints[i]});
    for (int32_t i = 0; i < state.inBufferCount; ++i)
        m_Bindings.buffers.push_back({state.inBuffers[i], state.inBufferBindPoints[i],
            ComputeShaderDetail::ExtraBinding(state.inBufferExtra[i]), ComputeShaderDetail::ExtraOffset(state.inBufferExtra[i])});
    for (int32_t i = 0; i < state.outputCount; ++i)
    {
        const bool isTexture = (uint32_t(state.outputBindPoints[i]) & kOutputTextureBit) != 0;
        m_Bindings.randomWrites.push_back({isTexture ? state.outputTextures[i] : 0, isTexture ? 0 : state.outputBuffers[i],
            state.outputBindPoints[i], state.outputMips[i], ComputeShaderDetail::ExtraBinding(state.outputExtra[i]),
            ComputeShaderDetail::ExtraOffset(state.outputExtra[i])});
    }
}

bool ComputeShader::PrepareDispatch(int32_t kernel, const ShaderPropertySheet* sheet)
{
    if (!IsKernelUsable(kernel))
        return false;
    KernelState& state = m_Kernels[size_t(kernel)];
    GfxDevice& device = GetGfxDevice();
    device.SetComputeProgram(state.program);
    if (sheet == nullptr)
        sheet = GetGlobalShaderState().properties;
    if (sheet != nullptr)
        PullFromSheet(kernel, *sheet);
    if (!ValidateKernelResources(kernel))
        return false;
    device.UpdateComputeConstantBuffers(m_CBCount, m_CBHandles, m_DirtyMask, m_ConstantData.size(),
        m_ConstantData.data(), m_CBSizes, m_CBOffsets, state.cbBindPoints);
    BuildBindings(state);
    device.UpdateComputeResources(m_Bindings);
    return true;
}

void ComputeShader::ClearKernelDirtyBits(int32_t kernel)
{
    const KernelState& state = m_Kernels[size_t(kernel)];
    for (int32_t i = 0; i < m_CBCount; ++i)
        if (state.cbBindPoints[i] != -1)
            m_DirtyMask &= ~(1u << i);
}

bool ComputeShader::Dispatch(int32_t kernel, int32_t x, int32_t y, int32_t z, const ShaderPropertySheet* sheet)
{
    if (!PrepareDispatch(kernel, sheet))
        return false;
    if (x < 1 || y < 1 || z < 1)
    {
        ErrorStringObject("Thread group size must be above zero", GetInstanceID());
        return false;
    }
    GetGfxDevice().DispatchComputeProgram(&m_Kernels[size_t(kernel)].program, uint32_t(x), uint32_t(y), uint32_t(z));
    ClearKernelDirtyBits(kernel);
    return true;
}

bool ComputeShader::DispatchIndirect(int32_t kernel, uint32_t argsBuffer, uint32_t argsOffset,
    const ShaderPropertySheet* sheet)
{
    if (!PrepareDispatch(kernel, sheet))
        return false;
    GetGfxDevice().DispatchComputeProgramIndirect(&m_Kernels[size_t(kernel)].program, argsBuffer, argsOffset);
    ClearKernelDirtyBits(kernel);
    return true;
}

// ---- the built-in shaders' lookup

void ComputeShaderLookup::SetValue(ComputeShader* shader, int32_t nameID, int32_t byteCount, const void* data)
{
    shader->SetValue(nameID, byteCount, data);
}

void ComputeShaderLookup::SetBuffer(ComputeShader* shader, int32_t kernel, int32_t nameID, uint32_t bufferHandle)
{
    shader->SetBuffer(kernel, nameID, bufferHandle);
}

void ComputeShaderLookup::Dispatch(ComputeShader* shader, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    shader->Dispatch(kernel, x, y, z);
}
