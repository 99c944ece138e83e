#include "Platform/iOS/Foundation/ObjCClasses.h"
#include <map>

namespace ObjCClassesDetail
{
std::map<std::string, ObjCClass*>& Classes()
{
    static std::map<std::string, ObjCClass*> s_Classes;
    return s_Classes;
}
}

ObjCClass* NSClassFromString(const std::string& name)
{
    auto found = ObjCClassesDetail::Classes().find(name);
    return found != ObjCClassesDetail::Classes().end() ? found->second : nullptr;
}

namespace IOSHost
{
void RegisterObjCClass(const std::string& name, ObjCClass* objcClass)
{
    if (objcClass == nullptr)
        ObjCClassesDetail::Classes().erase(name);
    else
        ObjCClassesDetail::Classes()[name] = objcClass;
}
}
