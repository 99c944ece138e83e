#include "Runtime/GfxDevice/metal/MetalShellServices.h"
#include <atomic>

namespace MetalShellServicesDetail
{
MetalShellServices g_None;
std::atomic<MetalShellServices*> g_Installed{&g_None};
}

MetalShellServices& GetMetalShellServices()
{
    return *MetalShellServicesDetail::g_Installed.load(std::memory_order_acquire);
}

MetalShellServices* SetMetalShellServices(MetalShellServices* services)
{
    using namespace MetalShellServicesDetail;
    MetalShellServices* previous = g_Installed.exchange(services != nullptr ? services : &g_None);
    return previous == &g_None ? nullptr : previous;
}
