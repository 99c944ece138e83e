#include "scriptapi/core/Geometry.h"

#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/KelvoString.h"
#include "scriptapi/core/Mathf.h"

namespace KelvoEngine
{
using namespace managed::literals;

namespace
{
struct RectStatics
{
    Rect zero{0.0f, 0.0f, 0.0f, 0.0f};
};
managed::Static<RectStatics> s_Rect;
}

Rect Rect::get_zero()
{
    return s_Rect->zero;
}

managed::Ref<System::String> Rect::ToString() const
{
    return KelvoString::Format(u"(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})"_s, x, y, width, height);
}

managed::Ref<System::String> Bounds::ToString() const
{
    return KelvoString::Format(u"Center: {0}, Extents: {1}"_s, m_Center, m_Extents);
}

managed::Ref<System::String> Ray::ToString() const
{
    return KelvoString::Format(u"Origin: {0}, Dir: {1}"_s, m_Origin, m_Direction);
}

bool Plane::Raycast(const Ray& ray, float& enter) const
{
    const float a = Vector3::Dot(ray.m_Direction, m_Normal);
    const float b = -Vector3::Dot(ray.m_Origin, m_Normal) - m_Distance;
    if (Mathf::Approximately(a, 0.0f))
    {
        enter = 0.0f;
        return false;
    }
    enter = b / a;
    return enter > 0.0f;
}

managed::Ref<System::String> Plane::ToString() const
{
    return KelvoString::Format(u"(normal:({0:F1}, {1:F1}, {2:F1}), distance:{3:F1})"_s, m_Normal.x, m_Normal.y, m_Normal.z, m_Distance);
}
}

KELVO_REFLECT(KelvoEngine::Rect)
{
    KELVO_FIELD(x);
    KELVO_FIELD(y);
    KELVO_FIELD(width);
    KELVO_FIELD(height);
}
KELVO_REFLECT(KelvoEngine::Bounds)
{
    KELVO_FIELD(m_Center).Private();
    KELVO_FIELD(m_Extents).Private();
}
KELVO_REFLECT(KelvoEngine::Ray)
{
    KELVO_FIELD(m_Origin).Private();
    KELVO_FIELD(m_Direction).Private();
}
KELVO_REFLECT(KelvoEngine::IntRange)
{
    KELVO_FIELD(start);
    KELVO_FIELD(length);
}
KELVO_REFLECT(KelvoEngine::Plane)
{
    KELVO_FIELD(m_Normal).Private();
    KELVO_FIELD(m_Distance).Private();
}
