#pragma once
// Whether the engine runs its world. This engine only ever runs as a player, so the answer
// is always yes; code that behaves differently outside play mode keeps asking, and its
// edit-mode branches simply never run.

bool IsWorldPlaying();

// ---- public for tests
// Makes IsWorldPlaying answer `playing`, so tests can reach the branches for a world that
// does not play. The player never calls it.
void SetWorldPlayingForTests(bool playing);
