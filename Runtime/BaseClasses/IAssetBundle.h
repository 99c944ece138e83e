#pragma once
// What the core asks of the asset-bundle module (GetIAssetBundle, null while the module is
// not registered): the prefix its archives are mounted under, the bundle that holds a
// scene, and the objects to load together with assets across bundles.

#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/RefCountedString.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
struct RTTI;

class IAssetBundle
{
public:
    virtual ~IAssetBundle() = default;

    // "archive:/".
    virtual const char* GetArchiveMountPrefix() = 0;
    // The loaded bundle holding the scene: its path as stored, the archive path of its data
    // file and of that file's shared assets. False leaves the two file paths unchanged.
    virtual bool FindBundleForScene(const core::string& scene, core::string& scenePath, core::string& sceneFilePath,
        core::string& sharedAssetsPath) = 0;
    // Expands ids (in and out) by the preload slices of the named loaded bundles.
    virtual void CollectPreloadDependencies(const dynamic_array<RefCountedString>& dependencyNames,
        dynamic_array<int32_t>& ids, bool scriptsOnly) = 0;
    virtual void CollectPendingLoadIDs(dynamic_array<int32_t>& out) = 0;
    virtual bool IsAssetBundleType(const RTTI* type) = 0;
    // False unless object is a bundle holding an entry of that name; appends the preload
    // slices of every such entry.
    virtual bool GetPreloadDataForName(Object* object, const core::string& name, dynamic_array<int32_t>& out) = 0;
};
