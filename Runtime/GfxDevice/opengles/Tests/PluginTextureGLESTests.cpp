// Native plug-in texture updates of the OpenGL ES device on Mesa: the events a plug-in sees,
// the block it is handed and the texels it supplies, read back through a framebuffer.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/GfxDevice/PluginTextureUpdate.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"

namespace PluginTextureGLESTestsImpl
{
// What one fake plug-in saw, and the texels it hands over (none when empty).
struct PluginLog
{
    std::vector<int32_t> events;
    PluginTextureUpdateParams seen{};
    std::vector<uint32_t> texels;
    bool dataAtEnd = false;
};
PluginLog* g_Log = nullptr;

void FakePlugin(int32_t eventId, void* data)
{
    auto* block = static_cast<PluginTextureUpdateParams*>(data);
    g_Log->events.push_back(eventId);
    if (eventId == PluginTextureUpdateParams::kBeginEvent || eventId == PluginTextureUpdateParams::kBeginEventSecondForm)
    {
        g_Log->seen = *block;
        void* texels = g_Log->texels.empty() ? nullptr : g_Log->texels.data();
        if (block->IsSecondForm())
            block->second.data = texels;
        else
            block->first.data = texels;
    }
    else
        g_Log->dataAtEnd = block->Data() != nullptr;
}

constexpr uint32_t kRGBA8 = 8;
}

TEST(PluginTextureGLES, TheUpdateCallsBeginAndEndAndUploadsOnlyWhatThePluginSet)
{
    using namespace PluginTextureGLESTestsImpl;
    KELVO_REQUIRE_GL();
    KelvoTesting::GLESDeviceFixture fixture(4, 4);
    ASSERT_NE(nullptr, fixture.device);
    GfxDeviceGLES& device = *fixture.device;
    const TextureID texture = device.AllocateTextureID();
    const std::vector<uint32_t> grey(8, 0xFF808080u);
    device.UploadTexture2D(texture, 2, reinterpret_cast<const uint8_t*>(grey.data()), 32, 4, 2, kRGBA8, 1, 0, 0);
    const TextureRecordGLES* record = GetTextureRecord(texture);
    ASSERT_NE(nullptr, record);

    struct Case
    {
        uint8_t form;
        bool pluginSetsData;
        int32_t begin, end;
        uint32_t expectedTexel;
    };
    const Case cases[] = {
        {PluginTextureUpdateParams::kFirstForm, false, 7, 8, 0xFF808080u}, // no data: nothing uploaded
        {PluginTextureUpdateParams::kFirstForm, true, 7, 8, 0xFF0000FFu},
        {PluginTextureUpdateParams::kSecondForm, true, 9, 10, 0xFF00FF00u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.form) * 10 + int(c.pluginSetsData));
        PluginLog log;
        g_Log = &log;
        if (c.pluginSetsData)
            log.texels.assign(8, c.expectedTexel);
        PluginTextureUpdateParams params{};
        params.form = c.form;
        if (c.form == PluginTextureUpdateParams::kSecondForm)
            params.second.textureId = texture;
        else
            params.first.textureId = texture;
        device.IssuePluginCustomTextureUpdate(&FakePlugin, &params);
        EXPECT_EQ((std::vector<int32_t>{c.begin, c.end}), log.events);
        EXPECT_EQ(c.pluginSetsData, log.dataAtEnd);
        EXPECT_EQ(nullptr, log.seen.Data());
        EXPECT_EQ(uint64_t(texture), log.seen.TextureId());
        const PluginTextureUpdateParams::SecondForm& s = log.seen.second;
        const PluginTextureUpdateParams::FirstForm& f = log.seen.first;
        const bool second = c.form == PluginTextureUpdateParams::kSecondForm;
        EXPECT_EQ(int32_t(kRGBA8), second ? s.format : f.format);
        EXPECT_EQ(4u, second ? s.width : f.width);
        EXPECT_EQ(2u, second ? s.height : f.height);
        EXPECT_EQ(4u, second ? s.bytesPerPixel : f.bytesPerPixel);
        EXPECT_EQ(nullptr, params.Data()); // the caller's block is left alone
        for (int32_t x : {0, 3})
            EXPECT_EQ(c.expectedTexel,
                KelvoTesting::ReadTexel(device.GetApiLayer(), record->name, GL_TEXTURE_2D, 0, 0, x, 1));
    }

    // An id without a record: no event at all.
    PluginLog log;
    g_Log = &log;
    PluginTextureUpdateParams unknown{};
    unknown.first.textureId = device.AllocateTextureID();
    device.IssuePluginCustomTextureUpdate(&FakePlugin, &unknown);
    EXPECT_TRUE(log.events.empty());
    g_Log = nullptr;
    device.DeleteTexture(texture);
    EXPECT_EQ(GLenum(GL_NO_ERROR), device.GetApiLayer().GL().glGetError());
}
