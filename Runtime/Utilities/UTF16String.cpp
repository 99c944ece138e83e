#include "Runtime/Utilities/UTF16String.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/UTF8.h"

UTF16String::UTF16String(MemLabelId label)
    : m_Text(nullptr), m_Length(0), m_Owns(false), m_Label(label)
{
}

UTF16String::UTF16String(const char* utf8, MemLabelId label)
    : UTF16String(label)
{
    Assign(utf8);
}

UTF16String::UTF16String(const UTF16String& other, MemLabelId label)
    : UTF16String(label)
{
    AssignUnits(other.m_Text, other.m_Length);
}

UTF16String::UTF16String(const UTF16String& other)
    : UTF16String(other, other.m_Label)
{
}

UTF16String::~UTF16String()
{
    Clear();
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    Assign(other);
    return *this;
}

void UTF16String::Clear()
{
    if (m_Owns && m_Text != nullptr)
        KELVO_FREE(m_Label, m_Text);
    m_Text = nullptr;
    m_Length = 0;
    m_Owns = false;
}

void UTF16String::Assign(const UTF16String& other)
{
    if (this == &other)
        return;
    AssignUnits(other.m_Text, other.m_Length);
}

void UTF16String::Assign(const char* utf8)
{
    AssignUTF8(utf8, utf8 != nullptr ? std::strlen(utf8) : 0);
}

void UTF16String::Assign(const core::string& utf8)
{
    AssignUTF8(utf8.c_str(), utf8.size());
}

void UTF16String::AssignBorrowed(const UnitType* units, int32_t length)
{
    Clear();
    if (units == nullptr || length <= 0)
        return;
    m_Text = const_cast<UnitType*>(units);
    m_Length = length;
    m_Owns = false;
}

void UTF16String::AssignUnits(const UnitType* units, int32_t length)
{
    // Copy first: units may be this string's own storage.
    UnitType* copy = nullptr;
    if (units != nullptr && length > 0)
    {
        copy = static_cast<UnitType*>(KELVO_MALLOC_ALIGNED(m_Label, static_cast<size_t>(length) * sizeof(UnitType), 16));
        std::memcpy(copy, units, static_cast<size_t>(length) * sizeof(UnitType));
    }
    Clear();
    if (copy != nullptr)
    {
        m_Text = copy;
        m_Length = length;
        m_Owns = true;
    }
}

void UTF16String::AssignUTF8(const char* utf8, size_t byteLength)
{
    Clear();
    if (utf8 == nullptr || byteLength == 0)
        return;
    // UTF-16 never needs more units than UTF-8 has bytes; the length must fit 32 bits.
    if (byteLength > static_cast<size_t>(INT32_MAX))
    {
        ErrorString("UTF16String: text too long to convert");
        return;
    }
    UnitType* units = static_cast<UnitType*>(KELVO_MALLOC_ALIGNED(m_Label, byteLength * sizeof(UnitType), 16));
    int length = 0;
    if (!ConvertUTF8toUTF16(utf8, byteLength, units, length) || length <= 0)
    {
        KELVO_FREE(m_Label, units);
        return;
    }
    m_Text = units;
    m_Length = length;
    m_Owns = true;
}
