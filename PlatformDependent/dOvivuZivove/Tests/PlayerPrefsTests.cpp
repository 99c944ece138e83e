// The device's saved-preferences store over the user defaults, the string bridges and the
// process's image list.

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "Platform/iOS/Foundation/NSUserDefaults.h"
#include "PlatformDependent/dOvivuZivove/PlayerPrefs.h"
#include "Runtime/File/Tests/FileTestSupport.h"

namespace PlayerPrefsTestsDetail
{
using ScratchFolder = FileTestSupport::TempDirectory;

struct Store
{
    ScratchFolder folder;
    NSUserDefaults defaults{folder.Path()};
    UserDefaultsSavedPreferences prefs{&defaults};
};
}

using namespace PlayerPrefsTestsDetail;

TEST(UserDefaultsSavedPreferences, AnAtSignInTheKeyIsStoredAsAnUnderscore)
{
    Store store;
    EXPECT_TRUE(store.prefs.SetInt("a@b", 4));
    EXPECT_EQ(4, store.prefs.GetInt("a_b", 0));
    EXPECT_TRUE(store.defaults.valueForKey("a_b").has_value());
    EXPECT_FALSE(store.defaults.valueForKey("a@b").has_value());
    EXPECT_TRUE(store.prefs.HasKey("a@b"));
}

TEST(UserDefaultsSavedPreferences, AReadTakesOnlyItsOwnKind)
{
    Store store;
    store.prefs.SetInt("int", 7);
    store.prefs.SetFloat("float", 0.5f);
    store.prefs.SetString("string", "12");
    struct Case
    {
        const char* key;
        int32_t asInt;
        float asFloat;
        const char* asString;
    } cases[] = {
        {"int", 7, -1.0f, "default"},
        {"float", -1, 0.5f, "default"},
        {"string", -1, -1.0f, "12"},
        {"missing", -1, -1.0f, "default"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.asInt, store.prefs.GetInt(c.key, -1)) << c.key;
        EXPECT_EQ(c.asFloat, store.prefs.GetFloat(c.key, -1.0f)) << c.key;
        EXPECT_EQ(core::string(c.asString), store.prefs.GetString(c.key, "default")) << c.key;
    }
    // Values another writer left: every integer code reads as an integer, a double as a float.
    store.defaults.setDouble(0.25, "double");
    EXPECT_EQ(0.25f, store.prefs.GetFloat("double", -1.0f));
    EXPECT_EQ(-1, store.prefs.GetInt("double", -1));
    store.defaults.setInteger(0x100000002LL, "wide");
    EXPECT_EQ(2, store.prefs.GetInt("wide", -1)) << "low 32 bits";
}

TEST(UserDefaultsSavedPreferences, DeleteKeyRemovesTheValue)
{
    Store store;
    store.prefs.SetString("name", "value");
    EXPECT_TRUE(store.prefs.HasKey("name"));
    store.prefs.DeleteKey("name");
    EXPECT_FALSE(store.prefs.HasKey("name"));
    store.prefs.DeleteKey("name"); // no error
    EXPECT_EQ(core::string("d"), store.prefs.GetString("name", "d"));
}

TEST(UserDefaultsSavedPreferences, ValuesSurviveSaveAndANewStoreOverTheSameFolder)
{
    ScratchFolder folder;
    {
        NSUserDefaults defaults(folder.Path());
        UserDefaultsSavedPreferences prefs(&defaults);
        prefs.SetInt("KelvoGraphicsQuality", 3);
        prefs.SetFloat("volume", 0.75f);
        prefs.SetString("kelvo.player_sessionid", "caf\xC3\xA9");
        prefs.SetString("invalid", core::string("\xFF\xFE"));
        prefs.Save();
    }
    NSUserDefaults defaults(folder.Path());
    UserDefaultsSavedPreferences prefs(&defaults);
    EXPECT_EQ(3, prefs.GetInt("KelvoGraphicsQuality", 0));
    EXPECT_EQ(0.75f, prefs.GetFloat("volume", 0.0f));
    EXPECT_EQ(core::string("caf\xC3\xA9"), prefs.GetString("kelvo.player_sessionid", ""));
    EXPECT_EQ(core::string(""), prefs.GetString("invalid", "d")) << "text that is not UTF-8 is stored as the empty string";
}

TEST(UserDefaultsSavedPreferences, WritesReachTheFileOnlyOnSave)
{
    Store store;
    store.prefs.SetInt("a", 1);
    EXPECT_FALSE(std::filesystem::exists(store.defaults.FilePath()));
    const int before = store.defaults.SynchronizeCount();
    store.prefs.Save();
    EXPECT_EQ(before + 1, store.defaults.SynchronizeCount());
    EXPECT_TRUE(std::filesystem::exists(store.defaults.FilePath()));
}

TEST(UserDefaultsSavedPreferences, InstalledItIsTheEnginesStore)
{
    Store store;
    SavedPreferences* previous = SetSavedPreferences(&store.prefs);
    GetSavedPreferences().SetInt("x@y", 9);
    EXPECT_EQ(9, store.defaults.valueForKey("x_y")->intValue());
    SetSavedPreferences(previous == &store.prefs ? nullptr : previous);
}

TEST(StringBridges, EngineStringsAndNSStrings)
{
    EXPECT_STREQ("h\xC3\xA9", EngineStringToNSString(core::string("h\xC3\xA9"))->UTF8String());
    EXPECT_STREQ("", EngineStringToNSString(core::string("\xC3"))->UTF8String()) << "invalid UTF-8 gives the empty string";
    EXPECT_STREQ("", MakeNSStringFromUTF8(nullptr)->UTF8String());
    EXPECT_STREQ("", MakeNSStringFromUTF8("\x80")->UTF8String());
    EXPECT_STREQ("ok", MakeNSStringFromUTF8("ok")->UTF8String());

    EXPECT_EQ(core::string("ok"), NSStringToEngineString(NSString::stringWithUTF8String("ok")));
    EXPECT_EQ(core::string(), NSStringToEngineString(nullptr));
    EXPECT_EQ(core::string(), NSStringToEngineString(NSString::stringWithCharacters(u"a\xDC00")))
        << "a string without UTF-8 text";
}

TEST(ProcessImages, TheExecutablePathAndTheLoadedImagesWithoutIt)
{
    const core::string executable = GetExecutablePath();
    EXPECT_EQ(std::filesystem::read_symlink("/proc/self/exe").string(), std::string(executable.c_str()));
    const std::vector<core::string> images = GetLoadedImageNames();
    bool sawLibc = false;
    for (const core::string& image : images)
    {
        EXPECT_NE(executable, image);
        EXPECT_FALSE(image.empty());
        if (std::string(image.c_str()).find("libc.so") != std::string::npos)
            sawLibc = true;
    }
    EXPECT_TRUE(sawLibc);
}
