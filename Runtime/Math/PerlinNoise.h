#pragma once
// Two-dimensional gradient noise: the improved noise of Perlin's reference
// implementation evaluated at z = 0. Pure; any thread.

// Roughly within [-1, 1], unscaled; 0 at integer points and mirrored about both axes
// (the coordinates are taken by magnitude). Any input is defined: NaN, infinite and huge
// coordinates saturate when turned into lattice cells.
float PerlinNoise(float x, float y);
