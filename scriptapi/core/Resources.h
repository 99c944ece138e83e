#pragma once
// KelvoEngine.Resources: assets the build packs into its resources container, by path; every
// loaded object of a type; the engine's built-in resources; the unloading of unused assets.
// Paths compare ASCII case-insensitively with '/' and '\' alike. A path that matches nothing
// gives null or an empty array, never an exception. Main thread.
//
// KelvoEngine.ResourceRequest: the operation class the engine names for resource loads.

#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Object.h"
#include "scriptapi/core/YieldInstruction.h"

namespace KelvoEngine
{
class ResourceRequest : public AsyncOperation
{
    KELVO_CLASS(ResourceRequest, AsyncOperation)
public:
    managed::Ref<System::Type> m_Type;
};

class Resources : public System::Object
{
    KELVO_CLASS(Resources, System::Object)
public:
    using ObjectArray = managed::Array<managed::Ref<KelvoEngine::Object>>;

    // Load(path, typeof(KelvoEngine.Object)).
    static managed::Ref<KelvoEngine::Object> Load(const managed::Ref<System::String>& path);
    // The first object at the path that is of the type (or, for a game object, its component
    // of the type). ArgumentNullException "systemTypeInstance" for a null type.
    static managed::Ref<KelvoEngine::Object> Load(const managed::Ref<System::String>& path, const managed::Ref<System::Type>& systemTypeInstance);
    // Every object at or below the folder path ("" takes all). ArgumentNullException "path",
    // then "systemTypeInstance".
    static managed::Ref<ObjectArray> LoadAll(const managed::Ref<System::String>& path, const managed::Ref<System::Type>& systemTypeInstance);
    static managed::Ref<ObjectArray> LoadAll(const managed::Ref<System::String>& path);
    // ArgumentNullException "type"; ArgumentException "Invalid path" for an empty path.
    static managed::Ref<KelvoEngine::Object> GetBuiltinResource(const managed::Ref<System::Type>& type, const managed::Ref<System::String>& path);
    // Assets and inactive objects included.
    static managed::Ref<ObjectArray> FindObjectsOfTypeAll(const managed::Ref<System::Type>& type);
    static managed::Ref<AsyncOperation> UnloadUnusedAssets();

    // ---- the typed forms: the single ones cast (InvalidCastException for another class),
    // the array ones copy into an array of T.
    template<class T>
    static managed::Ref<T> Load(const managed::Ref<System::String>& path)
    {
        return managed::Cast<T>(Load(path, managed::TypeOf<T>()));
    }
    template<class T>
    static managed::Ref<managed::Array<managed::Ref<T>>> LoadAll(const managed::Ref<System::String>& path)
    {
        return ConvertObjectArray<T>(LoadAll(path, managed::TypeOf<T>()));
    }
    template<class T>
    static managed::Ref<T> GetBuiltinResource(const managed::Ref<System::String>& path)
    {
        return managed::Cast<T>(GetBuiltinResource(managed::TypeOf<T>(), path));
    }
    template<class T>
    static managed::Ref<managed::Array<managed::Ref<T>>> FindObjectsOfTypeAll()
    {
        return ConvertObjectArray<T>(FindObjectsOfTypeAll(managed::TypeOf<T>()));
    }

private:
    template<class T>
    static managed::Ref<managed::Array<managed::Ref<T>>> ConvertObjectArray(const managed::Ref<ObjectArray>& source)
    {
        if (source.IsNull())
            return managed::Ref<managed::Array<managed::Ref<T>>>();
        const int32_t length = source->get_Length();
        managed::Ref<managed::Array<managed::Ref<T>>> result = managed::NewArray<managed::Ref<T>>(length);
        for (int32_t i = 0; i < length; ++i)
            result[i] = managed::Cast<T>(managed::Ref<KelvoEngine::Object>(source[i]));
        return result;
    }
};
}
