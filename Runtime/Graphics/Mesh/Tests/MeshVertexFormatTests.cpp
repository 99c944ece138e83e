#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Testing/JournalGfxDevice.h"

namespace MeshVertexFormatTestsDetail
{
VertexChannelsInfo Layout(uint32_t mask)
{
    VertexChannelsInfo channels;
    BuildSingleStreamChannels(channels, kDefaultChannelFormats, mask, 0);
    return channels;
}

constexpr uint32_t kPos = 1u << kVertexChannelPosition, kNormal = 1u << kVertexChannelNormal;
constexpr uint32_t kUv0 = 1u << kVertexChannelTexCoord0, kUv1 = 1u << (kVertexChannelTexCoord0 + 1),
                   kUv2 = 1u << (kVertexChannelTexCoord0 + 2);

TEST(MeshVertexFormat, EqualRecordsShareOneFormat)
{
    MeshVertexFormat* a = MeshVertexFormatManager::GetMeshVertexFormat(Layout(kPos | kNormal));
    MeshVertexFormat* b = MeshVertexFormatManager::GetMeshVertexFormat(Layout(kPos | kNormal));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, MeshVertexFormatManager::GetMeshVertexFormat(Layout(kPos)));
    EXPECT_EQ(kPos | kNormal, a->GetAvailableChannels());
    EXPECT_EQ(1u, a->GetStreamCount());
}

TEST(MeshVertexFormat, MissingChannelsReadTheDefaultStreamOrAnEarlierTexCoord)
{
    KelvoTesting::JournalGfxDevice device;
    MeshVertexFormat format(Layout(kPos | kNormal));
    VertexDeclaration* declaration = format.GetVertexDeclaration(device, kPos | kNormal | kUv0, nullptr);
    ASSERT_NE(nullptr, declaration);
    EXPECT_TRUE(declaration->streamUsed[1]); // the default stream follows stream 0
    EXPECT_TRUE(NeedsDefaultVertexStream(kPos | kNormal | kUv0, kPos | kNormal));
    EXPECT_EQ(kUv0, GetDefaultChannels(kPos | kNormal | kUv0, kPos | kNormal));

    EXPECT_FALSE(NeedsDefaultVertexStream(kUv0 | kUv2, kUv0));
    EXPECT_TRUE(NeedsDefaultVertexStream(kUv1 | kUv2, kUv2));
    EXPECT_FALSE(NeedsDefaultVertexStream(kPos, kPos | kNormal));
}

TEST(MeshVertexFormat, DeclarationRecordsFollowTheRules)
{
    struct Case
    {
        const char* name;
        uint32_t available;
        uint32_t requested;
        int32_t channel;
        ChannelInfo expected;
    };
    const Case cases[] = {
        {"uv0 from the kind-0 stream", kPos | kNormal, kPos | kNormal | kUv0, kVertexChannelTexCoord0,
            {1, 12, kVertexFormatColor, 4}},
        {"colour from the kind-0 stream", kPos, kPos | (1u << kVertexChannelColor), kVertexChannelColor,
            {1, 8, kVertexFormatColor, 4}},
        {"uv2 reuses uv0", kPos | kUv0, kPos | kUv0 | kUv2, kVertexChannelTexCoord0 + 2, {0, 12, kVertexFormatFloat, 2}},
        {"uv1 below the only uv2", kPos | kUv2, kPos | kUv1 | kUv2, kVertexChannelTexCoord0 + 1,
            {1, 12, kVertexFormatColor, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KelvoTesting::JournalGfxDevice device;
        MeshVertexFormat format(Layout(c.available));
        VertexDeclaration* declaration = format.GetVertexDeclaration(device, c.requested, nullptr);
        ASSERT_NE(nullptr, declaration);
        const VertexChannelsInfo* layout = device.LayoutOf(declaration);
        ASSERT_NE(nullptr, layout);
        const ChannelInfo& got = layout->channels[c.channel];
        EXPECT_EQ(c.expected.stream, got.stream);
        EXPECT_EQ(c.expected.offset, got.offset);
        EXPECT_EQ(c.expected.format, got.format);
        EXPECT_EQ(c.expected.dimension, got.dimension);
    }
}

TEST(MeshVertexFormat, OneDeclarationPerSlot)
{
    KelvoTesting::JournalGfxDevice device;
    MeshVertexFormat format(Layout(kPos | kUv0 | kUv1 | kUv2));
    MeshVertexFormat lacking(Layout(kPos | kUv2));
    EXPECT_EQ(MeshVertexFormat::GetDeclarationSlot(kPos | kUv0, kPos | kUv1),
        MeshVertexFormat::GetDeclarationSlot(kPos | kUv1, kPos | kUv0));
    MeshVertexFormat onlyPos(Layout(kPos));
    device.ClearJournal();
    VertexDeclaration* first = onlyPos.GetVertexDeclaration(device, kPos | kUv0, nullptr);
    VertexDeclaration* second = onlyPos.GetVertexDeclaration(device, kPos | kUv1, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(1, device.Count("GetVertexDeclaration"));
    VertexDeclaration* third = onlyPos.GetVertexDeclaration(device, kPos | kUv2, nullptr);
    EXPECT_NE(first, third);
    EXPECT_EQ(2, device.Count("GetVertexDeclaration"));
    // Blend channels the format lacks are not part of the declaration.
    const uint32_t blend = 3u << kVertexChannelBlendWeight;
    EXPECT_EQ(0u, onlyPos.GetSlotChannels(MeshVertexFormat::GetDeclarationSlot(kPos | blend, kPos)) & blend);
}

TEST(MeshVertexFormat, SecondFormatStreamsPastThreeAreDropped)
{
    VertexChannelsInfo secondChannels;
    secondChannels.channels[kVertexChannelTexCoord0 + 3] = ChannelInfo{2, 0, kVertexFormatFloat, 2};
    MeshVertexFormat second(secondChannels);
    VertexChannelsInfo firstChannels;
    firstChannels.channels[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    firstChannels.channels[1] = ChannelInfo{1, 0, kVertexFormatFloat, 3};
    MeshVertexFormat first(firstChannels);
    EXPECT_EQ(2u, first.GetStreamCount(kPos | kNormal));
    KelvoTesting::JournalGfxDevice device;
    VertexDeclaration* declaration =
        first.GetVertexDeclaration(device, kPos | kNormal | (1u << (kVertexChannelTexCoord0 + 3)), &second);
    const VertexChannelsInfo* layout = device.LayoutOf(declaration);
    ASSERT_NE(nullptr, layout);
    // s = 2 moves the second format's stream 2 to 4, past the last stream: the channel then
    // reuses the last texture coordinate or the default stream, never stream 4.
    EXPECT_LE(layout->channels[kVertexChannelTexCoord0 + 3].stream, 3);
    EXPECT_EQ(kVertexFormatColor, layout->channels[kVertexChannelTexCoord0 + 3].format);
}

TEST(MeshVertexFormat, StaticFormatsResolveToSharedFormats)
{
    StaticMeshVertexFormat::ResolveAll();
    ASSERT_NE(nullptr, GetExtraVertexDataFormat().GetFormat());
    EXPECT_EQ(1u << (kVertexChannelTexCoord0 + 4), GetExtraVertexDataFormat().GetFormat()->GetAvailableChannels());
    for (uint32_t mask : {0x19u, 0x11u, 0x1fu, 0x3fu})
    {
        SCOPED_TRACE(mask);
        EXPECT_NE(nullptr, MeshVertexFormatManager::GetMeshVertexFormat(Layout(mask)));
    }
    EXPECT_GE(StaticMeshVertexFormat::GetRegistrationCount(), 5u);
    // Registrations past the old fixed table of 23 are kept.
    std::vector<std::unique_ptr<StaticMeshVertexFormat>> extra;
    for (int i = 0; i < 30; ++i)
        extra.push_back(std::make_unique<StaticMeshVertexFormat>(0x1u | (1u << (i % 10 + 1))));
    StaticMeshVertexFormat::ResolveAll();
    EXPECT_NE(nullptr, extra.back()->GetFormat());
    StaticMeshVertexFormat::ClearAll();
    EXPECT_EQ(nullptr, GetExtraVertexDataFormat().GetFormat());
}
}
