#include "Runtime/Graphics/CubeFaceHarmonics.h"

#include <math.h>
#include <string.h>

namespace CubeFaceHarmonicsDetail
{
constexpr int kCoefficients = SphericalHarmonicsL2::kCoefficientCount;
constexpr int kChannels = SphericalHarmonicsL2::kChannelCount;
constexpr float kFourPi = 12.566371f;

float LinearFromSRGB(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return powf((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return powf(c, 2.2f);
}

void ReadTexel(const CubeFaceImage& face, const uint8_t* row, int column, float rgb[kChannels])
{
    if (face.format == kTexFormatARGB32)
    {
        const uint8_t* texel = row + column * 4;
        for (int c = 0; c < kChannels; ++c)
            rgb[c] = texel[1 + c] / 255.0f;
        return;
    }
    float argb[4];
    memcpy(argb, row + column * sizeof(argb), sizeof(argb));
    for (int c = 0; c < kChannels; ++c)
        rgb[c] = argb[1 + c];
}
}

using namespace CubeFaceHarmonicsDetail;

void ProjectCubeFaceToSH(SphericalHarmonicsL2& probe, const CubeFaceImage& face, const Vector3f& axisU,
    const Vector3f& axisV, const Vector3f& center, bool convertFromSRGB)
{
    if (face.format != kTexFormatARGB32 && face.format != kTexFormatARGBFloat)
        return;
    // An empty face has no weight to divide by: adding 4 pi / 0 would poison the probe.
    if (face.size <= 0 || face.pixels == nullptr)
        return;

    float sums[kChannels][kCoefficients] = {};
    float weightSum = 0.0f;
    const float n = static_cast<float>(face.size);
    for (int i = 0; i < face.size; ++i)
    {
        const uint8_t* row = face.pixels + static_cast<size_t>(i) * face.rowPitch;
        const float v = (2.0f * i + 1.0f) / n - 1.0f;
        for (int j = 0; j < face.size; ++j)
        {
            const float u = (2.0f * j + 1.0f) / n - 1.0f;
            const Vector3f d = Normalize(center + u * axisU + v * axisV);
            const float t = u * u + v * v + 1.0f;
            // The solid angle a texel subtends shrinks towards the face's corners.
            const float w = 4.0f / (sqrtf(t) * t);
            float basis[kCoefficients];
            EvaluateSHBasis(d, basis);
            float rgb[kChannels];
            ReadTexel(face, row, j, rgb);
            for (int c = 0; c < kChannels; ++c)
            {
                const float value = convertFromSRGB ? LinearFromSRGB(rgb[c]) : rgb[c];
                for (int k = 0; k < kCoefficients; ++k)
                    sums[c][k] += basis[k] * w * value;
            }
            weightSum += w;
        }
    }

    const float scale = kFourPi / weightSum / 6.0f;
    for (int c = 0; c < kChannels; ++c)
        for (int k = 0; k < kCoefficients; ++k)
            probe.GetCoefficient(c, k) += sums[c][k] * kSHConvolution[k] * scale;
}
