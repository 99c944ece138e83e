#include "Platform/iOS/QuartzCore/CALayer.h"
#include <cmath>
#include "Platform/iOS/OpenGLES/EAGLContext.h"

const char* const kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";

namespace CALayerDetail
{
int32_t Pixels(double points, double scale)
{
    const double pixels = std::round(points * scale);
    return pixels > 0 && pixels < 65536 ? static_cast<int32_t>(pixels) : 0;
}
}

CAEAGLLayer::~CAEAGLLayer()
{
    EAGLContext::ForgetLayer(this);
}

int32_t CAEAGLLayer::PixelWidth() const
{
    return CALayerDetail::Pixels(bounds().width, contentsScale());
}

int32_t CAEAGLLayer::PixelHeight() const
{
    return CALayerDetail::Pixels(bounds().height, contentsScale());
}

void CAEAGLLayer::KeepPresentedFrame(IOSHost::PresentedFrame frame)
{
    ++m_Presents;
    m_LastFrame = std::move(frame);
    IOSHost::NotifyFramePresented(m_LastFrame, m_MainDisplay);
}
