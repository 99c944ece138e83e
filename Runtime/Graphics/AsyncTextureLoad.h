#pragma once
// Streamed texture loads: a texture whose pixels lie in a resource file ("m_StreamData" with a
// path) describes itself in a pooled AsyncTextureUploadCommand on the loading thread; the
// upload manager reads the bytes into its ring, the read-done callback notifies the texture and
// may start one worker job on the bytes (NPOT scaling, crunch decoding or cube mip skipping),
// and the upload callback creates the device texture on the device's thread. A command goes:
// pooled -> filled -> queued -> read (failure: back to the pool) -> job -> uploaded -> pooled.
//
// Buffer layout of a command (ComputeAsyncUploadLayout): the read size R = data size x data
// multiplier, then one texel of slack (none for compressed formats). With NPOT scaling the
// scaled image's area follows (its size x count + one texel of its format), then the unscaled
// image's area by the same rule. A cube with requested mips reserves six reduced face chains
// instead. The total is rounded up to 4 bytes.
//
// Threads: the start on the loading thread, the read-done callback on the read thread, jobs on
// workers, the upload on the device's thread; the pool is lock-free. The texture pointer a
// command keeps is read and cleared under one lock, so a texture released before its read ends
// is never written.

#include <cstdint>
#include "Runtime/GfxDevice/AsyncUploadRequestPool.h"
#include "Runtime/Graphics/AsyncUpload/AsyncUploadManager.h"

class Object;
class Texture;
struct GLTextureSettings;

struct AsyncUploadLayout
{
    uint64_t readSize = 0;
    uint64_t totalSize = 0; // read size plus every extra area, rounded up to 4
    uint64_t scaledOffset = 0; // the NPOT images' areas (0 without NPOT scaling)
    uint64_t unscaledOffset = 0;
};

// ---- the command's packed settings
uint32_t PackAsyncTextureSettings(const GLTextureSettings& settings, int32_t mipCount, int32_t dimension,
    int32_t usageMode);
int32_t GetAsyncCommandMipCount(const AsyncTextureUploadCommand& command);
void SetAsyncCommandMipCount(AsyncTextureUploadCommand& command, int32_t mipCount);
int32_t GetAsyncCommandDimension(const AsyncTextureUploadCommand& command);
int32_t GetAsyncCommandUsageMode(const AsyncTextureUploadCommand& command);
// The sampling record the packed settings and the mip bias give.
GLTextureSettings UnpackAsyncTextureSettings(const AsyncTextureUploadCommand& command);

AsyncUploadLayout ComputeAsyncUploadLayout(const AsyncTextureUploadCommand& command);

// ---- the load
// Fills a pooled command from the texture and queues its read. The empty handle, after an
// error, when the stream path is refused or a size does not fit 32 bits (the texture stays
// without a device texture). keepTexture: the read's end notifies the texture.
AsyncUploadHandle StartAsyncTextureLoad(Texture& texture, int32_t requestedMips, bool keepTexture);
// Read thread. On failure logs "async texture load: failed to load %s from %s\n" and pools the
// command; on success returns the fence of the job the bytes need (none needed: no fence).
JobFence OnAsyncTextureReadDone(bool success, const AsyncUploadData& request);
// Device thread: creates the device texture by dimension, logs "AsyncResourceUpload failed."
// for an unknown dimension, names the texture and pools the command.
void OnAsyncTextureUpload(GfxDevice& device, const AsyncUploadData& request);
// The job kind the read bytes need (AsyncTextureUploadCommand::kJob...).
int32_t ChooseAsyncTextureJob(const AsyncTextureUploadCommand& command);
// Runs the command's job on the calling thread (the worker job's body).
void RunAsyncTextureJob(AsyncTextureUploadCommand& command);
// Stops the command from notifying texture (when it still would).
void DetachAsyncTextureLoad(AsyncTextureUploadCommand* command, Texture& texture);

// ---- stream paths
// The path a stream reference may be read from: a path a mounted file system (an archive,
// memory files) claims, or a relative path inside the data folder. Refused (false): empty,
// absolute, or holding a ".." part.
bool ResolveTextureStreamPath(const char* path, core::string& out);

// ---- the quality level's upload values
// The current quality level's buffer size and persistent flag (a new level's without one);
// timeSliceMs, when given, receives its time slice.
AsyncUploadSettings GetQualityUploadSettings(int32_t* timeSliceMs = nullptr);

// ---- the loader's view
// A texture's pending load handle; the empty handle for other objects.
AsyncUploadHandle GetUploadHandle(Object& object);
// Installs GetUploadHandle as the loader's pending-upload query.
void InstallTextureUploadQuery();
