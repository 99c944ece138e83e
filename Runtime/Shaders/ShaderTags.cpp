#include "Runtime/Shaders/ShaderTags.h"

#include <cstring>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/SpinLock.h"

namespace ShaderTagsDetail
{
const char* const kBuiltinTags[kShaderTagBuiltinCount] = {"<invalid>", "LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR",
    "Vertex", "VertexLM", "VertexLMRGBM", "true", "QUEUE", "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR",
    "SHADOWSUPPORT", "PASSFLAGS", "RenderType", "DisableBatching", "LodFading", "RenderPipeline"};

// The light-mode names of the pass types, in pass-type order.
const char* const kPassTypeNames[] = {"ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD",
    "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED", "META", "MOTIONVECTORS",
    "NEVEREXECUTED", "SRPDEFAULTUNLIT"};

inline unsigned char Lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

struct CaseInsensitiveLess
{
    bool operator()(const char* a, const char* b) const
    {
        for (;; ++a, ++b)
        {
            const unsigned char ca = Lower(static_cast<unsigned char>(*a));
            const unsigned char cb = Lower(static_cast<unsigned char>(*b));
            if (ca != cb || ca == 0)
                return ca < cb;
        }
    }
};

typedef std::map<const char*, int32_t, CaseInsensitiveLess> Map;

Map* s_Map = nullptr;
SpinLock s_Lock;
int32_t s_PassTypeIDs[ShaderTagRegistry::kPassTypeTableSize] = {};
}

namespace ShaderTagRegistry
{
using namespace ShaderTagsDetail;

int32_t GetID(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return 0;
    s_Lock.ReadLock();
    if (s_Map == nullptr)
    {
        s_Lock.ReadUnlock();
        return 0;
    }
    auto it = s_Map->find(text);
    if (it != s_Map->end())
    {
        const int32_t id = it->second;
        s_Lock.ReadUnlock();
        return id;
    }
    s_Lock.ReadUnlock();

    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(KELVO_MALLOC(kMemShader, length));
    std::memcpy(copy, text, length);
    int32_t id;
    {
        SpinLock::AutoLock lock(s_Lock);
        if (s_Map == nullptr)
            id = 0;
        else
        {
            auto inserted = s_Map->emplace(copy, int32_t(s_Map->size()));
            id = inserted.first->second;
            if (inserted.second)
                return id;
        }
    }
    KELVO_FREE(kMemShader, copy);
    return id;
}

core::string GetName(int32_t id)
{
    if (id == 0)
        return core::string();
    s_Lock.ReadLock();
    if (s_Map != nullptr)
    {
        for (const auto& entry : *s_Map)
        {
            if (entry.second == id)
            {
                core::string name(entry.first);
                s_Lock.ReadUnlock();
                return name;
            }
        }
    }
    s_Lock.ReadUnlock();
    return core::string("<unknown tag>");
}

void Initialize()
{
    {
        SpinLock::AutoLock lock(s_Lock);
        if (s_Map != nullptr)
            return;
        s_Map = KELVO_NEW(Map, kMemShader)();
    }
    // Registered in order, so the ids are the positions in the list.
    for (const char* text : kBuiltinTags)
    {
        const size_t length = std::strlen(text) + 1;
        char* copy = static_cast<char*>(KELVO_MALLOC(kMemShader, length));
        std::memcpy(copy, text, length);
        SpinLock::AutoLock lock(s_Lock);
        s_Map->emplace(copy, int32_t(s_Map->size()));
    }
    int32_t passType = 0;
    for (const char* name : kPassTypeNames)
        s_PassTypeIDs[passType++] = GetID(name);
}

void Cleanup()
{
    Map* map;
    {
        SpinLock::AutoLock lock(s_Lock);
        map = s_Map;
        s_Map = nullptr;
    }
    if (map == nullptr)
        return;
    for (auto& entry : *map)
        KELVO_FREE(kMemShader, const_cast<char*>(entry.first));
    KELVO_DELETE(map, kMemShader);
    std::memset(s_PassTypeIDs, 0, sizeof(s_PassTypeIDs));
}

bool IsInitialized()
{
    s_Lock.ReadLock();
    const bool initialized = s_Map != nullptr;
    s_Lock.ReadUnlock();
    return initialized;
}

int32_t GetPassTypeTagID(int32_t passType)
{
    return passType >= 0 && passType < kPassTypeTableSize ? s_PassTypeIDs[passType] : 0;
}
}
