// GfxDeviceGLES: compute programs, uniforms, constant buffers, compute buffers and dispatch.
#include <algorithm>
#include <cstring>
#include <string>
#include <cstddef>
#include "Runtime/GfxDevice/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace GfxDeviceGLESComputeImpl
{
// What a compute program handle points at.
struct ComputeProgramGLES
{
    uint32_t program = 0;
};

ComputeProgramGLES* ProgramOf(ComputeProgramHandle handle)
{
    return reinterpret_cast<ComputeProgramGLES*>(handle);
}

bool HasCompute()
{
    return (GetGraphicsCapsGLES().shaderCaps & kShaderCapsCompute) != 0;
}

ComputeStateGLES& StateOf(std::unique_ptr<ComputeStateGLES>& state)
{
    if (state == nullptr)
        state = std::make_unique<ComputeStateGLES>();
    return *state;
}

// A buffer's GL storage, made (zero bytes undefined) when it has none yet.
DataBufferGLES& StorageOf(GfxBuffer* buffer)
{
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    if (gles->GetDataBuffer() == nullptr)
        gles->Upload(nullptr);
    return *gles->GetDataBuffer();
}

DataBufferGLES& CounterStoreOf(ComputeBufferStateGLES& state)
{
    if (state.counterStore == nullptr)
        state.counterStore = GetDataBufferPool().Acquire(4, kDataBufferCompute, true);
    return *state.counterStore;
}

// Engine value type and shape of a GL uniform type; false for types that are no plain value.
bool UniformShape(GLenum type, ComputeUniformGLES& out)
{
    struct Row
    {
        GLenum gl;
        int32_t type, columns, rows;
    };
    static const Row kRows[] = {{GL_FLOAT, 0, 1, 1}, {GL_FLOAT_VEC2, 0, 1, 2}, {GL_FLOAT_VEC3, 0, 1, 3},
        {GL_FLOAT_VEC4, 0, 1, 4}, {GL_INT, 1, 1, 1}, {GL_INT_VEC2, 1, 1, 2}, {GL_INT_VEC3, 1, 1, 3},
        {GL_INT_VEC4, 1, 1, 4}, {GL_BOOL, 1, 1, 1}, {GL_BOOL_VEC2, 1, 1, 2}, {GL_BOOL_VEC3, 1, 1, 3},
        {GL_BOOL_VEC4, 1, 1, 4}, {GL_UNSIGNED_INT, 5, 1, 1}, {GL_UNSIGNED_INT_VEC2, 5, 1, 2},
        {GL_UNSIGNED_INT_VEC3, 5, 1, 3}, {GL_UNSIGNED_INT_VEC4, 5, 1, 4}, {GL_FLOAT_MAT2, 0, 2, 2},
        {GL_FLOAT_MAT2x3, 0, 2, 3}, {GL_FLOAT_MAT2x4, 0, 2, 4}, {GL_FLOAT_MAT3x2, 0, 3, 2}, {GL_FLOAT_MAT3, 0, 3, 3},
        {GL_FLOAT_MAT3x4, 0, 3, 4}, {GL_FLOAT_MAT4x2, 0, 4, 2}, {GL_FLOAT_MAT4x3, 0, 4, 3}, {GL_FLOAT_MAT4, 0, 4, 4}};
    for (const Row& row : kRows)
        if (row.gl == type)
        {
            out.type = row.type;
            out.columns = row.columns;
            out.rows = row.rows;
            return true;
        }
    return false;
}

bool IsImageType(GLenum type)
{
    switch (type)
    {
        case GL_IMAGE_2D: case GL_IMAGE_3D: case GL_IMAGE_CUBE: case GL_IMAGE_2D_ARRAY: case GL_IMAGE_BUFFER:
        case GL_INT_IMAGE_2D: case GL_INT_IMAGE_3D: case GL_INT_IMAGE_CUBE: case GL_INT_IMAGE_2D_ARRAY:
        case GL_INT_IMAGE_BUFFER: case GL_UNSIGNED_INT_IMAGE_2D: case GL_UNSIGNED_INT_IMAGE_3D:
        case GL_UNSIGNED_INT_IMAGE_CUBE: case GL_UNSIGNED_INT_IMAGE_2D_ARRAY: case GL_UNSIGNED_INT_IMAGE_BUFFER:
            return true;
        default:
            return false;
    }
}

bool IsSamplerType(GLenum type)
{
    switch (type)
    {
        case GL_SAMPLER_2D: case GL_SAMPLER_3D: case GL_SAMPLER_CUBE: case GL_SAMPLER_2D_SHADOW:
        case GL_SAMPLER_2D_ARRAY: case GL_SAMPLER_2D_ARRAY_SHADOW: case GL_SAMPLER_CUBE_SHADOW:
        case GL_SAMPLER_2D_MULTISAMPLE: case GL_SAMPLER_BUFFER: case GL_INT_SAMPLER_2D: case GL_INT_SAMPLER_3D:
        case GL_INT_SAMPLER_CUBE: case GL_INT_SAMPLER_2D_ARRAY: case GL_UNSIGNED_INT_SAMPLER_2D:
        case GL_UNSIGNED_INT_SAMPLER_3D: case GL_UNSIGNED_INT_SAMPLER_CUBE: case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
            return true;
        default:
            return false;
    }
}

std::string ResourceName(const GLESFunctions& gl, GLuint program, GLenum interface, GLuint index)
{
    char name[1024] = {};
    GLsizei length = 0;
    gl.glGetProgramResourceName(program, interface, index, sizeof(name), &length, name);
    std::string text(name, size_t(std::clamp<GLsizei>(length, 0, GLsizei(sizeof(name)))));
    if (text.size() > 3 && text.compare(text.size() - 3, 3, "[0]") == 0)
        text.resize(text.size() - 3);
    return text;
}

// The blocks of one interface: name, GL_BUFFER_BINDING and GL_BUFFER_DATA_SIZE.
std::vector<ComputeReflectionGLES::Block> ReflectBlocks(const GLESFunctions& gl, GLuint program, GLenum interface)
{
    std::vector<ComputeReflectionGLES::Block> blocks;
    GLint count = 0;
    gl.glGetProgramInterfaceiv(program, interface, GL_ACTIVE_RESOURCES, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const GLenum properties[] = {GL_BUFFER_BINDING, GL_BUFFER_DATA_SIZE};
        GLint values[2] = {-1, 0};
        gl.glGetProgramResourceiv(program, interface, GLuint(i), 2, properties, 2, nullptr, values);
        blocks.push_back({ResourceName(gl, program, interface, GLuint(i)), values[0], values[1]});
    }
    return blocks;
}
}

ComputeStateGLES::~ComputeStateGLES()
{
    for (auto& entry : buffers)
        if (entry.second.counterStore != nullptr)
            entry.second.counterStore->Release();
    if (counterPool != nullptr)
        counterPool->Release();
    for (ComputeConstantBufferGLES* cell : constantBuffers)
    {
        if (cell->buffer != nullptr)
            cell->buffer->Release();
        delete cell;
    }
}

// ---- barriers

// Counters are copied with glCopyBufferSubData and overwritten with uploads as well as read by
// shaders, so both kinds go into one barrier.
void GfxDeviceGLES::CounterBarrierIfWritten(uint64_t stamp)
{
    const uint32_t bits = MemoryBarriersGLES::BarrierBit(kBarrierAtomicCounter)
        | MemoryBarriersGLES::BarrierBit(kBarrierBufferUpdate);
    m_Barriers.NoteUse(stamp, kBarrierAtomicCounter);
    m_Barriers.NoteUse(stamp, kBarrierBufferUpdate);
    if ((m_Barriers.GetPending() & bits) == 0)
        return;
    m_Barriers.SetAllowed(bits);
    m_Barriers.IssuePending();
}

void GfxDeviceGLES::StampComputeWrites()
{
    if (m_Compute == nullptr)
        return;
    const uint64_t stamp = m_Barriers.WriteStamp();
    for (const GfxBuffer* buffer : m_Compute->writtenBuffers)
        if (auto found = m_Compute->buffers.find(buffer); found != m_Compute->buffers.end())
            found->second.writtenAt = stamp;
    for (const GfxBuffer* buffer : m_Compute->countedBuffers)
        if (auto found = m_Compute->buffers.find(buffer); found != m_Compute->buffers.end())
            found->second.counterWrittenAt = stamp;
    for (TextureID texture : m_Compute->writtenImages)
        if (TextureRecordGLES* record = GetTextureRecord(texture))
            record->writtenAt = stamp;
    m_Compute->writtenBuffers.clear();
    m_Compute->countedBuffers.clear();
    m_Compute->writtenImages.clear();
}

// ---- programs

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, uint64_t codeSize, const char*)
{
    using namespace GfxDeviceGLESComputeImpl;
    if (!HasCompute() || code == nullptr)
        return nullptr;
    // The text may carry its terminating NUL in the size.
    const std::string source(reinterpret_cast<const char*>(code),
        std::find(code, code + codeSize, uint8_t(0)) - code);
    uint32_t shader = m_Api.CompileShader(5, source.c_str());
    if (shader == 0)
        return nullptr;
    const GLESFunctions& gl = m_Api.GL();
    uint32_t program = gl.glCreateProgram();
    gl.glAttachShader(program, shader);
    m_Api.LinkProgram(program);
    gl.glDetachShader(program, shader);
    m_Api.DeleteShader(shader);
    if (!m_Api.CheckProgram(program))
    {
        ErrorString("ERROR: Unable to link compute shader!");
        return nullptr; // CheckProgram deleted it
    }
    ComputeProgramGLES* cell = new ComputeProgramGLES{program};
    return reinterpret_cast<ComputeProgramHandle>(cell);
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    using namespace GfxDeviceGLESComputeImpl;
    if (handle == nullptr)
        return;
    ComputeProgramGLES* cell = ProgramOf(handle);
    m_Api.DeleteProgram(cell->program);
    delete cell;
    handle = nullptr;
}

uint32_t GfxDeviceGLES::GetComputeProgramName(ComputeProgramHandle handle) const
{
    return handle != nullptr ? GfxDeviceGLESComputeImpl::ProgramOf(handle)->program : 0;
}

bool GfxDeviceGLES::ReflectComputeProgramGLES(ComputeProgramHandle handle, ComputeReflectionGLES& out)
{
    using namespace GfxDeviceGLESComputeImpl;
    out = ComputeReflectionGLES();
    if (handle == nullptr)
        return false;
    const GLuint program = ProgramOf(handle)->program;
    const GLESFunctions& gl = m_Api.GL();
    m_Api.UseProgram(program, false);
    gl.glGetProgramiv(program, GL_COMPUTE_WORK_GROUP_SIZE, out.threadGroupSize.data());
    GLint count = 0;
    gl.glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const GLenum properties[] = {GL_TYPE, GL_ARRAY_SIZE, GL_LOCATION, GL_BLOCK_INDEX, GL_OFFSET};
        GLint values[5] = {0, 0, -1, -1, 0};
        gl.glGetProgramResourceiv(program, GL_UNIFORM, GLuint(i), 5, properties, 5, nullptr, values);
        std::string name = ResourceName(gl, program, GL_UNIFORM, GLuint(i));
        if (values[3] != -1)
        {
            // Block members travel in their block; their layout lets values be written there.
            ComputeReflectionGLES::BlockMember member;
            if (UniformShape(GLenum(values[0]), member.uniform))
            {
                member.blockIndex = values[3];
                member.name = std::move(name);
                member.offset = values[4];
                member.arraySize = values[1] > 1 ? values[1] : 0;
                out.blockMembers.push_back(std::move(member));
            }
            continue;
        }
        if (name.compare(0, 3, "gl_") == 0)
            continue;
        const GLenum type = GLenum(values[0]);
        if (IsImageType(type) || IsSamplerType(type))
        {
            GLint unit = -1;
            gl.glGetUniformiv(program, values[2], &unit);
            (IsImageType(type) ? out.images : out.textures).push_back({std::move(name), unit, 0});
            continue;
        }
        ComputeUniformGLES uniform;
        if (!UniformShape(type, uniform))
            continue; // atomic counters are bound through their buffers
        uniform.location = values[2];
        uniform.arrayCount = std::max(values[1], 1);
        out.uniforms.push_back({std::move(name), uniform});
    }
    out.uniformBlocks = ReflectBlocks(gl, program, GL_UNIFORM_BLOCK);
    out.storageBuffers = ReflectBlocks(gl, program, GL_SHADER_STORAGE_BLOCK);
    return true;
}

// ---- uniforms

// Compute shaders hand the device-neutral record; it is laid out as this device's own.
static_assert(sizeof(ComputeUniformArgs) == sizeof(ComputeUniformArgsGLES));
static_assert(offsetof(ComputeUniformArgs, type) == offsetof(ComputeUniformArgsGLES, uniform));
static_assert(offsetof(ComputeUniformArgs, byteSize) == offsetof(ComputeUniformArgsGLES, byteSize));
static_assert(offsetof(ComputeUniformArgs, data) == offsetof(ComputeUniformArgsGLES, data));

void GfxDeviceGLES::SetComputeUniform(const void* uniformArguments)
{
    if (uniformArguments == nullptr)
        return;
    const ComputeUniformArgsGLES& args = *static_cast<const ComputeUniformArgsGLES*>(uniformArguments);
    SetComputeUniform(args.program, args.uniform, args.byteSize, args.data);
}

void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle handle, const ComputeUniformGLES& uniform,
    uint32_t byteSize, const void* data)
{
    if (handle == nullptr || data == nullptr)
        return;
    const int32_t expected = uniform.rows * uniform.columns * uniform.arrayCount;
    const int32_t given = int32_t(byteSize / 4);
    if (given > expected)
        WarningStringMsg("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The "
                         "excess data is being discarded.",
            given, expected);
    else if (given < expected)
        return ErrorStringMsg(
            "ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.",
            given, expected);
    const GLESFunctions& gl = m_Api.GL();
    const GLuint program = GfxDeviceGLESComputeImpl::ProgramOf(handle)->program;
    const GLint location = uniform.location;
    const GLsizei count = uniform.arrayCount;
    const float* f = static_cast<const float*>(data);
    const GLint* i = static_cast<const GLint*>(data);
    const GLuint* u = static_cast<const GLuint*>(data);
    if (uniform.rows < 1 || uniform.rows > 4 || uniform.columns < 1 || uniform.columns > 4)
        return;
    if (uniform.type == 0)
    {
        switch (uniform.columns * 10 + uniform.rows)
        {
            case 11: return gl.glProgramUniform1fv(program, location, count, f);
            case 12: return gl.glProgramUniform2fv(program, location, count, f);
            case 13: return gl.glProgramUniform3fv(program, location, count, f);
            case 14: return gl.glProgramUniform4fv(program, location, count, f);
            case 22: return gl.glProgramUniformMatrix2fv(program, location, count, GL_FALSE, f);
            case 23: return gl.glProgramUniformMatrix2x3fv(program, location, count, GL_FALSE, f);
            case 24: return gl.glProgramUniformMatrix2x4fv(program, location, count, GL_FALSE, f);
            case 32: return gl.glProgramUniformMatrix3x2fv(program, location, count, GL_FALSE, f);
            case 33: return gl.glProgramUniformMatrix3fv(program, location, count, GL_FALSE, f);
            case 34: return gl.glProgramUniformMatrix3x4fv(program, location, count, GL_FALSE, f);
            case 42: return gl.glProgramUniformMatrix4x2fv(program, location, count, GL_FALSE, f);
            case 43: return gl.glProgramUniformMatrix4x3fv(program, location, count, GL_FALSE, f);
            case 44: return gl.glProgramUniformMatrix4fv(program, location, count, GL_FALSE, f);
            default: return; // one-row matrices do not exist in GLSL
        }
    }
    if (uniform.columns != 1)
        return;
    if (uniform.type == 1)
    {
        switch (uniform.rows)
        {
            case 1: return gl.glProgramUniform1iv(program, location, count, i);
            case 2: return gl.glProgramUniform2iv(program, location, count, i);
            case 3: return gl.glProgramUniform3iv(program, location, count, i);
            default: return gl.glProgramUniform4iv(program, location, count, i);
        }
    }
    switch (uniform.rows)
    {
        case 1: return gl.glProgramUniform1uiv(program, location, count, u);
        case 2: return gl.glProgramUniform2uiv(program, location, count, u);
        case 3: return gl.glProgramUniform3uiv(program, location, count, u);
        default: return gl.glProgramUniform4uiv(program, location, count, u);
    }
}

// ---- constant buffers

void GfxDeviceGLES::CreateComputeConstantBuffers(int32_t count, const int32_t* sizes, ConstantBufferHandle* outHandles)
{
    for (int32_t i = 0; i < count; ++i)
    {
        outHandles[i] = nullptr;
        if (!GfxDeviceGLESComputeImpl::HasCompute())
            continue;
        ComputeConstantBufferGLES* cell = new ComputeConstantBufferGLES{sizes[i], nullptr};
        GfxDeviceGLESComputeImpl::StateOf(m_Compute).constantBuffers.insert(cell);
        outHandles[i] = reinterpret_cast<ConstantBufferHandle>(cell);
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int32_t count, ConstantBufferHandle* handles)
{
    ComputeStateGLES& state = GfxDeviceGLESComputeImpl::StateOf(m_Compute);
    for (int32_t i = 0; i < count; ++i)
    {
        ComputeConstantBufferGLES* cell = reinterpret_cast<ComputeConstantBufferGLES*>(handles[i]);
        if (cell == nullptr || state.constantBuffers.erase(cell) == 0)
            continue;
        if (cell->buffer != nullptr)
            cell->buffer->Release();
        delete cell;
        handles[i] = nullptr;
    }
}

void GfxDeviceGLES::UpdateComputeConstantBuffers(int32_t count, ConstantBufferHandle* handles, uint32_t dirtyMask,
    uint64_t dataSize, const uint8_t* data, const int32_t* sizes, const int32_t* offsets, const int32_t* bindPoints)
{
    ComputeStateGLES& state = GfxDeviceGLESComputeImpl::StateOf(m_Compute);
    for (int32_t i = 0; i < count; ++i)
    {
        ComputeConstantBufferGLES* cell = reinterpret_cast<ComputeConstantBufferGLES*>(handles[i]);
        if (bindPoints[i] < 0 || cell == nullptr || state.constantBuffers.count(cell) == 0)
            continue;
        const bool dirty = i < 32 && (dirtyMask >> i) & 1u;
        // Bytes outside the caller's block would be read past its end: the upload is refused.
        const bool inside = offsets[i] >= 0 && sizes[i] > 0 && uint64_t(offsets[i]) + uint64_t(sizes[i]) <= dataSize;
        if (dirty && inside && data != nullptr)
        {
            if (cell->buffer != nullptr && (cell->buffer->IsInFlight() || cell->buffer->GetSize() < uint64_t(sizes[i])))
            {
                cell->buffer->Release();
                cell->buffer = nullptr;
            }
            if (cell->buffer == nullptr)
                cell->buffer = GetDataBufferPool().Acquire(uint64_t(sizes[i]), kDataBufferUniform, false);
            cell->buffer->Upload(0, uint64_t(sizes[i]), data + offsets[i]);
        }
        if (cell->buffer == nullptr)
            continue;
        m_Api.BindUniformBuffer(bindPoints[i], cell->buffer->GetName());
        cell->buffer->MarkUsed();
    }
}

// ---- compute buffers

ComputeBufferStateGLES* GfxDeviceGLES::GetComputeBufferState(const GfxBuffer* buffer)
{
    if (buffer == nullptr || buffer->GetDesc().target != kGfxBufferTargetCompute)
        return nullptr;
    return &GfxDeviceGLESComputeImpl::StateOf(m_Compute).buffers[buffer];
}

void GfxDeviceGLES::ForgetComputeBuffer(const GfxBuffer* buffer)
{
    if (m_Compute == nullptr || buffer == nullptr)
        return;
    auto found = m_Compute->buffers.find(buffer);
    if (found != m_Compute->buffers.end())
    {
        if (found->second.counterStore != nullptr)
            found->second.counterStore->Release();
        if (found->second.bufferTexture != 0)
        {
            DeleteTexture(found->second.bufferTexture);
            FreeTextureID(found->second.bufferTexture);
        }
        m_Compute->buffers.erase(found);
    }
    for (auto* list : {&m_Compute->writtenBuffers, &m_Compute->countedBuffers})
        list->erase(std::remove(list->begin(), list->end(), buffer), list->end());
    for (const GfxBuffer*& owner : m_Compute->poolOwners)
        if (owner == buffer)
            owner = nullptr;
    for (auto it = m_Compute->ids.begin(); it != m_Compute->ids.end();)
        it = it->second == buffer ? m_Compute->ids.erase(it) : std::next(it);
}

void GfxDeviceGLES::RegisterComputeBuffer(ComputeBufferID id, GfxBuffer* buffer)
{
    if (id == 0)
        return;
    ComputeStateGLES& state = GfxDeviceGLESComputeImpl::StateOf(m_Compute);
    if (buffer == nullptr)
        state.ids.erase(id);
    else
        state.ids[id] = buffer;
}

bool GfxDeviceGLES::CheckComputeBufferRange(const GfxBuffer* buffer, uint64_t& size, uint64_t offset)
{
    const uint64_t total = buffer->GetBufferSize();
    if (size == 0 && offset <= total)
        size = total - offset;
    if (offset > total || size > total - offset)
    {
        ErrorStringMsg("Compute buffer range out of bounds (offset %llu, size %llu, buffer %llu)",
            static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size),
            static_cast<unsigned long long>(total));
        return false;
    }
    return size != 0;
}

void GfxDeviceGLES::SetComputeBufferData(GfxBuffer* buffer, const void* data, uint64_t size, uint64_t offset)
{
    ComputeBufferStateGLES* state = GetComputeBufferState(buffer);
    if (state == nullptr || data == nullptr || !CheckComputeBufferRange(buffer, size, offset))
        return;
    m_Barriers.BarrierIfWritten(state->writtenAt, kBarrierBufferUpdate);
    // A partial write keeps the bytes it does not cover, also when the GPU still reads the
    // buffer and fresh storage is taken.
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    void* target = gles->BeginWrite(offset, size);
    if (target == nullptr)
        return;
    std::memcpy(target, data, size);
    gles->EndWrite(size);
}

void GfxDeviceGLES::GetComputeBufferData(GfxBuffer* buffer, void* destination, uint64_t size, uint64_t offset)
{
    ComputeBufferStateGLES* state = GetComputeBufferState(buffer);
    if (state == nullptr || destination == nullptr || !CheckComputeBufferRange(buffer, size, offset))
        return;
    m_Barriers.BarrierIfWritten(state->writtenAt, kBarrierBufferUpdate);
    DataBufferGLES* data = static_cast<BufferGLES*>(buffer)->GetDataBuffer();
    if (data == nullptr)
    {
        std::memset(destination, 0, size); // never written: no bytes yet
        return;
    }
    const int32_t target = std::max(DataBufferGLES::TargetForUsage(data->GetUsage()), 0);
    const void* mapped = m_Api.MapBufferRange(data->GetName(), target, offset, size, GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return ErrorString("Compute buffer could not be mapped for reading");
    std::memcpy(destination, mapped, size);
    m_Api.UnmapBuffer(data->GetName(), target);
}

void GfxDeviceGLES::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    ComputeBufferStateGLES* state = GetComputeBufferState(buffer);
    if (state == nullptr)
        return;
    GfxDeviceGLESComputeImpl::CounterStoreOf(*state).Upload(0, 4, &value);
    ComputeStateGLES& compute = *m_Compute;
    if (state->poolSlot >= 0 && compute.poolOwners[state->poolSlot] == buffer && compute.counterPool != nullptr)
    {
        CounterBarrierIfWritten(state->counterWrittenAt);
        compute.counterPool->Upload(uint64_t(state->poolSlot) * 4, 4, &value);
    }
}

void GfxDeviceGLES::BindComputeCounter(const GfxBuffer* buffer, ComputeBufferStateGLES& state,
    ComputeCounterInfoGLES counter)
{
    using namespace GfxDeviceGLESComputeImpl;
    ComputeStateGLES& compute = *m_Compute;
    const int32_t slot = counter.offset / 4;
    if (slot >= kComputeCounterPoolSlots)
        return ErrorStringMsg("Compute buffer counter offset %d is outside the counter pool", counter.offset);
    state.counter = counter;
    if (compute.counterPool == nullptr)
        compute.counterPool = GetDataBufferPool().Acquire(kComputeCounterPoolSlots * 4, kDataBufferCompute, true);
    const uint32_t pool = compute.counterPool->GetName();
    const GfxBuffer* owner = compute.poolOwners[slot];
    if (owner != nullptr && owner != buffer)
    {
        // The slot's owner keeps its counter in its own store until it is bound again.
        ComputeBufferStateGLES& previous = compute.buffers[owner];
        CounterBarrierIfWritten(previous.counterWrittenAt);
        m_Api.CopyBufferSubData(pool, CounterStoreOf(previous).GetName(), uint64_t(slot) * 4, 0, 4);
        previous.poolSlot = -1;
        compute.poolOwners[slot] = nullptr;
    }
    if (owner == buffer)
        m_Barriers.NoteUse(state.counterWrittenAt, kBarrierAtomicCounter);
    else
    {
        CounterBarrierIfWritten(state.counterWrittenAt);
        if (state.poolSlot >= 0 && compute.poolOwners[state.poolSlot] == buffer)
            m_Api.CopyBufferSubData(pool, pool, uint64_t(state.poolSlot) * 4, uint64_t(slot) * 4, 4);
        else
            m_Api.CopyBufferSubData(CounterStoreOf(state).GetName(), pool, 0, uint64_t(slot) * 4, 4);
    }
    // The dispatch that follows may change the counter.
    compute.countedBuffers.push_back(buffer);
    if (state.poolSlot >= 0 && state.poolSlot != slot && compute.poolOwners[state.poolSlot] == buffer)
        compute.poolOwners[state.poolSlot] = nullptr;
    state.poolSlot = slot;
    compute.poolOwners[slot] = buffer;
    m_Api.GL().glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, GLuint(counter.binding), pool);
}

void GfxDeviceGLES::BindComputeBuffer(ComputeBufferID id, int32_t binding, ComputeCounterInfoGLES counter,
    bool markUsed, bool written)
{
    if (id == 0 || m_Compute == nullptr)
        return;
    auto found = m_Compute->ids.find(id);
    if (found == m_Compute->ids.end())
        return;
    GfxBuffer* buffer = found->second;
    ComputeBufferStateGLES* state = GetComputeBufferState(buffer);
    if (state == nullptr)
        return;
    DataBufferGLES& data = GfxDeviceGLESComputeImpl::StorageOf(buffer);
    const uint32_t bufferTextureBits = kComputeBindingSampledBufferTexture | kComputeBindingImageBufferTexture;
    if (binding != kComputeNoBinding && (uint32_t(binding) & bufferTextureBits) == 0)
        m_Api.GL().glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(binding), data.GetName());
    else if (binding != kComputeNoBinding)
        BindComputeBufferTexture(*state, data, uint32_t(binding));
    if (markUsed)
        data.MarkUsed();
    m_Barriers.NoteUse(state->writtenAt, kBarrierShaderStorage);
    if (state->indirectArguments)
        m_Barriers.NoteUse(state->writtenAt, kBarrierCommand);
    if (written)
    {
        m_Compute->writtenBuffers.push_back(buffer);
        data.MarkWritten();
    }
    if (counter.binding >= 0 && counter.offset >= 0)
        BindComputeCounter(buffer, *state, counter);
}

void GfxDeviceGLES::BindComputeBufferTexture(ComputeBufferStateGLES& state, DataBufferGLES& data, uint32_t binding)
{
    if (!GetGraphicsCapsGLES().hasTextureBuffer)
        return;
    if (state.bufferTexture == 0)
        state.bufferTexture = AllocateTextureID();
    TextureRecordGLES* record = GetOrCreateTextureRecord(state.bufferTexture, this);
    if (record == nullptr)
        return;
    // Writes may have moved the buffer to other storage: the texture follows it.
    if (record->name == 0 || state.bufferTextureSource != data.GetName())
    {
        if (record->name == 0)
            record->name = m_Api.GenTexture();
        record->target = GL_TEXTURE_BUFFER;
        record->format = kGraphicsFormatR32SFloat;
        record->internalFormat = GL_R32F;
        m_Api.SetTextureBuffer(record->name, kGraphicsFormatR32SFloat, data.GetName());
        state.bufferTextureSource = data.GetName();
    }
    if (binding & kComputeBindingSampledBufferTexture)
    {
        m_Barriers.NoteUse(state.writtenAt, kBarrierTextureFetch);
        m_TextureUnits->SetTexture(record->name, GL_TEXTURE_BUFFER, int32_t(binding & 0xFFFFu), -1);
    }
    else
    {
        m_Barriers.NoteUse(state.writtenAt, kBarrierShaderImageAccess);
        BindComputeImage(state.bufferTexture, int32_t(binding & ~(kComputeBindingSampledBufferTexture
                                                       | kComputeBindingImageBufferTexture)), 0);
    }
}

void GfxDeviceGLES::BindComputeImage(TextureID texture, int32_t unit, int32_t mip)
{
    TextureRecordGLES* record = GetTextureRecord(texture);
    if (texture == 0 || record == nullptr || record->name == 0)
        return;
    uint32_t format = record->internalFormat != 0
        ? record->internalFormat
        : m_Api.GetTranslation().Format(record->format).internalFormat;
    uint32_t name = record->name;
    // Images have no sRGB formats: an sRGB texture is bound through a view of it in the
    // matching linear format, made once and kept with the texture.
    if (format == GL_SRGB8_ALPHA8 || format == GL_SRGB8)
    {
        const uint32_t linear = format == GL_SRGB8 ? GL_RGB8 : GL_RGBA8;
        if (record->linearView == 0)
        {
            const GLESFunctions& gl = m_Api.GL();
            if (!GetGraphicsCapsGLES().hasTextureView || gl.glTextureViewOES == nullptr)
                return;
            record->linearView = m_Api.GenTexture();
            const int32_t layers = record->target == GL_TEXTURE_CUBE_MAP ? 6 : std::max(record->depth, 1);
            gl.glTextureViewOES(record->linearView, record->target, record->name, linear, 0,
                GLuint(std::max(record->mipCount, 1)), 0, GLuint(layers));
        }
        name = record->linearView;
        format = linear;
    }
    m_Barriers.NoteUse(record->writtenAt, kBarrierShaderImageAccess);
    GfxDeviceGLESComputeImpl::StateOf(m_Compute).writtenImages.push_back(texture);
    m_Api.GL().glBindImageTexture(GLuint(unit), name, mip, GL_TRUE, 0, GL_READ_WRITE, format);
}

void GfxDeviceGLES::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset)
{
    using namespace GfxDeviceGLESComputeImpl;
    ComputeBufferStateGLES* from = GetComputeBufferState(source);
    ComputeBufferStateGLES* to = GetComputeBufferState(destination);
    if (from == nullptr || to == nullptr || from->counter.binding < 0 || m_Compute->counterPool == nullptr)
        return;
    if (uint64_t(destinationOffset) + 4 > destination->GetBufferSize())
        return ErrorStringMsg("Compute buffer counter copy past the destination's end (offset %u)", destinationOffset);
    m_Barriers.BarrierIfWritten(from->writtenAt, kBarrierBufferUpdate);
    m_Barriers.BarrierIfWritten(to->writtenAt, kBarrierBufferUpdate);
    CounterBarrierIfWritten(from->counterWrittenAt);
    const bool ownsSlot = from->poolSlot >= 0 && m_Compute->poolOwners[from->poolSlot] == source;
    const uint32_t sourceName = ownsSlot ? m_Compute->counterPool->GetName() : CounterStoreOf(*from).GetName();
    const uint64_t sourceOffset = ownsSlot ? uint64_t(from->poolSlot) * 4 : 0;
    m_Api.CopyBufferSubData(sourceName, StorageOf(destination).GetName(), sourceOffset, destinationOffset, 4);
}

void GfxDeviceGLES::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    if (source == nullptr || destination == nullptr || source->GetBufferSize() != destination->GetBufferSize())
        return;
    DataBufferGLES* from = static_cast<BufferGLES*>(source)->GetDataBuffer();
    DataBufferGLES* to = static_cast<BufferGLES*>(destination)->GetDataBuffer();
    if (from == nullptr || to == nullptr)
        return;
    if (ComputeBufferStateGLES* state = GetComputeBufferState(source))
        m_Barriers.BarrierIfWritten(state->writtenAt, kBarrierBufferUpdate);
    m_Api.CopyBufferSubData(from->GetName(), to->GetName(), 0, 0, source->GetBufferSize());
}

// ---- random-write targets

namespace GfxDeviceGLESComputeImpl
{
// A target index holds a texture or a buffer, never both.
void SetRandomWriteTarget(ComputeStateGLES& state, int32_t index, TextureID texture, ComputeBufferID buffer)
{
    if (index < 0 || index >= kComputeRandomWriteTargetCount)
        return WarningString("Random write target index out of bounds");
    state.randomWriteTextures[index] = texture;
    state.randomWriteBuffers[index] = buffer;
    state.randomWriteHighest = std::max(state.randomWriteHighest, index);
}
}

void GfxDeviceGLES::SetRandomWriteTargetTexture(int32_t index, TextureID texture)
{
    using namespace GfxDeviceGLESComputeImpl;
    SetRandomWriteTarget(StateOf(m_Compute), index, texture, 0);
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer)
{
    using namespace GfxDeviceGLESComputeImpl;
    SetRandomWriteTarget(StateOf(m_Compute), index, 0, buffer);
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    if (m_Compute == nullptr)
        return;
    for (int32_t i = 0; i <= m_Compute->randomWriteHighest; ++i)
    {
        m_Compute->randomWriteTextures[i] = 0;
        m_Compute->randomWriteBuffers[i] = 0;
    }
    m_Compute->randomWriteHighest = -1;
}

bool GfxDeviceGLES::HasActiveRandomWriteTargets()
{
    return m_Compute != nullptr && m_Compute->randomWriteHighest != -1;
}

TextureID GfxDeviceGLES::GetRandomWriteTexture(int32_t index) const
{
    return m_Compute != nullptr && index >= 0 && index < kComputeRandomWriteTargetCount
        ? m_Compute->randomWriteTextures[index]
        : 0;
}

ComputeBufferID GfxDeviceGLES::GetRandomWriteBuffer(int32_t index) const
{
    return m_Compute != nullptr && index >= 0 && index < kComputeRandomWriteTargetCount
        ? m_Compute->randomWriteBuffers[index]
        : 0;
}

void GfxDeviceGLES::BindRandomWriteTargetsForDraw()
{
    if (m_Compute == nullptr || m_Compute->randomWriteHighest < 0)
        return;
    for (int32_t index = 0; index <= m_Compute->randomWriteHighest; ++index)
    {
        if (m_Compute->randomWriteTextures[index] != 0)
            BindComputeImage(m_Compute->randomWriteTextures[index], index, 0);
        else if (m_Compute->randomWriteBuffers[index] != 0)
            BindComputeBuffer(m_Compute->randomWriteBuffers[index], index, ComputeCounterInfoGLES(), false, true);
    }
    // BeforeDrawCall issues what these bindings left pending.
}

// ---- dispatch

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle* handle, uint32_t x, uint32_t y, uint32_t z)
{
    using namespace GfxDeviceGLESComputeImpl;
    if (handle == nullptr || *handle == nullptr)
        return;
    m_Api.UseProgram(ProgramOf(*handle)->program, false);
    m_Barriers.SetAllowed(kBarriersAllowedForDispatch);
    m_Barriers.IssuePending();
    StampComputeWrites();
    m_Api.GL().glDispatchCompute(x, y, z);
}

void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgramHandle* handle, ComputeBufferID args,
    uint32_t argsOffset)
{
    using namespace GfxDeviceGLESComputeImpl;
    if (handle == nullptr || *handle == nullptr || m_Compute == nullptr)
        return;
    auto found = m_Compute->ids.find(args);
    if (found == m_Compute->ids.end())
        return;
    GfxBuffer* buffer = found->second;
    // Three 32-bit group counts must lie inside the buffer.
    if (uint64_t(argsOffset) + 12 > buffer->GetBufferSize() || (argsOffset & 3u) != 0)
        return ErrorStringMsg("Indirect dispatch arguments out of bounds (offset %u)", argsOffset);
    ComputeBufferStateGLES* state = GetComputeBufferState(buffer);
    if (state == nullptr)
        return;
    state->indirectArguments = true;
    m_Barriers.NoteUse(state->writtenAt, kBarrierCommand);
    m_Api.UseProgram(ProgramOf(*handle)->program, false);
    m_Barriers.SetAllowed(kBarriersAllowedForDispatch | MemoryBarriersGLES::BarrierBit(kBarrierCommand));
    m_Barriers.IssuePending();
    StampComputeWrites();
    DataBufferGLES& data = StorageOf(buffer);
    data.MarkUsed();
    m_Api.GL().glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, data.GetName());
    m_Api.GL().glDispatchComputeIndirect(GLintptr(argsOffset));
}
