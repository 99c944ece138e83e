#pragma once
// Basic-type conversions of the safe reader. When a stored field's type differs from the
// type the reading class asks for, the safe reader hands back the conversion registered
// for (stored type name, requested type name); the class's transfer function calls it with
// the member's address. So a class may change a field from "int" to "float", or from
// "UInt8" to "bool", without breaking stored data.
//
// The basic table (RegisterBasicTypeConversions) holds 79 pairs:
// - "float" -> "double", "double" -> "float", "int" -> "float";
// - integers: each of "UInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8",
//   "bool" to each of "UInt64", "SInt64", "int", "unsigned int", "UInt16", "SInt16",
//   "UInt8", "SInt8", "bool": sign- or zero-extended by the stored type, then truncated to
//   the requested width; a requested "bool" is 1 for any non-zero value (only "bool" to
//   "bool" copies the stored byte as it is);
// - class ids to runtime types: "SInt16", "UInt16", "int", "unsigned int" -> "Type*" (-1,
//   or its unsigned form, gives null; an unknown id gives the registry's placeholder).
// Stored "SInt64", and other float/integer changes, have no conversion: the member keeps
// its value.
//
// The table is filled once during start-up (when the persistent manager is created) and
// only read afterwards, from any thread, without a lock.

#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class TypeTreeReadTransfer;

// Reads the current field's stored value and writes the converted value to destination.
typedef bool (*ConversionFunction)(void* destination, TypeTreeReadTransfer& transfer);

// An ordered map from (stored type name, requested type name), compared as texts, to a
// conversion. The key texts are constants and are not copied.
class ConversionTable
{
public:
    explicit ConversionTable(MemLabelId label);

    // Inserts the pair or replaces its conversion.
    void RegisterConversion(const char* storedTypeName, const char* requestedTypeName, ConversionFunction function);
    // The conversion of the pair, or null.
    ConversionFunction Find(const char* storedTypeName, const char* requestedTypeName) const;
    void Clear() { m_Entries.clear(); }
    size_t GetCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        const char* storedTypeName;
        const char* requestedTypeName;
        ConversionFunction function;
    };
    // Index of the first entry not ordered before the key.
    size_t LowerBound(const char* storedTypeName, const char* requestedTypeName) const;

    dynamic_array<Entry> m_Entries;
};

// The process-wide table: exists from the engine's start-up to its shutdown, else null.
ConversionTable* GetConversionTable();
// Registers into the process-wide table (nothing before start-up or after shutdown).
void RegisterConversion(const char* storedTypeName, const char* requestedTypeName, ConversionFunction function);
// Registers the 79 basic conversions, once per process: later calls (also after shutdown
// cleared the table) change nothing.
void RegisterBasicTypeConversions();
