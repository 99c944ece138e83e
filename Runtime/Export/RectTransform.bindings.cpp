// Internal-call bodies of KelvoEngine.RectTransform: the computed rectangle and the five
// anchoring vectors, by address (two floats; the rectangle four). The getters bring the layout
// up to date first; the setters leave a value within 10 units in the last place of the stored
// one alone.

#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Transform/RectTransform.h"

namespace RectTransformBindings
{
UI::RectTransform& Self(System::Object* self)
{
    return Scripting::ResolveReceiver<UI::RectTransform>(self);
}

void GetRect(System::Object* self, Rectf* out) { *out = Self(self).GetRect(); }
void GetAnchorMin(System::Object* self, Vector2f* out) { *out = Self(self).GetAnchorMin(); }
void SetAnchorMin(System::Object* self, Vector2f* value) { Self(self).SetAnchorMin(*value); }
void GetAnchorMax(System::Object* self, Vector2f* out) { *out = Self(self).GetAnchorMax(); }
void SetAnchorMax(System::Object* self, Vector2f* value) { Self(self).SetAnchorMax(*value); }
void GetAnchoredPosition(System::Object* self, Vector2f* out) { *out = Self(self).GetAnchoredPosition(); }
void SetAnchoredPosition(System::Object* self, Vector2f* value) { Self(self).SetAnchoredPosition(*value); }
void GetSizeDelta(System::Object* self, Vector2f* out) { *out = Self(self).GetSizeDelta(); }
void SetSizeDelta(System::Object* self, Vector2f* value) { Self(self).SetSizeDelta(*value); }
void GetPivot(System::Object* self, Vector2f* out) { *out = Self(self).GetPivot(); }
void SetPivot(System::Object* self, Vector2f* value) { Self(self).SetPivot(*value); }
}

KELVO_BINDING("KelvoEngine.RectTransform", "get_rect_Injected", RectTransformBindings::GetRect);
KELVO_BINDING("KelvoEngine.RectTransform", "get_anchorMin_Injected", RectTransformBindings::GetAnchorMin);
KELVO_BINDING("KelvoEngine.RectTransform", "set_anchorMin_Injected", RectTransformBindings::SetAnchorMin);
KELVO_BINDING("KelvoEngine.RectTransform", "get_anchorMax_Injected", RectTransformBindings::GetAnchorMax);
KELVO_BINDING("KelvoEngine.RectTransform", "set_anchorMax_Injected", RectTransformBindings::SetAnchorMax);
KELVO_BINDING("KelvoEngine.RectTransform", "get_anchoredPosition_Injected", RectTransformBindings::GetAnchoredPosition);
KELVO_BINDING("KelvoEngine.RectTransform", "set_anchoredPosition_Injected", RectTransformBindings::SetAnchoredPosition);
KELVO_BINDING("KelvoEngine.RectTransform", "get_sizeDelta_Injected", RectTransformBindings::GetSizeDelta);
KELVO_BINDING("KelvoEngine.RectTransform", "set_sizeDelta_Injected", RectTransformBindings::SetSizeDelta);
KELVO_BINDING("KelvoEngine.RectTransform", "get_pivot_Injected", RectTransformBindings::GetPivot);
KELVO_BINDING("KelvoEngine.RectTransform", "set_pivot_Injected", RectTransformBindings::SetPivot);
