#include "Runtime/Mono/ScriptingComponentQueries.h"

#include <vector>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Class.h"
#include "Platform/ScriptRuntime/Type.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace ScriptingComponentQueries
{
enum class QueryKind
{
    Native,
    ScriptClass,
    Interface,
};

class Matcher
{
public:
    explicit Matcher(ScriptingClassPtr klass) : m_Class(klass)
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        m_NativeType = manager != nullptr ? manager->FindNativeTypeForClass(klass) : nullptr;
        m_Kind = m_NativeType != nullptr ? QueryKind::Native : klass->IsInterface() ? QueryKind::Interface : QueryKind::ScriptClass;
    }

    bool Matches(Kelvo::Component& component) const
    {
        switch (m_Kind)
        {
            case QueryKind::Native:
                return component.GetType().IsDerivedFrom(*m_NativeType);
            case QueryKind::ScriptClass:
            {
                MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(&component);
                ScriptingClassPtr own = behaviour != nullptr ? behaviour->GetClass() : nullptr;
                return own != nullptr && (own == m_Class || own->IsSubclassOf(m_Class, false));
            }
            case QueryKind::Interface:
            {
                ScriptingClassPtr own = ScriptClassOf(component);
                return own != nullptr && (own == m_Class || own->IsSubclassOf(m_Class, true));
            }
        }
        return false;
    }

private:
    static ScriptingClassPtr ScriptClassOf(Kelvo::Component& component)
    {
        if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(&component))
            return behaviour->GetClass();
        ScriptingManager* manager = GetScriptingManagerPtr();
        return manager != nullptr ? manager->GetClassForNativeType(component.GetType().runtimeTypeIndex) : nullptr;
    }

    ScriptingClassPtr m_Class;
    const RTTI* m_NativeType = nullptr;
    QueryKind m_Kind;
};

class Walk
{
public:
    Walk(const Scripting::ComponentQuery& query, const Matcher& matcher, ScriptingExceptionPtr& exception)
        : m_Query(query), m_Matcher(matcher), m_Exception(exception), m_Found(kMemTempAlloc)
    {
    }

    void Run()
    {
        GameObject& start = *m_Query.gameObject;
        if (!m_Query.recursive)
            Search(start);
        else if (m_Query.reverse == 1)
            SearchParents(start);
        else if (m_Query.reverse == 0)
        {
            Search(start);
            if (!Done())
                SearchChildren(start);
        }
    }

    dynamic_array<Kelvo::Component*>& Found() { return m_Found; }

private:
    bool Done() const { return m_Stopped || (m_Query.single && !m_Found.empty()); }

    void Search(GameObject& gameObject)
    {
        for (size_t i = 0; i < gameObject.GetComponentCount() && !Done(); ++i)
        {
            Kelvo::Component* component = gameObject.ComponentAt(i);
            if (component != nullptr && m_Matcher.Matches(*component))
            {
                if (m_Found.capacity() == 0)
                    m_Found.reserve(10);
                m_Found.push_back(component);
            }
        }
    }

    void SearchParents(GameObject& start)
    {
        for (GameObject* current = &start; current != nullptr && !Done();)
        {
            if (m_Query.includeInactive || current->IsActive())
                Search(*current);
            Transform* transform = dynamic_cast<Transform*>(current->GetTransformComponent());
            Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
            current = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
        }
    }

    void SearchChildren(GameObject& gameObject)
    {
        Transform* transform = dynamic_cast<Transform*>(gameObject.GetTransformComponent());
        if (transform == nullptr)
            return;
        for (size_t i = 0; i < transform->GetChildCount() && !Done(); ++i)
        {
            Transform* child = transform->GetChild(i);
            GameObject* childObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
            if (childObject == nullptr)
            {
                m_Exception = Scripting::CreateInvalidOperationException(
                    "Accessing game object transform hiearchy before loading of scene has completed. This is not allowed.");
                // A single search ends here; a collecting one skips only this branch.
                m_Stopped = m_Query.single;
                continue;
            }
            if (!m_Query.includeInactive && !childObject->IsSelfActive())
                continue;
            Search(*childObject);
            if (!Done())
                SearchChildren(*childObject);
        }
    }

    const Scripting::ComponentQuery& m_Query;
    const Matcher& m_Matcher;
    ScriptingExceptionPtr& m_Exception;
    dynamic_array<Kelvo::Component*> m_Found;
    bool m_Stopped = false;
};

ScriptingObjectPtr WrapperOf(Kelvo::Component* component)
{
    return component != nullptr ? Scripting::GetOrCreateScriptingWrapper(component) : ScriptingObjectPtr();
}

ScriptingObjectPtr FillList(System::Object* list, ScriptingClassPtr elementClass, const dynamic_array<Kelvo::Component*>& found)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.reserve(found.size());
    for (Kelvo::Component* component : found)
        objects.push_back(component);
    Scripting::FillListWithWrappers(list, elementClass, objects.data(), objects.size());
    return ScriptingObjectPtr();
}
}

namespace Scripting
{
ScriptingObjectPtr QueryComponents(const ComponentQuery& query, ScriptingExceptionPtr& exception)
{
    using namespace ScriptingComponentQueries;
    if (query.type == nullptr)
    {
        exception = CreateArgumentException("Type cannot be null.");
        return ScriptingObjectPtr();
    }
    ScriptingClassPtr klass = static_cast<System::Type*>(query.type)->GetRuntimeClass();
    Matcher matcher(klass);
    Walk walk(query, matcher, exception);
    walk.Run();
    dynamic_array<Kelvo::Component*>& found = walk.Found();
    if (query.single)
        return WrapperOf(found.empty() ? nullptr : found[0]);
    ScriptingClassPtr elementClass = query.typedArray ? klass : RequireCoreModuleElementClass("Component");
    if (query.resultList != nullptr)
        return FillList(query.resultList, elementClass, found);
    ScriptingArrayPtr result = NewArray(elementClass, sizeof(void*), static_cast<int32_t>(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        SetArrayElementPtr(result, static_cast<int32_t>(i), WrapperOf(found[i]));
    return result;
}

ScriptingObjectPtr QueryComponentsOrRaise(const ComponentQuery& query)
{
    ScriptingExceptionPtr exception;
    ScriptingObjectPtr result = QueryComponents(query, exception);
    if (!exception.IsNull())
    {
        result = ScriptingObjectPtr();
        RaiseManagedException(exception);
    }
    return result;
}

ScriptingObjectPtr GetComponentFastPath(GameObject& gameObject, System::Object* type)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingClassPtr klass = type != nullptr ? static_cast<System::Type*>(type)->GetRuntimeClass() : nullptr;
    const RTTI* nativeType = klass != nullptr && manager != nullptr ? manager->FindNativeTypeForClass(klass) : nullptr;
    if (nativeType != nullptr)
        return ScriptingComponentQueries::WrapperOf(gameObject.QueryComponentByType(*nativeType));
    ComponentQuery query;
    query.gameObject = &gameObject;
    query.type = type;
    query.single = true;
    query.includeInactive = true;
    query.typedArray = true;
    return QueryComponentsOrRaise(query);
}
}

namespace ScriptingComponentQueries
{
const managed::Class* AsClass(const void* scriptClass)
{
    return static_cast<const managed::Class*>(scriptClass);
}

ScriptingClassPtr AsMutableClass(const void* scriptClass)
{
    return const_cast<ScriptingClassPtr>(AsClass(scriptClass));
}

// The script side knows script classes by managed class; the game-object utilities see them
// as opaque identities. Script assets come from the script list of the MonoManager, class
// attributes from the managed attribute manager; without either, nothing is known.
class ScriptComponentRules final : public ComponentScriptRules
{
public:
    bool GetIdentity(const Kelvo::Component& component, ScriptComponentIdentity& identity) const override
    {
        const MonoBehaviour* behaviour = dynamic_cast<const MonoBehaviour*>(&component);
        if (behaviour == nullptr)
            return false;
        ScriptingClassPtr klass = behaviour->GetClass();
        identity = ScriptComponentIdentity{klass, klass != nullptr ? klass->GetName() : nullptr};
        return true;
    }
    // A script of any other kind than a component script cannot be added (it needs to
    // derive from MonoBehaviour); the unusable kinds keep their own states.
    bool FindScript(const void* scriptClass, int32_t& state, core::string& scriptName) const override
    {
        MonoManager* monoManager = GetMonoManagerPtr();
        MonoScript* script = monoManager != nullptr && scriptClass != nullptr ? monoManager->FindScriptForClass(AsMutableClass(scriptClass)) : nullptr;
        if (script == nullptr)
            return false;
        const MonoScriptCache* cache = script->GetScriptCache();
        const int32_t kind = cache != nullptr ? cache->scriptKind : kScriptMissing;
        state = kind == kComponentScript ? 0 : kind > kComponentScript ? kScriptNotDerived : kind;
        scriptName = script->GetScriptClassName();
        return true;
    }
    const void* FindScriptClassByName(const char* nameSpace, const char* className) const override
    {
        MonoManager* monoManager = GetMonoManagerPtr();
        if (monoManager == nullptr || className == nullptr)
            return nullptr;
        core::string name = nameSpace != nullptr && *nameSpace != '\0' ? core::string(nameSpace) + "." + className : core::string(className);
        MonoScript* script = monoManager->FindScriptByName(name.c_str());
        return script != nullptr ? script->GetClass() : nullptr;
    }
    const void* GetClassDisallowingMultipleInclusion(const void* scriptClass) const override
    {
        ManagedAttributeManager* attributes = GetManagedAttributeManager();
        return attributes != nullptr && scriptClass != nullptr ? attributes->GetParentClassDisallowingMultipleInclusion(AsMutableClass(scriptClass))
                                                               : nullptr;
    }
    void GetRequiredScriptTypes(const void* scriptClass, dynamic_array<RequiredScriptType>& out) const override
    {
        ManagedAttributeManager* attributes = GetManagedAttributeManager();
        if (attributes == nullptr || scriptClass == nullptr)
            return;
        std::vector<ScriptingClassPtr> required;
        attributes->GetRequiredComponentClasses(AsMutableClass(scriptClass), required);
        for (ScriptingClassPtr klass : required)
            if (klass != nullptr)
                out.push_back(RequiredScriptType{klass, klass->GetNamespace(), klass->GetName()});
    }
    bool IsSameOrSubclass(const void* scriptClass, const void* baseClass) const override
    {
        if (scriptClass == nullptr || baseClass == nullptr)
            return false;
        return scriptClass == baseClass || AsClass(scriptClass)->IsSubclassOf(AsClass(baseClass), false);
    }
    const void* GetScriptClassOfNativeType(const RTTI& type) const override
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        return manager != nullptr ? manager->GetClassForNativeType(type.runtimeTypeIndex) : nullptr;
    }
    const char* GetScriptClassName(const void* scriptClass) const override
    {
        return scriptClass != nullptr ? AsClass(scriptClass)->GetName() : "";
    }
    core::string GetScriptClassFullName(const void* scriptClass) const override
    {
        return scriptClass != nullptr ? core::string(AsClass(scriptClass)->GetFullName().c_str()) : core::string();
    }
    // Through the class's script asset when there is one, so that the component refers to
    // it as a loaded one does.
    bool BindScript(Kelvo::Component& component, const void* scriptClass) const override
    {
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(&component);
        if (behaviour == nullptr || scriptClass == nullptr)
            return false;
        MonoManager* monoManager = GetMonoManagerPtr();
        if (MonoScript* script = monoManager != nullptr ? monoManager->FindScriptForClass(AsMutableClass(scriptClass)) : nullptr)
            return behaviour->SetScript(script);
        return behaviour->SetScriptClass(AsMutableClass(scriptClass));
    }
};
}

namespace Scripting
{
const ComponentScriptRules& GetScriptComponentRules()
{
    static const ScriptingComponentQueries::ScriptComponentRules s_Rules;
    return s_Rules;
}

const ComponentScriptRules* InstallScriptComponentRules()
{
    return SetComponentScriptRules(&GetScriptComponentRules());
}
}
