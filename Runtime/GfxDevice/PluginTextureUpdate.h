#pragma once
// PluginTextureUpdateParams: the 48-byte block a native plug-in and a device share while the
// plug-in fills a texture (GfxDevice::IssuePluginCustomTextureUpdate). The first byte tells the
// two forms apart; the device fills every field but `data`, the plug-in fills `data` between
// the begin and end events and may free it after the end event.
//
// First form (form byte 0):                    Second form (form byte 1):
// | offset | size | meaning                |   | offset | size | meaning                   |
// |      0 |    1 | form (0)               |   |      0 |    1 | form (1)                  |
// |      4 |    4 | the plug-in's own word |   |      4 |    4 | the plug-in's own word    |
// |      8 |    8 | data (plug-in)         |   |      8 |    8 | data (plug-in)            |
// |     16 |    4 | texture id             |   |     16 |    8 | texture id (64-bit field) |
// |     20 |    4 | graphics format        |   |     24 |    4 | graphics format           |
// |     24 |    4 | width                  |   |     28 |    4 | width                     |
// |     28 |    4 | height                 |   |     32 |    4 | height                    |
// |     32 |    4 | bytes per pixel        |   |     36 |    4 | bytes per pixel           |
// The rest of the 48 bytes is reserved (zero).

#include <cstddef>
#include <cstdint>

struct PluginTextureUpdateParams
{
    // The plug-in event numbers of a texture update: begin (the plug-in sets `data`) and end
    // (the device is done with `data`), for each form.
    static constexpr int32_t kBeginEvent = 7;
    static constexpr int32_t kEndEvent = 8;
    static constexpr int32_t kBeginEventSecondForm = 9;
    static constexpr int32_t kEndEventSecondForm = 10;
    static constexpr uint8_t kFirstForm = 0;
    static constexpr uint8_t kSecondForm = 1;

    struct FirstForm
    {
        uint8_t form;
        uint8_t reserved[3];
        uint32_t userData;
        void* data;
        uint32_t textureId;
        int32_t format;
        uint32_t width, height, bytesPerPixel;
    };
    struct SecondForm
    {
        uint8_t form;
        uint8_t reserved[3];
        uint32_t userData;
        void* data;
        uint64_t textureId;
        int32_t format;
        uint32_t width, height, bytesPerPixel;
    };
    union
    {
        uint8_t form;
        FirstForm first;
        SecondForm second;
        uint8_t bytes[48];
    };

    bool IsSecondForm() const { return form == kSecondForm; }
    uint64_t TextureId() const { return IsSecondForm() ? second.textureId : first.textureId; }
    void* Data() const { return IsSecondForm() ? second.data : first.data; }
    // Fills the device's fields of the block's form and clears `data`.
    void Describe(int32_t format, uint32_t width, uint32_t height, uint32_t bytesPerPixel)
    {
        if (IsSecondForm())
        {
            const SecondForm kept = second;
            second = SecondForm{kSecondForm, {}, kept.userData, nullptr, kept.textureId, format, width, height,
                bytesPerPixel};
        }
        else
        {
            const FirstForm kept = first;
            first = FirstForm{kFirstForm, {}, kept.userData, nullptr, kept.textureId, format, width, height,
                bytesPerPixel};
        }
    }
};
static_assert(sizeof(PluginTextureUpdateParams) == 48, "the plug-in block is 48 bytes");
static_assert(sizeof(void*) != 8 || offsetof(PluginTextureUpdateParams::SecondForm, format) == 24,
    "the second form's layout");
