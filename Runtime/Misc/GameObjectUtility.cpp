#include "Runtime/Misc/GameObjectUtility.h"

#include <algorithm>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Word.h"

namespace GameObjectUtilityDetail
{
// The engine's table: created with the other runtime statics, filled on first use.
struct EngineRequirements
{
    explicit EngineRequirements(MemLabelId label) : table(label), built(false) {}
    ComponentRequirements table;
    bool built;
};
RuntimeStatic<EngineRequirements> g_EngineRequirements(kMemBaseObject, "GameObjectUtility", "ComponentRequirements");

constinit ScriptComponentIdentityQuery g_ScriptIdentityQuery = nullptr;

bool QueryScriptIdentity(const Kelvo::Component& component, ScriptComponentIdentity& identity)
{
    identity = ScriptComponentIdentity{nullptr, nullptr};
    return g_ScriptIdentityQuery != nullptr && g_ScriptIdentityQuery(component, identity) && identity.scriptClass != nullptr;
}
}

ComponentRequirements::ComponentRequirements(MemLabelId label)
    : m_Entries(label)
{
}

void ComponentRequirements::AddTable(const RuntimeTypeRegistry& registry, const ComponentRequirementTable& table)
{
    dynamic_array<const RTTI*> derived(kMemTempAlloc);
    for (uint64_t i = 0; i < table.count; ++i)
    {
        const RTTI* type = registry.FindTypeByPersistentClassId(table.pairs[i].classID);
        const RTTI* required = registry.FindTypeByPersistentClassId(table.pairs[i].requiredClassID);
        // Classes this build does not register are skipped.
        if (type == nullptr || required == nullptr || !type->HasRuntimeTypeIndex() || !required->HasRuntimeTypeIndex())
            continue;
        derived.clear();
        registry.FindAllDerivedClasses(*type, derived, false);
        for (const RTTI* target : derived)
        {
            if (Requires(*target, *required))
                continue;
            // After the class's last entry, so that its entries keep their recording order.
            const Entry* position = std::upper_bound(m_Entries.begin(), m_Entries.end(), target->runtimeTypeIndex,
                [](uint32_t index, const Entry& e) { return index < e.typeIndex; });
            m_Entries.insert(position, Entry{target->runtimeTypeIndex, required});
        }
    }
}

void ComponentRequirements::GetRequiredClasses(const RTTI& type, const Entry*& first, const Entry*& last) const
{
    first = std::lower_bound(m_Entries.begin(), m_Entries.end(), type.runtimeTypeIndex,
        [](const Entry& e, uint32_t index) { return e.typeIndex < index; });
    last = first;
    while (last != m_Entries.end() && last->typeIndex == type.runtimeTypeIndex)
        ++last;
}

bool ComponentRequirements::Requires(const RTTI& type, const RTTI& required) const
{
    const Entry* first;
    const Entry* last;
    GetRequiredClasses(type, first, last);
    for (const Entry* e = first; e != last; ++e)
    {
        if (e->required == &required)
            return true;
    }
    return false;
}

const ComponentRequirements* GetComponentRequirements()
{
    using namespace GameObjectUtilityDetail;
    RuntimeTypeRegistry* registry = GetRuntimeTypeRegistryPtr();
    // Built only over numbered classes: before that every pair would be skipped for good.
    if (registry == nullptr || !registry->IsInitialized())
        return nullptr;
    EngineRequirements* requirements = g_EngineRequirements.Get();
    if (requirements == nullptr)
        requirements = g_EngineRequirements.Create();
    if (requirements == nullptr)
        return nullptr;
    if (!requirements->built)
    {
        requirements->built = true;
        ModuleRegistry& modules = GetModuleRegistry();
        EnsureModulesRegistered(modules);
        // The Core table is also among the registry's tables; recording ignores the repeat.
        requirements->table.AddTable(*registry, GetCoreComponentRequirements());
        for (const ComponentRequirementTable* table : modules.requirementTables)
            requirements->table.AddTable(*registry, *table);
    }
    return &requirements->table;
}

ScriptComponentIdentityQuery SetScriptComponentIdentityQuery(ScriptComponentIdentityQuery query)
{
    ScriptComponentIdentityQuery previous = GameObjectUtilityDetail::g_ScriptIdentityQuery;
    GameObjectUtilityDetail::g_ScriptIdentityQuery = query;
    return previous;
}

bool CheckComponentRemoval(const Kelvo::Component& component, const RTTI* replacement, core::string* error,
    const ComponentRequirements& requirements)
{
    using namespace GameObjectUtilityDetail;
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->FindComponentSlot(component) == -1)
        return false;

    const RTTI& removedType = component.GetType();
    if (removedType.persistentClassID == kClassIDTransform)
    {
        if (error != nullptr)
            *error = Format("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call "
                            "'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                gameObject->GetName());
        return false;
    }

    ScriptComponentIdentity removedScript;
    const bool removedIsScript = QueryScriptIdentity(component, removedScript);

    core::string dependents(kMemTempAlloc);
    int32_t sameKind = 0;
    const size_t componentCount = gameObject->GetComponentCount();
    for (size_t i = 0; i < componentCount; ++i)
    {
        const Kelvo::Component* other = gameObject->ComponentAt(i);
        if (other == nullptr)
            continue;
        const RTTI& otherType = other->GetType();
        const ComponentRequirements::Entry* first;
        const ComponentRequirements::Entry* last;
        requirements.GetRequiredClasses(otherType, first, last);
        for (const ComponentRequirements::Entry* e = first; e != last; ++e)
        {
            const RTTI& needed = *e->required;
            if (!removedType.IsDerivedFrom(needed))
                continue;
            if (replacement != nullptr && replacement->IsDerivedFrom(needed))
                continue;
            if (!dependents.empty())
                dependents.append(", ");
            dependents.append(otherType.className);
            break;
        }

        if (&otherType != &removedType)
            continue;
        if (removedIsScript)
        {
            ScriptComponentIdentity otherScript;
            if (QueryScriptIdentity(*other, otherScript) && otherScript.scriptClass == removedScript.scriptClass)
                ++sameKind;
        }
        else
        {
            ++sameKind;
        }
    }

    // A second component of the same kind still satisfies the dependents.
    if (!dependents.empty() && sameKind < 2)
    {
        if (error != nullptr)
        {
            core::string name(kMemTempAlloc);
            if (removedIsScript && removedScript.scriptClassName != nullptr)
            {
                name.assign(removedScript.scriptClassName);
                name.append(" (Script)");
            }
            else
            {
                name.assign(removedType.className);
            }
            *error = Format("Can't remove %s because %s depends on it", name.c_str(), dependents.c_str());
        }
        return false;
    }
    if (error != nullptr)
        error->clear();
    return true;
}

bool CheckComponentRemoval(const Kelvo::Component& component, const RTTI* replacement, core::string* error)
{
    const ComponentRequirements* requirements = GetComponentRequirements();
    if (requirements == nullptr)
    {
        // Without numbered classes there are no requirements to break.
        ComponentRequirements none(kMemTempAlloc);
        return CheckComponentRemoval(component, replacement, error, none);
    }
    return CheckComponentRemoval(component, replacement, error, *requirements);
}

bool CanRemoveComponent(const Kelvo::Component& component, core::string* error)
{
    const RTTI& transform = GetEngineClassType(kClassIDTransform);
    const RTTI* replacement = component.GetType().IsDerivedFrom(transform) ? &transform : nullptr;
    return CheckComponentRemoval(component, replacement, error);
}
