#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"

namespace ApiLayerGLESImpl
{
ApiLayerGLES* g_ActiveLayer = nullptr;
const void* const kInvalidContextForOther = reinterpret_cast<void*>(uintptr_t(-1));
}

ApiLayerGLES* GetApiLayerGLES()
{
    return ApiLayerGLESImpl::g_ActiveLayer;
}

void SetApiLayerGLES(ApiLayerGLES* api)
{
    ApiLayerGLESImpl::g_ActiveLayer = api;
}

// ---- initialisation

std::vector<std::string> ApiLayerGLES::ReadExtensionNames(int32_t level) const
{
    std::vector<std::string> names;
    if (HasARGV("no-extensions"))
        return names;
    const std::string renderer = GetGLString(1);
    if (level == kGLLevelES20 || renderer.rfind("Adreno (TM) 3", 0) == 0 || m_GL.glGetStringi == nullptr)
    {
        const std::string text = GetGLString(3);
        size_t start = 0;
        while (start < text.size())
        {
            size_t end = text.find(' ', start);
            end = end == std::string::npos ? text.size() : end;
            if (end > start)
                names.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return names;
    }
    const int32_t count = GetInteger(GL_NUM_EXTENSIONS);
    for (int32_t i = 0; i < count; ++i)
    {
        const GLubyte* name = m_GL.glGetStringi(GL_EXTENSIONS, i);
        if (name != nullptr)
            names.emplace_back(reinterpret_cast<const char*>(name));
    }
    return names;
}

bool ApiLayerGLES::Init(int32_t& level)
{
    // Alternate entry points are looked up by the extensions the context lists; the list is
    // read through the core entries, which every level has.
    std::vector<std::string> listed;
    auto hasExtension = [&listed](const char* name) {
        for (const std::string& entry : listed)
            if (entry == name)
                return true;
        return false;
    };
    if (!LoadGLESFunctions(m_GL, nullptr))
        return false;
    m_Level = level;
    listed = ReadExtensionNames(level);
    LoadGLESFunctions(m_GL, hasExtension);
    m_ExtensionNames = listed;
    ParseExtensions(m_ExtensionNames);
    GraphicsCaps localCaps;
    GraphicsCaps* caps = GetGraphicsCaps();
    InitGLESGraphicsCaps(m_GL, caps != nullptr ? *caps : localCaps, level, m_ExtensionNames);
    m_Level = level;
    m_Translation.Init(GetGraphicsCapsGLES());
    return true;
}

std::string ApiLayerGLES::GetGLString(int32_t kind) const
{
    if (m_GL.glGetString == nullptr)
        return std::string();
    const GLubyte* text = m_GL.glGetString(GL_VENDOR + kind);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

bool ApiLayerGLES::QueryExtension(const char* name) const
{
    if (HasARGV("no-extensions") || name == nullptr || name[0] == 0)
        return false;
    if (m_Level == kGLLevelES20)
    {
        // Every occurrence counts, so "GL_EXT_sRGB" is found behind "GL_EXT_sRGB_write_control".
        const std::string text = GetGLString(3);
        const size_t length = std::strlen(name);
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
        {
            const bool startsWord = at == 0 || text[at - 1] == ' ';
            const bool endsWord = at + length == text.size() || text[at + length] == ' ';
            if (startsWord && endsWord)
                return true;
        }
        return false;
    }
    if (m_GL.glGetStringi == nullptr)
        return false;
    const int32_t count = GetInteger(GL_NUM_EXTENSIONS);
    for (int32_t i = 0; i < count; ++i)
    {
        const GLubyte* entry = m_GL.glGetStringi(GL_EXTENSIONS, i);
        if (entry != nullptr && std::strcmp(reinterpret_cast<const char*>(entry), name) == 0)
            return true;
    }
    return false;
}

// ---- context and cache

bool ApiLayerGLES::SetCurrentContext(void* context)
{
    if (context == InvalidGLContext())
        return false;
    m_CurrentContext = context;
    return true;
}

void ApiLayerGLES::InitStateCache(ContextTableGLES& table)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    m_Thread = std::this_thread::get_id();
    m_CacheValid = false;
    m_EnabledCaps = 0;

    m_GL.glDisable(GL_DEPTH_TEST);
    Disable(kGLCapBlend);
    Disable(kGLCapAlphaToCoverage);
    Disable(kGLCapStencilTest);
    Disable(kGLCapPolygonOffsetFill);
    Disable(kGLCapScissorTest);
    if (caps.hasFramebufferSRGBControl)
        Disable(kGLCapFramebufferSRGB);
    Enable(kGLCapDither);

    m_GL.glDepthMask(GL_FALSE);
    Enable(kGLCapDepthTest);
    m_GL.glDepthFunc(GL_ALWAYS);
    m_GL.glColorMask(1, 1, 1, 1);
    m_GL.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    m_GL.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    m_GL.glStencilFuncSeparate(GL_FRONT, GL_ALWAYS, 0, 0xFF);
    m_GL.glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP);
    m_GL.glStencilFuncSeparate(GL_BACK, GL_ALWAYS, 0, 0xFF);
    m_GL.glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP);
    m_GL.glStencilMask(0xFF);
    m_StencilState = nullptr;

    m_CullMode = -1;
    SetCullMode(2);
    m_GL.glFrontFace(GL_CW);
    m_ClipMask = 0;

    const int32_t units = std::min(caps.maxTextureUnits, kGLMaxCachedTextureUnits);
    for (TextureUnit& unit : m_Units)
        unit.sampler = kInvalidGLName;
    if (caps.hasSamplerObjects)
        for (int32_t unit = 0; unit < units; ++unit)
            BindSampler(unit, 0);

    for (int32_t slot = kGLBufferElementArray; slot <= kGLBufferDrawIndirect; ++slot)
        m_Buffers[slot] = kInvalidGLName;
    m_GL.glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_GL.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_Buffers[kGLBufferArray] = m_Buffers[kGLBufferElementArray] = 0;
    if (caps.hasIndirectDraw)
        m_GL.glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    if (caps.hasCopyBuffer)
    {
        m_GL.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        m_GL.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    if (caps.hasUniformBuffers)
        for (int32_t i = 0; i < caps.maxUniformBufferBindings; ++i)
        {
            m_Buffers[kGLBindingUniformFirst + i] = kInvalidGLName;
            m_GL.glBindBufferBase(GL_UNIFORM_BUFFER, i, 0);
        }
    m_PatchVertices = -1;
    if (caps.shaderCaps & kShaderCapsCompute)
    {
        for (int32_t i = 0; i < caps.maxShaderStorageBufferBindings; ++i)
        {
            m_Buffers[kGLBindingShaderStorageFirst + i] = kInvalidGLName;
            m_GL.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, i, 0);
        }
        for (int32_t i = 0; i < caps.maxAtomicCounterBufferBindings; ++i)
        {
            m_Buffers[kGLBindingAtomicCounterFirst + i] = kInvalidGLName;
            m_GL.glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, i, 0);
        }
        m_GL.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    }

    m_Program = 0;
    m_ProgramHasTessellation = false;
    m_GL.glUseProgram(0);

    m_ActiveUnit = -1;
    for (int32_t unit = units - 1; unit >= 0; --unit)
    {
        m_Units[unit].name = 0;
        BindTextureOnUnit(unit, 0, GL_TEXTURE_2D);
    }

    if (caps.level != kGLLevelES20)
        m_GL.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    m_Framebuffers[0] = m_Framebuffers[1] = GLContextHandle{kInvalidGLName, InvalidGLContext()};
    BindFramebuffer(0, GetDefaultFramebuffer(table));
    BindFramebuffer(1, GLContextHandle{0, m_CurrentContext});

    m_VertexArray = GetContextVertexArray(table);
    m_EnabledAttribs = ~0u;
    for (int32_t i = 0; i < std::min(caps.maxVertexAttribs, kGLMaxVertexAttribs); ++i)
        DisableVertexAttrib(i);
    m_CacheValid = true;
}

// ---- programs

void ApiLayerGLES::LogInfoLog(GetObjectParameter getParameter, GetObjectLog getLog, uint32_t object,
    const char* format, const char* withoutLog)
{
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
    {
        ErrorString(withoutLog);
        return;
    }
    std::string log(length, '\0');
    getLog(object, length, nullptr, log.data());
    ErrorStringMsg(format, log.c_str());
}

uint32_t ApiLayerGLES::CompileShader(int32_t stage, const char* source)
{
    uint32_t shader = m_GL.glCreateShader(TranslationGLES::ShaderStage(stage));
    m_GL.glShaderSource(shader, 1, &source, nullptr);
    m_GL.glCompileShader(shader);
    GLint status = 0;
    m_GL.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return shader;
    LogInfoLog(m_GL.glGetShaderiv, m_GL.glGetShaderInfoLog, shader, "-------- GLSL error: %s\n\n",
        "GLSL compilation failed, no infolog provided");
    m_GL.glDeleteShader(shader);
    return 0;
}

void ApiLayerGLES::DeleteShader(uint32_t& shader)
{
    if (!IsValidGLName(shader))
        return;
    m_GL.glDeleteShader(shader);
    shader = kInvalidGLName;
}

uint32_t ApiLayerGLES::CreateGraphicsProgram(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry,
    uint32_t fragment)
{
    const uint32_t program = m_GL.glCreateProgram();
    for (uint32_t shader : {vertex, hull, domain, geometry, fragment})
        if (shader != 0)
            m_GL.glAttachShader(program, shader);
    return program;
}

void ApiLayerGLES::LinkProgram(uint32_t program)
{
    m_GL.glLinkProgram(program);
}

bool ApiLayerGLES::CheckProgram(uint32_t& program)
{
    GLint status = 0;
    m_GL.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;
    LogInfoLog(m_GL.glGetProgramiv, m_GL.glGetProgramInfoLog, program, "-------- GLSL link error: %s\n\n",
        "-------- GLSL link failed, no info log provided.");
    DeleteProgram(program);
    return false;
}

void ApiLayerGLES::UseProgram(uint32_t program, bool hasTessellation)
{
    m_ProgramHasTessellation = hasTessellation;
    if (m_CacheValid && m_Program == program)
        return;
    m_Program = program;
    m_GL.glUseProgram(program);
}

void ApiLayerGLES::DeleteProgram(uint32_t& program)
{
    if (!IsValidGLName(program))
        return;
    if (m_Program == program)
    {
        m_Program = 0;
        m_ProgramHasTessellation = false;
        m_GL.glUseProgram(0);
    }
    m_GL.glDeleteProgram(program);
    program = kInvalidGLName;
}

// ---- state switches

void ApiLayerGLES::SetCapability(int32_t capIndex, bool enable)
{
    const uint32_t bit = 1u << capIndex;
    if (m_CacheValid && ((m_EnabledCaps & bit) != 0) == enable)
        return;
    m_EnabledCaps = enable ? (m_EnabledCaps | bit) : (m_EnabledCaps & ~bit);
    if (enable)
        m_GL.glEnable(TranslationGLES::Capability(capIndex));
    else
        m_GL.glDisable(TranslationGLES::Capability(capIndex));
}

void ApiLayerGLES::Enable(int32_t capIndex)
{
    SetCapability(capIndex, true);
}

void ApiLayerGLES::Disable(int32_t capIndex)
{
    SetCapability(capIndex, false);
}

void ApiLayerGLES::SetCullMode(int32_t mode)
{
    if (m_CacheValid && m_CullMode == mode)
        return;
    if (mode == 0)
        Disable(kGLCapCullFace);
    else if (mode == 1 || mode == 2)
    {
        m_GL.glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
        Enable(kGLCapCullFace);
    }
    else
        return;
    m_CullMode = mode;
}

void ApiLayerGLES::SetClipDistances(uint32_t mask)
{
    if (!GetGraphicsCapsGLES().hasClipDistance || (m_CacheValid && m_ClipMask == mask))
        return;
    const uint32_t changed = m_ClipMask ^ mask;
    for (uint32_t bit = 0; bit < 32 && (changed >> bit) != 0; ++bit)
    {
        if (!((changed >> bit) & 1u))
            continue;
        if ((mask >> bit) & 1u)
            m_GL.glEnable(GL_CLIP_DISTANCE0_EXT + bit);
        else
            m_GL.glDisable(GL_CLIP_DISTANCE0_EXT + bit);
    }
    m_ClipMask = mask;
}

void ApiLayerGLES::SetPatchVertices(int32_t count)
{
    if ((m_CacheValid && m_PatchVertices == count) || m_GL.glPatchParameteri == nullptr)
        return;
    m_PatchVertices = count;
    m_GL.glPatchParameteri(GL_PATCH_VERTICES, count);
}

void ApiLayerGLES::SetStencilState(const GfxStencilState* state, int32_t reference)
{
    if (state == nullptr || (state == m_StencilState && reference == m_StencilRef))
        return;
    m_StencilState = state;
    m_StencilRef = reference;
    if (state->enabled)
        Enable(kGLCapStencilTest);
    else
        Disable(kGLCapStencilTest);
    m_GL.glStencilFuncSeparate(GL_FRONT, TranslationGLES::CompareFunction(state->frontFunc), reference, state->readMask);
    m_GL.glStencilOpSeparate(GL_FRONT, TranslationGLES::StencilOperation(state->frontFail),
        TranslationGLES::StencilOperation(state->frontDepthFail), TranslationGLES::StencilOperation(state->frontPass));
    m_GL.glStencilFuncSeparate(GL_BACK, TranslationGLES::CompareFunction(state->backFunc), reference, state->readMask);
    m_GL.glStencilOpSeparate(GL_BACK, TranslationGLES::StencilOperation(state->backFail),
        TranslationGLES::StencilOperation(state->backDepthFail), TranslationGLES::StencilOperation(state->backPass));
    m_GL.glStencilMask(state->writeMask);
}

int32_t ApiLayerGLES::GetInteger(uint32_t pname) const
{
    GLint value = 0;
    if (m_GL.glGetIntegerv != nullptr)
        m_GL.glGetIntegerv(pname, &value);
    return value;
}

void ApiLayerGLES::Submit(int32_t kind)
{
    if (kind == 0)
        m_GL.glFlush();
    else if (kind == 1)
        m_GL.glFinish();
}

// ---- bindings

void ApiLayerGLES::BindFramebuffer(int32_t index, GLContextHandle handle)
{
    const GLContextHandle cached = m_Framebuffers[index];
    if ((handle.name == 0 && cached.name == 0) || handle == cached)
        return;
    const uint32_t target = m_Translation.framebufferTargets[index];
    if (target == GL_FRAMEBUFFER)
        m_Framebuffers[0] = m_Framebuffers[1] = handle;
    else
        m_Framebuffers[index] = handle;
    // A framebuffer of another context must never be bound by accident: GL rejects -1.
    const uint32_t name = handle.name != 0 && handle.context != m_CurrentContext ? kInvalidGLName : handle.name;
    m_GL.glBindFramebuffer(target != 0 ? target : GL_FRAMEBUFFER, name);
}

void ApiLayerGLES::ActiveTexture(int32_t unit)
{
    if (m_CacheValid && m_ActiveUnit == unit)
        return;
    m_ActiveUnit = unit;
    m_GL.glActiveTexture(GL_TEXTURE0 + unit);
}

void ApiLayerGLES::BindTexture(uint32_t name, uint32_t target)
{
    const int32_t unit = m_ActiveUnit >= 0 && m_ActiveUnit < kGLMaxCachedTextureUnits ? m_ActiveUnit : 0;
    TextureUnit& cached = m_Units[unit];
    if (m_CacheValid && cached.name == name)
        return;
    cached.name = name;
    cached.target = target;
    m_GL.glBindTexture(target, name);
}

void ApiLayerGLES::BindTextureOnUnit(int32_t unit, uint32_t name, uint32_t target)
{
    ActiveTexture(unit);
    BindTexture(name, target);
}

void ApiLayerGLES::BindSampler(int32_t unit, uint32_t sampler)
{
    if (unit < 0 || unit >= kGLMaxCachedTextureUnits || (m_CacheValid && m_Units[unit].sampler == sampler))
        return;
    m_Units[unit].sampler = sampler;
    m_GL.glBindSampler(unit, sampler);
}

uint32_t ApiLayerGLES::BufferTargetFor(int32_t targetIndex) const
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    return TranslationGLES::BufferTarget(caps.useSeparateBufferTargets ? targetIndex : caps.bufferUpdateTarget);
}

int32_t ApiLayerGLES::BindingSlotFor(int32_t targetIndex) const
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    return caps.useSeparateBufferTargets ? targetIndex : caps.bufferUpdateTarget;
}

uint32_t ApiLayerGLES::BindBuffer(uint32_t name, int32_t targetIndex)
{
    const int32_t slot = BindingSlotFor(targetIndex);
    const uint32_t target = BufferTargetFor(targetIndex);
    if (m_CacheValid && m_Buffers[slot] == name)
        return target;
    m_Buffers[slot] = name;
    m_GL.glBindBuffer(target, name);
    return target;
}

void ApiLayerGLES::BindElementArrayBuffer(uint32_t name)
{
    if (m_CacheValid && m_Buffers[kGLBufferElementArray] == name)
        return;
    m_Buffers[kGLBufferElementArray] = name;
    m_GL.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
}

void ApiLayerGLES::BindUniformBuffer(int32_t index, uint32_t name)
{
    uint32_t& cached = m_Buffers[kGLBindingUniformFirst + index];
    if (index < 0 || index >= 64 || (m_CacheValid && cached == name))
        return;
    cached = name;
    m_GL.glBindBufferBase(GL_UNIFORM_BUFFER, index, name);
}

GLContextHandle ApiLayerGLES::GenVertexArray()
{
    GLuint name = 0;
    m_GL.glGenVertexArrays(1, &name);
    return GLContextHandle{name, m_CurrentContext};
}

void ApiLayerGLES::BindVertexArray(GLContextHandle handle)
{
    if (m_CacheValid && ((handle.name == 0 && m_VertexArray.name == 0) || handle == m_VertexArray))
        return;
    m_VertexArray = handle;
    const uint32_t name = handle.name != 0 && handle.context != m_CurrentContext ? kInvalidGLName : handle.name;
    if (m_GL.glBindVertexArray != nullptr)
        m_GL.glBindVertexArray(name);
}

void ApiLayerGLES::SetVertexAttrib(int32_t index, uint32_t buffer, int32_t format, int32_t components,
    uint32_t stride, uint64_t offset)
{
    if (index < 0 || index >= kGLMaxVertexAttribs)
        return;
    if (stride == 0)
    {
        DisableVertexAttrib(index);
        float value[4] = {0, 0, 0, 0};
        if (format == 0)
        {
            const float zero[4] = {0, 0, -1, 0}, other[4] = {1, 0, 0, -1};
            std::memcpy(value, offset == 0 ? zero : other, sizeof(value));
        }
        else if (offset == 0)
            value[2] = 1;
        else if (offset == 4)
            value[0] = value[3] = 1;
        else if (offset == 8)
            value[0] = value[1] = value[2] = value[3] = 1;
        m_GL.glVertexAttrib4fv(index, value);
        return;
    }
    if (!(m_CacheValid && (m_EnabledAttribs >> index) & 1u))
    {
        m_EnabledAttribs |= 1u << index;
        m_GL.glEnableVertexAttribArray(index);
    }
    VertexAttrib& cached = m_Attribs[index];
    if (m_CacheValid && cached.buffer == buffer && cached.format == format && cached.components == components
        && cached.stride == stride && cached.offset == offset)
        return;
    cached = VertexAttrib{buffer, format, components, stride, offset};
    // Attribute pointers read GL_ARRAY_BUFFER itself, whatever the update target is.
    if (!(m_CacheValid && m_Buffers[kGLBufferArray] == buffer))
    {
        m_Buffers[kGLBufferArray] = buffer;
        m_GL.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    }
    const GLVertexFormat& vertex = m_Translation.VertexFormat(format);
    const void* pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
    if (vertex.kind == kGLVertexInteger)
        m_GL.glVertexAttribIPointer(index, components, vertex.type, stride, pointer);
    else
        m_GL.glVertexAttribPointer(index, components, vertex.type, vertex.kind == kGLVertexNormalized, stride, pointer);
}

void ApiLayerGLES::DisableVertexAttrib(int32_t index)
{
    m_Attribs[index] = VertexAttrib{0, 0, 0, kInvalidGLName, 0};
    if (m_CacheValid && !((m_EnabledAttribs >> index) & 1u))
        return;
    m_EnabledAttribs &= ~(1u << index);
    m_GL.glDisableVertexAttribArray(index);
}

// ---- errors

bool ApiLayerGLES::CheckErrors(const char* prefix, const char* file, int line)
{
    if (m_GL.glGetError == nullptr)
        return true;
    for (int32_t count = 0;; ++count)
    {
        const GLenum error = m_GL.glGetError();
        if (error == GL_NO_ERROR)
            return count == 0;
        if (count > kGLMaxReportedErrors)
        {
            PrintfConsole("GLES: error count exceeds %i, stop reporting errors\n", kGLMaxReportedErrors);
            return false;
        }
        const char* text = "Unknown error";
        switch (error)
        {
            case 0x500: text = "GL_INVALID_ENUM: enum argument out of range"; break;
            case 0x501: text = "GL_INVALID_VALUE: Numeric argument out of range"; break;
            case 0x502: text = "GL_INVALID_OPERATION: Operation illegal in current state"; break;
            case 0x503: text = "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow"; break;
            case 0x504: text = "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow"; break;
            case 0x505: text = "GL_OUT_OF_MEMORY: Not enough memory left to execute command"; break;
            case 0x506:
                text = "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
                break;
        }
        const std::string message = prefix != nullptr && prefix[0] != 0 ? std::string(prefix) + ": " + text : text;
        LogEntry entry;
        entry.message = message.c_str();
        entry.file = file != nullptr ? file : "";
        entry.line = line;
        entry.mode = kLogModeAssert;
        WriteLogEntry(entry);
    }
}

// ---- draws

void ApiLayerGLES::DrawElements(int32_t topology, uint32_t count, uint32_t indexType, uint64_t byteOffset)
{
    const uint32_t primitive = m_ProgramHasTessellation ? GL_PATCHES : TranslationGLES::Topology(topology);
    m_GL.glDrawElements(primitive, count, indexType, reinterpret_cast<const void*>(static_cast<uintptr_t>(byteOffset)));
}
