// Capabilities of the OpenGL ES device under the "-force-clamped" and "-no-extensions" options,
// against Mesa's own extension list.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Utilities/Argv.h"

namespace GraphicsCapsGLESTestsImpl
{
using KelvoTesting::GLESDeviceFixture;

// Runs with one extra command-line switch, putting the process's arguments back after.
class ScopedArgument
{
public:
    explicit ScopedArgument(const char* argument) : m_Argc(GetArgc()), m_Argv(GetArgv())
    {
        m_Arguments.assign(m_Argv, m_Argv + m_Argc);
        m_Arguments.push_back(argument);
        SetupArgv(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }
    ~ScopedArgument() { SetupArgv(m_Argc, m_Argv); }

private:
    int m_Argc;
    const char* const* m_Argv;
    std::vector<const char*> m_Arguments;
};

TEST(GraphicsCapsGLES, ForceClampedIgnoresExtensionsExceptThoseMarkedAlways)
{
    KELVO_REQUIRE_GL();
    bool astcUnclamped = false;
    {
        GLESDeviceFixture fixture(4, 4);
        ASSERT_NE(nullptr, fixture.device);
        astcUnclamped = GetGraphicsCaps()->formatUsage[kGraphicsFormatASTC4x4UNorm] & 1u;
        EXPECT_EQ(HasExtension(kGL_KHR_texture_compression_astc_ldr), astcUnclamped);
    }
    ScopedArgument clamped("-force-clamped");
    GLESDeviceFixture fixture(4, 4);
    ASSERT_NE(nullptr, fixture.device);
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    EXPECT_TRUE(caps.isClamped);
    EXPECT_NE(std::string::npos, fixture.consoleText.find(" <OpenGL ES 3.0 (no extensions)>"));
    EXPECT_EQ(0xEFBu, caps.shaderCaps);
    EXPECT_EQ(0u, GetGraphicsCaps()->formatUsage[kGraphicsFormatASTC4x4UNorm] & 1u);
    EXPECT_EQ(HasExtension(kGL_EXT_debug_label), caps.hasDebugLabel);
    EXPECT_EQ(1, caps.maxAnisoLevel);
}

// Shader passes that blend per target are only kept where the indexed blend calls exist: the
// extension pack level has them, a clamped 3.0 context does not.
TEST(GraphicsCapsGLES, PerTargetBlendingFollowsTheContextLevel)
{
    KELVO_REQUIRE_GL();
    {
        GLESDeviceFixture fixture(4, 4);
        ASSERT_NE(nullptr, fixture.device);
        const GraphicsCaps& caps = *GetGraphicsCaps();
        EXPECT_EQ(caps.glCaps.glLevel == kGLLevelES31AEP, caps.hasSeparateBlend);
        EXPECT_TRUE(caps.hasBlendMinMax);
        EXPECT_EQ(GetGraphicsCapsGLES().hasAdvancedBlend, caps.hasBlendAdvanced);
    }
    ScopedArgument clamped("-force-clamped");
    GLESDeviceFixture fixture(4, 4);
    ASSERT_NE(nullptr, fixture.device);
    EXPECT_FALSE(GetGraphicsCaps()->hasSeparateBlend);
    EXPECT_FALSE(GetGraphicsCaps()->hasBlendAdvanced);
}

TEST(GraphicsCapsGLES, NoExtensionsReportsTheEmptyList)
{
    KELVO_REQUIRE_GL();
    ScopedArgument none("-no-extensions");
    GLESDeviceFixture fixture(4, 4);
    ASSERT_NE(nullptr, fixture.device);
    EXPECT_NE(std::string::npos, fixture.consoleText.find("glGetString(GL_EXTENSIONS) - failure"));
    EXPECT_TRUE(fixture.device->GetApiLayer().GetExtensionNames().empty());
    EXPECT_FALSE(fixture.device->GetApiLayer().QueryExtension("GL_KHR_debug"));
    EXPECT_FALSE(HasExtension(kGL_KHR_debug));
}

TEST(GraphicsCapsGLES, LevelNamesAndInfo)
{
    EXPECT_EQ(" <OpenGL ES 2.0>", GetContextLevelName(1));
    EXPECT_EQ(" <OpenGL 4.5>", GetContextLevelName(12));
    EXPECT_EQ(" <OpenGL>", GetContextLevelName(0));
    EXPECT_EQ(0x10CEEBu, GetContextLevelInfo(4).shaderCaps);
    EXPECT_EQ(4, GetContextLevelInfo(12).major);
    EXPECT_EQ(0u, GetContextLevelInfo(13).shaderCaps);
}
}
