#include "Runtime/Utilities/CoreString.h"

#include <cctype>
#include <cstdint>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/Hash/CityHash.h"

namespace CoreStringDetail
{
constexpr size_t kHeapAlignment = 16;

// Bytes for a heap buffer of the given capacity (plus the terminator). A capacity so large
// that adding one wraps asks for the largest size, which the memory manager refuses with
// its overflow report.
inline size_t HeapBytes(size_t capacity)
{
    return capacity < SIZE_MAX ? capacity + 1 : SIZE_MAX;
}

inline char* AllocateChars(size_t capacity, MemLabelId label)
{
    return static_cast<char*>(AllocateLabelled(HeapBytes(capacity), label, kHeapAlignment, "", __LINE__));
}

// Whether p points into [first, first + count). Compared as addresses: p may belong to
// another object entirely.
inline bool PointsInto(const char* p, const char* first, size_t count)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t b = reinterpret_cast<uintptr_t>(first);
    return a >= b && a - b < count;
}
}

namespace core
{
string::string() : string(kMemString)
{
}

string::string(MemLabelId label) : m_Data(nullptr), m_Storage{}, m_Size(0), m_Label(label)
{
    ResetToInline();
}

string::string(const char* text) : string(kMemString)
{
    Assign(text, text != nullptr ? std::strlen(text) : 0);
}

string::string(const char* text, MemLabelId label) : string(label)
{
    Assign(text, text != nullptr ? std::strlen(text) : 0);
}

string::string(const char* text, size_type length, MemLabelId label) : string(label)
{
    Assign(text, length);
}

string::string(const char* first, const char* last, MemLabelId label) : string(label)
{
    Assign(first, last > first ? static_cast<size_type>(last - first) : 0);
}

string::string(const string& other) : string(other.m_Label)
{
    AssignString(other);
}

string::string(const string& other, MemLabelId label) : string(label)
{
    AssignString(other);
}

string::string(string&& other) noexcept
    : m_Data(other.m_Data), m_Storage(other.m_Storage), m_Size(other.m_Size), m_Label(other.m_Label)
{
    other.ResetToInline();
}

string::~string()
{
    Destroy();
}

string string::Borrowed(const char* text, size_type length, MemLabelId label)
{
    string result(label);
    result.AssignBorrowed(text, length);
    return result;
}

string string::BorrowedFromCString(const char* text, MemLabelId label)
{
    return Borrowed(text, text != nullptr ? std::strlen(text) : 0, label);
}

void string::ResetToInline()
{
    m_Data = nullptr;
    std::memset(m_Storage.inlineBuffer, 0, sizeof(m_Storage.inlineBuffer));
    m_Size = 0;
}

void string::Destroy()
{
    if (IsOwned())
        FreeLabelled(m_Data, m_Label);
}

void string::deallocate()
{
    Destroy();
    ResetToInline();
}

string::size_type string::capacity() const
{
    if (m_Data == nullptr)
        return kInlineCapacity;
    return m_Storage.capacity != 0 ? static_cast<size_type>(m_Storage.capacity) : m_Size;
}

bool string::SetupStorage(size_type length)
{
    if (length <= kInlineCapacity)
    {
        m_Data = nullptr;
        m_Storage.capacity = 0;
        return true;
    }
    char* p = CoreStringDetail::AllocateChars(length, m_Label);
    if (p == nullptr)
    {
        // The memory manager has reported the failure; leave a valid empty string.
        ResetToInline();
        return false;
    }
    m_Data = p;
    m_Storage.capacity = length;
    return true;
}

bool string::ReallocateTo(size_type k)
{
    if (m_Data == nullptr)
    {
        // Inline: heap storage only from 16 characters on.
        if (k <= kInlineCapacity)
            return true;
        char* p = CoreStringDetail::AllocateChars(k, m_Label);
        if (p == nullptr)
            return false;
        std::memcpy(p, m_Storage.inlineBuffer, m_Size + 1);
        m_Data = p;
        m_Storage.capacity = k;
        return true;
    }

    if (m_Storage.capacity != 0)
    {
        // Owned: resize the block in place, or move back inline when it fits there.
        if (k > kInlineCapacity)
        {
            void* p = ReallocateLabelled(m_Data, CoreStringDetail::HeapBytes(k), CoreStringDetail::kHeapAlignment, m_Label,
                kAllocateOptionNone, "", __LINE__);
            if (p == nullptr)
                return false;
            m_Data = static_cast<char*>(p);
            m_Storage.capacity = k;
            return true;
        }
        char* old = m_Data;
        std::memcpy(m_Storage.inlineBuffer, old, m_Size + 1);
        m_Data = nullptr;
        FreeLabelled(old, m_Label);
        return true;
    }

    // Borrowed: copy into storage of our own; the outside memory is left alone.
    const char* source = m_Data;
    if (k <= kInlineCapacity)
    {
        std::memmove(m_Storage.inlineBuffer, source, m_Size);
        m_Storage.inlineBuffer[m_Size] = 0;
        m_Data = nullptr;
        return true;
    }
    char* p = CoreStringDetail::AllocateChars(k, m_Label);
    if (p == nullptr)
        return false;
    std::memcpy(p, source, m_Size);
    p[m_Size] = 0;
    m_Data = p;
    m_Storage.capacity = k;
    return true;
}

void string::Assign(const char* text, size_type length)
{
    if (text == nullptr)
        length = 0;

    char* d = MutableData();
    // Text taken from the string itself: move it within the buffer, no storage change.
    // A borrowed string never writes into the memory it borrows, so it takes the copy path.
    if (!is_borrowed() && length != 0 && CoreStringDetail::PointsInto(text, d, m_Size))
    {
        const size_type available = static_cast<size_type>((d + m_Size) - text);
        if (length > available)
            length = available;
        if (text != d)
            std::memmove(d, text, length);
        d[length] = 0;
        m_Size = length;
        return;
    }

    if (is_borrowed())
    {
        if (!SetupStorage(length))
            return;
    }
    else if (length > capacity())
    {
        // Exactly the new length: assignment has no growth factor.
        if (IsOwned())
            FreeLabelled(m_Data, m_Label);
        if (!SetupStorage(length))
            return;
    }

    d = MutableData();
    if (length != 0)
        std::memcpy(d, text, length);
    d[length] = 0;
    m_Size = length;
}

void string::AssignString(const string& other)
{
    if (&other == this)
        return;
    if (other.is_borrowed())
        AssignBorrowed(other.m_Data, other.m_Size);
    else
        Assign(other.c_str(), other.m_Size);
}

void string::AssignBorrowed(const char* text, size_type length)
{
    if (text == nullptr)
    {
        // A null heap pointer would read as the inline state; borrow nothing instead.
        Destroy();
        ResetToInline();
        return;
    }
    if (IsOwned() && CoreStringDetail::PointsInto(text, m_Data, static_cast<size_t>(m_Storage.capacity) + 1))
    {
        // Borrowing from our own buffer would leave the string pointing at freed memory.
        Assign(text, length);
        return;
    }
    Destroy();
    m_Data = const_cast<char*>(text);
    m_Storage.capacity = 0;
    m_Size = length;
}

string& string::operator=(const string& other)
{
    AssignString(other);
    return *this;
}

string& string::operator=(string&& other) noexcept
{
    if (&other == this)
        return *this;
    if (other.IsOwned() && other.m_Label == m_Label)
    {
        // Same label: the buffer can change hands.
        Destroy();
        m_Data = other.m_Data;
        m_Storage = other.m_Storage;
        m_Size = other.m_Size;
        other.ResetToInline();
        return *this;
    }
    AssignString(other);
    return *this;
}

string& string::operator=(const char* text)
{
    Assign(text, text != nullptr ? std::strlen(text) : 0);
    return *this;
}

void string::resize(size_type newSize, bool grow)
{
    const size_type c = capacity();
    if (c < newSize)
    {
        size_type k = newSize;
        if (grow && c <= SIZE_MAX / 2 && 2 * c > newSize)
            k = 2 * c;
        if (!ReallocateTo(k))
            return;
    }
    // Never write into borrowed memory.
    if (is_borrowed() && !ReallocateTo(m_Size))
        return;
    MutableData()[newSize] = 0;
    m_Size = newSize;
}

void string::resize(size_type newSize, char fill)
{
    const size_type oldSize = m_Size;
    resize(newSize, false);
    if (m_Size == newSize && newSize > oldSize)
        std::memset(MutableData() + oldSize, static_cast<unsigned char>(fill), newSize - oldSize);
}

void string::reserve(size_type newCapacity)
{
    const size_type c = capacity();
    // Equal capacity only matters for a borrowed string: it takes its own copy.
    if (newCapacity > c || (newCapacity == c && is_borrowed()))
        ReallocateTo(newCapacity);
}

void string::clear()
{
    if (is_borrowed())
    {
        ResetToInline();
        return;
    }
    MutableData()[0] = 0;
    m_Size = 0;
}

char* string::begin()
{
    if (is_borrowed() && !ReallocateTo(m_Size))
    {
        // Out of memory: writable access must never reach the borrowed characters.
        ResetToInline();
    }
    return MutableData();
}

char* string::end()
{
    char* first = begin();
    return first + m_Size;
}

string& string::append(const char* text, size_type length)
{
    if (length == 0 || text == nullptr)
        return *this;
    if (length > SIZE_MAX - 1 - m_Size)
        return *this;

    // A source inside our own text is read at the same offset of the new storage.
    const char* d = c_str();
    const bool fromSelf = CoreStringDetail::PointsInto(text, d, m_Size);
    const size_type offset = fromSelf ? static_cast<size_type>(text - d) : 0;

    const size_type oldSize = m_Size;
    resize(oldSize + length, true);
    if (m_Size != oldSize + length)
        return *this;

    char* nd = MutableData();
    const char* source = fromSelf ? nd + offset : text;
    std::memmove(nd + oldSize, source, length);
    return *this;
}

string& string::append(size_type count, char c)
{
    if (count == 0 || count > SIZE_MAX - 1 - m_Size)
        return *this;
    const size_type oldSize = m_Size;
    resize(oldSize + count, true);
    if (m_Size == oldSize + count)
        std::memset(MutableData() + oldSize, static_cast<unsigned char>(c), count);
    return *this;
}

string& string::erase(size_type pos, size_type count)
{
    if (pos >= m_Size)
        return *this;
    if (count > m_Size - pos)
        count = m_Size - pos;
    if (count == 0)
        return *this;
    char* d = begin();
    // Moves the tail with its terminator.
    std::memmove(d + pos, d + pos + count, m_Size - pos - count + 1);
    m_Size -= count;
    return *this;
}

string& string::insert(size_type pos, const char* text, size_type length)
{
    if (length == 0 || text == nullptr)
        return *this;
    if (length > SIZE_MAX - 1 - m_Size)
        return *this;
    if (pos > m_Size)
        pos = m_Size;
    if (CoreStringDetail::PointsInto(text, c_str(), m_Size + 1))
    {
        // The source moves while we make room: insert a copy.
        string copy(text, length, m_Label);
        return insert(pos, copy.c_str(), copy.size());
    }
    const size_type oldSize = m_Size;
    resize(oldSize + length, true);
    if (m_Size != oldSize + length)
        return *this;
    char* d = MutableData();
    std::memmove(d + pos + length, d + pos, oldSize - pos);
    std::memcpy(d + pos, text, length);
    return *this;
}

string string::substr(size_type pos, size_type count) const
{
    if (pos >= m_Size)
        return string(m_Label);
    if (count > m_Size - pos)
        count = m_Size - pos;
    return string(c_str() + pos, count, m_Label);
}

bool string::Equals(const string& other) const
{
    return m_Size == other.m_Size && (m_Size == 0 || std::memcmp(c_str(), other.c_str(), m_Size) == 0);
}

int string::compare(const char* text, int mode) const
{
    if (text == nullptr)
        text = "";
    const unsigned char* own = reinterpret_cast<const unsigned char*>(c_str());
    const unsigned char* other = reinterpret_cast<const unsigned char*>(text);
    for (size_type i = 0; i < m_Size; ++i)
    {
        int a = own[i];
        int b = other[i];
        if (mode == 1)
        {
            a = std::tolower(a);
            b = std::tolower(b);
        }
        if (a != b)
            return a - b;
        // Both NUL: the C text has ended while the string still has characters.
        if (a == 0)
            return 1;
    }
    int next = other[m_Size];
    if (mode == 1)
        next = std::tolower(next);
    return -next;
}

int string::compare(const string& other) const
{
    const size_type n = m_Size < other.m_Size ? m_Size : other.m_Size;
    if (n != 0)
    {
        const int r = std::memcmp(c_str(), other.c_str(), n);
        if (r != 0)
            return r;
    }
    if (m_Size == other.m_Size)
        return 0;
    return m_Size < other.m_Size ? -1 : 1;
}

string::size_type string::find(const char* needle, size_type pos, size_type needleLength) const
{
    if (needleLength == 0)
        return pos;
    if (pos > m_Size || needleLength > m_Size - pos)
        return npos;
    const char* d = c_str();
    const size_type last = m_Size - needleLength;
    for (size_type i = pos; i <= last;)
    {
        const void* hit = std::memchr(d + i, needle[0], last - i + 1);
        if (hit == nullptr)
            return npos;
        i = static_cast<size_type>(static_cast<const char*>(hit) - d);
        if (std::memcmp(d + i, needle, needleLength) == 0)
            return i;
        ++i;
    }
    return npos;
}

string::size_type string::find(char c, size_type pos) const
{
    if (pos >= m_Size)
        return npos;
    const char* d = c_str();
    const void* hit = std::memchr(d + pos, c, m_Size - pos);
    return hit != nullptr ? static_cast<size_type>(static_cast<const char*>(hit) - d) : npos;
}

string::size_type string::rfind(char c, size_type pos) const
{
    if (m_Size == 0)
        return npos;
    const char* d = c_str();
    for (size_type i = pos < m_Size ? pos : m_Size - 1;; --i)
    {
        if (d[i] == c)
            return i;
        if (i == 0)
            return npos;
    }
}

namespace CoreStringSearch
{
inline bool IsOneOf(char c, const char* chars)
{
    for (; *chars != 0; ++chars)
        if (*chars == c)
            return true;
    return false;
}
}

string::size_type string::find_first_of(const char* chars, size_type pos) const
{
    if (chars == nullptr)
        return npos;
    const char* d = c_str();
    for (size_type i = pos; i < m_Size; ++i)
        if (CoreStringSearch::IsOneOf(d[i], chars))
            return i;
    return npos;
}

string::size_type string::find_last_of(const char* chars, size_type pos) const
{
    if (chars == nullptr || m_Size == 0)
        return npos;
    const char* d = c_str();
    for (size_type i = pos < m_Size ? pos : m_Size - 1;; --i)
    {
        if (CoreStringSearch::IsOneOf(d[i], chars))
            return i;
        if (i == 0)
            return npos;
    }
}

void string::replace_all(char from, char to)
{
    if (from == to)
        return;
    size_type i = find(from);
    if (i == npos)
        return;
    char* d = begin();
    for (; i < m_Size; ++i)
        if (d[i] == from)
            d[i] = to;
}

void string::swap(string& other) noexcept
{
    char* data = m_Data;
    Storage storage = m_Storage;
    size_type size = m_Size;
    MemLabelId label = m_Label;
    m_Data = other.m_Data;
    m_Storage = other.m_Storage;
    m_Size = other.m_Size;
    m_Label = other.m_Label;
    other.m_Data = data;
    other.m_Storage = storage;
    other.m_Size = size;
    other.m_Label = label;
}

bool operator==(const string& a, const string& b)
{
    return a.Equals(b);
}

bool operator==(const string& a, const char* b)
{
    if (b == nullptr)
        return a.empty();
    const size_t n = std::strlen(b);
    return a.size() == n && (n == 0 || std::memcmp(a.c_str(), b, n) == 0);
}

bool operator<(const string& a, const string& b)
{
    return a.compare(b) < 0;
}

namespace CoreStringConcat
{
inline string Concat(const char* a, size_t aLength, const char* b, size_t bLength)
{
    string result(kMemString);
    result.reserve(aLength + bLength);
    result.append(a, aLength);
    result.append(b, bLength);
    return result;
}
}

string operator+(const string& a, const string& b)
{
    return CoreStringConcat::Concat(a.c_str(), a.size(), b.c_str(), b.size());
}

string operator+(const string& a, const char* b)
{
    return CoreStringConcat::Concat(a.c_str(), a.size(), b, b != nullptr ? std::strlen(b) : 0);
}

string operator+(const char* a, const string& b)
{
    return CoreStringConcat::Concat(a, a != nullptr ? std::strlen(a) : 0, b.c_str(), b.size());
}

size_t StringHash::operator()(const string& s) const noexcept
{
    return static_cast<size_t>(CityHash64(s.c_str(), s.size()));
}
}

core::string CStringPlusString(const char* a, const core::string& b)
{
    return a + b;
}
