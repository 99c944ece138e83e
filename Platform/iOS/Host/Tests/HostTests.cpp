// The host layer of the platform stand-ins: session options and scripted input, the run loop
// with its display links, version comparison, and the data-asset store's name checks.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Platform/iOS/Foundation/NSDataAsset.h"
#include "Platform/iOS/Foundation/NSLog.h"
#include "Platform/iOS/Host/HostDevice.h"
#include "Platform/iOS/Host/HostRunLoop.h"
#include "Platform/iOS/Host/HostSession.h"
#include "Platform/iOS/Host/HostTouches.h"
#include "Platform/iOS/QuartzCore/CADisplayLink.h"
#include "Platform/iOS/UIKit/UITouch.h"

namespace HostTestsDetail
{
bool Parse(std::vector<const char*> args, IOSHost::SessionOptions& options, std::string& error)
{
    args.insert(args.begin(), "kelvo-player");
    return IOSHost::ParseSessionOptions(static_cast<int>(args.size()), args.data(), options, error);
}
}

TEST(HostSession, OptionsAreCheckedBeforeAnythingRuns)
{
    using HostTestsDetail::Parse;
    const struct
    {
        std::vector<const char*> args;
        bool ok;
    } cases[] = {
        {{}, true},
        {{"-frames", "10", "-clock", "real", "-screen", "640x480"}, true},
        {{"-frames", "0"}, true},
        {{"-frames", "-3"}, false},
        {{"-frames", "1000001"}, false},
        {{"-frames", "12x"}, false},
        {{"-frames"}, false},
        {{"-clock", "wall"}, false},
        {{"-screen", "640"}, false},
        {{"-screen", "0x480"}, false},
        {{"-screen", "640x99999"}, false},
        {{"-expect-log", "("}, false},
        {{"-input", "/nonexistent/input.txt"}, false},
        {{"-app-folder"}, false},
        {{"-home"}, false},
        {{"-home", "/tmp/kelvo-home"}, true},
        {{"-some-engine-switch", "value"}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : std::string(c.args[0]) + (c.args.size() > 1 ? std::string(" ") + c.args[1] : ""));
        IOSHost::SessionOptions options;
        std::string error;
        EXPECT_EQ(c.ok, Parse(c.args, options, error)) << error;
        if (!c.ok)
            EXPECT_FALSE(error.empty());
    }
    IOSHost::SessionOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"-frames", "10", "-clock", "real", "-screen", "640x480"}, options, error));
    EXPECT_EQ(10, options.frames);
    EXPECT_FALSE(options.virtualClock);
    EXPECT_EQ(640, options.screenWidth);
    EXPECT_EQ(480, options.screenHeight);
}

TEST(HostSession, InputLinesNameFramesAndEvents)
{
    std::vector<IOSHost::ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(IOSHost::ParseSessionInput("# lifecycle\n2 resign\n\n4 active   # back\n5 notification Hello there\n9 terminate\n", events, error))
        << error;
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(2, events[0].frame);
    EXPECT_EQ(IOSHost::SessionEvent::kResign, events[0].event);
    EXPECT_EQ(IOSHost::SessionEvent::kActive, events[1].event);
    EXPECT_EQ("Hello there", events[2].text);
    EXPECT_EQ(IOSHost::SessionEvent::kTerminate, events[3].event);

    for (const char* bad : {"x resign\n", "3\n", "3 explode\n", "-1 resign\n"})
    {
        SCOPED_TRACE(bad);
        std::vector<IOSHost::ScriptedEvent> none;
        EXPECT_FALSE(IOSHost::ParseSessionInput(bad, none, error));
        EXPECT_NE(std::string::npos, error.find("input line 1")) << error;
    }
}

TEST(HostSession, TouchLinesNameAPhaseAFingerAndAPoint)
{
    std::vector<IOSHost::ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(IOSHost::ParseSessionInput("1 touch began 0 10 20.5\n3 touch ended 0 12 20\n", events, error)) << error;
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(IOSHost::SessionEvent::kTouch, events[0].event);
    EXPECT_EQ("began 0 10 20.5", events[0].text);
    EXPECT_EQ(3, events[1].frame);
    for (const char* bad : {"1 touch\n", "1 touch began 0 10\n", "1 touch lifted 0 1 2\n", "1 touch began -1 1 2\n",
             "1 touch began 0 1 2 3\n", "1 touch began x 1 2\n"})
    {
        SCOPED_TRACE(bad);
        std::vector<IOSHost::ScriptedEvent> none;
        EXPECT_FALSE(IOSHost::ParseSessionInput(bad, none, error));
        EXPECT_NE(std::string::npos, error.find("input line 1: expected \"FRAME touch PHASE FINGER X Y\"")) << error;
    }
}

TEST(HostTouches, FingersGoToTheViewUnderThemAndKeepIt)
{
    struct Recorder final : UIView
    {
        using UIView::UIView;
        std::vector<int64_t> phases;
        size_t lastAll = 0;
        CGPoint last;
        void Record(const std::vector<std::shared_ptr<UITouch>>& touches, const UIEvent& event)
        {
            phases.push_back(touches[0]->phase);
            last = touches[0]->location;
            lastAll = event.allTouches.size();
        }
        void touchesBegan(const std::vector<std::shared_ptr<UITouch>>& t, const UIEvent& e) override { Record(t, e); }
        void touchesMoved(const std::vector<std::shared_ptr<UITouch>>& t, const UIEvent& e) override { Record(t, e); }
        void touchesEnded(const std::vector<std::shared_ptr<UITouch>>& t, const UIEvent& e) override { Record(t, e); }
    };
    IOSHost::ResetHostTouches();
    auto window = std::make_shared<UIWindow>(CGRect{0, 0, 100, 200});
    auto lower = std::make_shared<Recorder>(CGRect{0, 100, 100, 100});
    window->addSubview(lower);
    window->makeKeyAndVisible();
    EXPECT_TRUE(IOSHost::DeliverHostTouch(UITouchPhaseBegan, 1, 10, 150));
    EXPECT_FALSE(IOSHost::DeliverHostTouch(UITouchPhaseBegan, 1, 10, 150)) << "finger 1 is down already";
    EXPECT_FALSE(IOSHost::DeliverHostTouch(UITouchPhaseMoved, 2, 10, 150)) << "finger 2 never came down";
    EXPECT_TRUE(IOSHost::DeliverHostTouch(UITouchPhaseMoved, 1, 20, 20));
    EXPECT_TRUE(IOSHost::DeliverHostTouch(UITouchPhaseEnded, 1, 20, 20));
    EXPECT_EQ((std::vector<int64_t>{UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseEnded}), lower->phases);
    EXPECT_EQ(20.0, lower->last.x);
    EXPECT_EQ(-80.0, lower->last.y) << "a moved finger stays with its view, in its points";
    EXPECT_EQ(1u, lower->lastAll);
    EXPECT_FALSE(IOSHost::DeliverHostTouch(UITouchPhaseMoved, 1, 20, 20)) << "lifted";
    window.reset();
    EXPECT_EQ(nullptr, UIWindow::keyWindow());
}

TEST(HostRunLoop, DisplayLinksFireAtTheirIntervalOnTheVirtualClock)
{
    IOSHost::RunLoop& loop = IOSHost::RunLoop::main();
    loop.Reset();
    loop.UseVirtualClock(true);
    const double start = managed::CurrentClock().SecondsSinceStart();
    int fast = 0, slow = 0;
    auto every = CADisplayLink::displayLinkWithTarget([&] { ++fast; });
    auto half = CADisplayLink::displayLinkWithTarget([&] { ++slow; });
    half->setPreferredFramesPerSecond(30);
    every->addToRunLoop();
    half->addToRunLoop();
    for (int i = 0; i < 6; ++i)
        loop.StepVsync();
    EXPECT_EQ(6, fast);
    EXPECT_EQ(3, slow);
    EXPECT_NEAR(start + 6.0 / 60.0, managed::CurrentClock().SecondsSinceStart(), 1e-9);

    every->setPaused(true);
    half->invalidate();
    loop.StepVsync();
    EXPECT_EQ(6, fast);
    EXPECT_EQ(3, slow);
    EXPECT_EQ(1u, loop.DisplayLinkCount());
    every.reset();
    EXPECT_EQ(0u, loop.DisplayLinkCount());
    loop.UseVirtualClock(false);
}

TEST(HostRunLoop, TasksQueuedDuringATurnWaitForTheNext)
{
    IOSHost::RunLoop& loop = IOSHost::RunLoop::main();
    loop.Reset();
    std::vector<int> order;
    loop.performOnNextTurn([&] {
        order.push_back(1);
        loop.dispatchAsync([&] { order.push_back(3); });
    });
    loop.dispatchAsync([&] { order.push_back(2); });
    EXPECT_EQ(2, loop.RunTurn());
    EXPECT_EQ((std::vector<int>{1, 2}), order);
    EXPECT_EQ(1, loop.RunTurn());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), order);
}

TEST(HostDevice, VersionsCompareAsNumbers)
{
    const struct
    {
        const char *a, *b;
        int order;
    } cases[] = {{"9.1", "11.0", -1}, {"11.0", "9.1", 1}, {"9.1", "9.1", 0}, {"10.3.1", "10.3", 1}, {"9.01", "9.1", 0}, {"16.0", "10.3", 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(c.order, NSNumericCompare(c.a, c.b));
    }
}

TEST(NSDataAsset, NamesThatCouldLeaveTheCatalogAreRefused)
{
    const struct
    {
        std::string name;
        bool safe;
    } cases[] = {{"textures/ball", true}, {"ball", true}, {"a..b", true}, {"", false}, {"../x", false}, {"a/../../x", false},
        {"/etc/passwd", false}, {"a/..", false}, {std::string("ball\0x", 6), false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.safe, NSDataAsset::IsSafeName(c.name));
    }
}

TEST(NSDataAsset, ReadsOnlyFilesInsideTheCatalog)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("kelvo-data-asset-" + std::to_string(getpid()));
    fs::create_directories(root / "app/res/textures");
    std::ofstream(root / "app/res/textures/ball", std::ios::binary) << "bytes";
    std::ofstream(root / "secret", std::ios::binary) << "outside";
    fs::create_symlink(root / "secret", root / "app/res/link");
    IOSHost::SetMainBundlePath((root / "app").string());

    auto ball = NSDataAsset::initWithName("textures/ball");
    ASSERT_NE(nullptr, ball);
    ASSERT_NE(nullptr, ball->data());
    EXPECT_EQ(5u, ball->data()->size());
    for (const char* refused : {"../secret", "link", "textures", "missing"})
    {
        SCOPED_TRACE(refused);
        auto asset = NSDataAsset::initWithName(refused);
        ASSERT_NE(nullptr, asset);
        EXPECT_EQ(nullptr, asset->data());
    }
    IOSHost::SetMainBundlePath("");
    fs::remove_all(root);
}
