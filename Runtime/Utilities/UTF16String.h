#pragma once
// A UTF-16 text: its units, their count, whether the storage is owned (allocated and
// freed here, 16-byte aligned under the string's label) or borrowed from a script string
// that keeps it alive.

#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

namespace core { class string; }

class UTF16String
{
public:
    typedef uint16_t UnitType;

    explicit UTF16String(MemLabelId label = kMemUTF16String);
    // Converted from UTF-8; empty (or malformed) text gives no storage.
    explicit UTF16String(const char* utf8, MemLabelId label = kMemUTF16String);
    UTF16String(const UTF16String& other, MemLabelId label);
    UTF16String(const UTF16String& other);
    ~UTF16String();

    UTF16String& operator=(const UTF16String& other);
    void Assign(const UTF16String& other);
    void Assign(const char* utf8);
    void Assign(const core::string& utf8);
    // Refers to characters kept alive elsewhere (a script string's); nothing is copied.
    void AssignBorrowed(const UnitType* units, int32_t length);
    void Clear();

    const UnitType* GetText() const { return m_Text; }
    int32_t GetLength() const { return m_Length; }
    bool OwnsStorage() const { return m_Owns; }
    MemLabelId GetMemoryLabel() const { return m_Label; }
    bool Empty() const { return m_Length == 0; }

private:
    void AssignUTF8(const char* utf8, size_t byteLength);
    void AssignUnits(const UnitType* units, int32_t length);

    UnitType* m_Text;
    int32_t m_Length;
    bool m_Owns;
    MemLabelId m_Label;
};
