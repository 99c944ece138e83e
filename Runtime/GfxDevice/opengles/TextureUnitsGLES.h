#pragma once
// TextureUnitsGLES: the device's texture-unit records and its cache of GL sampler objects.
// A unit record is {bound texture name, sampler key, target}; the number of units in use is
// the highest unit bound so far plus one. A sampler key packs the filter mode (bits 0-1) and
// the wrap modes U, V and W (bits 2-3, 4-5, 6-7); keys from 512 up, and -1, use no sampler
// object. Sampler objects are made once per key and live as long as the device.
//
// Device thread only.

#include <cstdint>

class ApiLayerGLES;

constexpr int32_t kGLDeviceTextureUnits = 64;
constexpr int32_t kGLSamplerKeyCount = 512;

// The device's per-texture record (its surface operations come with the render surfaces).
struct TextureRecordGLES
{
    uint32_t name = 0; // 0 until created
    uint64_t writtenAt = 0;
    uint32_t target = 0x0DE1; // GL_TEXTURE_2D
    uint32_t format = 8;
    int32_t width = 1, height = 1, depth = 1;
    int32_t mipCount = 1;
    uint32_t internalFormat = 0;
    uint32_t linearView = 0;
    int32_t samplerKey = 0; // point filtering, repeat wrap
};
class GfxDevice;
// The id's record in the texture-id table, made and registered (through `device`, else the real
// device) when there is none; null for an id outside the table (logged by the table) or
// without a device.
TextureRecordGLES* GetOrCreateTextureRecord(uint32_t textureID, GfxDevice* device = nullptr);
// The id's record or null.
TextureRecordGLES* GetTextureRecord(uint32_t textureID);
// Unregisters and frees the id's record.
void DestroyTextureRecord(uint32_t textureID, GfxDevice* device = nullptr);

class TextureUnitsGLES
{
public:
    explicit TextureUnitsGLES(ApiLayerGLES& api) : m_Api(api) { Reset(); }
    ~TextureUnitsGLES();

    // A unit at or above the capabilities' maxTextureUnits logs "OpenGL Error: Invalid texture
    // unit!" and binds nothing. A unit in use that already holds the name makes no call
    // whatever the target.
    void SetTexture(uint32_t name, uint32_t target, int32_t unit, int32_t samplerKey);
    // Every unit that holds the name forgets it.
    void ForgetTexture(uint32_t name);
    // Records to {-1, -1, 0}, no unit in use, no active unit.
    void Reset();
    int32_t GetUnitsInUse() const { return m_UnitsInUse; }
    uint32_t GetSampler(int32_t key) const { return key >= 0 && key < kGLSamplerKeyCount ? m_Samplers[key] : 0; }

private:
    struct Unit
    {
        uint32_t name;
        int32_t samplerKey;
        uint32_t target;
    };
    ApiLayerGLES& m_Api;
    Unit m_Units[kGLDeviceTextureUnits];
    int32_t m_UnitsInUse = 0;
    int32_t m_ActiveUnit = -1;
    uint32_t m_Samplers[kGLSamplerKeyCount] = {};
};
