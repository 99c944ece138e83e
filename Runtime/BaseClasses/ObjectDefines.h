#pragma once
// Implementing Object classes. In the class's header:
//
//     class GameObject : public EditorExtension
//     {
//         KELVO_DECLARE_OBJECT(GameObject, EditorExtension)
//     public:
//         GameObject(MemLabelId label, CreationMode mode);
//         ...
//     };
//
// and in its .cpp, after the field transfer:
//
//     template<class TransferFunction>
//     void GameObject::Transfer(TransferFunction& transfer)
//     {
//         Super::Transfer(transfer);
//         transfer.Transfer(m_Layer, "m_Layer");
//     }
//     KELVO_IMPLEMENT_ENGINE_CLASS(GameObject, kClassIDGameObject, "Core");
//
// KELVO_IMPLEMENT_ENGINE_CLASS attaches the class to its row of the engine class table
// (name, namespace, base and abstract flag come from there) with its factory, size, module
// name, hooks and attributes. Classes outside the table (tests, tools) use
// KELVO_IMPLEMENT_CLASS with their own id, name and abstract flag.
//
// Optional public static members the registration picks up: InitializeClass(),
// PostInitializeClass(), CleanupClass() (class hooks, run in class-id order) and
// GetClassAttributes(uint64_t& count) -> const TypeAttribute*. A class declared final is
// registered as sealed. The factory allocates under the given label and constructs with
// (label, mode); a class the table marks abstract produces null.
//
// The two type-tree kinds wrap the fields in the root node "Base" of the class's
// registered type name. The field transfer is instantiated for the five kinds in the
// class's .cpp, so subclasses in other files can run it through Super::Transfer; a class
// that transfers other kinds too (JSON) instantiates those itself.

#include <cstdint>
#include <new>
#include <type_traits>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Memory/MemoryManager.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace ObjectDefinesDetail
{
template<class T>
Object* Produce(MemLabelId label, CreationMode mode)
{
    if constexpr (std::is_abstract_v<T>)
        return nullptr;
    else
    {
        if (T::GetTypeStatic().isAbstract)
            return nullptr;
        void* memory = KELVO_MALLOC_ALIGNED(label, sizeof(T), alignof(T) > 16 ? alignof(T) : 16);
        if (memory == nullptr)
            return nullptr;
        return new (memory) T(label, mode);
    }
}

template<class T>
void TransferTypeTreeRoot(T& object, TypeTreeTransfer& transfer)
{
    transfer.BeginTransfer("Base", T::GetTypeStatic().className, &object, kNoTransferMetaFlags);
    object.Transfer(transfer);
    transfer.EndTransfer();
}

template<class T>
void TransferSafeReadRoot(T& object, TypeTreeReadTransfer& transfer)
{
    ConversionFunction converter = nullptr;
    const FieldLookupResult r = transfer.BeginTransfer("Base", T::GetTypeStatic().className, &converter, false);
    if (r == kFieldAbsent)
        return;
    if (r == kFieldConvert)
    {
        if (converter != nullptr)
            converter(&object, transfer);
    }
    else
        object.Transfer(transfer);
    transfer.EndTransfer();
}

template<class T>
const RTTI* SuperType()
{
    return &T::Super::GetTypeStatic();
}

// A hook the class declares itself (an inherited one belongs to its base).
template<class T>
TypeHookFunction OwnInitializeHook()
{
    if constexpr (requires { T::InitializeClass(); })
    {
        TypeHookFunction own = &T::InitializeClass;
        if constexpr (requires { T::Super::InitializeClass(); })
        {
            if (own == static_cast<TypeHookFunction>(&T::Super::InitializeClass))
                return nullptr;
        }
        return own;
    }
    return nullptr;
}

template<class T>
TypeHookFunction OwnPostInitializeHook()
{
    if constexpr (requires { T::PostInitializeClass(); })
    {
        TypeHookFunction own = &T::PostInitializeClass;
        if constexpr (requires { T::Super::PostInitializeClass(); })
        {
            if (own == static_cast<TypeHookFunction>(&T::Super::PostInitializeClass))
                return nullptr;
        }
        return own;
    }
    return nullptr;
}

template<class T>
TypeHookFunction OwnCleanupHook()
{
    if constexpr (requires { T::CleanupClass(); })
    {
        TypeHookFunction own = &T::CleanupClass;
        if constexpr (requires { T::Super::CleanupClass(); })
        {
            if (own == static_cast<TypeHookFunction>(&T::Super::CleanupClass))
                return nullptr;
        }
        return own;
    }
    return nullptr;
}

typedef const TypeAttribute* (*AttributeGetter)(uint64_t& count);

template<class T>
AttributeGetter OwnAttributes()
{
    if constexpr (requires(uint64_t& c) { T::GetClassAttributes(c); })
    {
        AttributeGetter own = &T::GetClassAttributes;
        if constexpr (requires(uint64_t& c) { T::Super::GetClassAttributes(c); })
        {
            if (own == static_cast<AttributeGetter>(&T::Super::GetClassAttributes))
                return nullptr;
        }
        return own;
    }
    return nullptr;
}

template<class T>
void FillRegistration(ClassRegistration& r, int32_t persistentClassID, const char* moduleName)
{
    r.persistentClassID = persistentClassID;
    r.getSuperType = &SuperType<T>;
    r.factory = &T::Produce;
    r.moduleName = moduleName;
    r.size = static_cast<int32_t>(sizeof(T));
    r.isSealed = std::is_final_v<T>;
    r.initialize = OwnInitializeHook<T>();
    r.postInitialize = OwnPostInitializeHook<T>();
    r.cleanup = OwnCleanupHook<T>();
    if (AttributeGetter getAttributes = OwnAttributes<T>())
        r.attributes = getAttributes(r.attributeCount);
}

// The registration of a class of the engine class table.
template<class T>
struct EngineClassRegistration : ClassRegistration
{
    EngineClassRegistration(int32_t persistentClassID, const char* moduleName)
    {
        FillRegistration<T>(*this, persistentClassID, moduleName);
        inEngineTable = true;
        AddClassRegistration(*this);
    }
    ~EngineClassRegistration() { RemoveClassRegistration(*this); }
};

// The registration of a class outside the table, with its own record.
template<class T>
struct OutsideClassRegistration : ClassRegistration
{
    OutsideClassRegistration(RTTI* record, int32_t persistentClassID, const char* name, const char* moduleName, bool abstract)
    {
        FillRegistration<T>(*this, persistentClassID, moduleName);
        inEngineTable = false;
        destination = record;
        className = name;
        isAbstract = abstract;
        AddClassRegistration(*this);
    }
    ~OutsideClassRegistration() { RemoveClassRegistration(*this); }
};
}

// The field transfer of a class without fields of its own.
#define KELVO_IMPLEMENT_NO_FIELDS_TRANSFER(ClassName)                                     \
    template<class TransferFunction>                                                     \
    void ClassName::Transfer(TransferFunction& transfer)                                 \
    {                                                                                    \
        Super::Transfer(transfer);                                                       \
    }

#define KELVO_IMPLEMENT_OBJECT_COMMON(ClassName)                                          \
    const RTTI& ClassName::GetTypeDescriptor() const { return GetTypeStatic(); }         \
    Object* ClassName::Produce(MemLabelId label, CreationMode mode)                      \
    {                                                                                    \
        return ObjectDefinesDetail::Produce<ClassName>(label, mode);                     \
    }                                                                                    \
    void ClassName::TransferWrite(BinaryWriteTransfer& transfer) { Transfer(transfer); } \
    void ClassName::TransferRead(BinaryReadTransfer& transfer) { Transfer(transfer); }   \
    void ClassName::TransferRemapReferences(RemapReferencesTransfer& transfer) { Transfer(transfer); } \
    void ClassName::TransferTypeTree(TypeTreeTransfer& transfer)                         \
    {                                                                                    \
        ObjectDefinesDetail::TransferTypeTreeRoot(*this, transfer);                      \
    }                                                                                    \
    void ClassName::TransferSafeRead(TypeTreeReadTransfer& transfer)                     \
    {                                                                                    \
        ObjectDefinesDetail::TransferSafeReadRoot(*this, transfer);                      \
    }                                                                                    \
    /* Subclasses in other files run these through Super::Transfer. */                  \
    template void ClassName::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&);        \
    template void ClassName::Transfer<BinaryReadTransfer>(BinaryReadTransfer&);          \
    template void ClassName::Transfer<RemapReferencesTransfer>(RemapReferencesTransfer&); \
    template void ClassName::Transfer<TypeTreeTransfer>(TypeTreeTransfer&);              \
    template void ClassName::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);

// A class of the engine class table. Use at namespace scope (inside the class's namespace).
#define KELVO_IMPLEMENT_ENGINE_CLASS(ClassName, PersistentClassID, ModuleName)             \
    const RTTI& ClassName::GetTypeStatic()                                               \
    {                                                                                    \
        static const RTTI& s_Type = GetEngineClassType(PersistentClassID);               \
        return s_Type;                                                                   \
    }                                                                                    \
    KELVO_IMPLEMENT_OBJECT_COMMON(ClassName)                                              \
    ObjectDefinesDetail::EngineClassRegistration<ClassName> g_ClassRegistration_##ClassName(PersistentClassID, ModuleName)

// A class outside the engine class table, with its own persistent class id.
#define KELVO_IMPLEMENT_CLASS(ClassName, PersistentClassID, ModuleName, IsAbstract)         \
    constinit RTTI g_TypeRecord_##ClassName;                                              \
    const RTTI& ClassName::GetTypeStatic() { return g_TypeRecord_##ClassName; }           \
    KELVO_IMPLEMENT_OBJECT_COMMON(ClassName)                                              \
    ObjectDefinesDetail::OutsideClassRegistration<ClassName> g_ClassRegistration_##ClassName( \
        &g_TypeRecord_##ClassName, PersistentClassID, #ClassName, ModuleName, IsAbstract)
