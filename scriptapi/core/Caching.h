#pragma once
// The asset-bundle cache for scripts: KelvoEngine.Caching answers whether a bundle version is
// cached, marks versions used, registers cache directories and chooses where new downloads
// go; KelvoEngine.Cache (an engine handle, -1 for none) and KelvoEngine.CachedAssetBundle
// (name and version) are the values it exchanges. Argument errors are raised before the
// engine is asked anything. Main thread.

#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Hash128.h"

namespace KelvoEngine
{
struct Cache
{
    KELVO_STRUCT(Cache)

    int32_t m_Handle = 0;

    // Whether the engine knows the handle (-1 never names a cache).
    bool get_valid() const;
    int32_t get_handle() const { return m_Handle; }
    friend bool operator==(const Cache& a, const Cache& b) { return a.m_Handle == b.m_Handle; }
    friend bool operator!=(const Cache& a, const Cache& b) { return a.m_Handle != b.m_Handle; }
};

struct CachedAssetBundle
{
    KELVO_STRUCT(CachedAssetBundle)

    managed::Ref<System::String> m_Name;
    Hash128 m_Hash;

    CachedAssetBundle() = default;
    CachedAssetBundle(const managed::Ref<System::String>& name, const Hash128& hash) : m_Name(name), m_Hash(hash) {}
    const managed::Ref<System::String>& get_name() const { return m_Name; }
    const Hash128& get_hash() const { return m_Hash; }
};

class Caching : public System::Object
{
    KELVO_CLASS(Caching, System::Object)
public:
    // ArgumentException for a null or empty url; the bundle name passed on is "".
    static bool IsVersionCached(const managed::Ref<System::String>& url, const Hash128& hash);
    static bool IsVersionCached(const managed::Ref<System::String>& url, const managed::Ref<System::String>& assetBundleName, const Hash128& hash);
    static bool MarkAsUsed(const managed::Ref<System::String>& url, const Hash128& hash);
    static bool MarkAsUsed(const managed::Ref<System::String>& url, const managed::Ref<System::String>& assetBundleName, const Hash128& hash);

    // Registers a cache directory: ArgumentNullException for null or "", ArgumentException
    // for a missing directory, InvalidOperationException for a directory already registered.
    // A path under the streaming-assets folder is read-only without looking at the disk;
    // otherwise the directory is read-only when its attributes say so.
    static Cache AddCache(const managed::Ref<System::String>& cachePath);
    static Cache AddCache(const managed::Ref<System::String>& cachePath, bool isReadonly);
    static Cache GetCacheByPath(const managed::Ref<System::String>& cachePath);
    static void set_currentCacheForWriting(const Cache& value);
};
}
