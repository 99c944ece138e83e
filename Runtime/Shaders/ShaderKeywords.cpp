#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cstring>
#include <map>
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/SpinLock.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace ShaderKeywordsDetail
{
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

struct Entry
{
    int32_t index;
    ShaderKeywordType type;
};

typedef std::map<const char*, Entry, NameLess> KeywordMap;

struct Registry
{
    KeywordMap entries;
    // The stored name of each index, so that names are found without a walk.
    const char* names[ShaderKeywordRegistry::kMaxKeywords] = {};
};

Registry* s_Registry = nullptr;
SpinLock s_Lock;

struct BuiltinKeyword
{
    const char* name;
    ShaderKeywordType type;
};

constexpr BuiltinKeyword kBuiltins[ShaderKeywordRegistry::kBuiltinKeywordCount] = {
    {"SPOT", kKeywordTypeBuiltin},
    {"DIRECTIONAL", kKeywordTypeBuiltin},
    {"DIRECTIONAL_COOKIE", kKeywordTypeBuiltin},
    {"POINT", kKeywordTypeBuiltin},
    {"POINT_COOKIE", kKeywordTypeBuiltin},
    {"SHADOWS_DEPTH", kKeywordTypeBuiltin},
    {"SHADOWS_SCREEN", kKeywordTypeBuiltin},
    {"SHADOWS_CUBE", kKeywordTypeBuiltin},
    {"SHADOWS_SOFT", kKeywordTypeBuiltin},
    {"SHADOWS_SPLIT_SPHERES", kKeywordTypeBuiltin},
    {"SHADOWS_SINGLE_CASCADE", kKeywordTypeBuiltin},
    {"LIGHTMAP_ON", kKeywordTypeBuiltinMode},
    {"DIRLIGHTMAP_COMBINED", kKeywordTypeBuiltinMode},
    {"DYNAMICLIGHTMAP_ON", kKeywordTypeBuiltinMode},
    {"LIGHTMAP_SHADOW_MIXING", kKeywordTypeBuiltinMode},
    {"SHADOWS_SHADOWMASK", kKeywordTypeBuiltinMode},
    {"LIGHTPROBE_SH", kKeywordTypeBuiltin},
    {"FOG_LINEAR", kKeywordTypeBuiltinMode},
    {"FOG_EXP", kKeywordTypeBuiltinMode},
    {"FOG_EXP2", kKeywordTypeBuiltinMode},
    {"_EMISSION", kKeywordTypeBuiltin},
    {"VERTEXLIGHT_ON", kKeywordTypeBuiltin},
    {"SOFTPARTICLES_ON", kKeywordTypeBuiltin},
    {"KELVO_HDR_ON", kKeywordTypeBuiltin},
    {"LOD_FADE_CROSSFADE", kKeywordTypeBuiltin},
    {"INSTANCING_ON", kKeywordTypeBuiltinMode},
    {"PROCEDURAL_INSTANCING_ON", kKeywordTypeBuiltinMode},
    {"KELVO_SINGLE_PASS_STEREO", kKeywordTypeBuiltinMode},
    {"ETC1_EXTERNAL_ALPHA", kKeywordTypeBuiltin},
    {"STEREO_INSTANCING_ON", kKeywordTypeBuiltinMode},
    {"STEREO_MULTIVIEW_ON", kKeywordTypeBuiltinMode},
    {"STEREO_CUBEMAP_RENDER_ON", kKeywordTypeBuiltinMode},
    {"EDITOR_VISUALIZATION", kKeywordTypeBuiltin},
};

class SharedLock
{
public:
    SharedLock() { s_Lock.ReadLock(); }
    ~SharedLock() { Release(); }
    void Release()
    {
        if (m_Held)
            s_Lock.ReadUnlock();
        m_Held = false;
    }
private:
    bool m_Held = true;
};

// Under the shared (or exclusive) lock: the full-registry message. It is logged (once per
// text) after the lock is released, so that log listeners may look keywords up.
core::string RegistryFullMessage(const Registry& registry, const char* name)
{
    core::string message = Format("Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\n"
                                  "You will have to delete some shaders or make them use less keywords.\n"
                                  "Keywords used in project now:",
        ShaderKeywordRegistry::kMaxKeywords, name);
    for (const auto& entry : registry.entries)
    {
        message.append(" ");
        message.append(entry.first);
    }
    return message;
}

void LogRegistryFull(const core::string& message)
{
    LogMessageOnce(message, kLogModeScriptingError, 0);
}

char* CopyName(const char* name)
{
    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(KELVO_MALLOC_ALIGNED(kMemShader, length, 16));
    std::memcpy(copy, name, length);
    return copy;
}

// Under the exclusive lock: a module registration raises a user keyword.
void RaiseToModule(const char* name)
{
    SpinLock::AutoLock lock(s_Lock);
    if (s_Registry == nullptr)
        return;
    KeywordMap::iterator it = s_Registry->entries.find(name);
    if (it != s_Registry->entries.end() && it->second.type == kKeywordTypeUser)
        it->second.type = kKeywordTypeModule;
}

int32_t AddUnderExclusiveLock(char* copy, ShaderKeywordType type)
{
    core::string fullMessage;
    {
        SpinLock::AutoLock lock(s_Lock);
        Registry& registry = *s_Registry;
        KeywordMap::iterator it = registry.entries.find(copy);
        if (it != registry.entries.end())
        {
            KELVO_FREE(kMemShader, copy);
            return it->second.index;
        }
        if (registry.entries.size() < size_t(ShaderKeywordRegistry::kMaxKeywords))
        {
            const int32_t index = static_cast<int32_t>(registry.entries.size());
            registry.entries.emplace(copy, Entry{index, type == kKeywordTypeFind ? kKeywordTypeUser : type});
            registry.names[index] = copy;
            return index;
        }
        // Another thread filled the registry meanwhile.
        fullMessage = RegistryFullMessage(registry, copy);
    }
    KELVO_FREE(kMemShader, copy);
    LogRegistryFull(fullMessage);
    return ShaderKeywordRegistry::kMaxKeywords - 1;
}
}

namespace ShaderKeywordRegistry
{
using namespace ShaderKeywordsDetail;

void Initialize()
{
    if (s_Registry != nullptr)
        return;
    s_Registry = KELVO_NEW(Registry, kMemShader)();
    for (const BuiltinKeyword& builtin : kBuiltins)
        Create(builtin.name, builtin.type);
}

void Cleanup()
{
    if (s_Registry == nullptr)
        return;
    for (auto& entry : s_Registry->entries)
        KELVO_FREE(kMemShader, const_cast<char*>(entry.first));
    KELVO_DELETE(s_Registry, kMemShader);
}

bool IsInitialized()
{
    return s_Registry != nullptr;
}

int32_t Create(const char* name, ShaderKeywordType type)
{
    KELVO_ASSERT(s_Registry != nullptr);
    {
        SharedLock shared;
        KeywordMap::const_iterator it = s_Registry->entries.find(name);
        if (it != s_Registry->entries.end())
        {
            const int32_t index = it->second.index;
            const bool raise = type == kKeywordTypeModule && it->second.type == kKeywordTypeUser;
            // The shared lock cannot be upgraded in place: the rise looks again under the
            // exclusive one.
            shared.Release();
            if (raise)
                RaiseToModule(name);
            return index;
        }
        if (s_Registry->entries.size() >= size_t(kMaxKeywords))
        {
            const core::string message = RegistryFullMessage(*s_Registry, name);
            shared.Release();
            LogRegistryFull(message);
            return kMaxKeywords - 1;
        }
    }
    return AddUnderExclusiveLock(CopyName(name), type);
}

const char* GetName(int32_t index)
{
    SharedLock shared;
    if (s_Registry == nullptr || index < 0 || index >= kMaxKeywords || s_Registry->names[index] == nullptr)
        return "";
    return s_Registry->names[index];
}

ShaderKeywordType GetType(const char* name)
{
    SharedLock shared;
    if (s_Registry == nullptr)
        return ShaderKeywordType(0);
    KeywordMap::const_iterator it = s_Registry->entries.find(name);
    return it != s_Registry->entries.end() ? it->second.type : ShaderKeywordType(0);
}

int32_t GetKeywordCount()
{
    SharedLock shared;
    return s_Registry != nullptr ? static_cast<int32_t>(s_Registry->entries.size()) : 0;
}
}

void ShaderKeywordSet::FromString(const core::string& text, ShaderKeywordSet& set)
{
    set.Clear();
    constexpr size_t kStackLimit = 1999;
    const size_t length = text.size();
    char stackBuffer[kStackLimit];
    char* scratch = length + 1 <= kStackLimit
        ? stackBuffer
        : static_cast<char*>(KELVO_MALLOC_ALIGNED(kMemTempAlloc, length + 1, 1));
    std::memcpy(scratch, text.c_str(), length);
    scratch[length] = '\0';
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        if (i < length && scratch[i] != ' ')
            continue;
        if (i > start)
        {
            scratch[i] = '\0';
            set.Enable(GetKeywordIndex(scratch + start));
        }
        start = i + 1;
    }
    if (scratch != stackBuffer)
        KELVO_FREE(kMemTempAlloc, scratch);
}

void ShaderKeywordSet::GetNames(const ShaderKeywordSet& set, std::vector<core::string>& names)
{
    names.clear();
    names.reserve(static_cast<size_t>(__builtin_popcountll(set.words[0]) + __builtin_popcountll(set.words[1]) +
        __builtin_popcountll(set.words[2]) + __builtin_popcountll(set.words[3])));
    for (int32_t index = 0; index < ShaderKeywordRegistry::kMaxKeywords; ++index)
    {
        if (set.IsEnabled(index))
            names.emplace_back(ShaderKeywordRegistry::GetName(index));
    }
    std::sort(names.begin(), names.end());
}

void ShaderKeywordSet::ToString(const ShaderKeywordSet& set, core::string& text)
{
    std::vector<core::string> names;
    GetNames(set, names);
    JoinKeywordNames(names, text);
}

void JoinKeywordNames(const std::vector<core::string>& names, core::string& text)
{
    size_t length = 0;
    for (const core::string& name : names)
        length += name.size() + (length != 0 ? 1 : 0);
    text.deallocate();
    text.reserve(length);
    for (const core::string& name : names)
    {
        if (!text.empty())
            text.append(" ", 1);
        text.append(name);
    }
}

void JoinSortedKeywordNames(const std::vector<core::string>& names, core::string& text)
{
    std::vector<core::string> sorted(names);
    std::sort(sorted.begin(), sorted.end());
    JoinKeywordNames(sorted, text);
}
