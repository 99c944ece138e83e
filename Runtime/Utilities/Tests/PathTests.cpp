#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Utilities/PathNameUtility.h"

namespace PathTestsDetail
{
TEST(PathName, AppendPathName)
{
    struct Case { const char* a; const char* b; const char* expected; };
    const Case cases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"", "b", "b"}, {"a", "", "a"}, {"", "", ""},
        {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"/", "b", "/b"}, {"/", "/b", "/b"},
        {"a//", "/b", "a//b"},  // only one separator is dropped
        {"/data/long/folder/name", "file.bundle", "/data/long/folder/name/file.bundle"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, AppendPathName(c.a, c.b)) << '"' << c.a << "\" + \"" << c.b << '"';
}

TEST(PathName, Extensions)
{
    struct Case { const char* path; const char* extension; const char* withoutExtension; };
    const Case cases[] = {
        {"dir.x/file", "", "dir.x/file"}, {"dir/file.tar.gz", "gz", "dir/file.tar"}, {"file.", "", "file"},
        {".hidden", "hidden", ""}, {"noext", "", "noext"}, {"a.b/c.d", "d", "a.b/c"}, {"", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.extension, GetPathNameExtension(c.path)) << c.path;
        EXPECT_EQ(c.withoutExtension, DeletePathNameExtension(c.path)) << c.path;
    }
    EXPECT_EQ("file.txt", AppendPathNameExtension("file", "txt"));
    EXPECT_EQ("file", AppendPathNameExtension("file", ""));
}

TEST(PathName, Components)
{
    struct Case { const char* path; const char* last; const char* withoutFirst; const char* stripped; };
    const Case cases[] = {
        {"a/b/c", "c", "b/c", "a/b/c"}, {"abc", "abc", "", "abc"}, {"a/b/", "", "b/", "a/b/"},
        {"/x", "x", "x", "x"}, {"//x", "x", "/x", "//x"}, {"/", "", "", ""}, {"", "", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.last, GetLastPathNameComponent(c.path));
        EXPECT_EQ(c.withoutFirst, DeleteFirstPathNameComponent(c.path));
        EXPECT_EQ(c.stripped, StripLeadingSlash(c.path));
    }
}

TEST(PathName, DeleteLastPathNameComponent)
{
    struct Case { const char* path; const char* parent; };
    const Case cases[] = {
        {"/a/b//", "/a"}, {"/a", "/"}, {"a", ""}, {"a/b/c", "a/b"}, {"a/b/", "a"}, {"", ""},
        {"///", ""}, {"/", ""}, {"a//b", "a"}, {"//a", "/"}, {"/a/b", "/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.parent, DeleteLastPathNameComponent(c.path)) << '"' << c.path << '"';

    // Several separator characters.
    EXPECT_EQ("C:\\dir", DeleteLastPathNameComponent("C:\\dir/file", "/\\"));
    EXPECT_EQ("a/b", DeleteLastPathNameComponent("a/b\\\\c\\", "/\\"));
    EXPECT_EQ("a/b\\", DeleteLastPathNameComponent("a/b\\/c", "/"));
}

TEST(PathName, FindSeparatedPathComponents)
{
    const char text[] = "/a//bc/d/";
    const std::vector<core::string> all = FindSeparatedPathComponents(text, sizeof(text) - 1, '/');
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ("a", all[0]);
    EXPECT_EQ("bc", all[1]);
    EXPECT_EQ("d", all[2]);
    // The length bounds the scan: "/a//b".
    const std::vector<core::string> part = FindSeparatedPathComponents(text, 5, '/');
    ASSERT_EQ(2u, part.size());
    EXPECT_EQ("b", part[1]);
    EXPECT_TRUE(FindSeparatedPathComponents("///", 3, '/').empty());
}

TEST(PathName, SeparatorsAndPrefixes)
{
    char windowsPath[] = "C:\\a\\b/c";
    char* end = ConvertSeparatorsToForwardSlashes(windowsPath);
    EXPECT_STREQ("C:/a/b/c", windowsPath);
    EXPECT_EQ(windowsPath + sizeof(windowsPath) - 1, end);
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_FALSE(IsPathSeparator('\\'));

    struct Case { const char* path; const char* prefix; bool mustStart; const char* expected; };
    const Case cases[] = {
        {"Data/x", "Data", true, "x"},
        {"Data//x", "Data", true, "x"},
        {"xData/y", "Data", true, "xData/y"},
        {"/root/Data/y", "Data", false, "y"},
        {"/root/Data/y", "Data", true, "/root/Data/y"},
        {"abc", "zz", false, "abc"},
        {"Da", "Data", true, "Da"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, SkipPathPrefix(c.path, c.prefix, std::strlen(c.prefix), c.mustStart)) << c.path;
}

TEST(PathName, ReplacePathRoot)
{
    EXPECT_EQ("/new/a/b", ReplacePathRoot("C:\\old\\a\\b", "C:\\old", "/new"));
    EXPECT_EQ("/new/a", ReplacePathRoot("/old/a", "/old", "/new/"));
    EXPECT_EQ("/new/x", ReplacePathRoot("/old/x", "/old/", "\\new"));
    EXPECT_EQ("/new", ReplacePathRoot("/old", "/old", "/new"));
}
}
