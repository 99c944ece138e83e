// Native plug-in texture updates of the OpenGL ES device: the plug-in hands over the texels
// of a whole texture between the two events of its update.
#include "Runtime/GfxDevice/PluginTextureUpdate.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/GraphicsFormat.h"

void GfxDeviceGLES::IssuePluginCustomTextureUpdate(GfxPluginEventFunc callback,
    const PluginTextureUpdateParams* params)
{
    if (callback == nullptr || params == nullptr)
        return;
    // Ids past 32 bits are not in the texture-id table; the table itself logs ids past its end.
    const uint64_t id = params->TextureId();
    TextureRecordGLES* record = id > 0xFFFFFFFFu ? nullptr : GetTextureRecord(uint32_t(id));
    if (record == nullptr)
        return;
    // The plug-in writes its data pointer into the block; the caller's block stays as it was.
    PluginTextureUpdateParams block = *params;
    const uint32_t pixelBytes = GetBlockSize(record->format);
    block.Describe(int32_t(record->format), uint32_t(record->width), uint32_t(record->height), pixelBytes);
    const bool second = block.IsSecondForm();
    callback(second ? PluginTextureUpdateParams::kBeginEventSecondForm : PluginTextureUpdateParams::kBeginEvent,
        &block);
    if (block.Data() != nullptr && record->name != 0)
    {
        m_Barriers.NoteUse(record->writtenAt, kBarrierTextureUpdate);
        m_Api.GL().glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const uint64_t bytes = uint64_t(record->width) * uint64_t(record->height) * pixelBytes;
        m_Api.UploadTextureLevel(record->name, record->target, 0, record->format, 0, record->width, record->height, 1,
            uint32_t(bytes), block.Data());
    }
    callback(second ? PluginTextureUpdateParams::kEndEventSecondForm : PluginTextureUpdateParams::kEndEvent, &block);
}
