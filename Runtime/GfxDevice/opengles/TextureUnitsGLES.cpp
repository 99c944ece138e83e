#include "Runtime/GfxDevice/opengles/TextureUnitsGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"

TextureRecordGLES* GetTextureRecord(uint32_t textureID)
{
    return reinterpret_cast<TextureRecordGLES*>(GetRegisteredTextureObject(textureID));
}

TextureRecordGLES* GetOrCreateTextureRecord(uint32_t textureID, GfxDevice* device)
{
    if (TextureRecordGLES* record = GetTextureRecord(textureID))
        return record;
    if (device == nullptr)
        device = GetRealGfxDevicePtr();
    if (device == nullptr)
        return nullptr;
    TextureRecordGLES* record = new TextureRecordGLES();
    device->RegisterTextureObject(textureID, reinterpret_cast<intptr_t>(record), 2);
    if (GetTextureRecord(textureID) != record)
    {
        delete record; // an id outside the table
        return nullptr;
    }
    return record;
}

void DestroyTextureRecord(uint32_t textureID, GfxDevice* device)
{
    TextureRecordGLES* record = GetTextureRecord(textureID);
    if (record == nullptr)
        return;
    if (device == nullptr)
        device = GetRealGfxDevicePtr();
    if (device != nullptr)
        device->UnregisterTextureObject(textureID);
    delete record;
}

TextureUnitsGLES::~TextureUnitsGLES()
{
    if (!GetGraphicsCapsGLES().hasSamplerObjects)
        return;
    for (uint32_t& sampler : m_Samplers)
        if (sampler != 0)
            m_Api.DeleteSampler(sampler);
}

void TextureUnitsGLES::Reset()
{
    for (Unit& unit : m_Units)
        unit = Unit{kInvalidGLName, -1, 0};
    m_UnitsInUse = 0;
    m_ActiveUnit = -1;
}

void TextureUnitsGLES::ForgetTexture(uint32_t name)
{
    const int32_t units = std::min(GetGraphicsCapsGLES().maxTextureUnits, kGLDeviceTextureUnits);
    for (int32_t i = 0; i < units; ++i)
        if (m_Units[i].name == name)
            m_Units[i] = Unit{kInvalidGLName, -1, 0};
}

void TextureUnitsGLES::SetTexture(uint32_t name, uint32_t target, int32_t unit, int32_t samplerKey)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (unit < 0 || unit >= caps.maxTextureUnits || unit >= kGLDeviceTextureUnits)
    {
        ErrorString("OpenGL Error: Invalid texture unit!");
        return;
    }
    if (unit != m_ActiveUnit)
    {
        m_Api.ActiveTexture(unit);
        m_ActiveUnit = unit;
    }
    Unit& record = m_Units[unit];
    if (record.samplerKey != samplerKey && (caps.shaderCaps & kShaderCapsCompute))
    {
        uint32_t sampler = 0;
        if (samplerKey >= 0 && samplerKey < kGLSamplerKeyCount)
        {
            uint32_t& cached = m_Samplers[samplerKey];
            if (cached == 0)
                cached = m_Api.CreateSampler(target, samplerKey & 3, (samplerKey >> 2) & 3, (samplerKey >> 4) & 3,
                    (samplerKey >> 6) & 3);
            sampler = cached;
        }
        m_Api.BindSampler(unit, sampler);
        record.samplerKey = samplerKey;
    }
    if (unit < m_UnitsInUse && record.name == name)
        return;
    m_UnitsInUse = std::max(m_UnitsInUse, unit + 1);
    m_Api.BindTexture(name, target);
    record.name = name;
    record.target = target;
}
