#include "Platform/iOS/Foundation/ObjCClasses.h"
#include <map>
#include <mutex>

namespace ObjCClassesDetail
{
// Classes are looked up from worker threads too (the web connections' classes).
std::mutex g_ClassesMutex;

std::map<std::string, ObjCClass*>& Classes()
{
    static std::map<std::string, ObjCClass*> s_Classes;
    return s_Classes;
}
}

ObjCClass* NSClassFromString(const std::string& name)
{
    std::lock_guard<std::mutex> lock(ObjCClassesDetail::g_ClassesMutex);
    auto found = ObjCClassesDetail::Classes().find(name);
    return found != ObjCClassesDetail::Classes().end() ? found->second : nullptr;
}

namespace IOSHost
{
void RegisterObjCClass(const std::string& name, ObjCClass* objcClass)
{
    std::lock_guard<std::mutex> lock(ObjCClassesDetail::g_ClassesMutex);
    if (objcClass == nullptr)
        ObjCClassesDetail::Classes().erase(name);
    else
        ObjCClassesDetail::Classes()[name] = objcClass;
}
}
