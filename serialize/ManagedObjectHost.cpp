#include "serialize/ManagedObjectHost.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "serialize/AfterLoadQueue.h"

ManagedObjectHostAccessor FindManagedObjectHostAccessor(const RTTI& type)
{
    // Attributes belong to the class that lists them; subclasses find their base's.
    for (const RTTI* t = &type; t != nullptr; t = t->base)
    {
        if (const void* value = t->FindAttribute(GetScriptHostAttributeIdentity()))
            return reinterpret_cast<ManagedObjectHostAccessor>(const_cast<void*>(value));
    }
    return nullptr;
}

IManagedObjectHost* GetManagedObjectHost(Object& object)
{
    ManagedObjectHostAccessor accessor = FindManagedObjectHostAccessor(object.GetType());
    return accessor != nullptr ? accessor(object) : nullptr;
}
