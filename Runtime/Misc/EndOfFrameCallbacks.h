#pragma once
// End-of-frame callbacks: work that the graphics devices defer to the end of the current or
// the next frame (typically freeing GPU objects a frame in flight may still use). Two lock-free
// queues: the current one, which the player-loop system TriggerEndOfFrameCallbacks runs and
// empties at the end of a frame before making the other one current, and the other one, which
// collects callbacks for the frame after.
//
// Registration may come from any thread; running happens on the main thread. The current
// queue's index is atomic, so a registration that races the flip lands in one queue or the
// other and then runs at most one frame late. The queues are created on first use; at process
// exit both are run (CleanupEndOfFrameCallbacks) and freed.

class EndOfFrameCallback
{
public:
    virtual ~EndOfFrameCallback() = default;
    // Runs once, on the main thread, at the end of the frame it was queued for. The object
    // stays its owner's; running it may free it.
    virtual void Run() = 0;
};

// Queues `callback` (not null) on the current queue, or on the other queue when `nextFrame`
// is set, so that it runs one end of frame later. Any thread.
void RegisterEndOfFrameCallback(EndOfFrameCallback* callback, bool nextFrame);
// Runs and frees every node of the current queue, then makes the other queue current.
void RunEndOfFrameCallbacks();
// Runs both queues (two RunEndOfFrameCallbacks). Process exit, and tests.
void CleanupEndOfFrameCallbacks();
