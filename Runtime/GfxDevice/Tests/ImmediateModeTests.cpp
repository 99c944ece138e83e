#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Testing/JournalGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace ImmediateModeTestsDetail
{
constexpr uint32_t kAllChannels = 0xFF;

// Vertex i at (i, 0, 0).
void Vertices(GfxDevice& device, int count)
{
    for (int i = 0; i < count; ++i)
        device.ImmediateVertex(static_cast<float>(i), 0.0f, 0.0f);
}

std::string DrawLine(int32_t type, int vertices)
{
    return "DrawBuffers " + std::to_string(type) + " 0 " + std::to_string(vertices) + " 2";
}

float PositionX(const std::vector<uint8_t>& bytes, int vertex)
{
    float x = 0.0f;
    std::memcpy(&x, bytes.data() + vertex * sizeof(ImmediateVertex), sizeof(float));
    return x;
}
}

using namespace ImmediateModeTestsDetail;
using KelvoTesting::JournalGfxDevice;

TEST(ImmediateModeTests, PrimitiveCountsOfEveryType)
{
    struct Case
    {
        int32_t type;
        int32_t vertices;
        int32_t primitives;
    };
    const Case cases[] = {{kPrimitiveTriangles, 6, 2}, {kPrimitiveTriangles, 7, 2}, {kPrimitiveTriangleStrip, 1, 0},
        {kPrimitiveTriangleStrip, 768, 766}, {kPrimitiveTriangleStrip, 234, 232}, {kPrimitiveQuads, 3, 0},
        {kPrimitiveQuads, 8, 2}, {kPrimitiveLines, 768, 384}, {kPrimitiveLineStrip, 0, 0},
        {kPrimitiveLineStrip, 5, 4}, {kPrimitivePoints, 9, 9}, {6, 30, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " x " + std::to_string(c.vertices));
        EXPECT_EQ(c.primitives, ImmediateModeState::PrimitiveCount(c.type, c.vertices));
    }
}

TEST(ImmediateModeTests, ChunksAreDrawnWithTheirWholePrimitives)
{
    struct Case
    {
        const char* name;
        int32_t type;
        int vertices;
        std::vector<std::string> draws;
    };
    const Case cases[] = {
        {"6 triangle vertices: 2 triangles", kPrimitiveTriangles, 6, {DrawLine(0, 6)}},
        {"7 triangle vertices: 2 triangles, the 7th uploaded only", kPrimitiveTriangles, 7, {DrawLine(0, 7)}},
        {"3 quad vertices: nothing drawn", kPrimitiveQuads, 3, {}},
        {"768 line vertices fill one chunk; the open one is empty", kPrimitiveLines, 768, {DrawLine(3, 768)}},
        {"a strip of 1,000: 766 then 232 triangles", kPrimitiveTriangleStrip, 1000,
            {DrawLine(1, 768), DrawLine(1, 234)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        JournalGfxDevice device;
        device.shaderActive = true;
        device.ImmediateBegin(c.type, kAllChannels);
        Vertices(device, c.vertices);
        device.ImmediateEnd();
        EXPECT_EQ(c.draws, device.LinesStartingWith("DrawBuffers"));
        EXPECT_FALSE(device.GetImmediateModeState().IsOpen());
        EXPECT_FALSE(device.GetDynamicVBO().IsChunkTaken()) << "the chunk is released also when nothing is drawn";
    }
}

TEST(ImmediateModeTests, AStripContinuesInTheNextChunkWithItsLastTwoVertices)
{
    JournalGfxDevice device;
    device.shaderActive = true;
    device.ImmediateBegin(kPrimitiveTriangleStrip, kAllChannels);
    Vertices(device, 1000);
    device.ImmediateEnd();
    ASSERT_EQ(2u, device.DrawnVertices().size());
    const std::vector<uint8_t>& second = device.DrawnVertices()[1];
    // Vertices 767 and 768 (positions 766 and 767) start the second chunk, then 769 onwards.
    EXPECT_EQ(766.0f, PositionX(second, 0));
    EXPECT_EQ(767.0f, PositionX(second, 1));
    EXPECT_EQ(768.0f, PositionX(second, 2));
    EXPECT_EQ(999.0f, PositionX(second, 233));
}

TEST(ImmediateModeTests, EndWithoutAVertexProgramLogsReleasesAndDrawsNothing)
{
    JournalGfxDevice device;
    LogCapture log;
    device.ImmediateBegin(kPrimitiveTriangles, kAllChannels);
    Vertices(device, 3);
    device.ImmediateEnd();
    EXPECT_EQ(1, log.CountContaining("GL.End requires material.SetPass before!"));
    EXPECT_TRUE(device.LinesStartingWith("DrawBuffers").empty());
    EXPECT_FALSE(device.GetDynamicVBO().IsChunkTaken());
    EXPECT_FALSE(device.GetImmediateModeState().IsOpen());
}

TEST(ImmediateModeTests, VerticesAndEndOutsideAPrimitiveDoNothing)
{
    JournalGfxDevice device;
    LogCapture log;
    Vertices(device, 5);
    device.ImmediateEnd();
    EXPECT_TRUE(device.LinesStartingWith("DrawBuffers").empty());
    EXPECT_TRUE(log.Messages().empty());
}

TEST(ImmediateModeTests, TexCoordUnitsOutsideZeroToThreeChangeNothing)
{
    JournalGfxDevice device;
    const ImmediateModeState& state = device.GetImmediateModeState();
    device.ImmediateTexCoordAll(1.0f, 2.0f, 3.0f);
    const ImmediateVertex before = state.GetCurrent();
    for (const int32_t unit : {4, -1})
    {
        device.ImmediateTexCoord(unit, 9.0f, 9.0f, 9.0f);
        EXPECT_EQ(0, std::memcmp(&before, &state.GetCurrent(), sizeof(ImmediateVertex))) << unit;
    }
    device.ImmediateTexCoord(3, 7.0f, 8.0f, 9.0f);
    EXPECT_EQ(7.0f, state.GetCurrent().texCoords[3][0]);
    EXPECT_EQ(1.0f, state.GetCurrent().texCoords[2][0]);
}

TEST(ImmediateModeTests, BeginResetsTheAttributesToWhiteAndZero)
{
    JournalGfxDevice device;
    device.ImmediateColor(0.25f, 0.5f, 0.75f, 0.0f);
    device.ImmediateNormal(1.0f, 1.0f, 1.0f);
    device.ImmediateTexCoordAll(4.0f, 4.0f, 4.0f);
    device.ImmediateBegin(kPrimitivePoints, kAllChannels);
    const ImmediateVertex& current = device.GetImmediateModeState().GetCurrent();
    for (float component : current.color)
        EXPECT_EQ(1.0f, component);
    EXPECT_EQ(0.0f, current.normal[0]);
    EXPECT_EQ(0.0f, current.texCoords[0][0]);
    device.ImmediateEnd();
}

TEST(ImmediateModeTests, TheFixedLayoutHasItsSevenChannelsInStreamZero)
{
    const VertexChannelsInfo all = ImmediateModeState::LayoutForChannels(kAllChannels);
    struct Expected
    {
        int channel;
        uint8_t offset;
        uint8_t dimension;
    };
    const Expected expected[] = {{0, 0, 3}, {1, 12, 3}, {3, 24, 4}, {4, 40, 3}, {5, 52, 3}, {6, 64, 3}, {7, 76, 3}};
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.channel);
        EXPECT_EQ(0, all.channels[e.channel].stream);
        EXPECT_EQ(e.offset, all.channels[e.channel].offset);
        EXPECT_EQ(0, all.channels[e.channel].format);
        EXPECT_EQ(e.dimension, all.channels[e.channel].dimension);
    }
    EXPECT_EQ(0, all.channels[2].dimension);
    EXPECT_EQ(0, all.channels[8].dimension);
    // Only the asked-for channels: position and colour.
    const VertexChannelsInfo some = ImmediateModeState::LayoutForChannels(0x9);
    EXPECT_EQ(3, some.channels[0].dimension);
    EXPECT_EQ(0, some.channels[1].dimension);
    EXPECT_EQ(4, some.channels[3].dimension);
}
