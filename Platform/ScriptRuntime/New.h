#pragma once
// managed::New<T>(args...): the only way to make a managed object. The memory is
// zero-filled, the count starts at one and the C++ constructor runs; New<T>() without
// arguments also runs the class's managed parameterless constructors (members named
// "Ctor", base to derived), which Class::CreateUninitialized leaves out.
//
// C++ constructors of script classes must be free of side effects beyond the object
// itself: the engine makes instances "without constructor" through them. Work that the
// managed parameterless constructor does (binding a native resource, registering the
// instance) goes into `void Ctor()`.

#include <cstddef>
#include <exception>
#include <new>
#include <utility>
#include "Platform/ScriptRuntime/Ref.h"

namespace managed
{
namespace detail
{
// Zero-filled memory for an instance of the class (with the collector's link prefix when
// the class may form cycles).
void* AllocateObjectMemory(Class* objectClass, size_t size, size_t alignment);
// After the C++ constructor: header flags and registration with the collector.
void CompleteObject(System::Object* object, Class* objectClass, size_t size) noexcept;
// The constructor threw (the C++ base destructors have run): frees the memory, or, when
// the constructor handed out references that are still held, leaves a plain object there
// for them that is never freed.
void AbandonObjectMemory(void* memory, Class* objectClass) noexcept;
void RunManagedConstructors(System::Object* object, Class* objectClass);

template<class T, class... Args>
T* ConstructObject(Args&&... args)
{
    static_assert(kIsObjectClass<T>, "New<T>: T must derive from System::Object");
    static_assert(alignof(T) <= 16, "managed objects are at most 16-byte aligned");
    Class* objectClass = T::StaticClass();
    void* memory = AllocateObjectMemory(objectClass, sizeof(T), alignof(T));
    T* object;
    try
    {
        object = ::new (memory) T(std::forward<Args>(args)...);
    }
    catch (...)
    {
        // The base destructor has run; a reference taken during construction (stored
        // somewhere that outlives it) keeps the memory from being reused.
        AbandonObjectMemory(memory, objectClass);
        throw;
    }
    CompleteObject(object, objectClass, sizeof(T));
    return object;
}
}

template<class T, class... Args>
Ref<T> New(Args&&... args)
{
    T* object = detail::ConstructObject<T>(std::forward<Args>(args)...);
    Ref<T> result = Ref<T>::Adopt(object);
    if constexpr (sizeof...(Args) == 0)
        detail::RunManagedConstructors(object, T::StaticClass());
    return result;
}
}
