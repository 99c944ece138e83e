#pragma once
// AsyncGPUReadbackManager: the queue that owns every asynchronous GPU readback scripts and
// command buffers ask for. Nodes move free -> pending (request made) -> completed (the device
// finished it during an Update; its delegate is invoked in that same Update) -> free (the next
// Update, or CompleteAll), and each trip back to free raises the node's version. A script's
// AsyncGPUReadbackRequest is the pair (node, version), so a handle kept past its node's reuse
// reads as stale.
//
// Delegates are managed objects held through a strong handle while their request is in flight
// and called by their "Invoke" method with the AsyncGPUReadbackRequest value; an exception is
// logged (against no object) and the other delegates still run.
//
// Main thread only: the device completes copies on its own schedule, the queue only polls.

#include <cstddef>
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

class AsyncGPUReadbackData;
class ComputeBuffer;
class Texture;
struct AsyncGPUReadbackNode;

// The script-visible request value: the node and the version it had when the request was made.
struct AsyncGPUReadbackRequest
{
    AsyncGPUReadbackNode* node = nullptr;
    uint32_t version = 0;
};

class AsyncGPUReadbackManager
{
public:
    AsyncGPUReadbackManager();
    // Unregisters its hooks, retires everything and frees every node.
    ~AsyncGPUReadbackManager();
    AsyncGPUReadbackManager(const AsyncGPUReadbackManager&) = delete;
    AsyncGPUReadbackManager& operator=(const AsyncGPUReadbackManager&) = delete;

    // The single queue (made by CreateInstance at module start-up; null before).
    static AsyncGPUReadbackManager* Get();
    // Makes the queue and installs its per-frame update and its managed-reference hook.
    static void CreateInstance();
    static void DestroyInstance();

    // (null, 0) when the arguments are refused (logged by the readback checks).
    AsyncGPUReadbackRequest RequestBuffer(const ComputeBuffer* buffer, uint32_t size, uint32_t offset);
    AsyncGPUReadbackRequest RequestTexture(const Texture* texture, int32_t mipIndex, int32_t x, int32_t width,
        int32_t y, int32_t height, int32_t z, int32_t depth, int32_t format);
    // Drops any delegate the node holds, then keeps this one while the request is in flight, or
    // invokes it at once when the request already finished (typically refused by the device).
    void SetCallback(AsyncGPUReadbackNode* node, const ScriptingObjectPtr& callback);

    // The per-frame step: retire what completed last frame, poll the pending requests, invoke
    // the delegates of those that finished now.
    void Update();
    // Retires every node of both lists without invoking a delegate.
    void CompleteAll();

    // ---- a request's state (a stale request answers as finished with an error, no data)
    bool IsStale(const AsyncGPUReadbackRequest& request) const;
    // The device status; 0x7FFFFFFF for stale requests and nodes without device data.
    int32_t GetStatus(const AsyncGPUReadbackRequest& request) const;
    // The request's data while the request is current; null when stale.
    const AsyncGPUReadbackData* GetData(const AsyncGPUReadbackRequest& request) const;

    size_t GetPendingCount() const;
    size_t GetCompletedCount() const;
    size_t GetFreeCount() const;

private:
    struct List;
    AsyncGPUReadbackNode* TakeNode();
    AsyncGPUReadbackRequest Enqueue(AsyncGPUReadbackNode* node);
    void Retire(AsyncGPUReadbackNode* node);
    void Invoke(AsyncGPUReadbackNode* node);

    List* m_Lists; // pending, completed, free; label Default, owned
};

// The player-loop step ("EarlyUpdate/UpdateAsyncReadbackManager"): the queue's Update.
void UpdateAsyncReadbackManager();
