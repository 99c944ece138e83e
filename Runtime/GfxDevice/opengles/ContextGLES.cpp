#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include <cstring>
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLESShellServices.h"
#include "Runtime/Utilities/Argv.h"

namespace ContextGLESImpl
{
const char* const kGLNames[kGLExtensionCount] = {
#define KELVO_GL_EXTENSION_NAME(name) #name,
    KELVO_GL_EXTENSIONS(KELVO_GL_EXTENSION_NAME)
#undef KELVO_GL_EXTENSION_NAME
};
const char* const kWebNames[kWebExtensionCount] = {
#define KELVO_WEB_EXTENSION_NAME(name) #name,
    KELVO_WEB_EXTENSIONS(KELVO_WEB_EXTENSION_NAME)
#undef KELVO_WEB_EXTENSION_NAME
};
uint32_t g_GLBits[5] = {};
uint32_t g_WebBits = 0;
}

const char* GetGLExtensionName(GLExtension extension)
{
    return extension >= 0 && extension < kGLExtensionCount ? ContextGLESImpl::kGLNames[extension] : "";
}

void ClearExtensions()
{
    std::memset(ContextGLESImpl::g_GLBits, 0, sizeof(ContextGLESImpl::g_GLBits));
    ContextGLESImpl::g_WebBits = 0;
}

void ParseExtensions(const std::vector<std::string>& names)
{
    using namespace ContextGLESImpl;
    ClearExtensions();
    for (const std::string& name : names)
    {
        const bool isGL = name.rfind("GL_", 0) == 0 || name.rfind("GLX_", 0) == 0;
        if (isGL)
        {
            for (int32_t bit = 0; bit < kGLExtensionCount; ++bit)
                if (name == kGLNames[bit])
                {
                    g_GLBits[bit / 32] |= 1u << (bit % 32);
                    break;
                }
            continue;
        }
        for (int32_t bit = 0; bit < kWebExtensionCount; ++bit)
            if (name == kWebNames[bit])
            {
                g_WebBits |= 1u << bit;
                break;
            }
    }
}

bool HasExtension(GLExtension extension)
{
    return extension >= 0 && extension < kGLExtensionCount
        && ((ContextGLESImpl::g_GLBits[extension / 32] >> (extension % 32)) & 1u);
}

bool HasWebExtension(WebGLExtension extension)
{
    return extension >= 0 && extension < kWebExtensionCount && ((ContextGLESImpl::g_WebBits >> extension) & 1u);
}

std::string JoinExtensionNames(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += " " + name;
    return text;
}

std::string GetContextLevelName(int32_t level)
{
    static const char* const names[] = {"OpenGL", "OpenGL ES 2.0", "OpenGL ES 3.0", "OpenGL ES 3.1",
        "OpenGL ES 3.1 AEP", "OpenGL 3.2", "OpenGL 3.3", "OpenGL 4.0", "OpenGL 4.1", "OpenGL 4.2", "OpenGL 4.3",
        "OpenGL 4.4", "OpenGL 4.5"};
    if (level < 0 || level > 12)
        level = 0;
    const bool clamped = level > 0 && HasARGV("force-clamped");
    return std::string(" <") + names[level] + (clamped ? " (no extensions)" : "") + ">";
}

GLContextLevelInfo GetContextLevelInfo(int32_t level)
{
    static const GLContextLevelInfo table[12] = {{2, 0, 0xE3}, {3, 0, 0xEEB}, {3, 1, 0x10CEEB}, {3, 1, 0x10CEEB},
        {3, 2, 0x1EFF}, {3, 3, 0x1EFF}, {4, 0, 0x1EFF}, {4, 1, 0x133EFF}, {4, 2, 0x133EFF}, {4, 3, 0x13FEFF},
        {4, 4, 0x13FEFF}, {4, 5, 0x13FEFF}};
    return level >= 1 && level <= 12 ? table[level - 1] : GLContextLevelInfo{0, 0, 0};
}

ContextDataGLES::ContextDataGLES(void* context_, ApiLayerGLES& api_)
    : context(context_), api(&api_), framebuffers(std::make_unique<FramebufferManagerGLES>(api_, *this))
{
}

ContextDataGLES::~ContextDataGLES() = default;

ContextDataGLES* ActivateContext(ContextTableGLES& table, ApiLayerGLES& api, void* context)
{
    bool lookUp = true;
    if (context == MasterGLContextMarker())
    {
        api.SetCurrentContext(GetPlatformCurrentContext());
        if (!table.records.empty())
        {
            table.current = table.master;
            table.currentRecord = table.masterRecord;
            lookUp = false;
        }
    }
    else
        api.SetCurrentContext(context);

    if (lookUp && context != table.current)
    {
        auto found = table.records.find(context);
        if (found == table.records.end())
        {
            const bool first = table.records.empty();
            auto record = std::make_unique<ContextDataGLES>(context, api);
            ContextDataGLES* raw = record.get();
            table.records.emplace(context, std::move(record));
            if (first)
            {
                table.master = context;
                table.masterRecord = raw;
            }
            table.current = context;
            table.currentRecord = raw;
        }
        else
        {
            table.current = context;
            table.currentRecord = found->second.get();
        }
    }
    api.InitStateCache(table);
    return table.currentRecord;
}

void ReleaseContexts(ContextTableGLES& table)
{
    for (auto& entry : table.records)
    {
        entry.second->framebuffers->ReleaseAll();
        entry.second->api->BindVertexArray(entry.second->vertexArray);
    }
    table.current = nullptr;
    table.currentRecord = nullptr;
}

FramebufferManagerGLES* GetCurrentFramebufferManager(ContextTableGLES& table)
{
    return table.currentRecord != nullptr ? table.currentRecord->framebuffers.get() : nullptr;
}

GLContextHandle GetDefaultFramebuffer(ContextTableGLES& table)
{
    FramebufferManagerGLES* manager = GetCurrentFramebufferManager(table);
    return manager != nullptr ? manager->GetDefaultFramebufferHandle() : GLContextHandle{0, InvalidGLContext()};
}

GLContextHandle GetContextVertexArray(ContextTableGLES& table)
{
    return table.currentRecord != nullptr ? table.currentRecord->vertexArray : GLContextHandle{};
}

void ForgetSurfaceInOtherContexts(ContextTableGLES& table, RenderSurfaceBase* surface)
{
    for (auto& entry : table.records)
        if (entry.second.get() != table.currentRecord)
            entry.second->framebuffers->ForgetSurface(surface);
}
