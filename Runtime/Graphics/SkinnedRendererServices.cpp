#include "Runtime/Graphics/SkinnedRendererServices.h"

namespace
{
class NoSkinnedRendererModule final : public ISkinnedRendererModule
{
public:
    ISkinnedMeshRenderer* FindSkinnedRenderer(Transform&) const override { return nullptr; }
    bool GetLegacyClampBlendShapeWeights() const override { return false; }
    int32_t GetFrameCount() const override { return 0; }
    void WriteSceneBounds(int32_t, const AABB&) override {}
    bool RequestAnimatorSkinMatrices(ISkinnedMeshRenderer&, Matrix4x4f*, int32_t) override { return false; }
    void SkinRenderers(ISkinnedMeshRenderer* const*, int32_t, bool) override {}
};

NoSkinnedRendererModule s_NoModule;
ISkinnedRendererModule* s_Module = &s_NoModule;
}

ISkinnedRendererModule& GetSkinnedRendererModule()
{
    return *s_Module;
}

void SetSkinnedRendererModule(ISkinnedRendererModule* module)
{
    s_Module = module != nullptr ? module : &s_NoModule;
}
