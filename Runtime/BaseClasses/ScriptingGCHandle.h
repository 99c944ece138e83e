#pragma once
// The engine side of a handle on a managed object: every Object keeps one for its managed
// wrapper. The script runtime installs the backend that creates, releases and resolves
// handles; without a backend no handle is ever taken and every record stays {-1, 0, null}.

#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h" // ScriptingObjectPtr: an owning reference to a managed object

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
    ScriptingGCHandle() : m_Handle(-1), m_Weakness(kGCHandleNone) {}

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
    const ScriptingObjectPtr& GetCachedObject() const { return m_Object; }
    bool HasTarget() const { return m_Handle != -1; }
    // The managed object: the cached one of a strong handle, else the handle's target.
    ScriptingObjectPtr Resolve() const;

private:
    int32_t m_Handle;
    int32_t m_Weakness;
    ScriptingObjectPtr m_Object;
};
