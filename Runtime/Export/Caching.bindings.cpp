// Internal-call bodies of KelvoEngine.Caching and KelvoEngine.Cache over the asset-bundle
// caches (created on first use). Caches cross as their 32-bit handle; -1 names none.

#include <cstdint>
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/PlayerCaching.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Utilities/Hash128.h"

namespace CachingBindings
{
int32_t IsVersionCachedInjected(System::Object* url, System::Object* bundleName, const Hash128* hash)
{
    Scripting::ScriptingStringMarshaller urlText(url);
    Scripting::ScriptingStringMarshaller nameText(bundleName);
    return CachingManager::Get().IsVersionCached(urlText.Get(), nameText.Get(), *hash) ? 1 : 0;
}

int32_t MarkAsUsedInjected(System::Object* url, System::Object* bundleName, const Hash128* hash)
{
    Scripting::ScriptingStringMarshaller urlText(url);
    Scripting::ScriptingStringMarshaller nameText(bundleName);
    return CachingManager::Get().MarkAsUsed(urlText.Get(), nameText.Get(), *hash) ? 1 : 0;
}

void AddCacheInjected(System::Object* cachePath, int32_t isReadonly, int32_t* cache)
{
    Scripting::ScriptingStringMarshaller path(cachePath);
    *cache = CachingManager::Get().AddCache(path.Get(), Scripting::ToBool(isReadonly));
}

void GetCacheByPathInjected(System::Object* cachePath, int32_t* cache)
{
    Scripting::ScriptingStringMarshaller path(cachePath);
    core::string error;
    *cache = GetCacheHandleByPath(path.Get(), error);
    if (!error.empty())
        Scripting::RaiseManagedException(Scripting::CreateArgumentException("%s", error.c_str()));
}

void SetCurrentCacheForWritingInjected(const int32_t* cache)
{
    core::string error;
    SetCurrentCacheForWriting(*cache, error);
    if (!error.empty())
        Scripting::RaiseManagedException(Scripting::CreateInvalidOperationException("%s", error.c_str()));
}

int32_t CacheIsValidBody(int32_t handle)
{
    return CacheIsValid(handle) ? 1 : 0;
}
}

KELVO_BINDING("KelvoEngine.Cache", "Cache_IsValid", CachingBindings::CacheIsValidBody);
KELVO_BINDING("KelvoEngine.Caching", "IsVersionCached_Injected", CachingBindings::IsVersionCachedInjected);
KELVO_BINDING("KelvoEngine.Caching", "MarkAsUsed_Injected", CachingBindings::MarkAsUsedInjected);
KELVO_BINDING("KelvoEngine.Caching", "AddCache_Injected", CachingBindings::AddCacheInjected);
KELVO_BINDING("KelvoEngine.Caching", "GetCacheByPath_Injected", CachingBindings::GetCacheByPathInjected);
KELVO_BINDING("KelvoEngine.Caching", "set_currentCacheForWriting_Injected", CachingBindings::SetCurrentCacheForWritingInjected);
