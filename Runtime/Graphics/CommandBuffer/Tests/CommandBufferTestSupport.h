#pragma once
// Test support of the command-buffer tests: the journal device with shaders whose passes apply,
// a shader state with its own global sheet, materials and meshes made in code and destroyed at
// the end, and a buffer released at the end.

#include <gtest/gtest.h>

#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Tests/RuntimeShaderFixture.h"
#include "Runtime/Graphics/Tests/RenderTextureTestSupport.h"

namespace CommandBufferTesting
{
struct BufferHolder
{
    BufferHolder() : buffer(RenderingCommandBuffer::Create(kMemRenderer)) {}
    ~BufferHolder()
    {
        if (buffer != nullptr)
            buffer->Release();
    }
    BufferHolder(const BufferHolder&) = delete;
    BufferHolder& operator=(const BufferHolder&) = delete;
    RenderingCommandBuffer* operator->() const { return buffer; }
    RenderingCommandBuffer& operator*() const { return *buffer; }
    RenderingCommandBuffer* buffer;
};

// The channels the journal device's vertex programs report: position and first uv.
constexpr int32_t kChannels = 1 | 16;

// Capabilities under which render textures of every format up to 256 pixels can be made on the
// journal device; the previous ones come back afterwards.
struct RenderableCaps
{
    RenderableCaps()
    {
        GraphicsCaps& g = caps.caps();
        g.maxRenderTextureSize = 256;
        g.npotSupport = kNPOTFull;
        g.shaderCaps |= kShaderCaps2DArray;
        for (uint32_t& usage : g.formatUsage)
            usage |= RenderTextureTests::kRenderableUsage;
    }
    TextureTests::CapsScope caps;
};

class CommandBufferTest : public ::testing::Test
{
protected:
    CommandBufferTest() : error(objects)
    {
        ClearLogMessagesOnce();
        device.device.programChannelMask = kChannels;
        state.properties = KELVO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    }
    ~CommandBufferTest() override
    {
        queue.Cleanup(false);
        for (Object* object : m_Made)
            Object::DestroyAndFree(object);
        RenderTexture::SetActive(nullptr, 0, -1, 0, RenderTexture::kActiveNoResolve);
        // The pool's textures belong to this device: none may outlive it.
        GetRenderBufferManager().GetTextures().Cleanup();
    }

    // A shader of `passes` plain passes, built.
    Shader* MakeShader(const char* name, int passes)
    {
        std::vector<SerializedPass> list;
        for (int i = 0; i < passes; ++i)
            list.push_back(RuntimeShaderFixture::Pass(i == 0 ? "A" : "B"));
        Shader* shader = objects.Make<Shader>();
        shader->GetOrCreateParsedForm() =
            RuntimeShaderFixture::ParsedShader(name, {RuntimeShaderFixture::SubShaderOf(list)});
        shader->SetName(name);
        shader->EnsureRuntimeForm();
        return shader;
    }
    Material* MakeMaterial(int passes, const char* name = "Test/Material")
    {
        Material* material = Material::CreateFromShader(MakeShader(name, passes), 0);
        material->SetName("Mat");
        m_Made.push_back(material);
        return material;
    }
    // One triangle, or `subMeshes` of them.
    Mesh* MakeMesh(uint32_t subMeshes = 1)
    {
        Mesh* mesh = objects.Make<Mesh>();
        const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const uint16_t indices[3] = {0, 1, 2};
        mesh->SetVertices(positions, 3);
        mesh->SetSubMeshCount(subMeshes, false);
        for (uint32_t i = 0; i < subMeshes; ++i)
            mesh->SetIndices(indices, 3, i, kPrimitiveTriangles, Mesh::kIndices16Bit, 0);
        return mesh;
    }
    RenderTexture* MakeTexture(int32_t width = 8, int32_t height = 8)
    {
        RenderTexture* texture = objects.Make<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        return texture;
    }
    void Destroy(Object* object)
    {
        for (Object*& made : m_Made)
            if (made == object)
                made = nullptr;
        std::erase(m_Made, nullptr);
        Object::DestroyAndFree(object);
    }
    void Run(RenderingCommandBuffer& buffer, int32_t executionQueue = RenderingCommandBuffer::kGraphicsQueue,
        bool keepState = false)
    {
        RenderingCommandBuffer::Execute(buffer, state, queue, keepState, nullptr, executionQueue, nullptr);
    }
    int DrawCount() const { return int(device.device.LinesStartingWith("DrawBuffers").size()); }

    RuntimeShaderFixture::ShaderDevice device;
    RenderableCaps renderable;
    SettingsTests::ObjectHolder objects;
    RuntimeShaderFixture::ErrorShaderScope error;
    ShaderPassContext state;
    RenderNodeQueue queue{kMemTempAlloc};

private:
    std::vector<Object*> m_Made;
};
}
