// NSString's UTF-8 and UTF-16 forms, and the user defaults: value kinds and type codes, the
// typed JSON file (read back by Python's json module as an independent reader), damaged and
// unwritable files.

#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include "Platform/iOS/Foundation/ApplicationFolders.h"
#include "Platform/iOS/Foundation/NSString.h"
#include "Platform/iOS/Foundation/NSUserDefaults.h"
#include "Runtime/File/Tests/FileTestSupport.h"

namespace UserDefaultsTestsDetail
{
using ScratchFolder = FileTestSupport::TempDirectory;
using FileTestSupport::CommandOutput;

void WriteText(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(FileTestSupport::WriteRawFile(path, text));
}

std::string ReadText(const std::string& path)
{
    std::string bytes;
    return FileTestSupport::ReadRawFile(path, bytes) ? bytes : "<unreadable>";
}
}

using namespace UserDefaultsTestsDetail;

TEST(NSString, Utf8TextRoundTripsAndMalformedBytesGiveNil)
{
    NSStringRef text = NSString::stringWithUTF8String("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80");
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80", text->UTF8String());
    EXPECT_EQ(7u, text->length()) << "the emoji is two UTF-16 units";

    const char* malformed[] = {"\xFF", "a\xC3", "\xC0\x80", "\xED\xA0\x80" /* an encoded surrogate */, "\xF4\x90\x80\x80"};
    for (const char* bytes : malformed)
        EXPECT_EQ(nullptr, NSString::stringWithUTF8String(bytes)) << "bytes " << bytes;
    EXPECT_EQ(nullptr, NSString::stringWithUTF8String(static_cast<const char*>(nullptr)));
    ASSERT_NE(nullptr, NSString::stringWithUTF8String(""));
    EXPECT_STREQ("", NSString::stringWithUTF8String("")->UTF8String());
}

TEST(NSString, UnpairedSurrogatesHaveNoUtf8Form)
{
    const std::u16string cases[] = {u"a\xD800", u"\xDC00z", u"\xD800\xD800"};
    for (const std::u16string& units : cases)
    {
        NSStringRef text = NSString::stringWithCharacters(units);
        EXPECT_EQ(nullptr, text->UTF8String());
        EXPECT_EQ(units, text->characters());
    }
    EXPECT_STREQ("\xF0\x9F\x98\x80", NSString::stringWithCharacters(u"\xD83D\xDE00")->UTF8String());
}

TEST(NSUserDefaults, ValuesKeepTheirKindAndTypeCode)
{
    ScratchFolder folder;
    NSUserDefaults defaults(folder.Path());
    defaults.setInteger(-5, "int");
    defaults.setFloat(2.5f, "float");
    defaults.setDouble(0.125, "double");
    defaults.setObject(NSString::stringWithUTF8String("text"), "string");

    auto value = defaults.valueForKey("int");
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value->hasIntegerType());
    EXPECT_EQ(-5, value->intValue());
    value = defaults.valueForKey("float");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ('f', value->objCType);
    EXPECT_FALSE(value->hasIntegerType());
    EXPECT_EQ(2.5f, value->floatValue());
    EXPECT_EQ('d', defaults.valueForKey("double")->objCType);
    value = defaults.valueForKey("string");
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value->isString());
    EXPECT_FALSE(value->hasIntegerType());
    EXPECT_STREQ("text", value->string->UTF8String());

    defaults.setObject(nullptr, "string");
    EXPECT_FALSE(defaults.valueForKey("string").has_value()) << "nil removes";
    defaults.removeObjectForKey("int");
    defaults.removeObjectForKey("never there");
    EXPECT_FALSE(defaults.valueForKey("int").has_value());
}

TEST(NSUserDefaults, IntValueTruncatesAndRealsSaturate)
{
    struct Case
    {
        char code;
        int64_t integer;
        double real;
        int32_t expected;
    } cases[] = {
        {'q', 0x100000005LL, 0, 5},
        {'q', -1, 0, -1},
        {'q', 0x80000000LL, 0, INT32_MIN},
        {'d', 0, 3.9, 3},
        {'d', 0, -3.9, -3},
        {'d', 0, 1e20, INT32_MAX},
        {'d', 0, -1e20, INT32_MIN},
    };
    for (const Case& c : cases)
    {
        NSUserDefaultsObject object;
        object.objCType = c.code;
        object.integerValue = c.integer;
        object.doubleValue = c.real;
        EXPECT_EQ(c.expected, object.intValue()) << c.code << " " << c.integer << " " << c.real;
    }
}

TEST(NSUserDefaults, SynchronizeWritesTypedJsonThatANewStoreReadsBack)
{
    ScratchFolder folder;
    const std::string sub = folder.Path() + "/Library/Preferences";
    {
        NSUserDefaults defaults(sub);
        EXPECT_TRUE(defaults.synchronize()) << "nothing changed: nothing to write";
        EXPECT_FALSE(std::filesystem::exists(defaults.FilePath()));
        defaults.setInteger(-7, "i");
        defaults.setInteger(9000000000LL, "big");
        defaults.setFloat(1.5f, "f");
        defaults.setObject(NSString::stringWithUTF8String("caf\xC3\xA9 \"q\""), "s");
        defaults.setObject(NSString::stringWithCharacters(u"x\xD800"), "lone");
        defaults.setInteger(1, "key with spaces/and@signs");
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_EQ(2, defaults.SynchronizeCount());
        EXPECT_EQ(sub + "/UserDefaults.json", defaults.FilePath());
    }
    const std::string file = sub + "/UserDefaults.json";
    const std::string seen = CommandOutput("python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                                    "v=d['values']; print(d['format'], sorted((k, v[k]['type'], v[k].get('value', v[k].get('units'))) for k in v))\" " + file);
    EXPECT_EQ("1 [('big', 'q', 9000000000), ('f', 'f', 1.5), ('i', 'q', -7), ('key with spaces/and@signs', 'q', 1), "
              "('lone', '@', [120, 55296]), ('s', '@', 'caf\xC3\xA9 \"q\"')]",
              seen);

    NSUserDefaults again(sub);
    EXPECT_EQ(-7, again.valueForKey("i")->intValue());
    EXPECT_EQ(9000000000LL, again.valueForKey("big")->integerValue);
    EXPECT_EQ('f', again.valueForKey("f")->objCType);
    EXPECT_EQ(1.5f, again.valueForKey("f")->floatValue());
    EXPECT_STREQ("caf\xC3\xA9 \"q\"", again.valueForKey("s")->string->UTF8String());
    EXPECT_EQ(u"x\xD800", again.valueForKey("lone")->string->characters());
}

TEST(NSUserDefaults, FileEntriesOfEveryIntegerCodeReadAndUnknownShapesAreSkipped)
{
    ScratchFolder folder;
    WriteText(folder.Path() + "/UserDefaults.json",
              R"({"format":1,"values":{"c":{"type":"c","value":65},"L":{"type":"L","value":4294967295},)"
              R"("d":{"type":"d","value":2.25},"noType":{"value":1},"badType":{"type":"qq","value":1},)"
              R"("textForInt":{"type":"q","value":"7"},"badUnits":{"type":"@","units":[70000]},"badUtf8":{"type":"@","value":")" "\xFF" R"("},)"
              R"("list":[1,2]}})");
    NSUserDefaults defaults(folder.Path());
    ASSERT_TRUE(defaults.valueForKey("c").has_value());
    EXPECT_TRUE(defaults.valueForKey("c")->hasIntegerType());
    EXPECT_EQ(65, defaults.valueForKey("c")->intValue());
    EXPECT_EQ(-1, defaults.valueForKey("L")->intValue()) << "low 32 bits";
    EXPECT_EQ(2.25f, defaults.valueForKey("d")->floatValue());
    for (const char* skipped : {"noType", "badType", "textForInt", "badUnits", "badUtf8", "list"})
        EXPECT_FALSE(defaults.valueForKey(skipped).has_value()) << skipped;
}

TEST(NSUserDefaults, ADamagedFileIsMovedAsideAndTheStoreStartsEmpty)
{
    const char* damaged[] = {"{\"format\":1,\"values\":{\"a\":", "[]", "{\"format\":1}", "\x01garbage", ""};
    for (const char* text : damaged)
    {
        ScratchFolder folder;
        const std::string file = folder.Path() + "/UserDefaults.json";
        WriteText(file, text);
        NSUserDefaults defaults(folder.Path());
        EXPECT_FALSE(defaults.valueForKey("a").has_value());
        EXPECT_EQ(text, ReadText(file + ".damaged")) << "kept for recovery";
        defaults.setInteger(3, "a");
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_EQ(text, ReadText(file + ".damaged")) << "never overwritten";
        EXPECT_EQ(3, NSUserDefaults(folder.Path()).valueForKey("a")->intValue());
    }
}

TEST(NSUserDefaults, AFailedWriteKeepsTheValuesAndTheLastGoodFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    ScratchFolder folder;
    NSUserDefaults defaults(folder.Path());
    defaults.setInteger(1, "a");
    ASSERT_TRUE(defaults.synchronize());
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    defaults.setInteger(2, "a");
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(2, defaults.valueForKey("a")->intValue());
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(1, NSUserDefaults(folder.Path()).valueForKey("a")->intValue()) << "the last good file";
    EXPECT_TRUE(defaults.synchronize()) << "tried again";
    EXPECT_EQ(2, NSUserDefaults(folder.Path()).valueForKey("a")->intValue());
}

TEST(NSUserDefaults, TheStandardStoreLivesUnderTheHomeLibrary)
{
    ScratchFolder folder;
    IOSHost::SetHomeDirectory(folder.Path());
    NSUserDefaults defaults; // the standard store's folder rule, on a fresh store
    EXPECT_EQ(folder.Path() + "/Library/Preferences/UserDefaults.json", defaults.FilePath());
    IOSHost::SetHomeDirectory("");
}

TEST(NSUserDefaults, ThreadsSetAndReadTogether)
{
    ScratchFolder folder;
    NSUserDefaults defaults(folder.Path());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 200; ++i)
            {
                defaults.setInteger(i, "k" + std::to_string(t));
                (void)defaults.valueForKey("k" + std::to_string((t + 1) % 4));
                if (i % 50 == 0)
                    defaults.synchronize();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(defaults.synchronize());
    NSUserDefaults again(folder.Path());
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(199, again.valueForKey("k" + std::to_string(t))->intValue());
}
