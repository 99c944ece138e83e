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
    , m_ScriptCache(nullptr)
    , m_ScriptInstanceID(0)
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
    if (GetScriptingHandle().HasTarget() && GetScriptingManagerPtr() != nullptr)
        SetScriptingWrapper(ScriptingObjectPtr());
    if (m_ScriptCache != nullptr)
    {
        MonoScriptCache* cache = m_ScriptCache;
        m_ScriptCache = nullptr;
        cache->Release();
    }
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
    return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr;
}

int32_t MonoBehaviour::GetScriptKind() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->scriptKind : kScriptMissing;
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
    m_ScriptInstanceID = script->GetInstanceID();
    return SetScriptClass(script->GetClass());
}

MonoScriptCache* MonoBehaviour::AcquireComponentCache(ScriptingClassPtr klass)
{
    if (klass == nullptr)
    {
        WarningStringObject(Format("The referenced script on this Behaviour (Game Object '%s') is missing!",
                                GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : "<null>")
                                .c_str(),
            GetInstanceID());
        return nullptr;
    }
    MonoScriptCache* cache = MonoScriptCache::Acquire(klass, m_ScriptInstanceID != 0 ? m_ScriptInstanceID : GetInstanceID(), 0);
    if (cache == nullptr)
        return nullptr;
    const char* className = ScriptingRuntime::ClassGetName(klass);
    if (cache->scriptKind == kScriptClassIsAbstract)
    {
        ErrorStringObject(Format("Can not create instance of abstract class '%s'.", className).c_str(), GetInstanceID());
        cache->Release();
        return nullptr;
    }
    if (cache->scriptKind < 0 || cache->scriptKind > kEditorAssetScript)
    {
        ErrorStringObject(
            Format("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", className).c_str(),
            GetInstanceID());
        cache->Release();
        return nullptr;
    }
    return cache;
}

bool MonoBehaviour::SetScriptClass(ScriptingClassPtr klass)
{
    MonoScriptCache* cache = AcquireComponentCache(klass);
    if (cache == nullptr)
        return false;
    // A registered behaviour leaves its managers for the change and joins them again after.
    const bool registered = IsRegisteredWithManager();
    if (registered)
        UnregisterFromManager();
    ReleaseScript();
    m_ScriptCache = cache;
    ScriptingExceptionPtr exception;
    ScriptingObjectPtr instance = Scripting::NewConnectedObjectWithConstructor(klass, this, &exception);
    if (!exception.IsNull())
        Scripting::LogException(exception, GetInstanceID(), nullptr, true);
    if (registered)
        RegisterWithManager();
    return !instance.IsNull();
}

bool MonoBehaviour::AdoptInstance(const ScriptingObjectPtr& instance)
{
    KELVO_ASSERT(!IsRegisteredWithManager());
    if (instance.IsNull())
        return false;
    MonoScriptCache* cache = AcquireComponentCache(instance->GetClass());
    if (cache == nullptr)
        return false;
    ReleaseScript();
    m_ScriptCache = cache;
    return Scripting::ConnectScriptingWrapper(instance, this).GetObject() == instance.GetObject();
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
    ScriptingMethodPtr method = m_ScriptCache != nullptr ? m_ScriptCache->GetMethod(index) : nullptr;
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
    return m_ScriptCache != nullptr &&
        (m_ScriptCache->GetMethod(kScriptMethodCoroutineStart) != nullptr || m_ScriptCache->GetMethod(kScriptMethodCoroutineMain) != nullptr);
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
    if (m_ScriptCache == nullptr || instance.IsNull())
        return;
    const int32_t order[2] = {kScriptMethodCoroutineMain, kScriptMethodCoroutineStart};
    for (int32_t index : order)
    {
        if (!IsInstanceAlive(instance))
            return;
        if (ScriptingMethodPtr method = m_ScriptCache->GetMethod(index))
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
    if (!IsInstanceAlive(instance) || m_ScriptCache == nullptr || m_ScriptCache->GetMethod(index) == nullptr || !IsActive())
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
    if (instance.IsNull() && m_ScriptInstanceID != 0)
    {
        // A loaded behaviour makes its instance from the script it refers to.
        if (MonoScript* script = dynamic_kelvo_cast<MonoScript>(Object::IDToPointer(m_ScriptInstanceID)))
        {
            if (script->GetClass() != nullptr)
                SetScriptClass(script->GetClass());
        }
        instance = GetInstance();
    }
    if (instance.IsNull())
    {
        if (IsWorldPlaying() && (m_ScriptCache == nullptr || m_ScriptCache->klass == nullptr))
            WarningStringObject(Format("The referenced script on this Behaviour (Game Object '%s') is missing!",
                                    GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : "<null>")
                                    .c_str(),
                GetInstanceID());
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
    if (instance.IsNull() || m_ScriptCache == nullptr)
        return;
    if (HasStartMethod())
    {
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->CallDelayed(&MonoBehaviour::DelayedStartCallback, GetInstanceID(), nullptr, nullptr, kStartCallModes, kStartCallDelay, 0.0f);
    }
    const int32_t order = m_ScriptCache->executionOrder;
    if (m_ScriptCache->GetMethod(kScriptMethodUpdate) != nullptr && GetBehaviourManagerPtr() != nullptr)
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (m_ScriptCache->GetMethod(kScriptMethodFixedUpdate) != nullptr && GetFixedBehaviourManagerPtr() != nullptr)
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (m_ScriptCache->GetMethod(kScriptMethodLateUpdate) != nullptr && GetLateBehaviourManagerPtr() != nullptr)
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    // No immediate-mode GUI module in this build.
    if (m_ScriptCache->GetMethod(kScriptMethodOnGUI) != nullptr)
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

// The behaviour's fields, the script reference ("m_Script") and the own name. The script
// instance's fields are not stored yet.
template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    PPtr<MonoScript> script;
    script.SetInstanceID(m_ScriptInstanceID);
    transfer.Transfer(script, "m_Script");
    if constexpr (TransferFunction::IsRemapping())
    {
        if (transfer.IsWritingBack())
            m_ScriptInstanceID = script.GetInstanceID();
        // A name holds no references.
        return;
    }
    else if constexpr (TransferFunction::IsReading())
    {
        bool read = !transfer.HasFailed();
        if constexpr (requires { transfer.DidReadLastProperty(); })
            read = read && transfer.DidReadLastProperty();
        if (read)
            m_ScriptInstanceID = script.GetInstanceID();
        core::string name(kMemString);
        transfer.Transfer(name, "m_Name", kObjectNameMetaFlags);
        read = !transfer.HasFailed();
        if constexpr (requires { transfer.DidReadLastProperty(); })
            read = read && transfer.DidReadLastProperty();
        if (read)
            m_Name = name;
    }
    else
    {
        core::string name(m_Name.c_str(), kMemTempAlloc);
        transfer.Transfer(name, "m_Name", kObjectNameMetaFlags);
    }
}

KELVO_IMPLEMENT_ENGINE_CLASS(MonoBehaviour, kClassIDMonoBehaviour, "Core");
