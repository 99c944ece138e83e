#include "Runtime/Geometry/RendererBounds.h"

#include "Runtime/Transform/Transform.h"

namespace
{
class NoRendererLookup final : public IRendererLookup
{
public:
    const IRendererBounds* FindRenderer(const GameObject&) const override { return nullptr; }
};

NoRendererLookup s_NoRendererLookup;
IRendererLookup* s_RendererLookup = &s_NoRendererLookup;
}

IRendererLookup& GetRendererLookup()
{
    return *s_RendererLookup;
}

void SetRendererLookup(IRendererLookup* lookup)
{
    s_RendererLookup = lookup != nullptr ? lookup : &s_NoRendererLookup;
}

bool GetRendererBoundsInTransformSpace(const GameObject& gameObject, AABB& out)
{
    return GetRendererBoundsInTransformSpace(GetRendererLookup().FindRenderer(gameObject), out);
}

bool GetRendererBoundsInTransformSpace(const IRendererBounds* renderer, AABB& out)
{
    out = AABB::zero();
    if (renderer == nullptr)
        return false;
    Matrix4x4f localToWorld;
    AABB localAABB;
    renderer->GetTransformInfo(localToWorld, localAABB);
    if (localAABB.GetExtent() == Vector3f::zero())
        return false;
    Matrix4x4f toTransformSpace;
    MultiplyMatrices4x4(renderer->GetRendererTransform().GetWorldToLocalMatrix(), localToWorld, toTransformSpace);
    TransformAABB(localAABB, toTransformSpace, out);
    return true;
}

AABB GetRendererWorldBounds(const IRendererBounds* renderer)
{
    return renderer != nullptr ? renderer->GetWorldAABB() : AABB::zero();
}
