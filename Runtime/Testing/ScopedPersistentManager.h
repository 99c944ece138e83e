#pragma once
// Test helper: a file-backed persistent manager of its own, installed for the object model
// while it lives (the previous one comes back afterwards).

#include "Runtime/Memory/MemoryManager.h"
#include "serialize/PathNamePersistentManager.h"

namespace KelvoTesting
{
class ScopedPersistentManager
{
public:
    ScopedPersistentManager() : manager(KELVO_NEW(PathNamePersistentManager, kMemSerialization)(kMemSerialization)), m_Previous(SetPersistentManager(manager)) {}
    ~ScopedPersistentManager()
    {
        SetPersistentManager(m_Previous);
        KELVO_DELETE(manager, kMemSerialization);
    }
    ScopedPersistentManager(const ScopedPersistentManager&) = delete;
    ScopedPersistentManager& operator=(const ScopedPersistentManager&) = delete;
    PathNamePersistentManager* operator->() { return manager; }
    PathNamePersistentManager& operator*() { return *manager; }

    PathNamePersistentManager* manager;

private:
    PersistentManager* m_Previous;
};
}
