#include "PlatformDependent/dOvivuZivove/GameControllerClass.h"
#include "Platform/iOS/Foundation/NSBundle.h"
#include "Platform/iOS/Foundation/ObjCClasses.h"
#include "Platform/iOS/GameController/GCController.h"

GCControllerClass* LookUpGameControllerClass()
{
    std::unique_ptr<NSBundle> bundle = NSBundle::bundleWithPath(kGameControllerFrameworkPath);
    if (bundle == nullptr || !bundle->load())
        return nullptr;
    return dynamic_cast<GCControllerClass*>(NSClassFromString("GCController"));
}
