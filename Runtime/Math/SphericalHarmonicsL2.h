#pragma once
// Third-order (L2, nine coefficients) spherical harmonics for each of three colour
// channels: the engine's value type for low-frequency lighting. Light probes, ambient
// lighting and per-renderer probe lighting accumulate light into it and turn it into the
// seven vector constants shaders read ("kelvo_SHAr" ... "kelvo_SHC").
//
// Stored as 27 floats, channel-major: coefficients 0..8 of red, then green, then blue.
// Coefficient k belongs to the basis function b_k(d) of a unit direction d = (x, y, z):
// 0 constant, 1 -y, 2 z, 3 -x, 4 xy, 5 -yz, 6 z^2 - 1/3, 7 -xz, 8 x^2 - y^2 (normalised).

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

class ShaderVectorPropertySource;

class SphericalHarmonicsL2
{
public:
    static constexpr int kCoefficientCount = 9;
    static constexpr int kChannelCount = 3;
    static constexpr int kShaderConstantCount = 7;

    // ---- accumulation

    void Clear();
    void Add(const SphericalHarmonicsL2& other);
    // this += other x weight.
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // Coefficient 0 of each channel += the colour's channel.
    void AddAmbient(const ColorRGBAf& color);
    // A directional light of colour `color` arriving along `direction` (unit length),
    // convolved with the cosine lobe.
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);

    // ---- shader constants

    // out[0..2] (c3, c1, c2, c0 - c6) of red, green, blue; out[3..5] (c4, c5, 3 c6, c7);
    // out[6] (red c8, green c8, blue c8, 1).
    void GetShaderConstants(Vector4f out[kShaderConstantCount]) const;

    float& GetCoefficient(int channel, int k) { return m_Coefficients[channel * kCoefficientCount + k]; }
    float GetCoefficient(int channel, int k) const { return m_Coefficients[channel * kCoefficientCount + k]; }

    bool operator==(const SphericalHarmonicsL2& o) const;
    bool operator!=(const SphericalHarmonicsL2& o) const { return !(*this == o); }

private:
    float m_Coefficients[kChannelCount * kCoefficientCount] = {};
};

static_assert(sizeof(SphericalHarmonicsL2) == 27 * 4, "SphericalHarmonicsL2 is 27 packed floats");

// The nine basis functions at unit direction d, normalised, in coefficient order (signs as
// the class comment gives them).
void EvaluateSHBasis(const Vector3f& d, float out[SphericalHarmonicsL2::kCoefficientCount]);
// Per coefficient: basis normalisation times the cosine-lobe convolution over pi, basis signs
// folded in. A sum of radiance times basis becomes the coefficient the constants expect.
extern const float kSHConvolution[SphericalHarmonicsL2::kCoefficientCount];

// The constants for black lighting: six zero vectors and (0, 0, 0, 1).
void GetDefaultShaderConstants(Vector4f out[SphericalHarmonicsL2::kShaderConstantCount]);
// out = the default constants, each replaced by the sheet's value of the matching built-in
// property where the sheet has one. A null sheet gives the defaults.
void GetShaderConstantsFromPropertySheet(Vector4f out[SphericalHarmonicsL2::kShaderConstantCount],
    const ShaderVectorPropertySource* sheet);
