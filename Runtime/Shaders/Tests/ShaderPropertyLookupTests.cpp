#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTimeValues.h"
#include "Runtime/Shaders/Tests/ShaderPropertyFixture.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace ShaderPropertyLookupTestsDetail
{
int32_t Id(const char* name)
{
    return ShaderPropertyID(name);
}

// Default textures installed for one test and taken away after it.
class ShaderPropertyLookupTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int32_t dimension = 0; dimension < 7; ++dimension)
            SetShaderDefaultTexture(dimension, TextureID(100 + dimension));
        SetShaderSpecialDefaultTexture(200);
    }
    void TearDown() override
    {
        for (int32_t dimension = 0; dimension < 7; ++dimension)
            SetShaderDefaultTexture(dimension, 0);
        SetShaderSpecialDefaultTexture(0);
    }
};

void SetBuiltinTexture(BuiltinShaderParamValues& builtins, const char* name, TextureID texture, int32_t dimension)
{
    const int32_t index = int32_t(uint32_t(Id(name)) & ~kBuiltinFlagMask);
    builtins.textures[index][0] = int32_t(texture);
    builtins.textures[index][1] = dimension;
}

TEST_F(ShaderPropertyLookupTests, ValuesComeFromTheLocalSheetThenTheGlobalOneThenBuiltinsThenDefaults)
{
    ShaderPropertySheet local(kMemTempAlloc), global(kMemTempAlloc);
    local.SetVector(Id("_LookV"), Vector4f(1, 1, 1, 1));
    global.SetVector(Id("_LookV"), Vector4f(2, 2, 2, 2));
    global.SetVector(Id("_LookG"), Vector4f(3, 3, 3, 3));
    global.SetFloat(Id("_LookF"), 4.0f);
    BuiltinShaderParamValues builtins;
    builtins.vectors[2].x = 9.0f;

    ShaderPropertyLookup found = LookupVector(&local, &global, Id("_LookV"), &builtins);
    EXPECT_EQ(kShaderPropertySourceLocal, found.source);
    EXPECT_EQ(1.0f, static_cast<const float*>(found.value)[0]);
    found = LookupVector(&local, &global, Id("_LookG"), &builtins);
    EXPECT_EQ(kShaderPropertySourceGlobal, found.source);
    EXPECT_EQ(global.FindVector(Id("_LookG")), found.index);
    found = LookupFloat(&local, &global, Id("_LookF"), &builtins);
    EXPECT_EQ(kShaderPropertySourceGlobal, found.source);
    EXPECT_EQ(4.0f, *static_cast<const float*>(found.value));
    found = LookupVector(&local, &global, Id("kelvo_LightColor"), &builtins);
    EXPECT_EQ(kShaderPropertySourceBuiltin, found.source);
    EXPECT_EQ(0, found.index);
    EXPECT_EQ(8, found.count);
    EXPECT_EQ(9.0f, static_cast<const float*>(found.value)[8]);
    found = LookupMatrix(&local, &global, Id("kelvo_WorldToShadow"), &builtins);
    EXPECT_EQ(kShaderPropertySourceBuiltin, found.source);
    EXPECT_EQ(4, found.count);

    const struct
    {
        const char* label;
        int32_t id;
    } missing[] = {{"unknown", Id("_LookNowhere")}, {"no name", -1}};
    for (const auto& m : missing)
    {
        SCOPED_TRACE(m.label);
        found = LookupVector(&local, &global, m.id, &builtins);
        EXPECT_EQ(kShaderPropertySourceDefault, found.source);
        EXPECT_EQ(-1, found.index);
        EXPECT_EQ(1, found.count);
        EXPECT_EQ(Vector4f(0, 0, 0, 0), *static_cast<const Vector4f*>(found.value));
        found = LookupMatrix(&local, &global, m.id, &builtins);
        EXPECT_EQ(kShaderPropertySourceDefault, found.source);
        EXPECT_EQ(1.0f, static_cast<const float*>(found.value)[0]);
        EXPECT_EQ(0.0f, static_cast<const float*>(found.value)[1]);
        EXPECT_EQ(1.0f, static_cast<const float*>(found.value)[15]);
        found = LookupTexture(&local, &global, m.id, 3, kShaderDefaultTextureOfDimension, &builtins);
        EXPECT_EQ(kShaderPropertySourceDefault, found.source);
        EXPECT_EQ(103u, static_cast<const ShaderTextureSlot*>(found.value)->textureID);
        found = LookupTexture(&local, &global, m.id, 3, kShaderDefaultTextureSpecial, &builtins);
        EXPECT_EQ(200u, static_cast<const ShaderTextureSlot*>(found.value)->textureID);
    }
    found = LookupVector(nullptr, nullptr, Id("kelvo_LightColor"), nullptr);
    EXPECT_EQ(kShaderPropertySourceDefault, found.source) << "no device values, no built-ins";
}

TEST_F(ShaderPropertyLookupTests, TexturesNeedAnIdAndASuitableDimensionAndFallBackToBuiltinSlots)
{
    BuiltinShaderParamValues builtins;
    SetBuiltinTexture(builtins, "white", 55, 2);
    ShaderPropertySheet local(kMemTempAlloc), global(kMemTempAlloc);
    // Local: declared with "white" as its default, never set.
    ShaderTexturePropertyDefinition definition;
    definition.defaultName = "white";
    definition.dimension = 2;
    local.AddTextureProperty(TexturePropertyName(Id("_LookMain")), &definition);
    global.SetTextureByID(Id("_LookMain"), 66, 2);
    definition.defaultName = "black";
    local.AddTextureProperty(TexturePropertyName(Id("_LookOther")), &definition);
    global.SetTextureByID(Id("_LookOther"), 67, 2);
    global.SetTextureByID(Id("_LookVolume"), 5, 3);
    local.SetTextureByID(Id("_LookSet"), 7, 2);
    global.SetTextureByID(Id("_LookSet"), 8, 2);

    const struct
    {
        const char* label;
        int32_t id;
        int32_t dimension;
        ShaderPropertySource source;
        TextureID texture;
    } cases[] = {
        {"unset local, built-in fallback wins over the global sheet", Id("_LookMain"), 2, kShaderPropertySourceBuiltin, 55},
        {"nothing of that dimension anywhere", Id("_LookMain"), 4, kShaderPropertySourceDefault, 104},
        {"unset local, empty fallback slot: the global sheet", Id("_LookOther"), 2, kShaderPropertySourceGlobal, 67},
        {"set in both: local", Id("_LookSet"), 2, kShaderPropertySourceLocal, 7},
        {"dimension 1 takes any", Id("_LookVolume"), 1, kShaderPropertySourceGlobal, 5},
        {"exact dimension", Id("_LookVolume"), 3, kShaderPropertySourceGlobal, 5},
        {"wrong dimension", Id("_LookVolume"), 2, kShaderPropertySourceDefault, 102},
        {"a built-in id", Id("white"), 2, kShaderPropertySourceBuiltin, 55},
        {"an empty built-in slot", Id("black"), 2, kShaderPropertySourceDefault, 102},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const ShaderPropertyLookup found =
            LookupTexture(&local, &global, c.id, c.dimension, kShaderDefaultTextureOfDimension, &builtins);
        EXPECT_EQ(c.source, found.source);
        EXPECT_EQ(c.texture, static_cast<const ShaderTextureSlot*>(found.value)->textureID);
    }
    const ShaderPropertyLookup local0 = LookupTexture(&local, &global, Id("_LookSet"), 2, kShaderDefaultTextureOfDimension);
    EXPECT_EQ(int32_t(local.GetValueOffset(local.FindTexture(Id("_LookSet")))), local0.index);

    // One sheet only.
    EXPECT_EQ(nullptr, LookupTextureInSheet(local, Id("_LookNowhere"), 2, &builtins));
    EXPECT_EQ(55u, LookupTextureInSheet(local, Id("_LookMain"), 2, &builtins)->textureID);
    EXPECT_EQ(nullptr, LookupTextureInSheet(local, Id("_LookMain"), 3, &builtins));
    EXPECT_EQ(7u, LookupTextureInSheet(local, Id("_LookSet"), 2, &builtins)->textureID);
    const ShaderTextureSlot* unsuitable = LookupTextureInSheet(global, Id("_LookVolume"), 2, &builtins);
    ASSERT_NE(nullptr, unsuitable) << "no fallback: the value itself";
    EXPECT_EQ(5u, unsuitable->textureID);
}

TEST_F(ShaderPropertyLookupTests, ABufferHandleOfZeroFallsThrough)
{
    ShaderPropertySheet local(kMemTempAlloc), global(kMemTempAlloc);
    local.SetBufferID(Id("_LookBuf"), 0);
    global.SetBufferID(Id("_LookBuf"), 12);
    local.SetBufferID(Id("_LookBufLocal"), 3);
    ShaderPropertyLookup found = LookupBuffer(&local, &global, Id("_LookBuf"));
    EXPECT_EQ(kShaderPropertySourceGlobal, found.source);
    EXPECT_EQ(12u, *static_cast<const uint32_t*>(found.value));
    found = LookupBuffer(&local, &global, Id("_LookBufLocal"));
    EXPECT_EQ(kShaderPropertySourceLocal, found.source);
    global.SetBufferID(Id("_LookBuf"), 0);
    found = LookupBuffer(&local, &global, Id("_LookBuf"));
    EXPECT_EQ(kShaderPropertySourceDefault, found.source);
    EXPECT_EQ(0u, *static_cast<const uint32_t*>(found.value));
}

TEST_F(ShaderPropertyLookupTests, MultisampleMismatchesAreLoggedEveryTimeAndBindTheDefault)
{
    ShaderTextureValue value;
    InitTextureValueFromProperty(value, ShaderTexturePropertyDefinition{"grey", 3});
    EXPECT_EQ(3, value.declaredDimension);
    EXPECT_EQ(Id("grey"), value.fallbackNameID);
    EXPECT_EQ(0u, value.textureID);
    value.textureID = 9;
    value.dimension = 2;

    const std::string toPlain = "A multisampled texture being bound to a non-multisampled sampler. Disabling in order to "
                                "avoid undefined behavior. Please use Texture2DMS in the shader.";
    const std::string toMultisampled = "A non-multisampled texture being bound to a multisampled sampler. Disabling in "
                                       "order to avoid undefined behavior. Please enable the bindMS flag on the texture.";
    const struct
    {
        int32_t textureMultisampled;
        bool samplerMultisampled;
        TextureID bound;
        int32_t multisampled;
        const char* message;
    } cases[] = {
        {0, false, 9, 0, nullptr},
        {1, true, 9, 1, nullptr},
        {1, false, 102, 1, toPlain.c_str()},
        {0, true, 102, 0, toMultisampled.c_str()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.textureMultisampled * 2 + c.samplerMultisampled);
        value.multisampled = c.textureMultisampled;
        for (int time = 0; time < 2; ++time)
        {
            LogCapture log;
            const TextureBinding binding = MakeTextureBinding(value, 3, 4, c.samplerMultisampled);
            EXPECT_EQ(3, binding.unit);
            EXPECT_EQ(4, binding.sampler);
            EXPECT_EQ(c.bound, binding.texture);
            EXPECT_EQ(c.multisampled, binding.multisampled);
            if (c.message != nullptr)
                EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
            else
                EXPECT_TRUE(log.Messages().empty());
        }
    }
    value.multisampled = 0;
    value.textureID = 0;
    EXPECT_EQ(102u, MakeTextureBinding(value, 0, 0, false).texture) << "no texture: the default of its dimension";
}

TEST(ShaderTimeValuesTests, VectorsMatchTheSinglePrecisionOracle)
{
    const auto lines = ShaderPropertyFixture::Lines("time");
    ASSERT_EQ(4u, lines.size());
    using ShaderPropertyFixture::Float;
    for (const auto& line : lines)
    {
        const float t = Float(line[1]), d = Float(line[2]), s = Float(line[3]);
        SCOPED_TRACE(testing::Message() << t << " " << d << " " << s);
        Vector4f values[6];
        ComputeShaderTimeValues(t, d, s, values);
        for (int v = 0; v < 6; ++v)
        {
            const float* components = &values[v].x;
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(Float(line[size_t(4 + 4 * v + c)]), components[c]) << "vector " << v << " component " << c;
        }
    }
    Vector4f values[6];
    ComputeShaderTimeValues(3.14159265f, 0.0f, 0.0f, values);
    EXPECT_EQ(0.0f, values[4].x) << "fmod of pi by pi";
    EXPECT_EQ(Vector4f(0.005f, 200.0f, 0.005f, 200.0f), values[5]);
    ComputeShaderTimeValues(1.0f, 1.0f, 1.0f, values);
    EXPECT_EQ(Vector4f(0.2f, 5.0f, 0.2f, 5.0f), values[5]);
    EXPECT_EQ(0.0f, values[1].y) << "the last time uses the unclamped delta";
}

TEST(ShaderTimeValuesTests, TheDeviceReceivesTheVectorsAndMarksThemChanged)
{
    KelvoTesting::JournalGfxDevice device;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValuesForWriting();
    builtins.dirty = 0;
    SetShaderTimeValues(2.0f);
    int32_t time = -1, delta = -1;
    ASSERT_TRUE(FindBuiltinVector("_Time", &time));
    ASSERT_TRUE(FindBuiltinVector("kelvo_DeltaTime", &delta));
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    EXPECT_EQ(Vector4f(0.1f, 2.0f, 4.0f, 6.0f), values.vectors[time]);
    EXPECT_LE(0.005f, values.vectors[delta].x);
    EXPECT_EQ(1, values.dirty);
}
}
