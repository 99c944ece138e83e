#include "Modules/JSONSerialize/JsonManagedFields.h"

#include <cstring>
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/JSONSerialize/JsonGUIStyle.h"
#include "Modules/JSONSerialize/JsonReadTransfer.h"
#include "Modules/JSONSerialize/JsonValueForms.h"
#include "Modules/JSONSerialize/JsonWriteTransfer.h"
#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Mono/ScriptSerializationCommands.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "serialize/ManagedClassBackedFields.h"

namespace JsonManagedFieldsFile
{
namespace SR = ScriptingRuntime;
using ManagedClassBackedFields::ElementStorageSize;
using ManagedClassBackedFields::FitArray;
using ManagedClassBackedFields::ObjectRef;
using ManagedClassBackedFields::RefAt;

// A property name is stored by its numeric id, never its text.
struct PropertyNameId
{
    int32_t id;
    static const char* GetTypeString() { return "string"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
    }
};

JsonReadTransfer& Reader(const ManagedFieldContext& context) { return *static_cast<JsonReadTransfer*>(context.transfer); }
JsonWriteTransfer& Writer(const ManagedFieldContext& context) { return *static_cast<JsonWriteTransfer*>(context.transfer); }
TransferMetaFlags MetaFlags(const ManagedTransferCommandData& data) { return static_cast<TransferMetaFlags>(data.metaFlags); }

void* Elements(const ManagedArrayRef& ref)
{
    return ref.array.IsNull() ? nullptr : SR::ArrayGetElements(ref.array);
}

int32_t Length(const ManagedArrayRef& ref)
{
    return ref.length > 0 && !ref.array.IsNull() ? ref.length : 0;
}

// Copies count values between native and script storage whose element size may differ (a
// stand-in class of another size copies what both have).
void CopyElements(void* to, size_t toStride, const void* from, size_t fromStride, size_t count)
{
    const size_t bytes = toStride < fromStride ? toStride : fromStride;
    for (size_t i = 0; i < count; ++i)
        std::memcpy(static_cast<char*>(to) + i * toStride, static_cast<const char*>(from) + i * fromStride, bytes);
}

// ---- values stored in place (numbers, vectors, colours, boxes, masks, property names)

template<class Native>
void ReadValue(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    JsonReadTransfer& reader = Reader(context);
    void* address = ManagedFieldAddress(data, context);
    // Read over the field's value: members the text lacks keep theirs.
    Native value{};
    if (address != nullptr)
        std::memcpy(static_cast<void*>(&value), address, sizeof(Native));
    reader.Transfer(value, data.fieldName, MetaFlags(data));
    if (address != nullptr && reader.DidReadLastField())
        std::memcpy(address, static_cast<const void*>(&value), sizeof(Native));
}

template<class Native>
void WriteValue(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    Native value{};
    if (const void* address = ManagedFieldAddress(data, context))
        std::memcpy(static_cast<void*>(&value), address, sizeof(Native));
    Writer(context).Transfer(value, data.fieldName, MetaFlags(data));
}

// Reads the field's vector into values; when the member was found (even of another kind,
// which leaves values empty) fits the context's array to it and answers true.
template<class T>
bool ReadArrayValues(const ManagedTransferCommandData& data, ManagedFieldContext& context, dynamic_array<T>& values)
{
    JsonReadTransfer& reader = Reader(context);
    reader.Transfer(values, data.fieldName, MetaFlags(data));
    if (!reader.DidReadLastField())
        return false;
    FitArray(data, *context.arrayRef, static_cast<int32_t>(values.size()));
    return true;
}

template<class Native>
void ReadValueArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    dynamic_array<Native> values(kMemTempAlloc);
    if (!ReadArrayValues(data, context, values))
        return;
    if (void* elements = Elements(*context.arrayRef))
        CopyElements(elements, static_cast<size_t>(ElementStorageSize(data)), values.data(), sizeof(Native), values.size());
}

template<class Native>
void WriteValueArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    const ManagedArrayRef& ref = *context.arrayRef;
    const size_t count = static_cast<size_t>(Length(ref));
    dynamic_array<Native> values(kMemTempAlloc);
    if (static_cast<size_t>(ElementStorageSize(data)) == sizeof(Native))
        values.assign_external(static_cast<Native*>(Elements(ref)), count); // the script array's storage, not copied
    else
    {
        values.resize_initialized(count);
        CopyElements(values.data(), sizeof(Native), Elements(ref), static_cast<size_t>(ElementStorageSize(data)), count);
    }
    Writer(context).Transfer(values, data.fieldName, MetaFlags(data));
}

// Fixed-size buffers: the capacity is the buffer struct's size over the element size.
template<class Native>
size_t FixedBufferCapacity(const ManagedTransferCommandData& data)
{
    const int32_t bytes = data.fieldClass != nullptr ? data.fieldClass->GetInstanceSize() : 0;
    return bytes > 0 ? static_cast<size_t>(bytes) / sizeof(Native) : 0;
}

template<class Native>
void ReadFixedBuffer(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    JsonReadTransfer& reader = Reader(context);
    dynamic_array<Native> values(kMemTempAlloc);
    reader.Transfer(values, data.fieldName, MetaFlags(data));
    void* address = ManagedFieldAddress(data, context);
    if (!reader.DidReadLastField() || address == nullptr)
        return;
    // Elements past the capacity are dropped; buffer elements past the text keep their values.
    const size_t capacity = FixedBufferCapacity<Native>(data);
    const size_t count = values.size() < capacity ? values.size() : capacity;
    std::memcpy(address, values.data(), count * sizeof(Native));
}

template<class Native>
void WriteFixedBuffer(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    const size_t capacity = FixedBufferCapacity<Native>(data);
    dynamic_array<Native> values(kMemTempAlloc);
    if (void* address = ManagedFieldAddress(data, context))
        values.assign_external(static_cast<Native*>(address), capacity);
    else
        values.resize_initialized(capacity);
    Writer(context).Transfer(values, data.fieldName, MetaFlags(data));
}

// ---- strings

void ReadString(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    JsonReadTransfer& reader = Reader(context);
    core::string text(kMemString);
    reader.Transfer(text, data.fieldName, MetaFlags(data));
    void* address = ManagedFieldAddress(data, context);
    if (reader.DidReadLastField() && address != nullptr)
        RefAt(address) = Scripting::NewStringWithLength(text.c_str(), text.size());
}

void WriteString(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    void* address = ManagedFieldAddress(data, context);
    core::string text = Scripting::ScriptingStringToCore(address != nullptr ? RefAt(address) : ObjectRef());
    Writer(context).Transfer(text, data.fieldName, MetaFlags(data));
}

void ReadStringArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    dynamic_array<core::string> texts(kMemTempAlloc);
    if (!ReadArrayValues(data, context, texts))
        return;
    const int32_t count = static_cast<int32_t>(texts.size());
    ManagedArrayRef& ref = *context.arrayRef;
    for (int32_t i = 0; i < count; ++i)
    {
        const core::string& text = texts[static_cast<size_t>(i)];
        Scripting::SetArrayElementPtr(ref.array, i, Scripting::NewStringWithLength(text.c_str(), text.size()));
    }
}

void WriteStringArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    const ManagedArrayRef& ref = *context.arrayRef;
    dynamic_array<core::string> texts(kMemTempAlloc);
    const int32_t count = Length(ref);
    texts.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        texts.push_back(Scripting::ScriptingStringToCore(Scripting::GetArrayElementObject(ref.array, i)));
    Writer(context).Transfer(texts, data.fieldName, MetaFlags(data));
}

// ---- class-backed values: a curve, a gradient, a rect offset

template<class Native>
void ReadClassBacked(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    JsonReadTransfer& reader = Reader(context);
    // A present member replaces the whole value: members the text lacks take the defaults.
    Native value{};
    reader.Transfer(value, data.fieldName, MetaFlags(data));
    void* address = ManagedFieldAddress(data, context);
    if (reader.DidReadLastField() && address != nullptr)
        RefAt(address) = ManagedClassBackedFields::StoreClassBacked(data.fieldClass, RefAt(address), value);
}

template<class Native>
void WriteClassBacked(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    Native value{};
    if (void* address = ManagedFieldAddress(data, context))
        ManagedClassBackedFields::LoadClassBacked(data.fieldClass, RefAt(address), value);
    Writer(context).Transfer(value, data.fieldName, MetaFlags(data));
}

template<class Native>
void ReadClassBackedArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    dynamic_array<Native> values(kMemTempAlloc);
    if (!ReadArrayValues(data, context, values))
        return;
    const int32_t count = static_cast<int32_t>(values.size());
    ManagedArrayRef& ref = *context.arrayRef;
    for (int32_t i = 0; i < count; ++i)
    {
        const ObjectRef element = Scripting::GetArrayElementObject(ref.array, i);
        const ObjectRef stored = ManagedClassBackedFields::StoreClassBacked(data.elementClass, element, values[static_cast<size_t>(i)]);
        if (stored.GetObject() != element.GetObject())
            Scripting::SetArrayElementPtr(ref.array, i, stored);
    }
}

// A null element is written as the native default value.
template<class Native>
void WriteClassBackedArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    const ManagedArrayRef& ref = *context.arrayRef;
    dynamic_array<Native> values(kMemTempAlloc);
    values.resize_initialized(static_cast<size_t>(Length(ref)));
    for (size_t i = 0; i < values.size(); ++i)
    {
        const ObjectRef element = Scripting::GetArrayElementObject(ref.array, static_cast<int32_t>(i));
        if (const Native* native = ManagedClassBackedFields::OwnedNative<Native>(element))
            values[i] = *native;
    }
    Writer(context).Transfer(values, data.fieldName, MetaFlags(data));
}

// ---- nested objects

const char* NestedTypeName(const char* className)
{
    return className != nullptr && className[0] != '\0' ? className : "Generic Mono";
}

// ---- references to engine objects

ObjectRef ObjectForInstanceID(const JsonReadTransfer& reader, int32_t instanceID, managed::Class* klass)
{
    // The class check gives null for an object of another class than the field's.
    return Scripting::ScriptObjectForInstanceID(instanceID, klass, reader.IsLoadingThread());
}

// ---- the entries

template<class Native, size_t ScriptSize, bool Fixed>
constexpr ManagedEntryFunctions Value(uint32_t metaFlags = 0)
{
    static_assert(sizeof(Native) == ScriptSize, "the native value mirrors the script value");
    return {&ReadValue<Native>, &WriteValue<Native>, &ReadValueArray<Native>, &WriteValueArray<Native>,
        Fixed ? &ReadFixedBuffer<Native> : nullptr, Fixed ? &WriteFixedBuffer<Native> : nullptr, metaFlags};
}

template<class Native>
constexpr ManagedEntryFunctions ClassBacked()
{
    return {&ReadClassBacked<Native>, &WriteClassBacked<Native>, &ReadClassBackedArray<Native>, &WriteClassBackedArray<Native>, nullptr,
        nullptr, 0};
}

// In entry order; the GUI style entry is appended while the GUI module is installed.
const ManagedEntryFunctions kEntries[kManagedBuiltInFieldTypeCount] = {
    Value<int32_t, 4, true>(), // Int32
    Value<uint8_t, 1, true>(kManagedBooleanMetaFlag), // Boolean: true or false
    Value<float, 4, true>(), // Single
    {&ReadString, &WriteString, &ReadStringArray, &WriteStringArray, nullptr, nullptr, 0},
    Value<Vector3f, 12, false>(),
    Value<int3_storage, 12, false>(), // Vector3Int
    Value<Vector2f, 8, false>(),
    Value<int2_storage, 8, false>(), // Vector2Int
    Value<Quaternionf, 16, false>(),
    Value<ColorRGBAf, 16, false>(), // Color
    Value<AABB, 24, false>(), // Bounds
    Value<BoundsInt, 24, false>(),
    Value<uint8_t, 1, true>(), // Byte: a number
    Value<int16_t, 2, true>(),
    Value<int64_t, 8, true>(),
    Value<uint16_t, 2, true>(kManagedCharMetaFlag), // Char: a number
    Value<Vector4f, 16, false>(),
    Value<Rectf, 16, false>(),
    Value<RectInt, 16, false>(),
    Value<Matrix4x4f, 64, false>(),
    Value<ColorRGBA32, 4, false>(),
    Value<BitField, 4, false>(), // LayerMask
    Value<PropertyNameId, 4, false>(),
    ClassBacked<AnimationCurve>(),
    ClassBacked<Gradient>(),
    ClassBacked<RectOffset>(),
    Value<int8_t, 1, true>(), // SByte
    Value<uint16_t, 2, true>(), // UInt16
    Value<uint32_t, 4, true>(),
    Value<uint64_t, 8, true>(),
    Value<double, 8, true>(),
    {}, // GUIStyle
};

void Fill(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes, bool reading)
{
    FillManagedBuiltInEntries(table, classes, kEntries, reading);
    // The style's JSON form lives here, above the GUI module: the entry needs only its class.
    if (IIMGUI* imgui = GetIIMGUI())
    {
        if (managed::Class* style = imgui->GetGUIStyleClass())
        {
            table.entries.push_back(ManagedFieldConverter{style, reading ? &JsonReadGUIStyle : &JsonWriteGUIStyle,
                reading ? &JsonReadGUIStyleArray : &JsonWriteGUIStyleArray, nullptr, 0, 1});
        }
    }
    table.callbackFunction = reading ? &JsonReadCallbackCommand : &JsonWriteCallbackCommand;
    table.arrayCommandFunction = reading ? &JsonReadArrayCommand : &JsonWriteArrayCommand;
    table.nestedObject = {nullptr, reading ? &JsonReadNestedObject : &JsonWriteNestedObject,
        reading ? &JsonReadNestedObjectArray : &JsonWriteNestedObjectArray, nullptr, 0, 0};
    table.objectReference = {classes.engineObject, reading ? &JsonReadObjectReference : &JsonWriteObjectReference,
        reading ? &JsonReadObjectReferenceArray : &JsonWriteObjectReferenceArray, nullptr, 0, 1};
}
}

void FillJsonReadConverters(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes)
{
    JsonManagedFieldsFile::Fill(table, classes, true);
}

void FillJsonWriteConverters(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes)
{
    JsonManagedFieldsFile::Fill(table, classes, false);
}

void TransferManagedFields(JsonReadTransfer& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    TransferManagedFieldsOfKind(kTransferKindJsonRead, transfer, instance, klass, cache);
}

void TransferManagedFields(JsonWriteTransfer& transfer, const ScriptingObjectPtr& instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    TransferManagedFieldsOfKind(kTransferKindJsonWrite, transfer, instance, klass, cache);
}

void JsonReadCallbackCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    ManagedCallbackCommand<true>(data, context);
}

void JsonWriteCallbackCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    ManagedCallbackCommand<false>(data, context);
}

void JsonReadArrayCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    using namespace JsonManagedFieldsFile;
    // A missing member leaves the field as it is: a null list does not receive a new one.
    if (Reader(context).FindFieldMember(data.fieldName, MetaFlags(data)) == nullptr)
        return;
    ManagedArrayCommand<true>(data, context);
}

void JsonWriteArrayCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    ManagedArrayCommand<false>(data, context);
}

void JsonReadNestedObject(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    using namespace JsonManagedFieldsFile;
    // A null field of a class gets its new instance before the member is looked up.
    ManagedNestedContext nested = NestedObjectContext(data, context);
    const ManagedSubCommandRange range = TakeManagedSubCommands(data, context);
    // A value that is no object has no members: the sub-commands find none and change nothing.
    Reader(context).TransferMember(data.fieldName, MetaFlags(data), nullptr, NestedTypeName(data.typeName),
        [&](const JsonValue&) { RunManagedSubCommands(range, context, nested.context); });
}

void JsonWriteNestedObject(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    using namespace JsonManagedFieldsFile;
    ManagedNestedContext nested = NestedObjectContext(data, context);
    const ManagedSubCommandRange range = TakeManagedSubCommands(data, context);
    Writer(context).TransferValue(data.fieldName, MetaFlags(data), [&] { RunManagedSubCommands(range, context, nested.context); });
}

void JsonReadNestedObjectArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    using namespace JsonManagedFieldsFile;
    const ManagedSubCommandRange range = TakeManagedSubCommands(data, context);
    JsonReadTransfer& reader = Reader(context);
    ManagedArrayRef& ref = *context.arrayRef;
    reader.TransferMember(data.fieldName, MetaFlags(data), nullptr, "Array", [&](const JsonValue& value) {
        if (value.IsNull())
        {
            FitArray(data, ref, 0);
            return;
        }
        if (!value.IsArray())
        {
            // Unlike other arrays, an array of nested objects keeps its elements.
            JsonReadTransfer::ReportUnexpectedNode();
            return;
        }
        const int32_t count = static_cast<int32_t>(value.Size());
        FitArray(data, ref, count);
        const char* typeName = NestedTypeName(data.elementTypeName);
        for (int32_t i = 0; i < count; ++i)
        {
            ManagedNestedContext element = NestedElementContext(data, context, ref, i);
            JsonReadTransfer::ValueScope scope(reader, &value[static_cast<rapidjson::SizeType>(i)], typeName);
            RunManagedSubCommands(range, context, element.context);
        }
    });
}

void JsonWriteNestedObjectArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    using namespace JsonManagedFieldsFile;
    const ManagedSubCommandRange range = TakeManagedSubCommands(data, context);
    JsonWriteTransfer& writer = Writer(context);
    const ManagedArrayRef& ref = *context.arrayRef;
    writer.TransferValue(data.fieldName, MetaFlags(data), [&] {
        writer.GetCurrentValue().SetArray();
        const int32_t count = Length(ref);
        for (int32_t i = 0; i < count; ++i)
        {
            ManagedNestedContext element = NestedElementContext(data, context, ref, i);
            writer.TransferValue("data", kNoTransferMetaFlags, [&] { RunManagedSubCommands(range, context, element.context); });
        }
    });
}

void JsonReadObjectReference(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    using namespace JsonManagedFieldsFile;
    JsonReadTransfer& reader = Reader(context);
    int32_t instanceID = 0;
    reader.TransferPPtr(instanceID, data.fieldName, MetaFlags(data));
    void* address = ManagedFieldAddress(data, context);
    if (!reader.DidReadLastField() || address == nullptr)
        return;
    RefAt(address) = ObjectForInstanceID(reader, instanceID, data.fieldClass);
}

void JsonWriteObjectReference(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    using namespace JsonManagedFieldsFile;
    void* address = ManagedFieldAddress(data, context);
    const int32_t instanceID = address != nullptr ? Scripting::ScriptObjectInstanceID(RefAt(address)) : 0;
    Writer(context).TransferPPtr(instanceID, data.fieldName, MetaFlags(data));
}

void JsonReadObjectReferenceArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    using namespace JsonManagedFieldsFile;
    JsonReadTransfer& reader = Reader(context);
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    reader.TransferMember(data.fieldName, MetaFlags(data), nullptr, "vector", [&](const JsonValue& value) {
        if (value.IsNull())
            return;
        if (!value.IsArray())
        {
            JsonReadTransfer::ReportUnexpectedNode();
            return;
        }
        instanceIDs.resize_initialized(value.Size(), 0);
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
        {
            // An element that is no object has no members: instance id 0.
            JsonReadTransfer::ValueScope scope(reader, &value[i], "PPtr<$>");
            reader.ReadPPtrMembers(instanceIDs[i]);
        }
    });
    // Found, even of the wrong kind: the array takes the entries (none then).
    if (!reader.DidReadLastField())
        return;
    const int32_t count = static_cast<int32_t>(instanceIDs.size());
    ManagedArrayRef& ref = *context.arrayRef;
    FitArray(data, ref, count);
    for (int32_t i = 0; i < count; ++i)
        Scripting::SetArrayElementPtr(ref.array, i, ObjectForInstanceID(reader, instanceIDs[static_cast<size_t>(i)], data.elementClass));
}

void JsonWriteObjectReferenceArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    using namespace JsonManagedFieldsFile;
    const ManagedArrayRef& ref = *context.arrayRef;
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    const int32_t count = Length(ref);
    instanceIDs.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        instanceIDs.push_back(Scripting::ScriptObjectInstanceID(Scripting::GetArrayElementObject(ref.array, i)));
    JsonWriteTransfer& writer = Writer(context);
    writer.TransferValue(data.fieldName, MetaFlags(data), [&] {
        writer.GetCurrentValue().SetArray();
        for (int32_t instanceID : instanceIDs)
            writer.TransferPPtr(instanceID, "data", kNoTransferMetaFlags);
    });
}
