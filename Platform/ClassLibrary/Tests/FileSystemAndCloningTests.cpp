// Directory.Exists and file attributes over real files and directories (the read-only flag
// from the permission class of the effective user), and the member-wise clone.

#include <gtest/gtest.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "Platform/ClassLibrary/Cloning.h"
#include "Platform/ClassLibrary/Enum.h"
#include "Platform/ClassLibrary/FileSystem.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Runtime/File/Tests/FileTestSupport.h"

namespace FileSystemAndCloningTestsDetail
{
constexpr const char* kImage = "ClassLibraryFileSystem.Tests.dll";
using managed::Ref;
using System::IO::FileAttributes;

// A fresh directory, removed with what it holds; files and directories are made in it with
// a mode of their own.
class TemporaryDirectory : public FileTestSupport::TempDirectory
{
public:
    std::string Make(const std::string& name, bool directory, mode_t mode) const
    {
        const std::string full = *this / name;
        if (directory)
            mkdir(full.c_str(), 0700);
        else
            std::ofstream(full) << "x";
        chmod(full.c_str(), mode);
        return full;
    }
};

struct Point
{
    KELVO_STRUCT(Point)
    int32_t x = 0;
    Ref<System::String> name;
};

class Shape : public System::Object
{
    KELVO_CLASS(Shape, System::Object)
public:
    int32_t sides = 0;
    Ref<System::String> label;
};

class Square : public Shape
{
    KELVO_CLASS(Square, Shape)
public:
    double size = 0.0;
    Point corner;
    int32_t unlisted = 0; // not reflected: a clone keeps its own
};
}

KELVO_REFLECT_IN(FileSystemAndCloningTestsDetail::Point, FileSystemAndCloningTestsDetail::kImage)
{
    KELVO_FIELD(x);
    KELVO_FIELD(name);
}
KELVO_REFLECT_IN(FileSystemAndCloningTestsDetail::Shape, FileSystemAndCloningTestsDetail::kImage)
{
    KELVO_FIELD(sides);
    KELVO_FIELD(label);
}
KELVO_REFLECT_IN(FileSystemAndCloningTestsDetail::Square, FileSystemAndCloningTestsDetail::kImage)
{
    KELVO_FIELD(size);
    KELVO_FIELD(corner);
}

namespace
{
using namespace FileSystemAndCloningTestsDetail;

TEST(FileSystemTests, DirectoryExistsOnlyForDirectories)
{
    TemporaryDirectory temp;
    const std::string file = temp.Make("file.txt", false, 0644);
    const std::string directory = temp.Make("sub", true, 0755);
    EXPECT_TRUE(System::IO::Directory::Exists(managed::Str(directory.c_str())));
    EXPECT_TRUE(System::IO::Directory::Exists(managed::Str((directory + "/").c_str())));
    EXPECT_FALSE(System::IO::Directory::Exists(managed::Str(file.c_str())));
    EXPECT_FALSE(System::IO::Directory::Exists(managed::Str((temp.Path() + "/missing").c_str())));
    EXPECT_FALSE(System::IO::Directory::Exists(managed::Str("")));
    EXPECT_FALSE(System::IO::Directory::Exists(Ref<System::String>()));
    EXPECT_TRUE(System::IO::File::Exists(managed::Str(file.c_str())));
    EXPECT_FALSE(System::IO::File::Exists(managed::Str(directory.c_str())));
}

TEST(FileSystemTests, AttributesCarryReadOnlyWhenTheUsersClassMayNotWrite)
{
    TemporaryDirectory temp;
    struct Case
    {
        const char* name;
        bool directory;
        mode_t mode;
        FileAttributes expected;
    };
    const Case cases[] = {
        {"plain.txt", false, 0644, FileAttributes::Normal},
        {"locked.txt", false, 0444, FileAttributes::ReadOnly},
        {"open", true, 0755, FileAttributes::Directory},
        {"closed", true, 0555, FileAttributes::Directory | FileAttributes::ReadOnly},
        // Other classes' bits do not count for the owner.
        {"others-write", true, 0577, FileAttributes::Directory | FileAttributes::ReadOnly},
        {".hidden", false, 0644, FileAttributes::Hidden},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = temp.Make(c.name, c.directory, c.mode);
        EXPECT_EQ(c.expected, System::IO::File::GetAttributes(managed::Str(path.c_str())));
    }
    EXPECT_EQ("ReadOnly, Directory", System::Enum::ToString(FileAttributes::Directory | FileAttributes::ReadOnly)->ToUtf8());

    // Someone else's directory: the others' bits decide.
    if (geteuid() == 0)
    {
        const std::string foreign = temp.Make("foreign", true, 0775);
        ASSERT_EQ(0, chown(foreign.c_str(), 65534, 65534));
        EXPECT_EQ(FileAttributes::Directory | FileAttributes::ReadOnly, System::IO::File::GetAttributes(managed::Str(foreign.c_str())));
        chmod(foreign.c_str(), 0757);
        EXPECT_EQ(FileAttributes::Directory, System::IO::File::GetAttributes(managed::Str(foreign.c_str())));
    }

    const std::string missing = temp.Path() + "/missing";
    try
    {
        System::IO::File::GetAttributes(managed::Str(missing.c_str()));
        ADD_FAILURE() << "no exception";
    }
    catch (managed::Catch<System::IO::FileNotFoundException> e)
    {
        EXPECT_NE(std::string::npos, e->get_Message()->ToUtf8().find(missing));
    }
    EXPECT_THROW(System::IO::File::GetAttributes(Ref<System::String>()), managed::Catch<System::ArgumentNullException>);
    EXPECT_THROW(System::IO::File::GetAttributes(managed::Str("")), managed::Catch<System::ArgumentException>);
}

TEST(CloningTests, AMemberwiseCloneCopiesEveryReflectedFieldShallowly)
{
    Ref<Square> square = managed::New<Square>();
    square->sides = 4;
    square->label = managed::Str("square");
    square->size = 2.5;
    square->corner.x = 7;
    square->corner.name = managed::Str("corner");
    square->unlisted = 99;
    const int32_t labelCount = square->label->GetReferenceCount();
    const int32_t nameCount = square->corner.name->GetReferenceCount();

    Ref<Square> copy = System::MemberwiseClone(square.Get());
    ASSERT_NE(square.Get(), copy.Get());
    EXPECT_EQ(Square::StaticClass(), copy->GetClass());
    EXPECT_EQ(4, copy->sides);
    EXPECT_EQ(2.5, copy->size);
    EXPECT_EQ(7, copy->corner.x);
    EXPECT_EQ(square->label.Get(), copy->label.Get());
    EXPECT_EQ(square->corner.name.Get(), copy->corner.name.Get());
    EXPECT_EQ(0, copy->unlisted);
    EXPECT_EQ(labelCount + 1, square->label->GetReferenceCount());
    EXPECT_EQ(nameCount + 1, square->corner.name->GetReferenceCount());

    // The copy owns its references: changing or dropping it leaves the source alone.
    copy->label = managed::Str("other");
    copy = nullptr;
    EXPECT_EQ(labelCount, square->label->GetReferenceCount());
    EXPECT_EQ(nameCount, square->corner.name->GetReferenceCount());
    EXPECT_EQ("square", square->label->ToUtf8());

    EXPECT_THROW(System::MemberwiseClone(static_cast<System::Object*>(nullptr)), managed::Catch<System::NullReferenceException>);
}
}
