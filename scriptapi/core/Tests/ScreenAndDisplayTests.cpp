// Screen, Display and SystemInfo over fake internal calls: the orientation fallback, the
// full-screen mode, the mouse mapping, the display list the engine rebuilds and the format
// checks made before the engine is asked.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/Debug.h"
#include "scriptapi/core/Screen.h"
#include "scriptapi/core/Tests/FakeEngineCalls.h"

namespace ScreenAndDisplayTestsDetail
{
using managed::Ref;
using namespace KelvoEngine;

// What the fake bodies were asked, one line per call.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

void RequestOrientation(ScreenOrientation value)
{
    Calls().push_back("orientation " + std::to_string(static_cast<int32_t>(value)));
}
void SetResolution(int32_t width, int32_t height, FullScreenMode mode, int32_t rate)
{
    Calls().push_back("resolution " + std::to_string(width) + "x" + std::to_string(height) + " mode " +
        std::to_string(static_cast<int32_t>(mode)) + " rate " + std::to_string(rate));
}
void GetCurrentResolution(Resolution* out)
{
    out->m_Width = 640;
    out->m_Height = 480;
    out->m_RefreshRate = 60;
}
int32_t RelativeMouseAt(int32_t x, int32_t y, int32_t* outX, int32_t* outY)
{
    Calls().push_back("mouse " + std::to_string(x) + "," + std::to_string(y));
    *outX = x + 1;
    *outY = y - 1;
    return 2;
}
// Sizes only for a real display (the engine writes nothing for the placeholder).
void GetRenderingSize(void* display, int32_t* width, int32_t* height)
{
    if (display == nullptr)
        return;
    *width = static_cast<int32_t>(reinterpret_cast<intptr_t>(display));
    *height = 2 * *width;
}
void GetSystemSize(void* display, int32_t* width, int32_t* height)
{
    if (display == nullptr)
        return;
    *width = 3 * static_cast<int32_t>(reinterpret_cast<intptr_t>(display));
    *height = 4 * static_cast<int32_t>(reinterpret_cast<intptr_t>(display));
}
int32_t SupportsTextureFormat(TextureFormat format)
{
    Calls().push_back("texture format " + std::to_string(static_cast<int32_t>(format)));
    return 1;
}
int32_t HasRenderTexture(RenderTextureFormat format)
{
    Calls().push_back("render texture format " + std::to_string(static_cast<int32_t>(format)));
    return 0;
}

void RegisterFakes()
{
    managed::RegisterInternalCall("KelvoEngine.Screen::RequestOrientation", &RequestOrientation);
    managed::RegisterInternalCall("KelvoEngine.Screen::SetResolution", &SetResolution);
    managed::RegisterInternalCall("KelvoEngine.Screen::get_currentResolution_Injected", &GetCurrentResolution);
    FakeEngineCalls::Register();
    managed::RegisterInternalCall("KelvoEngine.Display::GetRenderingExtImpl", &GetRenderingSize);
    managed::RegisterInternalCall("KelvoEngine.Display::GetSystemExtImpl", &GetSystemSize);
    managed::RegisterInternalCall("KelvoEngine.SystemInfo::SupportsTextureFormatNative", &SupportsTextureFormat);
    managed::RegisterInternalCall("KelvoEngine.SystemInfo::HasRenderTextureNative", &HasRenderTexture);
}

class FireCounter : public System::Object
{
    KELVO_CLASS(FireCounter, System::Object)
public:
    void Fired() { ++fired; }
    int32_t fired = 0;
};

// Every log message's text, through a sink of the default logger.
class MessageSink : public System::Object, public ILogSink
{
    KELVO_CLASS(MessageSink, System::Object)
public:
    void LogFormat(LogType, const Ref<EngineObject>&, const Ref<System::String>& format, const Ref<ObjectArray>& args) override
    {
        messages.push_back(System::String::Format(format, args)->ToUtf8());
    }
    void LogException(const Ref<System::Exception>&, const Ref<EngineObject>&) override {}
    std::vector<std::string> messages;
};

class ScreenAndDisplayTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterFakes();
        FakeEngineCalls::RelativeMouseAtBehaviour() = &RelativeMouseAt;
        Calls().clear();
    }
};
}

KELVO_REFLECT_IN(ScreenAndDisplayTestsDetail::FireCounter, "ScreenAndDisplayTests.Tests.dll") {}
KELVO_REFLECT_IN(ScreenAndDisplayTestsDetail::MessageSink, "ScreenAndDisplayTests.Tests.dll")
{
    c.Interface<KelvoEngine::ILogSink>();
}

namespace
{
using namespace ScreenAndDisplayTestsDetail;

TEST_F(ScreenAndDisplayTests, NoOrientationLogsOnceAndAsksForAutomaticRotation)
{
    Ref<ILogSink> previous = Debug::get_logger()->get_sink();
    Ref<MessageSink> sink = managed::New<MessageSink>();
    Debug::get_logger()->set_sink(Ref<ILogSink>(sink));
    Screen::set_orientation(ScreenOrientation::Unknown);
    Screen::set_orientation(ScreenOrientation::LandscapeLeft);
    Debug::get_logger()->set_sink(previous);
    EXPECT_EQ(1u, sink->messages.size());
    EXPECT_EQ((std::vector<std::string>{"orientation 5", "orientation 3"}), Calls());
}

TEST_F(ScreenAndDisplayTests, SetResolutionChoosesTheModeFromTheFlag)
{
    Screen::SetResolution(640, 480, false);
    Screen::SetResolution(800, 600, true, 30);
    EXPECT_EQ((std::vector<std::string>{"resolution 640x480 mode 3 rate 0", "resolution 800x600 mode 1 rate 30"}), Calls());
    const Resolution current = Screen::get_currentResolution();
    EXPECT_EQ(640, current.m_Width);
    EXPECT_EQ(480, current.m_Height);
    EXPECT_EQ(60, current.m_RefreshRate);
}

TEST_F(ScreenAndDisplayTests, RelativeMouseAtTruncatesTowardZeroAndIgnoresZ)
{
    const Vector3 at = Display::RelativeMouseAt(Vector3(10.9f, -3.7f, 5.0f));
    EXPECT_EQ(std::vector<std::string>{"mouse 10,-3"}, Calls());
    EXPECT_EQ(11.0f, at.x);
    EXPECT_EQ(-4.0f, at.y);
    EXPECT_EQ(2.0f, at.z);
}

TEST_F(ScreenAndDisplayTests, TheEngineRebuildsTheDisplayListAndFiresTheHandler)
{
    // The placeholder reports sizes 0.
    Ref<Display> placeholder = Display::get_main();
    ASSERT_FALSE(placeholder.IsNull());
    EXPECT_EQ(nullptr, placeholder->m_NativeDisplay);
    EXPECT_EQ(0, placeholder->get_renderingWidth());
    EXPECT_EQ(0, placeholder->get_systemHeight());

    Display::RecreateDisplayList(managed::NewArray<void*>(0));
    EXPECT_TRUE(Display::get_main().Get() == placeholder.Get());

    Display::RecreateDisplayList(managed::NewArray<void*>({reinterpret_cast<void*>(7), reinterpret_cast<void*>(9)}));
    Ref<Display> main = Display::get_main();
    EXPECT_EQ(reinterpret_cast<void*>(7), main->m_NativeDisplay);
    EXPECT_EQ(7, main->get_renderingWidth());
    EXPECT_EQ(14, main->get_renderingHeight());
    EXPECT_EQ(21, main->get_systemWidth());
    EXPECT_EQ(28, main->get_systemHeight());
    // The earlier display stays a valid object.
    EXPECT_EQ(0, placeholder->get_renderingHeight());

    Display::FireDisplaysUpdated();
    Ref<FireCounter> counter = managed::New<FireCounter>();
    Display::set_onDisplaysUpdated(managed::Bind<Display::DisplaysUpdatedDelegate>(counter, &FireCounter::Fired));
    Display::FireDisplaysUpdated();
    EXPECT_EQ(1, counter->fired);
    Display::set_onDisplaysUpdated(Ref<Display::DisplaysUpdatedDelegate>());
}

TEST_F(ScreenAndDisplayTests, UndefinedFormatsAreRefusedBeforeTheEngineIsAsked)
{
    EXPECT_TRUE(SystemInfo::SupportsTextureFormat(TextureFormat::RGBA32));
    EXPECT_FALSE(SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat::ARGBHalf));
    const std::vector<std::string> asked{"texture format 4", "render texture format 2"};
    EXPECT_EQ(asked, Calls());
    const auto refused = [](auto call) {
        try
        {
            call();
        }
        catch (managed::Catch<System::ArgumentException>)
        {
            return true;
        }
        return false;
    };
    EXPECT_TRUE(refused([] { SystemInfo::SupportsTextureFormat(static_cast<TextureFormat>(36)); }));
    EXPECT_TRUE(refused([] { SystemInfo::SupportsTextureFormat(static_cast<TextureFormat>(0)); }));
    EXPECT_TRUE(refused([] { SystemInfo::SupportsRenderTextureFormat(static_cast<RenderTextureFormat>(-1)); }));
    EXPECT_EQ(asked, Calls());
}
}
