#pragma once
// System.IO's questions about the file system: whether a directory exists and the
// attributes of a file or directory.
//
// On this platform the attributes come from the file's status: Directory for a directory,
// ReadOnly when the permission bits give the effective user no write permission (the owner's
// bits for the owner, the group's for a member of the file's group, the others' for everyone
// else; the bits decide even for the superuser, whom the kernel would let write), Hidden for a
// name that starts with '.', and Normal when none of these applies.

#include <cstdint>
#include "Platform/ClassLibrary/Enum.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace System::IO
{
enum class FileAttributes : int32_t
{
    ReadOnly = 1,
    Hidden = 2,
    System = 4,
    Directory = 16,
    Archive = 32,
    Device = 64,
    Normal = 128,
    Temporary = 256,
    SparseFile = 512,
    ReparsePoint = 1024,
    Compressed = 2048,
    Offline = 4096,
    NotContentIndexed = 8192,
    Encrypted = 16384,
};

inline FileAttributes operator|(FileAttributes a, FileAttributes b)
{
    return static_cast<FileAttributes>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
inline FileAttributes operator&(FileAttributes a, FileAttributes b)
{
    return static_cast<FileAttributes>(static_cast<int32_t>(a) & static_cast<int32_t>(b));
}

class IOException : public SystemException
{
    KELVO_CLASS(IOException, SystemException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(IOException, SystemException, "I/O Error")
};

class FileNotFoundException : public IOException
{
    KELVO_CLASS(FileNotFoundException, IOException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(FileNotFoundException, IOException, "Unable to find the specified file.")
};

class Directory : public Object
{
    KELVO_CLASS(Directory, Object)
public:
    // True for an existing directory; false for null, "", a file or anything unreadable.
    static bool Exists(const managed::Ref<String>& path);
};

class File : public Object
{
    KELVO_CLASS(File, Object)
public:
    // True for an existing file that is no directory.
    static bool Exists(const managed::Ref<String>& path);
    // ArgumentNullException for null, ArgumentException for "", FileNotFoundException
    // (naming the path) when nothing is there.
    static FileAttributes GetAttributes(const managed::Ref<String>& path);
};
}

KELVO_ENUM(System::IO::FileAttributes);
