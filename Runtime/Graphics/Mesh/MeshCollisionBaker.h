#pragma once
// MeshCollisionBaker: the seam through which meshes reach the physics module for their baked
// collision meshes. The default object stands for "no physics module": it creates nothing
// and releases nothing, so callers never test for a module. The physics module (or a test
// double) installs its own object with SetMeshCollisionBaker and removes it with null.
//
// CollisionMeshData is what a mesh keeps of them: the two physics meshes (opaque to the
// mesh) and the out-of-date flag, which is raised only while one of them exists.
//
// Creating from a mesh may run on the loading thread (OnAfterLoadThreaded); everything else
// on the main thread.

#include <cstddef>
#include <cstdint>

class Mesh;

enum CollisionMeshKind : int32_t
{
    kCollisionMeshTriangle = 0,
    kCollisionMeshConvex = 1,
};

struct CollisionMeshData
{
    void* convexMesh = nullptr;
    void* triangleMesh = nullptr;
    bool outOfDate = false;

    // Raises the flag when a physics mesh exists.
    void MarkOutOfDate() { outOfDate = outOfDate || convexMesh != nullptr || triangleMesh != nullptr; }
};

class MeshCollisionBaker
{
public:
    virtual ~MeshCollisionBaker() = default;
    // A physics mesh of the kind built from the mesh's positions and triangles; null when none.
    virtual void* CreateFromMesh(Mesh&, CollisionMeshKind) { return nullptr; }
    // A physics mesh of the kind from baked bytes stored in a file; null when none.
    virtual void* CreateFromBytes(CollisionMeshKind, const uint8_t*, size_t) { return nullptr; }
    virtual void Release(CollisionMeshKind, void*) {}
};

// The installed baker, or the default one that does nothing.
MeshCollisionBaker& GetMeshCollisionBaker();
// Installs a baker; null puts the default back.
void SetMeshCollisionBaker(MeshCollisionBaker* baker);
