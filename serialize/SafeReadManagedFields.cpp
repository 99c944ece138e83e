// The safe-read table of script fields: data written with another type tree (an older build,
// renamed or retyped fields, swapped bytes) is found by name in the stored tree and read
// into the script object. A field the stored data lacks keeps its value; basic values of
// another stored type go through the registered conversion (none: skipped); value types and
// containers are found whatever their stored type name and their children matched by name.
//
// Arrays are read into a native temporary first: only when the field was there does the
// script array take the temporary (reused when the length matches), and a stored count the
// reader refuses (negative or past the object's data) leaves the field as it was.
// References get the class check of the script bridge: an object of an unrelated class
// gives null.

#include <cstring>
#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "serialize/ManagedClassBackedFields.h"
#include "serialize/ManagedFieldConverter.h"
#include "serialize/TypeTreeReadTransfer.h"

namespace SafeReadManagedFieldsFile
{
namespace SR = ScriptingRuntime;
using namespace ManagedClassBackedFields;

void* Elements(const ManagedArrayRef& ref)
{
    return ref.array.IsNull() ? nullptr : SR::ArrayGetElements(ref.array);
}

// Opens the field's stored "vector" (any stored type name); false when absent.
bool BeginVector(TypeTreeReadTransfer& reader, const ManagedTransferCommandData& data)
{
    return reader.BeginTransfer(data.fieldName, "vector", nullptr, true) != kFieldAbsent;
}

// ---- basic values: read in place, swapped under kSwapEndianess, or converted

template<class T, const char* TypeName>
void Basic(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    T scratch{};
    void* address = ManagedFieldAddress(data, context);
    T& target = address != nullptr ? *static_cast<T*>(address) : scratch;
    SafeReader(context).TransferWithTypeString(target, data.fieldName, TypeName);
}

// Reads the stored vector of T into values; false when the field is absent or its count damaged.
template<class T, class ReadElement>
bool ReadVector(TypeTreeReadTransfer& reader, const ManagedTransferCommandData& data, const char* elementType, bool anyElementTypeName,
    dynamic_array<T>& values, ReadElement&& readElement)
{
    if (!BeginVector(reader, data))
        return false;
    const int32_t read = reader.TransferArrayElements(values, elementType, anyElementTypeName, static_cast<int32_t>(sizeof(T)), readElement);
    reader.EndTransfer();
    return read != TypeTreeReadTransfer::kArrayDamaged;
}

// Plain elements copied into the script array in one block.
template<class T>
void StorePlainElements(const ManagedTransferCommandData& data, ManagedFieldContext& context, const dynamic_array<T>& values)
{
    FitArray(data, *context.arrayRef, static_cast<int32_t>(values.size()));
    if (!values.empty())
        std::memcpy(Elements(*context.arrayRef), values.data(), sizeof(T) * values.size());
}

template<class T, const char* TypeName>
void BasicArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    TypeTreeReadTransfer& reader = SafeReader(context);
    dynamic_array<T> values(kMemTempAlloc);
    if (ReadVector(reader, data, TypeName, false, values, [&reader](T& value) { reader.TransferBasicData(value); }))
        StorePlainElements(data, context, values);
}

// Whether or not the field was there, the first min(count, capacity) elements are copied;
// later buffer elements keep their values.
template<class T, const char* TypeName>
void FixedBuffer(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    TypeTreeReadTransfer& reader = SafeReader(context);
    dynamic_array<T> values(kMemTempAlloc);
    ReadVector(reader, data, TypeName, false, values, [&reader](T& value) { reader.TransferBasicData(value); });
    const int32_t capacity = FixedBufferCapacity(data, sizeof(T));
    const int32_t count = static_cast<int32_t>(values.size());
    const int32_t kept = count < capacity ? count : capacity;
    if (void* address = ManagedFieldAddress(data, context); address != nullptr && kept > 0)
        std::memcpy(address, values.data(), sizeof(T) * static_cast<size_t>(kept));
}

// ---- value types: found under any stored type name, children matched by name

template<class N>
void NativeChildren(TypeTreeReadTransfer& reader, N& value)
{
    SerializeTraits<N>::Transfer(value, reader);
}

// Script storage of a matrix is column-major; the stored "eRC" is row R, column C.
struct MatrixStorage
{
    float values[16];
};
void MatrixChildren(TypeTreeReadTransfer& reader, MatrixStorage& matrix)
{
    static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23", "e30",
        "e31", "e32", "e33"};
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            reader.TransferWithTypeString(matrix.values[column * 4 + row], kNames[row * 4 + column], "float");
    }
}

// A byte colour's four bytes are stored as one packed "rgba".
struct Color32Storage
{
    uint32_t rgba;
};
void Color32Children(TypeTreeReadTransfer& reader, Color32Storage& color)
{
    reader.TransferWithTypeString(color.rgba, "rgba", "unsigned int");
}

struct RectIntStorage
{
    int32_t x, y, width, height;
};
void RectIntChildren(TypeTreeReadTransfer& reader, RectIntStorage& rect)
{
    reader.TransferWithTypeString(rect.x, "x", "int");
    reader.TransferWithTypeString(rect.y, "y", "int");
    reader.TransferWithTypeString(rect.width, "width", "int");
    reader.TransferWithTypeString(rect.height, "height", "int");
}

struct BoundsStorage
{
    Vector3f center;
    Vector3f extent;
};
void BoundsChildren(TypeTreeReadTransfer& reader, BoundsStorage& bounds)
{
    reader.Transfer(bounds.center, "m_Center");
    reader.Transfer(bounds.extent, "m_Extent");
}

// A property name keeps only its stored id; the text is never read.
struct PropertyNameStorage
{
    int32_t id;
};
void PropertyNameChildren(TypeTreeReadTransfer& reader, PropertyNameStorage& name)
{
    reader.TransferWithTypeString(name.id, "id", "int");
}

template<class Storage>
using ChildReader = void (*)(TypeTreeReadTransfer&, Storage&);

template<class Storage, ChildReader<Storage> ReadChildren, const char* TypeName>
void Value(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    TypeTreeReadTransfer& reader = SafeReader(context);
    void* address = ManagedFieldAddress(data, context);
    Storage value{};
    if (address != nullptr)
        std::memcpy(&value, address, sizeof(Storage));
    if (reader.BeginTransfer(data.fieldName, TypeName, nullptr, true) == kFieldAbsent)
        return;
    ReadChildren(reader, value);
    reader.EndTransfer();
    if (address != nullptr)
        std::memcpy(address, &value, sizeof(Storage));
}

template<class Storage, ChildReader<Storage> ReadChildren, const char* TypeName>
void ValueArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    TypeTreeReadTransfer& reader = SafeReader(context);
    dynamic_array<Storage> values(kMemTempAlloc);
    if (ReadVector(reader, data, TypeName, true, values, [&reader](Storage& value) { ReadChildren(reader, value); }))
        StorePlainElements(data, context, values);
}

// ---- strings

void String(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    TypeTreeReadTransfer& reader = SafeReader(context);
    core::string text(kMemTempAlloc);
    reader.TransferWithTypeString(text, data.fieldName, "string");
    if (!reader.DidReadLastProperty())
        return;
    if (void* address = ManagedFieldAddress(data, context))
        RefAt(address) = Scripting::NewStringWithLength(text.c_str(), text.size());
}

void StringArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    TypeTreeReadTransfer& reader = SafeReader(context);
    dynamic_array<core::string> values(kMemTempAlloc);
    if (!ReadVector(reader, data, "string", false, values, [&reader](core::string& text) { reader.TransferString(text); }))
        return;
    const int32_t count = static_cast<int32_t>(values.size());
    FitArray(data, *context.arrayRef, count);
    for (int32_t i = 0; i < count; ++i)
        Scripting::SetArrayElementPtr(context.arrayRef->array, i, Scripting::NewStringWithLength(values[i].c_str(), values[i].size()));
}

// ---- references to engine objects

// One stored reference's instance id (a struct, so that arrays of it are never read as
// plain ints).
struct ReferenceSlot
{
    int32_t instanceID;
};
void ReferenceChildren(TypeTreeReadTransfer& reader, ReferenceSlot& slot)
{
    ObjectReferenceTransfer::TransferFields(slot.instanceID, reader);
}

constexpr int32_t kStoredReferenceBytes = 12;

void Reference(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    TypeTreeReadTransfer& reader = SafeReader(context);
    if (reader.BeginTransfer(data.fieldName, "PPtr<$>", nullptr, true) == kFieldAbsent)
        return;
    ReferenceSlot slot = {0};
    ReferenceChildren(reader, slot);
    reader.EndTransfer();
    if (void* address = ManagedFieldAddress(data, context))
        RefAt(address) = Scripting::ScriptObjectForInstanceID(slot.instanceID, data.fieldClass, reader.IsLoadingThread());
}

void ReferenceArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    TypeTreeReadTransfer& reader = SafeReader(context);
    if (!BeginVector(reader, data))
        return;
    dynamic_array<ReferenceSlot> slots(kMemTempAlloc);
    const int32_t read = reader.TransferArrayElements(slots, "PPtr<$>", true, kStoredReferenceBytes,
        [&reader](ReferenceSlot& slot) { ReferenceChildren(reader, slot); });
    reader.EndTransfer();
    if (read == TypeTreeReadTransfer::kArrayDamaged)
        return;
    const int32_t count = static_cast<int32_t>(slots.size());
    FitArray(data, *context.arrayRef, count);
    for (int32_t i = 0; i < count; ++i)
    {
        Scripting::SetArrayElementPtr(context.arrayRef->array, i,
            Scripting::ScriptObjectForInstanceID(slots[i].instanceID, data.elementClass, reader.IsLoadingThread()));
    }
}

// ---- structural commands

// The nested context comes first: a null class-typed field gets a new instance even when the
// stored data lacks the field.
void NestedObject(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    const ManagedSubCommandRange range = TakeManagedSubCommands(data, context);
    ManagedNestedContext nested = NestedObjectContext(data, context);
    TypeTreeReadTransfer& reader = SafeReader(context);
    if (reader.BeginTransfer(data.fieldName, data.typeName != nullptr ? data.typeName : "", nullptr, true) == kFieldAbsent)
        return;
    RunManagedSubCommands(range, context, nested.context);
    reader.EndTransfer();
}

// Marks where a stored element lies while its sub-commands run.
struct NestedSlot
{
    uint8_t unused;
};

void NestedArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    const ManagedSubCommandRange range = TakeManagedSubCommands(data, context);
    TypeTreeReadTransfer& reader = SafeReader(context);
    const char* elementName = data.elementTypeName != nullptr && data.elementTypeName[0] != 0 ? data.elementTypeName : "Generic Mono";
    if (reader.BeginTransfer(data.fieldName, elementName, nullptr, true) == kFieldAbsent)
        return;
    ManagedArrayRef& ref = *context.arrayRef;
    dynamic_array<NestedSlot> slots(kMemTempAlloc);
    // Elements are read in place: the script array is fitted to the accepted count before the first.
    const int32_t read = reader.TransferArrayElements(slots, elementName, true, 1, [&](NestedSlot& slot) {
        FitArray(data, ref, static_cast<int32_t>(slots.size()));
        ManagedNestedContext element = NestedElementContext(data, context, ref, static_cast<int32_t>(&slot - slots.data()));
        RunManagedSubCommands(range, context, element.context);
    });
    reader.EndTransfer();
    if (read < 0)
        return;
    FitArray(data, ref, static_cast<int32_t>(slots.size()));
    // Elements the stored data lacked still get their objects.
    if (!data.isValueType)
    {
        for (int32_t i = 0; i < ref.length; ++i)
            NestedElementContext(data, context, ref, i);
    }
}

void Callback(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    if (data.isAfterDeserialize != 0)
        InvokeManagedSerializationCallback(data, context);
}

void ArrayCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    RunManagedArrayCommand(data, context, true, false);
}

// ---- the entries

constexpr char kString[] = "string";
constexpr char kVector2f[] = "Vector2f";
constexpr char kVector3f[] = "Vector3f";
constexpr char kVector4f[] = "Vector4f";
constexpr char kQuaternionf[] = "Quaternionf";
constexpr char kColorRGBA[] = "ColorRGBA";
constexpr char kInt2[] = "int2_storage";
constexpr char kInt3[] = "int3_storage";
constexpr char kRectf[] = "Rectf";
constexpr char kRectInt[] = "RectInt";
constexpr char kAABB[] = "AABB";
constexpr char kBoundsInt[] = "BoundsInt";
constexpr char kMatrix[] = "Matrix4x4f";
constexpr char kBitField[] = "BitField";

struct EntryFunctions
{
    ManagedCommandFunction single;
    ManagedCommandFunction array;
    ManagedCommandFunction fixed;
};

template<class T, const char* TypeName>
constexpr EntryFunctions BasicEntry()
{
    return {&Basic<T, TypeName>, &BasicArray<T, TypeName>, &FixedBuffer<T, TypeName>};
}

template<class Storage, ChildReader<Storage> ReadChildren, const char* TypeName>
constexpr EntryFunctions ValueEntry()
{
    return {&Value<Storage, ReadChildren, TypeName>, &ValueArray<Storage, ReadChildren, TypeName>, nullptr};
}

template<class N, const char* TypeName>
constexpr EntryFunctions NativeEntry()
{
    return ValueEntry<N, &NativeChildren<N>, TypeName>();
}

template<class Native>
constexpr EntryFunctions ClassBackedEntry()
{
    return {&SafeReadClassBacked<Native>, &SafeReadClassBackedArray<Native>, nullptr};
}

// In entry order; the GUI style's functions come from its module (AppendManagedGUIStyleEntry).
const EntryFunctions kEntries[kManagedBuiltInFieldTypeCount] = {
    BasicEntry<int32_t, kInt>(),
    BasicEntry<uint8_t, kUInt8>(), // Boolean: one byte
    BasicEntry<float, kFloat>(),
    {&String, &StringArray, nullptr},
    NativeEntry<Vector3f, kVector3f>(),
    NativeEntry<int3_storage, kInt3>(),
    NativeEntry<Vector2f, kVector2f>(),
    NativeEntry<int2_storage, kInt2>(),
    NativeEntry<Quaternionf, kQuaternionf>(),
    NativeEntry<ColorRGBAf, kColorRGBA>(),
    ValueEntry<BoundsStorage, &BoundsChildren, kAABB>(),
    NativeEntry<BoundsInt, kBoundsInt>(),
    BasicEntry<uint8_t, kUInt8>(), // Byte
    BasicEntry<int16_t, kSInt16>(),
    BasicEntry<int64_t, kSInt64>(),
    BasicEntry<uint16_t, kUInt16>(), // Char
    NativeEntry<Vector4f, kVector4f>(),
    NativeEntry<Rectf, kRectf>(),
    ValueEntry<RectIntStorage, &RectIntChildren, kRectInt>(),
    ValueEntry<MatrixStorage, &MatrixChildren, kMatrix>(),
    ValueEntry<Color32Storage, &Color32Children, kColorRGBA>(),
    NativeEntry<BitField, kBitField>(),
    ValueEntry<PropertyNameStorage, &PropertyNameChildren, kString>(),
    ClassBackedEntry<AnimationCurve>(),
    ClassBackedEntry<Gradient>(),
    ClassBackedEntry<RectOffset>(),
    BasicEntry<int8_t, kSInt8>(),
    BasicEntry<uint16_t, kUInt16>(),
    BasicEntry<uint32_t, kUnsigned>(),
    BasicEntry<uint64_t, kUInt64>(),
    BasicEntry<double, kDouble>(),
    {}, // GUIStyle
};
}

void FillSafeReadConverters(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes)
{
    using namespace SafeReadManagedFieldsFile;
    table.entries.clear_dealloc();
    for (int i = 0; i < kManagedBuiltInFieldTypeCount; ++i)
    {
        const EntryFunctions& functions = kEntries[i];
        if (classes.classes[i] == nullptr || functions.single == nullptr)
            continue;
        // The meta flags describe stored values; the binary tables carry the same ones.
        const uint32_t metaFlags = i == kManagedFieldBoolean ? kManagedBooleanMetaFlag : i == kManagedFieldChar ? kManagedCharMetaFlag : 0;
        table.entries.push_back(ManagedFieldConverter{classes.classes[i], functions.single, functions.array, functions.fixed, metaFlags, 0});
    }
    AppendManagedGUIStyleEntry(table, kTransferKindSafeRead);
    table.callbackFunction = &Callback;
    table.arrayCommandFunction = &ArrayCommand;
    table.nestedObject = {nullptr, &NestedObject, &NestedArray, nullptr, 0, 0};
    table.objectReference = {classes.engineObject, &Reference, &ReferenceArray, nullptr, 0, 1};
}
