#include "Runtime/Math/SphericalHarmonicsL2.h"

#include "Runtime/Math/ShaderVectorPropertySource.h"

namespace SphericalHarmonicsDetail
{
// Turns a light's colour into the irradiance scale the constants expect.
constexpr float kDirectionalLightScale = 2.956793f;

const char* const kBuiltinNames[SphericalHarmonicsL2::kShaderConstantCount] = {
    "kelvo_SHAr", "kelvo_SHAg", "kelvo_SHAb", "kelvo_SHBr", "kelvo_SHBg", "kelvo_SHBb", "kelvo_SHC"};
}

const float kSHConvolution[SphericalHarmonicsL2::kCoefficientCount] = {
    0.2820948f, -0.325735f, 0.325735f, -0.325735f, 0.2731371f, -0.2731371f, 0.07884789f, -0.2731371f, 0.13656856f};

void EvaluateSHBasis(const Vector3f& d, float out[SphericalHarmonicsL2::kCoefficientCount])
{
    out[0] = 0.2820948f;
    out[1] = -0.48860252f * d.y;
    out[2] = 0.48860252f * d.z;
    out[3] = -0.48860252f * d.x;
    out[4] = 1.0925485f * d.x * d.y;
    out[5] = -1.0925485f * d.y * d.z;
    out[6] = 0.9461747f * (d.z * d.z - 0.33333334f);
    out[7] = -1.0925485f * d.x * d.z;
    out[8] = 0.54627424f * (d.x * d.x - d.y * d.y);
}

const char* GetBuiltinShaderVectorPropertyName(int nameId)
{
    if (nameId < kShaderVectorSHAr || nameId > kShaderVectorSHC)
        return nullptr;
    return SphericalHarmonicsDetail::kBuiltinNames[nameId - kShaderVectorSHAr];
}

void SphericalHarmonicsL2::Clear()
{
    for (float& c : m_Coefficients)
        c = 0.0f;
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kChannelCount * kCoefficientCount; ++i)
        m_Coefficients[i] += other.m_Coefficients[i];
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kChannelCount * kCoefficientCount; ++i)
        m_Coefficients[i] += other.m_Coefficients[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    for (int ch = 0; ch < kChannelCount; ++ch)
        GetCoefficient(ch, 0) += color[ch];
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    float basis[kCoefficientCount];
    EvaluateSHBasis(direction, basis);
    for (int ch = 0; ch < kChannelCount; ++ch)
    {
        const float v = color[ch] * SphericalHarmonicsDetail::kDirectionalLightScale;
        for (int k = 0; k < kCoefficientCount; ++k)
            GetCoefficient(ch, k) += basis[k] * kSHConvolution[k] * v;
    }
}

void SphericalHarmonicsL2::GetShaderConstants(Vector4f out[kShaderConstantCount]) const
{
    for (int ch = 0; ch < kChannelCount; ++ch)
    {
        const float* c = m_Coefficients + ch * kCoefficientCount;
        out[ch] = Vector4f(c[3], c[1], c[2], c[0] - c[6]);
        out[3 + ch] = Vector4f(c[4], c[5], 3.0f * c[6], c[7]);
    }
    out[6] = Vector4f(GetCoefficient(0, 8), GetCoefficient(1, 8), GetCoefficient(2, 8), 1.0f);
}

bool SphericalHarmonicsL2::operator==(const SphericalHarmonicsL2& o) const
{
    for (int i = 0; i < kChannelCount * kCoefficientCount; ++i)
    {
        if (m_Coefficients[i] != o.m_Coefficients[i])
            return false;
    }
    return true;
}

void GetDefaultShaderConstants(Vector4f out[SphericalHarmonicsL2::kShaderConstantCount])
{
    for (int i = 0; i < SphericalHarmonicsL2::kShaderConstantCount - 1; ++i)
        out[i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    out[SphericalHarmonicsL2::kShaderConstantCount - 1] = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
}

void GetShaderConstantsFromPropertySheet(Vector4f out[SphericalHarmonicsL2::kShaderConstantCount],
    const ShaderVectorPropertySource* sheet)
{
    GetDefaultShaderConstants(out);
    if (sheet == nullptr)
        return;
    for (const ShaderVectorProperty* p = sheet->GetVectorPropertiesBegin(); p != sheet->GetVectorPropertiesEnd(); ++p)
    {
        if (p->nameId >= kShaderVectorSHAr && p->nameId <= kShaderVectorSHC)
            out[p->nameId - kShaderVectorSHAr] = p->value;
    }
}
