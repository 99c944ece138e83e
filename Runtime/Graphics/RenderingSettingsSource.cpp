#include "Runtime/Graphics/RenderingSettingsSource.h"

#include <atomic>

namespace RenderingSettingsSourceDetail
{
const RenderingSettingsSource g_Defaults;
std::atomic<const RenderingSettingsSource*> g_Source{&g_Defaults};
}

void SetRenderingSettingsSource(const RenderingSettingsSource* source)
{
    using namespace RenderingSettingsSourceDetail;
    g_Source.store(source != nullptr ? source : &g_Defaults, std::memory_order_release);
}

const RenderingSettingsSource& GetRenderingSettingsSource()
{
    return *RenderingSettingsSourceDetail::g_Source.load(std::memory_order_acquire);
}
