#include "serialize/PersistentManager.h"

#include <atomic>
#include "serialize/ConversionTable.h"

namespace PersistentManagerDetail
{
std::atomic<PersistentManager*> g_PersistentManager{nullptr};
}

PersistentManager::PersistentManager()
{
    RegisterBasicTypeConversions();
}

PersistentManager::~PersistentManager() = default;

Object* PersistentManager::LoadObject(int32_t)
{
    return nullptr;
}

void PersistentManager::MakeObjectUnpersistent(int32_t, MakeUnpersistentMode)
{
}

FileAndPathID PersistentManager::InstanceIDToFileAndPathID(int32_t)
{
    return FileAndPathID();
}

int32_t PersistentManager::FileAndPathIDToInstanceID(int32_t, int64_t)
{
    return 0;
}

int32_t PersistentManager::GetInstanceIDForPathAndLocalID(const char*, int64_t)
{
    return 0;
}

Object* PersistentManager::FindReadButNotIntegrated(int32_t)
{
    return nullptr;
}

Object* PersistentManager::GetObjectForLoadingThread(int32_t, uint32_t)
{
    return nullptr;
}

bool PersistentManager::IsInstanceIDLoadable(int32_t)
{
    return false;
}

bool PersistentManager::GetSerializedObjectPlace(int32_t, SerializedObjectPlace& outPlace)
{
    outPlace = SerializedObjectPlace();
    return false;
}

void PersistentManager::LoadObjectsAndIntegrate(const int32_t* instanceIDs, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        LoadObject(instanceIDs[i]);
}

LoadFileCompletelyResult PersistentManager::LoadFileCompletelyAndAwake(const char*)
{
    return LoadFileCompletelyResult::kFileNotOpened;
}

PersistentManager* GetPersistentManagerPtr()
{
    return PersistentManagerDetail::g_PersistentManager.load(std::memory_order_acquire);
}

PersistentManager* SetPersistentManager(PersistentManager* manager)
{
    return PersistentManagerDetail::g_PersistentManager.exchange(manager, std::memory_order_acq_rel);
}
