// The crash hand-over: pending reports written by tools/fixtures/make_crash_reports.py with
// Python's json module are read into the engine's crash-report record; the managed-exception
// crash path stops the process only on the main thread.

#include <gtest/gtest.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "PlatformDependent/dOvivuZivove/CrashReporter.h"
#include "Runtime/CrashReporting/CrashReport.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Scripting/UnhandledExceptionReport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Threading/CurrentThread.h"

namespace CrashReporterTestsDetail
{
// A home folder of its own, so the caches (and the pending report) are the test's.
class CrashReportsHome
{
public:
    CrashReportsHome() { IOSHost::SetHomeDirectory(home.Path()); }
    ~CrashReportsHome() { IOSHost::SetHomeDirectory(""); }

    std::string PendingPath() const { return GetCrashReportsFolder() + "/" + kPendingCrashReportFileName; }

    // Places the fixture crash-<name>.json as the pending report.
    void PlaceFixture(const std::string& name) const
    {
        std::filesystem::create_directories(GetCrashReportsFolder());
        std::filesystem::copy_file(KelvoTesting::SourceTreePath("PlatformDependent/dOvivuZivove/Tests/fixtures/crash-" + name + ".json"),
                                   PendingPath(), std::filesystem::copy_options::overwrite_existing);
    }

    FileTestSupport::TempDirectory home;
};

struct ReportDeleter
{
    void operator()(CrashReport* report) const { DestroyCrashReport(report); }
};
using ReportPtr = std::unique_ptr<CrashReport, ReportDeleter>;

std::string Text(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}
}

using namespace CrashReporterTestsDetail;

TEST(CrashReporter, TheFolderIsCrashReportsInTheCaches)
{
    CrashReportsHome home;
    EXPECT_EQ(home.home.Path() + "/Library/Caches/CrashReports", GetCrashReportsFolder());
}

TEST(CrashReporter, NoPendingReportGivesOneLineAndNull)
{
    CrashReportsHome home;
    KelvoTesting::ConsoleCapture console;
    EXPECT_EQ(nullptr, LoadPendingCrashReport());
    EXPECT_EQ("CrashReporter: No pending report exists at " + home.PendingPath() + "\n", console.Text());
}

TEST(CrashReporter, AnUnreadableReportGivesTheLoadLineAndNull)
{
    CrashReportsHome home;
    // A folder where the file should be exists but cannot be read as data.
    std::filesystem::create_directories(home.PendingPath());
    KelvoTesting::ConsoleCapture console;
    EXPECT_EQ(nullptr, LoadPendingCrashReport());
    EXPECT_EQ("CrashReporter: failed to load crash report data: Is a directory\n", console.Text());
    EXPECT_TRUE(std::filesystem::exists(home.PendingPath()));
}

TEST(CrashReporter, DamagedReportsGiveTheParseLineAndStay)
{
    struct Case
    {
        const char* fixture;
        const char* description;
    };
    const Case cases[] = {
        {"truncated", nullptr}, // the JSON reader's own words
        {"wrong-shape", "\"threads\" of the report is not an array"},
        {"negative-address", "\"address\" of \"signal\" is not an unsigned integer"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        CrashReportsHome home;
        home.PlaceFixture(c.fixture);
        KelvoTesting::ConsoleCapture console;
        EXPECT_EQ(nullptr, LoadPendingCrashReport());
        const std::string prefix = "CrashReporter: Could not parse crash report: ";
        ASSERT_EQ(0u, console.Text().rfind(prefix, 0)) << console.Text();
        if (c.description != nullptr)
        {
            EXPECT_EQ(prefix + c.description + "\n", console.Text());
        }
        EXPECT_TRUE(std::filesystem::exists(home.PendingPath())) << "a report that was not read stays";
    }
}

TEST(CrashReporter, AGoodReportIsHandedOverAndDeleted)
{
    CrashReportsHome home;
    home.PlaceFixture("good");
    KelvoTesting::ConsoleCapture console;
    ReportPtr report(LoadPendingCrashReport());
    ASSERT_NE(nullptr, report);
    EXPECT_EQ("CrashReporter: Successfully deleted pending crash report after sending it: " + home.PendingPath() + "\n", console.Text());
    EXPECT_FALSE(std::filesystem::exists(home.PendingPath()));

    EXPECT_TRUE(report->hasNativeCrash);
    const CrashReportNativeCrash& crash = report->nativeCrash;
    EXPECT_EQ("SIGSEGV", Text(crash.signalName));
    EXPECT_EQ("SEGV_MAPERR", Text(crash.signalCode));
    EXPECT_EQ(0xDEADBEEFu, crash.signalAddress);
    EXPECT_EQ(0u, crash.signalPC);
    ASSERT_EQ(3u, crash.threads.size());
    EXPECT_EQ(0u, crash.threads[0].number);
    EXPECT_TRUE(crash.threads[0].crashed);
    EXPECT_EQ(7u, crash.threads[1].number);
    EXPECT_FALSE(crash.threads[1].crashed);
    EXPECT_EQ(9u, crash.threads[2].number);
    EXPECT_TRUE(crash.threads[2].frames.empty());
    for (const CrashReportThread& thread : crash.threads)
        EXPECT_EQ("", Text(thread.name));

    struct Expected
    {
        size_t thread, frame;
        const char* uuid;
        const char* image;
        uint64_t base, absolute, relative;
        bool user;
    };
    const Expected frames[] = {
        {0, 0, "3f2a6c1e9b8d4e07a1c2b3d4e5f60718", "kelvo-player", 0x100000000, 0x100001234, 0x1234, true},
        {0, 1, "0badc0de00000000000000000000beef", "libsystem_kernel.dylib", 0x1A0000000, 0x1A0000010, 0x10, false},
        {0, 2, "", "Unknown", 0, 0x5000, 0, false},
        // Found by the low 36 bits; the frame keeps the address as recorded.
        {1, 0, "0badc0de00000000000000000000beef", "libsystem_kernel.dylib", 0x1A0000000, 0xA0000001A0000020, 0xA000000000000020, false},
    };
    for (const Expected& e : frames)
    {
        SCOPED_TRACE(testing::Message() << "thread " << e.thread << " frame " << e.frame);
        ASSERT_LT(e.frame, crash.threads[e.thread].frames.size());
        const CrashReportStackFrame& frame = crash.threads[e.thread].frames[e.frame];
        EXPECT_EQ(e.uuid, Text(frame.imageUUID));
        EXPECT_EQ(e.image, Text(frame.imageName));
        EXPECT_EQ(e.base, frame.imageBaseAddress);
        EXPECT_EQ(e.absolute, frame.absolutePC);
        EXPECT_EQ(e.relative, frame.relativePC);
        EXPECT_EQ(e.user, frame.isUserImage);
        EXPECT_EQ("", Text(frame.symbolFileName));
        EXPECT_FALSE(frame.isManaged);
    }
    EXPECT_EQ(3u, crash.threads[0].frames.size());

    EXPECT_TRUE(report->hasManagedException);
    EXPECT_EQ("System.NullReferenceException", Text(report->managedException.GetType()));
    EXPECT_EQ("Object reference not set to an instance of an object", Text(report->managedException.GetMessage()));
    EXPECT_EQ("Game.Player.Update () (at Player.cs:12)\n", Text(report->managedException.GetStackTrace()));

    ASSERT_EQ(2u, report->logMessages.size());
    EXPECT_EQ("Loading scene", Text(report->logMessages[0].message));
    EXPECT_EQ(1765900000123u, report->logMessages[0].timestamp);
    EXPECT_EQ(42u, report->logMessages[0].frame);
    EXPECT_EQ(3, report->logMessages[0].type);
    EXPECT_EQ("NullReferenceException", Text(report->logMessages[1].message));
    EXPECT_EQ(4, report->logMessages[1].type);

    ASSERT_EQ(2u, report->userMetadata.size());
    EXPECT_EQ("level", Text(report->userMetadata[0].key));
    EXPECT_EQ("castle", Text(report->userMetadata[0].value));
    EXPECT_EQ("build", Text(report->userMetadata[1].key));
    EXPECT_EQ("nightly", Text(report->userMetadata[1].value));

    // Handed over once: the next start finds nothing.
    EXPECT_EQ(nullptr, LoadPendingCrashReport());
}

TEST(CrashReporter, AReportWithoutAManagedExceptionLeavesTheFlagClear)
{
    CrashReportsHome home;
    home.PlaceFixture("no-exception");
    KelvoTesting::ConsoleCapture console;
    ReportPtr report(LoadPendingCrashReport());
    ASSERT_NE(nullptr, report);
    EXPECT_TRUE(report->hasNativeCrash);
    EXPECT_FALSE(report->hasManagedException);
    EXPECT_EQ("", Text(report->managedException.GetType()));
}

TEST(CrashReporter, FindImageForAddressMasksAndPicksTheFirstHolder)
{
    CrashRecorderReport report;
    report.images = {{"a", "app", 0x1000, 0x100}, {"b", "lib", 0x2000, 0x100}, {"c", "overlap", 0x2000, 0x1000},
                     {"d", "top", 0xFFFFFFF00, 0x100}};
    struct Case
    {
        uint64_t address;
        const char* image; // null: none
        bool main;
    };
    const Case cases[] = {
        {0x1000, "app", true},       {0x10FF, "app", true},        {0x1100, nullptr, false},
        {0x0FFF, nullptr, false},    {0x2050, "lib", false},       {0x2100, "overlap", false},
        {0xF000000000001010, "app", true}, {0xFFFFFFFFF, "top", false}, {0x3000, nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        bool isMain = !c.main;
        const CrashRecorderImage* image = FindImageForAddress(report, c.address, isMain);
        if (c.image == nullptr)
        {
            EXPECT_EQ(nullptr, image);
            EXPECT_FALSE(isMain);
            continue;
        }
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(c.image, image->name);
        EXPECT_EQ(c.main, isMain);
    }
    CrashRecorderReport empty;
    bool isMain = true;
    EXPECT_EQ(nullptr, FindImageForAddress(empty, 0x1000, isMain));
    EXPECT_FALSE(isMain);
}

TEST(CrashReporter, ScriptExceptionsAreNeverFatalHere)
{
    EXPECT_FALSE(ShouldAbortOnScriptException());
}

TEST(CrashReporter, TheCrashReportKeepsItsLimits)
{
    CrashReportThread thread;
    for (size_t i = 0; i < CrashReportThread::kMaxFrames; ++i)
        ASSERT_TRUE(thread.AddFrame(CrashReportStackFrame()));
    EXPECT_FALSE(thread.AddFrame(CrashReportStackFrame()));
    EXPECT_EQ(CrashReportThread::kMaxFrames, thread.frames.size());

    CrashReportNativeCrash crash;
    for (size_t i = 0; i < CrashReportNativeCrash::kMaxThreads; ++i)
        ASSERT_TRUE(crash.AddThread(CrashReportThread()));
    EXPECT_FALSE(crash.AddThread(CrashReportThread()));
    EXPECT_EQ(CrashReportNativeCrash::kMaxThreads, crash.threads.size());

    CrashReportManagedException exception;
    exception.SetMessage(std::string(2000, 'm').c_str());
    exception.SetStackTrace(std::string(70000, 's').c_str());
    exception.SetType(nullptr);
    EXPECT_EQ(1024u, exception.GetMessage().size());
    EXPECT_EQ(65535u, exception.GetStackTrace().size());
    EXPECT_EQ(0u, exception.GetType().size());
}

TEST(CrashReporter, AManagedExceptionOnAWorkerThreadDoesNotStopTheProcess)
{
    std::thread worker([] { ReportManagedExceptionAndCrash("System.Exception", "worker", "at Worker ()"); });
    worker.join();
    EXPECT_FALSE(GetManagedExceptionNote().set);
}

// The signal a trap instruction raises.
#if defined(__aarch64__) || defined(__arm__)
constexpr int kTrapSignal = SIGTRAP;
#else
constexpr int kTrapSignal = SIGILL;
#endif

// In the child: what the crash recorder would find when the trap arrives.
void ExitWithNoteCheck(int)
{
    const ManagedExceptionNote& note = GetManagedExceptionNote();
    const bool noted = note.set && std::strcmp(note.typeName, "System.Exception") == 0 && std::strcmp(note.message, "boom") == 0 &&
        std::strcmp(note.stackTrace, "") == 0;
    _exit(noted ? 42 : 1);
}

TEST(CrashReporterDeathTest, AManagedExceptionOnTheMainThreadTraps)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InitializeMainThreadID();
            ReportManagedExceptionAndCrash("System.Exception", "boom", "at Main ()");
        },
        testing::KilledBySignal(kTrapSignal), "");
    // The note is complete before the trap (a null text is noted as empty).
    EXPECT_EXIT(
        {
            InitializeMainThreadID();
            std::signal(kTrapSignal, &ExitWithNoteCheck);
            ReportManagedExceptionAndCrash("System.Exception", "boom", nullptr);
        },
        testing::ExitedWithCode(42), "");
    // Through the script side's seam, once the crash path is installed.
    EXPECT_EXIT(
        {
            InitializeMainThreadID();
            Scripting::SetUnhandledExceptionReporter(&GetManagedExceptionCrashReporter());
            Scripting::ReportNativeUnhandledException("System.Exception", nullptr, nullptr);
        },
        testing::KilledBySignal(kTrapSignal), "");
}
