// The event lists of cameras and lights: references, removal, copies and which buffers an event
// runs, with real buffers on the journal device.
#include <gtest/gtest.h>

#include "Runtime/Graphics/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"

using namespace CommandBufferTesting;

class CommandBufferEventListsTest : public CommandBufferTest
{
protected:
    // A buffer that adds one to the global float "_Runs" each time it runs.
    static void RecordCounter(RenderingCommandBuffer& buffer, float value)
    {
        buffer.SetGlobalFloat(ShaderPropertyID("_Runs"), value);
        buffer.SetViewport(Rectf(0, 0, value, value));
    }
    int Viewports() const { return device.device.Count("SetViewport"); }
};

TEST_F(CommandBufferEventListsTest, ABufferAddedTwiceRunsTwiceAndOneRemoveTakesBothOut)
{
    CommandBufferEventLists lists(CommandBufferEventLists::kCameraEventCount);
    BufferHolder buffer;
    RecordCounter(*buffer, 1);
    AddCameraCommandBuffer(lists, 10, buffer.buffer);
    AddCameraCommandBuffer(lists, 10, buffer.buffer);
    EXPECT_EQ(3, buffer->GetReferenceCount());
    EXPECT_EQ(2u, lists.GetTotalCount());
    EXPECT_EQ(-1, lists.GetMasks(10)[1]);
    device.device.ClearJournal();
    lists.ExecuteEvent(10, -1, state, &queue);
    EXPECT_EQ(2, Viewports());
    lists.Remove(10, buffer.buffer);
    EXPECT_EQ(1, buffer->GetReferenceCount());
    EXPECT_EQ(0u, lists.GetTotalCount());
}

TEST_F(CommandBufferEventListsTest, RemovingAnAbsentBufferOrRunningAnEmptyEventDoesNothing)
{
    CommandBufferEventLists lists(CommandBufferEventLists::kCameraEventCount);
    BufferHolder kept, absent;
    RecordCounter(*kept, 1);
    lists.Add(3, kept.buffer, -1);
    lists.Remove(3, absent.buffer);
    lists.Remove(4, kept.buffer);
    lists.Remove(99, kept.buffer);
    EXPECT_EQ(1u, lists.GetList(3).size());
    EXPECT_EQ(1, absent->GetReferenceCount());
    device.device.ClearJournal();
    lists.ExecuteEvent(4, -1, state, &queue);
    lists.ExecuteEvent(99, -1, state, &queue);
    EXPECT_TRUE(device.device.Journal().empty());
}

TEST_F(CommandBufferEventListsTest, OnlyBuffersWhoseMaskSharesABitRunInOrderOfAddition)
{
    CommandBufferEventLists lists(CommandBufferEventLists::kLightEventCount);
    BufferHolder first, second, third;
    RecordCounter(*first, 1);
    RecordCounter(*second, 2);
    RecordCounter(*third, 3);
    lists.Add(2, first.buffer, 1);
    lists.Add(2, second.buffer, 2);
    lists.Add(2, third.buffer, 3);
    lists.ExecuteEvent(2, 2, state, &queue);
    // The last buffer to run wrote the float.
    EXPECT_EQ(3.0f, state.properties->GetFloat(state.properties->FindFloat(ShaderPropertyID("_Runs"))));
    lists.ExecuteEvent(2, 1, state, &queue);
    EXPECT_EQ(3.0f, state.properties->GetFloat(state.properties->FindFloat(ShaderPropertyID("_Runs"))));
    device.device.ClearJournal();
    lists.ExecuteEvent(2, 4, state, &queue);
    EXPECT_EQ(0, Viewports());
}

TEST_F(CommandBufferEventListsTest, ACopyHoldsDistinctBuffersUntouchedByLaterRecording)
{
    CommandBufferEventLists lists(CommandBufferEventLists::kCameraEventCount);
    BufferHolder buffer;
    RecordCounter(*buffer, 1);
    lists.Add(20, buffer.buffer, 5);
    CommandBufferEventLists copy(lists);
    ASSERT_EQ(1u, copy.GetList(20).size());
    RenderingCommandBuffer* copied = copy.GetList(20)[0];
    EXPECT_NE(buffer.buffer, copied);
    EXPECT_EQ(5, copy.GetMasks(20)[0]);
    EXPECT_EQ(1, copied->GetReferenceCount());
    EXPECT_EQ(2, buffer->GetReferenceCount());
    const size_t size = copied->GetStream().GetSize();
    ASSERT_EQ(buffer->GetStream().GetSize(), size);
    EXPECT_EQ(0, std::memcmp(buffer->GetStream().GetData(), copied->GetStream().GetData(), size));
    RecordCounter(*buffer, 2);
    EXPECT_EQ(size, copied->GetStream().GetSize());
}

TEST_F(CommandBufferEventListsTest, CountsAndTheCameraTargetQuery)
{
    CommandBufferEventLists lists(CommandBufferEventLists::kCameraEventCount);
    EXPECT_EQ(0u, lists.GetTotalCount());
    EXPECT_FALSE(lists.ReadsCameraTarget());
    BufferHolder plain, reading;
    RecordCounter(*plain, 1);
    reading->SetGlobalTexture(ShaderPropertyID("_Grab"), RenderTargetIdentifier::Builtin(2));
    lists.Add(0, plain.buffer, -1);
    EXPECT_FALSE(lists.ReadsCameraTarget());
    lists.Add(24, reading.buffer, -1);
    EXPECT_TRUE(lists.ReadsCameraTarget());
    EXPECT_EQ(2u, lists.GetTotalCount());
    lists.ClearEvent(24);
    EXPECT_FALSE(lists.ReadsCameraTarget());
    EXPECT_EQ(1, reading->GetReferenceCount());
    lists.ClearAll();
    EXPECT_EQ(0u, lists.GetTotalCount());
    EXPECT_EQ(1, plain->GetReferenceCount());
}

TEST_F(CommandBufferEventListsTest, AScriptReleasedBufferLivesWhileAListHoldsIt)
{
    CommandBufferEventLists lists(CommandBufferEventLists::kCameraEventCount);
    RenderingCommandBuffer* handle = RenderingCommandBuffer::Create(kMemRenderer);
    RenderingCommandBuffer* buffer = handle;
    RecordCounter(*buffer, 1);
    lists.Add(7, buffer, -1);
    RenderingCommandBuffer::ReleaseScriptReference(handle);
    RenderingCommandBuffer::ReleaseScriptReference(handle);
    EXPECT_EQ(1, buffer->GetReferenceCount());
    device.device.ClearJournal();
    lists.ExecuteEvent(7, -1, state, &queue);
    EXPECT_EQ(1, Viewports());
}
