// The native bodies of the Shader and Material script members.
#include <gtest/gtest.h>
#include <string>

#include "Runtime/Shaders/MaterialScripting.h"
#include "Runtime/Shaders/Tests/MaterialFixture.h"
#include "Runtime/Testing/LogCapture.h"

using MaterialFixture::MaterialTest;
using MaterialFixture::Property;

TEST_F(MaterialTest, PropertyToIDOfNullIsMinusOne)
{
    EXPECT_EQ(-1, ShaderScripting::PropertyToID(nullptr));
}

TEST_F(MaterialTest, SetGlobalFloatAddsTheFloatToTheGlobalSheet)
{
    CreateGlobalShaderProperties();
    // The global sheet lives for the process: each run of the test uses a new name.
    static int s_Run = 0;
    const int32_t id = ShaderPropertyID(("_ScriptGlobalFloat" + std::to_string(++s_Run)).c_str());
    ShaderPropertySheet& global = *GetGlobalShaderState().properties;
    ASSERT_EQ(-1, global.FindFloat(id));
    ShaderScripting::SetGlobalFloat(id, 2.5f);
    ASSERT_NE(-1, global.FindFloat(id));
    EXPECT_EQ(2.5f, global.GetFloat(global.FindFloat(id)));
    ShaderScripting::SetGlobalFloat(id, 3.5f);
    EXPECT_EQ(3.5f, global.GetFloat(global.FindFloat(id)));
}

TEST_F(MaterialTest, CreatingFromTextLogsOncePerCallAndUsesTheErrorShader)
{
    for (int call = 1; call <= 2; ++call)
    {
        SCOPED_TRACE(call);
        LogCapture log;
        Material* material = Keep(MaterialScripting::CreateWithString(ScriptingObjectPtr(), nullptr));
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(ErrorShader(), material->GetShader());
        EXPECT_EQ(0u, material->GetHideFlags());
        EXPECT_EQ(1, log.CountContaining("Trying to create a material from string - this is no longer supported."));
    }
}

TEST_F(MaterialTest, ScriptConstructorsCopyAndKeywordsForward)
{
    Shader* shader = MakeShader("Test/Gloss", {Property("_Gloss", kSerializedPropertyFloat, {0.5f})});
    Material* made = Keep(MaterialScripting::CreateWithShader(ScriptingObjectPtr(), shader));
    ASSERT_NE(nullptr, made);
    EXPECT_STREQ("Test/Gloss", made->GetName());
    made->SetFloat(ShaderPropertyID("_Gloss"), 0.8f);
    made->SetCustomRenderQueue(2100);
    MaterialScripting::SetShaderKeywords(*made, {core::string("KW_B"), core::string("KW_A")});
    EXPECT_STREQ("KW_A KW_B", made->GetShaderKeywords().c_str());

    Material* copy = Keep(MaterialScripting::CreateWithMaterial(ScriptingObjectPtr(), *made));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0.8f, copy->GetFloat(ShaderPropertyID("_Gloss")));
    EXPECT_EQ(2100, copy->GetCustomRenderQueue());
    EXPECT_TRUE(copy->IsKeywordEnabled("KW_A"));
    EXPECT_EQ(shader, copy->GetShader());
}
