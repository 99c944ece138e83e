// The binary read and write tables of script fields: each built-in value in its stream form
// (BinaryTransfer.h conventions, native byte order), arrays and lists as a count, the
// elements back to back and an alignment, nested objects inline, serialization callbacks
// around them.

#include <cstring>
#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/ManagedClassBackedFields.h"
#include "serialize/ManagedFieldConverter.h"

namespace BinaryManagedFieldsFile
{
namespace SR = ScriptingRuntime;
using namespace ManagedClassBackedFields;

// Large enough for any plain built-in value (a matrix).
constexpr size_t kMaxPlainValueSize = 64;

// Stream order of a matrix is row by row; the script layout is column-major.
void TransposeMatrix(const float* from, float* to)
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            to[row * 4 + column] = from[column * 4 + row];
    }
}

// ---- single values

template<size_t Size, bool AlignAfter>
void ReadPlain(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    uint8_t scratch[Size];
    void* address = ManagedFieldAddress(data, context);
    Reader(context).ReadDirect(address != nullptr ? address : scratch, Size);
    if constexpr (AlignAfter)
        Reader(context).Align();
}

template<size_t Size, bool AlignAfter>
void WritePlain(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    uint8_t zeros[Size] = {};
    const void* address = ManagedFieldAddress(data, context);
    Writer(context).GetCachedWriter().Write(address != nullptr ? address : zeros, Size);
    if constexpr (AlignAfter)
        Writer(context).Align();
}

void ReadMatrix(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    float stream[16];
    Reader(context).ReadDirect(stream, sizeof(stream));
    if (void* address = ManagedFieldAddress(data, context))
    {
        float storage[16];
        TransposeMatrix(stream, storage);
        std::memcpy(address, storage, sizeof(storage));
    }
}

void WriteMatrixAt(BinaryWriteTransfer& writer, const void* address)
{
    float storage[16] = {};
    if (address != nullptr)
        std::memcpy(storage, address, sizeof(storage));
    float stream[16];
    TransposeMatrix(storage, stream);
    writer.GetCachedWriter().Write(stream, sizeof(stream));
}

void WriteMatrix(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    WriteMatrixAt(Writer(context), ManagedFieldAddress(data, context));
}

ObjectRef ReadScriptString(BinaryReadTransfer& reader)
{
    core::string text(kMemTempAlloc);
    reader.TransferString(text);
    reader.Align();
    return Scripting::NewStringWithLength(text.c_str(), text.size());
}

void WriteScriptString(BinaryWriteTransfer& writer, const ObjectRef& string)
{
    core::string text = Scripting::ScriptingStringToCore(string);
    writer.TransferString(text);
}

void ReadString(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    ObjectRef string = ReadScriptString(Reader(context));
    if (void* address = ManagedFieldAddress(data, context))
        RefAt(address) = string;
}

void WriteString(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    void* address = ManagedFieldAddress(data, context);
    WriteScriptString(Writer(context), address != nullptr ? RefAt(address) : ObjectRef());
}

// ---- arrays of built-in values

// Reads the count and fits the context's array to it; -1 (nothing changed) when damaged.
int32_t ReadArrayStart(const ManagedTransferCommandData& data, ManagedFieldContext& context, int32_t minimumElementBytes)
{
    const int32_t count = ReadCount(Reader(context), minimumElementBytes);
    if (count >= 0)
        FitArray(data, *context.arrayRef, count);
    return count;
}

void* Elements(const ManagedArrayRef& ref)
{
    return ref.array.IsNull() ? nullptr : SR::ArrayGetElements(ref.array);
}

template<size_t Size>
void ReadPlainArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    BinaryReadTransfer& reader = Reader(context);
    const int32_t count = ReadArrayStart(data, context, Size);
    if (count < 0)
        return;
    if (count > 0)
        reader.ReadDirect(Elements(*context.arrayRef), Size * static_cast<size_t>(count));
    reader.Align();
}

template<size_t Size>
void WritePlainArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    BinaryWriteTransfer& writer = Writer(context);
    const int32_t count = WriteArrayStart(context);
    if (count > 0)
        writer.GetCachedWriter().Write(Elements(*context.arrayRef), Size * static_cast<size_t>(count));
    writer.Align();
}

// Property names: each element is followed by its own alignment.
void ReadAlignedIntArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    BinaryReadTransfer& reader = Reader(context);
    const int32_t count = ReadArrayStart(data, context, 4);
    if (count < 0)
        return;
    int32_t* elements = static_cast<int32_t*>(Elements(*context.arrayRef));
    for (int32_t i = 0; i < count; ++i)
    {
        reader.ReadDirect(&elements[i], sizeof(int32_t));
        reader.Align();
    }
    reader.Align();
}

void WriteAlignedIntArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    BinaryWriteTransfer& writer = Writer(context);
    const int32_t count = WriteArrayStart(context);
    const int32_t* elements = static_cast<const int32_t*>(Elements(*context.arrayRef));
    for (int32_t i = 0; i < count; ++i)
    {
        writer.GetCachedWriter().Write(elements[i]);
        writer.Align();
    }
    writer.Align();
}

void ReadMatrixArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    BinaryReadTransfer& reader = Reader(context);
    const int32_t count = ReadArrayStart(data, context, 64);
    if (count < 0)
        return;
    float* elements = static_cast<float*>(Elements(*context.arrayRef));
    for (int32_t i = 0; i < count; ++i)
    {
        float stream[16];
        reader.ReadDirect(stream, sizeof(stream));
        TransposeMatrix(stream, elements + i * 16);
    }
    reader.Align();
}

void WriteMatrixArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    BinaryWriteTransfer& writer = Writer(context);
    const int32_t count = WriteArrayStart(context);
    const float* elements = static_cast<const float*>(Elements(*context.arrayRef));
    for (int32_t i = 0; i < count; ++i)
        WriteMatrixAt(writer, elements + i * 16);
    writer.Align();
}

void ReadStringArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    BinaryReadTransfer& reader = Reader(context);
    const int32_t count = ReadArrayStart(data, context, 4);
    if (count < 0)
        return;
    for (int32_t i = 0; i < count; ++i)
        Scripting::SetArrayElementPtr(context.arrayRef->array, i, ReadScriptString(reader));
    reader.Align();
}

void WriteStringArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    BinaryWriteTransfer& writer = Writer(context);
    const int32_t count = WriteArrayStart(context);
    for (int32_t i = 0; i < count; ++i)
        WriteScriptString(writer, Scripting::GetArrayElementObject(context.arrayRef->array, i));
    writer.Align();
}

// ---- fixed-size buffers: the array form; the capacity is the buffer struct's size

template<size_t Size>
void ReadFixedBuffer(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    BinaryReadTransfer& reader = Reader(context);
    const int32_t count = ReadCount(reader, Size);
    if (count < 0)
        return;
    const int32_t capacity = FixedBufferCapacity(data, Size);
    const int32_t kept = count < capacity ? count : capacity;
    uint8_t* address = static_cast<uint8_t*>(ManagedFieldAddress(data, context));
    if (address != nullptr)
        reader.ReadDirect(address, Size * static_cast<size_t>(kept));
    else
        reader.GetCachedReader().Skip(Size * static_cast<size_t>(kept));
    // Stream elements past the capacity are dropped; later buffer elements keep their values.
    reader.GetCachedReader().Skip(Size * static_cast<size_t>(count - kept));
    reader.Align();
}

template<size_t Size>
void WriteFixedBuffer(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    BinaryWriteTransfer& writer = Writer(context);
    const int32_t capacity = FixedBufferCapacity(data, Size);
    writer.GetCachedWriter().Write(capacity);
    const void* address = ManagedFieldAddress(data, context);
    for (int32_t i = 0; i < capacity; ++i)
    {
        uint8_t zeros[Size] = {};
        writer.GetCachedWriter().Write(address != nullptr ? static_cast<const uint8_t*>(address) + i * Size : zeros, Size);
    }
    writer.Align();
}

// ---- structural commands

void NestedObject(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    const ManagedSubCommandRange range = TakeManagedSubCommands(data, context);
    ManagedNestedContext nested = NestedObjectContext(data, context);
    RunManagedSubCommands(range, context, nested.context);
}

template<bool Reading>
void NestedArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    const ManagedSubCommandRange range = TakeManagedSubCommands(data, context);
    ManagedArrayRef& ref = *context.arrayRef;
    int32_t count = 0;
    if constexpr (Reading)
    {
        count = ReadCount(Reader(context), 1);
        if (count < 0)
            return;
        FitArray(data, ref, count);
    }
    else
    {
        count = ref.length > 0 ? ref.length : 0;
        Writer(context).GetCachedWriter().Write(count);
    }
    for (int32_t i = 0; i < count; ++i)
    {
        ManagedNestedContext element = NestedElementContext(data, context, ref, i);
        RunManagedSubCommands(range, context, element.context);
    }
}

// ---- references to engine objects: a persistent reference each (file id, path id)

constexpr int32_t kStoredReferenceBytes = 12;

ObjectRef ReadReferenceValue(BinaryReadTransfer& reader, managed::Class* klass)
{
    int32_t instanceID = 0;
    ObjectReferenceTransfer::TransferFields(instanceID, reader);
    // On the loading thread only the locked id map and objects being loaded there are found.
    return Scripting::ScriptObjectForInstanceID(instanceID, klass, reader.IsLoadingThread());
}

void WriteReferenceValue(BinaryWriteTransfer& writer, const ObjectRef& object)
{
    int32_t instanceID = Scripting::ScriptObjectInstanceID(object);
    ObjectReferenceTransfer::TransferFields(instanceID, writer);
}

void ReadReference(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    ObjectRef object = ReadReferenceValue(Reader(context), data.fieldClass);
    if (void* address = ManagedFieldAddress(data, context))
        RefAt(address) = object;
}

void WriteReference(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    void* address = ManagedFieldAddress(data, context);
    WriteReferenceValue(Writer(context), address != nullptr ? RefAt(address) : ObjectRef());
}

void ReadReferenceArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    BinaryReadTransfer& reader = Reader(context);
    const int32_t count = ReadCount(reader, kStoredReferenceBytes);
    if (count < 0)
        return;
    dynamic_array<ObjectRef> objects(kMemTempAlloc);
    objects.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        objects.push_back(ReadReferenceValue(reader, data.elementClass));
    reader.Align();
    FitArray(data, *context.arrayRef, count);
    for (int32_t i = 0; i < count; ++i)
        Scripting::SetArrayElementPtr(context.arrayRef->array, i, objects[i]);
}

void WriteReferenceArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    BinaryWriteTransfer& writer = Writer(context);
    const int32_t count = WriteArrayStart(context);
    for (int32_t i = 0; i < count; ++i)
        WriteReferenceValue(writer, Scripting::GetArrayElementObject(context.arrayRef->array, i));
    writer.Align();
}

// ---- the entries

template<size_t Size, bool AlignAfter, bool Fixed>
constexpr ManagedEntryFunctions Plain(uint32_t metaFlags = 0)
{
    return {&ReadPlain<Size, AlignAfter>, &WritePlain<Size, AlignAfter>, &ReadPlainArray<Size>, &WritePlainArray<Size>,
        Fixed ? &ReadFixedBuffer<Size> : nullptr, Fixed ? &WriteFixedBuffer<Size> : nullptr, metaFlags};
}

template<class Native>
constexpr ManagedEntryFunctions ClassBacked()
{
    return {&ReadClassBacked<Native>, &WriteClassBacked<Native>, &ReadClassBackedArray<Native>, &WriteClassBackedArray<Native>, nullptr,
        nullptr, 0};
}

// In entry order; the GUI style's functions come from its module (AppendManagedGUIStyleEntry).
const ManagedEntryFunctions kEntries[kManagedBuiltInFieldTypeCount] = {
    Plain<4, false, true>(), // Int32
    Plain<1, true, true>(kManagedBooleanMetaFlag), // Boolean
    Plain<4, false, true>(), // Single
    {&ReadString, &WriteString, &ReadStringArray, &WriteStringArray, nullptr, nullptr, 0},
    Plain<12, false, false>(), // Vector3
    Plain<12, false, false>(), // Vector3Int
    Plain<8, false, false>(), // Vector2
    Plain<8, false, false>(), // Vector2Int
    Plain<16, false, false>(), // Quaternion
    Plain<16, false, false>(), // Color
    Plain<24, false, false>(), // Bounds
    Plain<24, false, false>(), // BoundsInt
    Plain<1, true, true>(), // Byte
    Plain<2, true, true>(), // Int16
    Plain<8, false, true>(), // Int64
    Plain<2, true, true>(kManagedCharMetaFlag), // Char
    Plain<16, false, false>(), // Vector4
    Plain<16, false, false>(), // Rect
    Plain<16, false, false>(), // RectInt
    {&ReadMatrix, &WriteMatrix, &ReadMatrixArray, &WriteMatrixArray, nullptr, nullptr, 0},
    Plain<4, false, false>(), // Color32
    Plain<4, false, false>(), // LayerMask
    {&ReadPlain<4, true>, &WritePlain<4, true>, &ReadAlignedIntArray, &WriteAlignedIntArray, nullptr, nullptr, 0}, // PropertyName
    ClassBacked<AnimationCurve>(),
    ClassBacked<Gradient>(),
    ClassBacked<RectOffset>(),
    Plain<1, true, true>(), // SByte
    Plain<2, true, true>(), // UInt16
    Plain<4, false, true>(), // UInt32
    Plain<8, false, true>(), // UInt64
    Plain<8, false, true>(), // Double
    {}, // GUIStyle
};

void Fill(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes, bool reading)
{
    FillManagedBuiltInEntries(table, classes, kEntries, reading);
    AppendManagedGUIStyleEntry(table, reading ? kTransferKindBinaryRead : kTransferKindBinaryWrite);
    table.callbackFunction = reading ? &ManagedCallbackCommand<true> : &ManagedCallbackCommand<false>;
    table.arrayCommandFunction = reading ? &ManagedArrayCommand<true> : &ManagedArrayCommand<false>;
    table.nestedObject = {nullptr, &NestedObject, reading ? &NestedArray<true> : &NestedArray<false>, nullptr, 0, 0};
    table.objectReference = {classes.engineObject, reading ? &ReadReference : &WriteReference,
        reading ? &ReadReferenceArray : &WriteReferenceArray, nullptr, 0, 1};
}
}

void FillBinaryReadConverters(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes)
{
    BinaryManagedFieldsFile::Fill(table, classes, true);
}

void FillBinaryWriteConverters(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes)
{
    BinaryManagedFieldsFile::Fill(table, classes, false);
}
