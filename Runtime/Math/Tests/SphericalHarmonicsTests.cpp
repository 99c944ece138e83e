#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Math/ShaderVectorPropertySource.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace
{
// A sheet holding a fixed list of vector properties.
class ListPropertySheet final : public ShaderVectorPropertySource
{
public:
    explicit ListPropertySheet(std::vector<ShaderVectorProperty> properties) : m_Properties(std::move(properties)) {}
    const ShaderVectorProperty* GetVectorPropertiesBegin() const override { return m_Properties.data(); }
    const ShaderVectorProperty* GetVectorPropertiesEnd() const override
    {
        return m_Properties.data() + m_Properties.size();
    }

private:
    std::vector<ShaderVectorProperty> m_Properties;
};

const Vector4f kZero(0.0f, 0.0f, 0.0f, 0.0f);
}

TEST(SphericalHarmonics, WhiteLightAlongZFillsCoefficientsZeroTwoAndSix)
{
    SphericalHarmonicsL2 sh;
    sh.AddDirectionalLight(Vector3f(0.0f, 0.0f, 1.0f), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    const float c0 = 0.2820948f * 0.2820948f * 2.956793f;
    const float c2 = 0.48860252f * 0.325735f * 2.956793f;
    const float c6 = 0.9461747f * (1.0f - 0.33333334f) * 0.07884789f * 2.956793f;
    for (int ch = 0; ch < 3; ++ch)
    {
        for (int k = 0; k < 9; ++k)
        {
            SCOPED_TRACE(testing::Message() << ch << " " << k);
            const float expected = k == 0 ? c0 : k == 2 ? c2 : k == 6 ? c6 : 0.0f;
            EXPECT_FLOAT_EQ(expected, sh.GetCoefficient(ch, k));
        }
    }
    Vector4f constants[7];
    sh.GetShaderConstants(constants);
    EXPECT_EQ(0.0f, constants[0].x);
    EXPECT_EQ(0.0f, constants[0].y);
    EXPECT_FLOAT_EQ(c2, constants[0].z);
    EXPECT_FLOAT_EQ(c0 - c6, constants[0].w);
    EXPECT_FLOAT_EQ(3.0f * c6, constants[3].z);
    EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, 1.0f), constants[6]);
}

TEST(SphericalHarmonics, DirectionalBasisSignsFollowTheAxes)
{
    // A light along +x lands in coefficient 3 with a negative sign and in 8 positively.
    SphericalHarmonicsL2 sh;
    sh.AddDirectionalLight(Vector3f(1.0f, 0.0f, 0.0f), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_GT(sh.GetCoefficient(0, 3), 0.0f) << "-0.4886 x times -0.3257";
    EXPECT_GT(sh.GetCoefficient(0, 8), 0.0f);
    EXPECT_EQ(0.0f, sh.GetCoefficient(1, 3)) << "green stays dark";
    Vector4f constants[7];
    sh.GetShaderConstants(constants);
    EXPECT_FLOAT_EQ(sh.GetCoefficient(0, 8), constants[6].x);
}

TEST(SphericalHarmonics, AmbientSetsOnlyTheConstantTerms)
{
    SphericalHarmonicsL2 sh;
    sh.AddAmbient(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    Vector4f constants[7];
    sh.GetShaderConstants(constants);
    const float expected[3] = {0.25f, 0.5f, 0.75f};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, expected[i]), constants[i]) << i;
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(kZero, constants[i]) << i;

    SphericalHarmonicsL2 sum;
    sum.Add(sh);
    sum.AddWeighted(sh, 2.0f);
    EXPECT_EQ(0.75f, sum.GetCoefficient(0, 0));
    EXPECT_EQ(2.25f, sum.GetCoefficient(2, 0));
    sum.Clear();
    EXPECT_TRUE(sum == SphericalHarmonicsL2());
}

TEST(SphericalHarmonics, ConstantsFromAPropertySheet)
{
    Vector4f constants[7];
    GetShaderConstantsFromPropertySheet(constants, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(kZero, constants[i]) << i;
    EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, 1.0f), constants[6]);

    const ListPropertySheet onlyC(
        {{kShaderVectorSHC, Vector4f(1.0f, 2.0f, 3.0f, 4.0f)}, {12, Vector4f(9.0f, 9.0f, 9.0f, 9.0f)}});
    GetShaderConstantsFromPropertySheet(constants, &onlyC);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(kZero, constants[i]) << i;
    EXPECT_EQ(Vector4f(1.0f, 2.0f, 3.0f, 4.0f), constants[6]);

    const ListPropertySheet firstAndFourth({{kShaderVectorSHBr, Vector4f(5.0f, 0.0f, 0.0f, 0.0f)},
        {kShaderVectorSHAr, Vector4f(0.0f, 0.0f, 0.0f, 7.0f)}});
    GetShaderConstantsFromPropertySheet(constants, &firstAndFourth);
    EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, 7.0f), constants[0]);
    EXPECT_EQ(Vector4f(5.0f, 0.0f, 0.0f, 0.0f), constants[3]);
    EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, 1.0f), constants[6]);

    EXPECT_STREQ("kelvo_SHAr", GetBuiltinShaderVectorPropertyName(68));
    EXPECT_STREQ("kelvo_SHBg", GetBuiltinShaderVectorPropertyName(72));
    EXPECT_STREQ("kelvo_SHC", GetBuiltinShaderVectorPropertyName(74));
    EXPECT_EQ(nullptr, GetBuiltinShaderVectorPropertyName(75));
    EXPECT_EQ(nullptr, GetBuiltinShaderVectorPropertyName(67));
}
