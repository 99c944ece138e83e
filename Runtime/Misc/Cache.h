#pragma once
// Cache: one asset-bundle cache, a folder on disk holding one sub-folder per cached bundle
// version (normally "<bundle name>/<32 hex digits of the hash>", each with its "__info"
// file), with the in-memory index of those folders, their space accounting, the cache's
// expiry and the "ReadCacheIndex" thread that builds the index when the cache is opened.
// CachingManager creates, finds and releases caches; script code names one by its handle.
//
// Invariants: handles are unique in the process and never reused; the entries are ordered
// by last-used time (the first is the least recently used, an equal time goes after the
// ones already there); every recursive delete a cache makes lies inside its folder; a folder
// in the in-use set is never evicted or expired.
//
// Threads: the mutex (recursive) guards the bytes used, the entries and the in-use set; the
// index thread takes it only for bookkeeping. The ready flag and the handle counter are
// atomic. Destruction stops and joins the index thread before it touches anything else.
//
// Stored forms, text with "\n" after every line:
//
// | file                  | lines                                                          |
// |-----------------------|----------------------------------------------------------------|
// | <cache>/__info        | expiry time, 1, last-used time of the oldest entry (or 0)      |
// | <version>/__info      | -1 (any negative number is accepted), last-used time, N, then  |
// |                       | N file names of the version folder                             |
//
// Times are seconds since 1970 as 64-bit decimals (no wrap in 2038).

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/SharedObject.h"

// "Now" for caching, seconds since 1970: the system's wall clock unless a test installs
// another source (null goes back to the system's).
typedef int64_t (*CacheClockFunc)();
int64_t GetCacheTimeNow();
void SetCacheClock(CacheClockFunc clock);

// One indexed version folder.
struct CacheEntry
{
    core::string path;
    uint64_t size;
    int32_t number; // after the last '@' of the folder's last component; 0 without one
    int64_t lastUsed; // seconds since 1970; 0 when its "__info" is missing or malformed
};

struct CacheEntryUsedEarlier
{
    bool operator()(const CacheEntry& a, const CacheEntry& b) const { return a.lastUsed < b.lastUsed; }
};

// "-1", time, count and names, one a line, to <folder>/__info (flags 2 and 8 set, so the
// file stays out of device backups). The bytes written; 0 when the file could not be
// written whole.
size_t WriteBundleInfo(const core::string& folder, const std::vector<core::string>& names, int64_t time);
size_t WriteBundleInfo(const core::string& folder, const std::vector<core::string>& names);
// Reads <folder>/__info: false when missing or malformed (marker not negative, fewer names
// than counted).
bool ReadBundleInfo(const core::string& folder, int64_t& lastUsed, std::vector<core::string>& names);
// True when path lies strictly inside folder: below it, with no "." or ".." component.
bool IsPathInsideFolder(const core::string& path, const core::string& folder);

namespace CacheDetail
{
// Whether the text starts with a URL scheme: letters, ':' and two '/'.
bool LooksLikeUrl(const core::string& text);
// The last two components ("name/hash" of a bundle served from a cache layout).
core::string LastTwoComponents(const core::string& text);
}

class Cache : public ThreadSharedObject<Cache>
{
public:
    static constexpr int64_t kInitialExpiration = 2147483647;
    static constexpr int64_t kDefaultExpirationDelay = 12960000; // 150 days
    static constexpr uint64_t kUnlimitedSpace = 9223372036854775807ull;

    // Reference count 1, the next handle, not read-only, not ready, empty name and path,
    // expiry kInitialExpiration, nothing used. The creator sets the rest.
    explicit Cache(MemLabelId label);
    // Marks the cache ready (the index thread stops before its next folder), joins the
    // index thread, then for each folder in use that holds an open lock file: releases the
    // lock, closes and deletes the file, and frees its entry (label File).
    ~Cache() override;
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // ---- identity and settings (set by the creator before the cache is shared)
    int32_t GetHandle() const { return m_Handle; }
    bool IsReadOnly() const { return m_ReadOnly; }
    void SetReadOnly(bool readOnly) { m_ReadOnly = readOnly; }
    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name) { m_Name = name; }
    const core::string& GetPath() const { return m_Path; }
    void SetPath(const core::string& path) { m_Path = path; }
    void SetSpaceLimits(uint64_t maximum, uint64_t second)
    {
        m_MaximumAvailableSpace = maximum;
        m_SecondSpaceLimit = second;
    }
    uint64_t GetMaximumAvailableSpace() const { return m_MaximumAvailableSpace; }
    int64_t GetExpiration() const { return m_Expiration; }
    int64_t GetExpirationDelay() const { return m_ExpirationDelay; }
    bool IsReady() const { return m_Ready.load(std::memory_order_acquire); }
    uint64_t GetBytesUsed();
    // A copy of the entries, least recently used first.
    std::vector<CacheEntry> GetEntries();

    // ---- index
    // Expiry := now + delay, then the value of "__info" line 1 when the file is valid.
    // Without restart the cache is ready at once; with restart the index is emptied and
    // rebuilt on the "ReadCacheIndex" thread. A cache without a folder is ready at once.
    void StartIndexRead(bool restart);
    // Records a version folder of size bytes. One whose "__info" time is older than now
    // minus the delay is deleted instead, unless it is in use.
    void AddFolder(const core::string& folder, uint64_t size);
    // Writes the cache's "__info"; false (nothing written) when read-only or the folder is
    // missing.
    bool WriteRootInfo();
    // Read-only caches: records the bundles described by the ".manifest" texts in the folder.
    void ScanManifests();
    // Whether the version folder (relative to the cache, or the last two components of a
    // URL) is cached; see the definition for what out path and names hold.
    bool Contains(const core::string& folder, core::string& outPath, std::vector<core::string>& outNames);
    // Moves the entry of path to time.
    void Touch(const core::string& path, int64_t time);

    // ---- space
    // min(maximum - bytes used (0 when reached), the volume's free space when known).
    uint64_t GetAvailableSpace();
    // Evicts least recently used folders (not in use, not locked on disk) until needed
    // bytes are available; whether they are.
    bool FreeSpace(uint64_t needed);
    // The folder is in use until unmarked; lockFile (label File, owned from here on) is
    // the open, locked "__lock" entry that goes with it, or null.
    void MarkInUse(const core::string& path, FileEntry* lockFile = nullptr);
    // Whether the path was in use; its lock file, if any, is released, closed and freed.
    bool UnmarkInUse(const core::string& path);
    bool IsInUse(const core::string& path);
    // The cache folder joined with relative; with create the folder is made with its
    // parents, empty when it cannot be. A relative path leading outside the cache is empty.
    core::string GetPath(const core::string& relative, bool create);

private:
    static void* IndexThreadEntry(void* cache);
    void ScanIndex();
    // Under the mutex.
    bool IsInUseLocked(const core::string& path) const { return m_InUse.find(path) != m_InUse.end(); }
    static void ReleaseLockFile(FileEntry* lockFile, bool deleteFile);

    int32_t m_Handle;
    bool m_ReadOnly;
    core::string m_Name;
    core::string m_Path;
    int64_t m_Expiration;
    uint64_t m_BytesUsed;
    uint64_t m_MaximumAvailableSpace;
    uint64_t m_SecondSpaceLimit; // set by the creator, not used here
    int64_t m_ExpirationDelay;
    Thread m_IndexThread;
    Mutex m_Mutex;
    std::atomic<bool> m_Ready;
    std::multiset<CacheEntry, CacheEntryUsedEarlier> m_Entries;
    std::map<core::string, FileEntry*> m_InUse; // lock files owned, label File; may be null
};
