#include "scriptapi/core/Resources.h"

#include "Platform/ScriptRuntime/Reflection.h"

namespace KelvoEngine
{
managed::Ref<KelvoEngine::Object> Resources::Load(const managed::Ref<System::String>& path)
{
    return Load(path, managed::TypeOf<KelvoEngine::Object>());
}

managed::Ref<KelvoEngine::Object> Resources::Load(const managed::Ref<System::String>& path, const managed::Ref<System::Type>& systemTypeInstance)
{
    return KELVO_ICALL(managed::Ref<KelvoEngine::Object>(System::String*, System::Type*), "KelvoEngine.Resources::Load(System.String,System.Type)")(
        path.Get(), systemTypeInstance.Get());
}

managed::Ref<Resources::ObjectArray> Resources::LoadAll(const managed::Ref<System::String>& path, const managed::Ref<System::Type>& systemTypeInstance)
{
    return KELVO_ICALL(managed::Ref<ObjectArray>(System::String*, System::Type*), "KelvoEngine.Resources::LoadAll(System.String,System.Type)")(
        path.Get(), systemTypeInstance.Get());
}

managed::Ref<Resources::ObjectArray> Resources::LoadAll(const managed::Ref<System::String>& path)
{
    return LoadAll(path, managed::TypeOf<KelvoEngine::Object>());
}

managed::Ref<KelvoEngine::Object> Resources::GetBuiltinResource(const managed::Ref<System::Type>& type, const managed::Ref<System::String>& path)
{
    return KELVO_ICALL(managed::Ref<KelvoEngine::Object>(System::Type*, System::String*),
        "KelvoEngine.Resources::GetBuiltinResource(System.Type,System.String)")(type.Get(), path.Get());
}

managed::Ref<Resources::ObjectArray> Resources::FindObjectsOfTypeAll(const managed::Ref<System::Type>& type)
{
    return KELVO_ICALL(managed::Ref<ObjectArray>(System::Type*), "KelvoEngine.Resources::FindObjectsOfTypeAll(System.Type)")(type.Get());
}

managed::Ref<AsyncOperation> Resources::UnloadUnusedAssets()
{
    return KELVO_ICALL(managed::Ref<AsyncOperation>(), "KelvoEngine.Resources::UnloadUnusedAssets()")();
}
}

KELVO_REFLECT(KelvoEngine::ResourceRequest)
{
    KELVO_FIELD(m_Type);
}
KELVO_REFLECT(KelvoEngine::Resources) {}
