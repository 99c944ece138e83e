#include "scriptapi/core/Vector.h"

#include <limits>
#include "Platform/ClassLibrary/Numbers.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/KelvoString.h"

namespace KelvoEngine
{
using namespace managed::literals;

namespace VectorMath
{
const managed::Ref<System::String>& FourComponentPattern()
{
    return u"({0:F1}, {1:F1}, {2:F1}, {3:F1})"_s;
}

void RaiseIndexOutOfRange(const char* message)
{
    managed::Raise<System::IndexOutOfRangeException>(managed::Str(message));
}

managed::Ref<System::String> FormatFloat(float value, const managed::Ref<System::String>& format)
{
    return System::Single::ToString(value, format);
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The stored read-only instances, in the order the static constructors store them.
struct Vector2Statics
{
    Vector2 zero{0.0f, 0.0f}, one{1.0f, 1.0f}, up{0.0f, 1.0f}, down{0.0f, -1.0f}, left{-1.0f, 0.0f}, right{1.0f, 0.0f};
    Vector2 positiveInfinity{kInfinity, kInfinity}, negativeInfinity{-kInfinity, -kInfinity};
};
struct Vector3Statics
{
    Vector3 zero{0.0f, 0.0f, 0.0f}, one{1.0f, 1.0f, 1.0f}, up{0.0f, 1.0f, 0.0f}, down{0.0f, -1.0f, 0.0f};
    Vector3 left{-1.0f, 0.0f, 0.0f}, right{1.0f, 0.0f, 0.0f}, forward{0.0f, 0.0f, 1.0f}, back{0.0f, 0.0f, -1.0f};
    Vector3 positiveInfinity{kInfinity, kInfinity, kInfinity}, negativeInfinity{-kInfinity, -kInfinity, -kInfinity};
};
struct Vector4Statics
{
    Vector4 zero{0.0f, 0.0f, 0.0f, 0.0f}, one{1.0f, 1.0f, 1.0f, 1.0f};
    Vector4 positiveInfinity{kInfinity, kInfinity, kInfinity, kInfinity};
    Vector4 negativeInfinity{-kInfinity, -kInfinity, -kInfinity, -kInfinity};
};
struct Vector2IntStatics
{
    Vector2Int zero{0, 0}, one{1, 1}, up{0, 1}, down{0, -1}, left{-1, 0}, right{1, 0};
};
struct Vector3IntStatics
{
    Vector3Int zero{0, 0, 0}, one{1, 1, 1}, up{0, 1, 0}, down{0, -1, 0}, left{-1, 0, 0}, right{1, 0, 0};
};
managed::Static<Vector2Statics> s_Vector2;
managed::Static<Vector3Statics> s_Vector3;
managed::Static<Vector4Statics> s_Vector4;
managed::Static<Vector2IntStatics> s_Vector2Int;
managed::Static<Vector3IntStatics> s_Vector3Int;

constexpr const char* kVector2IndexMessage = "Invalid Vector2 index!";
constexpr const char* kVector3IndexMessage = "Invalid Vector3 index!";
constexpr const char* kVector4IndexMessage = "Invalid Vector4 index!";

// Unsigned angle in degrees from the cosine; the single-precision arc cosine, not Mathf.Acos.
float AngleFromDot(float dot, float sqrMagnitudeProduct)
{
    const float denominator = std::sqrt(sqrMagnitudeProduct);
    if (denominator < kAngleThreshold)
        return 0.0f;
    const float cosine = Mathf::Clamp(dot / denominator, -1.0f, 1.0f);
    return std::acos(cosine) * Mathf::kRad2Deg;
}
}

// ---- Vector2

float Vector2::get_Item(int32_t index) const
{
    if (index == 0)
        return x;
    if (index == 1)
        return y;
    VectorMath::RaiseIndexOutOfRange(VectorMath::kVector2IndexMessage);
}

void Vector2::set_Item(int32_t index, float value)
{
    if (index == 0)
        x = value;
    else if (index == 1)
        y = value;
    else
        VectorMath::RaiseIndexOutOfRange(VectorMath::kVector2IndexMessage);
}

float Vector2::Angle(const Vector2& from, const Vector2& to)
{
    return VectorMath::AngleFromDot(Dot(from, to), from.get_sqrMagnitude() * to.get_sqrMagnitude());
}

Vector2 Vector2::get_zero() { return VectorMath::s_Vector2->zero; }
Vector2 Vector2::get_one() { return VectorMath::s_Vector2->one; }
Vector2 Vector2::get_up() { return VectorMath::s_Vector2->up; }
Vector2 Vector2::get_right() { return VectorMath::s_Vector2->right; }

managed::Ref<System::String> Vector2::ToString() const
{
    return KelvoString::Format(u"({0:F1}, {1:F1})"_s, x, y);
}

managed::Ref<System::String> Vector2::ToString(const managed::Ref<System::String>& format) const
{
    return KelvoString::Format(u"({0}, {1})"_s, VectorMath::FormatFloat(x, format), VectorMath::FormatFloat(y, format));
}

bool Vector2::Equals(const managed::Ref<System::Object>& other) const
{
    return VectorMath::BoxedEquals(*this, other);
}

// ---- Vector3

float Vector3::get_Item(int32_t index) const
{
    switch (index)
    {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        default: VectorMath::RaiseIndexOutOfRange(VectorMath::kVector3IndexMessage);
    }
}

void Vector3::set_Item(int32_t index, float value)
{
    switch (index)
    {
        case 0: x = value; break;
        case 1: y = value; break;
        case 2: z = value; break;
        default: VectorMath::RaiseIndexOutOfRange(VectorMath::kVector3IndexMessage);
    }
}

Vector3 Vector3::MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta)
{
    const Vector3 d = target - current;
    const float m = d.get_magnitude();
    if (m <= maxDistanceDelta || m < VectorMath::kSmallestDenormal)
        return target;
    return Vector3(current.x + d.x / m * maxDistanceDelta, current.y + d.y / m * maxDistanceDelta, current.z + d.z / m * maxDistanceDelta);
}

float Vector3::Angle(const Vector3& from, const Vector3& to)
{
    return VectorMath::AngleFromDot(Dot(from, to), from.get_sqrMagnitude() * to.get_sqrMagnitude());
}

Vector3 Vector3::get_zero() { return VectorMath::s_Vector3->zero; }
Vector3 Vector3::get_one() { return VectorMath::s_Vector3->one; }
Vector3 Vector3::get_forward() { return VectorMath::s_Vector3->forward; }
Vector3 Vector3::get_back() { return VectorMath::s_Vector3->back; }
Vector3 Vector3::get_up() { return VectorMath::s_Vector3->up; }
Vector3 Vector3::get_down() { return VectorMath::s_Vector3->down; }
Vector3 Vector3::get_left() { return VectorMath::s_Vector3->left; }
Vector3 Vector3::get_right() { return VectorMath::s_Vector3->right; }

managed::Ref<System::String> Vector3::ToString() const
{
    return KelvoString::Format(u"({0:F1}, {1:F1}, {2:F1})"_s, x, y, z);
}

managed::Ref<System::String> Vector3::ToString(const managed::Ref<System::String>& format) const
{
    return KelvoString::Format(u"({0}, {1}, {2})"_s, VectorMath::FormatFloat(x, format), VectorMath::FormatFloat(y, format),
        VectorMath::FormatFloat(z, format));
}

bool Vector3::Equals(const managed::Ref<System::Object>& other) const
{
    return VectorMath::BoxedEquals(*this, other);
}

// ---- Vector4

float Vector4::get_Item(int32_t index) const
{
    switch (index)
    {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        case 3: return w;
        default: VectorMath::RaiseIndexOutOfRange(VectorMath::kVector4IndexMessage);
    }
}

void Vector4::set_Item(int32_t index, float value)
{
    switch (index)
    {
        case 0: x = value; break;
        case 1: y = value; break;
        case 2: z = value; break;
        case 3: w = value; break;
        default: VectorMath::RaiseIndexOutOfRange(VectorMath::kVector4IndexMessage);
    }
}

Vector4 Vector4::get_zero() { return VectorMath::s_Vector4->zero; }
Vector4 Vector4::get_one() { return VectorMath::s_Vector4->one; }

managed::Ref<System::String> Vector4::ToString() const
{
    return KelvoString::Format(VectorMath::FourComponentPattern(), x, y, z, w);
}

bool Vector4::Equals(const managed::Ref<System::Object>& other) const
{
    return VectorMath::BoxedEquals(*this, other);
}

// ---- Vector2Int and Vector3Int

Vector2Int Vector2Int::get_zero() { return VectorMath::s_Vector2Int->zero; }
Vector2Int Vector2Int::get_one() { return VectorMath::s_Vector2Int->one; }

managed::Ref<System::String> Vector2Int::ToString() const
{
    return KelvoString::Format(u"({0}, {1})"_s, x, y);
}

bool Vector2Int::Equals(const managed::Ref<System::Object>& other) const
{
    return VectorMath::BoxedEquals(*this, other);
}

Vector3Int Vector3Int::get_zero() { return VectorMath::s_Vector3Int->zero; }
Vector3Int Vector3Int::get_one() { return VectorMath::s_Vector3Int->one; }

managed::Ref<System::String> Vector3Int::ToString() const
{
    return KelvoString::Format(u"({0}, {1}, {2})"_s, x, y, z);
}

bool Vector3Int::Equals(const managed::Ref<System::Object>& other) const
{
    return VectorMath::BoxedEquals(*this, other);
}
}

KELVO_REFLECT(KelvoEngine::Vector2)
{
    KELVO_FIELD(x);
    KELVO_FIELD(y);
}
KELVO_REFLECT(KelvoEngine::Vector3)
{
    KELVO_FIELD(x);
    KELVO_FIELD(y);
    KELVO_FIELD(z);
}
KELVO_REFLECT(KelvoEngine::Vector4)
{
    KELVO_FIELD(x);
    KELVO_FIELD(y);
    KELVO_FIELD(z);
    KELVO_FIELD(w);
}
KELVO_REFLECT(KelvoEngine::Vector2Int)
{
    KELVO_FIELD(x);
    KELVO_FIELD(y);
}
KELVO_REFLECT(KelvoEngine::Vector3Int)
{
    KELVO_FIELD(x);
    KELVO_FIELD(y);
    KELVO_FIELD(z);
}
