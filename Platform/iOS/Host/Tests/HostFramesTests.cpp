// The host's frames: the PNG options of the player, which presents are saved, the layer's
// storage and present on an OpenGL ES context, and external screens.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>
#include "Platform/iOS/Foundation/NSNotificationCenter.h"
#include "Platform/iOS/Host/HostFrames.h"
#include "Platform/iOS/Host/HostSession.h"
#include "Platform/iOS/OpenGLES/EAGLContext.h"
#include "Platform/iOS/QuartzCore/CALayer.h"
#include "Platform/iOS/UIKit/UIViews.h"
#include "Runtime/Testing/GLTestHost.h"

namespace HostFramesTestsDetail
{
bool Parse(std::vector<const char*> args, IOSHost::SessionOptions& options, std::string& error)
{
    args.insert(args.begin(), "kelvo-player");
    return IOSHost::ParseSessionOptions(static_cast<int>(args.size()), args.data(), options, error);
}

IOSHost::PresentedFrame SolidFrame(int32_t width, int32_t height, uint8_t red)
{
    IOSHost::PresentedFrame frame;
    frame.width = width;
    frame.height = height;
    frame.rgba.assign(size_t(width) * height * 4, 255);
    for (size_t i = 0; i < frame.rgba.size(); i += 4)
        frame.rgba[i] = red;
    return frame;
}

GLint Integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}
}

using namespace HostFramesTestsDetail;

TEST(HostFrames, PngOptionsAreCheckedAndNeedAFolder)
{
    const struct
    {
        std::vector<const char*> args;
        bool ok;
        const char* error;
    } cases[] = {
        {{"-png-every", "2", "-png-dir", "out"}, true, ""},
        {{"-png-at", "1,5,9", "-png-dir", "out"}, true, ""},
        {{"-png-dir", "out"}, true, ""},
        {{"-png-every", "2"}, false, "-png-every and -png-at need -png-dir"},
        {{"-png-every", "0", "-png-dir", "out"}, false, "-png-every needs a number from 1 to 1000000"},
        {{"-png-at", "1,,2", "-png-dir", "out"}, false, "-png-at needs frame numbers from 1 to 1000000, separated by commas"},
        {{"-png-at", "0", "-png-dir", "out"}, false, "-png-at needs frame numbers from 1 to 1000000, separated by commas"},
        {{"-png-at", "3", "-png-dir", ""}, false, "-png-dir needs a folder"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.front());
        IOSHost::SessionOptions options;
        std::string error;
        EXPECT_EQ(c.ok, Parse(c.args, options, error));
        EXPECT_EQ(c.error, error);
    }
    IOSHost::SessionOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"-png-at", "1,5,9", "-png-dir", "out"}, options, error));
    EXPECT_EQ((std::vector<int64_t>{1, 5, 9}), options.frameOutput.at);
}

TEST(HostFrames, OnlyTheMainDisplaysNamedFramesAreSavedTopRowFirst)
{
    const std::string folder = ::testing::TempDir() + "host-frames-" + std::to_string(getpid());
    IOSHost::FrameOutputOptions options;
    options.every = 3;
    options.at = {2};
    options.directory = folder;
    IOSHost::ConfigureFrameOutput(options);
    IOSHost::PresentedFrame frame = SolidFrame(4, 2, 10);
    frame.rgba[0] = 200; // bottom-left, as GL reads it
    for (int i = 1; i <= 6; ++i)
    {
        IOSHost::NotifyFramePresented(frame, true);
        IOSHost::NotifyFramePresented(frame, false);
    }
    EXPECT_EQ(6, IOSHost::PresentedMainFrames());
    ASSERT_EQ(3u, IOSHost::WrittenFrameFiles().size());
    EXPECT_EQ(folder + "/frame-000002.png", IOSHost::WrittenFrameFiles()[0]);
    EXPECT_EQ(folder + "/frame-000006.png", IOSHost::WrittenFrameFiles()[2]);
    IOSHost::PresentedFrame read;
    ASSERT_TRUE(IOSHost::ReadPng(IOSHost::WrittenFrameFiles()[0], read));
    EXPECT_EQ(frame.rgba, read.rgba);
    IOSHost::ConfigureFrameOutput(IOSHost::FrameOutputOptions());
    std::filesystem::remove_all(folder);
}

TEST(EAGLLayer, APresentKeepsTheFrameAndLeavesTheReadBindingAndPackStateAsTheyWere)
{
    KELVO_REQUIRE_GL();
    std::unique_ptr<EAGLContext> context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
    ASSERT_NE(nullptr, context);
    ASSERT_TRUE(EAGLContext::setCurrentContext(context.get()));
    auto view = std::make_shared<UIView>(CGRect{0, 0, 6, 4});
    auto layer = std::make_shared<CAEAGLLayer>();
    layer->SetGeometry(CGRect{0, 0, 6, 4}, 2.0);
    GLuint renderbuffer = 0, framebuffer = 0, other = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    EXPECT_FALSE(context->renderbufferStorage(GL_FRAMEBUFFER, layer.get()));
    ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, layer.get()));
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glGenFramebuffers(1, &other);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, other);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ROW_LENGTH, 5);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(GLint(other), Integer(GL_READ_FRAMEBUFFER_BINDING));
    EXPECT_EQ(8, Integer(GL_PACK_ALIGNMENT));
    EXPECT_EQ(5, Integer(GL_PACK_ROW_LENGTH));
    EXPECT_EQ(GLint(renderbuffer), Integer(GL_RENDERBUFFER_BINDING));
    const IOSHost::PresentedFrame& frame = layer->LastPresentedFrame();
    ASSERT_EQ(12, frame.width);
    ASSERT_EQ(8, frame.height);
    EXPECT_EQ(255, frame.rgba[2]);
    EXPECT_EQ(0, frame.rgba[0]);
    EXPECT_EQ(1, layer->PresentCount());
    // A renderbuffer that is no layer's storage presents nothing.
    ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, nullptr));
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteFramebuffers(1, &other);
    glDeleteRenderbuffers(1, &renderbuffer);
    EAGLContext::setCurrentContext(nullptr);
}

TEST(UIScreen, ExternalScreensJoinTheListAndLeaveItWithTheirNotifications)
{
    std::vector<std::string> seen;
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    const int64_t connect = center.addObserver(UIScreenDidConnectNotification, [&](const NSNotification&) { seen.push_back("connect"); });
    const int64_t disconnect =
        center.addObserver(UIScreenDidDisconnectNotification, [&](const NSNotification&) { seen.push_back("disconnect"); });
    std::shared_ptr<UIScreen> screen = UIScreen::ConnectExternalScreen(1920, 1080, 2.0);
    ASSERT_EQ(2u, UIScreen::screens().size());
    EXPECT_EQ(&UIScreen::mainScreen(), UIScreen::screens()[0].get());
    EXPECT_EQ(960.0, screen->bounds().width);
    EXPECT_EQ(1920.0, screen->preferredMode().size.width);
    UIScreen::DisconnectScreen(screen);
    UIScreen::DisconnectScreen(screen);
    center.removeObserver(connect);
    center.removeObserver(disconnect);
    EXPECT_EQ(1u, UIScreen::screens().size());
    EXPECT_EQ((std::vector<std::string>{"connect", "disconnect"}), seen);
}
