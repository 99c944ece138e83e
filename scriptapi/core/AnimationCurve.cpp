#include "scriptapi/core/AnimationCurve.h"

#include "Platform/ScriptRuntime/Reflection.h"

namespace KelvoEngine
{

namespace CurveEquality
{
// The object form shared by curves and gradients: null, the same reference, another run-time
// class, then the typed form on the cast argument.
template<class T>
bool EqualsObject(T& self, const managed::Ref<System::Object>& other)
{
    if (other.IsNull())
        return false;
    if (other.Get() == &self)
        return true;
    if (other->GetClass() != self.GetClass())
        return false;
    return self.Equals(managed::Cast<T>(other));
}

template<class T>
bool EqualsTyped(T& self, const managed::Ref<T>& other, bool (*compare)(System::Object*, void*))
{
    if (other.IsNull())
        return false;
    if (other.Get() == &self || self.m_NativePtr == other->m_NativePtr)
        return true;
    return compare(&self, other->m_NativePtr);
}
}

// ---- AnimationCurve

void AnimationCurve::CreateNative(const managed::Ref<managed::Array<Keyframe>>& keys)
{
    m_NativePtr = KELVO_ICALL(void*(System::Object*), "KelvoEngine.AnimationCurve::Internal_Create(KelvoEngine.Keyframe[])")(keys.GetObject());
}

managed::Ref<AnimationCurve> AnimationCurve::StraightLine(float timeStart, float valueStart, float timeEnd, float valueEnd)
{
    if (timeStart == timeEnd)
        return managed::New<AnimationCurve>(managed::NewArray<Keyframe>({Keyframe(timeStart, valueStart)}));
    const float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
    return managed::New<AnimationCurve>(managed::NewArray<Keyframe>(
        {Keyframe(timeStart, valueStart, 0.0f, slope), Keyframe(timeEnd, valueEnd, slope, 0.0f)}));
}

void AnimationCurve::Finalize()
{
    try
    {
        KELVO_ICALL(void(void*), "KelvoEngine.AnimationCurve::Internal_Destroy(System.IntPtr)")(m_NativePtr);
    }
    catch (...)
    {
        Super::Finalize();
        throw;
    }
    Super::Finalize();
}

float AnimationCurve::Evaluate(float time)
{
    return KELVO_ICALL(float(System::Object*, float), "KelvoEngine.AnimationCurve::Evaluate(System.Single)")(this, time);
}

managed::Ref<managed::Array<Keyframe>> AnimationCurve::get_keys()
{
    return managed::Cast<managed::Array<Keyframe>>(
        KELVO_ICALL(managed::Ref<System::Object>(System::Object*), "KelvoEngine.AnimationCurve::GetKeys()")(this));
}

void AnimationCurve::set_keys(const managed::Ref<managed::Array<Keyframe>>& keys)
{
    KELVO_ICALL(void(System::Object*, System::Object*), "KelvoEngine.AnimationCurve::SetKeys(KelvoEngine.Keyframe[])")(this, keys.GetObject());
}

int32_t AnimationCurve::AddKey(Keyframe key)
{
    return KELVO_ICALL(int32_t(System::Object*, Keyframe&), "KelvoEngine.AnimationCurve::AddKey_Internal_Injected(KelvoEngine.Keyframe&)")(
        this, key);
}

int32_t AnimationCurve::MoveKey(int32_t index, const Keyframe& key)
{
    Keyframe copy = key;
    return KELVO_ICALL(int32_t(System::Object*, int32_t, Keyframe&),
        "KelvoEngine.AnimationCurve::MoveKey_Injected(System.Int32,KelvoEngine.Keyframe&)")(this, index, copy);
}

Keyframe AnimationCurve::GetKey(int32_t index)
{
    Keyframe key;
    KELVO_ICALL(void(System::Object*, int32_t, Keyframe&), "KelvoEngine.AnimationCurve::GetKey_Injected(System.Int32,KelvoEngine.Keyframe&)")(
        this, index, key);
    return key;
}

int32_t AnimationCurve::get_length()
{
    return KELVO_ICALL(int32_t(System::Object*), "KelvoEngine.AnimationCurve::get_length()")(this);
}

WrapMode AnimationCurve::get_preWrapMode()
{
    return static_cast<WrapMode>(KELVO_ICALL(int32_t(System::Object*), "KelvoEngine.AnimationCurve::get_preWrapMode()")(this));
}

void AnimationCurve::set_preWrapMode(WrapMode mode)
{
    KELVO_ICALL(void(System::Object*, int32_t), "KelvoEngine.AnimationCurve::set_preWrapMode(KelvoEngine.WrapMode)")(
        this, static_cast<int32_t>(mode));
}

WrapMode AnimationCurve::get_postWrapMode()
{
    return static_cast<WrapMode>(KELVO_ICALL(int32_t(System::Object*), "KelvoEngine.AnimationCurve::get_postWrapMode()")(this));
}

void AnimationCurve::set_postWrapMode(WrapMode mode)
{
    KELVO_ICALL(void(System::Object*, int32_t), "KelvoEngine.AnimationCurve::set_postWrapMode(KelvoEngine.WrapMode)")(
        this, static_cast<int32_t>(mode));
}

bool AnimationCurve::Equals(const managed::Ref<System::Object>& other)
{
    return CurveEquality::EqualsObject(*this, other);
}

bool AnimationCurve::Equals(const managed::Ref<AnimationCurve>& other)
{
    return CurveEquality::EqualsTyped(*this, other,
        KELVO_ICALL(bool(System::Object*, void*), "KelvoEngine.AnimationCurve::Internal_Equals(System.IntPtr)"));
}

// ---- Gradient

void Gradient::Ctor()
{
    m_NativePtr = KELVO_ICALL(void*(), "KelvoEngine.Gradient::Init()")();
}

void Gradient::Finalize()
{
    try
    {
        KELVO_ICALL(void(System::Object*), "KelvoEngine.Gradient::Cleanup()")(this);
    }
    catch (...)
    {
        Super::Finalize();
        throw;
    }
    Super::Finalize();
}

Color Gradient::Evaluate(float time)
{
    Color color;
    KELVO_ICALL(void(System::Object*, float, Color&), "KelvoEngine.Gradient::Evaluate_Injected(System.Single,KelvoEngine.Color&)")(
        this, time, color);
    return color;
}

void Gradient::set_colorKeys(const managed::Ref<managed::Array<GradientColorKey>>& keys)
{
    KELVO_ICALL(void(System::Object*, System::Object*), "KelvoEngine.Gradient::set_colorKeys(KelvoEngine.GradientColorKey[])")(
        this, keys.GetObject());
}

bool Gradient::Equals(const managed::Ref<System::Object>& other)
{
    return CurveEquality::EqualsObject(*this, other);
}

bool Gradient::Equals(const managed::Ref<Gradient>& other)
{
    return CurveEquality::EqualsTyped(*this, other,
        KELVO_ICALL(bool(System::Object*, void*), "KelvoEngine.Gradient::Internal_Equals(System.IntPtr)"));
}
}

KELVO_REFLECT(KelvoEngine::AnimationCurve)
{
    KELVO_FIELD(m_NativePtr);
}
KELVO_REFLECT(KelvoEngine::Gradient)
{
    KELVO_FIELD(m_NativePtr);
}
// The engine reads the native address right after the object header.
KELVO_ASSERT_FIELD_OFFSET(KelvoEngine::AnimationCurve, m_NativePtr, 16);
KELVO_ASSERT_FIELD_OFFSET(KelvoEngine::Gradient, m_NativePtr, 16);
