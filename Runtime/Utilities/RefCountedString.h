#pragma once
// Common strings and shared name strings.
//
// BuiltinStringBuffer is a fixed block of 107 common texts (type and field names that
// occur everywhere), each followed by a zero byte, then one more empty text at offset
// 1152. Stored type trees refer to a text by its byte offset in the block (bit 31 set), so
// its content and order are part of the file format.
//
// RefCountedString is the immutable shared text that objects use for their names. One of
// the common texts points straight into the block and is never counted or freed; any other
// text lives in a counted allocation: {reference count (int32, atomic), memory label
// (int32)}, then the characters and a terminating zero (length + 9 bytes, 16-aligned, under
// the label the setter was given). Counts change atomically, so strings may be shared
// across threads.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

constexpr size_t kBuiltinStringBufferSize = 1153;
// Offset of the final empty text.
constexpr uint32_t kBuiltinEmptyStringOffset = 1152;
extern const char BuiltinStringBuffer[kBuiltinStringBufferSize];

// True when text points into BuiltinStringBuffer.
bool IsBuiltinString(const char* text);

// 32-bit FNV-1a over length bytes.
uint32_t CommonStringHash(const char* text, size_t length);

// The index of the block: 21 buckets of {hash, text in the block}, bucket = hash mod 21.
// Built once at start-up (String label) and only read afterwards.
class CommonStringTable
{
public:
    static constexpr uint32_t kBucketCount = 21;

    explicit CommonStringTable(MemLabelId label);
    CommonStringTable(const CommonStringTable&) = delete;
    CommonStringTable& operator=(const CommonStringTable&) = delete;

    // None for a null text; the text itself when it points into the block; otherwise the
    // block copy of an equal text, or none.
    const char* Find(const char* text) const;
    const char* Find(const char* text, size_t length) const;

private:
    struct Entry
    {
        uint32_t hash;
        const char* text;
    };
    MemLabelId m_Label;
    dynamic_array<Entry> m_Buckets[kBucketCount];
};

// The process-wide table; null before start-up and after shut-down.
CommonStringTable* GetCommonStringTable();
// The block copy of a common text, or null (works before start-up too, by a linear scan).
const char* FindBuiltinString(const char* text);

class RefCountedString
{
public:
    // The empty text of the block.
    RefCountedString();
    RefCountedString(const RefCountedString& other);
    RefCountedString& operator=(const RefCountedString& other);
    ~RefCountedString() { Release(); }

    // Drops this string's reference (freeing a counted copy at zero); the pointer becomes
    // null.
    void Release();
    // Release, then the empty text of the block.
    void Clear();
    // Shares other's text (counting it unless it is a common one).
    void Assign(const RefCountedString& other);
    // Shares the block copy of a common text; otherwise a new counted copy under label.
    void SetCString(const char* text, MemLabelId label);
    void SetCString(const char* text, size_t length, MemLabelId label);

    // The characters ("" while released).
    const char* c_str() const { return m_Data != nullptr ? m_Data : ""; }
    const char* GetData() const { return m_Data; }
    bool IsBuiltin() const { return m_Data != nullptr && IsBuiltinString(m_Data); }
    // The count of a counted copy; 0 for a common text or a released string.
    int32_t GetReferenceCount() const;
    // The label of a counted copy.
    MemLabelId GetMemoryLabel() const;

private:
    struct Header
    {
        std::atomic<int32_t> referenceCount;
        int32_t label;
    };
    static_assert(sizeof(Header) == 8, "the characters follow an 8-byte header");
    Header* GetHeader() const { return reinterpret_cast<Header*>(const_cast<char*>(m_Data) - sizeof(Header)); }
    bool IsCounted() const { return m_Data != nullptr && !IsBuiltinString(m_Data); }

    const char* m_Data;
};
