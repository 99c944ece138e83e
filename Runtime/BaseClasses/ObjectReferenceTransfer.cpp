#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"

#include <cstdio>

namespace ObjectReferenceTransfer
{
FileAndPathID InstanceIDToStored(int32_t instanceID, bool remap)
{
    FileAndPathID stored;
    if (instanceID == 0)
        return stored;
    if (!remap)
    {
        stored.fileID = instanceID;
        return stored;
    }
    if (PersistentManager* manager = GetPersistentManagerPtr())
        stored = manager->InstanceIDToFileAndPathID(instanceID);
    return stored;
}

int32_t StoredToInstanceID(int32_t fileID, int64_t pathID, bool remap)
{
    if (!remap)
        return fileID;
    if (fileID == 0 && pathID == 0)
        return 0;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->FileAndPathIDToInstanceID(fileID, pathID) : 0;
}

Object* Resolve(int32_t instanceID, const RTTI& type, bool threaded)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = threaded ? Object::FindLoadedObjectThreaded(instanceID, true) : PPtr<Object>::Deref(instanceID);
    return object != nullptr && object->IsDerivedFrom(type) ? object : nullptr;
}

const char* FormatTypeName(const RTTI& type, char* buffer, size_t size)
{
    if (size == 0)
        return "";
    std::snprintf(buffer, size, "PPtr<%s>", type.className != nullptr ? type.className : "");
    return buffer;
}
}
