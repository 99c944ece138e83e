#pragma once
// Classes found by name at run time (NSClassFromString), for optional plug-ins the
// application does not link against: a class answers some class messages, and a caller asks
// respondsToSelector before it sends one. Arguments and answers travel boxed: pointers as
// NSValue, flags as NSNumber. Plug-ins (and tests) register their class under its name.
// Lookups and registrations may come from any thread.

#include <any>
#include <string>
#include <vector>

// A pointer boxed (NSValue valueWithPointer:).
struct NSValue
{
    const void* pointerValue = nullptr;
};

// A flag boxed (NSNumber numberWithBool:).
struct NSNumber
{
    bool boolValue = false;
};

class ObjCClass
{
public:
    virtual ~ObjCClass() = default;
    // The class answers the class message (a selector such as "loadPlugin:withName:").
    virtual bool respondsToSelector(const std::string& selector) const = 0;
    // Sends the class message; the answer is empty for a message without one.
    virtual std::any performSelector(const std::string& selector, const std::vector<std::any>& arguments) = 0;
};

// The class of the name, or null when no such class is linked.
ObjCClass* NSClassFromString(const std::string& name);

namespace IOSHost
{
// Links a class under its name (null unlinks it). The caller keeps ownership.
void RegisterObjCClass(const std::string& name, ObjCClass* objcClass);
}
