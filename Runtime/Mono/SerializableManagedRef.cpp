#include "Runtime/Mono/SerializableManagedRef.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptSerializationCommands.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/Word.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/PersistentManager.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

namespace SerializableManagedRefFile
{
namespace SR = ScriptingRuntime;

const char* ClassName(ScriptingClassPtr klass)
{
    return klass != nullptr ? SR::ClassGetName(klass) : "";
}

int32_t ScriptStateCode(const MonoScript* script)
{
    const MonoScriptCache* cache = script != nullptr ? script->GetScriptCache() : nullptr;
    return cache != nullptr ? cache->scriptKind : SerializableManagedRef::kStateNoCache;
}

bool IsAssetKind(int32_t kind)
{
    return kind == kAssetScript || kind == kEditorAssetScript;
}

// "m_Script" through the transfer; the id it holds afterwards.
template<class TransferFunction>
int32_t TransferScriptField(int32_t scriptID, TransferFunction& transfer)
{
    PPtr<MonoScript> script(scriptID);
    transfer.Transfer(script, "m_Script");
    return script.GetInstanceID();
}
}

SerializableManagedRef::~SerializableManagedRef()
{
    SetClassCache(nullptr);
}

MonoScript* SerializableManagedRef::ResolveScript(int32_t scriptID)
{
    if (scriptID == 0)
        return nullptr;
    // Never a load: a script asked for while another object is read would be a recursive read.
    Object* object = Object::IDToPointer(scriptID);
    if (object == nullptr)
    {
        if (PersistentManager* persistent = GetPersistentManagerPtr())
            object = persistent->GetObjectForLoadingThread(scriptID, 0);
    }
    return dynamic_kelvo_cast<MonoScript>(object);
}

void SerializableManagedRef::SetClassCache(MonoScriptCache* cache)
{
    if (cache != nullptr)
        cache->AddReference();
    AdoptClassCache(cache);
}

void SerializableManagedRef::AdoptClassCache(MonoScriptCache* cache)
{
    MonoScriptCache* previous = m_ClassCache;
    m_ClassCache = cache;
    if (previous != nullptr)
        previous->Release();
}

ScriptingClassPtr SerializableManagedRef::GetManagedClass() const
{
    return m_ClassCache != nullptr ? m_ClassCache->klass : nullptr;
}

int32_t SerializableManagedRef::GetExecutionOrder() const
{
    return m_ClassCache != nullptr ? m_ClassCache->executionOrder : 0;
}

int32_t SerializableManagedRef::GetStateCode() const
{
    return m_ClassCache != nullptr ? m_ClassCache->scriptKind : kStateNoCache;
}

core::string SerializableManagedRef::GetScriptClassName() const
{
    if (const MonoScript* script = ResolveScript(m_Script))
        return script->GetScriptFullName();
    ScriptingClassPtr klass = GetManagedClass();
    if (klass == nullptr)
        return core::string(kMemString);
    const char* nameSpace = ScriptingRuntime::ClassGetNamespace(klass);
    core::string name(kMemString);
    if (nameSpace != nullptr && nameSpace[0] != '\0')
    {
        name = nameSpace;
        name.append(".");
    }
    name.append(ScriptingRuntime::ClassGetName(klass));
    return name;
}

core::string SerializableManagedRef::GetScriptName() const
{
    if (const MonoScript* script = ResolveScript(m_Script))
        return core::string(script->GetScriptClassName(), kMemString);
    if (ScriptingClassPtr klass = GetManagedClass())
        return core::string(ScriptingRuntime::ClassGetName(klass), kMemString);
    return core::string(kMemString);
}

ScriptingMethodPtr SerializableManagedRef::FindMethod(const Object& owner, const char* name) const
{
    if (IsManagedInstanceMissing(owner))
        return nullptr;
    return Scripting::FindMethodWithFlags(GetManagedClass(), name, 0);
}

void SerializableManagedRef::ReleaseManagedInstance(Object& owner)
{
    if (HasManagedInstance(owner))
        DetachManagedInstance(owner);
    SetClassCache(nullptr);
}

bool SerializableManagedRef::IsStateUsable(const Object&, int32_t stateCode) const
{
    return stateCode == kStateNotDerived || stateCode >= 0;
}

bool SerializableManagedRef::CheckInstantiable(int32_t stateCode, ScriptingClassPtr klass)
{
    using namespace SerializableManagedRefFile;
    if (stateCode == kStateAbstract)
    {
        ErrorStringMsg("Can not create instance of abstract class '%s'.", ClassName(klass));
        return false;
    }
    if (stateCode == kStateNotDerived || stateCode >= 0)
        return true;
    ErrorStringMsg("Incompatible class %s : can't be instantiated.", ClassName(klass));
    return false;
}

void SerializableManagedRef::SetScript(Object& owner, int32_t scriptID, const ScriptingObjectPtr& existing)
{
    if (scriptID == m_Script)
    {
        OnScriptUnchanged(owner);
        return;
    }
    m_Script = CanChangeScript(owner, scriptID, existing) ? scriptID : 0;
    MonoScript* script = ResolveScript(m_Script);
    RebuildWithClass(owner, script != nullptr ? script->GetClass() : nullptr, existing);
}

void SerializableManagedRef::SetScriptClass(Object& owner, ScriptingClassPtr klass, const ScriptingObjectPtr& existing)
{
    if (klass == nullptr)
    {
        OnScriptUnchanged(owner);
        return;
    }
    if (MonoScript* script = FindScriptForClass(klass))
        SetScript(owner, script->GetInstanceID(), existing);
    else
        RebuildWithClass(owner, klass, existing);
}

void SerializableManagedRef::SetFromScriptReference(Object& owner, const ManagedScriptReference& reference)
{
    if (reference.scriptID != 0)
        SetScript(owner, reference.scriptID, ScriptingObjectPtr());
    else
        SetScriptClass(owner, reference.klass, ScriptingObjectPtr());
}

MonoScript* SerializableManagedRef::FindScriptForClass(ScriptingClassPtr klass)
{
    using namespace SerializableManagedRefFile;
    if (klass == nullptr)
    {
        ErrorString("Instance couldn't be created because type was null.");
        return nullptr;
    }
    MonoManager* manager = GetMonoManagerPtr();
    MonoScript* script = manager != nullptr ? manager->FindScriptForClass(klass) : nullptr;
    if (script != nullptr && CheckInstantiable(ScriptStateCode(script), klass))
    {
        if (script->GetClass() != nullptr)
            return script;
    }
    ErrorStringMsg("Instance of %s couldn't be created. All script needs to successfully compile first!", ClassName(klass));
    return nullptr;
}

void SerializableManagedRef::RebuildWithClass(Object& owner, ScriptingClassPtr klass, const ScriptingObjectPtr& existing)
{
    RebuildManagedInstance(owner, klass, existing, ResolveScript(m_Script));
}

void SerializableManagedRef::RebuildManagedInstance(Object& owner, ScriptingClassPtr klass, const ScriptingObjectPtr& existing, MonoScript* script)
{
    ReleaseManagedInstance(owner);
    if (m_ClassCache == nullptr)
    {
        ScriptingClassPtr cacheClass = script != nullptr && script->GetClass() != nullptr ? script->GetClass() : klass;
        if (cacheClass == nullptr)
            return;
        const int32_t order = script != nullptr ? script->GetExecutionOrder() : 0;
        AdoptClassCache(MonoScriptCache::Acquire(cacheClass, m_Script != 0 ? m_Script : owner.GetInstanceID(), order));
    }
    if (m_ClassCache == nullptr)
        return;
    if (!IsStateUsable(owner, m_ClassCache->scriptKind))
    {
        if (IsWorldPlaying())
            ErrorStringObjectMsg(owner.GetInstanceID(), "%s", GetNotInstantiableMessage().c_str());
        return;
    }
    ScriptingClassPtr instanceClass = m_ClassCache->klass;
    if (instanceClass == nullptr)
        return;
    if (!existing.IsNull())
    {
        Scripting::ConnectScriptingWrapper(existing, &owner);
        return;
    }
    ScriptingExceptionPtr exception;
    ScriptingObjectPtr instance = Scripting::NewConnectedObjectWithConstructor(instanceClass, &owner, &exception);
    if (!instance.IsNull() && !exception.IsNull())
        Scripting::LogException(exception, owner.GetInstanceID(), nullptr, true);
    else if (instance.IsNull() && IsWorldPlaying())
        ErrorStringObjectMsg(owner.GetInstanceID(), "The script '%s' could not be instantiated!", GetScriptClassName().c_str());
}

// ---- transfers

void SerializableManagedRef::Transfer(Object& owner, TypeTreeTransfer& transfer, bool scriptOnly)
{
    if (scriptOnly)
    {
        SerializableManagedRefFile::TransferScriptField(m_Script, transfer);
        return;
    }
    if (HasManagedInstance(owner))
        TransferManagedFields(transfer, GetManagedInstance(owner), GetManagedClass(), m_ClassCache);
}

void SerializableManagedRef::Transfer(Object& owner, BinaryReadTransfer& transfer, bool scriptOnly)
{
    if (scriptOnly)
    {
        const int32_t read = SerializableManagedRefFile::TransferScriptField(m_Script, transfer);
        if (!transfer.HasFailed())
            SetScript(owner, read, ScriptingObjectPtr());
        return;
    }
    TransferManagedFields(transfer, GetManagedInstance(owner), GetManagedClass(), m_ClassCache);
}

void SerializableManagedRef::Transfer(Object& owner, BinaryWriteTransfer& transfer, bool scriptOnly)
{
    if (scriptOnly)
    {
        SerializableManagedRefFile::TransferScriptField(m_Script, transfer);
        return;
    }
    TransferManagedFields(transfer, GetManagedInstance(owner), GetManagedClass(), m_ClassCache);
}

void SerializableManagedRef::Transfer(Object& owner, TypeTreeReadTransfer& transfer, bool scriptOnly)
{
    if (scriptOnly)
    {
        const int32_t read = SerializableManagedRefFile::TransferScriptField(m_Script, transfer);
        // Stored data without the field keeps the script the object has.
        const bool found = transfer.DidReadLastProperty() && !transfer.HasFailed();
        SetScript(owner, found ? read : m_Script, ScriptingObjectPtr());
        return;
    }
    TransferManagedFields(transfer, GetManagedInstance(owner), GetManagedClass(), m_ClassCache);
}

void SerializableManagedRef::Transfer(Object& owner, RemapReferencesTransfer& transfer, bool scriptOnly)
{
    if (scriptOnly)
    {
        const int32_t remapped = SerializableManagedRefFile::TransferScriptField(m_Script, transfer);
        if (transfer.IsWritingBack())
            SetScript(owner, remapped, ScriptingObjectPtr());
        return;
    }
    if (transfer.HasFlag(kSkipScriptInstanceReferences))
        return;
    TransferManagedFields(transfer, GetManagedInstance(owner), GetManagedClass(), m_ClassCache);
}

// ---- ManagedMonoBehaviourRef

bool ManagedMonoBehaviourRef::IsManagedInstanceMissing(const Object& owner) const
{
    return GetManagedInstance(owner).IsNull();
}

bool ManagedMonoBehaviourRef::HasManagedInstance(const Object& owner) const
{
    return !GetManagedInstance(owner).IsNull();
}

ScriptingObjectPtr ManagedMonoBehaviourRef::GetManagedInstance(const Object& owner) const
{
    return Scripting::ResolveHandle(owner.GetScriptingHandle());
}

void ManagedMonoBehaviourRef::DetachManagedInstance(Object& owner)
{
    if (owner.GetScriptingHandle().HasTarget() && GetScriptingManagerPtr() != nullptr)
        owner.SetScriptingWrapper(ScriptingObjectPtr());
}

void ManagedMonoBehaviourRef::RebuildWithClass(Object& owner, ScriptingClassPtr klass, const ScriptingObjectPtr& existing)
{
    Behaviour* behaviour = dynamic_kelvo_cast<Behaviour>(&owner);
    const bool registered = behaviour != nullptr && behaviour->IsRegisteredWithManager();
    if (registered)
        behaviour->UnregisterFromManager();
    SerializableManagedRef::RebuildWithClass(owner, klass, existing);
    if (registered)
        behaviour->RegisterWithManager();
}

core::string ManagedMonoBehaviourRef::GetNotInstantiableMessage() const
{
    const char* format = GetScriptClassKindErrorFormat(GetStateCode());
    if (format == nullptr)
        return core::string(kMemString);
    core::string className = GetScriptClassName();
    return Format(format, className.empty() ? "Unknown" : className.c_str());
}

bool ManagedMonoBehaviourRef::CheckInstantiable(int32_t stateCode, ScriptingClassPtr klass)
{
    using namespace SerializableManagedRefFile;
    if (stateCode == kScriptClassIsAbstract)
    {
        ErrorStringMsg("Can not create instance of abstract class '%s'.", ClassName(klass));
        return false;
    }
    if (stateCode >= kComponentScript && stateCode <= kEditorAssetScript)
        return true;
    ErrorStringMsg("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", ClassName(klass));
    return false;
}

bool ManagedMonoBehaviourRef::IsStateUsable(const Object&, int32_t stateCode) const
{
    return stateCode >= kComponentScript && stateCode <= kEditorAssetScript;
}

bool ManagedMonoBehaviourRef::CanAssignScript(const Behaviour& owner, const MonoScript* script) const
{
    using namespace SerializableManagedRefFile;
    if (script == nullptr)
        return true;
    const int32_t kind = ScriptStateCode(script);
    if (owner.GetGameObjectPtr() != nullptr)
        return !IsAssetKind(kind);
    if (GetScriptID() == 0)
        return true;
    const MonoScript* current = ResolveScript(GetScriptID());
    const int32_t currentKind = current != nullptr ? ScriptStateCode(current) : GetStateCode();
    if (IsAssetKind(currentKind))
        return kind != kComponentScript;
    return !IsAssetKind(kind);
}

void ManagedMonoBehaviourRef::ReportMissingScript(const Behaviour& owner) const
{
    if (!IsWorldPlaying() || GetManagedClass() != nullptr)
        return;
    const GameObject* gameObject = owner.GetGameObjectPtr();
    WarningStringObjectMsg(owner.GetInstanceID(), "The referenced script on this Behaviour (Game Object '%s') is missing!",
        gameObject != nullptr ? gameObject->GetName() : "<null>");
}
