// Recording into a command buffer: the byte layout of every kind the script API reaches against
// tools/fixtures/command_buffer_streams.py (an encoder written from the kind table), the side
// lists, the buffer's life (clear, copy, references) and the stream walk's bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/GpuFencePool.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/SourceTree.h"

namespace CommandBufferStreamTestsDetail
{
// The buffer, released when the test ends.
struct BufferHolder
{
    BufferHolder() : buffer(RenderingCommandBuffer::Create(kMemRenderer)) {}
    ~BufferHolder()
    {
        if (buffer != nullptr)
            buffer->Release();
    }
    RenderingCommandBuffer* operator->() const { return buffer; }
    RenderingCommandBuffer& operator*() const { return *buffer; }
    RenderingCommandBuffer* buffer;
};

std::string Hex(const uint8_t* bytes, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i)
    {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

template<class T>
std::string Join(const dynamic_array<T>& values)
{
    std::string out;
    for (const T& value : values)
        out += (out.empty() ? "" : " ") + std::to_string(value);
    return out;
}

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.m_Data[12] = x;
    m.m_Data[13] = y;
    m.m_Data[14] = z;
    return m;
}

// The sequence the fixture script encodes, step for step.
void RecordFixtureSequence(RenderingCommandBuffer& buffer)
{
    buffer.SetComputeFloats(11, 100, nullptr, 0);
    RenderTargetIdentifier temporary = RenderTargetIdentifier::Temporary(200);
    temporary.mipLevel = 1;
    buffer.SetRenderTarget(temporary, 2, 3, 0, 1);
    buffer.DrawMesh(21, Translation(1, 2, 3), 31, 1, -1, nullptr);
    buffer.DrawMesh(21, Translation(0, 0, 0), 31, 0, 0, nullptr);
    buffer.SetComputeVectorParam(11, 101, Vector4f(1, 2, 3, 4));
    buffer.SetComputeTextureParam(11, 2, 102, RenderTargetIdentifier::Instance(41), 3);
    buffer.SetComputeBufferParam(11, 2, 103, 77);
    buffer.DispatchCompute(11, 2, 4, 5, 6);
    buffer.SetRenderTarget(RenderTargetIdentifier::Builtin(2), RenderTargetIdentifier::Temporary(201), 0, 0, 2, 3);
    const RenderTargetIdentifier colors[2] = {RenderTargetIdentifier::Instance(42), RenderTargetIdentifier::Temporary(202)};
    const uint8_t loads[2] = {2, 0};
    EXPECT_TRUE(buffer.SetRenderTargetMulti(colors, 2, RenderTargetIdentifier::Builtin(2), loads, nullptr, 0, 3));
    buffer.SetViewport(Rectf(10.4f, 5.6f, 20.3f, 7.2f));
    buffer.CopyTexture(RenderTargetIdentifier::Instance(43), 0, 0, 0, 0, 8, 8, RenderTargetIdentifier::Instance(44), 1, 0,
        2, 2, 4);
    buffer.BlitTexture(45, RenderTargetIdentifier::Builtin(2), 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    buffer.Blit(RenderTargetIdentifier::Builtin(1), RenderTargetIdentifier::Temporary(203), 32, 1, Vector2f(2, 2),
        Vector2f(0.5f, 0.5f));
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    buffer.ClearRenderTarget(true, true, color, 1.0f);
    buffer.ClearRenderTarget(false, true, color, 1.0f);
    buffer.ClearRenderTarget(true, false, color, 1.0f);
    buffer.ClearRenderTarget(false, false, color, 1.0f);
    buffer.GetTemporaryRT(204, 64, 32, 16, 1, 0, 1, 1, false, 0, false);
    buffer.GetTemporaryRT(205, 64, 32, 24, 0, 2, 0, 2, true, 0, true);
    buffer.GetTemporaryRT(206, 16, 16, 0, 1, 0, 0, 1, false, 0, false);
    buffer.ReleaseTemporaryRT(204);
    buffer.SetGlobalFloat(300, 0.5f);
    buffer.SetGlobalVector(301, Vector4f(1, 2, 3, 4));
    buffer.SetGlobalTexture(302, RenderTargetIdentifier::Builtin(2));
}

std::vector<std::string> FixtureLines()
{
    std::istringstream in(KelvoTesting::ReadSourceTreeFile("Runtime/Graphics/CommandBuffer/Tests/fixtures/CommandBufferStream.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
}

using namespace CommandBufferStreamTestsDetail;

TEST(CommandBufferStream, EveryScriptReachedKindHasTheDecodersLayout)
{
    BufferHolder buffer;
    RecordFixtureSequence(*buffer);
    std::vector<std::string> actual;
    const GrowableCommandStream& stream = buffer->GetStream();
    size_t offset = 0;
    RenderCommandView view;
    RenderCommandReadResult result;
    while ((result = ReadRenderCommand(stream.GetData(), stream.GetSize(), offset, view)) == kRenderCommandRead)
        actual.push_back("cmd " + std::to_string(view.kind) + " " + std::to_string(view.offset) + " " +
            std::to_string(view.payload - stream.GetData()) + " " + Hex(view.payload, view.payloadSize));
    EXPECT_EQ(kRenderCommandEnd, result);
    actual.push_back("stream " + Hex(stream.GetData(), stream.GetSize()));
    actual.push_back("sources " + Join(buffer->GetSourceTextureIDs()));
    actual.push_back("targets " + Join(buffer->GetTargetTextureIDs()));
    actual.push_back("materials " + Join(buffer->GetMaterialIDs()));
    std::string records;
    for (const CommandBufferDrawRecord& r : buffer->GetDrawRecords())
        records += (records.empty() ? "" : " ") + std::to_string(r.rendererID) + "," + std::to_string(r.meshID) + "," +
            std::to_string(r.material) + "," + std::to_string(r.flags);
    actual.push_back("records " + records);
    const std::vector<std::string> expected = FixtureLines();
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], actual[i]) << "line " << i;
}

TEST(CommandBufferStream, ANewBufferIsUnnamedOnTheGraphicsQueueAndEmpty)
{
    BufferHolder buffer;
    EXPECT_EQ("Unnamed command buffer", std::string(buffer->GetName().c_str()));
    EXPECT_EQ(3, buffer->GetExecutionQueue());
    EXPECT_EQ(0u, buffer->GetStream().GetSize());
    EXPECT_FALSE(buffer->ReadsCameraTarget());
    EXPECT_EQ(1, buffer->GetReferenceCount());
}

TEST(CommandBufferStream, BlitAndGlobalTextureSourcesOfTypeOneOrTwoReadTheCameraTarget)
{
    const struct
    {
        int32_t type;
        bool viaBlit;
        bool reads;
    } cases[] = {{1, true, true}, {2, true, true}, {3, true, false}, {0, true, false}, {1, false, true},
        {2, false, true}, {-1, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + (c.viaBlit ? " blit" : " global texture"));
        BufferHolder buffer;
        if (c.viaBlit)
            buffer->Blit(RenderTargetIdentifier::Builtin(c.type), RenderTargetIdentifier::Temporary(5), 0, -1,
                Vector2f(1, 1), Vector2f(0, 0));
        else
            buffer->SetGlobalTexture(7, RenderTargetIdentifier::Builtin(c.type));
        EXPECT_EQ(c.reads, buffer->ReadsCameraTarget());
    }
}

TEST(CommandBufferStream, ClearKeepsNameQueueAndFlagAndReusesTheCapacity)
{
    BufferHolder buffer;
    buffer->SetName("Effects");
    buffer->SetExecutionQueue(1);
    ShaderPropertySheet block(kMemTempAlloc);
    block.SetFloat(ShaderPropertyID("_Glow"), 2.0f);
    RecordFixtureSequence(*buffer);
    buffer->DrawMesh(21, Translation(0, 0, 0), 31, 0, 0, &block);
    const size_t size = buffer->GetStream().GetSize();
    const size_t capacity = buffer->GetStream().GetCapacity();
    const uint8_t* data = buffer->GetStream().GetData();
    buffer->Clear();
    EXPECT_EQ(0u, buffer->GetStream().GetSize());
    EXPECT_TRUE(buffer->GetMaterialIDs().empty());
    EXPECT_TRUE(buffer->GetDrawRecords().empty());
    EXPECT_TRUE(buffer->GetPropertyBlocks().empty());
    EXPECT_TRUE(buffer->GetSourceTextureIDs().empty() && buffer->GetTargetTextureIDs().empty());
    EXPECT_EQ("Effects", std::string(buffer->GetName().c_str()));
    EXPECT_EQ(1, buffer->GetExecutionQueue());
    EXPECT_TRUE(buffer->ReadsCameraTarget());
    RecordFixtureSequence(*buffer);
    buffer->DrawMesh(21, Translation(0, 0, 0), 31, 0, 0, &block);
    EXPECT_EQ(size, buffer->GetStream().GetSize());
    EXPECT_EQ(capacity, buffer->GetStream().GetCapacity());
    EXPECT_EQ(data, buffer->GetStream().GetData());
}

TEST(CommandBufferStream, ACopyOwnsItsStreamAndListsAndSharesBlocksAndFences)
{
    GpuFenceRecord fence;
    BufferHolder buffer;
    ShaderPropertySheet block(kMemTempAlloc);
    block.SetFloat(ShaderPropertyID("_Glow"), 2.0f);
    buffer->DrawMesh(21, Translation(0, 0, 0), 31, 0, 0, &block);
    buffer->SignalFence(&fence, 1);
    buffer->SetExecutionQueue(2);
    RenderingCommandBuffer* copy = RenderingCommandBuffer::CreateCopy(*buffer);
    EXPECT_NE(buffer->GetStream().GetData(), copy->GetStream().GetData());
    EXPECT_EQ(0, std::memcmp(buffer->GetStream().GetData(), copy->GetStream().GetData(), buffer->GetStream().GetSize()));
    EXPECT_NE(buffer->GetMaterialIDs().data(), copy->GetMaterialIDs().data());
    ASSERT_EQ(1u, copy->GetPropertyBlocks().size());
    EXPECT_EQ(buffer->GetPropertyBlocks()[0], copy->GetPropertyBlocks()[0]);
    EXPECT_EQ(2, copy->GetPropertyBlocks()[0]->GetRefCount());
    EXPECT_EQ(2, fence.refCount.load());
    EXPECT_EQ(3, copy->GetExecutionQueue());
    copy->Release();
    EXPECT_EQ(1, buffer->GetPropertyBlocks()[0]->GetRefCount());
    EXPECT_EQ(1, fence.refCount.load());
    buffer->Clear();
    EXPECT_EQ(0, fence.refCount.load());
}

TEST(CommandBufferStream, TwoDrawMeshWithOneMaterialListItTwice)
{
    BufferHolder buffer;
    buffer->DrawMesh(21, Translation(0, 0, 0), 31, 0, -1, nullptr);
    buffer->DrawMesh(22, Translation(0, 0, 0), 31, 0, -1, nullptr);
    ASSERT_EQ(2u, buffer->GetMaterialIDs().size());
    size_t offset = 0;
    RenderCommandView view;
    for (int32_t expected : {0, 1})
    {
        ASSERT_EQ(kRenderCommandRead, ReadRenderCommand(buffer->GetStream().GetData(), buffer->GetStream().GetSize(), offset, view));
        EXPECT_EQ(expected, view.As<DrawMeshPayload>().material);
        EXPECT_EQ(expected, view.As<DrawMeshPayload>().record);
        EXPECT_EQ(-1, view.As<DrawMeshPayload>().propertyBlock);
    }
}

TEST(CommandBufferStream, AnEmptyComputeArrayLeavesTheNextCommandFourAligned)
{
    BufferHolder buffer;
    buffer->SetComputeFloats(1, 2, nullptr, 0);
    const float three[3] = {1, 2, 3};
    buffer->SetComputeFloats(1, 2, three, 3);
    const uint8_t odd[1] = {0};
    // A raw tail of one byte puts the next kind word on the following 4-byte boundary.
    SetComputeParamPayload& raw = *static_cast<SetComputeParamPayload*>(
        buffer->AppendCommand(kRenderCommandSetComputeParam, sizeof(SetComputeParamPayload), 4));
    raw = SetComputeParamPayload{1, 2, 1};
    std::memcpy(const_cast<GrowableCommandStream&>(buffer->GetStream()).Append(1, 1), odd, 1);
    buffer->SetGlobalFloat(3, 1.0f);
    std::vector<size_t> offsets;
    size_t offset = 0;
    RenderCommandView view;
    while (ReadRenderCommand(buffer->GetStream().GetData(), buffer->GetStream().GetSize(), offset, view) == kRenderCommandRead)
        offsets.push_back(view.offset);
    EXPECT_EQ((std::vector<size_t>{0, 16, 44, 64}), offsets);
}

TEST(CommandBufferStream, ViewportsAreRoundedToWholePixels)
{
    const struct
    {
        Rectf rect;
        RectPayload expected;
    } cases[] = {{Rectf(10.4f, 0, 20.3f, 1), {10, 0, 21, 1}}, {Rectf(0.5f, 1.49f, 2.0f, 2.0f), {1, 1, 2, 2}},
        {Rectf(-1.6f, 0, 3.0f, 0), {-2, 0, 3, 0}}};
    for (const auto& c : cases)
    {
        BufferHolder buffer;
        buffer->SetViewport(c.rect);
        size_t offset = 0;
        RenderCommandView view;
        ASSERT_EQ(kRenderCommandRead, ReadRenderCommand(buffer->GetStream().GetData(), buffer->GetStream().GetSize(), offset, view));
        const RectPayload& rect = view.As<RectPayload>();
        EXPECT_EQ(c.expected.x, rect.x);
        EXPECT_EQ(c.expected.y, rect.y);
        EXPECT_EQ(c.expected.width, rect.width);
        EXPECT_EQ(c.expected.height, rect.height);
    }
}

TEST(CommandBufferStream, TheArrayFormOfSetRenderTargetRefusesMoreThanEightColours)
{
    BufferHolder buffer;
    RenderTargetIdentifier colors[9];
    EXPECT_FALSE(buffer->SetRenderTargetMulti(colors, 9, RenderTargetIdentifier(), nullptr, nullptr, 0, 0));
    EXPECT_FALSE(buffer->SetRenderTargetMulti(colors, 0, RenderTargetIdentifier(), nullptr, nullptr, 0, 0));
    EXPECT_EQ(0u, buffer->GetStream().GetSize());
    EXPECT_TRUE(buffer->GetTargetTextureIDs().empty());
    EXPECT_TRUE(buffer->SetRenderTargetMulti(colors, 8, RenderTargetIdentifier(), nullptr, nullptr, 0, 0));
}

// Pins: growth by the larger of the step and the item ended short of an item larger than the
// step when the write offset had been padded.
TEST(CommandBufferStream, AnItemLargerThanTheGrowthStepAfterPaddingFits)
{
    GrowableCommandStream stream(kMemTempAlloc, 256, 8192, false);
    stream.Append(3, 1);
    stream.Append(300, 4);
    uint8_t* big = static_cast<uint8_t*>(stream.Append(9000, 8));
    std::memset(big, 0xAB, 9000);
    EXPECT_GE(stream.GetCapacity(), stream.GetSize());
    EXPECT_EQ(304u + 9000u, stream.GetSize());
    EXPECT_EQ(0xAB, stream.GetData()[stream.GetSize() - 1]);
}

TEST(CommandBufferStream, TheWalkRefusesCountsAndPayloadsPastTheEnd)
{
    // Words: kind, then the payload's words; every stream is cut right after them.
    const struct
    {
        const char* name;
        std::vector<int32_t> words;
    } cases[] = {
        {"float array past the end", {kRenderCommandSetGlobalFloatArray, 5, 1000, 0, 0}},
        {"negative count", {kRenderCommandSetGlobalVectorArray, 5, -1}},
        {"compute bytes past the end", {kRenderCommandSetComputeParam, 1, 2, 64, 0}},
        {"fixed payload cut short", {kRenderCommandDrawMesh, 0, 0, 0, 0, 0}},
        {"kind word cut short", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = {1, 0};
        if (!c.words.empty())
        {
            bytes.resize(c.words.size() * 4);
            std::memcpy(bytes.data(), c.words.data(), bytes.size());
        }
        size_t offset = 0;
        RenderCommandView view;
        EXPECT_EQ(kRenderCommandTruncated, ReadRenderCommand(bytes.data(), bytes.size(), offset, view));
    }
}

// Pins: a second script release dropped a reference the script no longer held, destroying a
// buffer an event list still used.
TEST(CommandBufferStream, ASecondScriptReleaseIsANoOp)
{
    RenderingCommandBuffer* handle = RenderingCommandBuffer::Create(kMemRenderer);
    RenderingCommandBuffer* buffer = handle;
    buffer->AddReference(); // an event list's
    RenderingCommandBuffer::ReleaseScriptReference(handle);
    EXPECT_EQ(nullptr, handle);
    RenderingCommandBuffer::ReleaseScriptReference(handle);
    EXPECT_EQ(1, buffer->GetReferenceCount());
    buffer->Release();
}

TEST(CommandBufferStream, TemporaryDepthCodesAndFlagsFollowTheArguments)
{
    const struct
    {
        int32_t depth;
        int32_t readWrite;
        bool randomWrite;
        bool dynamicScale;
        int32_t code;
        uint32_t flags;
    } cases[] = {{16, 1, false, false, 1, 0xA2}, {24, 0, true, true, 2, 0x4B6}, {0, 2, false, false, 0, 0xA6},
        {-3, 1, false, false, 0, 0xA2}, {1, 1, false, false, 1, 0xA2}, {17, 1, false, false, 2, 0xA2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.depth);
        BufferHolder buffer;
        buffer->GetTemporaryRT(9, 8, 8, c.depth, 0, 0, c.readWrite, 1, c.randomWrite, 0, c.dynamicScale);
        size_t offset = 0;
        RenderCommandView view;
        ASSERT_EQ(kRenderCommandRead, ReadRenderCommand(buffer->GetStream().GetData(), buffer->GetStream().GetSize(), offset, view));
        EXPECT_EQ(c.code, view.As<GetTemporaryRTPayload>().descriptor.depthFormat);
        EXPECT_EQ(c.flags, view.As<GetTemporaryRTPayload>().descriptor.flags);
        EXPECT_EQ(1, view.As<GetTemporaryRTPayload>().deriveFromDevice);
    }
}
