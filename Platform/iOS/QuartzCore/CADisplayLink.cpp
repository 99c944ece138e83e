#include "Platform/iOS/QuartzCore/CADisplayLink.h"
#include <cmath>
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/Host/HostRunLoop.h"

namespace CADisplayLinkDetail
{
std::function<void(CADisplayLink&, int64_t)>& Replacement()
{
    static std::function<void(CADisplayLink&, int64_t)> s_Replacement;
    return s_Replacement;
}
}

std::unique_ptr<CADisplayLink> CADisplayLink::displayLinkWithTarget(std::function<void()> target)
{
    return std::unique_ptr<CADisplayLink>(new CADisplayLink(std::move(target)));
}

CADisplayLink::~CADisplayLink()
{
    IOSHost::RunLoop::main().removeDisplayLink(this);
}

void CADisplayLink::addToRunLoop()
{
    if (!m_Valid)
        return;
    m_Added = true;
    IOSHost::RunLoop::main().addDisplayLink(this);
}

void CADisplayLink::invalidate()
{
    m_Valid = false;
    m_Added = false;
    IOSHost::RunLoop::main().removeDisplayLink(this);
}

void CADisplayLink::setPaused(bool paused)
{
    m_Paused = paused;
}

void CADisplayLink::setPreferredFramesPerSecond(int64_t framesPerSecond)
{
    if (!instancesRespondToSetPreferredFramesPerSecond())
    {
        if (CADisplayLinkDetail::Replacement())
            CADisplayLinkDetail::Replacement()(*this, framesPerSecond);
        return;
    }
    m_Preferred = framesPerSecond < 0 ? 0 : framesPerSecond;
}

void CADisplayLink::setFrameInterval(int64_t interval)
{
    if (interval >= 1)
        m_FrameInterval = interval;
}

bool CADisplayLink::instancesRespondToSetPreferredFramesPerSecond()
{
    return IOSHost::HasPreferredFramesPerSecond();
}

void CADisplayLink::ReplaceSetPreferredFramesPerSecond(std::function<void(CADisplayLink&, int64_t)> replacement)
{
    CADisplayLinkDetail::Replacement() = std::move(replacement);
}

int64_t CADisplayLink::EffectiveInterval() const
{
    if (m_Preferred <= 0)
        return m_FrameInterval;
    const double screen = IOSHost::GetDeviceProfile().maximumFramesPerSecond;
    const int64_t interval = static_cast<int64_t>(std::llround(screen / static_cast<double>(m_Preferred)));
    return interval < 1 ? 1 : interval;
}

void CADisplayLink::VsyncFromHost(int64_t)
{
    if (!m_Valid || !m_Added || m_Paused)
        return;
    if (++m_Refreshes % EffectiveInterval() != 0)
        return;
    ++m_Calls;
    m_Target();
}
