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
// Safe reading (through a stored type tree): the value is found by name whatever its stored
// type name and read child by child into a default temporary; only when the field was there
// does the object (made when null) take the whole temporary, so children the stored data
// lacks take the temporary's defaults. Remapping: the object's value (a new object's for a
// null field, which is stored) has its references visited with the field's meta flags and
// is copied back.
//
// The functions run on the thread of the transfer (the loading thread too) and keep no state.

#include <cstdint>
#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/ManagedFieldConverter.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace ManagedClassBackedFields
{
typedef managed::Ref<System::Object> ObjectRef;
// Runs on an object once its value has been read (null: nothing).
typedef void (*AfterReadHook)(const ObjectRef& object);

// Stored type names of the basic values, usable as template arguments.
inline constexpr char kInt[] = "int";
inline constexpr char kUInt8[] = "UInt8";
inline constexpr char kSInt8[] = "SInt8";
inline constexpr char kSInt16[] = "SInt16";
inline constexpr char kUInt16[] = "UInt16";
inline constexpr char kUnsigned[] = "unsigned int";
inline constexpr char kSInt64[] = "SInt64";
inline constexpr char kUInt64[] = "UInt64";
inline constexpr char kFloat[] = "float";
inline constexpr char kDouble[] = "double";

inline BinaryReadTransfer& Reader(const ManagedFieldContext& context) { return *static_cast<BinaryReadTransfer*>(context.transfer); }
inline BinaryWriteTransfer& Writer(const ManagedFieldContext& context) { return *static_cast<BinaryWriteTransfer*>(context.transfer); }
inline TypeTreeTransfer& Tree(const ManagedFieldContext& context) { return *static_cast<TypeTreeTransfer*>(context.transfer); }
inline TypeTreeReadTransfer& SafeReader(const ManagedFieldContext& context) { return *static_cast<TypeTreeReadTransfer*>(context.transfer); }
inline RemapReferencesTransfer& Remapping(const ManagedFieldContext& context)
{
    return *static_cast<RemapReferencesTransfer*>(context.transfer);
}

// Pushes a command's meta flags for the scope when there are any.
class ScopedFieldMetaFlags
{
public:
    ScopedFieldMetaFlags(RemapReferencesTransfer& transfer, uint32_t metaFlags) : m_Transfer(transfer), m_Pushed(metaFlags != 0)
    {
        if (m_Pushed)
            m_Transfer.PushMetaFlag(static_cast<TransferMetaFlags>(metaFlags));
    }
    ~ScopedFieldMetaFlags()
    {
        if (m_Pushed)
            m_Transfer.PopMetaFlag();
    }
    ScopedFieldMetaFlags(const ScopedFieldMetaFlags&) = delete;
    ScopedFieldMetaFlags& operator=(const ScopedFieldMetaFlags&) = delete;

private:
    RemapReferencesTransfer& m_Transfer;
    bool m_Pushed;
};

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

// Elements of elementSize bytes a fixed-size buffer field holds: the buffer struct's size.
inline int32_t FixedBufferCapacity(const ManagedTransferCommandData& data, size_t elementSize)
{
    const int32_t bytes = data.fieldClass != nullptr ? data.fieldClass->GetInstanceSize() : 0;
    return static_cast<int32_t>(static_cast<size_t>(bytes) / elementSize);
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

// Gives the field's object (made when null) the value read, then runs AfterRead on it.
template<class Native, AfterReadHook AfterRead = nullptr>
void StoreClassBackedField(const ManagedTransferCommandData& data, const ManagedFieldContext& context, const Native& value)
{
    void* address = ManagedFieldAddress(data, context);
    if (address == nullptr)
        return;
    RefAt(address) = StoreClassBacked(data.fieldClass, RefAt(address), value);
    if constexpr (AfterRead != nullptr)
        AfterRead(RefAt(address));
}

// Gives element i of the array (count elements) values[i], making objects for null elements;
// then runs AfterRead on every element in index order.
template<class Native, AfterReadHook AfterRead = nullptr>
void StoreClassBackedElements(const ManagedTransferCommandData& data, ManagedArrayRef& ref, const dynamic_array<Native>& values)
{
    const int32_t count = static_cast<int32_t>(values.size());
    for (int32_t i = 0; i < count; ++i)
    {
        ObjectRef element = Scripting::GetArrayElementObject(ref.array, i);
        const ObjectRef stored = StoreClassBacked(data.elementClass, element, values[i]);
        if (stored.GetObject() != element.GetObject())
            Scripting::SetArrayElementPtr(ref.array, i, stored);
    }
    if constexpr (AfterRead != nullptr)
    {
        for (int32_t i = 0; i < count; ++i)
            AfterRead(Scripting::GetArrayElementObject(ref.array, i));
    }
}

// ---- binary reading and writing

template<class Native, AfterReadHook AfterRead = nullptr>
void ReadClassBacked(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    Native value{};
    SerializeTraits<Native>::Transfer(value, Reader(context));
    // A damaged stream leaves the field's value as it was rather than half replaced.
    if (!Reader(context).HasFailed())
        StoreClassBackedField<Native, AfterRead>(data, context, value);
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
    StoreClassBackedElements<Native, AfterRead>(data, *context.arrayRef, values);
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

// ---- safe reading

template<class Native, AfterReadHook AfterRead = nullptr>
void SafeReadClassBacked(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    TypeTreeReadTransfer& reader = SafeReader(context);
    Native value{};
    if (reader.BeginTransfer(data.fieldName, SerializeTraits<Native>::GetTypeString(nullptr), nullptr, true) == kFieldAbsent)
        return;
    SerializeTraits<Native>::Transfer(value, reader);
    reader.EndTransfer();
    StoreClassBackedField<Native, AfterRead>(data, context, value);
}

// A stored "vector" of the values; a damaged count leaves the array and its objects alone.
template<class Native, AfterReadHook AfterRead = nullptr>
void SafeReadClassBackedArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    TypeTreeReadTransfer& reader = SafeReader(context);
    if (reader.BeginTransfer(data.fieldName, "vector", nullptr, true) == kFieldAbsent)
        return;
    dynamic_array<Native> values(kMemTempAlloc);
    const int32_t read = reader.TransferArrayElements(values, SerializeTraits<Native>::GetTypeString(nullptr), true,
        SerializeTraits<Native>::kMinimumByteSize, [&reader](Native& value) { SerializeTraits<Native>::Transfer(value, reader); });
    reader.EndTransfer();
    if (read == TypeTreeReadTransfer::kArrayDamaged)
        return;
    FitArray(data, *context.arrayRef, static_cast<int32_t>(values.size()));
    StoreClassBackedElements<Native, AfterRead>(data, *context.arrayRef, values);
}

// ---- reference remapping

template<class Native>
void RemapClassBacked(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    void* address = ManagedFieldAddress(data, context);
    ObjectRef object = address != nullptr ? RefAt(address) : ObjectRef();
    if (object.IsNull())
        object = Scripting::NewObjectLogException(data.fieldClass);
    Native value{};
    if (const Native* native = OwnedNative<Native>(object))
        value = *native;
    {
        ScopedFieldMetaFlags flags(Remapping(context), data.metaFlags);
        SerializeTraits<Native>::Transfer(value, Remapping(context));
    }
    if (Native* native = OwnedNative<Native>(object))
        *native = value;
    if (address != nullptr)
        RefAt(address) = object;
}

// The flags are pushed once around the whole array; the array itself is kept.
template<class Native>
void RemapClassBackedArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    ManagedArrayRef& ref = *context.arrayRef;
    const int32_t count = ref.length > 0 ? ref.length : 0;
    dynamic_array<Native> values(kMemTempAlloc);
    values.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        if (const Native* native = OwnedNative<Native>(Scripting::GetArrayElementObject(ref.array, i)))
            values[i] = *native;
    }
    {
        ScopedFieldMetaFlags flags(Remapping(context), data.metaFlags);
        for (Native& value : values)
            SerializeTraits<Native>::Transfer(value, Remapping(context));
    }
    StoreClassBackedElements<Native>(data, ref, values);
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

// The field's node records where the field lies in the instance described (when it is one).
inline void RecordFieldNodeOffset(const ManagedTransferCommandData& data, const ManagedFieldContext& context)
{
    Tree(context).RecordClosedFieldOffset(ManagedFieldAddress(data, context));
}

template<Layout Emit>
void DescribeSingle(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    Emit(Tree(context), data.fieldName, data.metaFlags);
    RecordFieldNodeOffset(data, context);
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
    RecordFieldNodeOffset(data, context);
    if constexpr (SmallElements)
        tree.Align();
}
}
