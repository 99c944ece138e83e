#pragma once
// The open-addressing hash table behind the instance-id map, the per-type object sets
// and the type registry's name and class-id tables.
//
// - Buckets hold {tag, key, value}. Tag 0xFFFFFFFF marks an empty bucket, 0xFFFFFFFE a
//   deleted one; a live tag is the key's hash with the two low bits cleared, so it never
//   equals either marker. Lookups compare the tag before the key.
// - The bucket count N is a power of two. The start bucket is (hash >> Traits::kStartShift)
//   mod N; probing then steps 1, 2, 3, ... buckets further (which visits every bucket).
// - The table keeps its entry count and a free-slot budget: floor(2N/3) minus the entries
//   that went into empty buckets. Erasing marks the bucket deleted and does not return
//   budget. An insertion that finds the budget at 0 first rebuilds: at the same size when
//   twice the count is below floor(2N/3) (the table is clogged with deleted buckets),
//   otherwise at 2N; an empty table grows to 64 buckets.
// - Empty tables share one static bucket and allocate nothing.
//
// Traits: static uint32_t Hash(const Key&); static bool Equal(const Key&, const Key&);
// static constexpr int kStartShift. Value may be OpenAddressingNoValue for a set.
// Not thread safe: the owners lock around it.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include "Runtime/Memory/MemoryManager.h"

struct OpenAddressingNoValue
{
};

namespace OpenAddressingDetail
{
constexpr uint32_t kEmptyTag = 0xFFFFFFFFu;
constexpr uint32_t kDeletedTag = 0xFFFFFFFEu;
constexpr uint32_t kMinimumBuckets = 64;

inline uint32_t TagFromHash(uint32_t hash) { return hash & ~3u; }
inline uint32_t BudgetForBuckets(uint32_t buckets) { return static_cast<uint32_t>((uint64_t(buckets) * 2) / 3); }
}

// Robert Jenkins' 32-bit integer hash (six-step variant).
inline uint32_t JenkinsIntegerHash(uint32_t a)
{
    a = (a + 0x7ED55D16u) + (a << 12);
    a = (a ^ 0xC761C23Cu) ^ (a >> 19);
    a = (a + 0x165667B1u) + (a << 5);
    a = (a + 0xD3A2646Cu) ^ (a << 9);
    a = (a + 0xFD7046C5u) + (a << 3);
    a = (a ^ 0xB55A4F09u) ^ (a >> 16);
    return a;
}

// 32-bit FNV-1a over the bytes of a zero-terminated text.
inline uint32_t FNV1aHash(const char* text)
{
    uint32_t hash = 0x811C9DC5u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    {
        hash ^= *p;
        hash *= 16777619u;
    }
    return hash;
}

template<typename Key, typename Value, typename Traits>
class OpenAddressingTable
{
public:
    struct Bucket
    {
        uint32_t tag;
        Key key;
        [[no_unique_address]] Value value;
    };

    explicit OpenAddressingTable(MemLabelId label)
        : m_Buckets(EmptyBuckets()), m_Mask(0), m_Count(0), m_Budget(0), m_Label(label)
    {
    }
    // Starts with `buckets` buckets (rounded up to a power of two, at least 64).
    OpenAddressingTable(MemLabelId label, uint32_t buckets)
        : OpenAddressingTable(label)
    {
        Rebuild(RoundUpBuckets(buckets));
    }
    ~OpenAddressingTable() { FreeBuckets(); }

    OpenAddressingTable(const OpenAddressingTable&) = delete;
    OpenAddressingTable& operator=(const OpenAddressingTable&) = delete;

    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    uint32_t bucket_count() const { return IsStaticEmpty() ? 0 : m_Mask + 1; }
    uint32_t free_budget() const { return m_Budget; }
    MemLabelId get_memory_label() const { return m_Label; }

    // The bucket holding key, or null.
    Bucket* find(const Key& key) const
    {
        const uint32_t tag = OpenAddressingDetail::TagFromHash(Traits::Hash(key));
        uint32_t index = StartBucket(Traits::Hash(key));
        for (uint32_t step = 1;; ++step)
        {
            Bucket& b = m_Buckets[index];
            if (b.tag == tag && Traits::Equal(b.key, key))
                return &b;
            if (b.tag == OpenAddressingDetail::kEmptyTag)
                return nullptr;
            if (step > m_Mask + 1)
                return nullptr; // every bucket visited (only possible without empty buckets)
            index = (index + step) & m_Mask;
        }
    }
    bool contains(const Key& key) const { return find(key) != nullptr; }

    // Inserts (key, value) unless key is present. Returns the bucket of key and whether it
    // was inserted now (false: the earlier entry is kept unchanged).
    std::pair<Bucket*, bool> insert(const Key& key, const Value& value)
    {
        if (Bucket* existing = find(key))
            return {existing, false};
        if (m_Budget == 0)
            Grow();
        const uint32_t hash = Traits::Hash(key);
        Bucket* slot = FindFreeBucket(hash);
        if (slot->tag == OpenAddressingDetail::kEmptyTag)
            --m_Budget;
        slot->tag = OpenAddressingDetail::TagFromHash(hash);
        new (&slot->key) Key(key);
        new (&slot->value) Value(value);
        ++m_Count;
        return {slot, true};
    }

    // Inserts or replaces the value of key.
    Bucket* assign(const Key& key, const Value& value)
    {
        std::pair<Bucket*, bool> r = insert(key, value);
        if (!r.second)
            r.first->value = value;
        return r.first;
    }

    bool erase(const Key& key)
    {
        Bucket* b = find(key);
        if (b == nullptr)
            return false;
        erase(b);
        return true;
    }
    void erase(Bucket* b)
    {
        b->tag = OpenAddressingDetail::kDeletedTag;
        --m_Count;
    }

    // Frees the buckets; the table is empty and allocates nothing until the next insert.
    void clear_dealloc()
    {
        FreeBuckets();
        m_Buckets = EmptyBuckets();
        m_Mask = 0;
        m_Count = 0;
        m_Budget = 0;
    }

    // Visits the live buckets in bucket order: fn(Bucket&).
    template<typename Fn>
    void for_each(Fn&& fn) const
    {
        if (IsStaticEmpty())
            return;
        for (uint32_t i = 0; i <= m_Mask; ++i)
        {
            if (m_Buckets[i].tag < OpenAddressingDetail::kDeletedTag)
                fn(m_Buckets[i]);
        }
    }

private:
    static_assert(std::is_trivially_copyable_v<Key> && std::is_trivially_copyable_v<Value>,
        "buckets are moved with plain copies");

    static Bucket* EmptyBuckets()
    {
        static Bucket s_Empty = {OpenAddressingDetail::kEmptyTag, Key(), Value()};
        return &s_Empty;
    }
    bool IsStaticEmpty() const { return m_Buckets == EmptyBuckets(); }

    static uint32_t RoundUpBuckets(uint32_t n)
    {
        uint32_t b = OpenAddressingDetail::kMinimumBuckets;
        while (b < n)
            b <<= 1;
        return b;
    }

    uint32_t StartBucket(uint32_t hash) const { return (hash >> Traits::kStartShift) & m_Mask; }

    Bucket* FindFreeBucket(uint32_t hash) const
    {
        uint32_t index = StartBucket(hash);
        for (uint32_t step = 1;; ++step)
        {
            Bucket& b = m_Buckets[index];
            if (b.tag >= OpenAddressingDetail::kDeletedTag)
                return &b;
            index = (index + step) & m_Mask;
        }
    }

    void Grow()
    {
        if (IsStaticEmpty())
        {
            Rebuild(OpenAddressingDetail::kMinimumBuckets);
            return;
        }
        const uint32_t buckets = m_Mask + 1;
        if (m_Count * 2 < OpenAddressingDetail::BudgetForBuckets(buckets))
            Rebuild(buckets);
        else
            Rebuild(buckets * 2);
    }

    // New buckets, all empty; every live entry re-inserted by its stored tag.
    void Rebuild(uint32_t buckets)
    {
        Bucket* fresh = static_cast<Bucket*>(KELVO_MALLOC_ALIGNED(m_Label, sizeof(Bucket) * size_t(buckets), alignof(Bucket) > 16 ? alignof(Bucket) : 16));
        for (uint32_t i = 0; i < buckets; ++i)
            fresh[i].tag = OpenAddressingDetail::kEmptyTag;
        Bucket* old = m_Buckets;
        const uint32_t oldCount = IsStaticEmpty() ? 0 : m_Mask + 1;
        const bool oldStatic = IsStaticEmpty();
        m_Buckets = fresh;
        m_Mask = buckets - 1;
        for (uint32_t i = 0; i < oldCount; ++i)
        {
            if (old[i].tag >= OpenAddressingDetail::kDeletedTag)
                continue;
            // The stored tag keeps every hash bit the start bucket uses (shift >= 2).
            Bucket* slot = FindFreeBucket(old[i].tag);
            *slot = old[i];
        }
        if (!oldStatic)
            KELVO_FREE(m_Label, old);
        m_Budget = OpenAddressingDetail::BudgetForBuckets(buckets) - static_cast<uint32_t>(m_Count);
    }

    void FreeBuckets()
    {
        if (!IsStaticEmpty())
            KELVO_FREE(m_Label, m_Buckets);
    }

    static_assert(Traits::kStartShift >= 2, "the start bucket must not depend on the tag's cleared bits");

    Bucket* m_Buckets;
    uint32_t m_Mask;
    size_t m_Count;
    uint32_t m_Budget;
    MemLabelId m_Label;
};
