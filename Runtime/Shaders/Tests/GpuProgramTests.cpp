#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

using KelvoTesting::JournalGfxDevice;

namespace GpuProgramTestsDetail
{
// A device of the renderer kind installed as both the main-thread and the real device, and
// the capabilities' supported GLSL types, both put back afterwards.
class ScopedRenderer
{
public:
    explicit ScopedRenderer(GraphicsDeviceType renderer, std::initializer_list<int32_t> glslTypes = {})
        : m_Device(renderer)
        , m_Previous(SetGfxDevice(&m_Device))
        , m_PreviousReal(GetRealGfxDevicePtr())
    {
        SetRealGfxDevice(&m_Device);
        GraphicsCaps& caps = *GetGraphicsCaps();
        std::copy(std::begin(caps.supportedProgramTypes), std::end(caps.supportedProgramTypes), m_Types);
        m_TypeCount = caps.supportedProgramTypeCount;
        std::fill(std::begin(caps.supportedProgramTypes), std::end(caps.supportedProgramTypes), 0);
        std::copy(glslTypes.begin(), glslTypes.end(), caps.supportedProgramTypes);
        caps.supportedProgramTypeCount = int32_t(glslTypes.size());
    }
    ~ScopedRenderer()
    {
        GraphicsCaps& caps = *GetGraphicsCaps();
        std::copy(std::begin(m_Types), std::end(m_Types), caps.supportedProgramTypes);
        caps.supportedProgramTypeCount = m_TypeCount;
        SetRealGfxDevice(m_PreviousReal);
        SetGfxDevice(m_Previous);
    }
    JournalGfxDevice& Device() { return m_Device; }

private:
    JournalGfxDevice m_Device;
    GfxDevice* m_Previous;
    GfxDevice* m_PreviousReal;
    int32_t m_Types[10];
    int32_t m_TypeCount;
};

// A back-end that makes a plain program for every request and counts them.
class CountingBackend final : public GpuProgramBackend
{
public:
    CountingBackend() : m_Previous(SetGpuProgramBackend(this)) {}
    ~CountingBackend() override { SetGpuProgramBackend(m_Previous); }
    GpuProgram* CreateGlslProgram(const std::vector<uint8_t>&, GpuProgramCreationParams&) override
    {
        ++glsl;
        return new GpuProgram();
    }
    GpuProgram* CreateMetalProgram(int32_t type, const std::vector<uint8_t>&, GpuProgramCreationParams&) override
    {
        ++metal;
        lastMetalType = type;
        GpuProgram* program = new GpuProgram();
        program->implementationFamily = 2;
        return program;
    }
    int glsl = 0;
    int metal = 0;
    int32_t lastMetalType = 0;

private:
    GpuProgramBackend* m_Previous;
};

void FillCreation(GpuProgramCreationParams& creation)
{
    creation.vertexChannelMask = 0x0B;
    for (int i = 0; i < kGpuProgramVertexChannelCount; ++i)
        creation.vertexInputBindings[i] = i % 3 == 0 ? i : -1;
}

TEST(GpuProgramTests, EmptyMetalVertexCodeGivesTheDummyWithTheRecordsChannels)
{
    ScopedRenderer renderer(kGfxRendererMetal);
    CountingBackend backend;
    GpuProgramCreationParams creation;
    FillCreation(creation);
    std::unique_ptr<GpuProgram> program(CreateGpuProgram(kGpuProgramMetalVertex, {}, creation));
    ASSERT_NE(nullptr, program);
    EXPECT_NE(nullptr, dynamic_cast<GpuProgramDummyMetal*>(program.get()));
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(0x0B, program->vertexChannelMask);
    EXPECT_TRUE(std::equal(std::begin(creation.vertexInputBindings), std::end(creation.vertexInputBindings),
        program->vertexInputBindings));
    EXPECT_EQ(0, backend.metal);

    // Fragment code, even empty, and vertex code go to the back-end, channels copied.
    std::unique_ptr<GpuProgram> fragment(CreateGpuProgram(kGpuProgramMetalFragment, {}, creation));
    ASSERT_NE(nullptr, fragment);
    EXPECT_EQ(nullptr, dynamic_cast<GpuProgramDummyMetal*>(fragment.get()));
    EXPECT_EQ(0x0B, fragment->vertexChannelMask);
    std::unique_ptr<GpuProgram> vertex(CreateGpuProgram(kGpuProgramMetalVertex, {1, 2}, creation));
    EXPECT_NE(nullptr, vertex);
    EXPECT_EQ(2, backend.metal);
    EXPECT_EQ(kGpuProgramMetalVertex, backend.lastMetalType);
    EXPECT_EQ(kGpuProgramUsable, CheckGpuProgramUsable(kGpuProgramMetalFragment));
    EXPECT_EQ(kGpuProgramNotUsable, CheckGpuProgramUsable(4));
}

TEST(GpuProgramTests, GlslTypesNeedAnOpenGLDeviceThatListsThem)
{
    ScopedRenderer renderer(kGfxRendererOpenGLES3x, {5});
    CountingBackend backend;
    GpuProgramCreationParams creation;
    EXPECT_EQ(nullptr, CreateGpuProgram(4, {1}, creation));
    EXPECT_EQ(kGpuProgramNotUsable, CheckGpuProgramUsable(4));
    EXPECT_EQ(0, backend.glsl);
    std::unique_ptr<GpuProgram> program(CreateGpuProgram(5, {1}, creation));
    EXPECT_NE(nullptr, program);
    EXPECT_EQ(1, backend.glsl);
    EXPECT_EQ(-1, program->vertexChannelMask) << "the OpenGL ES program sets its channels itself";
    EXPECT_EQ(kGpuProgramUsable, CheckGpuProgramUsable(5));
    EXPECT_EQ(nullptr, CreateGpuProgram(kGpuProgramMetalVertex, {}, creation));
    EXPECT_EQ(kGpuProgramNotUsable, CheckGpuProgramUsable(kGpuProgramMetalVertex));

    // The base device's creation is this routine.
    std::unique_ptr<GpuProgram> viaDevice(renderer.Device().GfxDevice::CreateGpuProgram(5, {1}, creation));
    EXPECT_NE(nullptr, viaDevice);
    EXPECT_EQ(2, backend.glsl);
}

TEST(GpuProgramTests, UnrecognisedTypesWarnOnEveryCallOtherPlatformsTypesNever)
{
    ScopedRenderer renderer(kGfxRendererMetal);
    GpuProgramCreationParams creation;
    for (int32_t type : {0, 13, 14, 26, 30})
    {
        SCOPED_TRACE(type);
        LogCapture log;
        EXPECT_EQ(nullptr, CreateGpuProgram(type, {}, creation));
        EXPECT_EQ(nullptr, CreateGpuProgram(type, {}, creation));
        EXPECT_EQ(std::vector<std::string>(2, kUnrecognisedProgramTypeMessage), log.Messages());
        EXPECT_EQ(std::vector<LogType>(2, kLogTypeWarning), log.Types());
        EXPECT_EQ(type == 13 || type == 14 ? kGpuProgramNotUsable : kGpuProgramUsable, CheckGpuProgramUsable(type));
    }
    for (int32_t type : {1, 9, 10, 11, 12, 15, 16, 17, 18, 19, 20, 21, 22, 25})
    {
        SCOPED_TRACE(type);
        LogCapture log;
        EXPECT_EQ(nullptr, CreateGpuProgram(type, {}, creation));
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(kGpuProgramNotUsable, CheckGpuProgramUsable(type));
    }
}

TEST(GpuProgramTests, WithoutADeviceEveryTypeIsUsableAndNoneIsCreated)
{
    ScopedRenderer renderer(kGfxRendererNull, {2, 3, 4, 5});
    CountingBackend backend;
    GpuProgramCreationParams creation;
    LogCapture log;
    for (int32_t type = 0; type <= 40; ++type)
    {
        SCOPED_TRACE(type);
        EXPECT_EQ(kGpuProgramUsable, CheckGpuProgramUsable(type));
        EXPECT_EQ(nullptr, CreateGpuProgram(type, {}, creation));
    }
    EXPECT_EQ(0, backend.glsl + backend.metal);
}

TEST(GpuProgramTests, ANewProgramAndRecordStartUnsetAndTheRecordOwnsItsParameters)
{
    GpuProgram program;
    EXPECT_EQ(kGpuProgramStageNone, program.stage);
    EXPECT_TRUE(program.IsSupported());
    EXPECT_EQ(1, program.implementationFamily);
    EXPECT_EQ(-1, program.vertexChannelMask);
    EXPECT_TRUE(std::all_of(std::begin(program.vertexInputBindings), std::end(program.vertexInputBindings),
        [](int32_t b) { return b == -1; }));
    program.notSupported = true;
    EXPECT_FALSE(program.IsSupported());

    GpuProgramCreationParams creation;
    EXPECT_EQ(nullptr, creation.parameters);
    EXPECT_EQ(-1, creation.vertexChannelMask);
    EXPECT_EQ(0u, creation.requirementFlags);
    GpuProgramParameters* parameters = CreateParameters(creation);
    EXPECT_EQ(parameters, creation.parameters);
    parameters->AddTextureParam("_OwnedTex", 0, -1, false, 2, nullptr);
    EXPECT_EQ(1u, creation.parameters->textureParams.size()); // freed by the record's destructor
}
}
