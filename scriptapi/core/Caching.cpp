#include "scriptapi/core/Caching.h"

#include "Platform/ClassLibrary/FileSystem.h"
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Application.h"

namespace KelvoEngine
{
namespace CachingScript
{
constexpr const char* kEmptyUrlMessage = "Input AssetBundle url cannot be null or empty.";

void CheckUrl(const managed::Ref<System::String>& url)
{
    if (System::String::IsNullOrEmpty(url))
        managed::Raise<System::ArgumentException>(managed::Str(kEmptyUrlMessage));
}

bool UnderStreamingAssets(const managed::Ref<System::String>& slashedPath)
{
    managed::Ref<System::String> streamingAssets = Application::get_streamingAssetsPath();
    return !streamingAssets.IsNull() && slashedPath->StartsWith(streamingAssets, System::StringComparison::Ordinal);
}
}

bool Cache::get_valid() const
{
    return KELVO_ICALL(int32_t(int32_t), "KelvoEngine.Cache::Cache_IsValid(System.Int32)")(m_Handle) != 0;
}

bool Caching::IsVersionCached(const managed::Ref<System::String>& url, const Hash128& hash)
{
    CachingScript::CheckUrl(url);
    return IsVersionCached(url, System::String::Empty(), hash);
}

bool Caching::IsVersionCached(const managed::Ref<System::String>& url, const managed::Ref<System::String>& assetBundleName, const Hash128& hash)
{
    Hash128 copy = hash;
    return KELVO_ICALL(int32_t(System::String*, System::String*, Hash128*),
               "KelvoEngine.Caching::IsVersionCached_Injected(System.String,System.String,KelvoEngine.Hash128&)")(url.Get(), assetBundleName.Get(), &copy) != 0;
}

bool Caching::MarkAsUsed(const managed::Ref<System::String>& url, const Hash128& hash)
{
    CachingScript::CheckUrl(url);
    return MarkAsUsed(url, System::String::Empty(), hash);
}

bool Caching::MarkAsUsed(const managed::Ref<System::String>& url, const managed::Ref<System::String>& assetBundleName, const Hash128& hash)
{
    Hash128 copy = hash;
    return KELVO_ICALL(int32_t(System::String*, System::String*, Hash128*),
               "KelvoEngine.Caching::MarkAsUsed_Injected(System.String,System.String,KelvoEngine.Hash128&)")(url.Get(), assetBundleName.Get(), &copy) != 0;
}

Cache Caching::AddCache(const managed::Ref<System::String>& cachePath)
{
    if (System::String::IsNullOrEmpty(cachePath))
        managed::Raise<System::ArgumentNullException>("cachePath");
    managed::Ref<System::String> slashed = cachePath->Replace(u'\\', u'/');
    bool isReadonly = false;
    if (CachingScript::UnderStreamingAssets(slashed))
        isReadonly = true;
    else
    {
        if (!System::IO::Directory::Exists(cachePath))
            managed::Raise<System::ArgumentException>(managed::Str(("Cache path '" + cachePath->ToUtf8() + "' doesn't exist.").c_str()));
        isReadonly = (System::IO::File::GetAttributes(cachePath) & System::IO::FileAttributes::ReadOnly) == System::IO::FileAttributes::ReadOnly;
    }
    if (GetCacheByPath(cachePath).get_valid())
        managed::Raise<System::InvalidOperationException>(
            managed::Str(("Cache with path '" + cachePath->ToUtf8() + "' has already been added.").c_str()));
    return AddCache(cachePath, isReadonly);
}

Cache Caching::AddCache(const managed::Ref<System::String>& cachePath, bool isReadonly)
{
    Cache result;
    KELVO_ICALL(void(System::String*, int32_t, Cache*), "KelvoEngine.Caching::AddCache_Injected(System.String,System.Boolean,KelvoEngine.Cache&)")(
        cachePath.Get(), isReadonly ? 1 : 0, &result);
    return result;
}

Cache Caching::GetCacheByPath(const managed::Ref<System::String>& cachePath)
{
    Cache result;
    KELVO_ICALL(void(System::String*, Cache*), "KelvoEngine.Caching::GetCacheByPath_Injected(System.String,KelvoEngine.Cache&)")(cachePath.Get(), &result);
    return result;
}

void Caching::set_currentCacheForWriting(const Cache& value)
{
    Cache copy = value;
    KELVO_ICALL(void(Cache*), "KelvoEngine.Caching::set_currentCacheForWriting_Injected(KelvoEngine.Cache&)")(&copy);
}
}

KELVO_REFLECT(KelvoEngine::Cache)
{
    KELVO_FIELD(m_Handle).Private();
}
KELVO_REFLECT(KelvoEngine::CachedAssetBundle)
{
    KELVO_FIELD(m_Name).Private();
    KELVO_FIELD(m_Hash).Private();
}
KELVO_REFLECT(KelvoEngine::Caching) {}
