#pragma once
// Test helper: a global manager (player settings, quality settings, ...) made through its
// class's factory with its defaults, stored in its slot of the manager context while the scope
// lives; the slot gets back what it held before.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"

namespace KelvoTesting
{
template<class T>
class ScopedManager
{
public:
    explicit ScopedManager(int32_t slot) : m_Slot(slot), m_Saved(GetManagerFromContext(slot))
    {
        InitializeRuntimeTypes();
        Object* object = Object::CreateFromType(&Object::GetTypeStatic(), &T::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault);
        m_Manager = dynamic_kelvo_cast<T>(object);
        if (m_Manager == nullptr)
            return;
        m_Manager->ResetToDefaults();
        StoreManagerInContext(slot, m_Manager);
    }
    ~ScopedManager()
    {
        StoreManagerInContext(m_Slot, m_Saved);
        if (m_Manager != nullptr)
            Object::DestroyAndFree(m_Manager);
    }
    ScopedManager(const ScopedManager&) = delete;
    ScopedManager& operator=(const ScopedManager&) = delete;

    T& operator*() const { return *m_Manager; }
    T* operator->() const { return m_Manager; }
    T* get() const { return m_Manager; }

private:
    int32_t m_Slot;
    Object* m_Saved;
    T* m_Manager = nullptr;
};
}
