#pragma once
// The managed-field converters of the transfer kinds and the command records that the
// scripting bridge builds from them (Runtime/Mono/ScriptSerializationCommands.h): per kind
// code a table of converters by script class (single-field, array and fixed-buffer functions,
// meta flags, holds-references byte), the nested-object and object-reference entries and the
// structural command functions. A kind without a registered table yields commands only for
// nested classes and serialization callbacks.
//
// Tables are registered on the main thread before script data is transferred and only read
// afterwards.

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

namespace managed
{
class Class;
class Field;
class Method;
}

enum TransferKindCode : uint8_t
{
    kTransferKindBinaryRead = 1,
    kTransferKindBinaryWrite = 3,
    kTransferKindSafeRead = 5,
    kTransferKindTypeTree = 6,
    kTransferKindRemap = 7,
    kTransferKindJsonWrite = 8,
    kTransferKindJsonRead = 9,
};

struct ManagedTransferCommandData;
struct ManagedFieldContext;
typedef void (*ManagedCommandFunction)(const ManagedTransferCommandData& data, ManagedFieldContext& context);

struct ManagedFieldConverter
{
    managed::Class* klass;
    ManagedCommandFunction fieldFunction;
    ManagedCommandFunction arrayFunction;
    ManagedCommandFunction fixedBufferFunction;
    uint32_t metaFlags;
    // 1 when a value of the class can hold object references.
    uint8_t holdsReferences;
};

struct ManagedFieldConverterTable
{
    dynamic_array<ManagedFieldConverter> entries;
    ManagedCommandFunction callbackFunction = nullptr;
    ManagedCommandFunction arrayCommandFunction = nullptr;
    ManagedFieldConverter nestedObject = {};
    ManagedFieldConverter objectReference = {};
};

// One field command (or a callback command); fields a command kind does not need are zero.
struct ManagedTransferCommandData
{
    const managed::Field* field;
    const char* fieldName;
    const char* typeName;
    managed::Class* fieldClass;
    int32_t typeCode;
    int32_t fieldOffset;
    uint32_t metaFlags;
    managed::Class* elementClass;
    int32_t elementTypeCode;
    const char* elementTypeName;
    ManagedCommandFunction elementArrayFunction;
    // Commands right after this one that describe one nested object.
    int32_t subCommandCount;
    uint8_t isValueType;
    const managed::Method* callbackMethod;
    uint8_t isBeforeSerialize;
    uint8_t isAfterDeserialize;
    int32_t depth;
};

struct ManagedTransferCommand
{
    ManagedCommandFunction function;
    ManagedTransferCommandData data;
};

struct ManagedTransferCommandList
{
    dynamic_array<ManagedTransferCommand> commands;
    // Set once the depth warning has been logged for the class.
    uint8_t depthWarningReported = 0;
};

namespace ManagedFieldConverterDetail
{
constexpr int kMaxTransferKindCodes = 16;
inline ManagedFieldConverterTable* g_Tables[kMaxTransferKindCodes] = {};
}

// Stores a kind's table (replacing one already there); codes from 16 up are ignored.
inline void SetManagedFieldConverterTable(uint8_t code, ManagedFieldConverterTable* table)
{
    if (code < ManagedFieldConverterDetail::kMaxTransferKindCodes)
        ManagedFieldConverterDetail::g_Tables[code] = table;
}

// The kind's table, or null.
inline ManagedFieldConverterTable* GetManagedFieldConverterTable(uint8_t code)
{
    return code < ManagedFieldConverterDetail::kMaxTransferKindCodes ? ManagedFieldConverterDetail::g_Tables[code] : nullptr;
}
