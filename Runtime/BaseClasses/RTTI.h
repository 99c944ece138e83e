#pragma once
// Type records: one per native class that can exist as an Object (and one per pseudo
// type of message parameters). A class owns its record and returns it from
// Object::GetTypeDescriptor; the RuntimeTypeRegistry fills it at registration and numbers
// it at initialisation, after which "is X of class T" is one subtraction and one
// comparison (IsDerivedFrom below).

#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class Object;
struct RTTI;

// How an object is produced. Default: registered under the object lock. From the loading
// thread: not registered now, the loader registers it later. Default without locking: the
// caller already holds the object lock.
enum CreationMode : int32_t
{
    kCreationModeDefault = 0,
    kCreationModeFromLoadingThread = 1,
    kCreationModeDefaultNoLock = 2,
};

// Creates an instance under the label; abstract classes register one that returns null.
typedef Object* (*ObjectFactoryFunction)(MemLabelId label, CreationMode mode);

// Class hooks run by the registry in class-id order (initialise, post-initialise) or in
// reverse order (clean-up).
typedef void (*TypeHookFunction)();

// One class attribute: its kind (a type record used only as the kind's identity) and an
// opaque value that the kind's users interpret.
struct TypeAttribute
{
    const RTTI* kind;
    const void* value;
};

struct RTTI
{
    static constexpr uint32_t kUndefinedRuntimeTypeIndex = 0x80000000u;

    const RTTI* base = nullptr;
    ObjectFactoryFunction factory = nullptr;
    const char* className = "[UNREGISTERED]";
    const char* classNamespace = "";
    const char* module = "undefined";
    int32_t persistentClassID = -1;
    int32_t size = -1;
    uint32_t runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    int32_t descendantCount = 0;
    bool isAbstract = false;
    bool isSealed = false;
    bool isEditorOnly = false;
    bool isStripped = false;
    const TypeAttribute* attributes = nullptr;
    uint64_t attributeCount = 0;

    // True when this class is `type` or derives from it. Both must have been numbered
    // (an unnumbered record is of no class, and no class is of it).
    bool IsDerivedFrom(const RTTI& type) const
    {
        return static_cast<uint32_t>(runtimeTypeIndex - type.runtimeTypeIndex) < static_cast<uint32_t>(type.descendantCount);
    }
    template<typename T>
    bool IsDerivedFrom() const { return IsDerivedFrom(T::GetTypeStatic()); }

    bool HasRuntimeTypeIndex() const { return runtimeTypeIndex != kUndefinedRuntimeTypeIndex; }

    // The value of the first attribute of that kind, or null.
    const void* FindAttribute(const RTTI& kind) const
    {
        for (uint64_t i = 0; i < attributeCount; ++i)
        {
            if (attributes[i].kind == &kind)
                return attributes[i].value;
        }
        return nullptr;
    }

    // The record at a runtime type index of the process-wide registry; null when the index
    // is not in use (or before the registry is initialised).
    static const RTTI* GetRuntimeTypeFromIndex(uint32_t index);
};

// Is-a test on two records (the form the other Parts inline).
inline bool IsDerivedFromType(const RTTI& x, const RTTI& t)
{
    return x.IsDerivedFrom(t);
}

// An attribute kind: after RuntimeTypeRegistry::Initialize its set holds the runtime type
// indices of the classes that carry the kind. Kinds are declared at namespace scope,
//     RuntimeTypeAttributeKind g_MyAttributeKind(&g_MyAttributeIdentity);
// which links them into the global list by a static initialiser (before the engine starts).
struct RuntimeTypeAttributeKind
{
    static constexpr uint32_t kBits = 1024;

    explicit RuntimeTypeAttributeKind(const RTTI* identity);
    ~RuntimeTypeAttributeKind();
    RuntimeTypeAttributeKind(const RuntimeTypeAttributeKind&) = delete;
    RuntimeTypeAttributeKind& operator=(const RuntimeTypeAttributeKind&) = delete;

    bool Has(uint32_t runtimeTypeIndex) const
    {
        return runtimeTypeIndex < kBits && ((set[runtimeTypeIndex >> 5] >> (runtimeTypeIndex & 31)) & 1u) != 0;
    }

    uint32_t set[kBits / 32];
    const RTTI* identity;
    RuntimeTypeAttributeKind* next;
};

// Head of the global list of attribute kinds (constant-initialised).
RuntimeTypeAttributeKind* GetRuntimeTypeAttributeKinds();
