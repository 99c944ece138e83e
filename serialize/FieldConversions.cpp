#include "serialize/TypeTreeReadTransfer.h"

// The tables behind these queries (basic-type conversions of the safe reader and fields
// renamed with RegisterAllowNameConversion) are filled by the serialization start-up; until
// they exist no conversion is known and no former name is accepted.

ConversionFunction FindBasicTypeConversion(const char*, const char*)
{
    return nullptr;
}

bool IsAllowedFieldNameConversion(const char*, const char*, const char*)
{
    return false;
}
