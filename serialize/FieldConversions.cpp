#include "serialize/TypeTreeReadTransfer.h"

// The safe reader's two lookups, answered by the process-wide tables.

ConversionFunction FindBasicTypeConversion(const char* storedTypeName, const char* expectedTypeName)
{
    const ConversionTable* table = GetConversionTable();
    return table != nullptr ? table->Find(storedTypeName, expectedTypeName) : nullptr;
}

bool IsAllowedFieldNameConversion(const char* typeName, const char* storedName, const char* fieldName)
{
    return NameConversionRegistry::ContainsOldName(
        NameConversionRegistry::FindOldNames(GetNameConversionRegistry(), typeName, fieldName), storedName);
}
