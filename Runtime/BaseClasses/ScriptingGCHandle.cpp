#include "Runtime/BaseClasses/ScriptingGCHandle.h"

#include <atomic>
#include <utility>
#include "Runtime/Scripting/ScriptingTypes.h"

namespace ScriptingGCHandleDetail
{
std::atomic<const ScriptingGCHandleBackend*> g_Backend{nullptr};
}

const ScriptingGCHandleBackend* SetScriptingGCHandleBackend(const ScriptingGCHandleBackend* backend)
{
    return ScriptingGCHandleDetail::g_Backend.exchange(backend, std::memory_order_acq_rel);
}

const ScriptingGCHandleBackend* GetScriptingGCHandleBackend()
{
    return ScriptingGCHandleDetail::g_Backend.load(std::memory_order_acquire);
}

namespace ScriptingGCHandleDetail
{
// A new counted reference to object (null stays null).
System::Object* Retain(System::Object* object)
{
    return ScriptingObjectPtr(object).DetachObject();
}

// Gives back one counted reference (null does nothing).
void Drop(System::Object* object)
{
    ScriptingObjectPtr::Adopt(object);
}
}

ScriptingGCHandle::ScriptingGCHandle(const ScriptingGCHandle& other)
    : m_Handle(other.m_Handle), m_Weakness(other.m_Weakness), m_Object(ScriptingGCHandleDetail::Retain(other.m_Object))
{
}

ScriptingGCHandle& ScriptingGCHandle::operator=(const ScriptingGCHandle& other)
{
    System::Object* old = std::exchange(m_Object, ScriptingGCHandleDetail::Retain(other.m_Object));
    m_Handle = other.m_Handle;
    m_Weakness = other.m_Weakness;
    ScriptingGCHandleDetail::Drop(old);
    return *this;
}

ScriptingGCHandle::~ScriptingGCHandle()
{
    ScriptingGCHandleDetail::Drop(m_Object);
}

ScriptingObjectPtr ScriptingGCHandle::GetCachedObject() const
{
    return ScriptingObjectPtr(m_Object);
}

void ScriptingGCHandle::Acquire(const ScriptingObjectPtr& object, int32_t weakness)
{
    Release();
    const ScriptingGCHandleBackend* backend = GetScriptingGCHandleBackend();
    if (object.IsNull() || backend == nullptr || backend->acquire == nullptr)
        return;
    const int32_t handle = backend->acquire(object, weakness);
    if (handle == -1)
        return;
    m_Handle = handle;
    m_Weakness = weakness;
    if (weakness == kGCHandleStrong)
        m_Object = ScriptingGCHandleDetail::Retain(object.GetObject());
}

void ScriptingGCHandle::Release()
{
    if (m_Handle != -1)
    {
        const ScriptingGCHandleBackend* backend = GetScriptingGCHandleBackend();
        if (backend != nullptr && backend->release != nullptr)
            backend->release(m_Handle);
    }
    m_Handle = -1;
    m_Weakness = kGCHandleNone;
    ScriptingGCHandleDetail::Drop(std::exchange(m_Object, nullptr));
}

void ScriptingGCHandle::Free()
{
    if (m_Handle == -1)
        return;
    const ScriptingGCHandleBackend* backend = GetScriptingGCHandleBackend();
    if (backend != nullptr && backend->release != nullptr)
        backend->release(m_Handle);
}

ScriptingObjectPtr ScriptingGCHandle::GetTarget(int32_t handle)
{
    const ScriptingGCHandleBackend* backend = GetScriptingGCHandleBackend();
    if (handle == -1 || backend == nullptr || backend->getTarget == nullptr)
        return ScriptingObjectPtr();
    return backend->getTarget(handle);
}

ScriptingObjectPtr ScriptingGCHandle::Resolve() const
{
    if (m_Handle == -1)
        return ScriptingObjectPtr();
    return m_Weakness == kGCHandleStrong ? GetCachedObject() : GetTarget(m_Handle);
}
