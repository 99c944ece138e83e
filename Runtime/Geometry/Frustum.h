#pragma once
// Frustum corners and the screen box of clipped polygons, for the camera and shadow code.
// Corner order, as points of the normalised device cube: (-1,-1,-1), (1,-1,-1), (1,1,-1),
// (-1,1,-1), (-1,-1,1), (1,-1,1), (1,1,1), (-1,1,1); the first four lie on the near plane.
// Pure functions; any thread.

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

struct Matrix4x4f;

// Each cube corner through m with the division by w (pass the inverse view-projection
// for the world frustum). A corner whose |w| is not above 1e-7 becomes (0, 0, 0).
void ComputeFrustumCorners(const Matrix4x4f& m, Vector3f outCorners[8]);
// The slice between fractions nearFraction and farFraction of the way from each near
// corner to its far corner.
void SliceFrustumCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f outCorners[8]);

// Largest polygon ClippedScreenBox takes: clipping against its two planes adds at most
// one vertex per plane, and the clip buffers hold kMaxClippedScreenBoxPoints + 2.
constexpr int kMaxClippedScreenBoxPoints = 16;

// The normalised-device box of polygons (pointCounts[i] consecutive points each) through
// m after clipping each against w >= 0 and z + w >= 0. Starts empty; a box that lies
// wholly outside [-1, 1] on some axis is empty again; the rest is clamped to [-1, 1]. A
// polygon of more than kMaxClippedScreenBoxPoints points is skipped (logged).
void ClippedScreenBox(const Vector3f* points, const int* pointCounts, int polygonCount, const Matrix4x4f& m, MinMaxAABB& out);
