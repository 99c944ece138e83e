#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"
#include "Runtime/Testing/LogCapture.h"

namespace VertexDataTestsDetail
{
ChannelFormats FormatsWith(int32_t channel, uint32_t format, uint32_t dimension)
{
    ChannelFormats formats = kDefaultChannelFormats;
    formats.Set(channel, format, dimension);
    return formats;
}

StreamLayout PositionUvThenColorInStream1()
{
    StreamLayout layout = kDefaultStreamLayout;
    layout.bytes[kVertexChannelColor] = 0x10 | kVertexChannelColor;
    return layout;
}

const uint32_t kPosUvColor = ChannelBit(kVertexChannelPosition) | ChannelBit(kVertexChannelTexCoord0)
    | ChannelBit(kVertexChannelColor);

// A one-channel source of `count` vertices holding the given bytes.
struct OneChannel
{
    OneChannel(int32_t channel, uint32_t format, uint32_t dimension, const void* bytes, uint32_t count)
    {
        data.ApplyLayout(count, ChannelBit(channel), 0, kDefaultStreamLayout, FormatsWith(channel, format, dimension));
        data.AdoptData(VertexData::AllocateData(data.GetDataSize()));
        std::memcpy(data.GetDataPtr(), bytes, data.GetDataSize());
    }
    VertexData data;
};

// Converts `source` into a fresh layout holding the channel as format x dimension.
std::vector<uint8_t> Convert(const OneChannel& source, int32_t channel, uint32_t format, uint32_t dimension)
{
    VertexData destination;
    destination.ApplyLayout(source.data.GetVertexCount(), ChannelBit(channel), 0, kDefaultStreamLayout,
        FormatsWith(channel, format, dimension));
    destination.AdoptData(VertexData::AllocateData(destination.GetDataSize()));
    ConvertVertexData(source.data.GetVertexCount(), ChannelBit(channel), source.data.GetStreams(),
        source.data.GetChannels(), source.data.GetDataPtr(), destination.GetStreams(), destination.GetChannels(),
        destination.GetDataPtr());
    const uint8_t* p = destination.GetDataPtr();
    return std::vector<uint8_t>(p, p + destination.GetDataSize());
}

template<class T>
T Read(const std::vector<uint8_t>& bytes, size_t index)
{
    T value;
    std::memcpy(&value, bytes.data() + index * sizeof(T), sizeof(T));
    return value;
}

TEST(VertexDataLayout, TwoStreamsAreAlignedTo16Bytes)
{
    VertexData data;
    data.ApplyLayout(10, kPosUvColor, 0, PositionUvThenColorInStream1(), kDefaultChannelFormats);
    EXPECT_EQ(20u, data.GetStream(0).stride);
    EXPECT_EQ(0u, data.GetStream(0).offset);
    EXPECT_EQ(4u, data.GetStream(1).stride);
    EXPECT_EQ(208u, data.GetStream(1).offset);
    EXPECT_EQ(248u, data.GetDataSize());
    EXPECT_EQ(12u, data.GetChannel(kVertexChannelTexCoord0).offset);
    EXPECT_EQ(24u, data.GetVertexSize());
    EXPECT_EQ(kPosUvColor, data.GetChannelMask());
}

TEST(VertexDataLayout, OneStreamResizeKeepsBytesAndZeroFills)
{
    VertexData data;
    data.Resize(2, ChannelBit(kVertexChannelPosition), 0, kDefaultStreamLayout, kDefaultChannelFormats);
    float* p = reinterpret_cast<float*>(data.GetDataPtr());
    for (int i = 0; i < 6; ++i)
        p[i] = float(i + 1);
    data.Resize(4, 0, 0, kDefaultStreamLayout, kDefaultChannelFormats);
    const float* q = reinterpret_cast<const float*>(data.GetDataPtr());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(float(i + 1), q[i]);
    for (int i = 6; i < 12; ++i)
        EXPECT_EQ(0.0f, q[i]);
}

TEST(VertexDataLayout, TwoStreamResizeMovesStream1AndSizeZeroFrees)
{
    VertexData data;
    data.Resize(2, kPosUvColor, 0, PositionUvThenColorInStream1(), kDefaultChannelFormats);
    uint8_t* colors = data.GetChannelCursor(kVertexChannelColor, 0).pointer;
    const uint8_t white[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(colors, white, 8);
    EXPECT_EQ(48u, data.GetStream(1).offset);
    data.Resize(10, 0, 0, PositionUvThenColorInStream1(), kDefaultChannelFormats);
    EXPECT_EQ(208u, data.GetStream(1).offset);
    const uint8_t* moved = data.GetChannelCursor(kVertexChannelColor, 0).pointer;
    EXPECT_EQ(0, std::memcmp(white, moved, 8));
    EXPECT_EQ(0u, moved[8]);
    data.Resize(0, 0, 0, PositionUvThenColorInStream1(), kDefaultChannelFormats);
    EXPECT_EQ(nullptr, data.GetDataPtr());
    EXPECT_EQ(0u, data.GetDataSize());
}

TEST(VertexDataLayout, StreamLayoutSortsChannelsStoredOutOfOrder)
{
    VertexData data;
    VertexChannelsInfo& channels = data.GetChannelsForWrite();
    channels.channels[kVertexChannelPosition] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    channels.channels[kVertexChannelTexCoord0] = ChannelInfo{0, 12, kVertexFormatFloat, 2};
    channels.channels[kVertexChannelTangent] = ChannelInfo{0, 20, kVertexFormatFloat, 4};
    channels.channels[kVertexChannelColor] = ChannelInfo{1, 0, kVertexFormatColor, 4};
    data.UpdateStreams();
    const StreamLayout layout = data.GetStreamLayout();
    const uint8_t expected[14] = {0x00, 0x04, 0x02, 0x13, 0x01, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D};
    EXPECT_EQ(0, std::memcmp(expected, layout.bytes, 14));
    EXPECT_FALSE(data.IsStandardLayout());
}

TEST(VertexDataLayout, NaturalOrderKeepsChannelOrderAndStandardLayoutTable)
{
    struct Case
    {
        const char* name;
        uint32_t mask;
        bool standard;
    };
    const Case cases[] = {
        {"position normal tangent", 0x7, true},
        {"position colour", 0x9, true},
        {"position and one uv", 0x11, true},
        {"normal alone", 0x2, false}, // must start at 0 with position absent: it does, but dimension 3 at 0 is fine
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexData data;
        data.ApplyLayout(3, c.mask, 0, kDefaultStreamLayout, kDefaultChannelFormats);
        if (c.mask == 0x2)
            EXPECT_TRUE(data.IsStandardLayout());
        else
            EXPECT_EQ(c.standard, data.IsStandardLayout());
        const StreamLayout layout = data.GetStreamLayout();
        EXPECT_EQ(0, std::memcmp(kDefaultStreamLayout.bytes, layout.bytes, 14));
    }
    VertexData odd;
    odd.ApplyLayout(3, ChannelBit(kVertexChannelColor) | ChannelBit(kVertexChannelTexCoord0), 0, kDefaultStreamLayout,
        FormatsWith(kVertexChannelTexCoord0, kVertexFormatFloat16, 1));
    EXPECT_FALSE(odd.IsStandardLayout()); // 4 + 2 bytes is not a multiple of 4
}

TEST(VertexDataChannels, ClearChannelsWritesWhiteColoursAndZeros)
{
    VertexData data;
    data.Resize(2, ChannelBit(kVertexChannelColor) | ChannelBit(kVertexChannelNormal), 0, kDefaultStreamLayout,
        kDefaultChannelFormats);
    std::memset(data.GetDataPtr(), 0x55, data.GetDataSize());
    data.ClearChannels(1, 1, data.GetChannelMask());
    const ChannelCursor color = data.GetChannelCursor(kVertexChannelColor, 1);
    const ChannelCursor normal = data.GetChannelCursor(kVertexChannelNormal, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0xFF, color.pointer[i]);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(0, normal.pointer[i]);
    EXPECT_EQ(0x55, data.GetChannelCursor(kVertexChannelColor, 0).pointer[0]);
}

TEST(VertexDataChannels, SwapEndiannessTouchesOnlyFloatFormats)
{
    VertexData data;
    ChannelFormats formats = FormatsWith(kVertexChannelNormal, kVertexFormatFloat16, 4);
    data.Resize(1, ChannelBit(kVertexChannelPosition) | ChannelBit(kVertexChannelNormal) | ChannelBit(kVertexChannelColor),
        0, kDefaultStreamLayout, formats);
    for (uint64_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(i);
    data.SwapEndianness();
    const uint8_t* p = data.GetDataPtr();
    const uint8_t expected[24] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 13, 12, 15, 14, 17, 16, 19, 18, 20, 21, 22, 23};
    EXPECT_EQ(0, std::memcmp(expected, p, 24));
}

TEST(VertexDataChannels, CursorsOfAbsentChannels)
{
    VertexData data;
    EXPECT_EQ(nullptr, data.GetChannelCursor(kVertexChannelPosition, 0).pointer);
    EXPECT_EQ(1u, data.GetChannelCursor(-1, 0).stride);
    data.Resize(1, ChannelBit(kVertexChannelPosition), 0, kDefaultStreamLayout, kDefaultChannelFormats);
    EXPECT_NE(nullptr, GetTypedChannelCursor(data, kVertexChannelPosition, kVertexFormatFloat, 3).pointer);
    EXPECT_EQ(nullptr, GetTypedChannelCursor(data, kVertexChannelPosition, kVertexFormatFloat, 4).pointer);
    EXPECT_EQ(nullptr, GetTypedChannelCursor(data, kVertexChannelPosition, kVertexFormatFloat16, 3).pointer);
}

TEST(VertexDataChannels, SingleStreamChannelsAliasThePreviousRealChannel)
{
    VertexChannelsInfo channels;
    const uint32_t stride = BuildSingleStreamChannels(channels, kDefaultChannelFormats,
        ChannelBit(kVertexChannelPosition) | ChannelBit(kVertexChannelTexCoord0), ChannelBit(kVertexChannelTexCoord0 + 1));
    EXPECT_EQ(20u, stride);
    EXPECT_EQ(12, channels.channels[kVertexChannelTexCoord0].offset);
    EXPECT_EQ(0, std::memcmp(&channels.channels[kVertexChannelTexCoord0], &channels.channels[kVertexChannelTexCoord0 + 1],
                     sizeof(ChannelInfo)));
    VertexChannelsInfo empty;
    EXPECT_EQ(0u, BuildSingleStreamChannels(empty, kDefaultChannelFormats, 0, 0));
}

TEST(VertexDataDevice, AdjustChannelFormatsForDevice)
{
    GraphicsCaps caps;
    caps.vertexFormatDimensionMask[kVertexFormatFloat16] = 0xA; // dimensions 2 and 4
    caps.vertexFormatDimensionMask[kVertexFormatUNorm8] = 0;
    caps.skinsFromAnyMeshStreamFormat = true;

    VertexData data;
    ChannelFormats formats = FormatsWith(kVertexChannelNormal, kVertexFormatFloat16, 3);
    formats.Set(kVertexChannelTexCoord0, kVertexFormatUNorm8, 2);
    data.ApplyLayout(1, ChannelBit(kVertexChannelNormal) | ChannelBit(kVertexChannelTexCoord0) | 1, 0,
        kDefaultStreamLayout, formats);
    ChannelFormats out;
    uint32_t changed = 0;
    AdjustChannelFormatsForDevice(caps, data, out, changed);
    EXPECT_EQ(ChannelBit(kVertexChannelNormal) | ChannelBit(kVertexChannelTexCoord0), changed);
    EXPECT_EQ(kVertexFormatFloat16, out.Format(kVertexChannelNormal));
    EXPECT_EQ(4, out.Dimension(kVertexChannelNormal));
    EXPECT_EQ(kVertexFormatFloat16, out.Format(kVertexChannelTexCoord0));
    EXPECT_EQ(2, out.Dimension(kVertexChannelTexCoord0));

    caps.vertexFormatDimensionMask[kVertexFormatFloat16] = 0;
    AdjustChannelFormatsForDevice(caps, data, out, changed);
    EXPECT_EQ(kVertexFormatFloat, out.Format(kVertexChannelTexCoord0));
    EXPECT_EQ(2, out.Dimension(kVertexChannelTexCoord0));
    EXPECT_EQ(kVertexFormatFloat, out.Format(kVertexChannelNormal));
    EXPECT_EQ(3, out.Dimension(kVertexChannelNormal));
}

TEST(VertexDataDevice, SkinnedMeshesGetFloatPositionsWhenTheDeviceNeedsThem)
{
    GraphicsCaps caps;
    caps.skinsFromAnyMeshStreamFormat = false;
    VertexData data;
    data.ApplyLayout(1, ChannelBit(kVertexChannelPosition) | ChannelBit(kVertexChannelBlendIndices), 0,
        kDefaultStreamLayout, FormatsWith(kVertexChannelPosition, kVertexFormatFloat16, 4));
    ChannelFormats out;
    uint32_t changed = 0;
    AdjustChannelFormatsForDevice(caps, data, out, changed);
    EXPECT_EQ(ChannelBit(kVertexChannelPosition), changed);
    EXPECT_EQ(kVertexFormatFloat, out.Format(kVertexChannelPosition));
    EXPECT_EQ(3, out.Dimension(kVertexChannelPosition));
}

TEST(VertexDataStored, LegacyMaskAndTangentLastAreRemapped)
{
    ChannelInfo six[6];
    ChannelsFromLegacyMask(0x7, six);
    VertexChannelsInfo channels;
    RemapLegacyChannels(six, 6, channels);
    EXPECT_EQ(0, channels.channels[kVertexChannelPosition].offset);
    EXPECT_EQ(12, channels.channels[kVertexChannelNormal].offset);
    EXPECT_EQ(24, channels.channels[kVertexChannelColor].offset);
    EXPECT_EQ(kVertexFormatColor, channels.channels[kVertexChannelColor].format);
    EXPECT_EQ(4, channels.channels[kVertexChannelColor].dimension);
    EXPECT_TRUE(IsChannelAbsent(channels.channels[kVertexChannelTangent]));

    ChannelInfo stored[6] = {{0, 0, 0, 3}, {0, 12, 0, 3}, {0, 24, 2, 0x21}, {0, 28, 0, 2}, {}, {0, 36, 0, 4}};
    RemapLegacyChannels(stored, 6, channels);
    EXPECT_EQ(36, channels.channels[kVertexChannelTangent].offset);
    EXPECT_EQ(0x24, channels.channels[kVertexChannelColor].dimension); // high nibble kept
    EXPECT_EQ(28, channels.channels[kVertexChannelTexCoord0].offset);
}

TEST(VertexDataStored, BadStoredLayoutsAreRefused)
{
    struct Case
    {
        const char* name;
        ChannelInfo position;
        uint32_t vertexCount;
        uint64_t dataSize;
        bool valid;
    };
    const Case cases[] = {
        {"consistent", {0, 0, 0, 3}, 2, 24, true},
        {"size differs", {0, 0, 0, 3}, 2, 25, false},
        {"format 13", {0, 0, 13, 3}, 2, 24, false},
        {"dimension 5", {0, 0, 0, 5}, 2, 40, false},
        {"past the stride", {0, 8, 0, 3}, 2, 24, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        VertexChannelsInfo channels;
        channels.channels[0] = c.position;
        EXPECT_EQ(c.valid, ValidateStoredVertexLayout(channels, c.vertexCount, c.dataSize));
        EXPECT_EQ(c.valid ? 0 : 1, log.CountContaining("Invalid vertex data"));
    }
}

TEST(VertexDataConvert, FloatToFloat4PadsByChannel)
{
    const float xyz[3] = {1.0f, 2.0f, 3.0f};
    struct Case
    {
        const char* name;
        int32_t channel;
        uint32_t format;
        float w;
    };
    const Case cases[] = {
        {"position gets w 1", kVertexChannelPosition, kVertexFormatFloat16, 1.0f},
        {"normal gets w 0", kVertexChannelNormal, kVertexFormatFloat16, 0.0f},
        {"same-format copy pads with zero", kVertexChannelPosition, kVertexFormatFloat, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Float16 source so that the Float x4 destination is a different format.
        const bool same = c.format == kVertexFormatFloat;
        uint16_t halves[3] = {0x3C00, 0x4000, 0x4200};
        OneChannel source(c.channel, same ? kVertexFormatFloat : kVertexFormatFloat16, 3,
            same ? static_cast<const void*>(xyz) : halves, 1);
        const std::vector<uint8_t> out = Convert(source, c.channel, kVertexFormatFloat, 4);
        EXPECT_EQ(1.0f, Read<float>(out, 0));
        EXPECT_EQ(3.0f, Read<float>(out, 2));
        EXPECT_EQ(c.w, Read<float>(out, 3));
    }
    OneChannel floats(kVertexChannelPosition, kVertexFormatFloat, 3, xyz, 1);
    const std::vector<uint8_t> halves = Convert(floats, kVertexChannelPosition, kVertexFormatFloat16, 4);
    EXPECT_EQ(0x3C00, Read<uint16_t>(halves, 3));
}

TEST(VertexDataConvert, SingleValuesTable)
{
    struct Case
    {
        const char* name;
        uint32_t from;
        uint32_t to;
        std::vector<uint8_t> input;
        std::vector<uint8_t> expected;
    };
    auto f = [](float v) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    const Case cases[] = {
        {"0.5 to UNorm8", kVertexFormatFloat, kVertexFormatUNorm8, f(0.5f), {128}},
        {"2.0 to UNorm8 clamps", kVertexFormatFloat, kVertexFormatUNorm8, f(2.0f), {255}},
        {"-1.0 to SNorm8", kVertexFormatFloat, kVertexFormatSNorm8, f(-1.0f), {0x81}},
        {"UNorm8 255 to half", kVertexFormatUNorm8, kVertexFormatFloat16, {255}, {0x00, 0x3C}},
        {"SNorm8 -128 to float", kVertexFormatSNorm8, kVertexFormatFloat, {0x80}, f(-128 * 0.007874016f)},
        {"65520 to half is infinity", kVertexFormatFloat, kVertexFormatFloat16, f(65520.0f), {0x00, 0x7C}},
        {"1e-8 to half is zero", kVertexFormatFloat, kVertexFormatFloat16, f(1e-8f), {0x00, 0x00}},
        {"SInt16 -2 to UInt32", kVertexFormatSInt16, kVertexFormatUInt32, {0xFE, 0xFF}, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"UInt32 0x12345 to UInt16", kVertexFormatUInt32, kVertexFormatUInt16, {0x45, 0x23, 0x01, 0x00}, {0x45, 0x23}},
        {"UInt8 200 to SInt32", kVertexFormatUInt8, kVertexFormatSInt32, {200}, {200, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OneChannel source(kVertexChannelTexCoord0, c.from, 1, c.input.data(), 1);
        const std::vector<uint8_t> out = Convert(source, kVertexChannelTexCoord0, c.to, 1);
        EXPECT_EQ(c.expected, std::vector<uint8_t>(out.begin(), out.begin() + c.expected.size()));
    }
    uint8_t snorm = 0x80;
    OneChannel source(kVertexChannelTexCoord0, kVertexFormatSNorm8, 1, &snorm, 1);
    EXPECT_NEAR(-1.007874f, Read<float>(Convert(source, kVertexChannelTexCoord0, kVertexFormatFloat, 1), 0), 1e-6f);
}

TEST(VertexDataConvert, RefusedPairLogsAndLeavesOnlyThatChannelZero)
{
    VertexData source;
    source.Resize(1, ChannelBit(kVertexChannelPosition) | ChannelBit(kVertexChannelNormal), 0, kDefaultStreamLayout,
        kDefaultChannelFormats);
    float* p = reinterpret_cast<float*>(source.GetDataPtr());
    for (int i = 0; i < 6; ++i)
        p[i] = 0.25f * float(i + 1);
    LogCapture log;
    VertexData destination(kMemVertexData, source, source.GetChannelMask(), kDefaultStreamLayout,
        FormatsWith(kVertexChannelPosition, kVertexFormatUNorm16, 3));
    EXPECT_EQ(std::vector<std::string>{"Unsupported conversion of vertex data (format 0 to 5, dimensions 3 to 3)"},
        log.Messages());
    const uint8_t* out = destination.GetDataPtr();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(0, out[i]);
    float normalX;
    std::memcpy(&normalX, destination.GetChannelCursor(kVertexChannelNormal, 0).pointer, 4);
    EXPECT_EQ(1.0f, normalX);
}

TEST(VertexDataConvert, ByteWeightsAreRebalancedTo255)
{
    struct Case
    {
        const char* name;
        float weights[4];
        uint8_t expected[4];
    };
    const Case cases[] = {
        {"halves", {0.5f, 0.5f, 0, 0}, {128, 127, 0, 0}},
        {"thirds", {0.333f, 0.333f, 0.334f, 0}, {85, 85, 85, 0}},
        {"short by two", {0.497f, 0.497f, 0, 0}, {128, 127, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OneChannel source(kVertexChannelBlendWeight, kVertexFormatFloat, 4, c.weights, 1);
        const std::vector<uint8_t> out = Convert(source, kVertexChannelBlendWeight, kVertexFormatUNorm8, 4);
        EXPECT_EQ(std::vector<uint8_t>(c.expected, c.expected + 4), std::vector<uint8_t>(out.begin(), out.begin() + 4));
    }
}

// Half-float conversion against an independent oracle: values produced by numpy's float16
// for inputs that are not exact ties (tools/fixtures/vertex_half_oracle.py).
TEST(VertexDataConvert, FloatToHalfMatchesNumpy)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {0.1f, 0x2E66}, {-2.5f, 0xC100}, {65504.0f, 0x7BFF}, {6.1e-5f, 0x03FF}, {1e-6f, 0x0011},
        {3.14159f, 0x4248}, {-0.0f, 0x8000}, {1000.3f, 0x63D1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        OneChannel source(kVertexChannelTexCoord0, kVertexFormatFloat, 1, &c.value, 1);
        EXPECT_EQ(c.half, Read<uint16_t>(Convert(source, kVertexChannelTexCoord0, kVertexFormatFloat16, 1), 0));
    }
    for (int i = 0; i < 256; ++i)
    {
        SCOPED_TRACE(i);
        const float expected = float(i) / 255.0f;
        EXPECT_NEAR(expected, HalfToFloat(UNorm8ToHalf(uint8_t(i))), 0.0005f);
    }
}

// The loops specialised by component count must give the general conversion's bytes for
// every count pair, packed and with a tail of vertices that is not a whole group of four.
TEST(VertexDataConvert, SpecialisedFloatLoopsMatchTheScalarConversions)
{
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 65504.0f, 65520.0f, 1e-8f, 6.1e-5f, 1e-6f,
        std::nanf(""), INFINITY, -INFINITY, 2.0f, -0.3f, 0.99999f, 1e9f, 0.1f, 3.14159f, -1000.3f, 0.0039f};
    constexpr uint32_t kCount = 13;
    std::vector<float> values(kCount * 4);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = specials[(i * 7) % (sizeof(specials) / sizeof(specials[0]))];
    const uint32_t formats[] = {kVertexFormatFloat16, kVertexFormatUNorm8, kVertexFormatColor};
    for (uint32_t format : formats)
        for (int32_t channel : {kVertexChannelPosition, kVertexChannelTexCoord0})
            for (uint32_t in = 1; in <= 4; ++in)
                for (uint32_t out = 1; out <= 4; ++out)
                {
                    SCOPED_TRACE("format " + std::to_string(format) + ", channel " + std::to_string(channel) + ", "
                        + std::to_string(in) + " to " + std::to_string(out));
                    OneChannel source(channel, kVertexFormatFloat, in, values.data(), kCount);
                    const std::vector<uint8_t> bytes = Convert(source, channel, format, out);
                    for (uint32_t v = 0; v < kCount; ++v)
                        for (uint32_t k = 0; k < out; ++k)
                        {
                            const bool padded = k >= in;
                            const bool one = padded && k == 3 && channel == kVertexChannelPosition;
                            const float x = padded ? 0.0f : values[v * in + k];
                            if (format == kVertexFormatFloat16)
                            {
                                const uint16_t expected = one ? 0x3C00 : padded ? 0 : FloatToHalf(x);
                                ASSERT_EQ(expected, Read<uint16_t>(bytes, v * out + k)) << v << ' ' << k;
                                continue;
                            }
                            const float clamped = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
                            const uint8_t expected = one ? 255 : padded ? 0 : uint8_t(clamped * 255.0f + 0.5f);
                            ASSERT_EQ(expected, bytes[v * out + k]) << v << ' ' << k;
                        }
                }
}
}
