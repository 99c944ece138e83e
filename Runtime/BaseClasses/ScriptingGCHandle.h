#pragma once
// The engine side of a handle on a managed object: every Object keeps one for its managed
// wrapper. The script runtime installs the backend that creates, releases and resolves
// handles; without a backend no handle is ever taken and every record stays {-1, 0, null}.
//
// Every engine object holds one of these, so this header names the managed object type without
// including the runtime: callers that build, pass or read a ScriptingObjectPtr include
// Runtime/Scripting/ScriptingTypes.h themselves. The record keeps its strong reference as a
// counted raw pointer, managed in ScriptingGCHandle.cpp.

#include <cstdint>
#include "Runtime/Scripting/ScriptingObjectPtr.h"

enum ScriptingGCHandleWeakness : int32_t
{
    kGCHandleNone = 0,
    kGCHandleWeak = 1,
    kGCHandleStrong = 2,
};

struct ScriptingGCHandleBackend
{
    // A new handle on object with the given weakness (-1 when none can be had).
    int32_t (*acquire)(const ScriptingObjectPtr& object, int32_t weakness);
    void (*release)(int32_t handle);
    ScriptingObjectPtr (*getTarget)(int32_t handle);
    // Clears the managed wrapper's pointer to its native object.
    void (*clearNativePointer)(const ScriptingObjectPtr& wrapper);
};

// Installs the backend (null: none) and returns the previous one.
const ScriptingGCHandleBackend* SetScriptingGCHandleBackend(const ScriptingGCHandleBackend* backend);
const ScriptingGCHandleBackend* GetScriptingGCHandleBackend();

class ScriptingGCHandle
{
public:
    ScriptingGCHandle() : m_Handle(-1), m_Weakness(kGCHandleNone), m_Object(nullptr) {}
    // Copies share the cached reference (one more count); neither copy nor destructor
    // touches the backend's handle.
    ScriptingGCHandle(const ScriptingGCHandle& other);
    ScriptingGCHandle& operator=(const ScriptingGCHandle& other);
    // Drops the cached reference only; the backend's handle is freed by Release or Free.
    ~ScriptingGCHandle();

    // Takes a handle on object (releasing a held one first). A null object leaves
    // {-1, 0, null}. A strong handle also caches the object.
    void Acquire(const ScriptingObjectPtr& object, int32_t weakness);
    void AcquireStrong(const ScriptingObjectPtr& object) { Acquire(object, kGCHandleStrong); }
    void AcquireWeak(const ScriptingObjectPtr& object) { Acquire(object, kGCHandleWeak); }
    // Frees the handle; the record becomes {-1, 0, null}.
    void Release();
    // Frees the handle and leaves the record's fields as they are (for destructors).
    void Free();
    static ScriptingObjectPtr GetTarget(int32_t handle);

    int32_t GetHandle() const { return m_Handle; }
    int32_t GetWeakness() const { return m_Weakness; }
    // The object a strong handle caches; null for weak and empty records.
    ScriptingObjectPtr GetCachedObject() const;
    bool HasTarget() const { return m_Handle != -1; }
    // The managed object: the cached one of a strong handle, else the handle's target.
    ScriptingObjectPtr Resolve() const;

private:
    int32_t m_Handle;
    int32_t m_Weakness;
    // One counted reference, held for strong handles only (null otherwise).
    System::Object* m_Object;
};
