#include "Platform/ClassLibrary/FileSystem.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace System::IO
{
namespace FileSystemFile
{
bool StatusOf(const managed::Ref<String>& path, struct stat& status)
{
    if (path.IsNull() || path->get_Length() == 0)
        return false;
    return ::stat(path->ToUtf8().c_str(), &status) == 0;
}

bool InGroup(gid_t group)
{
    if (getegid() == group)
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int filled = getgroups(count, groups.data());
    for (int i = 0; i < filled; ++i)
        if (groups[static_cast<size_t>(i)] == group)
            return true;
    return false;
}

// The write bit of the permission class the effective user falls in.
bool WritableByEffectiveUser(const struct stat& status)
{
    if (geteuid() == status.st_uid)
        return (status.st_mode & S_IWUSR) != 0;
    if (InGroup(status.st_gid))
        return (status.st_mode & S_IWGRP) != 0;
    return (status.st_mode & S_IWOTH) != 0;
}

bool NameIsHidden(const std::string& path)
{
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const size_t slash = path.rfind('/', end - 1);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = path.substr(start, end - start);
    return name.size() > 1 && name[0] == '.' && name != "..";
}
}

bool Directory::Exists(const managed::Ref<String>& path)
{
    struct stat status;
    return FileSystemFile::StatusOf(path, status) && S_ISDIR(status.st_mode);
}

bool File::Exists(const managed::Ref<String>& path)
{
    struct stat status;
    return FileSystemFile::StatusOf(path, status) && !S_ISDIR(status.st_mode);
}

FileAttributes File::GetAttributes(const managed::Ref<String>& path)
{
    if (path.IsNull())
        managed::Raise<ArgumentNullException>("path");
    if (path->get_Length() == 0)
        managed::Raise<ArgumentException>(managed::Str("Empty path."), managed::Str("path"));
    struct stat status;
    if (!FileSystemFile::StatusOf(path, status))
        managed::Raise<FileNotFoundException>(managed::Str(("Could not find file \"" + path->ToUtf8() + "\"").c_str()));
    int32_t attributes = 0;
    if (S_ISDIR(status.st_mode))
        attributes |= static_cast<int32_t>(FileAttributes::Directory);
    if (!FileSystemFile::WritableByEffectiveUser(status))
        attributes |= static_cast<int32_t>(FileAttributes::ReadOnly);
    if (FileSystemFile::NameIsHidden(path->ToUtf8()))
        attributes |= static_cast<int32_t>(FileAttributes::Hidden);
    if (attributes == 0)
        attributes = static_cast<int32_t>(FileAttributes::Normal);
    return static_cast<FileAttributes>(attributes);
}
}

KELVO_REFLECT_IN(System::IO::IOException, managed::kCorlibName) {}
KELVO_REFLECT_IN(System::IO::FileNotFoundException, managed::kCorlibName) {}
KELVO_REFLECT_IN(System::IO::Directory, managed::kCorlibName) {}
KELVO_REFLECT_IN(System::IO::File, managed::kCorlibName) {}
KELVO_REFLECT_FLAGS_ENUM_IN(System::IO::FileAttributes, managed::kCorlibName, {"ReadOnly", System::IO::FileAttributes::ReadOnly},
    {"Hidden", System::IO::FileAttributes::Hidden}, {"System", System::IO::FileAttributes::System},
    {"Directory", System::IO::FileAttributes::Directory}, {"Archive", System::IO::FileAttributes::Archive},
    {"Device", System::IO::FileAttributes::Device}, {"Normal", System::IO::FileAttributes::Normal},
    {"Temporary", System::IO::FileAttributes::Temporary}, {"SparseFile", System::IO::FileAttributes::SparseFile},
    {"ReparsePoint", System::IO::FileAttributes::ReparsePoint}, {"Compressed", System::IO::FileAttributes::Compressed},
    {"Offline", System::IO::FileAttributes::Offline}, {"NotContentIndexed", System::IO::FileAttributes::NotContentIndexed},
    {"Encrypted", System::IO::FileAttributes::Encrypted});
