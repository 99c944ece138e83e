#include "Runtime/BaseClasses/ScriptingGCHandle.h"

#include <atomic>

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
    m_Object = weakness == kGCHandleStrong ? object : ScriptingObjectPtr();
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
    m_Object.Reset();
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
    return m_Weakness == kGCHandleStrong ? m_Object : GetTarget(m_Handle);
}
