#include "Runtime/Misc/BuiltinResourceManager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "serialize/PersistentManager.h"

namespace BuiltinResourceDetail
{
struct Row
{
    int64_t localIdentifier;
    const char* name;
    int32_t classID;
    int32_t flag;
};

// The engine's resource file, in registration order.
const Row kRows[] = {
    {17, "Internal-ErrorShader.shader", kClassIDShader, 0},
    {68, "Internal-Clear.shader", kClassIDShader, 0},
    {69, "Internal-Colored.shader", kClassIDShader, 0},
    {300, "Internal-Skinning.compute", kClassIDComputeShader, 0},
    {301, "Internal-BlendShape.compute", kClassIDComputeShader, 0},
    {10001, "Soft.psd", kClassIDTexture2D, 0},
    {10100, "Arial.ttf", kClassIDMaterial, 0},
    {10101, "Font.shader", kClassIDShader, 1},
    {10102, "Arial.ttf", kClassIDFont, 1},
    {10103, "Arial.ttf", kClassIDTexture2D, 0},
    {10202, "Cube.fbx", kClassIDMesh, 1},
    {10206, "New-Cylinder.fbx", kClassIDMesh, 1},
    {10207, "New-Sphere.fbx", kClassIDMesh, 1},
    {10208, "New-Capsule.fbx", kClassIDMesh, 1},
    {10209, "New-Plane.fbx", kClassIDMesh, 1},
    {10210, "Quad.fbx", kClassIDMesh, 1},
    {10211, "icosphere.fbx", kClassIDMesh, 0},
    {10212, "icosahedron.fbx", kClassIDMesh, 0},
    {10213, "pyramid.fbx", kClassIDMesh, 0},
    {10200, "Sphere.fbx", kClassIDMesh, 0},
    {10203, "Cylinder.fbx", kClassIDMesh, 0},
    {10204, "Plane.fbx", kClassIDMesh, 0},
    {10205, "Capsule.fbx", kClassIDMesh, 0},
    {10401, "EscToExit_back.png", kClassIDTexture2D, 0},
    {10402, "EscToExit_text.png", kClassIDTexture2D, 0},
    {10411, "WarningSign.psd", kClassIDTexture2D, 0},
    {10403, "KelvoSplash-cube.png", kClassIDTexture2D, 0},
    {10404, "KelvoSplash-cube.png", kClassIDSprite, 0},
    {11000, "GameSkin/GameSkin.guiskin", kClassIDMonoBehaviour, 0},
    {11001, "GameSkin/box.png", kClassIDTexture2D, 0},
    {11002, "GameSkin/button active.png", kClassIDTexture2D, 0},
    {11003, "GameSkin/button hover.png", kClassIDTexture2D, 0},
    {11004, "GameSkin/button on hover.png", kClassIDTexture2D, 0},
    {11005, "GameSkin/button on.png", kClassIDTexture2D, 0},
    {11006, "GameSkin/button.png", kClassIDTexture2D, 0},
    {11007, "GameSkin/horizontal scrollbar thumb.png", kClassIDTexture2D, 0},
    {11008, "GameSkin/horizontal scrollbar.png", kClassIDTexture2D, 0},
    {11009, "GameSkin/horizontalslider.png", kClassIDTexture2D, 0},
    {11010, "GameSkin/slider thumb active.png", kClassIDTexture2D, 0},
    {11011, "GameSkin/slider thumb.png", kClassIDTexture2D, 0},
    {11012, "GameSkin/slidert humb hover.png", kClassIDTexture2D, 0},
    {11013, "GameSkin/toggle active.png", kClassIDTexture2D, 0},
    {11014, "GameSkin/toggle hover.png", kClassIDTexture2D, 0},
    {11015, "GameSkin/toggle on hover.png", kClassIDTexture2D, 0},
    {11016, "GameSkin/toggle on.png", kClassIDTexture2D, 0},
    {11017, "GameSkin/toggle on active.png", kClassIDTexture2D, 0},
    {11018, "GameSkin/toggle.png", kClassIDTexture2D, 0},
    {11019, "GameSkin/vertical scrollbar thumb.png", kClassIDTexture2D, 0},
    {11020, "GameSkin/vertical scrollbar.png", kClassIDTexture2D, 0},
    {11021, "GameSkin/verticalslider.png", kClassIDTexture2D, 0},
    {11022, "GameSkin/window on.png", kClassIDTexture2D, 0},
    {11023, "GameSkin/window.png", kClassIDTexture2D, 0},
    {11024, "GameSkin/textfield.png", kClassIDTexture2D, 0},
    {11025, "GameSkin/textfield on.png", kClassIDTexture2D, 0},
    {11026, "GameSkin/textfield hover.png", kClassIDTexture2D, 0},
    {11994, "TemplateAsset", kClassIDMonoScript, 0},
    {11996, "VisualTreeAsset", kClassIDMonoScript, 0},
    {11997, "StyleSheet", kClassIDMonoScript, 0},
    {12001, "GUISkin", kClassIDMonoScript, 0},
    {15000, "VR/KelvoSplash-HolographicTrackingLoss.png", kClassIDTexture2D, 0},
    {13312, "Tile", kClassIDMonoScript, 0},
    {13313, "TileBase", kClassIDMonoScript, 0},
};
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 62, "the engine's resource file names 62 objects");

constexpr int32_t kRequiredFlagsWhenRegistered = 63;

int32_t ClassIDOf(const BuiltinResourceManager::Resource& r)
{
    return r.type != nullptr ? r.type->persistentClassID : -1;
}

// By name, then class id, an entry without class first (its id -1 sorts lowest).
bool ResourceLess(const BuiltinResourceManager::Resource& a, const BuiltinResourceManager::Resource& b)
{
    const int c = std::strcmp(a.name, b.name);
    if (c != 0)
        return c < 0;
    return ClassIDOf(a) < ClassIDOf(b);
}

// The native class of a script class or of its nearest base that has one.
const RTTI* NearestNativeType(ScriptingClassPtr klass)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    for (; klass != nullptr; klass = ScriptingRuntime::ClassGetParent(klass))
    {
        if (std::strcmp(ScriptingRuntime::ClassGetName(klass), "ScriptableObject") == 0 &&
            std::strcmp(ScriptingRuntime::ClassGetNamespace(klass), "KelvoEngine") == 0)
            return &GetEngineClassType(kClassIDMonoBehaviour);
        if (const RTTI* native = manager != nullptr ? manager->FindNativeTypeForClass(klass) : nullptr)
            return native;
    }
    return nullptr;
}

RuntimeStatic<BuiltinResourceManager> g_BuiltinResourceManager(kMemResource, "Managers", "BuiltinResourceManager");
std::atomic<bool> g_Initialized{false};
}

BuiltinResourceManager::BuiltinResourceManager()
    : m_Resources(kMemResource), m_ResourcePath(kMemString), m_RequiredFlags(0), m_Registered(false)
{
}

BuiltinResourceManager::~BuiltinResourceManager()
{
    if (this == BuiltinResourceDetail::g_BuiltinResourceManager.Get())
        BuiltinResourceDetail::g_Initialized.store(false, std::memory_order_release);
}

void BuiltinResourceManager::RegisterBuiltinResources()
{
    m_ResourcePath = kResourceFilePath;
    m_RequiredFlags = BuiltinResourceDetail::kRequiredFlagsWhenRegistered;
    m_Registered = true;
    for (const BuiltinResourceDetail::Row& row : BuiltinResourceDetail::kRows)
        RegisterResource(row.localIdentifier, row.name, &GetEngineClassType(row.classID), row.flag);
    SortResources();
}

void BuiltinResourceManager::RegisterResource(int64_t localIdentifier, const char* name, const RTTI* type, int32_t flag)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    const int32_t id = manager != nullptr ? manager->GetInstanceIDForPathAndLocalID(m_ResourcePath.c_str(), localIdentifier) : 0;
    m_Resources.push_back(Resource{name, type, localIdentifier, id, flag});
}

void BuiltinResourceManager::SortResources()
{
    std::sort(m_Resources.begin(), m_Resources.end(), &BuiltinResourceDetail::ResourceLess);
}

const BuiltinResourceManager::Resource* BuiltinResourceManager::FindEntry(const RTTI& type, const char* name) const
{
    const Resource key{name, &type, 0, 0, 0};
    const Resource* it = std::lower_bound(m_Resources.begin(), m_Resources.end(), key,
        [](const Resource& a, const Resource& b) { return std::strcmp(a.name, b.name) < 0; });
    for (; it != m_Resources.end() && std::strcmp(it->name, name) == 0; ++it)
    {
        if (it->type == nullptr || it->type->persistentClassID == type.persistentClassID)
            return it;
    }
    return nullptr;
}

int32_t BuiltinResourceManager::Find(const RTTI& type, const char* name) const
{
    const Resource* entry = FindEntry(type, name);
    return entry != nullptr ? entry->instanceID : 0;
}

Object* BuiltinResourceManager::GetResource(const RTTI& type, const char* name)
{
    if (!m_Registered && std::strcmp(name, "Soft.psd") != 0 && std::strcmp(name, "Default-Material.mat") != 0)
        return nullptr;
    Object* object = PPtr<Object>::Deref(Find(type, name));
    if (object != nullptr && object->GetType().IsDerivedFrom(type))
        return object;
    DebugStringToFileFormat(__LINE__, kLogModeErrorFatal, 0, "The resource %s could not be loaded from the resource file!", name);
    return nullptr;
}

void BuiltinResourceManager::UnloadResource(const RTTI& type, const char* name)
{
    const Resource* entry = FindEntry(type, name);
    if (entry != nullptr && Object::IDToPointer(entry->instanceID) != nullptr)
        Object::DestroyByInstanceID(entry->instanceID, false);
}

void BuiltinResourceManager::DestroyAll()
{
    for (const Resource& entry : m_Resources)
    {
        if (Object::IDToPointer(entry.instanceID) != nullptr)
            Object::DestroyByInstanceID(entry.instanceID, false);
    }
    m_Resources.clear();
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    return *BuiltinResourceDetail::g_BuiltinResourceManager.Get();
}

void InitBuiltinResources()
{
    GetBuiltinResourceManager().RegisterBuiltinResources();
    BuiltinResourceDetail::g_Initialized.store(true, std::memory_order_release);
}

bool AreBuiltinResourcesInitialized()
{
    return BuiltinResourceDetail::g_Initialized.load(std::memory_order_acquire);
}

ScriptingObjectPtr GetScriptingBuiltinResource(const ScriptingObjectPtr& systemType, const core::string& path)
{
    if (path.empty())
        Scripting::RaiseArgumentException("Invalid path");
    ScriptingClassPtr requested = ScriptingRuntime::TypeObjectGetClass(systemType);
    const RTTI* native = BuiltinResourceDetail::NearestNativeType(requested);
    if (native == nullptr)
        return ScriptingObjectPtr();
    Object* object = GetBuiltinResourceManager().GetResource(*native, path.c_str());
    if (object == nullptr)
        return ScriptingObjectPtr();
    ScriptingObjectPtr wrapper = Scripting::GetOrCreateScriptingWrapper(object);
    if (wrapper == nullptr)
        return ScriptingObjectPtr();
    ScriptingClassPtr actual = ScriptingRuntime::ObjectGetClass(wrapper);
    if (actual != requested && !ScriptingRuntime::ClassIsSubclassOf(actual, requested, false))
        return ScriptingObjectPtr();
    return wrapper;
}

const core::string& GetPlayerDataFolder()
{
    // Kept for the whole process: readers may ask during shutdown.
    static const core::string s_Folder = [] {
        FileSystem* files = GetFileSystem();
        const core::string contents = files != nullptr ? files->GetApplicationContentsPath() : core::string();
        return AppendPathName(contents, core::string("Data"));
    }();
    return s_Folder;
}
