#pragma once
// Asynchronous uploads of loaded objects' data to the graphics device, as the scene loads
// see them: a loaded texture or mesh whose data is still on its way reports the fence of its
// upload and the value the fence showed when the object was read. The upload has finished
// once the fence shows another value; until then the object is not integrated.
//
// The owners of textures and meshes install the query; without one no object has a pending
// upload. Threads: the query is installed before loading starts and asked on the loading
// thread; a fence is read on the main thread while the device's upload moves it on.

#include <cstdint>

class Object;

// A counter the device moves on when an upload completes.
class UploadFence
{
public:
    virtual ~UploadFence() = default;
    virtual uint64_t GetValue() const = 0;
};

struct PendingUpload
{
    const UploadFence* fence = nullptr;
    uint64_t value = 0;

    bool IsFinished() const { return fence == nullptr || fence->GetValue() != value; }
};

// Answers true with the fence and its value for an object whose data is still uploading.
typedef bool (*PendingUploadQuery)(Object& object, PendingUpload& out);

// Installs the query (null: none) and returns the previous one.
PendingUploadQuery SetPendingUploadQuery(PendingUploadQuery query);
// The installed query's answer; false without one.
bool GetPendingUpload(Object& object, PendingUpload& out);
