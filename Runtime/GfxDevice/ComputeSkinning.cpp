#include "Runtime/GfxDevice/ComputeSkinning.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/BuiltinComputeShaders.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace ComputeSkinningDetail
{
constexpr uint64_t kBoneMatrixBytes = 64;

// A built-in shader found once (again after the lookup changed); null while it is missing.
struct CachedShader
{
    const char* resourceName;
    ComputeShader* shader = nullptr;
    uint32_t generation = 0;

    ComputeShader* Get()
    {
        const uint32_t current = GetBuiltinComputeShaderGeneration();
        if (shader == nullptr || generation != current)
        {
            shader = FindBuiltinComputeShader(resourceName);
            generation = current;
        }
        return shader;
    }
};
CachedShader g_Skinning{"Internal-Skinning.compute"};
CachedShader g_BlendShape{"Internal-BlendShape.compute"};

struct ParameterNames
{
    int32_t bones = ShaderPropertyID("g_mBones");
    int32_t sourceVBO = ShaderPropertyID("g_SourceVBO");
    int32_t sourceSkin = ShaderPropertyID("g_SourceSkin");
    int32_t vertsOut = ShaderPropertyID("g_MeshVertsOut");
    int32_t vertCount = ShaderPropertyID("g_VertCount");
    int32_t inOutVertices = ShaderPropertyID("inOutMeshVertices");
    int32_t blendShapeVertices = ShaderPropertyID("inBlendShapeVertices");
    int32_t firstVert = ShaderPropertyID("g_FirstVert");
    int32_t weight = ShaderPropertyID("g_Weight");
};

const ParameterNames& Names()
{
    static const ParameterNames names;
    return names;
}

uint32_t BindingOf(const GfxBuffer* buffer)
{
    return buffer != nullptr ? buffer->m_ComputeBindingID : 0;
}

int32_t GroupCount(int32_t vertexCount)
{
    return (vertexCount + kSkinningThreadsPerGroup - 1) / kSkinningThreadsPerGroup;
}
}

bool AreSkinningChannelFlagsValid(uint32_t channelFlags)
{
    return (channelFlags & ~(kSkinChannelNormal | kSkinChannelTangent)) == kSkinChannelPosition;
}

int32_t GetSkinningKernel(int32_t bonesPerVertex, uint32_t channelFlags)
{
    return bonesPerVertex / 2 * 4 + int32_t((channelFlags >> 1) & 3);
}

void GfxDevice::SkinWithCompute(const ComputeSkinningInfo& info)
{
    using namespace ComputeSkinningDetail;
    ComputeShader* shader = g_Skinning.Get();
    if (shader == nullptr)
        return;
    const ParameterNames& names = Names();
    if (!AreSkinningChannelFlagsValid(info.channelFlags))
        return;
    const int32_t kernel = GetSkinningKernel(info.bonesPerVertex, info.channelFlags);
    BuiltinComputeShaderLookup& shaders = GetBuiltinComputeShaderLookup();
    shaders.SetValue(shader, names.vertCount, 4, &info.vertexCount);
    shaders.SetBuffer(shader, kernel, names.bones, BindingOf(info.boneBuffer));
    shaders.SetBuffer(shader, kernel, names.sourceVBO, BindingOf(info.sourceStreams[0].buffer));
    shaders.SetBuffer(shader, kernel, names.sourceSkin, BindingOf(info.sourceStreams[1].buffer));
    shaders.SetBuffer(shader, kernel, names.vertsOut, BindingOf(info.outputBuffer));
    shaders.Dispatch(shader, kernel, GroupCount(info.vertexCount), 1, 1);
}

void GfxDevice::ApplyBlendShapesWithCompute(const ComputeBlendShapeInfo& info)
{
    using namespace ComputeSkinningDetail;
    ComputeShader* shader = g_BlendShape.Get();
    if (shader == nullptr)
        return;
    const ParameterNames& names = Names();
    if (!AreSkinningChannelFlagsValid(info.channelFlags) || info.vertexCount == 0)
        return;
    BuiltinComputeShaderLookup& shaders = GetBuiltinComputeShaderLookup();
    shaders.SetValue(shader, names.firstVert, 4, &info.firstVertex);
    shaders.SetValue(shader, names.vertCount, 4, &info.vertexCount);
    shaders.SetValue(shader, names.weight, 4, &info.weight);
    const bool normals = (info.channelFlags & kSkinChannelNormal) != 0;
    const bool tangents = (info.channelFlags & kSkinChannelTangent) != 0;
    // Tangents without normals use the positions-only kernel.
    const int32_t kernel = normals && tangents ? 2 : normals ? 1 : 0;
    shaders.SetBuffer(shader, kernel, names.inOutVertices, BindingOf(info.vertexBuffer));
    shaders.SetBuffer(shader, kernel, names.blendShapeVertices, BindingOf(info.blendShapeBuffer));
    shaders.Dispatch(shader, kernel, GroupCount(info.vertexCount), 1, 1);
}

void GfxDevice::UpdateSkinBonePoses(GfxBuffer* buffer, SkinBoneData* bones)
{
    if (bones == nullptr)
        return;
    if (!bones->fence.IsEmpty())
        SyncFence(bones->fence);
    SetComputeBufferData(buffer, bones->matrices, bones->boneCount * ComputeSkinningDetail::kBoneMatrixBytes, 0);
    if (bones->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        const MemLabelId label = bones->label;
        bones->~SkinBoneData();
        KELVO_FREE(label, bones);
    }
}
