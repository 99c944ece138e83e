#pragma once
// The per-class message cache of a script class: the class's kind (component script, asset
// script, or why it can't be used) and a method table with one entry per engine lifecycle
// method and per message delivered to scripts, so that per-frame calls never look methods
// up by name. Built once per class; script assets and script components share it through
// the reference count, and the scripting manager keeps it in its map under the class key
// (the complement of the class handle).
//
// The count changes atomically: a script asset may rebuild its cache on the loading thread
// while the main thread uses and releases caches. Building and the manager's map are main
// thread (or loading thread with the main thread waiting) operations.

#include <atomic>
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/dynamic_array.h"

class ScriptingManager;
struct ScriptSerializationCommandSet;

enum ScriptClassKind : int32_t
{
    kComponentScript = 0,
    kAssetScript = 1,
    kEditorAssetScript = 2,
    kScriptNotInitialized = -1,
    kScriptNotDerived = -2,
    kScriptClassNotFound = -3,
    kScriptClassIsAbstract = -4,
    kScriptClassIsInterface = -5,
    kScriptClassIsGeneric = -6,
    kScriptMissing = -7,
};

// The text a script component logs for an unusable kind ("%s" is the class name); null for
// the usable kinds.
const char* GetScriptClassKindErrorFormat(int32_t kind);

// Fixed method-table entries, in this order; the registered messages follow from index
// kFixedMessageMethodCount + message id.
enum ScriptMessageMethod : int32_t
{
    kScriptMethodUpdate = 0,
    kScriptMethodLateUpdate = 1,
    kScriptMethodFixedUpdate = 2,
    kScriptMethodAwake = 3,
    kScriptMethodInternalAwake = 4,
    kScriptMethodStart = 5,
    kScriptMethodMain = 6,
    kScriptMethodOnRenderObject = 7,
    kScriptMethodOnEnable = 8,
    kScriptMethodOnEnableInternal = 9,
    kScriptMethodOnDisable = 10,
    kScriptMethodOnDisableInternal = 11,
    kScriptMethodCoroutineStart = 12,
    kScriptMethodCoroutineMain = 13,
    kScriptMethodOnRenderImage = 14,
    kScriptMethodOnDrawGizmos = 15,
    kScriptMethodOnGUI = 16,
    kScriptMethodOnValidate = 17,
    kScriptMethodOnDestroy = 18,
    kScriptMethodOnAudioFilterRead = 19,
    kScriptMethodOnDidApplyAnimationProperties = 20,
    kScriptMethodFirstAnimationEntry = 21,
    kFixedMessageMethodCount = 28,
};

// A checker decides about the method found under an entry's name (or finds one itself) and
// answers the method to keep, or null. It logs its own errors with the script asset's
// instance id as context.
typedef ScriptingMethodPtr (*ScriptMethodChecker)(ScriptingMethodPtr found, ScriptingClassPtr klass, const char* name, int32_t scriptInstanceID);

// Stores the name and checker of a fixed entry (modules fill the empty entries 21 to 27 at
// start-up). Indexes outside 0..27 are ignored.
void SetMessageNameAndChecker(int32_t index, ScriptMethodChecker checker, const char* name);
const char* GetMessageMethodName(int32_t index);

struct MonoScriptCache
{
    std::atomic<int32_t> referenceCount;
    ScriptingClassPtr klass;
    dynamic_array<ScriptingMethodPtr> methods;
    int32_t scriptKind;
    uint64_t classKey;
    int32_t executionOrder;
    // The field-transfer command lists of the class (ScriptSerializationCommands.h), built on
    // first use and freed with the cache.
    std::atomic<ScriptSerializationCommandSet*> serializationCommands;

    // A new cache with count 1 (the caller's, usually handed to the manager's map).
    static MonoScriptCache* Build(ScriptingClassPtr klass, int32_t scriptInstanceID, int32_t executionOrder);
    // The manager's cache of the class (a non-zero order overwrites its order), else a new one.
    // The result carries no reference for the caller: take one with AddReference.
    static MonoScriptCache* GetOrBuild(ScriptingClassPtr klass, int32_t scriptInstanceID, int32_t executionOrder);

    // The class's cache with one reference for the caller: the manager's, else a new one that
    // the map then holds too. Safe against another thread registering the class's cache first.
    static MonoScriptCache* Acquire(ScriptingClassPtr klass, int32_t scriptInstanceID, int32_t executionOrder);

    // One more reference; makes sure the manager's map holds the cache.
    void AddReference();
    // One reference less: frees the cache at zero; when only the map's reference is left,
    // the map lets go too.
    void Release();
    int32_t GetReferenceCount() const { return referenceCount.load(std::memory_order_acquire); }

    ScriptingMethodPtr GetMethod(int32_t index) const
    {
        return index >= 0 && static_cast<size_t>(index) < methods.size() ? methods[static_cast<size_t>(index)] : nullptr;
    }
    bool IsUsable() const { return scriptKind >= 0; }

private:
    MonoScriptCache();
    ~MonoScriptCache();
    static void Destroy(MonoScriptCache* cache);
};

// The parameter check of the checkers: the method must have exactly `count` parameters, each
// of class System.Object or a base of (or equal to) the expected class. Logs and answers false
// otherwise; zero expected parameters always pass.
bool CheckMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, const ScriptingClassPtr* expected, int32_t count,
    int32_t scriptInstanceID, ScriptingManager* manager);
bool CheckMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, int32_t scriptInstanceID,
    ScriptingManager* manager);
bool CheckMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c,
    int32_t scriptInstanceID, ScriptingManager* manager);
bool CheckMethodParameters(ScriptingMethodPtr method, ScriptingClassPtr klass, ScriptingClassPtr a, ScriptingClassPtr b, ScriptingClassPtr c,
    ScriptingClassPtr d, int32_t scriptInstanceID, ScriptingManager* manager);

// True when the method returns the class library's IEnumerator.
bool IsCoroutineMethod(ScriptingMethodPtr method);

// Called with every newly built cache, in registration order.
typedef CallbackArray<MonoScriptCache*> ScriptCacheCreatedCallbackList;
ScriptCacheCreatedCallbackList& GetScriptCacheCreatedCallbacks();
