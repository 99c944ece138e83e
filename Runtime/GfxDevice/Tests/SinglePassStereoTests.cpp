#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/GfxDevice/Tests/DeviceTransformsFixture.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace SinglePassStereoTestsDetail
{
// Keeps what a device would have uploaded: each image's bytes, and the calls in order.
class RecordingStereoImpl final : public ISinglePassStereoImpl
{
public:
    void SetEyeViewport(const RectInt& rect) override { calls.push_back("SetEyeViewport " + std::to_string(rect.x)); }
    void EnableEyeScissor() override { calls.push_back("EnableEyeScissor"); }
    void SetEyeScissor(const RectInt& rect) override { calls.push_back("SetEyeScissor " + std::to_string(rect.x)); }
    void ApplyEye(int32_t eye, bool eyeIndexOnly) override
    {
        calls.push_back("ApplyEye " + std::to_string(eye) + (eyeIndexOnly ? " index" : ""));
    }
    void CreateStereoBuffer(int32_t image, uint32_t nameId, uint32_t size, const void* data) override
    {
        calls.push_back("CreateStereoBuffer " + std::to_string(image) + " " + std::to_string(nameId));
        std::memcpy(gpu[image], data, size);
    }
    void UploadStereoBuffer(int32_t image, const void* data) override
    {
        std::memcpy(gpu[image], data, sizeof(StereoGlobals));
    }
    void UploadStereoMatrix(int32_t image, uint32_t offset, const Matrix4x4f& matrix) override
    {
        std::memcpy(gpu[image] + offset, matrix.m_Data, sizeof(matrix.m_Data));
    }
    void UploadStereoVector(int32_t image, uint32_t offset, const Vector4f& vector) override
    {
        std::memcpy(gpu[image] + offset, &vector, sizeof(vector));
    }
    void DrawStereo(GfxBuffer*, int32_t, const VertexStream*, int32_t, const DrawBuffersRange*, int32_t,
        VertexDeclaration*, bool instanced) override
    {
        calls.push_back(instanced ? "DrawStereo instanced" : "DrawStereo");
    }

    int Count(const std::string& prefix) const
    {
        int count = 0;
        for (const std::string& call : calls)
            count += call.rfind(prefix, 0) == 0;
        return count;
    }
    Matrix4x4f GpuMatrix(int32_t image, size_t offset) const
    {
        Matrix4x4f m;
        std::memcpy(m.m_Data, gpu[image] + offset, sizeof(m.m_Data));
        return m;
    }

    std::vector<std::string> calls;
    uint8_t gpu[2][sizeof(StereoGlobals)] = {};
};

struct Fixture
{
    Fixture()
    {
        support.Initialize(&impl, device, StereoConstantBufferIds{1, 2, 3, 4, 5});
    }
    KelvoTesting::JournalGfxDevice device;
    RecordingStereoImpl impl;
    SinglePassStereoSupport support;
};

using DeviceTransformsFixture::FixtureLines;
using DeviceTransformsFixture::MatrixFrom;

// The reference lines of the device's transform fixture (computed in double precision by
// tools/fixtures/gfx_device_transforms.py) with no reversed depth and no y flip.
struct ViewProjectionCase
{
    Matrix4x4f projection, view, expected;
};
std::vector<ViewProjectionCase> ViewProjectionCases()
{
    std::vector<ViewProjectionCase> cases;
    for (const std::string& line : FixtureLines())
    {
        std::istringstream fields(line);
        std::string kind;
        int reversedZ = 0, invertY = 0;
        fields >> kind;
        if (kind != "viewproj")
            continue;
        fields >> reversedZ >> invertY;
        if (reversedZ != 0 || invertY != 0)
            continue;
        ViewProjectionCase c;
        c.projection = MatrixFrom(fields);
        c.view = MatrixFrom(fields);
        c.expected = MatrixFrom(fields);
        cases.push_back(c);
    }
    return cases;
}

struct InverseCase
{
    Matrix4x4f view, expected;
};
std::vector<InverseCase> InverseCases()
{
    std::vector<InverseCase> cases;
    for (const std::string& line : FixtureLines())
    {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind != "inverse")
            continue;
        InverseCase c;
        c.view = MatrixFrom(fields);
        c.expected = MatrixFrom(fields);
        cases.push_back(c);
    }
    return cases;
}

void ExpectNearMatrix(const Matrix4x4f& expected, const Matrix4x4f& actual)
{
    DeviceTransformsFixture::ExpectNear(expected, actual, "stereo", 2e-5f);
}

bool IsZero(const Matrix4x4f& m)
{
    for (float v : m.m_Data)
    {
        if (v != 0.0f)
            return false;
    }
    return true;
}

constexpr size_t kProjection = 0, kInverseView = 256, kViewProjection = 384, kEyeStride = 64;
}

using namespace SinglePassStereoTestsDetail;

TEST(SinglePassStereoTests, InitializeLeavesStereoOffWithBothEyesAndFillsTheScaleOffsets)
{
    Fixture f;
    EXPECT_EQ(SinglePassStereoSupport::kMonoEye, f.support.GetCurrentEye());
    EXPECT_EQ(3, f.device.GetStereoActiveEye());
    EXPECT_EQ(kStereoModeOff, f.device.GetStereoMode());
    const StereoGlobals& eyes = f.support.GetGlobalsImage(1);
    EXPECT_EQ(Vector4f(0.5f, 1.0f, 0.0f, 0.0f), eyes.scaleOffset[0]);
    EXPECT_EQ(Vector4f(0.5f, 1.0f, 0.5f, 0.0f), eyes.scaleOffset[1]);
    EXPECT_EQ(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), f.support.GetGlobalsImage(0).scaleOffset[1]);
    EXPECT_EQ(1, f.impl.Count("CreateStereoBuffer 0 1"));
    EXPECT_EQ(1, f.impl.Count("CreateStereoBuffer 1 2"));
}

TEST(SinglePassStereoTests, AViewForEyeOneUpdatesOnlyThatEyesInverseAndViewProjection)
{
    const std::vector<ViewProjectionCase> cases = ViewProjectionCases();
    const std::vector<InverseCase> inverses = InverseCases();
    ASSERT_EQ(4u, cases.size());
    ASSERT_LE(4u, inverses.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(i);
        Fixture f;
        f.support.SetMatrix(1, kStereoMatrixProjection, cases[i].projection);
        f.support.SetMatrix(1, kStereoMatrixView, cases[i].view);
        ExpectNearMatrix(cases[i].expected, f.impl.GpuMatrix(1, kViewProjection + kEyeStride));
        ExpectNearMatrix(cases[i].expected, f.support.GetGlobalsImage(1).viewProjection[1]);
        Matrix4x4f state;
        f.support.GetMatrix(1, kStereoMatrixViewProjection, state);
        ExpectNearMatrix(cases[i].expected, state);
        // The fixture's views are the first four of its inverse lines.
        ExpectNearMatrix(inverses[i].expected, f.impl.GpuMatrix(1, kInverseView + kEyeStride));
        // Eye 0 is untouched.
        EXPECT_TRUE(IsZero(f.impl.GpuMatrix(1, kInverseView)));
        EXPECT_TRUE(IsZero(f.impl.GpuMatrix(1, kViewProjection)));
        f.support.GetMatrix(0, kStereoMatrixView, state);
        EXPECT_TRUE(IsZero(state));
    }
}

TEST(SinglePassStereoTests, GettingTheProjectionAnswersTheUnadjustedMatrix)
{
    Fixture f;
    const ViewProjectionCase c = ViewProjectionCases()[0];
    f.support.SetMatrix(0, kStereoMatrixProjection, c.projection);
    Matrix4x4f out;
    f.support.GetMatrix(0, kStereoMatrixProjection, out);
    EXPECT_EQ(0, std::memcmp(c.projection.m_Data, out.m_Data, sizeof(out.m_Data)));
    // The image holds the device's adjusted form.
    EXPECT_NE(0, std::memcmp(c.projection.m_Data, f.impl.GpuMatrix(1, kProjection).m_Data, sizeof(out.m_Data)));
}

TEST(SinglePassStereoTests, UnsupportedKindsLogAndChangeNothing)
{
    Fixture f;
    Matrix4x4f filled;
    for (float& v : filled.m_Data)
        v = 7.0f;
    {
        LogCapture log;
        f.support.SetMatrix(0, kStereoMatrixViewProjection, filled);
        EXPECT_EQ(1, log.CountContaining("Trying to set an unsupported stereo matrix."));
        EXPECT_EQ(1, log.CountContaining("Invalid param to SetStereoMatrix()"));
    }
    Matrix4x4f out;
    f.support.GetMatrix(0, kStereoMatrixViewProjection, out);
    EXPECT_TRUE(IsZero(out));
    {
        LogCapture log;
        Matrix4x4f untouched = filled;
        f.support.GetMatrix(0, 2, untouched);
        EXPECT_EQ(1, log.CountContaining("Trying to get an unsupported stereo matrix."));
        EXPECT_EQ(7.0f, untouched.m_Data[0]);
    }
}

TEST(SinglePassStereoTests, AMonoMatrixWithStereoEnabledBecomesBothEyesView)
{
    Fixture f;
    f.support.SetStereoEnabled(true);
    const ViewProjectionCase c = ViewProjectionCases()[1];
    f.support.SetMatrix(SinglePassStereoSupport::kMonoEye, kStereoMatrixKind16, c.view);
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        Matrix4x4f view;
        f.support.GetMatrix(eye, kStereoMatrixView, view);
        EXPECT_EQ(0, std::memcmp(c.view.m_Data, view.m_Data, sizeof(view.m_Data))) << eye;
    }
}

TEST(SinglePassStereoTests, SideBySideWithOnlyEyeOneSkipsEyeZeroAndDrawsOnce)
{
    Fixture f;
    f.device.SetStereoActiveEye(2);
    f.support.SetMode(kStereoModeSideBySide);
    EXPECT_EQ(0, f.support.GetCurrentEye());
    EXPECT_EQ(kStereoModeSideBySide, f.device.GetStereoMode());
    f.impl.calls.clear();
    f.support.Draw(nullptr, 2, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_EQ((std::vector<std::string>{"SetEyeViewport 0", "ApplyEye 1 index", "DrawStereo"}), f.impl.calls);
    EXPECT_EQ(1, f.support.GetCurrentEye());
}

TEST(SinglePassStereoTests, SideBySideWithBothEyesDrawsEachEye)
{
    Fixture f;
    f.support.SetMode(kStereoModeSideBySide);
    f.impl.calls.clear();
    f.support.Draw(nullptr, 2, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_EQ(2, f.impl.Count("DrawStereo"));
    EXPECT_EQ(0, f.impl.Count("DrawStereo instanced"));
}

TEST(SinglePassStereoTests, InstancedWithOnlyEyeZeroDrawsPlainlyWithEyeOneZeroedUntilTheEnd)
{
    Fixture f;
    const ViewProjectionCase c = ViewProjectionCases()[2];
    f.support.SetMatrix(1, kStereoMatrixProjection, c.projection);
    f.support.SetMatrix(1, kStereoMatrixView, c.view);
    f.support.SetMode(kStereoModeInstanced);
    f.device.SetStereoActiveEye(1);
    f.support.BeginSingleEyeDraw();
    EXPECT_FALSE(f.support.IsInstancedDraw());
    EXPECT_TRUE(IsZero(f.impl.GpuMatrix(1, kProjection + kEyeStride)));
    EXPECT_TRUE(IsZero(f.impl.GpuMatrix(1, kViewProjection + kEyeStride)));
    f.impl.calls.clear();
    f.support.Draw(nullptr, 2, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_EQ((std::vector<std::string>{"DrawStereo"}), f.impl.calls);
    f.support.EndSingleEyeDraw();
    EXPECT_TRUE(f.support.IsInstancedDraw());
    ExpectNearMatrix(c.expected, f.impl.GpuMatrix(1, kViewProjection + kEyeStride));
    EXPECT_FALSE(IsZero(f.impl.GpuMatrix(1, kProjection + kEyeStride)));
    // Both eyes again: instanced.
    f.device.SetStereoActiveEye(3);
    f.impl.calls.clear();
    f.support.Draw(nullptr, 2, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_EQ((std::vector<std::string>{"DrawStereo instanced"}), f.impl.calls);
}

TEST(SinglePassStereoTests, RestoreBringsBackTheSavedEyeImage)
{
    Fixture f;
    const ViewProjectionCase c = ViewProjectionCases()[3];
    f.support.SetMatrix(0, kStereoMatrixKind4, c.view);
    f.support.Save();
    EXPECT_TRUE(f.support.IsSaved());
    f.support.SetMatrix(0, kStereoMatrixKind4, c.projection);
    f.support.Restore();
    EXPECT_FALSE(f.support.IsSaved());
    EXPECT_EQ(0, std::memcmp(c.view.m_Data, f.support.GetGlobalsImage(1).kind4[0].m_Data, sizeof(c.view.m_Data)));
    EXPECT_EQ(0, std::memcmp(c.view.m_Data, f.impl.GpuMatrix(1, 768).m_Data, sizeof(c.view.m_Data)));
}

TEST(SinglePassStereoTests, TheCameraPositionIsTheTranslationOfKindFive)
{
    Fixture f;
    Matrix4x4f m;
    m.Get(0, 3) = 1.5f;
    m.Get(1, 3) = -2.0f;
    m.Get(2, 3) = 3.25f;
    f.support.SetMatrix(1, kStereoMatrixKind5, m);
    EXPECT_EQ(Vector4f(1.5f, -2.0f, 3.25f, 1.0f), f.support.GetGlobalsImage(1).cameraPosition[1]);
    Vector4f uploaded;
    std::memcpy(&uploaded, f.impl.gpu[1] + 1024 + 16, sizeof(uploaded));
    EXPECT_EQ(Vector4f(1.5f, -2.0f, 3.25f, 1.0f), uploaded);
}
