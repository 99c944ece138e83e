#pragma once
// The built-in resource manager: the table that names the objects of the engine's own
// resource file ("Library/kelvo default resources", which the player maps to its data
// folder): per object its name, class, local identifier in the file, instance id and a
// flag. Rendering, text, GUI and the primitives fetch their defaults here; the objects load
// through the persistent manager on first request.
//
// After registration the table is sorted by name (bytes), then by persistent class id, an
// entry without class first. Before registration only "Soft.psd" and
// "Default-Material.mat" may be asked for. One process-wide manager (label Resource),
// main thread.

#include <cstddef>
#include <cstdint>
#include "Runtime/Scripting/ScriptingObjectPtr.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
struct RTTI;

class BuiltinResourceManager
{
public:
    static constexpr const char* kResourceFilePath = "Library/kelvo default resources";

    struct Resource
    {
        const char* name; // static text
        const RTTI* type; // null: any class
        int64_t localIdentifier;
        int32_t instanceID;
        int32_t flag;
    };

    BuiltinResourceManager();
    ~BuiltinResourceManager();
    BuiltinResourceManager(const BuiltinResourceManager&) = delete;
    BuiltinResourceManager& operator=(const BuiltinResourceManager&) = delete;

    // Sets the file path and marks the table registered, registers the engine's 62 rows
    // (each id asked of the persistent manager) and sorts the table.
    void RegisterBuiltinResources();
    // One row; its id is the persistent manager's for (file path, identifier).
    void RegisterResource(int64_t localIdentifier, const char* name, const RTTI* type, int32_t flag);

    // The object of (class, name), loaded when needed; null when it cannot be had: silently
    // before registration for any name but "Soft.psd" and "Default-Material.mat", otherwise
    // logging "The resource <name> could not be loaded from the resource file!".
    Object* GetResource(const RTTI& type, const char* name);
    // The entry's instance id, 0 when none: same name, and the same class or none.
    int32_t Find(const RTTI& type, const char* name) const;
    // Destroys the entry's object when it is in memory, keeping it persistent and the entry.
    void UnloadResource(const RTTI& type, const char* name);
    // Destroys every entry's object that is in memory and empties the table.
    void DestroyAll();

    bool IsRegistered() const { return m_Registered; }
    const dynamic_array<Resource>& GetResources() const { return m_Resources; }
    const core::string& GetResourceFilePath() const { return m_ResourcePath; }

private:
    void SortResources();
    const Resource* FindEntry(const RTTI& type, const char* name) const;

    dynamic_array<Resource> m_Resources;
    core::string m_ResourcePath;
    int32_t m_RequiredFlags; // 63 once registered; read by the resource loaders
    bool m_Registered;
};

// The process-wide manager (null outside the engine's start-up to shutdown window).
BuiltinResourceManager& GetBuiltinResourceManager();
// Registers the table and marks the built-in resources initialised (graphics start-up).
void InitBuiltinResources();
bool AreBuiltinResourcesInitialized();

// The application's contents folder joined with "Data", computed on first use and kept
// until exit.
const core::string& GetPlayerDataFolder();

// The body of the script API's built-in resource lookup: raises an argument exception
// "Invalid path" for an empty path; otherwise asks for the native class nearest to the
// script type (the script class "ScriptableObject" stands for MonoBehaviour) and answers
// the object's script wrapper when it is an instance of that script type, else null.
ScriptingObjectPtr GetScriptingBuiltinResource(const ScriptingObjectPtr& systemType, const core::string& path);
