#include "Runtime/Mono/ScriptingClassCache.h"

#include <atomic>
#include <cstring>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace ScriptingClassCacheFile
{
std::atomic<size_t> g_LookupCount{0};

bool IsMethodEntry(const ScriptingClassCacheEntry& entry)
{
    return entry.kind == kScriptingCacheRequiredMethod || entry.kind == kScriptingCacheOptionalMethod;
}

// The lookup without any message.
const void* FindQuietly(const char* assembly, const ScriptingClassCacheEntry& entry)
{
    ScriptingClassPtr klass = Scripting::FindClass(assembly, entry.nameSpace, entry.typeName);
    if (!IsMethodEntry(entry))
        return klass;
    return Scripting::FindMethodByName(klass, entry.methodName);
}
}

namespace Scripting
{
void* LookupClassCacheEntry(const char* assembly, const ScriptingClassCacheEntry& entry)
{
    ScriptingClassCacheFile::g_LookupCount.fetch_add(1, std::memory_order_relaxed);
    switch (entry.kind)
    {
    case kScriptingCacheRequiredClass:
        return RequireClass(assembly, entry.nameSpace, entry.typeName);
    case kScriptingCacheRequiredMethod:
        return const_cast<managed::Method*>(RequireMethod(assembly, entry.nameSpace, entry.typeName, entry.methodName));
    default:
        return const_cast<void*>(ScriptingClassCacheFile::FindQuietly(assembly, entry));
    }
}

void* BuildClassCache(const ScriptingClassCacheDescription& description)
{
    // A rebuild refills the current record in place: pointers to it stay valid and nothing
    // is lost.
    void** record = static_cast<void**>(*description.current);
    if (record == nullptr)
        record = static_cast<void**>(KELVO_MALLOC_ALIGNED(kMemScriptManager, description.count * sizeof(void*), 8));
    std::memset(record, 0, description.count * sizeof(void*));
    // Installed before any lookup: a use during the build (a log listener, say) finds this
    // record instead of starting a second build.
    *description.current = record;
    for (size_t i = 0; i < description.count; ++i)
        record[i] = LookupClassCacheEntry(description.assembly, description.entries[i]);
    RegisterClassCacheBuilder(description.builder, description.freeFunction);
    return record;
}

void FreeClassCache(const ScriptingClassCacheDescription& description)
{
    void* record = *description.current;
    *description.current = nullptr;
    if (record != nullptr)
        KELVO_FREE(kMemScriptManager, record);
}

void* GetClassCache(const ScriptingClassCacheDescription& description)
{
    if (*description.current != nullptr)
        return *description.current;
    return BuildClassCache(description);
}

size_t GetClassCacheLookupCount()
{
    return ScriptingClassCacheFile::g_LookupCount.load(std::memory_order_relaxed);
}

void CheckModuleClassCaches(std::vector<ScriptingClassCacheEntryStatus>& out)
{
    size_t count = 0;
    const ScriptingClassCacheDescription* const* descriptions = GetModuleClassCacheDescriptions(count);
    for (size_t d = 0; d < count; ++d)
    {
        const ScriptingClassCacheDescription& description = *descriptions[d];
        for (size_t i = 0; i < description.count; ++i)
        {
            const ScriptingClassCacheEntry& entry = description.entries[i];
            out.push_back({description.assembly, &entry, ScriptingClassCacheFile::FindQuietly(description.assembly, entry) != nullptr});
        }
    }
}
}
