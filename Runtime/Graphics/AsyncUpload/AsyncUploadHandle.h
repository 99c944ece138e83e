#pragma once
// The handle of one request of the asynchronous upload manager, light enough for object
// headers (textures and meshes keep one): (command, version); done once the command's version
// moved on. The empty handle is done.

#include <cstdint>

struct AsyncUploadCommand;

struct AsyncUploadHandle
{
    AsyncUploadCommand* command = nullptr;
    uint32_t version = 0;
    bool IsEmpty() const { return command == nullptr; }
};
