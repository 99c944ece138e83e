#include "scriptapi/core/RectTransform.h"

#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Debug.h"

namespace KelvoEngine
{
namespace RectTransformScript
{
using Handler = RectTransform::ReapplyDrivenProperties;
// The event's subscribers: exchanged by several threads, so read only through LoadShared.
managed::Static<managed::Ref<Handler>> s_ReapplyDrivenProperties;

constexpr const char* kLocalCornersError = "GetLocalCornerPoints needs an array of at least four elements to write the corners into.";
constexpr const char* kWorldCornersError = "GetWorldCornerPoints needs an array of at least four elements to write the corners into.";

bool HoldsFourCorners(const managed::Ref<managed::Array<Vector3>>& corners)
{
    return !corners.IsNull() && corners->get_Length() >= 4;
}
}

// The setters hand the engine the address of their own copy of the value.

Rect RectTransform::get_rect()
{
    Rect value;
    KELVO_ICALL(void(RectTransform*, Rect*), "KelvoEngine.RectTransform::get_rect_Injected(KelvoEngine.Rect&)")(this, &value);
    return value;
}

Vector2 RectTransform::get_anchorMin()
{
    Vector2 value;
    KELVO_ICALL(void(RectTransform*, Vector2*), "KelvoEngine.RectTransform::get_anchorMin_Injected(KelvoEngine.Vector2&)")(this, &value);
    return value;
}

void RectTransform::set_anchorMin(Vector2 value)
{
    KELVO_ICALL(void(RectTransform*, Vector2*), "KelvoEngine.RectTransform::set_anchorMin_Injected(KelvoEngine.Vector2&)")(this, &value);
}

Vector2 RectTransform::get_anchorMax()
{
    Vector2 value;
    KELVO_ICALL(void(RectTransform*, Vector2*), "KelvoEngine.RectTransform::get_anchorMax_Injected(KelvoEngine.Vector2&)")(this, &value);
    return value;
}

void RectTransform::set_anchorMax(Vector2 value)
{
    KELVO_ICALL(void(RectTransform*, Vector2*), "KelvoEngine.RectTransform::set_anchorMax_Injected(KelvoEngine.Vector2&)")(this, &value);
}

Vector2 RectTransform::get_anchoredPosition()
{
    Vector2 value;
    KELVO_ICALL(void(RectTransform*, Vector2*), "KelvoEngine.RectTransform::get_anchoredPosition_Injected(KelvoEngine.Vector2&)")(this, &value);
    return value;
}

void RectTransform::set_anchoredPosition(Vector2 value)
{
    KELVO_ICALL(void(RectTransform*, Vector2*), "KelvoEngine.RectTransform::set_anchoredPosition_Injected(KelvoEngine.Vector2&)")(this, &value);
}

Vector2 RectTransform::get_sizeDelta()
{
    Vector2 value;
    KELVO_ICALL(void(RectTransform*, Vector2*), "KelvoEngine.RectTransform::get_sizeDelta_Injected(KelvoEngine.Vector2&)")(this, &value);
    return value;
}

void RectTransform::set_sizeDelta(Vector2 value)
{
    KELVO_ICALL(void(RectTransform*, Vector2*), "KelvoEngine.RectTransform::set_sizeDelta_Injected(KelvoEngine.Vector2&)")(this, &value);
}

Vector2 RectTransform::get_pivot()
{
    Vector2 value;
    KELVO_ICALL(void(RectTransform*, Vector2*), "KelvoEngine.RectTransform::get_pivot_Injected(KelvoEngine.Vector2&)")(this, &value);
    return value;
}

void RectTransform::set_pivot(Vector2 value)
{
    KELVO_ICALL(void(RectTransform*, Vector2*), "KelvoEngine.RectTransform::set_pivot_Injected(KelvoEngine.Vector2&)")(this, &value);
}

void RectTransform::set_anchoredPositionWithDepth(const Vector3& value)
{
    set_anchoredPosition(Vector2(value.x, value.y));
    const Vector3 local = get_localPosition();
    set_localPosition(Vector3(local.x, local.y, value.z));
}

// ---- offsets

Vector2 RectTransform::get_offsetMin()
{
    const Vector2 anchoredPosition = get_anchoredPosition();
    const Vector2 sizeDelta = get_sizeDelta();
    return anchoredPosition - Vector2::Scale(sizeDelta, get_pivot());
}

Vector2 RectTransform::get_offsetMax()
{
    const Vector2 anchoredPosition = get_anchoredPosition();
    const Vector2 sizeDelta = get_sizeDelta();
    return anchoredPosition + Vector2::Scale(sizeDelta, Vector2::get_one() - get_pivot());
}

void RectTransform::set_offsetMin(const Vector2& value)
{
    const Vector2 d = value - get_offsetMin();
    set_sizeDelta(get_sizeDelta() - d);
    const Vector2 anchoredPosition = get_anchoredPosition();
    set_anchoredPosition(anchoredPosition + Vector2::Scale(d, Vector2::get_one() - get_pivot()));
}

void RectTransform::set_offsetMax(const Vector2& value)
{
    const Vector2 d = value - get_offsetMax();
    set_sizeDelta(get_sizeDelta() + d);
    const Vector2 anchoredPosition = get_anchoredPosition();
    set_anchoredPosition(anchoredPosition + Vector2::Scale(d, get_pivot()));
}

// ---- corners

void RectTransform::GetLocalCornerPoints(const managed::Ref<managed::Array<Vector3>>& corners)
{
    if (!RectTransformScript::HoldsFourCorners(corners))
    {
        Debug::LogError(managed::Str(RectTransformScript::kLocalCornersError));
        return;
    }
    const Rect r = get_rect();
    const float x = r.x, y = r.y, xMax = r.x + r.width, yMax = r.y + r.height;
    Vector3* elements = corners->Data();
    elements[0] = Vector3(x, y, 0.0f);
    elements[1] = Vector3(x, yMax, 0.0f);
    elements[2] = Vector3(xMax, yMax, 0.0f);
    elements[3] = Vector3(xMax, y, 0.0f);
}

void RectTransform::GetWorldCornerPoints(const managed::Ref<managed::Array<Vector3>>& corners)
{
    if (!RectTransformScript::HoldsFourCorners(corners))
    {
        Debug::LogError(managed::Str(RectTransformScript::kWorldCornersError));
        return;
    }
    GetLocalCornerPoints(corners);
    const Matrix4x4 localToWorld = get_localToWorldMatrix();
    Vector3* elements = corners->Data();
    for (int32_t i = 0; i < 4; ++i)
        elements[i] = localToWorld.MultiplyPoint(elements[i]);
}

// ---- edge and size helpers

void RectTransform::SetEdgeInsetAndSize(Edge edge, float inset, float size)
{
    const int32_t axis = edge == Edge::Top || edge == Edge::Bottom ? 1 : 0;
    const bool end = edge == Edge::Right || edge == Edge::Top;
    const float anchor = end ? 1.0f : 0.0f;

    Vector2 anchorMin = get_anchorMin();
    anchorMin.set_Item(axis, anchor);
    set_anchorMin(anchorMin);
    Vector2 anchorMax = get_anchorMax();
    anchorMax.set_Item(axis, anchor);
    set_anchorMax(anchorMax);

    Vector2 sizeDelta = get_sizeDelta();
    sizeDelta.set_Item(axis, size);
    set_sizeDelta(sizeDelta);

    Vector2 anchoredPosition = get_anchoredPosition();
    const float pivot = get_pivot().get_Item(axis);
    anchoredPosition.set_Item(axis, end ? -inset - (1.0f - pivot) * size : pivot * size + inset);
    set_anchoredPosition(anchoredPosition);
}

void RectTransform::SetAxisSizeKeepingAnchors(Axis axis, float size)
{
    const int32_t index = static_cast<int32_t>(axis);
    Vector2 sizeDelta = get_sizeDelta();
    const Vector2 parentSize = ParentRectSize();
    const Vector2 anchorMax = get_anchorMax();
    const Vector2 anchorMin = get_anchorMin();
    sizeDelta.set_Item(index, size - parentSize.get_Item(index) * (anchorMax.get_Item(index) - anchorMin.get_Item(index)));
    set_sizeDelta(sizeDelta);
}

Vector2 RectTransform::ParentRectSize()
{
    managed::Ref<Transform> parent = get_parent();
    if (parent.IsNull() || parent->GetClass() != RectTransform::StaticClass() || !parent)
        return Vector2();
    const Rect rect = managed::Cast<RectTransform>(parent)->get_rect();
    return Vector2(rect.width, rect.height);
}

// ---- the event

void RectTransform::add_reapplyDrivenProperties(const managed::Ref<ReapplyDrivenProperties>& value)
{
    managed::AddHandler(*RectTransformScript::s_ReapplyDrivenProperties, value);
}

void RectTransform::remove_reapplyDrivenProperties(const managed::Ref<ReapplyDrivenProperties>& value)
{
    managed::RemoveHandler(*RectTransformScript::s_ReapplyDrivenProperties, value);
}

void RectTransform::SendReapplyDrivenProperties(managed::Ref<RectTransform> driven)
{
    managed::Ref<ReapplyDrivenProperties> handlers = managed::LoadShared(*RectTransformScript::s_ReapplyDrivenProperties);
    if (!handlers.IsNull())
        handlers->Invoke(driven);
}
}

KELVO_REFLECT(KelvoEngine::RectTransform)
{
    KELVO_METHOD(SendReapplyDrivenProperties);
}
KELVO_REFLECT_NESTED(KelvoEngine::RectTransform, ReapplyDrivenProperties) {}
