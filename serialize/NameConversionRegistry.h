#pragma once
// Former names of serialized fields. A class registers, during start-up, that a field of
// its type was formerly called something else; the safe reader (and the JSON reader of
// objects) then accepts stored data under the old name when the class asks for the new one:
//
//     RegisterAllowNameConversion("Camera", "m_IsOrthoGraphic", "m_Orthographic");
//     RegisterAllowNameConversionInDerivedClasses("Joint2D", "m_CollideConnected", "m_EnableCollision");
//
// The type name is the expected type name of the field's parent: the class's registered
// type name for a field of the object itself, the structure's type name for a field of a
// structure.
//
// The registry stores text pointers (string literals or registered type names, which live
// for the whole process) unless copying is switched on. Filled during single-threaded
// start-up, read by loading threads without a lock afterwards.

#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

struct NameConversionEntry
{
    const char* typeName;
    const char* newName;
    const char* oldName;
    bool ownsOldName; // a copy made under copy-names
};

class NameConversionRegistry
{
public:
    // The old names of one (type name, new name) key: a run of the ordered entries.
    struct OldNameSet
    {
        const NameConversionEntry* first = nullptr;
        size_t count = 0;
        bool IsEmpty() const { return count == 0; }
    };

    explicit NameConversionRegistry(MemLabelId label);
    ~NameConversionRegistry();
    NameConversionRegistry(const NameConversionRegistry&) = delete;
    NameConversionRegistry& operator=(const NameConversionRegistry&) = delete;

    // Adds oldName to the set of (typeName, newName); the same triple twice changes nothing.
    void Register(const char* typeName, const char* oldName, const char* newName);
    // When on, each inserted old name is first copied (label Serialization); a copy that is
    // present already is freed at once.
    void SetCopyNames(bool copy) { m_CopyNames = copy; }
    bool GetCopyNames() const { return m_CopyNames; }
    size_t GetEntryCount() const { return m_Entries.size(); }

    // The old names of the key; empty when the table is null or the key is not registered.
    static OldNameSet FindOldNames(const NameConversionRegistry* table, const char* typeName, const char* newName);
    static bool ContainsOldName(const OldNameSet& set, const char* name);

private:
    // Index of the first entry not ordered before the triple (old name null: the key's first).
    size_t LowerBound(const char* typeName, const char* newName, const char* oldName) const;

    dynamic_array<NameConversionEntry> m_Entries; // ordered by type name, new name, old name
    MemLabelId m_Label;
    bool m_CopyNames;
};

// The process-wide registry: exists from the engine's start-up to its shutdown, else null.
NameConversionRegistry* GetNameConversionRegistry();

// Registers into the process-wide registry (logged and dropped when there is none).
void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName);
// Registers the conversion for the named class and every concrete class derived from it.
void RegisterAllowNameConversionInDerivedClasses(const char* className, const char* oldName, const char* newName);
