#pragma once
// The managed-field converters of the transfer kinds and the command records that the
// scripting bridge builds from them (Runtime/Mono/ScriptSerializationCommands.h): per kind
// code a table of converters by script class (single-field, array and fixed-buffer functions,
// meta flags, holds-references byte), the nested-object and object-reference entries and the
// structural command functions, kept in a registry indexed by kind code. A kind without a
// registered table yields commands only for nested classes and serialization callbacks.
//
// Running a list: one forward walk over the commands with a ManagedFieldContext naming the
// holder; a nested object's commands follow its command inline and run as a sub-range.
// Field offsets count the 16-byte object header; inline value data (a struct inside an
// object or an array) has none, so its fields are at base + offset + extraOffset - 16.
//
// Tables are registered on the main thread before script data is transferred and only read
// afterwards; command functions run on the thread of the transfer (the loading thread too).

#include <cstdint>
#include "Platform/ScriptRuntime/Ref.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace System
{
class Object;
}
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
    // Made by RegisterManagedFieldConverterTables: the registry frees it.
    bool ownedByRegistry = false;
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

// ---- the registry
// The process-wide registry of tables, indexed by kind code; slots no table was stored in
// are null. Created empty at start-up (the start-up list), destroyed at shutdown.
void CreateManagedFieldConverterRegistry();
// Frees every table the registry owns (those made by RegisterManagedFieldConverterTables)
// and the registry's storage; tables stored by their owners are only unlinked.
void DestroyManagedFieldConverterRegistry();
// Stores a kind's table in slot code, growing the registry to code + 1 slots (new slots
// null). A table already there is replaced (and freed when the registry owns it).
void SetManagedFieldConverterTable(uint8_t code, ManagedFieldConverterTable* table);
// The kind's table, or null for a code without one.
ManagedFieldConverterTable* GetManagedFieldConverterTable(uint8_t code);
// Slots the registry holds (tests).
size_t GetManagedFieldConverterRegistrySize();

// ---- the built-in field types
// The script classes of the built-in entries, in entry order, and the engine's object class.
// A null class leaves its entry out (a class library without it).
enum ManagedBuiltInFieldType
{
    kManagedFieldInt32,
    kManagedFieldBoolean,
    kManagedFieldSingle,
    kManagedFieldString,
    kManagedFieldVector3,
    kManagedFieldVector3Int,
    kManagedFieldVector2,
    kManagedFieldVector2Int,
    kManagedFieldQuaternion,
    kManagedFieldColor,
    kManagedFieldBounds,
    kManagedFieldBoundsInt,
    kManagedFieldByte,
    kManagedFieldInt16,
    kManagedFieldInt64,
    kManagedFieldChar,
    kManagedFieldVector4,
    kManagedFieldRect,
    kManagedFieldRectInt,
    kManagedFieldMatrix4x4,
    kManagedFieldColor32,
    kManagedFieldLayerMask,
    kManagedFieldPropertyName,
    kManagedFieldAnimationCurve,
    kManagedFieldGradient,
    kManagedFieldRectOffset,
    kManagedFieldSByte,
    kManagedFieldUInt16,
    kManagedFieldUInt32,
    kManagedFieldUInt64,
    kManagedFieldDouble,
    kManagedFieldGUIStyle,
    kManagedBuiltInFieldTypeCount
};

// Meta flag of a one-byte value that is a boolean.
constexpr uint32_t kManagedBooleanMetaFlag = 0x100;
// Meta flag of a 16-bit value that is a character.
constexpr uint32_t kManagedCharMetaFlag = 0x2000000;

struct ManagedBuiltInClasses
{
    managed::Class* classes[kManagedBuiltInFieldTypeCount] = {};
    // KelvoEngine.Object: the class of the object-reference entry.
    managed::Class* engineObject = nullptr;
};

// The functions of one built-in entry for a kind that reads and one that writes, and its
// meta flags; an entry without read function is left out.
struct ManagedEntryFunctions
{
    ManagedCommandFunction read;
    ManagedCommandFunction write;
    ManagedCommandFunction readArray;
    ManagedCommandFunction writeArray;
    ManagedCommandFunction readFixed;
    ManagedCommandFunction writeFixed;
    uint32_t metaFlags;
};
// Empties the table's entries and appends, in entry order, one per built-in class that is
// known, with the reading or the writing functions of functions[i].
void FillManagedBuiltInEntries(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes,
    const ManagedEntryFunctions (&functions)[kManagedBuiltInFieldTypeCount], bool reading);

// The binary kinds' fillers: empty the entries, append the built-in entries whose class is
// known, set the structural functions.
void FillBinaryReadConverters(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes);
void FillBinaryWriteConverters(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes);
// The type-tree building table: the nodes that describe each field.
void FillTypeTreeConverters(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes);
// Safe reading through a stored type tree (SafeReadManagedFields.cpp).
void FillSafeReadConverters(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes);
// Reference remapping over references-only command lists (RemapManagedFields.cpp).
void FillRemapConverters(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes);
typedef void (*ManagedFieldConverterFiller)(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes);
// Makes a zeroed table owned by the registry (label Serialization), fills it and stores it in
// slot code.
void CreateManagedFieldConverterTable(uint8_t code, ManagedFieldConverterFiller fill, const ManagedBuiltInClasses& classes);
// Makes, fills and registers the tables of binary reading, binary writing, type-tree building,
// reference remapping and safe reading, in that order, owned by the registry. Run at the end of
// the script manager's start-up.
void RegisterManagedFieldConverterTables(const ManagedBuiltInClasses& classes);

// ---- the GUI style entry
// The immediate-mode GUI lives above serialization, so the last entry (KelvoEngine.GUIStyle)
// comes from the module: it installs its source together with its interface and removes it
// when it goes. The fillers append the entry only while a source is installed, after the
// built-in entries. Installed on the main thread before tables are filled.
class ManagedGUIStyleEntrySource
{
public:
    virtual ~ManagedGUIStyleEntrySource() = default;
    // The KelvoEngine.GUIStyle script class; null leaves the entry out.
    virtual managed::Class* GetGUIStyleClass() const = 0;
    // The entry's single-field and array functions for the kind; false for a kind without them.
    virtual bool GetGUIStyleFunctions(uint8_t kindCode, ManagedCommandFunction& single, ManagedCommandFunction& array) const = 0;
};
// Not owned; null: the module is absent.
void SetManagedGUIStyleEntrySource(const ManagedGUIStyleEntrySource* source);
const ManagedGUIStyleEntrySource* GetManagedGUIStyleEntrySource();
// Appends the GUI style entry (meta flags 0, holds references 1, no fixed-buffer function)
// to a table of the kind when a source with a class and functions for it is installed.
void AppendManagedGUIStyleEntry(ManagedFieldConverterTable& table, uint8_t kindCode);

// ---- running command lists
// The element storage of a script array starts this many bytes after the array.
constexpr int32_t kManagedArrayElementsOffset = 32;
// A script object's fields start after this header; field offsets of commands count it.
constexpr int32_t kManagedObjectHeaderSize = 16;

// A script array and its length; length -1 means no array.
struct ManagedArrayRef
{
    managed::Ref<System::Object> array;
    int32_t length = -1;
};

// The commands of one run: the first, the next to run, one past the last, and the number
// after the one being run. Commands owning sub-commands move next past them.
struct ManagedCommandCursor
{
    const ManagedTransferCommand* first;
    const ManagedTransferCommand* next;
    const ManagedTransferCommand* end;
    int32_t remaining;
};

class TransferBase;

// The state handed to every command function.
struct ManagedFieldContext
{
    // 1: base is the object whose fields are addressed; 0: base + extraOffset addresses
    // value-type data stored inline in base (an object or an array).
    uint8_t isObject;
    System::Object* base;
    managed::Class* klass;
    // Offset of the inline value's first byte from base; -1 when isObject is 1.
    int32_t extraOffset;
    ManagedCommandCursor* cursor;
    TransferBase* transfer;
    // Set only while an array function runs.
    ManagedArrayRef* arrayRef;
};

// A class-backed script value (a curve, a gradient, an offset, a style) owns a native value
// that its first field points to; null for a null object or one that owns none.
void* ManagedOwnedNativeValue(System::Object* object);

// The address of the command's field in the context (null without a base).
void* ManagedFieldAddress(const ManagedTransferCommandData& data, const ManagedFieldContext& context);

// The sub-commands that follow a nested-object command: taken from the context's cursor,
// which moves past them.
struct ManagedSubCommandRange
{
    const ManagedTransferCommand* first;
    size_t count;
};
ManagedSubCommandRange TakeManagedSubCommands(const ManagedTransferCommandData& data, ManagedFieldContext& context);

// The field's current object, or a new one of the field's class (constructor run, an
// exception it throws logged) that is stored into the field when store is set. Null without
// a holder.
managed::Ref<System::Object> GetOrCreateNestedObject(const ManagedTransferCommandData& data, const ManagedFieldContext& context, bool store);

// The context of a nested object's fields: a struct inline in its holder, or the field's
// object (made and stored when null). holder keeps that object alive while the context is used.
struct ManagedNestedContext
{
    ManagedFieldContext context;
    managed::Ref<System::Object> holder;
};
ManagedNestedContext NestedObjectContext(const ManagedTransferCommandData& data, const ManagedFieldContext& context);
// The context of element index of the array of nested objects in ref (elements of the command's
// element class): inline data for value-type elements; for class-typed ones the element object,
// a null element being replaced by a new constructed instance stored into the array.
ManagedNestedContext NestedElementContext(const ManagedTransferCommandData& data, const ManagedFieldContext& context, const ManagedArrayRef& ref,
    int32_t index);

// Runs the command's serialization callback on the context's object (or inline struct)
// unless the transfer has kDontInvokeScriptCallbacks (ignored with evenWhenSuppressed); an
// exception it throws is logged.
void InvokeManagedSerializationCallback(const ManagedTransferCommandData& data, const ManagedFieldContext& context,
    bool evenWhenSuppressed = false);

// The array command of an array or list field: the field's array (a list's item array and
// count; length -1 without one) goes to the element converter's array function through the
// context's arrayRef. emptyWhenMissing: a missing array is handed over as a new empty one.
// storeBack: afterwards an array that is there is stored into the field (a null list field
// gets a new list).
void RunManagedArrayCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context, bool storeBack, bool emptyWhenMissing);

// Runs the sub-commands of a nested command over inner (no array) with outer's transfer.
void RunManagedSubCommands(const ManagedSubCommandRange& range, ManagedFieldContext& outer, const ManagedFieldContext& inner);

// ---- structural commands whose behaviour every stream kind shares
// A callback command: OnAfterDeserialize when reading, OnBeforeSerialize when writing, unless
// the transfer has kDontInvokeScriptCallbacks; an exception it throws is logged.
template<bool Reading>
void ManagedCallbackCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context);
// An array or list field: runs the command's element function with the field's array (a
// list's item array and count). Writing, a field without an array hands over a new empty one
// and stays null; reading, the array the element function set (length not -1) is stored back.
template<bool Reading>
void ManagedArrayCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context);
extern template void ManagedCallbackCommand<true>(const ManagedTransferCommandData&, ManagedFieldContext&);
extern template void ManagedCallbackCommand<false>(const ManagedTransferCommandData&, ManagedFieldContext&);
extern template void ManagedArrayCommand<true>(const ManagedTransferCommandData&, ManagedFieldContext&);
extern template void ManagedArrayCommand<false>(const ManagedTransferCommandData&, ManagedFieldContext&);

// Runs a command list over the context's object with the transfer; an empty list does nothing.
void RunManagedTransferCommands(const ManagedTransferCommand* first, size_t count, TransferBase& transfer, ManagedFieldContext& context);
inline void RunManagedTransferCommands(const ManagedTransferCommandList& list, TransferBase& transfer, ManagedFieldContext& context)
{
    RunManagedTransferCommands(list.commands.data(), list.commands.size(), transfer, context);
}

// ---- the loading context
// The loading context of managed-field transfers: two per-thread slots, set and read as a
// pair. The after-load processing of loaded objects (AwakeObject) saves and clears them around
// its calls and restores them afterwards, so transfers started from after-load code see none.
struct SerializationLoadingContext
{
    void* first = nullptr;
    void* second = nullptr;
};
SerializationLoadingContext GetSerializationLoadingContext();
void SetSerializationLoadingContext(const SerializationLoadingContext& context);

// Saves the thread's loading context, clears it for the scope and restores it afterwards.
class ScopedClearedLoadingContext
{
public:
    ScopedClearedLoadingContext() : m_Saved(GetSerializationLoadingContext()) { SetSerializationLoadingContext({}); }
    ~ScopedClearedLoadingContext() { SetSerializationLoadingContext(m_Saved); }
    ScopedClearedLoadingContext(const ScopedClearedLoadingContext&) = delete;
    ScopedClearedLoadingContext& operator=(const ScopedClearedLoadingContext&) = delete;

private:
    SerializationLoadingContext m_Saved;
};
