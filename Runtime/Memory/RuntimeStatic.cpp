#include "Runtime/Memory/RuntimeStatic.h"
#include <cstring>
#include "Runtime/Memory/MemoryManager.h"

namespace RuntimeStaticDetail
{
void CopyName(char* destination, const char* source)
{
    size_t length = source != nullptr ? strnlen(source, RuntimeStaticBase::kNameCapacity - 1) : 0;
    if (length != 0)
        std::memcpy(destination, source, length);
    destination[length] = '\0';
}
}

RuntimeStaticBase::RuntimeStaticBase(MemLabelId label, size_t alignment, const char* areaName, const char* objectName,
    InitializeAndCleanupFunc initialize, InitializeAndCleanupFunc cleanup)
    : m_Object(nullptr)
    , m_Label(label)
    , m_Alignment(alignment)
{
    m_AreaName[0] = '\0';
    m_ObjectName[0] = '\0';
    RegisterInitializeAndCleanup(m_Record, initialize, cleanup, 0, this);
    SetNames(areaName, objectName);
}

RuntimeStaticBase::~RuntimeStaticBase()
{
    UnregisterInitializeAndCleanup(m_Record);
}

void* RuntimeStaticBase::Create(size_t size, ConstructFunc construct)
{
    SpinLock::AutoLock lock(m_Lock);
    void* object = m_Object.load(std::memory_order_relaxed);
    if (object != nullptr)
        return object;
    void* memory = AllocateLabelledWithOptions(size, m_Alignment, m_Label, kAllocateOptionNone, "", __LINE__);
    if (memory == nullptr)
        return nullptr;
    object = construct(memory, m_Label);
    m_Object.store(object, std::memory_order_release);
    return object;
}

void RuntimeStaticBase::Destroy(DestructFunc destruct)
{
    SpinLock::AutoLock lock(m_Lock);
    // Unpublished before the destructor runs, so nothing can pick up a half-destroyed object.
    void* object = m_Object.exchange(nullptr, std::memory_order_acq_rel);
    if (object == nullptr)
        return;
    destruct(object);
    FreeLabelled(object, m_Label);
}

void RuntimeStaticBase::SetNames(const char* areaName, const char* objectName)
{
    RuntimeStaticDetail::CopyName(m_AreaName, areaName);
    RuntimeStaticDetail::CopyName(m_ObjectName, objectName);
}
