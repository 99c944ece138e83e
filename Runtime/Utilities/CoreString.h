#pragma once
// The engine string: narrow text with a 15-character inline buffer, heap storage under
// a memory label for longer texts, or text borrowed from elsewhere (never freed here).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Memory/MemoryLabels.h"

namespace core
{
class string
{
public:
    typedef char value_type;
    typedef size_t size_type;
    typedef char* iterator;
    typedef const char* const_iterator;
    static constexpr size_type npos = static_cast<size_type>(-1);
    static constexpr size_type kInlineCapacity = 15;

    // Empty inline string under label String (or the given label).
    string();
    explicit string(MemLabelId label);
    // From C text: label String unless given.
    string(const char* text);
    string(const char* text, MemLabelId label);
    string(const char* text, size_type length, MemLabelId label = kMemString);
    string(const char* first, const char* last, MemLabelId label);
    // Copies keep the source's label (a copy of a borrowed string is borrowed too).
    string(const string& other);
    string(const string& other, MemLabelId label);
    string(string&& other) noexcept;
    ~string();

    // Borrowed strings refer to outside characters that their owner keeps alive.
    static string Borrowed(const char* text, size_type length, MemLabelId label = kMemString);
    static string BorrowedFromCString(const char* text, MemLabelId label = kMemString);

    string& operator=(const string& other);
    string& operator=(string&& other) noexcept;
    string& operator=(const char* text);

    // Assign copies the text under this string's label: a shorter text reuses the buffer,
    // a longer one gets a buffer of exactly its length, and text taken from the string's
    // own characters is moved within the buffer without allocating.
    void Assign(const char* text, size_type length);
    // Same object: nothing. Borrowed source: borrows the same characters. Otherwise Assign.
    void AssignString(const string& other);
    // Frees owned storage and refers to the outside characters; nothing is copied.
    void AssignBorrowed(const char* text, size_type length);

    void assign(const char* text, size_type length) { Assign(text, length); }
    void assign(const char* text) { Assign(text, text != nullptr ? std::strlen(text) : 0); }
    void assign(const string& other) { AssignString(other); }
    void assign_borrowed(const char* text, size_type length) { AssignBorrowed(text, length); }

    // Read access. A borrowed string made from a range need not be NUL-terminated.
    const char* c_str() const { return m_Data != nullptr ? m_Data : m_Storage.inlineBuffer; }
    const char* data() const { return c_str(); }
    size_type size() const { return m_Size; }
    size_type length() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_type capacity() const;
    MemLabelId get_memory_label() const { return m_Label; }
    bool is_borrowed() const { return m_Data != nullptr && m_Storage.capacity == 0; }
    bool is_inline() const { return m_Data == nullptr; }

    const char& operator[](size_type i) const { return c_str()[i]; }
    char& operator[](size_type i) { return begin()[i]; }
    const char* cbegin() const { return c_str(); }
    const char* cend() const { return c_str() + m_Size; }
    const char* begin() const { return c_str(); }
    const char* end() const { return c_str() + m_Size; }
    // Writable access: a borrowed string first takes its own copy.
    char* begin();
    char* end();
    char back() const { return c_str()[m_Size - 1]; }

    // Sets the size, reallocating when the capacity is too small: to exactly newSize, or
    // with grow set to twice the old capacity when that suffices. Characters added are not
    // initialised (use the fill form). Storage is never given back; a borrowed string
    // first takes its own copy.
    void resize(size_type newSize, bool grow = false);
    void resize(size_type newSize, char fill);
    // Reallocates to exactly newCapacity when that is at least the current capacity.
    void reserve(size_type newCapacity);
    void clear();
    // Frees owned storage and leaves an empty inline string; the label stays.
    void deallocate();

    // Grows by doubling. Appending a part of the string to itself is safe.
    string& append(const char* text, size_type length);
    string& append(const char* text) { return text != nullptr ? append(text, std::strlen(text)) : *this; }
    string& append(const string& other) { return append(other.c_str(), other.size()); }
    string& append(const char* first, const char* last) { return append(first, static_cast<size_type>(last - first)); }
    string& append(size_type count, char c);
    void push_back(char c) { append(&c, 1); }
    string& operator+=(const string& other) { return append(other); }
    string& operator+=(const char* text) { return append(text); }
    string& operator+=(char c) { push_back(c); return *this; }

    string& erase(size_type pos, size_type count = npos);
    string& insert(size_type pos, const char* text, size_type length);
    string substr(size_type pos, size_type count = npos) const;

    bool Equals(const string& other) const;
    // mode 0: bytes as unsigned values; mode 1: bytes lower-cased (tolower) first. The result
    // is own byte - other byte at the first difference, 1 when the C text ends while the
    // string still has characters (even a NUL), and minus the C text's next byte when the
    // string ends first (0 when both end together).
    int compare(const char* text, int mode = 0) const;
    // Lexicographic over the bytes as unsigned values, then by size: <0, 0 or >0.
    int compare(const string& other) const;

    // An empty needle is found at pos; npos when pos + needleLength exceeds the size.
    size_type find(const char* needle, size_type pos, size_type needleLength) const;
    size_type find(const char* needle, size_type pos = 0) const { return find(needle, pos, std::strlen(needle)); }
    size_type find(const string& needle, size_type pos = 0) const { return find(needle.c_str(), pos, needle.size()); }
    size_type find(char c, size_type pos = 0) const;
    size_type rfind(char c, size_type pos = npos) const;
    size_type find_first_of(const char* chars, size_type pos = 0) const;
    size_type find_last_of(const char* chars, size_type pos = npos) const;

    // Replaces every occurrence of one character by another, in place.
    void replace_all(char from, char to);

    void swap(string& other) noexcept;

private:
    bool IsOwned() const { return m_Data != nullptr && m_Storage.capacity != 0; }
    // Empty inline state (the label stays).
    void ResetToInline();
    // Frees the heap buffer when owned; inline and borrowed strings free nothing.
    void Destroy();
    // Moves the text into storage of capacity k (k >= size). False when the allocation
    // failed; the string is then unchanged.
    bool ReallocateTo(size_type k);
    // Fresh storage for length characters, after the old storage was released (or when
    // it is borrowed). False when the allocation failed; the string is then empty inline.
    bool SetupStorage(size_type length);
    char* MutableData() { return m_Data != nullptr ? m_Data : m_Storage.inlineBuffer; }

    char* m_Data;
    union Storage
    {
        uint64_t capacity;
        char inlineBuffer[16];
    } m_Storage;
    size_type m_Size;
    MemLabelId m_Label;
};

bool operator==(const string& a, const string& b);
bool operator==(const string& a, const char* b);
inline bool operator==(const char* a, const string& b) { return b == a; }
inline bool operator!=(const string& a, const string& b) { return !(a == b); }
inline bool operator!=(const string& a, const char* b) { return !(a == b); }
bool operator<(const string& a, const string& b);
string operator+(const string& a, const string& b);
string operator+(const string& a, const char* b);
string operator+(const char* a, const string& b);
}

core::string CStringPlusString(const char* a, const core::string& b);

namespace core
{
// Hash functor for unordered containers keyed by engine strings (CityHash64 of the bytes).
struct StringHash
{
    size_t operator()(const string& s) const noexcept;
};
}
