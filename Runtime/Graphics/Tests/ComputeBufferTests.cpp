#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ComputeBuffer.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace ComputeBufferTestsDetail
{
// Compute support on or off for one test; the capabilities are put back after.
class ScopedComputeSupport
{
public:
    explicit ScopedComputeSupport(bool on) : m_Saved(*GetGraphicsCaps())
    {
        if (on)
            GetGraphicsCaps()->shaderCaps |= kShaderCapsCompute;
        else
            GetGraphicsCaps()->shaderCaps &= ~uint32_t(kShaderCapsCompute);
    }
    ~ScopedComputeSupport() { *GetGraphicsCaps() = m_Saved; }

private:
    GraphicsCaps m_Saved;
};
}

using namespace ComputeBufferTestsDetail;

TEST(ComputeBufferTests, TypesGiveTheirUsageBits)
{
    struct Case
    {
        uint32_t type;
        uint32_t usage;
    };
    const Case cases[] = {{0, 0x10}, {1, 0x20}, {0x100, 0x100}, {2, 0x50}, {4, 0x90}};
    KelvoTesting::JournalGfxDevice device;
    ScopedComputeSupport compute(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.usage, ComputeBuffer::UsageForType(c.type));
        ComputeBuffer buffer(4, 16, c.type);
        ASSERT_NE(nullptr, buffer.GetBuffer());
        const GfxBufferDesc& desc = buffer.GetBuffer()->GetDesc();
        EXPECT_EQ(c.usage, desc.usageBits);
        EXPECT_EQ(64u, desc.size);
        EXPECT_EQ(16u, desc.stride);
        EXPECT_EQ(kGfxBufferTargetCompute, desc.target);
        EXPECT_NE(0u, buffer.GetID());
        EXPECT_EQ(buffer.GetID(), buffer.GetHandle());
    }
}

TEST(ComputeBufferTests, CountersExistOnlyForAppendAndCounterBuffers)
{
    KelvoTesting::JournalGfxDevice device;
    ScopedComputeSupport compute(true);
    ComputeBuffer plain(4, 4, kComputeBufferDefault);
    ComputeBuffer append(4, 4, kComputeBufferAppend);
    device.ClearJournal();
    plain.SetCounterValue(3);
    EXPECT_TRUE(device.Journal().empty());
    append.SetCounterValue(3);
    EXPECT_EQ(1, device.Count("SetComputeBufferCounterValue 3"));

    LogCapture log;
    ComputeBuffer::CopyCount(&append, &plain, 6);
    EXPECT_EQ(std::vector<std::string>{"dstOffsetBytes must be a multiple of 4"}, log.Messages());
    EXPECT_EQ(1, device.Count("CopyComputeBufferCount 6"));
    ComputeBuffer::CopyCount(&plain, &append, 0); // a source without a counter copies nothing
    EXPECT_EQ(0, device.Count("CopyComputeBufferCount 0"));
}

TEST(ComputeBufferTests, DataGoesToTheDeviceOnlyWithBytesAndABuffer)
{
    KelvoTesting::JournalGfxDevice device;
    ScopedComputeSupport compute(true);
    ComputeBuffer buffer(4, 4, kComputeBufferDefault);
    const uint32_t values[2] = {7, 8};
    device.ClearJournal();
    buffer.SetData(nullptr, 8, 0);
    buffer.SetData(values, 0, 0);
    EXPECT_TRUE(device.Journal().empty());
    buffer.SetData(values, 8, 4);
    EXPECT_EQ(std::vector<std::string>{"SetComputeBufferData 8 4"}, device.Journal());
}

TEST(ComputeBufferTests, WithoutComputeABufferHasNoGpuSideAndOnlyUnlinks)
{
    KelvoTesting::JournalGfxDevice device;
    ScopedComputeSupport compute(false);
    ComputeBuffer* kept = new ComputeBuffer(4, 4, 0);
    {
        ComputeBuffer buffer(4, 4, 0);
        EXPECT_EQ(nullptr, buffer.GetBuffer());
        EXPECT_EQ(0u, buffer.GetHandle());
        EXPECT_EQ(&buffer, ComputeBuffer::GetFirst());
        EXPECT_EQ(kept, buffer.GetNext());
        buffer.SetData(&buffer, 4, 0);
        buffer.SetCounterValue(1);
    }
    EXPECT_EQ(kept, ComputeBuffer::GetFirst());
    EXPECT_EQ(0, device.LiveBufferCount());
    EXPECT_TRUE(device.Journal().empty() || device.LinesStartingWith("CreateGfxBuffer").empty());
    delete kept;
    EXPECT_EQ(nullptr, ComputeBuffer::GetFirst());
}
