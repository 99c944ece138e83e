// Internal-call bodies of KelvoEngine.Transform. Values cross by address in the engine's own
// layouts (three or four floats, sixteen floats column by column); transforms come back as
// their wrappers (null for none). Every body resolves its receiver before it reads anything.

#include <climits>
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Transform/Transform.h"

namespace TransformBindings
{
using Scripting::ResolveReceiver;

Transform& Self(System::Object* self)
{
    return ResolveReceiver<Transform>(self);
}

void GetPosition(System::Object* self, Vector3f* out) { *out = Self(self).GetPosition(); }
void SetPosition(System::Object* self, Vector3f* value) { Self(self).SetPosition(*value); }
void GetLocalPosition(System::Object* self, Vector3f* out) { *out = Self(self).GetLocalPosition(); }
void SetLocalPosition(System::Object* self, Vector3f* value) { Self(self).SetLocalPosition(*value); }
void GetRotation(System::Object* self, Quaternionf* out) { *out = Self(self).GetRotation(); }
void SetRotation(System::Object* self, Quaternionf* value) { Self(self).SetRotation(*value); }
void GetLocalRotation(System::Object* self, Quaternionf* out) { *out = Self(self).GetLocalRotation(); }
void SetLocalRotation(System::Object* self, Quaternionf* value) { Self(self).SetLocalRotation(*value); }
void GetLocalScale(System::Object* self, Vector3f* out) { *out = Self(self).GetLocalScale(); }
void SetLocalScale(System::Object* self, Vector3f* value) { Self(self).SetLocalScale(*value); }
void GetLossyScale(System::Object* self, Vector3f* out) { *out = Self(self).GetLossyScale(); }
void GetWorldToLocalMatrix(System::Object* self, Matrix4x4f* out) { *out = Self(self).GetWorldToLocalMatrix(); }
void GetLocalToWorldMatrix(System::Object* self, Matrix4x4f* out) { *out = Self(self).GetLocalToWorldMatrix(); }

ScriptingObjectPtr GetParent(System::Object* self)
{
    return Scripting::GetOrCreateScriptingWrapper(Self(self).GetParent());
}

// A null or destroyed parent makes the transform a root. The engine's refusals leave the tree
// as it was and are not raised.
void SetParent(System::Object* self, System::Object* parent, int32_t worldPositionStays)
{
    Transform& transform = Self(self);
    transform.SetParent(static_cast<Transform*>(Scripting::NativeFromWrapper(parent)), Scripting::ToBool(worldPositionStays));
}

// Look-at keeps the rotation when the point is (nearly) the transform's own position.
void LookAt(System::Object* self, Vector3f* worldPosition, Vector3f* worldUp)
{
    Self(self).LookAt(*worldPosition, *worldUp);
}

void TransformDirection(System::Object* self, Vector3f* direction, Vector3f* out) { *out = Self(self).TransformDirection(*direction); }
void TransformVector(System::Object* self, Vector3f* vector, Vector3f* out) { *out = Self(self).TransformVector(*vector); }
void TransformPoint(System::Object* self, Vector3f* position, Vector3f* out) { *out = Self(self).TransformPoint(*position); }
void InverseTransformPoint(System::Object* self, Vector3f* position, Vector3f* out) { *out = Self(self).InverseTransformPoint(*position); }

ScriptingObjectPtr GetRoot(System::Object* self)
{
    return Scripting::GetOrCreateScriptingWrapper(Self(self).GetRoot());
}

int32_t GetChildCount(System::Object* self)
{
    return static_cast<int32_t>(Self(self).GetChildCount());
}

void SetAsFirstSibling(System::Object* self) { Self(self).SetAsFirstSibling(); }
void SetAsLastSibling(System::Object* self) { Self(self).SetSiblingIndex(INT_MAX); }
void SetSiblingIndex(System::Object* self, int32_t index) { Self(self).SetSiblingIndex(index); }
int32_t GetSiblingIndex(System::Object* self) { return Self(self).GetSiblingIndex(); }

// The transform is the first argument here; a null path finds nothing.
ScriptingObjectPtr FindRelativeTransformWithPath(System::Object* transform, System::Object* path, int32_t isActiveOnly)
{
    Transform& from = Self(transform);
    if (path == nullptr)
        return ScriptingObjectPtr();
    Scripting::ScriptingStringMarshaller text(path);
    return Scripting::GetOrCreateScriptingWrapper(::FindRelativeTransformWithPath(from, text.Get().c_str(), Scripting::ToBool(isActiveOnly)));
}

int32_t IsChildOf(System::Object* self, System::Object* parent)
{
    Transform& transform = Self(self);
    return transform.IsChildOf(Scripting::RequireArgument<Transform>(parent, "parent")) ? 1 : 0;
}

ScriptingObjectPtr GetChild(System::Object* self, int32_t index)
{
    Transform& transform = Self(self);
    if (index < 0 || static_cast<size_t>(index) >= transform.GetChildCount())
        Scripting::RaiseKelvoException("Transform child out of bounds");
    return Scripting::GetOrCreateScriptingWrapper(transform.GetChild(static_cast<size_t>(index)));
}
}

KELVO_BINDING("KelvoEngine.Transform", "get_position_Injected", TransformBindings::GetPosition);
KELVO_BINDING("KelvoEngine.Transform", "set_position_Injected", TransformBindings::SetPosition);
KELVO_BINDING("KelvoEngine.Transform", "get_localPosition_Injected", TransformBindings::GetLocalPosition);
KELVO_BINDING("KelvoEngine.Transform", "set_localPosition_Injected", TransformBindings::SetLocalPosition);
KELVO_BINDING("KelvoEngine.Transform", "get_rotation_Injected", TransformBindings::GetRotation);
KELVO_BINDING("KelvoEngine.Transform", "set_rotation_Injected", TransformBindings::SetRotation);
KELVO_BINDING("KelvoEngine.Transform", "get_localRotation_Injected", TransformBindings::GetLocalRotation);
KELVO_BINDING("KelvoEngine.Transform", "set_localRotation_Injected", TransformBindings::SetLocalRotation);
KELVO_BINDING("KelvoEngine.Transform", "get_localScale_Injected", TransformBindings::GetLocalScale);
KELVO_BINDING("KelvoEngine.Transform", "set_localScale_Injected", TransformBindings::SetLocalScale);
KELVO_BINDING("KelvoEngine.Transform", "GetParent", TransformBindings::GetParent);
KELVO_BINDING("KelvoEngine.Transform", "SetParent", TransformBindings::SetParent);
KELVO_BINDING("KelvoEngine.Transform", "get_worldToLocalMatrix_Injected", TransformBindings::GetWorldToLocalMatrix);
KELVO_BINDING("KelvoEngine.Transform", "get_localToWorldMatrix_Injected", TransformBindings::GetLocalToWorldMatrix);
KELVO_BINDING("KelvoEngine.Transform", "Internal_LookAt_Injected", TransformBindings::LookAt);
KELVO_BINDING("KelvoEngine.Transform", "TransformDirection_Injected", TransformBindings::TransformDirection);
KELVO_BINDING("KelvoEngine.Transform", "TransformVector_Injected", TransformBindings::TransformVector);
KELVO_BINDING("KelvoEngine.Transform", "TransformPoint_Injected", TransformBindings::TransformPoint);
KELVO_BINDING("KelvoEngine.Transform", "InverseTransformPoint_Injected", TransformBindings::InverseTransformPoint);
KELVO_BINDING("KelvoEngine.Transform", "GetRoot", TransformBindings::GetRoot);
KELVO_BINDING("KelvoEngine.Transform", "get_childCount", TransformBindings::GetChildCount);
KELVO_BINDING("KelvoEngine.Transform", "SetAsFirstSibling", TransformBindings::SetAsFirstSibling);
KELVO_BINDING("KelvoEngine.Transform", "SetAsLastSibling", TransformBindings::SetAsLastSibling);
KELVO_BINDING("KelvoEngine.Transform", "SetSiblingIndex", TransformBindings::SetSiblingIndex);
KELVO_BINDING("KelvoEngine.Transform", "GetSiblingIndex", TransformBindings::GetSiblingIndex);
KELVO_BINDING("KelvoEngine.Transform", "FindRelativeTransformWithPath", TransformBindings::FindRelativeTransformWithPath);
KELVO_BINDING("KelvoEngine.Transform", "get_lossyScale_Injected", TransformBindings::GetLossyScale);
KELVO_BINDING("KelvoEngine.Transform", "IsChildOf", TransformBindings::IsChildOf);
KELVO_BINDING("KelvoEngine.Transform", "GetChild", TransformBindings::GetChild);
