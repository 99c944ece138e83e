// GfxDeviceGLES: the compute kernel's records. Reflection turns what GL reports of a linked
// compute program into the kernel's resource lists; resource updates bind what the kernel
// asks for before a dispatch.
#include <algorithm>
#include "Runtime/GfxDevice/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace GfxDeviceGLESKernelsImpl
{
int32_t NameID(const std::string& name)
{
    return FastPropertyName(name.c_str()).index;
}

ComputeProgramReflection::Binding* FindByName(std::vector<ComputeProgramReflection::Binding>& list, int32_t nameID)
{
    auto found = std::find_if(list.begin(), list.end(),
        [nameID](const ComputeProgramReflection::Binding& entry) { return entry.nameID == nameID; });
    return found == list.end() ? nullptr : &*found;
}
}

void GfxDeviceGLES::ReflectComputeProgram(ComputeProgramHandle* program, ComputeProgramReflection* kernel, void*,
    void*, bool keepExisting)
{
    using namespace GfxDeviceGLESKernelsImpl;
    using Binding = ComputeProgramReflection::Binding;
    if (program == nullptr || *program == nullptr || kernel == nullptr)
        return;
    ComputeReflectionGLES reflected;
    if (!ReflectComputeProgramGLES(*program, reflected))
        return;
    if (!keepExisting)
    {
        kernel->textures.clear();
        kernel->samplers.clear();
        kernel->buffers.clear();
        kernel->randomWrites.clear();
    }
    kernel->constantBufferBindings.clear();
    kernel->uniforms.clear();
    for (int32_t axis = 0; axis < 3; ++axis)
        kernel->threadGroupSize[axis] = uint32_t(std::max(reflected.threadGroupSize[size_t(axis)], 0));
    for (const ComputeReflectionGLES::Uniform& uniform : reflected.uniforms)
        kernel->uniforms.push_back({NameID(uniform.name), uniform.uniform.type, uniform.uniform.location,
            uniform.uniform.arrayCount, uniform.uniform.rows, uniform.uniform.columns});
    for (size_t index = 0; index < reflected.uniformBlocks.size(); ++index)
    {
        const ComputeReflectionGLES::Block& block = reflected.uniformBlocks[index];
        const int32_t nameID = NameID(block.name);
        auto known = std::find_if(kernel->constantBuffers.begin(), kernel->constantBuffers.end(),
            [&](const ComputeProgramReflection::ConstantBuffer& b) { return b.nameID == nameID && b.size == block.size; });
        if (known == kernel->constantBuffers.end())
        {
            ComputeProgramReflection::ConstantBuffer added{nameID, block.size, {}};
            for (const ComputeReflectionGLES::BlockMember& member : reflected.blockMembers)
                if (member.blockIndex == int32_t(index))
                    added.params.push_back({NameID(member.name), member.uniform.type, member.offset, member.arraySize,
                        member.uniform.columns, member.uniform.rows});
            kernel->constantBuffers.push_back(std::move(added));
        }
        kernel->constantBufferBindings.push_back(Binding{nameID, block.binding, -1, -1});
    }
    for (const ComputeReflectionGLES::Block& block : reflected.storageBuffers)
    {
        const int32_t nameID = NameID(block.name);
        if (!keepExisting)
            kernel->buffers.push_back(Binding{nameID, block.binding, -1, -1});
        else if (Binding* entry = FindByName(kernel->buffers, nameID))
            *entry = Binding{nameID, block.binding, -1, -1};
        else if (Binding* written = FindByName(kernel->randomWrites, nameID))
            *written = Binding{nameID, block.binding, -1, -1};
    }
    if (!keepExisting)
    {
        for (const ComputeReflectionGLES::Block& texture : reflected.textures)
        {
            kernel->textures.push_back(Binding{NameID(texture.name), texture.binding, -1, -1});
            kernel->samplers.push_back(texture.binding);
        }
    }
    else
    {
        // Kept textures take their new units; those the program no longer has go, with their
        // samplers.
        kernel->samplers.resize(kernel->textures.size(), -1);
        for (size_t i = kernel->textures.size(); i-- > 0;)
        {
            auto found = std::find_if(reflected.textures.begin(), reflected.textures.end(),
                [&](const ComputeReflectionGLES::Block& t) { return NameID(t.name) == kernel->textures[i].nameID; });
            if (found == reflected.textures.end())
            {
                kernel->textures.erase(kernel->textures.begin() + std::ptrdiff_t(i));
                kernel->samplers.erase(kernel->samplers.begin() + std::ptrdiff_t(i));
                continue;
            }
            kernel->textures[i].binding = found->binding & 0xFFFF;
            kernel->samplers[i] = found->binding & 0xFFFF;
        }
    }
    for (const ComputeReflectionGLES::Block& image : reflected.images)
    {
        const int32_t nameID = NameID(image.name);
        const Binding entry{nameID, int32_t(uint32_t(image.binding) | ComputeProgramReflection::kRandomWriteImageBit),
            -1, -1};
        if (!keepExisting)
            kernel->randomWrites.push_back(entry);
        else if (Binding* existing = FindByName(kernel->randomWrites, nameID))
            *existing = entry;
    }
}

void GfxDeviceGLES::UpdateComputeResources(const ComputeResourceBindings& resources)
{
    for (const ComputeResourceBindings::Texture& texture : resources.textures)
    {
        const TextureRecordGLES* record = GetTextureRecord(texture.texture);
        if (texture.texture == 0 || record == nullptr || record->name == 0)
            continue;
        m_Barriers.NoteUse(record->writtenAt, kBarrierTextureFetch);
        m_TextureUnits->SetTexture(record->name, record->target, texture.unit, texture.samplerKey);
    }
    for (const ComputeResourceBindings::Buffer& buffer : resources.buffers)
        BindComputeBuffer(buffer.buffer, buffer.binding, ComputeCounterInfoGLES{buffer.counterBinding, buffer.counterOffset},
            true, false);
    for (const ComputeResourceBindings::RandomWrite& target : resources.randomWrites)
    {
        if (target.binding != -1 && (uint32_t(target.binding) & ComputeProgramReflection::kRandomWriteImageBit))
            BindComputeImage(target.texture,
                int32_t(uint32_t(target.binding) & ~ComputeProgramReflection::kRandomWriteImageBit), target.mip);
        else
            BindComputeBuffer(target.buffer, target.binding,
                ComputeCounterInfoGLES{target.counterBinding, target.counterOffset}, false, true);
    }
}
