#include "Runtime/Mono/MonoBehaviour.h"

#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/CallDelayed.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/RuntimeTypeRegistry.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptMessages.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/Word.h"
#include "serialize/AfterLoadQueue.h"
#include "serialize/NameConversionRegistry.h"
#include "serialize/SerializedFile.h"

namespace MonoBehaviourFile
{
// Start runs in the fixed, frame and start-up passes, ahead of anything queued at delay 0.
constexpr int32_t kStartCallModes = kCallInFixedStep | kCallInFrame | kCallAtStartupFrame;
constexpr float kStartCallDelay = -10.0f;

bool IsAssetKind(int32_t kind)
{
    return kind == kAssetScript || kind == kEditorAssetScript;
}

// The rect transforms' script method, from the core module's class cache.
class CoreRectTransformScripts : public RectTransformScriptBridge
{
public:
    ScriptingMethodPtr GetSendReapplyDrivenPropertiesMethod() const override
    {
        return GetCoreModuleScriptingClasses()->rectTransform_SendReapplyDrivenProperties;
    }
};
const CoreRectTransformScripts g_CoreRectTransformScripts;
}

MonoBehaviour::MonoBehaviour(MemLabelId label, CreationMode mode)
    : Behaviour(label, mode)
    , m_Name(kMemString)
    , m_UpdateNode(this)
    , m_FixedUpdateNode(this)
    , m_LateUpdateNode(this)
    , m_GUIOptions(1)
    , m_DidAwake(false)
    , m_DidStart(false)
    , m_UseGUILayout(true)
    , m_IsDestroying(false)
{
    m_ActiveCoroutines.prev = m_ActiveCoroutines.next = &m_ActiveCoroutines;
}

MonoBehaviour::~MonoBehaviour()
{
    ReleaseScript();
}

void MonoBehaviour::ReleaseMainThreadResources()
{
    // No coroutine record may keep pointing into this behaviour once it is gone.
    StopAllCoroutines(*this);
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
    ReleaseScript();
    Super::ReleaseMainThreadResources();
}

void MonoBehaviour::ReleaseScript()
{
    m_ScriptReference.ReleaseManagedInstance(*this);
}

const TypeAttribute* MonoBehaviour::GetClassAttributes(uint64_t& count)
{
    static const ManagedObjectHostAccessor accessor = [](Object& object) -> IManagedObjectHost* { return static_cast<MonoBehaviour*>(&object); };
    static const TypeAttribute attributes[] = {{&GetScriptHostAttributeIdentity(), reinterpret_cast<const void*>(accessor)}};
    count = 1;
    return attributes;
}

bool MonoBehaviour::IsScriptObject(const Object& object) const
{
    return dynamic_kelvo_cast<const MonoScript>(&object) != nullptr;
}

void MonoBehaviour::ProduceScriptInstance(int32_t scriptID, Object* scriptObject, const ScriptingObjectPtr& offered)
{
    m_ScriptReference.SetScriptID(scriptID);
    MonoScript* script = dynamic_kelvo_cast<MonoScript>(scriptObject);
    ScriptingClassPtr klass = script != nullptr ? script->GetClass() : nullptr;
    // Without the script's class the after-load makes the instance, once the script is there.
    if (klass == nullptr)
        return;
    const bool reusable = !offered.IsNull() && ScriptingRuntime::ObjectGetClass(offered) == klass;
    m_ScriptReference.RebuildManagedInstance(*this, klass, reusable ? offered : ScriptingObjectPtr(), script);
}

void MonoBehaviour::ResetFromContext()
{
    if (!IsWorldPlaying())
        CallMethodByName("Reset");
}

const char* MonoBehaviour::GetName() const
{
    if (GetGameObjectPtr() != nullptr)
        return Super::GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GetGameObjectPtr() != nullptr)
    {
        Super::SetName(name);
        return;
    }
    m_Name = name != nullptr ? name : "";
}

ScriptingClassPtr MonoBehaviour::GetClass() const
{
    return m_ScriptReference.GetManagedClass();
}

int32_t MonoBehaviour::GetScriptKind() const
{
    return GetScriptCache() != nullptr ? GetScriptCache()->scriptKind : kScriptMissing;
}

ScriptingObjectPtr MonoBehaviour::GetInstance() const
{
    return Scripting::ResolveHandle(GetScriptingHandle());
}

bool MonoBehaviour::IsInstanceAlive(const ScriptingObjectPtr& instance)
{
    return !instance.IsNull() && Scripting::GetCachedPtrFromScriptingWrapper(instance) != nullptr;
}

bool MonoBehaviour::SetScript(MonoScript* script)
{
    if (script == nullptr)
    {
        ErrorStringObject("The script component has no script to run.", GetInstanceID());
        return false;
    }
    SetScriptInstanceID(script->GetInstanceID());
    return SetScriptClass(script->GetClass());
}

bool MonoBehaviour::CanBindClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
    {
        m_ScriptReference.ReportMissingScript(*this);
        return false;
    }
    // The kind is decided on the class's shared cache, which the rebuild then binds.
    MonoScriptCache* cache = MonoScriptCache::Acquire(klass, GetScriptInstanceID() != 0 ? GetScriptInstanceID() : GetInstanceID(), 0);
    if (cache == nullptr)
        return false;
    const bool usable = m_ScriptReference.CheckInstantiable(cache->scriptKind, klass);
    cache->Release();
    return usable;
}

bool MonoBehaviour::SetScriptClass(ScriptingClassPtr klass)
{
    if (!CanBindClass(klass))
        return false;
    m_ScriptReference.RebuildWithClass(*this, klass, ScriptingObjectPtr());
    return !GetInstance().IsNull();
}

bool MonoBehaviour::AdoptInstance(const ScriptingObjectPtr& instance)
{
    KELVO_ASSERT(!IsRegisteredWithManager());
    if (instance.IsNull() || !CanBindClass(instance->GetClass()))
        return false;
    m_ScriptReference.RebuildWithClass(*this, instance->GetClass(), instance);
    return GetInstance().GetObject() == instance.GetObject();
}

bool MonoBehaviour::CallMethodOnInstance(ScriptingMethodPtr method)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance.IsNull() || method == nullptr)
        return false;
    ScriptingInvocation invocation(instance, method);
    invocation.contextInstanceID = GetInstanceID();
    invocation.logException = true;
    ScriptingExceptionPtr exception;
    invocation.Invoke(&exception);
    return exception.IsNull();
}

bool MonoBehaviour::CallMethodByName(const char* name)
{
    ScriptingMethodPtr method = Scripting::FindMethodWithFlags(GetClass(), name, kScriptingMethodWithoutParameters);
    if (method == nullptr)
        return false;
    return CallMethodOnInstance(method);
}

bool MonoBehaviour::CallIndexIfAlive(const ScriptingObjectPtr& instance, int32_t index, bool* raised)
{
    if (raised != nullptr)
        *raised = false;
    if (!IsInstanceAlive(instance))
        return false;
    ScriptingMethodPtr method = GetScriptCache() != nullptr ? GetScriptCache()->GetMethod(index) : nullptr;
    if (method == nullptr)
        return true;
    ScriptingInvocation invocation(instance, method);
    invocation.contextInstanceID = GetInstanceID();
    invocation.logException = true;
    ScriptingExceptionPtr exception;
    invocation.Invoke(&exception);
    if (raised != nullptr)
        *raised = !exception.IsNull();
    return IsInstanceAlive(instance);
}

bool MonoBehaviour::HasStartMethod() const
{
    const MonoScriptCache* cache = GetScriptCache();
    return cache != nullptr && (cache->GetMethod(kScriptMethodCoroutineStart) != nullptr || cache->GetMethod(kScriptMethodCoroutineMain) != nullptr);
}

void MonoBehaviour::CallAwake()
{
    m_DidAwake = true;
    ScriptingObjectPtr instance = GetInstance();
    if (!CallIndexIfAlive(instance, kScriptMethodInternalAwake))
        return;
    // Send-message is not meant for Awake: it warns while the restriction is set.
    const uint32_t previous = SetScriptExecutionRestrictions(GetScriptExecutionRestrictions() | kScriptRestrictionNoMessages);
    bool raised = false;
    const bool alive = CallIndexIfAlive(instance, kScriptMethodAwake, &raised);
    SetScriptExecutionRestrictions(previous);
    // A component whose Awake failed must not run half set up.
    if (raised && alive)
        SetEnabled(false);
}

void MonoBehaviour::DelayedStartCall()
{
    if (m_DidStart)
        return;
    m_DidStart = true;
    ScriptingObjectPtr instance = GetInstance();
    if (GetScriptCache() == nullptr || instance.IsNull())
        return;
    const int32_t order[2] = {kScriptMethodCoroutineMain, kScriptMethodCoroutineStart};
    for (int32_t index : order)
    {
        if (!IsInstanceAlive(instance))
            return;
        if (ScriptingMethodPtr method = GetScriptCache()->GetMethod(index))
            CallMethod(*this, method, ScriptingObjectPtr());
    }
}

int32_t MonoBehaviour::DelayedStartCallback(Object* object, void*)
{
    if (MonoBehaviour* behaviour = dynamic_kelvo_cast<MonoBehaviour>(object))
        behaviour->DelayedStartCall();
    return 0;
}

void MonoBehaviour::CallUpdateMethod(int32_t index)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance.IsNull())
        return;
    if (!m_DidStart)
        DelayedStartCall();
    if (!IsInstanceAlive(instance) || GetScriptCache() == nullptr || GetScriptCache()->GetMethod(index) == nullptr || !IsActive())
        return;
    CallIndexIfAlive(instance, index);
}

void MonoBehaviour::Update()
{
    CallUpdateMethod(kScriptMethodUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    CallUpdateMethod(kScriptMethodFixedUpdate);
}

void MonoBehaviour::LateUpdate()
{
    CallUpdateMethod(kScriptMethodLateUpdate);
}

void MonoBehaviour::OnAfterLoad(AfterLoadMode mode)
{
    using namespace MonoBehaviourFile;
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->UpdateMessageMask();
    ScriptingObjectPtr instance = GetInstance();
    if (instance.IsNull() && GetScriptInstanceID() != 0)
    {
        // A behaviour whose script was not there when it was produced makes its instance now.
        if (MonoScript* script = dynamic_kelvo_cast<MonoScript>(Object::IDToPointer(GetScriptInstanceID())))
        {
            if (script->GetClass() != nullptr)
                SetScriptClass(script->GetClass());
        }
        instance = GetInstance();
    }
    if (instance.IsNull())
    {
        m_ScriptReference.ReportMissingScript(*this);
        Super::OnAfterLoad(mode);
        return;
    }
    // Animation applied values: the flag 16 of the load mode.
    if ((static_cast<int32_t>(mode) & 16) != 0 && IsActive())
    {
        if (!CallIndexIfAlive(instance, kScriptMethodOnDidApplyAnimationProperties))
            return;
    }
    if (GetEnabled() && IsActive())
    {
        Super::OnAfterLoad(mode);
        return;
    }
    const bool assetKind = IsAssetKind(GetScriptKind());
    const bool awakeDue = !m_DidAwake && (IsActive() || assetKind);
    if (awakeDue)
    {
        CallAwake();
        if (!IsInstanceAlive(instance))
            return;
    }
    if (assetKind && awakeDue)
    {
        if (!CallIndexIfAlive(instance, kScriptMethodOnEnableInternal))
            return;
        if (!CallIndexIfAlive(instance, kScriptMethodOnEnable))
            return;
    }
    Super::OnAfterLoad(mode);
}

void MonoBehaviour::RegisterWithManager()
{
    using namespace MonoBehaviourFile;
    ScriptingObjectPtr instance = GetInstance();
    const MonoScriptCache* cache = GetScriptCache();
    if (instance.IsNull() || cache == nullptr)
        return;
    if (HasStartMethod())
    {
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->CallDelayed(&MonoBehaviour::DelayedStartCallback, GetInstanceID(), nullptr, nullptr, kStartCallModes, kStartCallDelay, 0.0f);
    }
    const int32_t order = cache->executionOrder;
    if (cache->GetMethod(kScriptMethodUpdate) != nullptr && GetBehaviourManagerPtr() != nullptr)
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (cache->GetMethod(kScriptMethodFixedUpdate) != nullptr && GetFixedBehaviourManagerPtr() != nullptr)
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (cache->GetMethod(kScriptMethodLateUpdate) != nullptr && GetLateBehaviourManagerPtr() != nullptr)
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    // No immediate-mode GUI module in this build.
    if (cache->GetMethod(kScriptMethodOnGUI) != nullptr)
        LogString("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");

    if (!m_DidAwake)
    {
        CallAwake();
        if (!IsInstanceAlive(instance) || !GetEnabled())
            return;
    }
    if (IsActive() && !CallIndexIfAlive(instance, kScriptMethodOnEnableInternal))
        return;
    if (IsActive())
    {
        if (!CallIndexIfAlive(instance, kScriptMethodOnEnable) || !GetEnabled())
            return;
    }
}

void MonoBehaviour::UnregisterFromManager()
{
    m_UpdateNode.Unlink();
    m_FixedUpdateNode.Unlink();
    m_LateUpdateNode.Unlink();
    ScriptingObjectPtr instance = GetInstance();
    if (instance.IsNull())
        return;
    if (!CallIndexIfAlive(instance, kScriptMethodOnDisable))
        return;
    if (!CallIndexIfAlive(instance, kScriptMethodOnDisableInternal))
        return;
    if (HasStartMethod())
    {
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->CancelCalls(GetInstanceID(), &MonoBehaviour::DelayedStartCallback);
    }
}

void MonoBehaviour::OnDeactivated(int32_t mode)
{
    StopAllCoroutines(*this);
    Super::OnDeactivated(mode);
}

void MonoBehaviour::WillDestroyComponent()
{
    using namespace MonoBehaviourFile;
    if (m_IsDestroying)
    {
        ErrorStringObject("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour", GetInstanceID());
        return;
    }
    m_IsDestroying = true;
    ScriptingObjectPtr instance = GetInstance();
    // OnDestroy pairs with Awake: a behaviour that never woke up is not told.
    if (instance.IsNull() || !m_DidAwake)
        return;
    if (IsAssetKind(GetScriptKind()))
    {
        if (!CallIndexIfAlive(instance, kScriptMethodOnDisable))
            return;
        if (!CallIndexIfAlive(instance, kScriptMethodOnDisableInternal))
            return;
    }
    CallIndexIfAlive(instance, kScriptMethodOnDestroy);
}

uint32_t MonoBehaviour::GetExtraInfo22() const
{
    return GetSupportedMessageMask(*this);
}

void MonoBehaviour::RegisterMessageHandlers(MessageHandler& handler)
{
    handler.RegisterAllMessagesCallback(MonoBehaviour::GetTypeStatic(), &DeliverMessage, &CanHandleMessage);
}

void MonoBehaviour::InitializeClass()
{
    if (MessageHandler* handler = GetMessageHandlerPtr())
        RegisterMessageHandlers(*handler);
    Scripting::InstallSendScriptingMessage();
    SetScriptExecutionOrderFunction(&GetLoadingExecutionOrder);
    SetRectTransformScriptBridge(&MonoBehaviourFile::g_CoreRectTransformScripts);
    // A layout mismatch names the script's class.
    SetLayoutMismatchScriptNameFunction([](Object& object) {
        IManagedObjectHost* host = GetManagedObjectHost(object);
        return host != nullptr ? host->GetScriptReference().GetScriptClassName() : core::string(kMemString);
    });
    // Fields that older data stores under their former names.
    RegisterAllowNameConversion("GUISkin", "customStyles", "m_CustomStyles");
    RegisterAllowNameConversion("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
}

int32_t MonoBehaviour::GetLoadingExecutionOrder(int32_t instanceID, const RTTI&)
{
    // Asked before the behaviour's own after-load, so its script cache may not exist yet: the
    // order comes from the script asset it refers to.
    const MonoBehaviour* behaviour = dynamic_kelvo_cast<MonoBehaviour>(Object::IDToPointer(instanceID));
    if (behaviour == nullptr)
        return 0;
    const MonoScript* script = dynamic_kelvo_cast<MonoScript>(Object::IDToPointer(behaviour->GetScriptInstanceID()));
    return script != nullptr ? script->GetExecutionOrder() : 0;
}

namespace MonoBehaviourPropertyBinding
{
bool IsBindable(const char* attribute, bool isObjectReferenceCurve)
{
    return !isObjectReferenceCurve && attribute != nullptr && std::strcmp(attribute, "m_Enabled") == 0;
}

float GetFloatValue(const Behaviour& behaviour)
{
    return behaviour.GetEnabled() ? 1.0f : 0.0f;
}

void SetFloatValue(Behaviour& behaviour, float value)
{
    behaviour.SetEnabled(value > 0.001f || value < -0.001f);
}

const char* GetValueTypeName()
{
    return "bool";
}
}

namespace MonoBehaviourFile
{
constexpr ExecutionOrderEntry kDefaultExecutionOrder = {21, 0};
dynamic_array<ExecutionOrderEntry>* g_ExecutionOrder = nullptr;

const ExecutionOrderEntry* FindExecutionOrder(const RTTI& type)
{
    if (g_ExecutionOrder == nullptr || !type.HasRuntimeTypeIndex() || type.runtimeTypeIndex >= g_ExecutionOrder->size())
        return nullptr;
    return &(*g_ExecutionOrder)[type.runtimeTypeIndex];
}
}

void CreateExecutionOrderTable()
{
    using namespace MonoBehaviourFile;
    if (g_ExecutionOrder != nullptr)
        return;
    g_ExecutionOrder = KELVO_NEW(dynamic_array<ExecutionOrderEntry>, kMemBaseObject)(kMemBaseObject);
    const RuntimeTypeRegistry* registry = GetRuntimeTypeRegistryPtr();
    g_ExecutionOrder->resize_initialized(registry != nullptr ? registry->GetRuntimeTypeCount() : 0, kDefaultExecutionOrder);
}

void DestroyExecutionOrderTable()
{
    using namespace MonoBehaviourFile;
    if (g_ExecutionOrder != nullptr)
        KELVO_DELETE(g_ExecutionOrder, kMemBaseObject);
    g_ExecutionOrder = nullptr;
}

void SetTypeExecutionOrder(const RTTI& type, int32_t queue, int32_t order)
{
    using namespace MonoBehaviourFile;
    if (g_ExecutionOrder == nullptr || !type.HasRuntimeTypeIndex())
        return;
    if (type.runtimeTypeIndex >= g_ExecutionOrder->size())
        g_ExecutionOrder->resize_initialized(type.runtimeTypeIndex + 1, kDefaultExecutionOrder);
    (*g_ExecutionOrder)[type.runtimeTypeIndex] = ExecutionOrderEntry{queue, order};
}

int32_t GetTypeQueue(const RTTI& type)
{
    const ExecutionOrderEntry* entry = MonoBehaviourFile::FindExecutionOrder(type);
    return entry != nullptr ? entry->queue : MonoBehaviourFile::kDefaultExecutionOrder.queue;
}

int32_t GetTypeExecutionOrder(const RTTI& type)
{
    const ExecutionOrderEntry* entry = MonoBehaviourFile::FindExecutionOrder(type);
    return entry != nullptr ? entry->order : 0;
}

int32_t GetObjectExecutionOrder(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        return 0;
    if (MonoBehaviour* behaviour = dynamic_kelvo_cast<MonoBehaviour>(object))
        return behaviour->GetScriptCache() != nullptr ? behaviour->GetScriptCache()->executionOrder : 0;
    return GetTypeExecutionOrder(object->GetTypeDescriptor());
}

bool CompareObjectExecutionOrder(int32_t a, int32_t b)
{
    return GetObjectExecutionOrder(a) < GetObjectExecutionOrder(b);
}

// The behaviour's fields, the script reference ("m_Script"), the own name, then the script
// instance's fields.
template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    m_ScriptReference.Transfer(*this, transfer, true);
    if constexpr (TransferFunction::IsReading())
    {
        core::string name(kMemString);
        transfer.Transfer(name, "m_Name", kObjectNameMetaFlags);
        bool read = !transfer.HasFailed();
        if constexpr (requires { transfer.DidReadLastProperty(); })
            read = read && transfer.DidReadLastProperty();
        if (read)
            m_Name = name;
    }
    else if constexpr (!TransferFunction::IsRemapping())
    {
        // A name holds no references.
        core::string name(m_Name.c_str(), kMemTempAlloc);
        transfer.Transfer(name, "m_Name", kObjectNameMetaFlags);
    }
    m_ScriptReference.Transfer(*this, transfer, false);
}

KELVO_IMPLEMENT_ENGINE_CLASS(MonoBehaviour, kClassIDMonoBehaviour, "Core");
