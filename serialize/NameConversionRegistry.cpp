#include "serialize/NameConversionRegistry.h"

#include <cstring>
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/RuntimeStatic.h"

namespace NameConversionRegistryDetail
{
RuntimeStatic<NameConversionRegistry> g_NameConversionRegistry(kMemSerialization, "Serialization", "NameConversionRegistry");

// Null texts order first; a null old name stands for "the key's first entry".
int CompareText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : (a == nullptr ? -1 : 1);
    return std::strcmp(a, b);
}

int Compare(const NameConversionEntry& e, const char* typeName, const char* newName, const char* oldName)
{
    int c = CompareText(e.typeName, typeName);
    if (c == 0)
        c = CompareText(e.newName, newName);
    if (c == 0)
        c = CompareText(e.oldName, oldName);
    return c;
}
}

NameConversionRegistry::NameConversionRegistry(MemLabelId label)
    : m_Entries(label)
    , m_Label(label)
    , m_CopyNames(false)
{
}

NameConversionRegistry::~NameConversionRegistry()
{
    for (NameConversionEntry& e : m_Entries)
    {
        if (e.ownsOldName)
            KELVO_FREE(m_Label, const_cast<char*>(e.oldName));
    }
}

size_t NameConversionRegistry::LowerBound(const char* typeName, const char* newName, const char* oldName) const
{
    size_t first = 0;
    size_t count = m_Entries.size();
    while (count > 0)
    {
        const size_t half = count / 2;
        if (NameConversionRegistryDetail::Compare(m_Entries[first + half], typeName, newName, oldName) < 0)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

void NameConversionRegistry::Register(const char* typeName, const char* oldName, const char* newName)
{
    if (typeName == nullptr || oldName == nullptr || newName == nullptr)
        return;
    const char* stored = oldName;
    bool owns = false;
    if (m_CopyNames)
    {
        const size_t length = std::strlen(oldName) + 1;
        char* copy = static_cast<char*>(KELVO_MALLOC_ALIGNED(m_Label, length, 16));
        std::memcpy(copy, oldName, length);
        stored = copy;
        owns = true;
    }
    const size_t at = LowerBound(typeName, newName, stored);
    if (at < m_Entries.size() && NameConversionRegistryDetail::Compare(m_Entries[at], typeName, newName, stored) == 0)
    {
        if (owns)
            KELVO_FREE(m_Label, const_cast<char*>(stored));
        return;
    }
    m_Entries.insert(m_Entries.begin() + at, NameConversionEntry{typeName, newName, stored, owns});
}

NameConversionRegistry::OldNameSet NameConversionRegistry::FindOldNames(const NameConversionRegistry* table, const char* typeName, const char* newName)
{
    OldNameSet set;
    if (table == nullptr || typeName == nullptr || newName == nullptr)
        return set;
    size_t at = table->LowerBound(typeName, newName, nullptr);
    const size_t first = at;
    while (at < table->m_Entries.size())
    {
        const NameConversionEntry& e = table->m_Entries[at];
        if (std::strcmp(e.typeName, typeName) != 0 || std::strcmp(e.newName, newName) != 0)
            break;
        ++at;
    }
    if (at > first)
    {
        set.first = table->m_Entries.data() + first;
        set.count = at - first;
    }
    return set;
}

bool NameConversionRegistry::ContainsOldName(const OldNameSet& set, const char* name)
{
    if (name == nullptr)
        return false;
    for (size_t i = 0; i < set.count; ++i)
    {
        if (std::strcmp(set.first[i].oldName, name) == 0)
            return true;
    }
    return false;
}

NameConversionRegistry* GetNameConversionRegistry()
{
    return NameConversionRegistryDetail::g_NameConversionRegistry.Get();
}

void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName)
{
    NameConversionRegistry* registry = GetNameConversionRegistry();
    if (registry == nullptr)
    {
        ErrorStringMsg("The field name conversion %s -> %s of %s was registered outside start-up and is ignored.",
            oldName != nullptr ? oldName : "", newName != nullptr ? newName : "", typeName != nullptr ? typeName : "");
        return;
    }
    registry->Register(typeName, oldName, newName);
}

void RegisterAllowNameConversionInDerivedClasses(const char* className, const char* oldName, const char* newName)
{
    RuntimeTypeRegistry* types = GetRuntimeTypeRegistryPtr();
    const RTTI* base = types != nullptr && className != nullptr ? types->FindTypeByName(className) : nullptr;
    if (base == nullptr)
    {
        ErrorStringMsg("The field name conversion %s -> %s names the unknown class %s and is ignored.",
            oldName != nullptr ? oldName : "", newName != nullptr ? newName : "", className != nullptr ? className : "");
        return;
    }
    dynamic_array<const RTTI*> classes(kMemTempAlloc);
    types->FindAllDerivedClasses(*base, classes, true);
    for (const RTTI* type : classes)
        RegisterAllowNameConversion(type->className, oldName, newName);
}
