#pragma once
// PPtr: an object reference. In memory one signed 32-bit instance id (0 = null). Reading it
// finds the live object through the instance-id map and otherwise asks the persistent
// manager to load it. Its serialized form (file id, path id) belongs to the reference
// transfers, not to this header.

#include <cstdint>
#include "Runtime/BaseClasses/BaseObject.h"

template<class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    explicit PPtr(int32_t instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == 0; }

    // The object of an id: 0 gives null; a live id its object (read without the lock, main
    // thread); otherwise the persistent manager's (ids below 0 give null).
    static Object* Deref(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        if (Object* object = Object::IDToPointer(instanceID))
            return object;
        return LoadObjectFromPersistentManager(instanceID);
    }

    // The referenced object, or null when there is none or it is not of class T.
    T* Get() const { return dynamic_kelvo_cast<T>(Deref(m_InstanceID)); }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    PPtr& operator=(const T* object)
    {
        m_InstanceID = object != nullptr ? object->GetInstanceID() : 0;
        return *this;
    }

    bool operator==(const PPtr& o) const { return m_InstanceID == o.m_InstanceID; }
    bool operator!=(const PPtr& o) const { return m_InstanceID != o.m_InstanceID; }
    bool operator<(const PPtr& o) const { return m_InstanceID < o.m_InstanceID; }

private:
    int32_t m_InstanceID;
};

// The serialized forms of references.
#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
