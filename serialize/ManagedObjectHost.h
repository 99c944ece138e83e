#pragma once
// The script side of a script-backed object as serialization sees it. A class that hosts a
// script instance lists the script-host attribute (AfterLoadQueue.h) with an accessor as the
// attribute's value; the accessor turns an object of the class into its IManagedObjectHost
// part. The host's script reference (SerializableManagedRef, in the scripting bridge) holds
// the script asset and the class binding; the persistent manager uses the host to give an
// object it produces its managed instance before the object's data is read.
//
// Everything here runs on the thread that loads or transfers the object.

#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;
class SerializableManagedRef;
struct RTTI;

class IManagedObjectHost
{
public:
    virtual ~IManagedObjectHost() = default;
    virtual SerializableManagedRef& GetScriptReference() = 0;
    // Releases the script instance and the class cache of the owner.
    virtual void ReleaseScript() = 0;
    // The owner's managed instance, or null.
    virtual ScriptingObjectPtr GetManagedInstance() const = 0;
    // A loaded object that refers to a script: stores the script's instance id; then, when
    // scriptObject is a script object, binds offered (only when its class is the script's
    // class) or makes a new instance of the script's class. A null scriptObject or one that
    // is no script leaves the object without an instance.
    virtual void ProduceScriptInstance(int32_t scriptID, Object* scriptObject, const ScriptingObjectPtr& offered) = 0;
    // True when the object is a script object (the asset that names a script class).
    virtual bool IsScriptObject(const Object& object) const = 0;
};

// The value of the script-host attribute: the object's host part.
typedef IManagedObjectHost* (*ManagedObjectHostAccessor)(Object& object);

// The host part of an object whose class (or a base class) lists an accessor; null otherwise.
IManagedObjectHost* GetManagedObjectHost(Object& object);
// The accessor a class or its nearest base lists; null when none does.
ManagedObjectHostAccessor FindManagedObjectHostAccessor(const RTTI& type);

// The scripting layer's offer of a managed object for an object being produced by the
// persistent manager (user data, instance id, runtime type, object); null offers none.
typedef ScriptingObjectPtr (*ScriptInstanceCallback)(void* userData, int32_t instanceID, const RTTI& type, Object& object);
