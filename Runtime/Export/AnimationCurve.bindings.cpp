// Internal-call bodies of KelvoEngine.AnimationCurve and KelvoEngine.Gradient: value holders
// whose script object owns a native curve or gradient (general label) through the address in
// its first field. Keys cross in the engine's own layouts: Keyframe (28 bytes) and
// GradientColorKey (20 bytes), which the script structs mirror, so key arrays are read in
// place.

#include <algorithm>
#include <cmath>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingObjects.h"

namespace AnimationCurveBindings
{
using Scripting::ResolveValueHolder;

// The holder's address without the receiver check: equality treats a zero address as a value.
const void* HolderAddress(const System::Object* self)
{
    return self != nullptr ? *reinterpret_cast<void* const*>(reinterpret_cast<const char*>(self) + 16) : nullptr;
}

// Non-finite keys are dropped, the rest sorted by time.
void* Internal_Create(System::Object* keys)
{
    dynamic_array<Keyframe> view;
    Scripting::MakeArrayView(keys, view);
    AnimationCurve* curve = KELVO_NEW(AnimationCurve, kMemDefault)();
    curve->SetKeys(view.data(), view.size());
    return curve;
}

// A zero address does nothing.
void Internal_Destroy(void* address)
{
    AnimationCurve* curve = static_cast<AnimationCurve*>(address);
    if (curve != nullptr)
        KELVO_DELETE(curve, kMemDefault);
}

bool Internal_Equals(System::Object* self, void* other)
{
    const void* mine = HolderAddress(self);
    if (mine == other)
        return true;
    if (mine == nullptr || other == nullptr)
        return false;
    const AnimationCurve::KeyframeContainer& a = static_cast<const AnimationCurve*>(mine)->GetKeys();
    const AnimationCurve::KeyframeContainer& b = static_cast<const AnimationCurve*>(other)->GetKeys();
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

float Evaluate(System::Object* self, float time)
{
    return ResolveValueHolder<AnimationCurve>(self).Evaluate(time);
}

// -1, adding nothing, when a key already has exactly this time.
int32_t AddKey(System::Object* self, const Keyframe& key)
{
    return ResolveValueHolder<AnimationCurve>(self).AddKey(key);
}

// A time within this of a neighbour of the new position would make the moved key collide.
constexpr float kMoveKeyTimeTolerance = 0.00001f;

bool CollidesNearPosition(const AnimationCurve& curve, float time)
{
    const AnimationCurve::KeyframeContainer& keys = curve.GetKeys();
    const int count = static_cast<int>(keys.size());
    const int position = static_cast<int>(
        std::lower_bound(keys.begin(), keys.end(), time, [](const Keyframe& k, float t) { return k.time < t; }) - keys.begin());
    const int candidates[4] = {position - 1, position, position + 1, count - 1};
    for (int index : candidates)
        if (index >= 0 && index < count && std::fabs(keys[index].time - time) <= kMoveKeyTimeTolerance)
            return true;
    return false;
}

int32_t MoveKey(System::Object* self, int32_t index, const Keyframe& key)
{
    AnimationCurve& curve = ResolveValueHolder<AnimationCurve>(self);
    if (index < 0 || index >= curve.GetKeyCount())
        Scripting::RaiseManagedException(Scripting::CreateIndexOutOfRangeException("MoveKey"));
    const float oldTime = curve.GetKey(index).time;
    curve.RemoveKeys(index, index + 1);
    Keyframe moved = key;
    if (CollidesNearPosition(curve, moved.time))
        moved.time = oldTime;
    return curve.AddKey(moved);
}

int32_t GetKeyCount(System::Object* self)
{
    return ResolveValueHolder<AnimationCurve>(self).GetKeyCount();
}

void SetKeys(System::Object* self, System::Object* keys)
{
    AnimationCurve& curve = ResolveValueHolder<AnimationCurve>(self);
    dynamic_array<Keyframe> view;
    Scripting::MakeArrayView(keys, view);
    curve.SetKeys(view.data(), view.size());
}

// An index outside the keys raises IndexOutOfRangeException "GetKey" after writing the
// fallback key: zeros with both weights 1/3.
void GetKey(System::Object* self, int32_t index, Keyframe& out)
{
    const AnimationCurve& curve = ResolveValueHolder<AnimationCurve>(self);
    if (index >= 0 && index < curve.GetKeyCount())
    {
        out = curve.GetKey(index);
        return;
    }
    out = Keyframe(0.0f, 0.0f);
    out.inWeight = 1.0f / 3.0f;
    out.outWeight = 1.0f / 3.0f;
    Scripting::RaiseManagedException(Scripting::CreateIndexOutOfRangeException("GetKey"));
}

ScriptingArrayPtr GetKeys(System::Object* self)
{
    const AnimationCurve& curve = ResolveValueHolder<AnimationCurve>(self);
    ScriptingClassPtr keyClass = Scripting::RequireCoreModuleElementClass("Keyframe");
    const int32_t count = curve.GetKeyCount();
    ScriptingArrayPtr keys = Scripting::NewArray(keyClass, sizeof(Keyframe), count);
    for (int32_t i = 0; i < count; ++i)
        *static_cast<Keyframe*>(Scripting::GetArrayElementPtr(keys, i, sizeof(Keyframe))) = curve.GetKey(i);
    return keys;
}

int32_t GetPreWrapMode(System::Object* self) { return ResolveValueHolder<AnimationCurve>(self).GetPreInfinity(); }
void SetPreWrapMode(System::Object* self, int32_t mode) { ResolveValueHolder<AnimationCurve>(self).SetPreInfinity(mode); }
int32_t GetPostWrapMode(System::Object* self) { return ResolveValueHolder<AnimationCurve>(self).GetPostInfinity(); }
void SetPostWrapMode(System::Object* self, int32_t mode) { ResolveValueHolder<AnimationCurve>(self).SetPostInfinity(mode); }
}

namespace Gradient_Bindings
{
using Scripting::ResolveValueHolder;

void* Init()
{
    return KELVO_NEW(Gradient, kMemDefault)();
}

void Cleanup(System::Object* self)
{
    Gradient* gradient = &ResolveValueHolder<Gradient>(self);
    KELVO_DELETE(gradient, kMemDefault);
}

bool Internal_Equals(System::Object* self, void* other)
{
    const void* mine = AnimationCurveBindings::HolderAddress(self);
    if (mine == other)
        return true;
    if (mine == nullptr || other == nullptr)
        return false;
    return *static_cast<const Gradient*>(mine) == *static_cast<const Gradient*>(other);
}

void Evaluate(System::Object* self, float time, ColorRGBAf& out)
{
    const Gradient& gradient = ResolveValueHolder<Gradient>(self);
    out = gradient.Evaluate(time < 0.0f ? 0.0f : (time > 1.0f ? 1.0f : time));
}

// A null array or more than eight keys is refused with an error and changes nothing.
void SetColorKeys(System::Object* self, System::Object* keys)
{
    Gradient& gradient = ResolveValueHolder<Gradient>(self);
    if (keys == nullptr)
    {
        ErrorString("SetKeys: Invalid input ColorKey array");
        return;
    }
    dynamic_array<GradientColorKey> view;
    Scripting::MakeArrayView(keys, view);
    if (view.size() > static_cast<size_t>(Gradient::kMaxKeys))
    {
        ErrorStringMsg("Max number of color keys is %d (given %d)", Gradient::kMaxKeys, static_cast<int>(view.size()));
        return;
    }
    gradient.SetColorKeys(view.data(), static_cast<int>(view.size()));
}
}

KELVO_BINDING("KelvoEngine.AnimationCurve", "Internal_Destroy", AnimationCurveBindings::Internal_Destroy);
KELVO_BINDING("KelvoEngine.AnimationCurve", "Internal_Create", AnimationCurveBindings::Internal_Create);
KELVO_BINDING("KelvoEngine.AnimationCurve", "Internal_Equals", AnimationCurveBindings::Internal_Equals);
KELVO_BINDING("KelvoEngine.AnimationCurve", "Evaluate", AnimationCurveBindings::Evaluate);
KELVO_BINDING("KelvoEngine.AnimationCurve", "AddKey_Internal_Injected", AnimationCurveBindings::AddKey);
KELVO_BINDING("KelvoEngine.AnimationCurve", "MoveKey_Injected", AnimationCurveBindings::MoveKey);
KELVO_BINDING("KelvoEngine.AnimationCurve", "get_length", AnimationCurveBindings::GetKeyCount);
KELVO_BINDING("KelvoEngine.AnimationCurve", "SetKeys", AnimationCurveBindings::SetKeys);
KELVO_BINDING("KelvoEngine.AnimationCurve", "GetKey_Injected", AnimationCurveBindings::GetKey);
KELVO_BINDING("KelvoEngine.AnimationCurve", "GetKeys", AnimationCurveBindings::GetKeys);
KELVO_BINDING("KelvoEngine.AnimationCurve", "get_preWrapMode", AnimationCurveBindings::GetPreWrapMode);
KELVO_BINDING("KelvoEngine.AnimationCurve", "set_preWrapMode", AnimationCurveBindings::SetPreWrapMode);
KELVO_BINDING("KelvoEngine.AnimationCurve", "get_postWrapMode", AnimationCurveBindings::GetPostWrapMode);
KELVO_BINDING("KelvoEngine.AnimationCurve", "set_postWrapMode", AnimationCurveBindings::SetPostWrapMode);
KELVO_BINDING("KelvoEngine.Gradient", "Init", Gradient_Bindings::Init);
KELVO_BINDING("KelvoEngine.Gradient", "Cleanup", Gradient_Bindings::Cleanup);
KELVO_BINDING("KelvoEngine.Gradient", "Internal_Equals", Gradient_Bindings::Internal_Equals);
KELVO_BINDING("KelvoEngine.Gradient", "Evaluate_Injected", Gradient_Bindings::Evaluate);
KELVO_BINDING("KelvoEngine.Gradient", "set_colorKeys", Gradient_Bindings::SetColorKeys);
