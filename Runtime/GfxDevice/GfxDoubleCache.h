#pragma once
// GfxDoubleCache: the get-or-create cache for graphics objects looked up on every draw from
// several threads (main thread, device worker, jobs) but created rarely: vertex
// declarations, pipeline and depth-stencil states, texture objects. The table is sparsehash's
// dense_hashtable (32 starting buckets, grows past half full), keyed by the key's bytes.
//
// Two concurrency policies:
// - GfxDoubleCacheConcurrencyPolicy::LocklessGet: a hit is one acquire load of the table
//   pointer and one probe, no lock. A published table is never written again: every change
//   (insert, erase, clear) builds a new table under the mutex, publishes it with a release
//   store and hands the old one to a DelayedDeletor that frees it at the second end-of-frame
//   run (RegisterEndOfFrameCallback with nextFrame). So a reader sees only complete entries,
//   and a reader that loaded the old pointer finishes safely as long as no lookup spans two
//   frame ends (the threaded device keeps its worker at most one frame behind).
// - GfxDoubleCacheConcurrencyPolicy::ReadWriteLocked: readers share a ReadWriteLock, writers
//   exclude them and change the table in place; a replaced table is freed at once.
//
// The creator runs under the cache's exclusive lock, so a key is created once; it must not
// call Get on the same cache. A null result is stored and never retried. Shrinking is off in
// every table: sparsehash would otherwise rehash a table in place on the insert after an erase.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <sparsehash/internal/densehashtable.h>
#include "Runtime/File/ReadWriteLock.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/EndOfFrameCallbacks.h"
#include "Runtime/Threading/Mutex.h"

// XXH32 of `size` bytes with the cache seed.
uint32_t GfxGenericHashBytes(const void* data, size_t size);

// The 32-bit xxHash of the key's bytes, seed 0x8f37154b. Keys hashed as bytes are zero-filled
// by their builders before fields are set (padding included).
template<typename Key>
struct GfxGenericHash
{
    static constexpr uint32_t kSeed = 0x8f37154bu;
    size_t operator()(const Key& key) const { return GfxGenericHashBytes(&key, sizeof(Key)); }
};

// Byte equality over the key's whole size.
template<typename Key>
struct MemCmpEqualTo
{
    bool operator()(const Key& a, const Key& b) const { return std::memcmp(&a, &b, sizeof(Key)) == 0; }
};

// The reserved keys: every byte 0xFE (empty) and every byte 0xFF (deleted). Real keys hold
// pointers, small enumerations or bounded indices and never equal either.
template<typename Key>
struct GfxDoubleCacheDefaultEmptyDeletedGenerator
{
    static_assert(std::is_trivially_copyable_v<Key>, "reserved keys are written as bytes");
    static Key Filled(unsigned char byte)
    {
        Key key;
        std::memset(static_cast<void*>(&key), byte, sizeof(Key));
        return key;
    }
    static Key Empty() { return Filled(0xFE); }
    static Key Deleted() { return Filled(0xFF); }
};

// The tables' allocator: label GfxDevice, 16-byte aligned, with the member types sparsehash
// expects of an allocator.
template<typename T>
struct GfxDoubleCacheAllocator
{
    typedef T value_type;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    template<typename U>
    struct rebind
    {
        typedef GfxDoubleCacheAllocator<U> other;
    };

    GfxDoubleCacheAllocator() noexcept = default;
    template<typename U>
    GfxDoubleCacheAllocator(const GfxDoubleCacheAllocator<U>&) noexcept {}

    pointer allocate(size_type count)
    {
        return static_cast<pointer>(KELVO_MALLOC_ALIGNED(kMemGfxDevice, count * sizeof(T), kAlignment));
    }
    void deallocate(pointer p, size_type) { KELVO_FREE(kMemGfxDevice, p); }
    size_type max_size() const { return static_cast<size_type>(-1) / sizeof(T); }
    void construct(pointer p, const T& value) { new (p) T(value); }
    void destroy(pointer p) { p->~T(); }
    pointer address(reference r) const { return &r; }
    const_pointer address(const_reference r) const { return &r; }

    bool operator==(const GfxDoubleCacheAllocator&) const { return true; }
    bool operator!=(const GfxDoubleCacheAllocator&) const { return false; }

    static constexpr size_t kAlignment = alignof(T) > 16 ? alignof(T) : 16;
};

enum class GfxDoubleCacheConcurrencyPolicy
{
    LocklessGet,
    ReadWriteLocked,
};

// Frees a retired table at an end-of-frame run, then itself; both with the stored label.
template<typename T>
class DelayedDeletor final : public EndOfFrameCallback
{
public:
    DelayedDeletor(T* object, MemLabelId label) : m_Object(object), m_Label(label) {}

    // Queues a deletor (label GfxDevice) that frees `object` at the second end-of-frame run
    // from now, never the first: a reader that loaded it this frame is done by then.
    static void Schedule(T* object, MemLabelId label)
    {
        DelayedDeletor* deletor = KELVO_NEW(DelayedDeletor, kMemGfxDevice)(object, label);
        RegisterEndOfFrameCallback(deletor, true);
    }

    void Run() override
    {
        KELVO_DELETE(m_Object, m_Label);
        DelayedDeletor* self = this;
        KELVO_DELETE(self, kMemGfxDevice);
    }

private:
    T* m_Object; // owned; allocated with m_Label
    MemLabelId m_Label;
};

template<typename Key, typename Value, typename Hash = GfxGenericHash<Key>, typename Equal = std::equal_to<Key>,
    GfxDoubleCacheConcurrencyPolicy Policy = GfxDoubleCacheConcurrencyPolicy::LocklessGet,
    typename EmptyDeletedGenerator = GfxDoubleCacheDefaultEmptyDeletedGenerator<Key>>
class GfxDoubleCache
{
public:
    typedef std::pair<const Key, Value> Entry;

    struct SelectKey
    {
        typedef const Key& result_type;
        const Key& operator()(const Entry& entry) const { return entry.first; }
    };
    struct SetKey
    {
        void operator()(Entry* entry, const Key& key) const
        {
            *const_cast<Key*>(&entry->first) = key;
            entry->second = Value();
        }
    };
    typedef google::dense_hashtable<Entry, Key, Hash, SelectKey, SetKey, Equal, GfxDoubleCacheAllocator<Entry>> Table;

    static constexpr size_t kStartingBuckets = 32;
    static constexpr bool kLockless = Policy == GfxDoubleCacheConcurrencyPolicy::LocklessGet;

    GfxDoubleCache() { m_Table.store(NewEmptyTable(), std::memory_order_release); }
    ~GfxDoubleCache()
    {
        Table* table = m_Table.load(std::memory_order_relaxed);
        KELVO_DELETE(table, kMemGfxDevice);
    }
    GfxDoubleCache(const GfxDoubleCache&) = delete;
    GfxDoubleCache& operator=(const GfxDoubleCache&) = delete;

    // The cached value for the key; on a miss creator.Create(key) makes it under the lock.
    // A stored null is returned as it is: a failed creation is not repeated.
    template<typename Creator>
    Value Get(const Key& key, Creator& creator)
    {
        {
            ReadScope read(*this);
            const Table* table = m_Table.load(std::memory_order_acquire);
            typename Table::const_iterator it = table->find(key);
            if (it != table->end() && it->second != Value())
                return it->second;
        }
        WriteScope write(*this);
        Table* table = m_Table.load(std::memory_order_relaxed);
        typename Table::const_iterator it = table->find(key);
        if (it != table->end())
            return it->second;
        const Value value = creator.Create(key);
        if constexpr (kLockless)
        {
            Table* next = KELVO_NEW(Table, kMemGfxDevice)(*table, table->bucket_count());
            next->insert(Entry(key, value));
            Publish(next);
        }
        else
        {
            // Growth happens inside insert; no reader holds the table while the write lock is held.
            table->insert(Entry(key, value));
        }
        return value;
    }

    // Removes the key; false when it was not there. The value is the caller's to release.
    bool Erase(const Key& key)
    {
        WriteScope write(*this);
        Table* table = m_Table.load(std::memory_order_relaxed);
        if (table->find(key) == table->end())
            return false;
        if constexpr (kLockless)
        {
            Table* next = KELVO_NEW(Table, kMemGfxDevice)(*table, table->bucket_count());
            next->erase(key);
            Publish(next);
        }
        else
        {
            table->erase(key);
        }
        return true;
    }

    // Forgets every entry: the cache starts again from an empty table of 32 buckets. Calls
    // release(value) for each stored value first (pass a no-op when values are not owned).
    template<typename Release>
    void Clear(Release release)
    {
        WriteScope write(*this);
        Table* table = m_Table.load(std::memory_order_relaxed);
        for (typename Table::const_iterator it = table->begin(); it != table->end(); ++it)
            release(it->second);
        if constexpr (kLockless)
        {
            Publish(NewEmptyTable());
        }
        else
        {
            m_Table.store(NewEmptyTable(), std::memory_order_release);
            KELVO_DELETE(table, kMemGfxDevice);
        }
    }
    void Clear()
    {
        Clear([](const Value&) {});
    }

    // ---- for tests and statistics
    // The current table (a lockless reader's view; valid until the second end-of-frame run
    // after it is replaced).
    const Table* GetTable() const { return m_Table.load(std::memory_order_acquire); }
    size_t Size() const { return GetTable()->size(); }
    size_t BucketCount() const { return GetTable()->bucket_count(); }

private:
    struct ReadScope
    {
        explicit ReadScope(GfxDoubleCache& cache) : m_Cache(cache)
        {
            if constexpr (!kLockless)
                m_Cache.m_Lock.ReadLock();
        }
        ~ReadScope()
        {
            if constexpr (!kLockless)
                m_Cache.m_Lock.ReadUnlock();
        }
        GfxDoubleCache& m_Cache;
    };
    struct WriteScope
    {
        explicit WriteScope(GfxDoubleCache& cache) : m_Cache(cache)
        {
            if constexpr (kLockless)
                m_Cache.m_Lock.Lock();
            else
                m_Cache.m_Lock.WriteLock();
        }
        ~WriteScope()
        {
            if constexpr (kLockless)
                m_Cache.m_Lock.Unlock();
            else
                m_Cache.m_Lock.WriteUnlock();
        }
        GfxDoubleCache& m_Cache;
    };

    static Table* NewEmptyTable()
    {
        Table* table = KELVO_NEW(Table, kMemGfxDevice)(0);
        table->set_empty_key(Entry(EmptyDeletedGenerator::Empty(), Value()));
        table->set_deleted_key(EmptyDeletedGenerator::Deleted());
        // No shrinking: a shrink rehashes in place.
        float shrink = 0.0f, grow = 0.0f;
        table->get_resizing_parameters(&shrink, &grow);
        table->set_resizing_parameters(0.0f, grow);
        return table;
    }

    // Lockless policy, under the mutex: readers move to `next`; the old table waits for the
    // readers that may still hold it.
    void Publish(Table* next)
    {
        Table* old = m_Table.exchange(next, std::memory_order_acq_rel);
        DelayedDeletor<Table>::Schedule(old, kMemGfxDevice);
    }

    std::atomic<Table*> m_Table; // owned, label GfxDevice; retired tables belong to their deletors
    // The policy's lock: a mutex for inserts (lockless reads), or the readers' shared lock.
    std::conditional_t<kLockless, Mutex, ReadWriteLock> m_Lock;
};
