#pragma once
// The player's end: the quit decision followed by the engine's cleanup (PlayerCleanup), and
// the process-level teardown that comes last (PlayerCleanupRuntime). The opposite of
// PlayerStartup.h; main thread only.
//
// Order of the cleanup: the player-cleanup callbacks, the preload manager, preferences and
// input, then CleanupEngine (every object destroyed, class hooks and modules cleaned up, the
// graphics half, the deletion thread, the screen manager, the job system), then the persistent
// manager, the read manager, the script runtime and the job queues.

// The quit is decided first (PlayerBeginQuit: the state is paused while scripts are asked and
// what it was before when they refuse). False when the quit was refused; true once the
// engine was cleaned up.
bool PlayerCleanup(bool force);
// Waits for the graphics device, DestroyAllObjects, then the engine-wide cleanup.
void CleanupEngine();
// The before-destroy callbacks; every scene root game object (those with hide flag
// kHideFlagSkippedByObjectQueries first spared, then not); every script component disabled
// in script execution order (equal orders keep their order) before anything else goes; then,
// under the object lock, every other object that is no game manager (first those without hide
// flag kHideFlagSkippedByObjectQueries), the level managers and the global managers of the
// manager slots from the last down to 1, and whatever is left (slot 0's player settings among
// them); the after-destroy callbacks.
void DestroyAllObjects();
// Only after InitializeEngineGraphics: the built-in resources go and its flag is cleared.
void CleanupEngineGraphics();
// Once after PlayerInitializeRuntime: the start-up registrations' cleanups in reverse order,
// the file system and the player loops.
void PlayerCleanupRuntime();
