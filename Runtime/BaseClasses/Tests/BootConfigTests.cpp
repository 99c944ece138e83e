// Boot configuration: the store, the file and command-line parsers, their merge as the
// program entry does it, typed parameters, bad files, and credentials kept out of the log.

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "Runtime/BaseClasses/BootConfig.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Threading/JobQueue.h"
#include "Runtime/Threading/JobSystem.h"
#include "Runtime/Utilities/CoreString.h"

using FileTestSupport::LogRecorder;
using FileTestSupport::TempDirectory;
using FileTestSupport::WriteRawFile;

namespace BootConfigTestsDetail
{
typedef std::vector<std::string> Values;

Values ValuesOf(const BootConfigData& config, const char* key)
{
    Values values;
    for (size_t i = 0; const char* v = config.GetValue(key, i); ++i)
        values.push_back(v);
    return values;
}

void Parse(BootConfigData& config, const std::string& text)
{
    config.ParseText(text.data(), text.size());
}

// A scratch application folder with Data/boot.config.
class BootConfigFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Temp.IsValid());
        ASSERT_EQ(mkdir((m_Temp / "Data").c_str(), 0755), 0);
    }
    void WriteConfig(const std::string& text) { ASSERT_TRUE(WriteRawFile(ConfigPath(), text)); }
    std::string ConfigPath() const { return m_Temp / "Data/boot.config"; }

    TempDirectory m_Temp;
};
}

using BootConfigTestsDetail::BootConfigFileTest;
using BootConfigTestsDetail::Parse;
using BootConfigTestsDetail::Values;
using BootConfigTestsDetail::ValuesOf;

TEST(BootConfig, StoreKeysIgnoreCaseAndKeepValueOrder)
{
    BootConfigData config;
    EXPECT_FALSE(config.HasKey("a"));
    config.Append("Key", "one");
    config.Append("KEY", "two");
    config.Append("key", nullptr);
    EXPECT_TRUE(config.HasKey("kEy"));
    EXPECT_EQ(ValuesOf(config, "key"), (Values{"one", "two"}));
    EXPECT_EQ(config.GetValue("key", 2), nullptr);
    EXPECT_EQ(config.GetValueCount("KEY"), 2u);

    config.Set("key", "only");
    EXPECT_EQ(ValuesOf(config, "key"), (Values{"only"}));
    config.Set("key", nullptr);
    EXPECT_TRUE(config.HasKey("key"));
    EXPECT_EQ(config.GetValue("key"), nullptr);
    config.Set("new", nullptr);
    EXPECT_TRUE(config.HasKey("new"));

    config.Clear();
    EXPECT_FALSE(config.HasKey("key"));
    EXPECT_EQ(config.GetValue("missing"), nullptr);
}

TEST(BootConfig, TextParsingCases)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* key;
        Values values;
        bool hasKey;
    };
    const Case cases[] = {
        {"spaces around everything", "   gfx-jobs-sync  =   on   \n", "gfx-jobs-sync", {"on"}, true},
        {"tabs", "\tkey\t=\tvalue with  inner spaces\t\t\r\n", "key", {"value with  inner spaces"}, true},
        {"repeated key", "k=1\nk=2\r\nK=3", "k", {"1", "2", "3"}, true},
        {"empty value", "k=\n", "k", {""}, true},
        {"equals in value", "url=http://a/?x=1\n", "url", {"http://a/?x=1"}, true},
        {"key without equals at the end", "a=1\nlast", "last", {}, true},
        {"carriage returns only", "a=1\rb=2\r", "b", {"2"}, true},
        {"form feed and vertical tab end lines", "a=1\fb=2\vc=3", "c", {"3"}, true},
        {"blank lines", "\n\n   \n a = b \n\n", "a", {"b"}, true},
        {"empty text", "", "a", {}, false},
        {"capital key", "MAX-NUM-LOOPS-NO-JOB-BEFORE-GOING-IDLE=3", "max-num-loops-no-job-before-going-idle", {"3"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BootConfigData config;
        Parse(config, c.text);
        EXPECT_EQ(config.HasKey(c.key), c.hasKey);
        EXPECT_EQ(ValuesOf(config, c.key), c.values);
    }
}

TEST(BootConfig, CommandLineKeysReplaceValuesAndCollectArguments)
{
    BootConfigData config;
    Parse(config, "force-gfx-mt=1\nkeep=yes\nmulti=a\n");
    const char* argv[] = {"loose", "-force-gfx-mt", "-multi", "x", "-1", "-", "-key", "-5", "--double"};
    config.ParseCommandLine(argv, 9);
    EXPECT_EQ(ValuesOf(config, ""), (Values{"loose"})) << "values before any key";
    EXPECT_TRUE(config.HasKey("force-gfx-mt"));
    EXPECT_EQ(config.GetValue("force-gfx-mt"), nullptr) << "the command line drops the file's value";
    EXPECT_EQ(ValuesOf(config, "keep"), (Values{"yes"}));
    EXPECT_EQ(ValuesOf(config, "multi"), (Values{"x", "-1", "-"})) << "a minus and a digit, or a lone minus, is a value";
    EXPECT_EQ(ValuesOf(config, "key"), (Values{"-5"}));
    EXPECT_TRUE(config.HasKey("-double"));

    BootConfigParameter<bool> forced("force-gfx-mt", false, &config);
    EXPECT_TRUE(forced.Get()) << "a key without a value reads as true";
}

TEST(BootConfig, ParameterKinds)
{
    BootConfigData config;
    Parse(config,
        "int=42\nneg=-7\nbadint=abc\nhugeint=99999999999\ntrailing=12abc\n"
        "uint=4000000000\nnegu=-1\n"
        "on=On\noff=OFF\nyes=yes\nmaybe=maybe\nempty=\n"
        "text=hello\n");
    config.Append("novalue", nullptr);

    EXPECT_EQ(BootConfigParameter<int32_t>("int", 10, &config).Get(), 42);
    EXPECT_EQ(BootConfigParameter<int32_t>("neg", 10, &config).Get(), -7);
    EXPECT_EQ(BootConfigParameter<int32_t>("badint", 10, &config).Get(), 10);
    EXPECT_EQ(BootConfigParameter<int32_t>("hugeint", 10, &config).Get(), 10);
    EXPECT_EQ(BootConfigParameter<int32_t>("trailing", 10, &config).Get(), 12);
    EXPECT_EQ(BootConfigParameter<int32_t>("absent", 10, &config).Get(), 10);
    EXPECT_EQ(BootConfigParameter<int32_t>("int", 10, &config).Get(1), 10) << "no second value";

    EXPECT_EQ(BootConfigParameter<uint32_t>("uint", 0, &config).Get(), 4000000000u);
    EXPECT_EQ(BootConfigParameter<uint32_t>("negu", 5, &config).Get(), 5u) << "a negative size is refused";

    EXPECT_TRUE(BootConfigParameter<bool>("on", false, &config)());
    EXPECT_FALSE(BootConfigParameter<bool>("off", true, &config)());
    EXPECT_TRUE(BootConfigParameter<bool>("yes", false, &config)());
    EXPECT_TRUE(BootConfigParameter<bool>("maybe", true, &config)());
    EXPECT_FALSE(BootConfigParameter<bool>("maybe", false, &config)());
    EXPECT_TRUE(BootConfigParameter<bool>("empty", false, &config)());
    EXPECT_TRUE(BootConfigParameter<bool>("novalue", false, &config)());
    EXPECT_FALSE(BootConfigParameter<bool>("absent", false, &config)());

    EXPECT_STREQ(BootConfigParameter<const char*>("text", "dflt", &config).Get(), "hello");
    EXPECT_STREQ(BootConfigParameter<const char*>("absent", "dflt", &config).Get(), "dflt");
    EXPECT_EQ(BootConfigParameter<const char*>("novalue", "dflt", &config).Get(), nullptr);
}

TEST_F(BootConfigFileTest, TheFileIsMergedWithTheCommandLine)
{
    WriteConfig("gfx-enable-gfx-jobs=1\nforce-gfx-mt=1\nwait-for-native-debugger=false\n");
    const char* argv[] = {"kelvo-player", "-force-gfx-mt", "-extra", "v1", "v2"};
    LogRecorder recorder;
    BootConfigData config;
    EXPECT_TRUE(LoadPlayerBootConfig(config, m_Temp.Path().c_str(), 5, argv));
    EXPECT_TRUE(recorder.Messages().empty());
    EXPECT_EQ(ValuesOf(config, "gfx-enable-gfx-jobs"), (Values{"1"}));
    EXPECT_TRUE(config.HasKey("force-gfx-mt"));
    EXPECT_EQ(config.GetValue("force-gfx-mt"), nullptr);
    EXPECT_EQ(ValuesOf(config, "extra"), (Values{"v1", "v2"}));
    EXPECT_FALSE(config.HasKey("kelvo-player")) << "the program name is not an argument";
    EXPECT_FALSE(BootConfigParameter<bool>("wait-for-native-debugger", true, &config).Get());
}

TEST_F(BootConfigFileTest, AMissingFileFallsBackToTheCommandLine)
{
    BootConfigData config;
    config.Append("stale", "value");
    const char* argv[] = {"kelvo-player", "-only", "x"};
    LogRecorder recorder;
    EXPECT_FALSE(LoadPlayerBootConfig(config, m_Temp.Path().c_str(), 3, argv));
    std::vector<FileTestSupport::LoggedMessage> messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "no boot config - using default values");
    EXPECT_EQ(messages[0].type, kLogTypeWarning);
    EXPECT_FALSE(config.HasKey("stale"));
    EXPECT_EQ(ValuesOf(config, "only"), (Values{"x"}));

    // No application folder: not "/Data/boot.config" at the root, the command line alone.
    LogRecorder noFolder;
    EXPECT_FALSE(LoadPlayerBootConfig(config, "", 3, argv));
    EXPECT_EQ(noFolder.CountMessages("no boot config - using default values"), 1u);
    EXPECT_EQ(ValuesOf(config, "only"), (Values{"x"}));

    BootConfigData direct;
    direct.Append("kept", "1");
    EXPECT_FALSE(direct.InitFromFileAndCommandLine(argv + 1, 2, "%s/Data/%s", m_Temp.Path().c_str(), "boot.config"));
    EXPECT_TRUE(direct.HasKey("kept")) << "untouched when the file cannot be opened";
}

TEST_F(BootConfigFileTest, BadFilesAreReportedAndChangeNothing)
{
    BootConfigData config;
    config.Append("kept", "1");
    {
        // A folder where the file should be: it opens but cannot be read.
        ASSERT_EQ(mkdir(ConfigPath().c_str(), 0755), 0);
        LogRecorder recorder;
        EXPECT_FALSE(config.InitFromFileAndCommandLine(nullptr, 0, "%s", ConfigPath().c_str()));
        EXPECT_EQ(recorder.Messages().size(), 1u);
        EXPECT_TRUE(recorder.Contains("boot.config: '" + ConfigPath() + "'"));
        EXPECT_TRUE(config.HasKey("kept"));
        ASSERT_EQ(rmdir(ConfigPath().c_str()), 0);
    }
    {
        WriteConfig(std::string(BootConfigData::kMaxFileSize + 1, 'a'));
        LogRecorder recorder;
        EXPECT_FALSE(config.InitFromFileAndCommandLine(nullptr, 0, "%s", ConfigPath().c_str()));
        ASSERT_EQ(recorder.Messages().size(), 1u);
        EXPECT_NE(recorder.Messages()[0].text.find("more than the 1048576 bytes"), std::string::npos);
        EXPECT_TRUE(config.HasKey("kept"));
    }
    {
        std::string longPath(5000, 'p');
        LogRecorder recorder;
        EXPECT_FALSE(config.InitFromFileAndCommandLine(nullptr, 0, "/%s", longPath.c_str()));
        EXPECT_EQ(recorder.Messages().size(), 1u);
        EXPECT_TRUE(config.HasKey("kept"));
    }
}

TEST_F(BootConfigFileTest, UnreadableLinesAreSkippedAndTheRestKept)
{
    std::string text = "first=1\n";
    text += "long=" + std::string(BootConfigData::kMaxLineLength + 10, 'v') + "\n";
    text += std::string("nul=a\0b\n", 8);
    text += "orphan line\n";
    text += "last=2\n";
    // A file over the stack buffer goes through a temporary allocation.
    text += "pad=" + std::string(3000, 'p') + "\n";
    WriteConfig(text);

    BootConfigData config;
    LogRecorder recorder;
    ASSERT_TRUE(config.InitFromFileAndCommandLine(nullptr, 0, "%s", ConfigPath().c_str()));
    EXPECT_EQ(ValuesOf(config, "first"), (Values{"1"}));
    EXPECT_EQ(ValuesOf(config, "last"), (Values{"2"}));
    EXPECT_EQ(config.GetValue("pad")[2999], 'p');
    EXPECT_FALSE(config.HasKey("long"));
    EXPECT_FALSE(config.HasKey("nul"));
    EXPECT_FALSE(config.HasKey("orphan line"));

    std::vector<FileTestSupport::LoggedMessage> messages = recorder.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, "boot.config: line 2 is longer than 16384 characters and was ignored");
    EXPECT_EQ(messages[0].type, kLogTypeError);
    EXPECT_EQ(messages[1].text, "boot.config: line 3 contains a NUL byte and was ignored");
    EXPECT_EQ(messages[2].text, "boot.config: line 4 has no '=' and was ignored");
    EXPECT_EQ(messages[2].type, kLogTypeWarning);
}

TEST_F(BootConfigFileTest, CredentialsNeverReachTheLog)
{
    const std::string apiKey = "APIKEY-0123456789-SECRET";
    const std::string pubKey = "PUBKEY-abcdef-SECRET";
    std::string text = "http-filesystem-enable=1\n";
    text += "http-filesystem-apikey=" + apiKey + "\n";
    text += "http-filesystem-pubkey = " + pubKey + "\n";
    // Malformed lines around the credentials are reported without their text.
    text += apiKey + "\n";
    text += "http-filesystem-apikey=" + apiKey + std::string(BootConfigData::kMaxLineLength, 'x') + "\n";
    text += std::string("http-filesystem-pubkey=") + pubKey + std::string("\0", 1) + "\n";
    WriteConfig(text);

    LogRecorder recorder;
    const char* argv[] = {"kelvo-player", "-http-filesystem-pubkey", pubKey.c_str()};
    BootConfigData config;
    ASSERT_TRUE(LoadPlayerBootConfig(config, m_Temp.Path().c_str(), 3, argv));
    EXPECT_STREQ(BootConfigParameter<const char*>("http-filesystem-apikey", "", &config).Get(), apiKey.c_str());
    EXPECT_STREQ(BootConfigParameter<const char*>("http-filesystem-pubkey", "", &config).Get(), pubKey.c_str());

    core::string shown = config.ToDisplayText();
    std::string display = shown.c_str();
    EXPECT_NE(display.find("http-filesystem-enable=1\n"), std::string::npos);
    EXPECT_NE(display.find("http-filesystem-apikey=<hidden>\n"), std::string::npos);
    EXPECT_NE(display.find("http-filesystem-pubkey=<hidden>\n"), std::string::npos);
    EXPECT_EQ(display.find("SECRET"), std::string::npos);

    EXPECT_FALSE(recorder.Messages().empty()) << "the malformed lines were reported";
    EXPECT_EQ(recorder.Everything().find("SECRET"), std::string::npos) << recorder.Everything();
    EXPECT_TRUE(BootConfigData::IsSecretKey("HTTP-FILESYSTEM-APIKEY"));
    EXPECT_FALSE(BootConfigData::IsSecretKey("http-filesystem-prefix"));
}

// Regression: reloading the process-wide store after start-up rewrote it under running
// job workers (a data race, and freed values under readers).
TEST_F(BootConfigFileTest, TheProcessStoreIsFixedOnceTheEngineHasStarted)
{
    // The test program starts the engine before any test runs.
    ASSERT_TRUE(IsBootConfigFixed());
    WriteConfig("late-key=1\n");
    const char* argv[] = {"kelvo-player", "-late-argument", "x"};
    const std::string before = GetBootConfig().ToDisplayText().c_str();
    LogRecorder recorder;
    EXPECT_FALSE(LoadPlayerBootConfig(m_Temp.Path().c_str(), 3, argv));
    EXPECT_EQ(recorder.CountMessages("boot.config: the boot configuration cannot change once the engine has started"), 1u);
    EXPECT_FALSE(GetBootConfig().HasKey("late-key"));
    EXPECT_FALSE(GetBootConfig().HasKey("late-argument"));
    EXPECT_EQ(before, GetBootConfig().ToDisplayText().c_str());
}

TEST(BootConfig, JobSystemSettingsComeFromTheStore)
{
    struct Case
    {
        const char* text;
        int idleSpinLimit;
    };
    const Case cases[] = {
        {"", JobQueue::kDefaultIdleSpinLimit},
        {"max-num-loops-no-job-before-going-idle=25\n", 25},
        // Keys match in any case.
        {"MAX-NUM-LOOPS-NO-JOB-BEFORE-GOING-IDLE=3\n", 3},
        {"max-num-loops-no-job-before-going-idle=many\n", JobQueue::kDefaultIdleSpinLimit},
        {"max-num-loops-no-job-before-going-idle=0\n", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        BootConfigData config;
        Parse(config, c.text);
        EXPECT_EQ(GetJobSystemSettingsFromBootConfig(config).idleSpinLimit, c.idleSpinLimit);
    }
}
