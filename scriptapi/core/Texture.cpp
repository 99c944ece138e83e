#include "scriptapi/core/Texture.h"

#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/Reflection.h"

namespace KelvoEngine
{
int32_t Texture::get_width()
{
    return KELVO_ICALL(int32_t(Texture*), "KelvoEngine.Texture::GetDataWidth()")(this);
}

int32_t Texture::get_height()
{
    return KELVO_ICALL(int32_t(Texture*), "KelvoEngine.Texture::GetDataHeight()")(this);
}

TextureFormat Texture2D::get_format()
{
    return static_cast<TextureFormat>(KELVO_ICALL(int32_t(Texture2D*), "KelvoEngine.Texture2D::get_format()")(this));
}

managed::Ref<managed::Array<uint8_t>> Texture2D::GetRawTextureData()
{
    return KELVO_ICALL(managed::Ref<managed::Array<uint8_t>>(Texture2D*), "KelvoEngine.Texture2D::GetRawTextureData()")(this);
}
}

KELVO_REFLECT(KelvoEngine::Texture) {}
KELVO_REFLECT(KelvoEngine::Texture2D) {}
