#include "Runtime/File/ApplicationPaths.h"

#include "Runtime/File/FileSystem.h"
#include "Runtime/File/LocalFileSystem.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace ApplicationPathsDetail
{
// The folder itself when it exists or could be made; empty otherwise.
core::string ExistingOrCreated(const core::string& folder)
{
    if (folder.empty())
        return folder;
    if (IsDirectoryCreated(folder) || CreateDirectoryRecursive(folder))
        return folder;
    return core::string(kMemString);
}
}

core::string GetDataPath()
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return core::string(kMemString);
    // Without a bundle folder the answer would be a relative "Data".
    const core::string bundle = fileSystem->GetApplicationFolder();
    return bundle.empty() ? bundle : AppendPathName(bundle, "Data");
}

core::string GetStreamingAssetsPath()
{
    const core::string data = GetDataPath();
    return data.empty() ? data : AppendPathName(data, "Raw");
}

core::string GetPersistentDataPath()
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return core::string(kMemString);
    return ApplicationPathsDetail::ExistingOrCreated(fileSystem->GetLocalHandler()->GetDocumentsFolder());
}

core::string GetTemporaryCachePath()
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return core::string(kMemString);
    return ApplicationPathsDetail::ExistingOrCreated(fileSystem->GetLocalHandler()->GetCachesFolder());
}

core::string GetDefaultCacheName()
{
    return core::string("Shared", kMemString);
}
