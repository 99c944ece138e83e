#pragma once
// Process-wide objects that exist exactly from the run of the start-up registration list
// to its clean-up run. Declare one at namespace scope:
//
//     RuntimeStatic<MyRegistry> g_MyRegistry(kMemManager, "My Area", "MyRegistry");
//
// Its static initialiser links a start-up record (order 0) whose initialise function
// creates the object and whose clean-up function destroys it; the record is unlinked at
// process exit. Outside that window Get() is null and callers must cope.

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threading/SpinLock.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

class RuntimeStaticBase
{
public:
    static constexpr size_t kNameCapacity = 32; // 31 characters and the terminating zero
    static constexpr size_t kDefaultAlignment = 16;

    // Builds the object in `memory` (size and alignment as given to Create) and returns it.
    typedef void* (*ConstructFunc)(void* memory, MemLabelId label);
    // Runs the object's destructor (the memory is freed by the caller).
    typedef void (*DestructFunc)(void* object);

    RuntimeStaticBase(const RuntimeStaticBase&) = delete;
    RuntimeStaticBase& operator=(const RuntimeStaticBase&) = delete;

    // Creates the object unless it exists; safe to call from several threads at once.
    // Returns the object (null when the allocation failed, which has been reported).
    void* Create(size_t size, ConstructFunc construct);
    // Destroys the object when it exists; the pointer reads null from the start of it.
    void Destroy(DestructFunc destruct);

    // Copies both names (null counts as empty), each cut to 31 characters.
    void SetNames(const char* areaName, const char* objectName);
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }
    MemLabelId GetMemoryLabel() const { return m_Label; }
    size_t GetAlignment() const { return m_Alignment; }
    void* GetRaw() const { return m_Object.load(std::memory_order_acquire); }

    InitializeAndCleanupRecord& GetRecord() { return m_Record; }

protected:
    RuntimeStaticBase(MemLabelId label, size_t alignment, const char* areaName, const char* objectName,
        InitializeAndCleanupFunc initialize, InitializeAndCleanupFunc cleanup);
    // The process-exit step: unlinks the record. The object itself is left to the
    // clean-up run (after it, nothing remains to free).
    ~RuntimeStaticBase();

private:
    std::atomic<void*> m_Object;
    MemLabelId m_Label;
    size_t m_Alignment;
    char m_AreaName[kNameCapacity];
    char m_ObjectName[kNameCapacity];
    InitializeAndCleanupRecord m_Record;
    SpinLock m_Lock;
};

template<typename T>
class RuntimeStatic : public RuntimeStaticBase
{
public:
    explicit RuntimeStatic(MemLabelId label, const char* areaName = nullptr, const char* objectName = nullptr,
        size_t alignment = kDefaultAlignment)
        : RuntimeStaticBase(label, alignment < alignof(T) ? alignof(T) : alignment, areaName, objectName,
            &RuntimeStatic::InitializeRecord, &RuntimeStatic::CleanupRecord)
    {
    }

    T* Get() const { return static_cast<T*>(GetRaw()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    bool IsCreated() const { return GetRaw() != nullptr; }

    T* Create() { return static_cast<T*>(RuntimeStaticBase::Create(sizeof(T), &RuntimeStatic::Construct)); }
    void Destroy() { RuntimeStaticBase::Destroy(&RuntimeStatic::Destruct); }

private:
    // Types that take a memory label (engine containers, strings) get the static's own.
    static void* Construct(void* memory, MemLabelId label)
    {
        if constexpr (std::is_constructible_v<T, MemLabelId>)
            return new (memory) T(label);
        else
            return new (memory) T();
    }
    static void Destruct(void* object) { static_cast<T*>(object)->~T(); }
    // The record's user data is the base object.
    static void InitializeRecord(void* self) { static_cast<RuntimeStatic*>(static_cast<RuntimeStaticBase*>(self))->Create(); }
    static void CleanupRecord(void* self) { static_cast<RuntimeStatic*>(static_cast<RuntimeStaticBase*>(self))->Destroy(); }
};
