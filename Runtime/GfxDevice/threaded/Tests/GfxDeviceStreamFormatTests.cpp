// The bytes the client writes for a few commands against those placed by
// tools/fixtures/gfx_command_streams.py from the stream's rules (the committed output is
// fixtures/CommandStreams.txt), and the ring's wrap rule seen from both sides.
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Testing/SourceTree.h"
#include "Runtime/Threading/ThreadedStreamBuffer.h"

namespace
{
constexpr uint32_t kRing = 8192;
const uint8_t* const kFakeData = reinterpret_cast<const uint8_t*>(uintptr_t(0x0102030405060708ull));
const GfxPluginEventFunc kFakeCallback = reinterpret_cast<GfxPluginEventFunc>(uintptr_t(0x1112131415161718ull));
GfxBuffer* const kFakeBuffer = reinterpret_cast<GfxBuffer*>(uintptr_t(0x2122232425262728ull));

struct Oracle
{
    Oracle()
    {
        std::ifstream file(KelvoTesting::SourceTreePath("Runtime/GfxDevice/threaded/Tests/fixtures/CommandStreams.txt"));
        std::string line;
        while (std::getline(file, line))
        {
            std::istringstream words(line);
            std::string kind, name;
            words >> kind >> name;
            if (kind == "stream")
            {
                std::string hex;
                words >> hex;
                std::vector<uint8_t>& bytes = streams[name];
                for (size_t i = 0; i + 1 < hex.size(); i += 2)
                    bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
            }
            else
            {
                uint32_t position;
                while (words >> position)
                    places[name].push_back(position);
            }
        }
    }
    std::map<std::string, std::vector<uint8_t>> streams;
    std::map<std::string, std::vector<uint32_t>> places;
};

// A threaded client whose worker never starts: its ring holds what was written.
struct RecordingClient
{
    RecordingClient() : client(kMemGfxDevice, 0, kRing, nullptr, true)
    {
        ThreadedStreamBuffer& stream = *client.GetCurrentStream();
        std::memset(const_cast<char*>(stream.GetBuffer()), 0, stream.GetBufferSize());
    }
    std::vector<uint8_t> Written()
    {
        ThreadedStreamBuffer& stream = *client.GetCurrentStream();
        const uint8_t* start = reinterpret_cast<const uint8_t*>(stream.GetBuffer());
        return std::vector<uint8_t>(start, start + stream.GetWritePosition());
    }
    GfxDeviceClient client;
};

std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i);
    return bytes;
}
}

TEST(GfxDeviceStreamFormat, CommandsAreWrittenAsTheOracleDecodesThem)
{
    Oracle oracle;
    ASSERT_EQ(11u, oracle.streams.size());
    struct Case
    {
        const char* name;
        void (*write)(GfxDeviceClient&);
    };
    const Case cases[] = {
        {"upload_half_ring",
            [](GfxDeviceClient& c) {
                const std::vector<uint8_t> data = Pattern(kRing / 2);
                c.UploadTexture2D(7, 2, data.data(), int32_t(data.size()), 128, 64, 8, 1, 0, 0);
            }},
        {"upload_half_ring_plus_one",
            [](GfxDeviceClient& c) {
                const std::vector<uint8_t> data = Pattern(kRing / 2 + 1);
                c.UploadTexture2D(7, 2, data.data(), int32_t(data.size()), 128, 64, 8, 1, 0, 0);
            }},
        {"upload_by_reference",
            [](GfxDeviceClient& c) { c.UploadTexture2D(7, 2, kFakeData, 1000000, 128, 64, 8, 1, 1, 0); }},
        {"plugin_data_5",
            [](GfxDeviceClient& c) {
                uint8_t data[5] = {1, 2, 3, 4, 5};
                c.IssuePluginEventAndData(kFakeCallback, 9, data, 5);
            }},
        {"plugin_data_0",
            [](GfxDeviceClient& c) {
                c.IssuePluginEventAndData(kFakeCallback, 9, const_cast<uint8_t*>(kFakeData), 0);
            }},
        {"ranges_count_0", [](GfxDeviceClient& c) { c.UpdateBufferRanges(kFakeBuffer, nullptr, 0, 0, 0, 0); }},
        {"sparse_tile_no_data", [](GfxDeviceClient& c) { c.UploadSparseTextureTile(63, 1, 3, 0, nullptr, 0, 4); }},
        {"texture_name", [](GfxDeviceClient& c) { c.SetTextureName(60, "Layers"); }},
        {"link_constant_buffers", [](GfxDeviceClient& c) { c.LinkConstantBuffers(1, 2, 3, -5); }},
        {"copy_region",
            [](GfxDeviceClient& c) {
                c.CopyTextureRegion(100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116);
            }},
        {"constant_buffer",
            [](GfxDeviceClient& c) {
                const uint8_t data[8] = {1, 1, 1, 1, 2, 2, 2, 2};
                c.UpdateConstantBuffer(77, data, 8);
            }},
    };
    for (const Case& c : cases)
    {
        RecordingClient recording;
        c.write(recording.client);
        EXPECT_EQ(oracle.streams[c.name], recording.Written()) << c.name;
    }
}

TEST(GfxDeviceStreamFormat, AnElementThatDoesNotFitBeforeTheEndGoesToTheStartOnBothSides)
{
    Oracle oracle;
    const std::vector<uint32_t>& expected = oracle.places["uint32_then_uint64"];
    ASSERT_EQ(2u, expected.size());
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 4096, kMemGfxThread);
    // Both sides move to the last 4 bytes.
    stream.GetWriteDataPointer(4092, 4);
    stream.WriteSubmitData();
    stream.GetReadDataPointer(4092, 4);
    stream.ReadReleaseData();
    const char* base = stream.GetBuffer();
    char* word = static_cast<char*>(stream.GetWriteDataPointer(4, 4));
    const uint32_t small = 0xA1B2C3D4u;
    std::memcpy(word, &small, 4);
    char* wide = static_cast<char*>(stream.GetWriteDataPointer(8, 8));
    const uint64_t large = 0x0102030405060708ull;
    std::memcpy(wide, &large, 8);
    stream.WriteSubmitData();
    EXPECT_EQ(expected[0], uint32_t(word - base));
    EXPECT_EQ(expected[1], uint32_t(wide - base));
    const char* readWord = static_cast<const char*>(stream.GetReadDataPointer(4, 4));
    const char* readWide = static_cast<const char*>(stream.GetReadDataPointer(8, 8));
    EXPECT_EQ(expected[0], uint32_t(readWord - base));
    EXPECT_EQ(expected[1], uint32_t(readWide - base));
    uint64_t value;
    std::memcpy(&value, readWide, 8);
    EXPECT_EQ(large, value);
}
