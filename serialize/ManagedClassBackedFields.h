#pragma once
// Command functions of class-backed script field types (a curve, a gradient, a rect offset, a
// GUI style): the script object owns a native value through its first field, and the value
// is copied whole between that native value and the stream. Templates over the native type,
// so that a module above serialization can supply its own type's entry (the immediate-mode
// GUI's style) with the same code the built-in entries use.
//
// Binary reading: the value is read into a default-constructed temporary first, so a damaged
// stream leaves the field (or the array and its objects) as it was; a null field or element
// gets a new object of its class. Binary writing: a null field writes a new object's default
// value, a null element the native default; neither stores anything. Type trees: the native
// value's own transfer, singly or as "vector" holding "Array" of "data".
//
// The functions run on the thread of the transfer (the loading thread too) and keep no state.

#include <cstdint>
#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/ManagedFieldConverter.h"
#include "serialize/TypeTreeTransfer.h"

namespace ManagedClassBackedFields
{
typedef managed::Ref<System::Object> ObjectRef;
// Runs on an object once its value has been read (null: nothing).
typedef void (*AfterReadHook)(const ObjectRef& object);

inline BinaryReadTransfer& Reader(const ManagedFieldContext& context) { return *static_cast<BinaryReadTransfer*>(context.transfer); }
inline BinaryWriteTransfer& Writer(const ManagedFieldContext& context) { return *static_cast<BinaryWriteTransfer*>(context.transfer); }
inline TypeTreeTransfer& Tree(const ManagedFieldContext& context) { return *static_cast<TypeTreeTransfer*>(context.transfer); }

// A reference-typed field's storage: one counted reference.
inline ObjectRef& RefAt(void* address) { return *static_cast<ObjectRef*>(address); }

inline int32_t ElementStorageSize(const ManagedTransferCommandData& data)
{
    return data.elementClass != nullptr ? data.elementClass->GetStorageSize() : 0;
}

// Reads the count; a negative one or one the rest of the stream cannot hold marks the
// stream damaged and gives -1, leaving the array alone.
inline int32_t ReadCount(BinaryReadTransfer& reader, int32_t minimumElementBytes)
{
    int32_t count = 0;
    reader.GetCachedReader().Read(count);
    return reader.CheckCount(count, minimumElementBytes) ? count : -1;
}

// Keeps the array when it already has count elements, else makes a new one.
inline void FitArray(const ManagedTransferCommandData& data, ManagedArrayRef& ref, int32_t count)
{
    if (ref.length == count && !ref.array.IsNull())
        return;
    ref.array = Scripting::NewArray(data.elementClass, ElementStorageSize(data), count);
    ref.length = count;
}

// Writes the length of the context's array as the count and returns it.
inline int32_t WriteArrayStart(ManagedFieldContext& context)
{
    const int32_t count = context.arrayRef->length > 0 ? context.arrayRef->length : 0;
    Writer(context).GetCachedWriter().Write(count);
    return count;
}

template<class Native>
Native* OwnedNative(const ObjectRef& object)
{
    return static_cast<Native*>(ManagedOwnedNativeValue(object.GetObject()));
}

// Stores the value read into the object's native value, making the object when there is none;
// an object that owns no native value is left as it is.
template<class Native>
ObjectRef StoreClassBacked(managed::Class* klass, ObjectRef object, const Native& value)
{
    if (object.IsNull())
        object = Scripting::NewObjectLogException(klass);
    if (Native* native = OwnedNative<Native>(object))
        *native = value;
    return object;
}

// The object's value, or a new object's default value for a null one (that object is dropped).
template<class Native>
void LoadClassBacked(managed::Class* klass, const ObjectRef& object, Native& value)
{
    const ObjectRef source = object.IsNull() ? Scripting::NewObjectLogException(klass) : object;
    if (const Native* native = OwnedNative<Native>(source))
        value = *native;
}

// ---- binary reading and writing

template<class Native, AfterReadHook AfterRead = nullptr>
void ReadClassBacked(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    Native value{};
    SerializeTraits<Native>::Transfer(value, Reader(context));
    // A damaged stream leaves the field's value as it was rather than half replaced.
    if (Reader(context).HasFailed())
        return;
    void* address = ManagedFieldAddress(data, context);
    if (address == nullptr)
        return;
    RefAt(address) = StoreClassBacked(data.fieldClass, RefAt(address), value);
    if constexpr (AfterRead != nullptr)
        AfterRead(RefAt(address));
}

template<class Native>
void WriteClassBacked(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    Native value{};
    if (void* address = ManagedFieldAddress(data, context))
        LoadClassBacked(data.fieldClass, RefAt(address), value);
    SerializeTraits<Native>::Transfer(value, Writer(context));
}

// The values are read first, so a damaged stream leaves the array and its objects alone.
template<class Native, AfterReadHook AfterRead = nullptr>
void ReadClassBackedArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    BinaryReadTransfer& reader = Reader(context);
    const int32_t count = ReadCount(reader, SerializeTraits<Native>::kMinimumByteSize);
    if (count < 0)
        return;
    dynamic_array<Native> values(kMemTempAlloc);
    values.resize(static_cast<size_t>(count));
    for (Native& value : values)
        SerializeTraits<Native>::Transfer(value, reader);
    reader.Align();
    if (reader.HasFailed())
        return;
    FitArray(data, *context.arrayRef, count);
    for (int32_t i = 0; i < count; ++i)
    {
        ObjectRef element = Scripting::GetArrayElementObject(context.arrayRef->array, i);
        const ObjectRef stored = StoreClassBacked(data.elementClass, element, values[i]);
        if (stored.GetObject() != element.GetObject())
            Scripting::SetArrayElementPtr(context.arrayRef->array, i, stored);
    }
    if constexpr (AfterRead != nullptr)
    {
        for (int32_t i = 0; i < count; ++i)
            AfterRead(Scripting::GetArrayElementObject(context.arrayRef->array, i));
    }
}

// A null element is written as the native default value; the array is not changed.
template<class Native>
void WriteClassBackedArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    BinaryWriteTransfer& writer = Writer(context);
    const int32_t count = WriteArrayStart(context);
    for (int32_t i = 0; i < count; ++i)
    {
        Native value{};
        const ObjectRef element = Scripting::GetArrayElementObject(context.arrayRef->array, i);
        if (const Native* native = OwnedNative<Native>(element))
            value = *native;
        SerializeTraits<Native>::Transfer(value, writer);
    }
    writer.Align();
}

// ---- type trees

typedef void (*Layout)(TypeTreeTransfer& tree, const char* name, uint32_t metaFlags);

// The nodes of a default value's own transfer.
template<class T>
void MathLayout(TypeTreeTransfer& tree, const char* name, uint32_t metaFlags)
{
    T value{};
    tree.Transfer(value, name, static_cast<TransferMetaFlags>(metaFlags));
}

template<Layout Emit>
void DescribeSingle(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    Emit(Tree(context), data.fieldName, data.metaFlags);
}

// "vector" holding "Array" of the element; 1- and 2-byte elements align the vector too.
template<Layout Emit, bool SmallElements>
void DescribeVector(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    TypeTreeTransfer& tree = Tree(context);
    int32_t size = 0;
    tree.BeginTransfer(data.fieldName, "vector", nullptr, static_cast<TransferMetaFlags>(data.metaFlags));
    tree.BeginArrayTransfer("Array", "Array", &size, kNoTransferMetaFlags);
    Emit(tree, "data", 0);
    tree.EndArrayTransfer();
    tree.Align();
    tree.EndTransfer();
    if constexpr (SmallElements)
        tree.Align();
}
}
