#pragma once
// KelvoEngine.AnimationCurve and KelvoEngine.Gradient: script objects that are not engine
// objects but each own one native curve or gradient through m_NativePtr (the first field, at
// +16, where the engine's bodies read it). The native object is made by the constructor and
// released by the finaliser, never earlier; copies of the reference share it. Every query
// forwards to the engine; the script side adds the constructors, the straight-line builder,
// the by-value key accessors and the equality rules.
//
// Equality: the same reference or the same native object is equal; otherwise the engine
// compares the two native objects by content. The hash is the low 32 bits of the native
// address, so objects equal by content normally hash differently.

#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Color.h"
#include "scriptapi/core/CurveKeys.h"

namespace KelvoEngine
{
// The behaviour of a curve before its first and after its last key. Values outside the
// table are accepted and read back as ClampForever.
enum class WrapMode : int32_t
{
    Default = 0,
    Once = 1,
    Clamp = 1,
    Loop = 2,
    PingPong = 4,
    ClampForever = 8,
};

class AnimationCurve : public System::Object
{
    KELVO_CLASS(AnimationCurve, System::Object)
public:
    // ---- construction
    AnimationCurve() = default;
    // A curve over a copy of the keys (null: empty); non-finite keys are dropped, the rest sorted.
    explicit AnimationCurve(const managed::Ref<managed::Array<Keyframe>>& keys) { CreateNative(keys); }
    // An empty curve.
    void Ctor() { CreateNative(nullptr); }
    // Two keys with the slope between them as the inner tangents and flat outer tangents; one
    // key (timeStart, valueStart) when the two times are exactly equal.
    static managed::Ref<AnimationCurve> StraightLine(float timeStart, float valueStart, float timeEnd, float valueEnd);
    // Releases the native curve; the base finaliser runs even when the release raises.
    void Finalize() override;

    // ---- keys
    float Evaluate(float time);
    // A new array holding a copy of the keys.
    managed::Ref<managed::Array<Keyframe>> get_keys();
    void set_keys(const managed::Ref<managed::Array<Keyframe>>& keys);
    // The new key's index, or -1 (nothing added) when a key has exactly that time.
    int32_t AddKey(Keyframe key);
    int32_t AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }
    // The key's new index; IndexOutOfRangeException "MoveKey" for an index outside the keys.
    int32_t MoveKey(int32_t index, const Keyframe& key);
    // IndexOutOfRangeException "GetKey" for an index outside the keys.
    Keyframe get_Item(int32_t index) { return GetKey(index); }
    Keyframe GetKey(int32_t index);
    int32_t get_length();

    // ---- wrap modes (a value set reads back as the engine keeps it: 1 and 3 as 8)
    WrapMode get_preWrapMode();
    void set_preWrapMode(WrapMode mode);
    WrapMode get_postWrapMode();
    void set_postWrapMode(WrapMode mode);

    // ---- equality
    bool Equals(const managed::Ref<System::Object>& other) override;
    bool Equals(const managed::Ref<AnimationCurve>& other);
    int32_t GetHashCode() override { return static_cast<int32_t>(reinterpret_cast<intptr_t>(m_NativePtr)); }

    void* m_NativePtr = nullptr; // the engine's curve, owned until the finaliser

private:
    void CreateNative(const managed::Ref<managed::Array<Keyframe>>& keys);
};

class Gradient : public System::Object
{
    KELVO_CLASS(Gradient, System::Object)
public:
    void Ctor();
    // Releases the native gradient; the base finaliser runs even when the release raises.
    void Finalize() override;

    // The colour at a time (clamped to 0..1).
    Color Evaluate(float time);
    // Replaces the colour keys; more than eight keys or null: the engine logs an error and
    // keeps the old keys.
    void set_colorKeys(const managed::Ref<managed::Array<GradientColorKey>>& keys);

    bool Equals(const managed::Ref<System::Object>& other) override;
    bool Equals(const managed::Ref<Gradient>& other);
    int32_t GetHashCode() override { return static_cast<int32_t>(reinterpret_cast<intptr_t>(m_NativePtr)); }

    void* m_NativePtr = nullptr; // the engine's gradient, owned until the finaliser
};
}
