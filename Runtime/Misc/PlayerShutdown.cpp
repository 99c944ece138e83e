#include "Runtime/Misc/PlayerShutdown.h"

#include <algorithm>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"
#include "serialize/PathNamePersistentManager.h"
#include "serialize/SerializedFile.h"

namespace PlayerShutdownFile
{
bool IsRootGameObject(const GameObject& gameObject)
{
    const Transform* transform = dynamic_kelvo_cast<Transform>(gameObject.GetTransformComponent());
    return transform == nullptr || transform->GetParent() == nullptr;
}

// Scene roots (persistent ones are assets, and go with the remaining objects).
void DestroyRootGameObjects(bool spareSkippedByQueries)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(&GameObject::GetTypeStatic(), ids, true);
    for (int32_t id : ids)
    {
        // A root's destruction takes its subtree: ids found earlier may be gone.
        GameObject* gameObject = dynamic_kelvo_cast<GameObject>(Object::IDToPointer(id));
        if (gameObject == nullptr || gameObject->GetPersistentFlag() || !IsRootGameObject(*gameObject))
            continue;
        if (spareSkippedByQueries && (gameObject->GetHideFlags() & kHideFlagSkippedByObjectQueries) != 0)
            continue;
        DestroyObjectChecked(gameObject);
    }
}

// In script execution order; equal orders keep the order they were found in.
void DisableScriptComponents()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(&MonoBehaviour::GetTypeStatic(), ids, true);
    std::stable_sort(ids.begin(), ids.end(), [](int32_t a, int32_t b) { return GetObjectExecutionOrder(a) < GetObjectExecutionOrder(b); });
    for (int32_t id : ids)
    {
        MonoBehaviour* behaviour = dynamic_kelvo_cast<MonoBehaviour>(Object::IDToPointer(id));
        if (behaviour != nullptr && behaviour->GetEnabled())
            behaviour->SetEnabled(false);
    }
}

bool IsGameManager(const Object& object)
{
    return object.IsDerivedFrom(GameManager::GetTypeStatic());
}

// Every live object the filter accepts; ids are looked up again since one destruction may
// take others with it.
template<class Filter>
void DestroyObjectsWhere(Filter filter)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(&Object::GetTypeStatic(), ids, true);
    for (int32_t id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && filter(*object))
            Object::DestroyAndFree(object);
    }
}

// Slots from the last level manager down to 1; slot 0 goes with the remaining objects.
void DestroyContextManagers()
{
    for (int32_t slot = kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerFromContext(slot);
        StoreManagerInContext(slot, nullptr);
        if (manager != nullptr)
            Object::DestroyAndFree(manager);
    }
}
}

bool PlayerCleanup(bool force)
{
    if (!PlayerBeginQuit(force))
        return false;
    GetGlobalCallbacks().playerCleanup.Invoke();
    ReleasePreloadManager();
    GetPlayerShellServices().SavePreferences();
    GetPlayerShellServices().ShutdownInput();
    CleanupEngine();
    DestroyPersistentManager();
    CleanupAsyncReadManager();
    if (ScriptingRuntime::IsRuntimeStarted())
        CleanupScriptingRuntime();
    DestroyJobSystem();
    ClearFormerClassIdTable();
    UninstallPlayerSeams();
    return true;
}

void CleanupEngine()
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->FinishRendering();
    DestroyAllObjects();
    DestroyManagedAttributeManager();
    GetMessageHandler().Cleanup();
    if (RuntimeTypeRegistry* registry = GetRuntimeTypeRegistryPtr())
        registry->CallCleanupHooks();
    CleanupEngineModules();
    CleanupEngineGraphics();
    StopBatchDeleteThread();
    GetPlayerShellServices().DestroyScreenManager();
    StopJobSystem();
}

void DestroyAllObjects()
{
    using namespace PlayerShutdownFile;
    GetGlobalCallbacks().beforeDestroyAll.Invoke();
    DestroyRootGameObjects(true);
    DestroyRootGameObjects(false);
    DisableScriptComponents();
    {
        Mutex::AutoLock lock(Object::GetObjectLock());
        DestroyObjectsWhere([](const Object& object) {
            return !IsGameManager(object) && (object.GetHideFlags() & kHideFlagSkippedByObjectQueries) == 0;
        });
        GetGlobalCallbacks().afterUnload.Invoke();
        DestroyObjectsWhere([](const Object& object) { return !IsGameManager(object); });
        DestroyContextManagers();
        DestroyObjectsWhere([](const Object&) { return true; });
    }
    GetGlobalCallbacks().afterDestroyAll.Invoke();
}

void CleanupEngineGraphics()
{
    if (!IsEngineGraphicsInitialized())
        return;
    GetBuiltinResourceManager().DestroyAll();
    ClearEngineGraphicsInitialized();
}

void PlayerCleanupRuntime()
{
    if (!IsPlayerRuntimeInitialized())
        return;
    ClearPlayerRuntimeInitialized();
    ExecuteCleanups();
    DestroyFileSystem();
    DestroyPlayerLoops();
}
