#pragma once
// The application's standard folders as the script API reports them: the data folder
// inside the application bundle, the streaming-assets folder inside it, the persistent
// data folder (the user's documents) and the temporary cache folder (the user's caches),
// plus the name of the default asset-bundle cache. The platform folders come from the
// local file system, which looks each up once.

#include "Runtime/Utilities/CoreString.h"

// The application bundle's folder joined with "Data"; empty without a file system.
core::string GetDataPath();
// GetDataPath() joined with "Raw" by one '/'.
core::string GetStreamingAssetsPath();
// The user documents folder, created with its parents when missing; empty when the
// platform gives none or it cannot be created.
core::string GetPersistentDataPath();
// The user caches folder, likewise.
core::string GetTemporaryCachePath();
// "Shared".
core::string GetDefaultCacheName();
