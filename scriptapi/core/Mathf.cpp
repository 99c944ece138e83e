#include "scriptapi/core/Mathf.h"

#include "Platform/ScriptRuntime/Reflection.h"

namespace KelvoEngine
{
managed::Static<FloatLimits::Statics> FloatLimits::s_Statics;
managed::Static<Mathf::Statics> Mathf::s_Statics;

Mathf::Statics::Statics()
{
    // The float limits' class is initialised first; its flag decides between its two values.
    FloatLimits::Statics& limits = *FloatLimits::s_Statics;
    Epsilon = limits.FlushToZero ? limits.MinNormal : limits.MinDenormal;
}

float Mathf::Log(float f, float base)
{
    const float result = static_cast<float>(std::log(static_cast<double>(f)) / std::log(static_cast<double>(base)));
    return result == 0.0f ? 0.0f : result;
}

float Mathf::Min(const managed::Ref<managed::Array<float>>& values)
{
    const int32_t length = values->get_Length();
    if (length == 0)
        return 0.0f;
    const float* items = values->Data();
    float smallest = items[0];
    for (int32_t i = 1; i < length; ++i)
        if (items[i] < smallest)
            smallest = items[i];
    return smallest;
}

double Mathf::RoundToDouble(float f)
{
    const double d = static_cast<double>(f);
    double integral = 0.0;
    const double fraction = std::modf(d, &integral);
    const bool even = (managed::ToInt64(integral) & 1) == 0;
    if (f >= 0.0f)
    {
        if (fraction == 0.5)
            return even ? integral : integral + 1.0;
        return std::floor(d + 0.5);
    }
    if (fraction == -0.5)
        return even ? integral : integral - 1.0;
    return std::ceil(d - 0.5);
}

bool Mathf::Approximately(float a, float b)
{
    const float magnitude = Abs(a) > Abs(b) ? Abs(a) : Abs(b);
    const float tolerance = Max(magnitude * std::bit_cast<float>(0x358637bdu), Epsilon() * 8.0f);
    return Abs(b - a) < tolerance;
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
{
    smoothTime = Max(std::bit_cast<float>(0x38d1b717u), smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / ((x + 1.0f) + x * (x * std::bit_cast<float>(0x3ef5c28fu)) + x * (x * (x * std::bit_cast<float>(0x3e70a3d7u))));
    float change = current - target;
    const float maxChange = maxSpeed * smoothTime;
    if (change < -maxChange)
        change = -maxChange;
    else if (change > maxChange)
        change = maxChange;
    const float adjustedTarget = current - change;
    const float temp = (currentVelocity + omega * change) * deltaTime;
    float newVelocity = (currentVelocity - omega * temp) * decay;
    float output = adjustedTarget + (change + temp) * decay;
    if ((target - current > 0.0f) == (output > target))
    {
        output = target;
        newVelocity = (output - target) / deltaTime;
    }
    currentVelocity = newVelocity;
    return output;
}

int32_t Mathf::ClosestPowerOfTwo(int32_t value)
{
    return KELVO_ICALL(int32_t(int32_t), "KelvoEngine.Mathf::ClosestPowerOfTwo(System.Int32)")(value);
}

float Mathf::GammaToLinearSpace(float value)
{
    return KELVO_ICALL(float(float), "KelvoEngine.Mathf::GammaToLinearSpace(System.Single)")(value);
}

float Mathf::LinearToGammaSpace(float value)
{
    return KELVO_ICALL(float(float), "KelvoEngine.Mathf::LinearToGammaSpace(System.Single)")(value);
}
}

KELVO_REFLECT(KelvoEngine::FloatLimits) {}
KELVO_REFLECT(KelvoEngine::Mathf) {}
