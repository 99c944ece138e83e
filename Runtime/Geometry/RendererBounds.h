#pragma once
// Renderer bounds for colliders, navigation obstacles and the script `Renderer.bounds`.
// Renderers belong to the rendering code; what is read of them here is the narrow
// IRendererBounds view, and a game object's renderer is found through the lookup the
// rendering code installs (none until then). Main thread.

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

class GameObject;
class Transform;

// What the bounds helpers read of a renderer.
class IRendererBounds
{
public:
    virtual ~IRendererBounds() = default;
    // World-space box of the renderer.
    virtual AABB GetWorldAABB() const = 0;
    // The renderer's transform information: its local-to-world matrix and local box.
    virtual void GetTransformInfo(Matrix4x4f& localToWorld, AABB& localAABB) const = 0;
    // The renderer's own Transform (its game object's, or a static batch root).
    virtual Transform& GetRendererTransform() const = 0;
};

// Finds the renderer component of a game object (its first component of the renderer
// type). The default lookup finds none.
class IRendererLookup
{
public:
    virtual ~IRendererLookup() = default;
    virtual const IRendererBounds* FindRenderer(const GameObject& gameObject) const = 0;
};
IRendererLookup& GetRendererLookup();
// Installs a lookup (not owned); null restores the one that finds none.
void SetRendererLookup(IRendererLookup* lookup);

// The renderer's bounds in its own transform's local space: its local box through
// (world-to-local of its Transform) x (its local-to-world matrix). Without a renderer, or
// when its local extent is exactly (0, 0, 0), out is the empty box and the result false.
bool GetRendererBoundsInTransformSpace(const GameObject& gameObject, AABB& out);
bool GetRendererBoundsInTransformSpace(const IRendererBounds* renderer, AABB& out);
// The renderer's world box; the empty box for null.
AABB GetRendererWorldBounds(const IRendererBounds* renderer);
