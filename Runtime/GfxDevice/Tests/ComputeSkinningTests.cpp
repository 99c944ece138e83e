#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/BuiltinComputeShaders.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/JournalGfxDevice.h"

namespace ComputeSkinningTestsDetail
{
// What one built-in shader was asked, one line per call: "value <name> <int>",
// "buffer <kernel> <name> <binding>", "dispatch <kernel> <x> <y> <z>".
struct RecordedShader
{
    std::vector<std::string> calls;
};

// Answers both built-in shaders (or none) while it lives and records what each is asked. The
// shaders it hands out are tokens: the device only passes them back through the lookup.
class ScopedBuiltinShaders : public BuiltinComputeShaderLookup
{
public:
    explicit ScopedBuiltinShaders(bool present) : m_Present(present) { m_Previous = SetBuiltinComputeShaderLookup(this); }
    ~ScopedBuiltinShaders() override { SetBuiltinComputeShaderLookup(m_Previous); }
    ComputeShader* Find(const char* name) override
    {
        if (!m_Present)
            return nullptr;
        return std::string(name) == "Internal-Skinning.compute" ? Token(skinning)
            : std::string(name) == "Internal-BlendShape.compute" ? Token(blendShape) : nullptr;
    }
    void SetValue(ComputeShader* shader, int32_t nameID, int32_t byteCount, const void* data) override
    {
        int32_t value = 0;
        if (byteCount == 4)
            std::memcpy(&value, data, 4);
        Of(shader).calls.push_back(std::string("value ") + FastPropertyName::GetName(nameID) + " " + std::to_string(value));
    }
    void SetBuffer(ComputeShader* shader, int32_t kernel, int32_t nameID, uint32_t binding) override
    {
        Of(shader).calls.push_back("buffer " + std::to_string(kernel) + " " + FastPropertyName::GetName(nameID) + " "
            + std::to_string(binding));
    }
    void Dispatch(ComputeShader* shader, int32_t kernel, int32_t x, int32_t y, int32_t z) override
    {
        Of(shader).calls.push_back("dispatch " + std::to_string(kernel) + " " + std::to_string(x) + " "
            + std::to_string(y) + " " + std::to_string(z));
    }

    RecordedShader skinning;
    RecordedShader blendShape;

private:
    static ComputeShader* Token(RecordedShader& shader) { return reinterpret_cast<ComputeShader*>(&shader); }
    RecordedShader& Of(ComputeShader* shader) { return *reinterpret_cast<RecordedShader*>(shader); }

    bool m_Present;
    BuiltinComputeShaderLookup* m_Previous;
};

GfxBuffer* BufferWithBinding(GfxDevice& device, uint32_t binding, uint64_t size = 16)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = kGfxBufferTargetCompute;
    GfxBuffer* buffer = device.CreateGfxBuffer(desc);
    device.InitializeBuffer(buffer, nullptr, 0);
    buffer->m_ComputeBindingID = binding;
    return buffer;
}
}

using namespace ComputeSkinningTestsDetail;

TEST(ComputeSkinningTests, SkinningPicksTheKernelAndDispatchesOneGroupPer64Vertices)
{
    struct Case
    {
        int32_t bones;
        uint32_t flags;
        int32_t vertices;
        const char* dispatch; // empty: nothing bound or dispatched
    };
    const Case cases[] = {
        {4, 7, 100, "dispatch 11 2 1 1"},
        {1, 1, 64, "dispatch 0 1 1 1"},
        {2, 3, 0, "dispatch 5 0 1 1"}, // a dispatch of 0 groups is still issued
        {4, 2, 100, ""}, // normals without positions
        {4, 9, 100, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        KelvoTesting::JournalGfxDevice device;
        ScopedBuiltinShaders shaders(true);
        const VertexStream streams[2] = {{BufferWithBinding(device, 21), 32, 0}, {BufferWithBinding(device, 22), 32, 0}};
        const ComputeSkinningInfo info{streams, 2, BufferWithBinding(device, 20), BufferWithBinding(device, 23),
            c.vertices, c.bones, c.flags};
        device.SkinWithCompute(info);
        if (*c.dispatch == 0)
        {
            EXPECT_TRUE(shaders.skinning.calls.empty());
            continue;
        }
        const std::string kernel = std::to_string(GetSkinningKernel(c.bones, c.flags));
        const std::vector<std::string> expected = {"value g_VertCount " + std::to_string(c.vertices),
            "buffer " + kernel + " g_mBones 20", "buffer " + kernel + " g_SourceVBO 21",
            "buffer " + kernel + " g_SourceSkin 22", "buffer " + kernel + " g_MeshVertsOut 23", c.dispatch};
        EXPECT_EQ(expected, shaders.skinning.calls);
    }
}

TEST(ComputeSkinningTests, BlendShapesSetTheirValuesAndSkipEmptyRanges)
{
    struct Case
    {
        uint32_t flags;
        int32_t vertices;
        const char* dispatch;
    };
    const Case cases[] = {
        {7, 65, "dispatch 2 2 1 1"},
        {3, 10, "dispatch 1 1 1 1"},
        {5, 10, "dispatch 0 1 1 1"}, // tangents without normals
        {7, 0, ""},
        {2, 10, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        KelvoTesting::JournalGfxDevice device;
        ScopedBuiltinShaders shaders(true);
        const ComputeBlendShapeInfo info{BufferWithBinding(device, 30), BufferWithBinding(device, 31), 5, c.vertices,
            c.flags, 1.0f};
        device.ApplyBlendShapesWithCompute(info);
        if (*c.dispatch == 0)
        {
            EXPECT_TRUE(shaders.blendShape.calls.empty());
            continue;
        }
        ASSERT_EQ(6u, shaders.blendShape.calls.size());
        EXPECT_EQ("value g_FirstVert 5", shaders.blendShape.calls[0]);
        EXPECT_EQ("value g_Weight 1065353216", shaders.blendShape.calls[2]); // the bits of 1.0f
        EXPECT_EQ(c.dispatch, shaders.blendShape.calls[5]);
    }
}

TEST(ComputeSkinningTests, WithoutTheBuiltinShadersEveryCallReturnsSilently)
{
    KelvoTesting::JournalGfxDevice device;
    ScopedBuiltinShaders shaders(false);
    const VertexStream streams[2] = {};
    device.SkinWithCompute(ComputeSkinningInfo{streams, 2, nullptr, nullptr, 10, 4, 7});
    device.ApplyBlendShapesWithCompute(ComputeBlendShapeInfo{nullptr, nullptr, 0, 10, 7, 0.5f});
    EXPECT_TRUE(shaders.skinning.calls.empty());
    EXPECT_TRUE(shaders.blendShape.calls.empty());
}

TEST(ComputeSkinningTests, BonePosesAreUploadedAndTheLastOwnerFreesTheRecord)
{
    KelvoTesting::JournalGfxDevice device;
    GfxBuffer* buffer = BufferWithBinding(device, 1, 128);
    std::vector<float> matrices(32, 2.0f);
    void* memory = KELVO_MALLOC_ALIGNED(kMemTempAlloc, sizeof(SkinBoneData), 16);
    SkinBoneData* bones = new (memory) SkinBoneData{kMemTempAlloc, {2}, matrices.data(), 2, JobFence()};
    device.UpdateSkinBonePoses(buffer, bones);
    EXPECT_EQ(1, device.Count("SetComputeBufferData 128 0"));
    EXPECT_EQ(1, bones->refCount.load());
    float uploaded;
    std::memcpy(&uploaded, static_cast<KelvoTesting::JournalGfxDevice::Buffer*>(buffer)->bytes.data() + 124, 4);
    EXPECT_EQ(2.0f, uploaded);
    device.UpdateSkinBonePoses(buffer, bones); // the last reference: freed (AddressSanitizer checks)
    EXPECT_EQ(2, device.Count("SetComputeBufferData 128 0"));
}
