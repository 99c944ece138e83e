#include "Runtime/Graphics/Mesh/MeshDrawBuffers.h"

#include <algorithm>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/SerializedPass.h"

bool IsTessellationActive(GfxDevice& device)
{
    return device.IsShaderActive(kProgramStageHull) || device.IsShaderActive(kProgramStageDomain);
}

bool PrepareSubMeshDraw(GfxDevice& device, MeshDrawSource& mesh, uint32_t subMesh, uint32_t channelMask,
    const MeshExtraStreams* extra, MeshDrawBuffers& out)
{
    const uint32_t subMeshCount = mesh.GetSubMeshCount();
    if (subMeshCount == 0 || !mesh.PrepareDrawBuffers(channelMask, extra, out))
        return false;
    out.range = mesh.GetSubMeshRange(std::min(subMesh, subMeshCount - 1), IsTessellationActive(device));
    return (out.indexBuffer != nullptr ? out.range.indexCount : out.range.vertexCount) != 0;
}
