#pragma once
// The JSON tables of script fields: kind 9 reads a script object's serialized fields from a
// JsonReadTransfer, kind 8 writes them to a JsonWriteTransfer. Each built-in value takes the
// JSON form of its native type (JsonReadTransfer.h, JsonWriteTransfer.h, JsonValueForms.h):
// a bool true / false, a byte or a char a number, a string a JSON string (null as ""), the
// maths values objects of their members, a property name {"id": n}, curves, gradients and rect
// offsets their native forms, GUI styles the form of JsonGUIStyle.h (while the GUI module is
// installed). Arrays and lists are JSON arrays; a nested serializable object is a JSON object
// of its own fields (no member names its type); a reference to an engine object is
// {"m_FileID": id, "m_PathID": 0} (option kReadWriteFromSerializedFile: the local identifier
// in the file).
//
// Reading changes only what the text holds: a missing member leaves its field, array or
// nested object as it was (a null field of a serializable class still gets a new instance). A
// present member replaces a curve, gradient or offset whole; a value of another kind where an
// array is expected logs "Unexpected node type." and empties an array of values, strings,
// references or styles, while an array of nested objects keeps its elements. A reference
// whose object is missing or of a class that is not the field's gives null. Writing leaves
// the object as it was, except that null fields and elements of serializable classes hold new
// instances afterwards; a null curve, gradient or offset is written as a new object's value.
//
// Converters run on the thread of the transfer and keep nothing between calls.

#include "Runtime/Scripting/ScriptingTypes.h"
#include "serialize/ManagedFieldConverter.h"

class JsonReadTransfer;
class JsonWriteTransfer;
struct MonoScriptCache;

// Empty a zeroed table and fill it: the built-in entries whose class is known, the GUI style
// entry when the GUI module is installed, the structural functions below.
void FillJsonReadConverters(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes);
void FillJsonWriteConverters(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes);

// Runs the class's command list of key (9, 0) or (8, 0) over instance: the cache's list, or a
// list built for the call and freed after it when there is no cache (or it holds none).
void TransferManagedFields(JsonReadTransfer& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass, MonoScriptCache* cache);
void TransferManagedFields(JsonWriteTransfer& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass, MonoScriptCache* cache);

// ---- the structural functions of the two tables
// Serialization callbacks: OnAfterDeserialize after a read, OnBeforeSerialize before a write.
void JsonReadCallbackCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context);
void JsonWriteCallbackCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context);
// Array and list fields: hand the field's array to the element function (and store it back).
void JsonReadArrayCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context);
void JsonWriteArrayCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context);
// A nested serializable object: its sub-commands over its JSON object.
void JsonReadNestedObject(const ManagedTransferCommandData& data, ManagedFieldContext& context);
void JsonWriteNestedObject(const ManagedTransferCommandData& data, ManagedFieldContext& context);
// An array of nested objects: one JSON object per element. Reading an array of another length
// replaces the field's array with one of new instances.
void JsonReadNestedObjectArray(const ManagedTransferCommandData& data, ManagedFieldContext& context);
void JsonWriteNestedObjectArray(const ManagedTransferCommandData& data, ManagedFieldContext& context);
// References to engine objects, singly and in arrays.
void JsonReadObjectReference(const ManagedTransferCommandData& data, ManagedFieldContext& context);
void JsonWriteObjectReference(const ManagedTransferCommandData& data, ManagedFieldContext& context);
void JsonReadObjectReferenceArray(const ManagedTransferCommandData& data, ManagedFieldContext& context);
void JsonWriteObjectReferenceArray(const ManagedTransferCommandData& data, ManagedFieldContext& context);
