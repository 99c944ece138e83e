#pragma once
// The cycle collector and the liveness walk.
//
// Reference counting frees everything except groups of objects that only reference each
// other (an owner holding its parts, each part holding its owner). Collect() finds such
// groups by trial deletion over the references that reflection lists (Class::
// GetReferenceOffsets, plus VisitHiddenReferences): for every object that may form cycles it
// counts the references coming from other such objects; an object with more references than
// that is held from outside (a Ref on the C++ stack, a static, a GC handle, a container,
// anything reflection does not list) and keeps alive everything it reaches. The rest is
// garbage: finalisers run, reflected references are cleared and the objects die.
// A reference that reflection misses only ever counts as an outside reference, so it can
// keep garbage alive but never free a live object.
//
// Collect runs on the main thread, which owns the reference counts (Object.h), while no
// other thread changes the objects it looks at (the engine's collection points run there).
// Called on another thread it collects nothing.
//
// The liveness walk lists the objects reachable from given roots and from the statics, for
// the engine's release of unreferenced assets.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>
#include "Platform/ScriptRuntime/Ref.h"

namespace managed
{
class ReferenceVisitor
{
public:
    virtual void Visit(System::Object* object) = 0;
    // Every reference inside a value of the type (Ref<X>, reflected structs, arrays of them).
    template<class T> void VisitValue(const T& value);

protected:
    ~ReferenceVisitor() = default;
};

// Calls the visitor for each reference the object holds where reflection sees it.
void VisitReferences(System::Object* object, ReferenceVisitor& visitor);
// The references inside a value of a value-type class (a reflected struct).
void VisitValueReferences(ReferenceVisitor& visitor, const void* value, Class* valueClass);

namespace detail
{
template<class T> struct IsRefValue : std::false_type {};
template<class T> struct IsRefValue<Ref<T>> : std::true_type {};
}

template<class T>
void ReferenceVisitor::VisitValue(const T& value)
{
    if constexpr (detail::IsRefValue<T>::value)
    {
        if (!value.IsNull())
            Visit(value.GetObject());
    }
    else if constexpr (requires { T::StaticClass(); })
        VisitValueReferences(*this, &value, T::StaticClass());
}

struct CollectionStatistics
{
    size_t examined = 0; // objects that may form cycles
    size_t freed = 0; // garbage objects released by this collection
};

// A full collection of reference cycles.
CollectionStatistics Collect();
// Objects currently known to the collector (tests and diagnostics).
size_t GetTrackedObjectCount();

// Liveness walk: begin, add roots, end. The callback hears each object once, in the order
// reached.
class LivenessWalk
{
public:
    using Callback = void (*)(System::Object* object, void* userData);
    LivenessWalk(Callback callback, void* userData);
    ~LivenessWalk();
    LivenessWalk(const LivenessWalk&) = delete;
    LivenessWalk& operator=(const LivenessWalk&) = delete;

    void FromRoot(System::Object* root);
    void FromStatics();

    struct State;

private:
    State* m_State;
};
}

namespace System
{
// System.GC, the part the engine and scripts use.
class GC
{
public:
    static void Collect() { managed::Collect(); }
    static void Collect(int32_t generation) { managed::Collect(); }
    static int32_t get_MaxGeneration() { return 0; }
    static void SuppressFinalize(const managed::Ref<Object>& object);
    static void ReRegisterForFinalize(const managed::Ref<Object>& object);
    static void KeepAlive(const managed::Ref<Object>&) {}
};
}
