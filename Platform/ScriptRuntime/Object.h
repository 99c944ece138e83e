#pragma once
// The root of every managed object. An object starts with a 16-byte header: the vtable
// pointer (the class is reached through GetClass), the reference count and flag bits.
// Fields of derived classes start at +16.
//
// Objects are reference counted: managed::Ref<T> owns one reference, the count starts at
// one inside managed::New and the object dies (finaliser, destructor, memory) when the
// last reference goes. Cycles are freed by the collector (Collector.h).
//
// Counting is cheap because script objects belong to one thread:
// - The main thread (the one that runs static initialisation, and so starts the runtime)
//   owns the counts and changes them with plain loads and stores, no atomic instruction.
//   Only the main thread ever sees a count reach zero, so every death happens there.
// - Any other thread (attached workers, socket completions, the thread pool) queues its
//   count changes; the main thread applies them in order before it decides that a count of
//   zero means death, at the end of each outermost script call, and when it collects. A
//   thread can only copy a reference it holds, so the applied count plus the queued
//   changes never undercounts, and a queued release only ever delays a death. Objects
//   released on other threads therefore die on the main thread, a little later.
// - managed::ScriptCallScope marks a call from engine code into script code (reflection
//   invoke, delegates, coroutine steps open one). While one is open on the main thread, an
//   object whose count reaches zero is not torn down but queued, and the outermost scope
//   frees the queue when it closes (unless the object was referenced again meanwhile). So
//   an object that drops its last reference during one of its own methods survives the
//   call, without Ref's operator-> touching the count. On other threads an open scope holds
//   back the thread's releases until it closes, with the same effect. Outside any scope an
//   object dies at once, as before.
// The header layout is unchanged: the count is a 32-bit integer at +8 (kept in a
// std::atomic so that other threads may read it) and the flags are at +12.
//
// This header is light on purpose: script class headers include it for the declaration
// macros; reflection lines in .cpp files include Reflection.h.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace System
{
class Object;
class String;
class Type;
}

namespace managed
{
class Class;
class ReferenceVisitor;
template<class T> class Ref;
template<class T> class ClassBuilder;

// Object header flag bits.
enum ObjectFlags : uint32_t
{
    kObjectHeapAllocated = 1u << 0, // made by New; the runtime owns its memory
    kObjectEngineObject = 1u << 1, // derives from the engine's object class: the alive test applies
    kObjectHasWeakHandles = 1u << 2, // weak GC handles may point at it
    kObjectFinalized = 1u << 3, // the finaliser ran or was suppressed
    kObjectTracked = 1u << 4, // in the cycle collector's registry (memory has the link prefix)
    kObjectImmortal = 1u << 5, // interned strings, type objects: never freed
    kObjectDying = 1u << 6, // the count reached zero; the object is being torn down
    kObjectDeathDeferred = 1u << 7, // reached zero inside a script call; queued for its end
    kObjectPooledMemory = 1u << 8, // its memory is a block of the small-object pool
};

namespace detail
{
// True on the thread that owns the reference counts (the main thread).
inline constinit thread_local bool t_OwnsReferenceCounts = false;
// Open ScriptCallScopes on this thread.
inline constinit thread_local int32_t t_ScriptCallDepth = 0;
// Work is waiting for the end of the outermost script call on this thread.
inline constinit thread_local bool t_ScriptCallWorkPending = false;
// Other threads queued count changes for the main thread.
inline std::atomic<bool> g_QueuedCountChanges{false};

// The slow half of Release on the main thread: deferral, weak handles, finaliser,
// destructor, memory.
void ObjectCountReachedZero(System::Object* object) noexcept;
// Count changes on a thread that does not own the counts: queued for the main thread.
void AddReferenceElsewhere(const System::Object* object) noexcept;
void ReleaseReferenceElsewhere(const System::Object* object) noexcept;
bool TryAddReferenceElsewhere(const System::Object* object) noexcept;
// The work of a closing outermost ScriptCallScope: queued deaths on the main thread, held
// releases on others.
void EndOutermostScriptCall() noexcept;
// Byte offset of the engine object's native pointer (the first field after the header).
constexpr size_t kEngineObjectCachedPtrOffset = 16;
}
}

namespace System
{
class Object
{
public:
    Object() noexcept : m_RefCount(1), m_Flags(0) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // The class of the object's dynamic type.
    virtual managed::Class* GetClass() const;
    // System.Object's virtual members, in slot order.
    virtual managed::Ref<String> ToString();
    virtual bool Equals(const managed::Ref<Object>& other);
    virtual int32_t GetHashCode();
    // The finaliser: runs once, when the last reference goes or the collector frees the
    // object, before the destructor. Exceptions are reported, not propagated.
    virtual void Finalize() {}

    // References this object holds that reflection cannot list (coroutine frames,
    // delegate bindings). The collector counts what is visited here as internal and may
    // call ClearHiddenReferences on garbage; classes that override one override both.
    virtual void VisitHiddenReferences(managed::ReferenceVisitor& visitor) {}
    virtual void ClearHiddenReferences() {}

    using ThisClass = Object;
    managed::Ref<Type> GetType() const;
    static managed::Class* StaticClass();
    static void Reflect(managed::ClassBuilder<Object>& c);

    // Header access for the runtime and tests.
    int32_t GetReferenceCount() const noexcept { return m_RefCount.load(std::memory_order_relaxed); }
    uint32_t GetObjectFlags() const noexcept { return m_Flags.load(std::memory_order_relaxed); }
    bool HasObjectFlag(uint32_t flag) const noexcept { return (m_Flags.load(std::memory_order_relaxed) & flag) != 0; }
    void SetObjectFlag(uint32_t flag) noexcept { m_Flags.fetch_or(flag, std::memory_order_relaxed); }
    void ClearObjectFlag(uint32_t flag) noexcept { m_Flags.fetch_and(~flag, std::memory_order_relaxed); }

    void AddReference() const noexcept
    {
        if (managed::detail::t_OwnsReferenceCounts) [[likely]]
            m_RefCount.store(m_RefCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        else
            managed::detail::AddReferenceElsewhere(this);
    }
    void ReleaseReference() const noexcept
    {
        if (managed::detail::t_OwnsReferenceCounts) [[likely]]
        {
            int32_t count = m_RefCount.load(std::memory_order_relaxed) - 1;
            m_RefCount.store(count, std::memory_order_relaxed);
            if (count == 0) [[unlikely]]
                managed::detail::ObjectCountReachedZero(const_cast<Object*>(this));
        }
        else
            managed::detail::ReleaseReferenceElsewhere(this);
    }
    // Drops a reference without the death that a count of zero brings; returns the new count
    // (the runtime's finaliser pass, on the main thread).
    int32_t ReleaseReferenceQuietly() const noexcept
    {
        int32_t count = m_RefCount.load(std::memory_order_relaxed) - 1;
        m_RefCount.store(count, std::memory_order_relaxed);
        return count;
    }
    // Adds a reference only while the count is above zero (weak handles, the collector).
    bool TryAddReference() const noexcept
    {
        if (!managed::detail::t_OwnsReferenceCounts)
            return managed::detail::TryAddReferenceElsewhere(this);
        int32_t count = m_RefCount.load(std::memory_order_relaxed);
        if (count <= 0)
            return false;
        m_RefCount.store(count + 1, std::memory_order_relaxed);
        return true;
    }

private:
    friend struct ObjectHeaderAccess;
    mutable std::atomic<int32_t> m_RefCount;
    std::atomic<uint32_t> m_Flags;
};

// The alive test of the script layer: a null reference is not alive, and an engine object
// is alive only while its native pointer (+16) is set.
inline bool IsAlive(const Object* object) noexcept
{
    if (object == nullptr)
        return false;
    if (!object->HasObjectFlag(managed::kObjectEngineObject))
        return true;
    return *reinterpret_cast<void* const*>(reinterpret_cast<const char*>(object) + managed::detail::kEngineObjectCachedPtrOffset) != nullptr;
}
}

static_assert(sizeof(System::Object) == 16, "the managed object header is 16 bytes");

// Checks at compile time that a field sits at the offset the engine relies on, such as the
// engine object's native pointer at +16:
//     KELVO_ASSERT_FIELD_OFFSET(KelvoEngine::Object, m_CachedPtr, 16);
// (Managed classes are not standard-layout; g++ computes their offsets all the same.)
#define KELVO_ASSERT_FIELD_OFFSET(Type, member, offset)                                   \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") \
    static_assert(offsetof(Type, member) == (offset), #Type "::" #member " must be at +" #offset); \
    _Pragma("GCC diagnostic pop")
static_assert(alignof(System::Object) == 8, "the managed object header is 8-byte aligned");

// Declares a managed class inside its body: its base, its class object and its
// reflection function (defined in the .cpp with KELVO_REFLECT).
//     class Team : public System::Object { KELVO_CLASS(Team, System::Object) ... };
#define KELVO_CLASS(Self, Base)                                                          \
public:                                                                                  \
    using ThisClass = Self;                                                              \
    using Super = Base;                                                                  \
    friend class ::managed::ClassBuilder<Self>;                                          \
    static ::managed::Class* StaticClass();                                              \
    ::managed::Class* GetClass() const override { return Self::StaticClass(); }          \
    static void Reflect(::managed::ClassBuilder<Self>& c);

// Declares an interface (a class with pure virtual members deriving from
// managed::Interface) or a value type (a plain struct with the managed layout).
#define KELVO_INTERFACE(Self)                                                            \
public:                                                                                  \
    using ThisClass = Self;                                                              \
    friend class ::managed::ClassBuilder<Self>;                                          \
    static ::managed::Class* StaticClass();                                              \
    static void Reflect(::managed::ClassBuilder<Self>& c);

#define KELVO_STRUCT(Self)                                                               \
    using ThisClass = Self;                                                              \
    friend class ::managed::ClassBuilder<Self>;                                          \
    static ::managed::Class* StaticClass();                                              \
    static void Reflect(::managed::ClassBuilder<Self>& c);

namespace managed
{
// Marks a call from engine code into script code (see the top of this file): objects whose
// count reaches zero while one is open die when the outermost one closes.
class ScriptCallScope
{
public:
    ScriptCallScope() noexcept { ++detail::t_ScriptCallDepth; }
    ScriptCallScope(const ScriptCallScope&) = delete;
    ScriptCallScope& operator=(const ScriptCallScope&) = delete;
    ~ScriptCallScope()
    {
        if (--detail::t_ScriptCallDepth == 0 &&
            (detail::t_ScriptCallWorkPending || (detail::t_OwnsReferenceCounts && detail::g_QueuedCountChanges.load(std::memory_order_relaxed))))
            detail::EndOutermostScriptCall();
    }
};

// Base of every interface. Interfaces hold no data; a reference to an interface still
// stores the object's own address (see Ref.h).
class Interface
{
protected:
    Interface() = default;
    ~Interface() = default;
};
}
