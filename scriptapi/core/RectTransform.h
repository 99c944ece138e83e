#pragma once
// KelvoEngine.RectTransform: the transform of user-interface objects. Besides its base's
// placement it puts a rectangle into the parent's rectangle through two anchors, an anchored
// position, a size delta and a pivot, all kept by the engine (five internal calls each way and
// the computed rectangle). The script side adds the offsets derived from them, the corner
// queries, two edge and size helpers, and the static event through which the engine asks
// scripts to re-apply the properties that drive a rect transform. Main thread only, except the
// event accessors (any thread).

#include <cstdint>
#include "Platform/ScriptRuntime/Delegate.h"
#include "scriptapi/core/Geometry.h"
#include "scriptapi/core/Transform.h"

namespace KelvoEngine
{
class RectTransform : public Transform
{
    KELVO_CLASS(RectTransform, Transform)
public:
    enum class Edge : int32_t
    {
        Left = 0,
        Right = 1,
        Top = 2,
        Bottom = 3,
    };
    // An index into a Vector2.
    enum class Axis : int32_t
    {
        Horizontal = 0,
        Vertical = 1,
    };
    // Receives the rect transform whose driven properties are to be applied again.
    class ReapplyDrivenProperties;

    // ---- layout values (the engine ignores a new value within 10 units in the last place)
    // The local rectangle, brought up to date first.
    Rect get_rect();
    Vector2 get_anchorMin();
    void set_anchorMin(Vector2 value);
    Vector2 get_anchorMax();
    void set_anchorMax(Vector2 value);
    Vector2 get_anchoredPosition();
    void set_anchoredPosition(Vector2 value);
    Vector2 get_sizeDelta();
    void set_sizeDelta(Vector2 value);
    Vector2 get_pivot();
    void set_pivot(Vector2 value);
    // x and y as the anchored position, z as the local z.
    void set_anchoredPositionWithDepth(const Vector3& value);

    // ---- offsets of the corners from their anchors, each read a fresh internal call
    // Lower-left corner from the lower-left anchor.
    Vector2 get_offsetMin();
    void set_offsetMin(const Vector2& value);
    // Upper-right corner from the upper-right anchor.
    Vector2 get_offsetMax();
    void set_offsetMax(const Vector2& value);

    // ---- corners: (x, y), (x, y + h), (x + w, y + h), (x + w, y) into elements 0 to 3; a null
    // or shorter array logs an error and is left as it is.
    void GetLocalCornerPoints(const managed::Ref<managed::Array<Vector3>>& corners);
    // The same corners through the local-to-world matrix.
    void GetWorldCornerPoints(const managed::Ref<managed::Array<Vector3>>& corners);

    // ---- edge and size helpers
    // Anchors to the parent's edge, inset from it, with the size along that axis; an edge
    // outside the enumeration acts as Left.
    void SetEdgeInsetAndSize(Edge edge, float inset, float size);
    // The size along the axis without moving the anchors; an axis outside the enumeration
    // raises IndexOutOfRangeException before anything is written.
    void SetAxisSizeKeepingAnchors(Axis axis, float size);

    // ---- the engine's request to re-apply driven properties
    static void add_reapplyDrivenProperties(const managed::Ref<ReapplyDrivenProperties>& value);
    static void remove_reapplyDrivenProperties(const managed::Ref<ReapplyDrivenProperties>& value);
    // Called by the engine: the event with the rect transform, nothing without subscribers.
    static void SendReapplyDrivenProperties(managed::Ref<RectTransform> driven);

private:
    // The parent's rectangle size when the parent is a live rect transform, else (0, 0).
    Vector2 ParentRectSize();
};

class RectTransform::ReapplyDrivenProperties : public managed::Delegate<void(managed::Ref<RectTransform>)>
{
    KELVO_CLASS(ReapplyDrivenProperties, managed::Delegate<void(managed::Ref<RectTransform>)>)
};
}
