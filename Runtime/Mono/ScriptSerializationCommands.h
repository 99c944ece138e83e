#pragma once
// The field-transfer command lists of a script class: on first use, one flat list per
// transfer kind of the commands that transfer the class's serialized fields (base classes'
// fields first, nested serializable classes inline), with the serialization callbacks first
// and last. The set belongs to the class's message cache (MonoScriptCache) and is built at
// most once; a loading thread and the main thread may ask at the same time, and a
// compare-and-swap keeps one set per cache.
//
// Which fields are taken: public fields, and private ones that carry SerializeField or whose
// class carries SerializePrivateVariables; never static, read-only or not-serialized fields,
// delegates, dictionaries, fields holding their own class directly, or names with a dot.
// Nesting stops above depth 7 for class, array and list fields, with one warning per set.

#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "serialize/ManagedFieldConverter.h"

struct MonoScriptCache;
class BinaryReadTransfer;
class BinaryWriteTransfer;
class TypeTreeTransfer;
class TypeTreeReadTransfer;
class RemapReferencesTransfer;
struct CoreModuleScriptingClasses;

constexpr int32_t kMaxScriptSerializationCommandEntries = 9;
// Deeper fields of class, array or list type are left out.
constexpr int32_t kMaxSerializationDepth = 7;
// The meta flag of a fixed-size buffer's command.
constexpr uint32_t kFixedBufferCommandMetaFlag = 0x8000000;

struct ScriptSerializationCommandEntry
{
    uint8_t kindCode;
    uint8_t variant;
    ManagedTransferCommandList list;
};

struct ScriptSerializationCommandSet
{
    ScriptSerializationCommandEntry entries[kMaxScriptSerializationCommandEntries];
    int32_t count = 0;
    // Adds an entry (false when the set is full).
    ScriptSerializationCommandEntry* Add(uint8_t kindCode, uint8_t variant);
};

// The description of one field while lists are built.
struct ScriptFieldInfo
{
    ScriptingFieldPtr field;
    ScriptingClassPtr fieldClass;
    int32_t typeCode;
    uint32_t attributes;
    const char* name;
    int32_t depth;
    // The field that holds this one (null at depth 0).
    const ScriptFieldInfo* container;
    CoreModuleScriptingClasses* coreClasses;
};

// The cache's list for (kind code, variant), building the whole set on first use; null
// without a cache or for an unknown pair. depthWarningReported is read and updated.
ManagedTransferCommandList* GetSerializationCommands(MonoScriptCache* cache, uint8_t kindCode, uint8_t variant, bool& depthWarningReported);
// Appends the commands of a class for one kind (variant 1: only commands that can reach
// object references).
void BuildCommandList(ScriptingClassPtr klass, uint8_t kindCode, uint8_t variant, ManagedTransferCommandList& list, bool& depthWarningReported);
// The field filter; logs the depth warning the first time (depthWarningReported).
bool ShouldSerializeField(ManagedTransferCommandList& list, ScriptingClassPtr klass, int32_t depth, const ScriptFieldInfo& info,
    CoreModuleScriptingClasses* coreClasses, bool& depthWarningReported);
// "Namespace::Class.field", or "Class.field" without a namespace.
core::string FieldDisplayName(const ScriptFieldInfo& info);
void DestroyScriptSerializationCommands(ScriptSerializationCommandSet* set);

// Transfers the script fields of instance (of klass, the class of cache) through the kind's
// cached command list, or a temporary one when cache holds none. A null instance does nothing.
void TransferManagedFields(BinaryReadTransfer& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass, MonoScriptCache* cache);
void TransferManagedFields(BinaryWriteTransfer& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass, MonoScriptCache* cache);
// Describes the fields under the transfer's current node (a null instance describes nothing).
void TransferManagedFields(TypeTreeTransfer& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass, MonoScriptCache* cache);
// Reads the fields through the transfer's stored tree; the transfer's current type name is
// the class's name first, so fields renamed for the class are found.
void TransferManagedFields(TypeTreeReadTransfer& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass, MonoScriptCache* cache);
// Remaps the references the fields hold, over the references-only list.
void TransferManagedFields(RemapReferencesTransfer& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass, MonoScriptCache* cache);
// The same for any kind code whose table is registered (modules' transfer kinds).
void TransferManagedFieldsOfKind(uint8_t kindCode, TransferBase& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass,
    MonoScriptCache* cache);
// The built-in field classes of the converter tables, from the common and core class tables.
ManagedBuiltInClasses GetManagedBuiltInClasses();

// Builders of further entries, called after the built-in ones in the set's order.
typedef void (*SerializationCommandExtension)(ScriptingClassPtr klass, ScriptSerializationCommandSet& set, bool& depthWarningReported);
void RegisterSerializationCommandExtension(SerializationCommandExtension extension);
// True when it was registered.
bool UnregisterSerializationCommandExtension(SerializationCommandExtension extension);
