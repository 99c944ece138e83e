#include "Runtime/BaseClasses/ManagerContext.h"

#include <atomic>
#include <cstdlib>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "serialize/PersistentManager.h"

namespace ManagerContextDetail
{
const char* const kManagerClassNames[kManagerCount] = {
    "PlayerSettings",
    "InputManager",
    "TagManager",
    "AudioManager",
    "ScriptMapper",
    "MonoManager",
    "GraphicsSettings",
    "TimeManager",
    "DelayedCallManager",
    "PhysicsManager",
    "BuildSettings",
    "QualitySettings",
    "ResourceManager",
    "NavMeshProjectSettings",
    "Physics2DSettings",
    "ClusterInputManager",
    "RuntimeInitializeOnLoadManager",
    "KelvoConnectSettings",
    "StreamingManager",
    "VFXManager",
    "OcclusionCullingSettings",
    "RenderSettings",
    "LightmapSettings",
    "NavMeshSettings",
};

// Readers on other threads see whole pointers.
constinit std::atomic<Object*> g_Managers[kManagerCount] = {};
constinit std::atomic<const RTTI*> g_ExpectedTypes[kManagerCount] = {};

constinit std::atomic<PreloadDataAssetListFunction> g_PreloadAssetList{nullptr};
constinit std::atomic<PlayerStartupFailureFunction> g_StartupFailure{nullptr};

constexpr int32_t kEarlyManagerSlots[] = {
    kManagerPlayerSettings,
    kManagerInputManager,
    kManagerBuildSettings,
    kManagerGraphicsSettings,
    kManagerQualitySettings,
    kManagerRuntimeInitializeOnLoadManager,
};

bool IsSlot(int32_t slot)
{
    return slot >= 0 && slot < kManagerCount;
}

// The object with local id slot + 1 of the file, when it is of the slot's class.
void LoadManagerSlot(const char* path, int32_t slot)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    const int32_t instanceID = manager != nullptr ? manager->GetInstanceIDForPathAndLocalID(path, slot + 1) : 0;
    Object* object = PPtr<Object>::Deref(instanceID);
    if (object != nullptr && !object->Is<Object>())
        object = nullptr;
    // Typed accessors cast the slot's pointer to the slot's class: an object of another
    // class from a damaged file must not get there.
    const RTTI* expected = g_ExpectedTypes[slot].load(std::memory_order_acquire);
    if (object != nullptr && expected != nullptr && !object->IsDerivedFrom(*expected))
    {
        ErrorStringMsg("The manager file %s holds an object of class %s where a %s belongs (internal index #%i); it is not used.", path,
            object->GetClassName(), expected->className, slot);
        object = nullptr;
    }
    g_Managers[slot].store(object, std::memory_order_release);
}

// std::exit runs the static destructors; the job system's exit handler stops and joins
// its workers before them, so none is left reading what they free.
void DefaultStartupFailure(const char*)
{
    std::exit(1);
}

void StopPlayer(const char* error)
{
    PlayerStartupFailureFunction function = g_StartupFailure.load(std::memory_order_acquire);
    if (function == nullptr)
        function = &DefaultStartupFailure;
    function(error);
}
}

Object* GetManagerFromContext(int32_t slot)
{
    if (!ManagerContextDetail::IsSlot(slot))
        return nullptr;
    return ManagerContextDetail::g_Managers[slot].load(std::memory_order_acquire);
}

Object* GetManagerFromContext2(int32_t slot)
{
    return GetManagerFromContext(slot);
}

bool IsManagerPresent(int32_t slot)
{
    return GetManagerFromContext(slot) != nullptr;
}

void StoreManagerInContext(int32_t slot, Object* manager)
{
    if (!ManagerContextDetail::IsSlot(slot))
    {
        ErrorStringMsg("There is no manager slot %d.", slot);
        return;
    }
    ManagerContextDetail::g_Managers[slot].store(manager, std::memory_order_release);
}

void RemoveManagerFromContext(const Object* manager)
{
    if (manager == nullptr)
        return;
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
    {
        Object* expected = const_cast<Object*>(manager);
        ManagerContextDetail::g_Managers[slot].compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
}

const char* GetManagerClassName(int32_t slot)
{
    return ManagerContextDetail::IsSlot(slot) ? ManagerContextDetail::kManagerClassNames[slot] : "";
}

const RTTI* GetManagerExpectedType(int32_t slot)
{
    if (!ManagerContextDetail::IsSlot(slot))
        return nullptr;
    return ManagerContextDetail::g_ExpectedTypes[slot].load(std::memory_order_acquire);
}

void InitializeManagerTypes()
{
    using namespace ManagerContextDetail;
    RuntimeTypeRegistry* registry = GetRuntimeTypeRegistryPtr();
    if (registry == nullptr)
    {
        ErrorString("The manager types cannot be looked up before the runtime type registry exists.");
        return;
    }
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
        g_ExpectedTypes[slot].store(registry->FindTypeByName(kManagerClassNames[slot], false), std::memory_order_release);
}

void CleanupManagerContext()
{
    using namespace ManagerContextDetail;
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
    {
        g_Managers[slot].store(nullptr, std::memory_order_release);
        g_ExpectedTypes[slot].store(nullptr, std::memory_order_release);
    }
}

core::string LoadGlobalManagersEarly(const char* path)
{
    using namespace ManagerContextDetail;
    for (int32_t slot : kEarlyManagerSlots)
    {
        LoadManagerSlot(path, slot);
        const RTTI* expected = g_ExpectedTypes[slot].load(std::memory_order_acquire);
        Object* loaded = g_Managers[slot].load(std::memory_order_acquire);
        if (loaded == nullptr || expected == nullptr || !loaded->IsDerivedFrom(*expected))
        {
            return Format("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.",
                kManagerClassNames[slot], slot);
        }
    }
    return core::string();
}

core::string LoadGlobalManagersAndPreloadData(const char* path, const char* assetsPath, uint32_t slotMask)
{
    using namespace ManagerContextDetail;
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        if (((slotMask >> slot) & 1u) == 0 || g_ExpectedTypes[slot].load(std::memory_order_acquire) == nullptr)
            continue;
        LoadManagerSlot(path, slot);
    }

    PersistentManager* manager = GetPersistentManagerPtr();
    const int32_t preloadID = manager != nullptr ? manager->GetInstanceIDForPathAndLocalID(assetsPath, 1) : 0;
    Object* preloadData = PPtr<Object>::Deref(preloadID);
    if (preloadData == nullptr || !preloadData->IsDerivedFrom(GetEngineClassType(kClassIDPreloadData)))
        return core::string("PreloadData is missing. It should always be there.");

    dynamic_array<int32_t> assets(kMemTempAlloc);
    if (PreloadDataAssetListFunction list = g_PreloadAssetList.load(std::memory_order_acquire))
        list(*preloadData, assets);
    if (!assets.empty())
        manager->LoadObjectsAndIntegrate(assets.data(), assets.size());

    if (manager->LoadFileCompletelyAndAwake(assetsPath) != LoadFileCompletelyResult::kLoaded)
        return core::string("PlayerInitEngineGraphics: Loading game manager assets failed");
    return core::string();
}

PreloadDataAssetListFunction SetPreloadDataAssetListFunction(PreloadDataAssetListFunction function)
{
    return ManagerContextDetail::g_PreloadAssetList.exchange(function, std::memory_order_acq_rel);
}

PlayerStartupFailureFunction SetPlayerStartupFailureFunction(PlayerStartupFailureFunction function)
{
    return ManagerContextDetail::g_StartupFailure.exchange(function, std::memory_order_acq_rel);
}

bool PlayerLoadGlobalManagersEarly(const char* path)
{
    const core::string error = LoadGlobalManagersEarly(path);
    if (error.empty())
        return true;
    PrintfConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
    ManagerContextDetail::StopPlayer(error.c_str());
    return false;
}

bool PlayerLoadGlobalManagersAndPreloadData(const char* path, const char* assetsPath)
{
    const core::string error = LoadGlobalManagersAndPreloadData(path, assetsPath, kAllGlobalManagersMask);
    if (error.empty())
        return true;
    PrintfConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
    ManagerContextDetail::StopPlayer(error.c_str());
    return false;
}

Object* SelectOrCreateLevelManager(int32_t slot, Object* const* sceneObjects, size_t count)
{
    if (slot < kGlobalManagerCount || slot >= kManagerCount)
    {
        ErrorStringMsg("Manager slot %d does not belong to a scene.", slot);
        return nullptr;
    }
    const RTTI* expected = GetManagerExpectedType(slot);
    if (expected == nullptr)
        return nullptr;
    Object* chosen = nullptr;
    bool reported = false;
    for (size_t i = 0; i < count; ++i)
    {
        Object* object = sceneObjects[i];
        if (object == nullptr || !object->IsDerivedFrom(*expected))
            continue;
        if (chosen == nullptr)
            chosen = object;
        else if (!reported)
        {
            ErrorStringMsg("Multiple managers are loaded of type: %s", expected->className);
            reported = true;
        }
    }
    if (chosen != nullptr)
        return chosen;

    Object* created = Object::CreateFromType(&Object::GetTypeStatic(), expected, 0, kMemBaseObject, kCreationModeDefault);
    if (created == nullptr)
    {
        ErrorStringMsg("The scene manager %s could not be created: its class cannot be produced.", expected->className);
        return nullptr;
    }
    created->ResetToDefaults();
    created->OnAfterLoad(kAfterLoadInactiveComponent);
    created->SetName(expected->className);
    return created;
}
