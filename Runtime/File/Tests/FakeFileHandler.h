#pragma once
// An in-memory handler for the file-system tests: claims paths by prefix (or by a suffix
// of the full text), keeps files and folders in maps and counts the calls tests look at.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Utilities/dynamic_block_array.h"

namespace FileTestSupport
{
class FakeFileHandler : public FileSystemHandler
{
public:
    explicit FakeFileHandler(std::string prefix) : m_Prefix(std::move(prefix)) {}

    std::map<std::string, std::string> files;
    std::set<std::string> directories;
    std::string claimSuffix;
    // Files that refuse to open (reading them fails).
    std::set<std::string> failOpen;
    bool deleteSucceeds = true;
    bool closeSucceeds = true;
    // Delete removes what it is asked to and then reports a failure, like a folder whose
    // last item could not go.
    bool deleteRemovesButFails = false;
    // Most bytes one Write takes (0: all of them), as a pipe or a full disk may do.
    uint64_t maxWrite = 0;
    int writeCalls = 0;
    int attachCalls = 0;
    int detachCalls = 0;
    int isDirectoryCalls = 0;
    int closeCalls = 0;
    int deleteCalls = 0;
    int openCalls = 0;

    struct OpenState
    {
        std::string* data;
        uint64_t position;
    };

    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t) override
    {
        ++openCalls;
        if (failOpen.count(entry.path) != 0)
            return false;
        // Writing creates the file (and starts it empty), as a file system does.
        if (mode == kFileModeWrite)
            files[entry.path].clear();
        auto it = files.find(entry.path);
        if (it == files.end())
            return false;
        entry.fileSystem = this;
        entry.accessor = this;
        entry.fileData = new OpenState{&it->second, 0};
        return true;
    }
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t& n) override
    {
        if (!Seek(entry, static_cast<int64_t>(position), kFileSeekBegin))
            return false;
        return Read(entry, size, buffer, n);
    }
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t& n) override
    {
        n = 0;
        OpenState* s = static_cast<OpenState*>(entry.fileData);
        if (s == nullptr || s->position >= s->data->size())
            return false;
        n = std::min<uint64_t>(size, s->data->size() - s->position);
        std::memcpy(buffer, s->data->data() + s->position, n);
        s->position += n;
        return true;
    }
    bool WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t&) override { return false; }
    bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t& n) override
    {
        n = 0;
        OpenState* s = static_cast<OpenState*>(entry.fileData);
        if (s == nullptr)
            return false;
        ++writeCalls;
        const uint64_t take = maxWrite != 0 && size > maxWrite ? maxWrite : size;
        s->data->append(static_cast<const char*>(data), take);
        n = take;
        return true;
    }
    bool Close(FileEntryData& entry) override
    {
        ++closeCalls;
        delete static_cast<OpenState*>(entry.fileData);
        entry.fileData = nullptr;
        return closeSucceeds;
    }
    bool Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin) override
    {
        OpenState* s = static_cast<OpenState*>(entry.fileData);
        if (s == nullptr || offset < 0)
            return false;
        s->position = static_cast<uint64_t>(offset);
        return true;
    }
    int64_t GetPosition(FileEntryData& entry) override
    {
        OpenState* s = static_cast<OpenState*>(entry.fileData);
        return s != nullptr ? static_cast<int64_t>(s->position) : 0;
    }
    bool SetLength(FileEntryData&, uint64_t) override { return false; }
    uint64_t GetLength(FileEntryData& entry) override
    {
        auto it = files.find(entry.path);
        return it != files.end() ? it->second.size() : 0;
    }

    bool HandlesPath(const char* path) override
    {
        std::string text = path != nullptr ? path : "";
        if (!claimSuffix.empty())
            return text.size() >= claimSuffix.size() && text.compare(text.size() - claimSuffix.size(), claimSuffix.size(), claimSuffix) == 0;
        return text.compare(0, m_Prefix.size(), m_Prefix) == 0;
    }
    core::string ToAbsolutePath(const char* path) override { return core::string(path); }
    bool IsAbsolutePath(const char* path) override { return path != nullptr && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0; }
    void AttachEntry(FileEntryData& entry) override
    {
        ++attachCalls;
        entry.fileSystem = this;
        entry.accessor = this;
    }
    void DetachEntry(FileEntryData&) override { ++detachCalls; }
    const char* GetHandlerName() override { return "Fake"; }
    bool IsDirectory(FileEntryData& entry) override
    {
        ++isDirectoryCalls;
        return directories.count(entry.path) != 0;
    }
    bool CreateDirectory(FileEntryData& entry) override { return directories.insert(entry.path).second; }
    bool Delete(FileEntryData& entry, bool recursive) override
    {
        ++deleteCalls;
        if (!deleteSucceeds)
            return false;
        if (recursive && directories.count(entry.path) != 0)
        {
            const std::string base = std::string(entry.path) + "/";
            for (auto it = files.begin(); it != files.end();)
                it = it->first.compare(0, base.size(), base) == 0 ? files.erase(it) : std::next(it);
        }
        const bool removed = files.erase(entry.path) + directories.erase(entry.path) > 0;
        return removed && !deleteRemovesButFails;
    }
    bool ResolveToLocalFile(FileEntryData&, core::string&, uint64_t&, uint64_t&) override { return false; }
    bool Enumerate(FileEntryData& entry, FileSystemEntryList& list, bool, uint64_t*, uint32_t) override
    {
        std::string folder = entry.path;
        if (directories.count(folder) == 0)
            return false;
        std::string base = folder + "/";
        for (const auto& file : files)
        {
            if (file.first.compare(0, base.size(), base) == 0 && file.first.find('/', base.size()) == std::string::npos)
                std::strcpy(list.emplace_back().path, file.first.c_str());
        }
        return true;
    }
    bool Exists(FileEntryData& entry) override { return files.count(entry.path) != 0 || directories.count(entry.path) != 0; }

private:
    std::string m_Prefix;
};
}
