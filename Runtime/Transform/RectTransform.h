#pragma once
// RectTransform (class id 224): the transform of user-interface objects. It places a
// rectangle inside the rectangle of its parent RectTransform: the anchors mark, as fractions
// of the parent's rectangle, where the child's corners are attached; the anchored position
// moves the pivot away from the point between the anchors that the pivot selects; the size
// delta adds to the span between the anchors. From these it derives the local x, y written
// into its hierarchy entry and a cached local rectangle (m_Rect).
//
// The derivation also runs backwards: a position written through the plain Transform
// interface is folded into the anchored position. Position changes are collected through
// the class's bit in the change dispatch and folded once per frame ("UpdateRectTransform"),
// and at once by every layout getter and setter of the same hierarchy. Folding happens only
// at the outermost layout call: messages sent by a layout update may run script code that
// calls back in.
//
// Messages: "OnRectTransformDimensionsChange" to the own game object after the rectangle
// changed (a subtree's arrive children first), "OnRectTransformRemoved" to the subtree on
// deactivation for destroy (parent first).
//
// Stored form: Transform's fields, then "m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition",
// "m_SizeDelta", "m_Pivot", each "Vector2f" (meta flag kTransferAsCompactValue) of "x" and
// "y". The binary stream holds, after Transform's bytes:
//
//   | offset | size | meaning                                |
//   |--------|------|----------------------------------------|
//   | 0      | 8    | anchor min x, y (floats)               |
//   | 8      | 8    | anchor max x, y                        |
//   | 16     | 8    | anchored position x, y                 |
//   | 24     | 8    | size delta x, y                        |
//   | 32     | 8    | pivot x, y                             |
//
// Older data names the anchored position "m_Position".
//
// Main thread only.

#include <cstdint>
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Transform/Transform.h"

namespace UI
{
class RectTransform;
}

// The script side of the class, provided by the script bridge. The default object means
// "no scripts": no method to call.
class RectTransformScriptBridge
{
public:
    virtual ~RectTransformScriptBridge() = default;
    // The core module's static RectTransform.SendReapplyDrivenProperties(RectTransform).
    virtual ScriptingMethodPtr GetSendReapplyDrivenPropertiesMethod() const { return nullptr; }
};
// Installs a bridge (null: the default) and returns the previous one. Not owned.
const RectTransformScriptBridge& SetRectTransformScriptBridge(const RectTransformScriptBridge* bridge);
const RectTransformScriptBridge& GetRectTransformScriptBridge();

// What sizing from a sprite reads of a sprite renderer, provided by the 2D module. The
// default object knows no sprite.
struct SpriteSizing
{
    Vector2f rectSize; // the sprite's rectangle in pixels
    float pixelsPerUnit = 1.0f;
    Vector2f boundsMin; // minimum corner (center - extents) of the sprite's bounds
};
class SpriteSizingSource
{
public:
    virtual ~SpriteSizingSource() = default;
    // True, with the sprite's sizes, when the renderer's sprite reference resolves.
    virtual bool GetSpriteSizing(Kelvo::Component& spriteRenderer, SpriteSizing& out) const { return false; }
};
const SpriteSizingSource& SetSpriteSizingSource(const SpriteSizingSource* source);
const SpriteSizingSource& GetSpriteSizingSource();

namespace UI
{
class RectTransform : public Transform
{
    KELVO_DECLARE_OBJECT(RectTransform, Transform)
public:
    // The binding kind under which the class's animatable properties are registered.
    static constexpr int32_t kAnimationBindingKind = 28;
    // OnAfterLoad mode bits that keep the rectangle update silent: bit 0 (of
    // kAfterLoadFromFile), kAfterLoadCreatedByCode and kAfterLoadActivated; a mode without
    // any of them sends messages.
    static constexpr int32_t kSilentAfterLoadBits = (kAfterLoadFromFile & 1) | kAfterLoadCreatedByCode | kAfterLoadActivated;
    // The mode the animation setter of the local z finishes with.
    static constexpr AfterLoadMode kAfterLoadAnimatedDepth = static_cast<AfterLoadMode>(16);

    RectTransform(MemLabelId label, CreationMode mode);

    RectTransform* AsRectTransform() override { return this; }
    const RectTransform* AsRectTransform() const override { return this; }

    // Transform's finishing; then, on activation, pending position changes are folded; the
    // rectangle is brought up to date with the anchors applied (messages only when mode AND
    // kSilentAfterLoadBits = 0); on activation or a non-silent mode the script method runs.
    void OnAfterLoad(AfterLoadMode mode) override;
    // Anchors (0.5, 0.5), anchored position (0, 0), size delta (100, 100), pivot (0.5, 0.5).
    void ResetToDefaults() override;
    // Sizing from the game object's sprite renderer: the sprite's size in units and the pivot
    // that puts the origin where the sprite's is; (1, 1) for a renderer without sprite;
    // nothing without a renderer.
    void ResetFromContext() override;
    // Mode kDeactivateForDestroy: "OnRectTransformRemoved" to the subtree, parent first;
    // then, for every mode, the script method.
    void OnDeactivated(int32_t mode) override;
    // As ResetToDefaults but the anchored position is kept; then ResetFromContext.
    void ResetDerivedValues() override;

    // Class hooks: the former field name, the two change systems, the per-frame system, the
    // re-parenting message and, with the animation module present, the animation binding.
    static void InitializeClass();
    static void CleanupClass();
    static int32_t GetChangeSystem();
    static int32_t GetHierarchyChangeSystem();

    // ---- layout values. Getters that fold pending position changes of the hierarchy
    // first: GetRect (which also recomputes a dirty rectangle) and GetAnchoredPosition.
    Rectf GetRect();
    Vector2f GetAnchorMin() const { return m_AnchorMin; }
    Vector2f GetAnchorMax() const { return m_AnchorMax; }
    Vector2f GetAnchoredPosition();
    Vector2f GetSizeDelta() const { return m_SizeDelta; }
    Vector2f GetPivot() const { return m_Pivot; }
    // Each folds pending changes, then returns false (nothing sent) when the value equals the
    // stored one within 10 units in the last place; otherwise stores it, updates the
    // rectangles of the subtree with messages and returns true.
    bool SetAnchorMin(const Vector2f& value);
    bool SetAnchorMax(const Vector2f& value);
    bool SetAnchoredPosition(const Vector2f& value);
    bool SetSizeDelta(const Vector2f& value);
    bool SetPivot(const Vector2f& value);
    // Stores the anchored position only (a RectTransform taking a Transform's place).
    void SetAnchoredPositionWithoutNotification(const Vector2f& value) { m_AnchoredPosition = value; }
    // Accepted and ignored: no object drives layout values here.
    void SetDrivenByObject(Object*) {}
    void SetDrivenProperties(int32_t) {}
    Object* GetDrivenByObject() const { return nullptr; }
    // Calls the script method with the object's wrapper; nothing without a scripting
    // manager or without the method.
    void SendReapplyDrivenProperties();

    // ---- re-parenting with the world placement kept (Transform::SetParent, cloning)
    void CapturePlacementBeforeReparent(Vector3f& worldPosition, Vector2f& size);
    // After the new parent is in place: the size delta and the anchored position absorb the
    // change, so that world position and size stay (within rounding).
    void RestorePlacementAfterReparent(const Vector3f& worldPosition, const Vector2f& size, bool sendMessages);

    // Folds every RectTransform's pending position changes (the per-frame system).
    static void ApplyAllPendingPositionChanges();

    // ---- the derivation
    // Folds the pending position changes of this transform's tree (outermost call only).
    void ApplyPendingPositionChanges(bool notify);
    // Recomputes the rectangle (and the local position) and those of the children whose
    // parent rectangle changed; messages after the children's.
    void UpdateRectRecursive(bool sendMessages, const Rectf* givenRect = nullptr);
    bool IsRectDirty() const { return m_RectDirty; }

protected:
    ~RectTransform() override;

private:
    struct AnchorPoints
    {
        Vector2f min;
        Vector2f max;
    };
    enum RecomputeResult : uint32_t
    {
        kPositionChanged = 1,
        kRectChanged = 2,
    };

    bool SetLayoutValue(Vector2f& field, const Vector2f& value);
    void SetLayoutDefaults();
    Rectf GetParentRect();
    AnchorPoints CalculateAnchorPoints();
    Vector2f CalculateLocalPositionFromAnchors();
    Rectf CalculateRectInParent();
    uint32_t RecomputeLocalPositionAndRect();
    void UpdateAnchoredPositionFromLocalPosition(bool notify);
    static void OnParentHierarchyChanged(const TransformAccess* accesses, uint32_t count);

public:
    // The handler of "OnBeforeTransformParentChanged": folds every pending change first.
    void OnBeforeTransformParentChanged();

private:

    Rectf m_Rect; // local rectangle: x = -width * pivot.x, y = -height * pivot.y; valid while !m_RectDirty
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    bool m_ApplyAnchorsOnFold; // set only while OnAfterLoad updates the rectangle
    bool m_RectDirty;
};
}
