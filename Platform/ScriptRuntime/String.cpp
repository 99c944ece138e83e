#include "Platform/ScriptRuntime/String.h"

#include <cstring>
#include <mutex>
#include <unordered_map>
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/RuntimeInternal.h"

namespace managed
{
namespace StringFile
{
constexpr char16_t kReplacement = 0xFFFD;

// The intern table. Interned strings are immortal; the table is never destroyed (objects may
// still be released while the program's statics are torn down).
struct InternTable
{
    std::mutex mutex;
    std::unordered_map<std::u16string, Ref<System::String>> strings;
};

InternTable& GetInternTable()
{
    static InternTable* table = new InternTable();
    return *table;
}

const Ref<System::String>& Intern(std::u16string_view units)
{
    InternTable& table = GetInternTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.strings.find(std::u16string(units));
    if (found != table.strings.end())
        return found->second;
    Ref<System::String> made = System::String::FromUtf16(units);
    made->SetObjectFlag(kObjectImmortal);
    return table.strings.emplace(std::u16string(units), std::move(made)).first->second;
}
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t length = utf8.size();
    size_t i = 0;
    while (i < length)
    {
        unsigned char lead = bytes[i];
        if (lead < 0x80)
        {
            out.push_back(lead);
            ++i;
            continue;
        }
        uint32_t codePoint;
        size_t needed;
        uint32_t minimum;
        if (lead >= 0xC2 && lead <= 0xDF)
        {
            codePoint = lead & 0x1F;
            needed = 1;
            minimum = 0x80;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            codePoint = lead & 0x0F;
            needed = 2;
            minimum = 0x800;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            codePoint = lead & 0x07;
            needed = 3;
            minimum = 0x10000;
        }
        else
        {
            out.push_back(StringFile::kReplacement);
            ++i;
            continue;
        }
        // A maximal bad subsequence becomes one replacement character.
        size_t consumed = 1;
        bool valid = true;
        for (size_t k = 0; k < needed; ++k)
        {
            if (i + consumed >= length || (bytes[i + consumed] & 0xC0) != 0x80)
            {
                valid = false;
                break;
            }
            codePoint = (codePoint << 6) | (bytes[i + consumed] & 0x3F);
            ++consumed;
        }
        if (!valid || codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        {
            out.push_back(StringFile::kReplacement);
            i += consumed;
            continue;
        }
        if (codePoint >= 0x10000)
        {
            codePoint -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(codePoint));
        i += consumed;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i)
    {
        uint32_t codePoint = units[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
        {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        else if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
            codePoint = StringFile::kReplacement; // an unpaired surrogate
        if (codePoint < 0x80)
            out.push_back(static_cast<char>(codePoint));
        else if (codePoint < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
        else if (codePoint < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }
    return out;
}

Ref<System::String> Str(const char* utf8)
{
    if (utf8 == nullptr)
        return Ref<System::String>();
    return System::String::FromUtf8(std::string_view(utf8));
}

std::string ToUtf8(const Ref<System::String>& value)
{
    return value.IsNull() ? std::string("null") : value.Get()->ToUtf8();
}

const Ref<System::String>& detail::InternLiteral(const char16_t* units, size_t length)
{
    return StringFile::Intern(std::u16string_view(units, length));
}

const Ref<System::String>& detail::InternLiteralUtf8(const char* bytes, size_t length)
{
    return StringFile::Intern(Utf8ToUtf16(std::string_view(bytes, length)));
}
}

namespace System
{
// The length at +16, the units from +20.
struct StringAccess
{
    KELVO_ASSERT_FIELD_OFFSET(String, m_Length, 16);
    KELVO_ASSERT_FIELD_OFFSET(String, m_Chars, 20);
};

managed::Ref<String> String::Allocate(int32_t length)
{
    if (length < 0)
        managed::Raise<OverflowException>();
    managed::Class* klass = StaticClass();
    // Header, 32-bit length, then the units and a zero unit.
    size_t size = sizeof(Object) + sizeof(int32_t) + (static_cast<size_t>(length) + 1) * sizeof(char16_t);
    if (size < sizeof(String))
        size = sizeof(String);
    // Strings hold no references, have no finaliser and are no engine objects: a short one
    // is a pool block with the flags known up front, without the general path's questions
    // to the class.
    static const bool plainClass = !klass->MayFormCycles() && !klass->HasFinalizer() && !klass->IsEngineObjectClass();
    if (plainClass && size <= managed::detail::kSmallObjectBlockSize)
    {
        String* string = ::new (managed::detail::TakeSmallObjectBlock()) String();
        string->m_Length = length;
        ObjectHeaderAccess::AddFlagsUnshared(string, managed::kObjectHeapAllocated | managed::kObjectPooledMemory | managed::kObjectFinalized);
        return managed::Ref<String>::Adopt(string);
    }
    void* memory = managed::detail::AllocateObjectMemory(klass, size, alignof(String));
    String* string = ::new (memory) String();
    string->m_Length = length;
    managed::detail::CompleteObject(string, klass, size);
    return managed::Ref<String>::Adopt(string);
}

managed::Ref<String> String::FromUtf16(std::u16string_view units)
{
    if (units.size() > 0x3FFFFFFF)
        managed::Raise<OutOfMemoryException>();
    managed::Ref<String> string = Allocate(static_cast<int32_t>(units.size()));
    if (!units.empty())
        std::memcpy(string.Get()->m_Chars, units.data(), units.size() * sizeof(char16_t));
    return string;
}

managed::Ref<String> String::FromUtf8(std::string_view utf8)
{
    return FromUtf16(managed::Utf8ToUtf16(utf8));
}

managed::Ref<String> String::Empty()
{
    return managed::detail::InternLiteral(u"", 0);
}

managed::Ref<String> String::Concat(const managed::Ref<String>& a, const managed::Ref<String>& b)
{
    int32_t lengthA = a.IsNull() ? 0 : a.Get()->m_Length;
    int32_t lengthB = b.IsNull() ? 0 : b.Get()->m_Length;
    if (static_cast<int64_t>(lengthA) + lengthB > 0x3FFFFFFF)
        managed::Raise<OutOfMemoryException>();
    managed::Ref<String> result = Allocate(lengthA + lengthB);
    if (lengthA != 0)
        std::memcpy(result.Get()->m_Chars, a.Get()->m_Chars, static_cast<size_t>(lengthA) * 2);
    if (lengthB != 0)
        std::memcpy(result.Get()->m_Chars + lengthA, b.Get()->m_Chars, static_cast<size_t>(lengthB) * 2);
    return result;
}

bool String::Equals(const managed::Ref<String>& a, const managed::Ref<String>& b) noexcept
{
    if (a.GetObject() == b.GetObject())
        return true;
    if (a.IsNull() || b.IsNull())
        return false;
    return a.Get()->View() == b.Get()->View();
}

managed::Ref<String> String::Intern(const managed::Ref<String>& value)
{
    if (value.IsNull())
        managed::Raise<ArgumentNullException>("str");
    return managed::StringFile::Intern(value.Get()->View());
}

char16_t String::get_Chars(int32_t index) const
{
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_Length))
        managed::Raise<IndexOutOfRangeException>();
    return m_Chars[index];
}

std::string String::ToUtf8() const
{
    return managed::Utf16ToUtf8(View());
}

managed::Ref<String> String::ToString()
{
    return managed::Ref<String>(this);
}

bool String::Equals(const managed::Ref<Object>& other)
{
    if (other.GetObject() == this)
        return true;
    if (other.IsNull() || other.Get()->GetClass() != StaticClass())
        return false;
    return View() == static_cast<String*>(other.Get())->View();
}

int32_t String::GetHashCode()
{
    // FNV-1a over the units: equal strings hash equal.
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < m_Length; ++i)
    {
        hash ^= m_Chars[i];
        hash *= 16777619u;
    }
    return static_cast<int32_t>(hash);
}
}

KELVO_REFLECT_IN(System::String, managed::kCorlibName)
{
    KELVO_METHOD(get_Length);
    KELVO_METHOD(get_Chars);
    c.Sealed();
}
