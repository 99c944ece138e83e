// The built-in textures: their generators, creation order and property bindings.
#include "Runtime/Graphics/BuiltinTextures.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TexturePropertyValue.h"

namespace BuiltinTexturesDetail
{
constexpr int32_t kBuiltinLinear = 0;
constexpr int32_t kBuiltinSRGB = 1;
constexpr int32_t kWrapClamp = 1;
constexpr int32_t kDimensionCount = 7;
constexpr int32_t kBoundPropertyCount = 23;

// The texel writer of one generated texture: (texel bytes, x, y, width, height).
typedef void (*TexelFunction)(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height);

struct State
{
    bool initialized = false;
    Texture2D* white = nullptr;
    Texture2D* black = nullptr;
    Texture2D* red = nullptr;
    Texture2D* normalMap = nullptr;
    Texture2D* attenuation = nullptr;
    Texture2D* halo = nullptr;
    Cubemap* blackCube = nullptr;
    Texture* defaults[kDimensionCount] = {};
    // The default property values: one per dimension and the multisampled 2D one.
    ShaderTextureSlot defaultTexEnvs[kDimensionCount];
    ShaderTextureSlot specialTexEnv;
    // Everything made, for lookups by name.
    Texture* all[32] = {};
    int32_t count = 0;
};
State g_State;
// Belongs to the random rotations alone, so they are the same in every run.
BuiltinRandomState g_Random;

template<class T>
T* Remember(T* texture)
{
    if (texture != nullptr && g_State.count < int32_t(std::size(g_State.all)))
        g_State.all[g_State.count++] = texture;
    return texture;
}

template<class T>
T* CreateTexture(uint32_t hideFlags, const char* name)
{
    Object* object = Object::CreateFromType(&Object::GetTypeStatic(), &T::GetTypeStatic(), 0, kMemBaseObject,
        kCreationModeDefault);
    T* texture = static_cast<T*>(object);
    texture->ResetToDefaults();
    texture->SetHideFlags(hideFlags);
    texture->SetName(name);
    return texture;
}

void SetClamp(Texture& texture)
{
    texture.SetWrapMode(kWrapClamp);
}

// The generator: one image, the fill function once per texel stepping by `step` bytes.
Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, int32_t format, bool mips,
    int32_t colorSpace, TexelFunction fill, int32_t step)
{
    Texture2D* texture = CreateTexture2DObject();
    texture->SetHideFlags(kBuiltinGeneratedHideFlags);
    texture->InitTexture(width, height, format, mips ? uint32_t(Texture2D::kMipmapMask) : 0u);
    texture->SetStoredColorSpace(colorSpace);
    texture->SetName(name);
    texture->GetSettingsForEditing().m_Aniso = 0;
    uint8_t* texel = texture->GetTextureData()->m_Data.data();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x, texel += step)
            fill(texel, x, y, width, height);
    texture->Apply(mips, false);
    return Remember(texture);
}

// A 4 x 4 RGBA32 texture of one colour.
Texture2D* CreateSolid(const char* name, bool mips, int32_t colorSpace, TexelFunction fill)
{
    return CreateBuiltinTexture2D(name, 4, 4, kTexFormatRGBA32, mips, colorSpace, fill, 4);
}

template<uint8_t R, uint8_t G, uint8_t B, uint8_t A>
void SolidTexel(uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    texel[0] = R;
    texel[1] = G;
    texel[2] = B;
    texel[3] = A;
}

uint8_t EncodeSigned(float v)
{
    return uint8_t(std::clamp(v * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void RandomRotationTexel(uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    const float angle = float(g_Random.Next() & 0x7FFFFFu) * 1.1920930e-7f * 6.2831855f;
    const float c = std::cos(angle), s = std::sin(angle);
    texel[0] = EncodeSigned(c);
    texel[1] = EncodeSigned(-s);
    texel[2] = EncodeSigned(s);
    texel[3] = EncodeSigned(c);
}

void RampTexel(uint8_t* texel, int32_t x, int32_t, int32_t, int32_t)
{
    std::memset(texel, x, 4);
}

void HaloTexel(uint8_t* texel, int32_t x, int32_t y, int32_t, int32_t)
{
    const float u = (float(x) - 32.0f + 0.5f) / 32.0f, v = (float(y) - 32.0f + 0.5f) / 32.0f;
    texel[0] = uint8_t(std::floor((1.0f - std::min(u * u + v * v, 1.0f)) * 255.0f + 0.5f));
}

float AttenuationAt(int32_t x, int32_t width)
{
    return x == width - 1 ? 0.0f : LightAttenuationCurve(float(x) / float(width));
}

void Attenuation8(uint8_t* texel, int32_t x, int32_t, int32_t width, int32_t)
{
    texel[0] = uint8_t(std::floor(AttenuationAt(x, width) * 255.0f + 0.5f));
}

void Attenuation16(uint8_t* texel, int32_t x, int32_t, int32_t width, int32_t)
{
    const uint16_t value = uint16_t(std::floor(AttenuationAt(x, width) * 65535.0f + 0.5f));
    std::memcpy(texel, &value, 2);
}

void AttenuationHalf(uint8_t* texel, int32_t x, int32_t, int32_t width, int32_t)
{
    const uint16_t value = FloatToHalf(AttenuationAt(x, width));
    std::memcpy(texel, &value, 2);
}

void AttenuationHalf4(uint8_t* texel, int32_t x, int32_t, int32_t width, int32_t)
{
    const uint16_t value = FloatToHalf(AttenuationAt(x, width));
    for (int32_t i = 0; i < 4; ++i)
        std::memcpy(texel + 2 * i, &value, 2);
}

Texture2D* CreateAttenuationTexture()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    int32_t format = caps != nullptr ? caps->GetAttenuationTextureFormat() : int32_t(kTexFormatAlpha8);
    TexelFunction fill = &Attenuation8;
    int32_t step = 1;
    switch (format)
    {
        case kTexFormatAlpha8:
        case kTexFormatR8: break;
        case kTexFormatR16: fill = &Attenuation16; step = 2; break;
        case kTexFormatRHalf: fill = &AttenuationHalf; step = 2; break;
        case kTexFormatRGBAHalf: fill = &AttenuationHalf4; step = 8; break;
        default:
            WarningStringMsg("TextureFormat %d is not supported as attenuation texture, falling back to Alpha8", format);
            format = kTexFormatAlpha8;
            break;
    }
    Texture2D* texture = CreateBuiltinTexture2D("KelvoAttenuation", 1024, 1, format, false, kBuiltinLinear, fill, step);
    SetClamp(*texture);
    return texture;
}

// The specular lobe: v for texel (x, y) of a 256 x 64 table, sRGB-encoded, before quantising.
float SpecularLobe(int32_t x, int32_t y)
{
    constexpr float kWidth = 256.0f, kHeight = 64.0f;
    const float nh = std::pow(float(x) / (kWidth - 1.0f), 0.25f);
    const float r = float(y) / (kHeight - 0.5f);
    const float l = 10.0f / std::log2((1.0f - r) * 0.968f + 0.03f);
    const float n = 0.25f * l * l;
    float v = std::clamp(std::pow(nh, n) * ((n + 2.0f) / 6.2831855f) / 445.72195f, 0.0f, 1.0f);
    if (v <= 0.0031308f)
        v *= 12.92f;
    else if (v < 1.0f)
        v = 1.055f * std::pow(v, 0.41666667f) - 0.055f;
    if (float(x) >= kWidth - 1.0f && r <= 0.05f)
        v *= r / 0.05f;
    return v;
}

void Lobe8(uint8_t* texel, int32_t x, int32_t y, int32_t, int32_t)
{
    texel[0] = uint8_t(std::floor(SpecularLobe(x, y) * 255.0f + 0.5f));
}

void Lobe16(uint8_t* texel, int32_t x, int32_t y, int32_t, int32_t)
{
    const uint16_t value = uint16_t(std::floor(SpecularLobe(x, y) * 65535.0f + 0.5f));
    std::memcpy(texel, &value, 2);
}

bool CanSample(int32_t textureFormat)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->IsFormatSupported(GetGraphicsFormat(uint32_t(textureFormat), false), kFormatUsageSample);
}

Cubemap* CreateBuiltinCubemap(const char* name, const uint8_t (&rgba)[4])
{
    Cubemap* cube = CreateTexture<Cubemap>(kBuiltinTextureHideFlags, name);
    cube->InitTexture(1, 1, kTexFormatRGBA32, 0, Cubemap::kFaceCount);
    cube->SetStoredColorSpace(kBuiltinSRGB);
    uint8_t* bytes = cube->GetTextureData()->m_Data.data();
    for (int32_t face = 0; face < Cubemap::kFaceCount; ++face)
        std::memcpy(bytes + 4 * face, rgba, 4);
    cube->Apply(false, false);
    SetClamp(*cube);
    return Remember(cube);
}

constexpr uint8_t kDefaultGrey[4] = {0x80, 0x80, 0x80, 0x80};

void FillRepeated(uint8_t* bytes, uint64_t size, const uint8_t (&rgba)[4])
{
    for (uint64_t i = 0; i + 4 <= size; i += 4)
        std::memcpy(bytes + i, rgba, 4);
}

void CreateDimensionDefaults()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr || caps->has3DTextures)
    {
        Texture3D* volume = CreateTexture<Texture3D>(kBuiltinTextureHideFlags, "KelvoDefault3D");
        volume->InitTexture(1, 1, 1, kTexFormatRGBA32, false);
        volume->SetStoredColorSpace(kBuiltinSRGB);
        FillRepeated(volume->GetImageDataForEditing(), volume->GetDataSize(), kDefaultGrey);
        volume->Apply(false, false);
        g_State.defaults[3] = Remember(volume);
    }
    if (Texture2DArray::IsSupported())
    {
        Texture2DArray* array = CreateTexture<Texture2DArray>(kBuiltinTextureHideFlags, "KelvoDefault2DArray");
        if (array->InitTexture(1, 1, 1, kTexFormatRGBA32, false))
        {
            array->SetStoredColorSpace(kBuiltinSRGB);
            FillRepeated(array->GetImageDataForEditing(), array->GetDataSize(), kDefaultGrey);
            array->Apply(false);
            g_State.defaults[5] = Remember(array);
        }
    }
    if (CubemapArray::IsSupported())
    {
        CubemapArray* cubes = CreateTexture<CubemapArray>(kBuiltinTextureHideFlags, "KelvoDefaultCubeArray");
        if (cubes->InitTexture(1, 1, 1, kTexFormatRGBA32, false))
        {
            cubes->SetStoredColorSpace(kBuiltinSRGB);
            FillRepeated(cubes->GetImageDataForEditing(), cubes->GetDataSize(), kDefaultGrey);
            cubes->Apply(false);
            g_State.defaults[6] = Remember(cubes);
        }
    }
    g_State.defaults[4] = CreateBuiltinCubemap("KelvoDefaultCube", kDefaultGrey);
}

// Cell k of the 16 4x4 cells: its coverage grows with k (cell 0 empty, cell 15 full).
void BuildDitherMask(uint8_t (&mask)[256])
{
    constexpr int32_t kPattern[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    for (int32_t i = 0; i < 8; ++i)
        for (int32_t j = 0; j < 16; ++j)
        {
            mask[16 * i + j] = kPattern[j] < i ? 0xFF : 0x00;
            mask[16 * (15 - i) + j] = kPattern[j] >= i ? 0xFF : 0x00;
        }
}

void CreateDitherMaskTextures()
{
    uint8_t mask[256];
    BuildDitherMask(mask);
    Texture2D* flat = CreateTexture<Texture2D>(kBuiltinTextureHideFlags, "KelvoDitherMask2D");
    flat->InitTexture(4, 64, kTexFormatAlpha8, 0);
    flat->GetSettingsForEditing().m_FilterMode = 0;
    flat->GetSettingsForEditing().m_Aniso = 0;
    std::memcpy(flat->GetTextureData()->m_Data.data(), mask, sizeof(mask));
    flat->Apply(false, false);
    Remember(flat);
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps != nullptr && !caps->has3DTextures)
        return;
    Texture3D* volume = CreateTexture<Texture3D>(kBuiltinTextureHideFlags, "KelvoDitherMask3D");
    volume->InitTexture(4, 4, 16, kTexFormatAlpha8, false);
    volume->GetSettingsForEditing().m_FilterMode = 0;
    volume->GetSettingsForEditing().m_Aniso = 0;
    std::memcpy(volume->GetImageDataForEditing(), mask, sizeof(mask));
    volume->Apply(false, false);
    Remember(volume);
}

void CreateNHxRoughness()
{
    const bool wide = CanSample(kTexFormatR16);
    Texture2D* texture = CreateBuiltinTexture2D("KelvoNHxRoughness", 256, 64, wide ? kTexFormatR16 : kTexFormatR8, false,
        kBuiltinLinear, wide ? &Lobe16 : &Lobe8, wide ? 2 : 1);
    SetClamp(*texture);
}

// Property index -> texture name ("" none), as SetBuiltinTextureProperties binds them.
constexpr const char* kBindings[kBoundPropertyCount] = {"KelvoWhite", "KelvoBlack", "KelvoRed", "KelvoGrey",
    "KelvoGrey", "KelvoLinearGrey", "KelvoLinearGrey", "KelvoGrayscaleRamp", "KelvoGrayscaleRamp", "KelvoNormalMap",
    "KelvoBlackCube", "KelvoBlack", "KelvoBlack", "KelvoBlack", "KelvoWhite", "KelvoBlack", "KelvoBlack", "KelvoBlack",
    "KelvoDitherMask3D", "KelvoDitherMask2D", "KelvoRandomRotation", "KelvoNHxRoughness", "KelvoBlackCube"};
}

Texture2D* CreateTexture2DObject()
{
    Object* object = Object::CreateFromType(&Object::GetTypeStatic(), &Texture2D::GetTypeStatic(), 0, kMemBaseObject,
        kCreationModeDefault);
    Texture2D* texture = static_cast<Texture2D*>(object);
    texture->ResetToDefaults();
    return texture;
}

float LightAttenuationCurve(float t)
{
    if (t > 1.0f)
        return 0.0f;
    float value = 1.0f / (1.0f + 25.0f * t);
    if (t >= 0.64f)
        value *= 1.0f - (t - 0.64f) / 0.36f;
    return value;
}

namespace BuiltinTexturesDetail
{
// The shaders' texture lookups fall back on these values.
void InstallDefaultTexEnvs()
{
    for (int32_t dimension = 0; dimension < kDimensionCount; ++dimension)
        SetShaderDefaultTexture(dimension, g_State.defaultTexEnvs[dimension].textureID);
    SetShaderSpecialDefaultTexture(g_State.specialTexEnv.textureID);
}

void CreateDefaultTexEnvs()
{
    static const int32_t s_Name = ShaderPropertyID("default TexEnvs");
    for (int32_t dimension = 0; dimension < kDimensionCount; ++dimension)
    {
        ShaderTextureSlot& value = g_State.defaultTexEnvs[dimension];
        value = ShaderTextureSlot();
        const Texture* texture = g_State.defaults[dimension];
        SetTexturePropertyValue(value, texture != nullptr ? texture->GetTextureID() : TextureID(0), dimension, 0, 0,
            s_Name);
    }
    g_State.specialTexEnv = ShaderTextureSlot();
    SetTexturePropertyValue(g_State.specialTexEnv, g_State.defaultTexEnvs[2].textureID, 2, 0, 1, s_Name);
    InstallDefaultTexEnvs();
}
}

void InitializeBuiltinTextures()
{
    using namespace BuiltinTexturesDetail;
    if (g_State.initialized)
        return;
    g_State.initialized = true;
    // From the generator's start state every time the textures are made (once in a player;
    // again after a release in tests), so the rotations never differ.
    g_Random = BuiltinRandomState();
    constexpr uint8_t kNone[4] = {};
    g_State.normalMap = CreateSolid("KelvoNormalMap", false, kBuiltinLinear, &SolidTexel<0x7F, 0x7F, 0xFF, 0xFF>);
    g_State.white = CreateSolid("KelvoWhite", false, kBuiltinSRGB, &SolidTexel<0xFF, 0xFF, 0xFF, 0xFF>);
    g_State.black = CreateSolid("KelvoBlack", false, kBuiltinSRGB, &SolidTexel<0, 0, 0, 0>);
    CreateBuiltinTexture2D("KelvoRandomRotation", 16, 16, kTexFormatRGBA32, false, kBuiltinLinear,
        &RandomRotationTexel, 4);
    g_State.red = CreateSolid("KelvoRed", true, kBuiltinSRGB, &SolidTexel<0xFF, 0, 0, 0>);
    CreateSolid("KelvoGrey", false, kBuiltinSRGB, &SolidTexel<0x7F, 0x7F, 0x7F, 0x7F>);
    CreateSolid("KelvoLinearGrey", false, kBuiltinLinear, &SolidTexel<0x7F, 0x7F, 0x7F, 0x7F>);
    SetClamp(*CreateBuiltinTexture2D("KelvoGrayscaleRamp", 256, 2, kTexFormatRGBA32, false, kBuiltinLinear,
        &RampTexel, 4));
    g_State.halo = CreateBuiltinTexture2D("KelvoHalo", 64, 64, kTexFormatAlpha8, false, kBuiltinLinear, &HaloTexel, 1);
    SetClamp(*g_State.halo);
    g_State.attenuation = CreateAttenuationTexture();
    g_State.blackCube = CreateBuiltinCubemap("KelvoBlackCube", kNone);
    Texture2D* default2D = CreateBuiltinTexture2D("KelvoDefault2D", 16, 16, kTexFormatRGBA32, false, kBuiltinSRGB,
        &SolidTexel<0x80, 0x80, 0x80, 0x80>, 4);
    g_State.defaults[1] = g_State.defaults[2] = default2D;
    CreateDimensionDefaults();
    CreateDefaultTexEnvs();
    CreateDitherMaskTextures();
    CreateNHxRoughness();
    SetBuiltinTextureProperties();
}

void ReleaseBuiltinTextures()
{
    BuiltinTexturesDetail::g_State = BuiltinTexturesDetail::State();
    BuiltinTexturesDetail::InstallDefaultTexEnvs();
}

const ShaderTextureSlot& GetDefaultTexEnv(int32_t dimension, bool special)
{
    using namespace BuiltinTexturesDetail;
    if (special)
        return g_State.specialTexEnv;
    return g_State.defaultTexEnvs[dimension >= 0 && dimension < kDimensionCount ? dimension : 0];
}

void SetBuiltinTextureProperties()
{
    using namespace BuiltinTexturesDetail;
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    BuiltinShaderParamValues& values = device->GetBuiltinParamValuesForWriting();
    for (int32_t index = 0; index < kBoundPropertyCount; ++index)
    {
        const Texture* texture = FindBuiltinTexture(kBindings[index]);
        values.textures[index][0] = texture != nullptr ? int32_t(texture->GetTextureID()) : 0;
        values.textures[index][1] = texture != nullptr ? texture->GetDimension() : 0;
    }
}

Texture2D* GetWhiteTexture() { return BuiltinTexturesDetail::g_State.white; }
Texture2D* GetBlackTexture() { return BuiltinTexturesDetail::g_State.black; }
Texture2D* GetRedTexture() { return BuiltinTexturesDetail::g_State.red; }
Texture2D* GetNormalMapTexture() { return BuiltinTexturesDetail::g_State.normalMap; }
Texture2D* GetAttenuationTexture() { return BuiltinTexturesDetail::g_State.attenuation; }
Texture2D* GetHaloTexture() { return BuiltinTexturesDetail::g_State.halo; }
Cubemap* GetBlackCubeTexture() { return BuiltinTexturesDetail::g_State.blackCube; }

TextureID GetBlackTextureID()
{
    return GetBlackTexture() != nullptr ? GetBlackTexture()->GetTextureID() : 0;
}

TextureID GetBlackCubeTextureID()
{
    return GetBlackCubeTexture() != nullptr ? GetBlackCubeTexture()->GetTextureID() : 0;
}

Texture* FindBuiltinTexture(const char* name)
{
    using namespace BuiltinTexturesDetail;
    for (int32_t i = 0; i < g_State.count && name != nullptr; ++i)
        if (std::strcmp(g_State.all[i]->GetName(), name) == 0)
            return g_State.all[i];
    return nullptr;
}

TextureID GetDefaultTexture(int32_t dimension)
{
    using namespace BuiltinTexturesDetail;
    if (dimension < 0 || dimension >= kDimensionCount || g_State.defaults[dimension] == nullptr)
        return 0;
    return g_State.defaults[dimension]->GetTextureID();
}
