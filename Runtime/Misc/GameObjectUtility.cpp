#include "Runtime/Misc/GameObjectUtility.h"

#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/RuntimeStatic.h"
#include "Runtime/Threading/CurrentThread.h"
#include "Runtime/Transform/Transform.h"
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

RuntimeStatic<EngineRequirements> g_EngineConflicts(kMemBaseObject, "GameObjectUtility", "ComponentConflicts");

const ComponentScriptRules g_NoScripting;
constinit const ComponentScriptRules* g_ScriptRules = &g_NoScripting;

// Each pair: components of the first class (or derived) may not share a game object with
// components of the second (or derived).
const ComponentRequirementPair kConflictPairs[] = {
    {kClassIDMeshFilter, kClassIDTextMesh},
    {kClassIDMeshFilter, kClassIDSpriteRenderer},
    {kClassIDMeshFilter, kClassIDTilemapRenderer},
    {kClassIDTextMesh, kClassIDMeshFilter},
    {kClassIDMeshRenderer, kClassIDSpriteRenderer},
    {kClassIDMeshRenderer, kClassIDTilemapRenderer},
    {kClassIDSpriteRenderer, kClassIDMeshFilter},
    {kClassIDSpriteRenderer, kClassIDMeshRenderer},
    {kClassIDSpriteRenderer, kClassIDTilemapRenderer},
    {kClassIDTilemapRenderer, kClassIDMeshFilter},
    {kClassIDTilemapRenderer, kClassIDMeshRenderer},
    {kClassIDTilemapRenderer, kClassIDSpriteRenderer},
    {kClassIDRigidbody, kClassIDRigidbody2D},
    {kClassIDRigidbody, kClassIDCollider2D},
    {kClassIDRigidbody, kClassIDJoint2D},
    {kClassIDCollider, kClassIDRigidbody2D},
    {kClassIDCollider, kClassIDCollider2D},
    {kClassIDCollider, kClassIDJoint2D},
    {kClassIDJoint, kClassIDRigidbody2D},
    {kClassIDJoint, kClassIDCollider2D},
    {kClassIDJoint, kClassIDJoint2D},
    {kClassIDConstantForce, kClassIDRigidbody2D},
    {kClassIDConstantForce, kClassIDCollider2D},
    {kClassIDConstantForce, kClassIDJoint2D},
    {kClassIDRigidbody2D, kClassIDRigidbody},
    {kClassIDRigidbody2D, kClassIDCollider},
    {kClassIDRigidbody2D, kClassIDJoint},
    {kClassIDRigidbody2D, kClassIDConstantForce},
    {kClassIDCollider2D, kClassIDRigidbody},
    {kClassIDCollider2D, kClassIDCollider},
    {kClassIDCollider2D, kClassIDJoint},
    {kClassIDCollider2D, kClassIDConstantForce},
    {kClassIDJoint2D, kClassIDRigidbody},
    {kClassIDJoint2D, kClassIDCollider},
    {kClassIDJoint2D, kClassIDJoint},
    {kClassIDJoint2D, kClassIDConstantForce},
    {kClassIDPhysicsUpdateBehaviour2D, kClassIDRigidbody},
    {kClassIDPhysicsUpdateBehaviour2D, kClassIDCollider},
    {kClassIDPhysicsUpdateBehaviour2D, kClassIDJoint},
    {kClassIDEffector2D, kClassIDRigidbody},
    {kClassIDEffector2D, kClassIDCollider},
    {kClassIDEffector2D, kClassIDEffector2D},
};
const ComponentRequirementTable kConflictTable = {kConflictPairs, sizeof(kConflictPairs) / sizeof(kConflictPairs[0])};

const int32_t kMayOccurMoreThanOnce[] = {
    kClassIDSpringJoint2D, kClassIDDistanceJoint2D, kClassIDFixedJoint2D, kClassIDFrictionJoint2D, kClassIDHingeJoint2D,
    kClassIDRelativeJoint2D, kClassIDTargetJoint2D, kClassIDSliderJoint2D, kClassIDWheelJoint2D, kClassIDConstantForce2D,
    kClassIDHingeJoint, kClassIDFixedJoint, kClassIDCharacterJoint, kClassIDConfigurableJoint, kClassIDSpringJoint,
    kClassIDAudioSource, kClassIDVideoPlayer, kClassIDOffMeshLink, kClassIDSkybox, kClassIDMonoBehaviour, kClassIDBoxCollider,
    kClassIDSphereCollider, kClassIDCapsuleCollider, kClassIDMeshCollider, kClassIDCircleCollider2D, kClassIDBoxCollider2D,
    kClassIDEdgeCollider2D, kClassIDPolygonCollider2D, kClassIDCapsuleCollider2D,
};

bool QueryScriptIdentity(const Kelvo::Component& component, ScriptComponentIdentity& identity)
{
    identity = ScriptComponentIdentity{nullptr, nullptr};
    return g_ScriptRules->GetIdentity(component, identity) && identity.scriptClass != nullptr;
}
}

bool ComponentScriptRules::GetIdentity(const Kelvo::Component&, ScriptComponentIdentity&) const
{
    return false;
}

bool ComponentScriptRules::FindScript(const void*, int32_t&, core::string&) const
{
    return false;
}

const void* ComponentScriptRules::FindScriptClassByName(const char*, const char*) const
{
    return nullptr;
}

const void* ComponentScriptRules::GetClassDisallowingMultipleInclusion(const void*) const
{
    return nullptr;
}

void ComponentScriptRules::GetRequiredScriptTypes(const void*, dynamic_array<RequiredScriptType>&) const
{
}

bool ComponentScriptRules::IsSameOrSubclass(const void* scriptClass, const void* baseClass) const
{
    return scriptClass != nullptr && scriptClass == baseClass;
}

const void* ComponentScriptRules::GetScriptClassOfNativeType(const RTTI&) const
{
    return nullptr;
}

const char* ComponentScriptRules::GetScriptClassName(const void*) const
{
    return "";
}

core::string ComponentScriptRules::GetScriptClassFullName(const void* scriptClass) const
{
    return core::string(GetScriptClassName(scriptClass));
}

bool ComponentScriptRules::BindScript(Kelvo::Component&, const void*) const
{
    return false;
}

const ComponentScriptRules* SetComponentScriptRules(const ComponentScriptRules* rules)
{
    using namespace GameObjectUtilityDetail;
    const ComponentScriptRules* previous = g_ScriptRules;
    g_ScriptRules = rules != nullptr ? rules : &g_NoScripting;
    return previous == &g_NoScripting ? nullptr : previous;
}

const ComponentScriptRules& GetComponentScriptRules()
{
    return *GameObjectUtilityDetail::g_ScriptRules;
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

namespace GameObjectUtilityDetail
{
void FillRequirements(const RuntimeTypeRegistry& registry, ComponentRequirements& table)
{
    ModuleRegistry& modules = GetModuleRegistry();
    EnsureModulesRegistered(modules);
    // The Core table is also among the registry's tables; recording ignores the repeat.
    table.AddTable(registry, GetCoreComponentRequirements());
    for (const ComponentRequirementTable* moduleTable : modules.requirementTables)
        table.AddTable(registry, *moduleTable);
}

void FillConflicts(const RuntimeTypeRegistry& registry, ComponentRequirements& table)
{
    table.AddTable(registry, kConflictTable);
}

// The table, filled on its first use once the classes are numbered: before that every pair
// would be skipped for good.
const ComponentRequirements* GetEngineTable(RuntimeStatic<EngineRequirements>& holder,
    void (*fill)(const RuntimeTypeRegistry&, ComponentRequirements&))
{
    RuntimeTypeRegistry* registry = GetRuntimeTypeRegistryPtr();
    if (registry == nullptr || !registry->IsInitialized())
        return nullptr;
    EngineRequirements* table = holder.Get();
    if (table == nullptr)
        table = holder.Create();
    if (table == nullptr)
        return nullptr;
    if (!table->built)
    {
        table->built = true;
        fill(*registry, table->table);
    }
    return &table->table;
}
}

const ComponentRequirements* GetComponentRequirements()
{
    using namespace GameObjectUtilityDetail;
    return GetEngineTable(g_EngineRequirements, &FillRequirements);
}

const ComponentRequirements* GetComponentConflicts()
{
    using namespace GameObjectUtilityDetail;
    return GetEngineTable(g_EngineConflicts, &FillConflicts);
}

bool MayOccurMoreThanOnce(const RTTI& type)
{
    for (int32_t classID : GameObjectUtilityDetail::kMayOccurMoreThanOnce)
    {
        if (type.persistentClassID == classID)
            return true;
    }
    return false;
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

// ---------------------------------------------------------------------------------------
// Adding components

namespace GameObjectUtilityDetail
{
struct ComponentToAdd
{
    const RTTI* type;
    const void* scriptClass;
};
typedef dynamic_array<ComponentToAdd> AddList;

void SetError(core::string* error, const core::string& text)
{
    if (error != nullptr)
        *error = text;
}

const RTTI& ComponentType()
{
    return Kelvo::Component::GetTypeStatic();
}

bool IsScriptBehaviourType(const RTTI& type)
{
    return type.persistentClassID == kClassIDMonoBehaviour;
}

// The first component of the game object whose class `type` conflicts with, or null.
const Kelvo::Component* FindConflictOnGameObject(const GameObject& gameObject, const RTTI& type,
    const ComponentRequirements& conflicts)
{
    const ComponentRequirements::Entry* first;
    const ComponentRequirements::Entry* last;
    conflicts.GetRequiredClasses(type, first, last);
    for (const ComponentRequirements::Entry* e = first; e != last; ++e)
    {
        if (const Kelvo::Component* existing = gameObject.QueryComponentByType(*e->required))
            return existing;
    }
    return nullptr;
}

const RTTI* FindConflictInPending(const RTTI& type, const AddList& pending, const ComponentRequirements& conflicts)
{
    const ComponentRequirements::Entry* first;
    const ComponentRequirements::Entry* last;
    conflicts.GetRequiredClasses(type, first, last);
    for (const ComponentRequirements::Entry* e = first; e != last; ++e)
    {
        for (const ComponentToAdd& entry : pending)
        {
            if (entry.type->IsDerivedFrom(*e->required))
                return e->required;
        }
    }
    return nullptr;
}

bool PendingHoldsType(const AddList& pending, const RTTI& type)
{
    for (const ComponentToAdd& entry : pending)
    {
        if (entry.type->IsDerivedFrom(type))
            return true;
    }
    return false;
}

// "'A' or 'B'": the non-abstract classes derived from an abstract required class.
core::string ListConcreteClasses(const RTTI& abstractType)
{
    dynamic_array<const RTTI*> derived(kMemTempAlloc);
    GetRuntimeTypeRegistry().FindAllDerivedClasses(abstractType, derived, true);
    core::string text(kMemTempAlloc);
    for (const RTTI* type : derived)
    {
        if (!text.empty())
            text.append(" or ");
        text.append("'");
        text.append(type->className);
        text.append("'");
    }
    return text;
}

core::string RequiredFirstMessage(const RTTI& required, const GameObject& gameObject)
{
    return Format("Adding component failed. Add required component of type %s to the game object '%s' first.",
        ListConcreteClasses(required).c_str(), gameObject.GetName());
}

const char* ScriptStateMessageFormat(int32_t state)
{
    switch (state)
    {
        case -3: return "Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!";
        case -5: return "Can't add script behaviour %s. The script can't be an interface!";
        case -4: return "Can't add script behaviour %s. The script class can't be abstract!";
        case -1: return "Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.";
        case -6: return "Can't add script behaviour %s. Generic MonoBehaviours are not supported!";
        default: return "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!";
    }
}

// The script class an entry or a component stands for: its own, or for a native class the
// one bound to it.
const void* ScriptClassOfEntry(const ComponentToAdd& entry, const ComponentScriptRules& rules)
{
    return entry.scriptClass != nullptr ? entry.scriptClass : rules.GetScriptClassOfNativeType(*entry.type);
}

const void* ScriptClassOfComponent(const Kelvo::Component& component, const ComponentScriptRules& rules)
{
    ScriptComponentIdentity identity;
    if (QueryScriptIdentity(component, identity))
        return identity.scriptClass;
    return rules.GetScriptClassOfNativeType(component.GetType());
}

bool GameObjectHoldsScriptType(const GameObject& gameObject, const void* scriptType, const ComponentScriptRules& rules)
{
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const Kelvo::Component* component = gameObject.ComponentAt(i);
        if (component != nullptr && rules.IsSameOrSubclass(ScriptClassOfComponent(*component, rules), scriptType))
            return true;
    }
    return false;
}

bool CollectComponentsToAdd(GameObject& gameObject, const RTTI& type, const void* scriptClass, AddList& add, AddList& pending,
    core::string* error);

bool CheckScriptRules(GameObject& gameObject, const void* scriptClass, AddList& add, AddList& pending, core::string* error)
{
    const ComponentScriptRules& rules = GetComponentScriptRules();
    int32_t state = 0;
    core::string scriptName(kMemTempAlloc);
    if (rules.FindScript(scriptClass, state, scriptName) && state != 0)
    {
        SetError(error, Format(ScriptStateMessageFormat(state), scriptName.c_str()));
        return false;
    }

    if (const void* disallowing = rules.GetClassDisallowingMultipleInclusion(scriptClass))
    {
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            const Kelvo::Component* component = gameObject.ComponentAt(i);
            ScriptComponentIdentity existing;
            if (component == nullptr || !QueryScriptIdentity(*component, existing) || !rules.IsSameOrSubclass(existing.scriptClass, disallowing))
                continue;
            const char* adding = rules.GetScriptClassName(scriptClass);
            const char* existingName = rules.GetScriptClassName(existing.scriptClass);
            if (existing.scriptClass == disallowing)
                SetError(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!", adding,
                    gameObject.GetName(), existingName));
            else
                SetError(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only "
                    "contain one '%s' component.", adding, gameObject.GetName(), existingName, rules.GetScriptClassName(disallowing)));
            return false;
        }
    }

    dynamic_array<ComponentScriptRules::RequiredScriptType> required(kMemTempAlloc);
    rules.GetRequiredScriptTypes(scriptClass, required);
    for (const ComponentScriptRules::RequiredScriptType& q : required)
    {
        bool present = GameObjectHoldsScriptType(gameObject, q.scriptClass, rules);
        for (const ComponentToAdd& entry : pending)
            present = present || rules.IsSameOrSubclass(ScriptClassOfEntry(entry, rules), q.scriptClass);
        if (present)
            continue;
        const RTTI* nativeType = nullptr;
        const void* requiredScript = nullptr;
        const char* nameSpace = q.nameSpace != nullptr ? q.nameSpace : "";
        if (StrICmp(nameSpace, "KelvoEngine") == 0 || BeginsWith(nameSpace, "KelvoEngine."))
        {
            const RTTI* native = GetRuntimeTypeRegistry().FindTypeByName(q.className);
            if (native != nullptr && native->IsDerivedFrom(ComponentType()))
                nativeType = native;
        }
        if (nativeType == nullptr)
        {
            int32_t ignoredState;
            core::string ignoredName(kMemTempAlloc);
            // A required script type without a script asset cannot be added: it is left out.
            if (!rules.FindScript(q.scriptClass, ignoredState, ignoredName))
                continue;
            nativeType = &GetEngineClassType(kClassIDMonoBehaviour);
            requiredScript = q.scriptClass;
        }
        if (nativeType->isAbstract)
        {
            SetError(error, RequiredFirstMessage(*nativeType, gameObject));
            return false;
        }
        if (!CollectComponentsToAdd(gameObject, *nativeType, requiredScript, add, pending, error))
            return false;
    }
    return true;
}

bool CollectComponentsToAdd(GameObject& gameObject, const RTTI& type, const void* scriptClass, AddList& add, AddList& pending,
    core::string* error)
{
    if (gameObject.IsBeingDestroyed())
    {
        SetError(error, "Can't add component to object that is being destroyed.");
        return false;
    }
    if (!type.IsDerivedFrom(ComponentType()))
    {
        SetError(error, Format("Can't add component because '%s' is not derived from Component.", type.className));
        return false;
    }
    if (const ComponentRequirements* conflicts = GetComponentConflicts())
    {
        if (const Kelvo::Component* existing = FindConflictOnGameObject(gameObject, type, *conflicts))
        {
            SetError(error, Format("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                type.className, gameObject.GetName(), existing->GetClassName()));
            return false;
        }
        if (const RTTI* conflicting = FindConflictInPending(type, pending, *conflicts))
        {
            SetError(error, Format("Can't add component '%s' to %s because it conflicts with the '%s' derived component!", type.className,
                gameObject.GetName(), conflicting->className));
            return false;
        }
    }
    if (gameObject.QueryComponentByType(type) != nullptr && !MayOccurMoreThanOnce(type))
    {
        SetError(error, Format("Can't add component '%s' to %s because such a component is already added to the game object!",
            type.className, gameObject.GetName()));
        return false;
    }
    if (type.isAbstract)
    {
        SetError(error, Format("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' "
                               "instead.", type.className, type.className));
        return false;
    }
    pending.push_back(ComponentToAdd{&type, scriptClass});

    if (const ComponentRequirements* requirements = GetComponentRequirements())
    {
        const ComponentRequirements::Entry* first;
        const ComponentRequirements::Entry* last;
        requirements->GetRequiredClasses(type, first, last);
        for (const ComponentRequirements::Entry* e = first; e != last; ++e)
        {
            const RTTI& required = *e->required;
            if (gameObject.QueryComponentByType(required) != nullptr || PendingHoldsType(pending, required))
                continue;
            if (required.isAbstract)
            {
                SetError(error, RequiredFirstMessage(required, gameObject));
                return false;
            }
            if (!CollectComponentsToAdd(gameObject, required, nullptr, add, pending, error))
                return false;
        }
    }
    if (IsScriptBehaviourType(type) && scriptClass != nullptr && !CheckScriptRules(gameObject, scriptClass, add, pending, error))
        return false;
    add.push_back(ComponentToAdd{&type, scriptClass});
    return true;
}

Kelvo::Component* ProduceComponent(GameObject& gameObject, const RTTI& type, core::string* error)
{
    Object* object = Object::CreateFromType(&ComponentType(), &type, 0, kMemBaseObject, kCreationModeDefault);
    if (object == nullptr)
    {
        SetError(error, Format("Failure to create component of type '%s' (0x%08X)", type.className,
            static_cast<uint32_t>(type.persistentClassID)));
        return nullptr;
    }
    object->ResetToDefaults();
    return static_cast<Kelvo::Component*>(object);
}

// Attaches a new component; false when script code run by binding or resetting destroyed it.
bool AttachNewComponent(GameObject& gameObject, Kelvo::Component& component, const void* scriptClass)
{
    const int32_t id = component.GetInstanceID();
    if (component.IsDerivedFrom(Transform::GetTypeStatic()))
    {
        if (gameObject.GetTransformComponent() == nullptr)
        {
            gameObject.AddComponentAtFront(component);
            component.ResetToDefaults();
            component.ResetFromContext();
            return true;
        }
        // The new transform takes the old one's place in the tree and in the list.
        return gameObject.SwapInTransform(component);
    }
    gameObject.AppendComponent(component);
    if (IsScriptBehaviourType(component.GetType()) && scriptClass != nullptr)
    {
        GetComponentScriptRules().BindScript(component, scriptClass);
        if (Object::IDToPointer(id) != &component)
            return false;
    }
    component.ResetToDefaults();
    component.ResetFromContext();
    return Object::IDToPointer(id) == &component;
}

Kelvo::Component* AddSingleComponent(GameObject& gameObject, const RTTI& type, const void* scriptClass, core::string* error)
{
    if (&type == &Transform::GetTypeStatic() && gameObject.QueryComponentExactType(type) != nullptr)
    {
        SetError(error, Format("Can't add a %s component because one is already added.", type.className));
        return nullptr;
    }
    Kelvo::Component* component = ProduceComponent(gameObject, type, error);
    if (component == nullptr || !AttachNewComponent(gameObject, *component, scriptClass))
        return nullptr;
    MessageData data(component, &ComponentType());
    gameObject.SendMessage(kOnDidAddComponent, data);
    component->OnAfterLoad(kAfterLoadCreatedByCode);
    return component;
}

// "KelvoEngine.Name" and "Name" name the same class.
const char* StripEnginePrefix(const char* name)
{
    static const char kPrefix[] = "KelvoEngine.";
    return std::strncmp(name, kPrefix, sizeof(kPrefix) - 1) == 0 ? name + sizeof(kPrefix) - 1 : name;
}

const void* FindScriptClassForName(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return GetComponentScriptRules().FindScriptClassByName(nullptr, name);
    const core::string nameSpace(name, static_cast<size_t>(dot - name), kMemTempAlloc);
    return GetComponentScriptRules().FindScriptClassByName(nameSpace.c_str(), dot + 1);
}
}

Kelvo::Component* AddComponent(GameObject& gameObject, const RTTI& type, const void* scriptClass, core::string* error)
{
    using namespace GameObjectUtilityDetail;
    KELVO_ASSERT(IsMainThread());
    AddList add(kMemTempAlloc);
    AddList pending(kMemTempAlloc);
    if (!CollectComponentsToAdd(gameObject, type, scriptClass, add, pending, error) || add.empty())
        return nullptr;
    if (error != nullptr)
        error->clear();
    Kelvo::Component* last = nullptr;
    core::string entryError(kMemTempAlloc);
    for (const ComponentToAdd& entry : add)
    {
        entryError.clear();
        last = AddSingleComponent(gameObject, *entry.type, entry.scriptClass, &entryError);
        if (error != nullptr && !entryError.empty())
            error->append(entryError);
    }
    return last;
}

Kelvo::Component* AddComponentByName(GameObject& gameObject, const char* name, core::string* error)
{
    using namespace GameObjectUtilityDetail;
    const char* className = StripEnginePrefix(name);
    const RTTI* native = GetRuntimeTypeRegistry().FindTypeByName(className);
    if (native != nullptr && native->IsDerivedFrom(ComponentType()))
        return AddComponent(gameObject, *native, nullptr, error);
    if (const void* scriptClass = FindScriptClassForName(className))
        return AddComponent(gameObject, GetEngineClassType(kClassIDMonoBehaviour), scriptClass, error);
    if (native != nullptr)
        SetError(error, Format("Can't add component because '%s' is not derived from Component.", className));
    else
        SetError(error, Format("Can't add component because class '%s' doesn't exist!", className));
    return nullptr;
}

void AddComponentsByName(GameObject& gameObject, const char* const* names)
{
    core::string error(kMemTempAlloc);
    for (const char* const* name = names; name != nullptr && *name != nullptr; ++name)
    {
        error.clear();
        if (AddComponentByName(gameObject, *name, &error) == nullptr && !error.empty())
            ErrorStringObject(error.c_str(), gameObject.GetInstanceID());
    }
}

GameObject& CreateGameObjectWithComponents(const char* name, uint32_t hideFlags, bool activate, const char* const* componentNames)
{
    GameObject* gameObject = static_cast<GameObject*>(
        Object::CreateFromType(&GameObject::GetTypeStatic(), &GameObject::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    // GameObject is a registered class with a factory: producing it cannot fail.
    KELVO_ASSERT(gameObject != nullptr);
    gameObject->SetHideFlags(hideFlags);
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    gameObject->OnAfterLoad(kAfterLoadCreatedByCode);
    if (activate)
        gameObject->ActivateSelf();
    AddComponentsByName(*gameObject, componentNames);
    return *gameObject;
}

GameObject& CreateGameObjectWithComponents(const char* name, const char* const* componentNames)
{
    return CreateGameObjectWithComponents(name, 0, true, componentNames);
}

Kelvo::Component* AddComponentUnchecked(GameObject& gameObject, const RTTI& type)
{
    using namespace GameObjectUtilityDetail;
    core::string error(kMemTempAlloc);
    Kelvo::Component* component = ProduceComponent(gameObject, type, &error);
    if (component == nullptr)
    {
        ErrorStringObject(error.c_str(), gameObject.GetInstanceID());
        return nullptr;
    }
    gameObject.AppendComponent(*component);
    component->ResetToDefaults();
    component->ResetFromContext();
    component->OnAfterLoad(kAfterLoadCreatedByCode);
    return component;
}
