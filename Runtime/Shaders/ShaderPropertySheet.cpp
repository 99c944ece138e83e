#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TexturePropertyValue.h"

#define XXH_INLINE_ALL
#include <xxhash.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/CoreString.h"

namespace ShaderPropertySheetDetail
{
constexpr size_t kElementBytes[kShaderPropKindCount] = {4, 16, 64, sizeof(ShaderTextureValue), 4};
constexpr size_t kFlatHeaderBytes = 24;
constexpr size_t kFlatTrailerBytes = 8;
constexpr float kScaleOffsetEpsilon = 1e-6f;
constexpr int32_t kLinearColorSpace = 1;

const Vector4f kDefaultScaleOffset(1.0f, 1.0f, 0.0f, 0.0f);
const Vector4f kDefaultTexelSize(1.0f, 1.0f, 1.0f, 1.0f);
// The decode values of usage 0 in gamma space.
const Vector4f kDefaultDecode(1.0f, 1.0f, 0.0f, 0.0f);

const char* const kDimensionNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};

// memcpy that accepts the null data of empty arrays.
void CopyBytes(void* destination, const void* source, size_t count)
{
    if (count != 0)
        std::memcpy(destination, source, count);
}

bool IsLinear()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

const char* DimensionName(int32_t dimension)
{
    return dimension >= 0 && dimension < int32_t(sizeof(kDimensionNames) / sizeof(kDimensionNames[0]))
        ? kDimensionNames[dimension]
        : "Invalid";
}

// Takes a borrowed array's elements into storage of its own before it is written.
template<typename T, size_t Align>
void Own(dynamic_array<T, Align>& array)
{
    if (array.owns_data())
        return;
    dynamic_array<T, Align> copy(array, array.get_memory_label());
    array.swap(copy);
}

// Sets the bound fields of a texture record; a texture the property's declared dimension
// does not accept is logged and bound all the same.
void AssignTexture(ShaderTextureValue& record, TextureID texture, int32_t dimension, int32_t xrUsage, int32_t multisampled,
    int32_t nameID)
{
    SetTexturePropertyValue(record, texture, dimension, xrUsage, multisampled, nameID);
}

Vector4f SnapScaleOffset(const float scale[2], const float offset[2])
{
    Vector4f value(scale[0], scale[1], offset[0], offset[1]);
    if (std::fabs(scale[0] - 1.0f) <= kScaleOffsetEpsilon && std::fabs(scale[1] - 1.0f) <= kScaleOffsetEpsilon)
        value.x = value.y = 1.0f;
    if (std::fabs(offset[0]) <= kScaleOffsetEpsilon && std::fabs(offset[1]) <= kScaleOffsetEpsilon)
        value.z = value.w = 0.0f;
    return value;
}
}

const char* GetTextureDimensionName(int32_t dimension)
{
    return ShaderPropertySheetDetail::DimensionName(dimension);
}

void SetTexturePropertyValue(ShaderTextureSlot& value, TextureID texture, int32_t dimension, int32_t xrUsage,
    int32_t mode, int32_t nameID)
{
    value.textureID = texture;
    value.dimension = dimension;
    if ((texture != 0 || dimension != 0) && value.declaredDimension != 1 && value.declaredDimension != dimension)
    {
        ErrorStringMsg("Error assigning %s texture to %s texture property '%s': Dimensions must match",
            GetTextureDimensionName(dimension), GetTextureDimensionName(value.declaredDimension),
            FastPropertyName::GetName(nameID));
    }
    value.xrUsage = xrUsage;
    value.multisampled = mode == 1 ? 1 : 0;
}

float ShaderGammaToLinear(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}

float ShaderLinearToGamma(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.4166667f) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 0.45454547f);
}

// ---- construction

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : ThreadSharedObject<ShaderPropertySheet>(label)
    , m_Names(label)
    , m_Descriptors(label)
    , m_Values(label)
{
}

ShaderPropertySheet::ShaderPropertySheet(const ShaderPropertySheet& other, MemLabelId label)
    : ShaderPropertySheet(label)
{
    *this = other;
}

ShaderPropertySheet::~ShaderPropertySheet() = default;

ShaderPropertySheet& ShaderPropertySheet::operator=(const ShaderPropertySheet& other)
{
    if (this == &other)
        return *this;
    std::memcpy(m_Begin, other.m_Begin, sizeof(m_Begin));
    m_Names.assign(other.m_Names.begin(), other.m_Names.end());
    m_Descriptors.assign(other.m_Descriptors.begin(), other.m_Descriptors.end());
    m_Values.assign(other.m_Values.begin(), other.m_Values.end());
    m_FullHash = other.m_FullHash;
    m_LayoutHash = other.m_LayoutHash;
    m_FlagByte = other.m_FlagByte;
    return *this;
}

// ---- lookups

bool ShaderPropertySheet::HasProperty(int32_t nameID) const
{
    for (int32_t i = 0; i < GetPropertyCount(); ++i)
    {
        if (m_Names[size_t(i)] == nameID)
            return true;
    }
    return false;
}

float ShaderPropertySheet::GetRawFloat(int32_t index) const
{
    float value;
    std::memcpy(&value, GetValuePointer(index), sizeof(value));
    return value;
}

Vector4f ShaderPropertySheet::GetRawVector(int32_t index) const
{
    Vector4f value;
    std::memcpy(&value, GetValuePointer(index), sizeof(value));
    return value;
}

float ShaderPropertySheet::GetFloat(int32_t index) const
{
    const float value = GetRawFloat(index);
    return IsGamma(index) && ShaderPropertySheetDetail::IsLinear() ? ShaderLinearToGamma(value) : value;
}

Vector4f ShaderPropertySheet::GetVector(int32_t index) const
{
    Vector4f value = GetRawVector(index);
    if (IsGamma(index) && ShaderPropertySheetDetail::IsLinear())
    {
        value.x = ShaderLinearToGamma(value.x);
        value.y = ShaderLinearToGamma(value.y);
        value.z = ShaderLinearToGamma(value.z);
    }
    return value;
}

uint32_t ShaderPropertySheet::GetBuffer(int32_t index) const
{
    uint32_t value;
    std::memcpy(&value, GetValuePointer(index), sizeof(value));
    return value;
}

// ---- adding

void ShaderPropertySheet::MakeWritable()
{
    ShaderPropertySheetDetail::Own(m_Names);
    ShaderPropertySheetDetail::Own(m_Descriptors);
    ShaderPropertySheetDetail::Own(m_Values);
}

int32_t ShaderPropertySheet::AppendValueBytes(int32_t nameID, ShaderPropertyKind kind, int32_t arraySize)
{
    return AppendRawValueBytes(nameID, ShaderPropertySheetDetail::kElementBytes[kind] * size_t(arraySize));
}

int32_t ShaderPropertySheet::AppendRawValueBytes(int32_t nameID, size_t bytes)
{
    const size_t offset = m_Values.size();
    // Offsets have 20 bits: a value past them would be read over other properties' values.
    if (offset + bytes > size_t(kOffsetMask) + 1)
    {
        ErrorStringMsg("Shader property sheet is full: property (%s) is not set.", FastPropertyName::GetName(nameID));
        return -1;
    }
    MakeWritable();
    m_Values.resize_uninitialized(offset + bytes);
    return int32_t(offset);
}

int32_t ShaderPropertySheet::AddProperty(int32_t nameID, ShaderPropertyKind kind, int32_t arraySize)
{
    const int32_t offset = AppendValueBytes(nameID, kind, arraySize);
    if (offset < 0)
        return -1;
    const int32_t index = m_Begin[kind + 1];
    for (int32_t k = kind + 1; k <= kShaderPropKindCount; ++k)
        ++m_Begin[k];
    const uint32_t descriptor = uint32_t(offset) | (uint32_t(arraySize) & kArraySizeMask) << kArraySizeShift;
    m_Names.insert(m_Names.begin() + index, nameID);
    m_Descriptors.insert(m_Descriptors.begin() + index, descriptor);
    return index;
}

int32_t ShaderPropertySheet::GetOrAddProperty(int32_t nameID, ShaderPropertyKind kind, int32_t arraySize, uint32_t flags)
{
    if ((flags & kSetAlwaysAdd) == 0)
    {
        const int32_t index = Find(kind, nameID);
        if (index >= 0)
        {
            MakeWritable();
            return index;
        }
    }
    return AddProperty(nameID, kind, arraySize);
}

void ShaderPropertySheet::WriteValue(int32_t index, const void* bytes, size_t count)
{
    std::memcpy(m_Values.data() + GetValueOffset(index), bytes, count);
}

// ---- setters

void ShaderPropertySheet::SetFloat(int32_t nameID, float value, uint32_t flags)
{
    const int32_t index = GetOrAddProperty(nameID, kShaderPropFloat, 1, flags);
    if (index < 0)
        return;
    if ((flags & kSetGamma) != 0)
        m_Descriptors[size_t(index)] |= kGammaFlag;
    if (IsGamma(index) && ShaderPropertySheetDetail::IsLinear())
        value = ShaderGammaToLinear(value);
    WriteValue(index, &value, sizeof(value));
}

void ShaderPropertySheet::SetVector(int32_t nameID, const Vector4f& value, uint32_t flags)
{
    const int32_t index = GetOrAddProperty(nameID, kShaderPropVector, 1, flags);
    if (index < 0)
        return;
    if ((flags & kSetGamma) != 0)
        m_Descriptors[size_t(index)] |= kGammaFlag;
    Vector4f stored = value;
    if (IsGamma(index) && ShaderPropertySheetDetail::IsLinear())
    {
        stored.x = ShaderGammaToLinear(stored.x);
        stored.y = ShaderGammaToLinear(stored.y);
        stored.z = ShaderGammaToLinear(stored.z);
    }
    WriteValue(index, &stored, sizeof(stored));
}

void ShaderPropertySheet::SetVectorComponent(int32_t nameID, int32_t component, const Vector4f& defaultValue,
    uint32_t flags, float value)
{
    const bool linear = ShaderPropertySheetDetail::IsLinear();
    Vector4f current = defaultValue;
    const int32_t existing = IsEmpty() ? -1 : FindVector(nameID);
    if (existing >= 0)
        current = GetRawVector(existing);
    else if (component != 3 && (flags & kSetGamma) != 0 && linear)
    {
        current.x = ShaderGammaToLinear(current.x);
        current.y = ShaderGammaToLinear(current.y);
        current.z = ShaderGammaToLinear(current.z);
    }
    const int32_t index = GetOrAddProperty(nameID, kShaderPropVector, 1, flags);
    if (index < 0)
        return;
    if ((flags & kSetGamma) != 0)
        m_Descriptors[size_t(index)] |= kGammaFlag;
    if (component != 3 && IsGamma(index) && linear)
        value = ShaderGammaToLinear(value);
    float* components = &current.x;
    components[component & 3] = value;
    WriteValue(index, &current, sizeof(current));
}

void ShaderPropertySheet::SetMatrix(int32_t nameID, const Matrix4x4f& value, uint32_t flags)
{
    const int32_t index = GetOrAddProperty(nameID, kShaderPropMatrix, 1, flags);
    if (index >= 0)
        WriteValue(index, value.m_Data, 64);
}

void ShaderPropertySheet::SetBufferID(int32_t nameID, uint32_t handle, uint32_t flags)
{
    const int32_t index = GetOrAddProperty(nameID, kShaderPropBuffer, 1, flags);
    if (index >= 0)
        WriteValue(index, &handle, sizeof(handle));
}

int32_t ShaderPropertySheet::SetArray(int32_t nameID, ShaderPropertyKind kind, const void* values, int32_t count)
{
    KELVO_ASSERT(kind != kShaderPropTexture);
    if (count <= 0)
        return -1;
    if (count > kMaxArraySize)
    {
        WarningStringMsg("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).",
            FastPropertyName::GetName(nameID), count, kMaxArraySize);
        count = kMaxArraySize;
    }
    const int32_t index = GetOrAddProperty(nameID, kind, count, 0);
    if (index < 0)
        return -1;
    const int32_t existing = GetArraySize(index);
    if (existing < count)
    {
        WarningStringMsg("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.",
            FastPropertyName::GetName(nameID), count, existing);
        count = existing;
    }
    const size_t bytes = ShaderPropertySheetDetail::kElementBytes[kind] * size_t(count);
    uint8_t* destination = m_Values.data() + GetValueOffset(index);
    if (values != nullptr)
        std::memcpy(destination, values, bytes);
    else
        std::memset(destination, 0, bytes);
    return index;
}

// ---- textures

void ShaderPropertySheet::WriteDerivedVector(int32_t textureOffset, int32_t ShaderTextureValue::*field,
    int32_t cachedID, const char* suffix, const Vector4f& value)
{
    int32_t index;
    const int32_t relative = TextureAtOffset(textureOffset).*field;
    if (relative == -1)
    {
        int32_t id = cachedID;
        if (id == -1)
        {
            // The texture's name id sits at the index whose descriptor has this offset.
            int32_t nameID = -1;
            for (int32_t i = m_Begin[kShaderPropTexture]; i < m_Begin[kShaderPropTexture + 1]; ++i)
            {
                if (int32_t(GetValueOffset(i)) == textureOffset)
                    nameID = m_Names[size_t(i)];
            }
            core::string derivedName(FastPropertyName::GetName(nameID), kMemTempAlloc);
            derivedName += suffix;
            id = ShaderPropertyID(derivedName.c_str());
        }
        index = GetOrAddProperty(id, kShaderPropVector, 1, 0);
        if (index < 0)
            return;
        m_Descriptors[size_t(index)] |= kDerivedFlag;
        TextureAtOffset(textureOffset).*field = index - m_Begin[kShaderPropVector];
    }
    else
    {
        index = m_Begin[kShaderPropVector] + relative;
        MakeWritable();
    }
    WriteValue(index, &value, sizeof(value));
}

int32_t ShaderPropertySheet::AddTextureProperty(const TexturePropertyName& name,
    const ShaderTexturePropertyDefinition* definition)
{
    const int32_t index = AddProperty(name.name, kShaderPropTexture, 1);
    if (index < 0)
        return -1;
    const int32_t offset = int32_t(GetValueOffset(index));
    ShaderTextureValue record;
    if (definition != nullptr)
        InitTextureValueFromProperty(record, *definition);
    std::memcpy(m_Values.data() + offset, &record, sizeof(record));
    using namespace ShaderPropertySheetDetail;
    WriteDerivedVector(offset, &ShaderTextureValue::scaleOffsetIndex, name.scaleOffset, "_ST", kDefaultScaleOffset);
    WriteDerivedVector(offset, &ShaderTextureValue::texelSizeIndex, name.texelSize, "_TexelSize", kDefaultTexelSize);
    WriteDerivedVector(offset, &ShaderTextureValue::decodeIndex, name.decode, "_HDR", kDefaultDecode);
    return offset;
}

int32_t ShaderPropertySheet::GetOrAddTextureProperty(const TexturePropertyName& name)
{
    const int32_t index = FindTexture(name.name);
    if (index >= 0)
    {
        MakeWritable();
        return int32_t(GetValueOffset(index));
    }
    return AddTextureProperty(name);
}

void ShaderPropertySheet::BindTextureObject(const TexturePropertyName& name, const ShaderSheetTexture* texture,
    bool alternate, TextureID explicitID)
{
    using namespace ShaderPropertySheetDetail;
    const int32_t offset = GetOrAddTextureProperty(name);
    if (offset < 0)
        return;
    Vector4f texelSize = kDefaultTexelSize;
    Vector4f decode = kDefaultDecode;
    if (texture == nullptr || texture->BindsAsNone())
    {
        ShaderTextureValue& record = TextureAtOffset(offset);
        record.textureID = 0;
        record.dimension = 0;
        record.xrUsage = 0;
        record.multisampled = 0;
    }
    else
    {
        const TextureID id = alternate ? texture->GetAlternateTextureID()
                                       : (explicitID != 0 ? explicitID : texture->GetTextureID());
        AssignTexture(TextureAtOffset(offset), id, texture->GetDimension(), texture->GetXRUsage(),
            texture->IsMultisampled() ? 1 : 0, name.name);
        const int32_t width = alternate ? texture->GetDataWidth() : texture->GetGPUWidth();
        const int32_t height = alternate ? texture->GetDataHeight() : texture->GetGPUHeight();
        texelSize = Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(width), float(height));
        decode = texture->GetDecodeValues(IsLinear());
    }
    WriteDerivedVector(offset, &ShaderTextureValue::texelSizeIndex, name.texelSize, "_TexelSize", texelSize);
    WriteDerivedVector(offset, &ShaderTextureValue::decodeIndex, name.decode, "_HDR", decode);
}

void ShaderPropertySheet::SetTexture(const TexturePropertyName& name, const ShaderSheetTexture* texture, TextureID explicitID)
{
    BindTextureObject(name, texture, false, explicitID);
}

void ShaderPropertySheet::SetTextureAlternate(const TexturePropertyName& name, const ShaderSheetTexture* texture)
{
    BindTextureObject(name, texture, true, 0);
}

int32_t ShaderPropertySheet::FindOrAddBareTexture(int32_t nameID)
{
    int32_t index = FindTexture(nameID);
    if (index >= 0)
    {
        MakeWritable();
        return index;
    }
    index = AddProperty(nameID, kShaderPropTexture, 1);
    if (index >= 0)
    {
        const ShaderTextureValue record;
        WriteValue(index, &record, sizeof(record));
    }
    return index;
}

void ShaderPropertySheet::SetTextureByID(int32_t nameID, TextureID texture, int32_t dimension, int32_t xrUsage)
{
    const int32_t index = FindOrAddBareTexture(nameID);
    if (index < 0)
        return;
    ShaderTextureValue& record = TextureAtOffset(int32_t(GetValueOffset(index)));
    record.textureID = texture;
    record.dimension = dimension;
    record.xrUsage = xrUsage;
    record.multisampled = 0;
}

void ShaderPropertySheet::SetTextureForScript(int32_t nameID, const ShaderSheetTexture* texture)
{
    if (FindOrAddBareTexture(nameID) < 0)
        return;
    BindTextureObject(TexturePropertyName(nameID), texture, false, 0);
}

void ShaderPropertySheet::SetTextureRecord(const TexturePropertyName& name, const ShaderTextureValue& record)
{
    const int32_t offset = GetOrAddTextureProperty(name);
    if (offset >= 0)
        std::memcpy(m_Values.data() + offset, &record, sizeof(record));
}

void ShaderPropertySheet::SetTextureValue(const TexturePropertyName& name, const ShaderTextureBindingValue* value)
{
    using namespace ShaderPropertySheetDetail;
    const int32_t offset = GetOrAddTextureProperty(name);
    if (offset < 0)
        return;
    const bool none = value == nullptr || value->textureID == 0;
    if (none)
        AssignTexture(TextureAtOffset(offset), 0, 0, 0, 0, name.name);
    else
        AssignTexture(TextureAtOffset(offset), value->textureID, value->dimension, value->xrUsage, value->multisampled,
            name.name);
    WriteDerivedVector(offset, &ShaderTextureValue::texelSizeIndex, name.texelSize, "_TexelSize",
        none ? kDefaultTexelSize : value->texelSize);
    WriteDerivedVector(offset, &ShaderTextureValue::decodeIndex, name.decode, "_HDR",
        none ? kDefaultDecode : value->decodeValues);
}

void ShaderPropertySheet::SetTextureRaw(const TexturePropertyName& name, int32_t width, int32_t height, TextureID texture,
    float texelX, float texelY)
{
    using namespace ShaderPropertySheetDetail;
    const int32_t offset = GetOrAddTextureProperty(name);
    if (offset < 0)
        return;
    Vector4f texelSize = kDefaultTexelSize;
    if (texture == 0)
        AssignTexture(TextureAtOffset(offset), 0, 0, 0, 0, name.name);
    else
    {
        AssignTexture(TextureAtOffset(offset), texture, 2, 0, 0, name.name);
        texelSize = Vector4f(texelX, texelY, float(width), float(height));
    }
    WriteDerivedVector(offset, &ShaderTextureValue::texelSizeIndex, name.texelSize, "_TexelSize", texelSize);
    WriteDerivedVector(offset, &ShaderTextureValue::decodeIndex, name.decode, "_HDR", kDefaultDecode);
}

void ShaderPropertySheet::SetTextureWithScaleOffset(const TexturePropertyName& name, const ShaderSheetTexture* texture,
    const float scale[2], const float offset[2])
{
    SetTexture(name, texture);
    SetTextureScaleOffset(name, scale, offset);
}

void ShaderPropertySheet::SetTextureScaleOffset(const TexturePropertyName& name, const float scale[2], const float offset[2])
{
    const int32_t textureOffset = GetOrAddTextureProperty(name);
    if (textureOffset < 0)
        return;
    WriteDerivedVector(textureOffset, &ShaderTextureValue::scaleOffsetIndex, name.scaleOffset, "_ST",
        ShaderPropertySheetDetail::SnapScaleOffset(scale, offset));
}

void ShaderPropertySheet::SetTextureScaleOffsetComponent(const TexturePropertyName& name, int32_t component, float value)
{
    const int32_t textureOffset = GetOrAddTextureProperty(name);
    if (textureOffset < 0)
        return;
    const int32_t relative = TextureAtOffset(textureOffset).scaleOffsetIndex;
    Vector4f current = relative == -1 ? ShaderPropertySheetDetail::kDefaultScaleOffset
                                      : GetRawVector(m_Begin[kShaderPropVector] + relative);
    (&current.x)[component & 3] = value;
    const float scale[2] = {current.x, current.y};
    const float offset[2] = {current.z, current.w};
    SetTextureScaleOffset(name, scale, offset);
}

void ShaderPropertySheet::CopyTextureProperty(int32_t nameID, const ShaderPropertySheet& source)
{
    const int32_t sourceIndex = source.FindTexture(nameID);
    if (sourceIndex < 0)
        return;
    const ShaderTextureValue sourceRecord = source.GetTexture(sourceIndex);
    const int32_t offset = GetOrAddTextureProperty(TexturePropertyName(nameID));
    if (offset < 0)
        return;
    ShaderTextureValue& record = TextureAtOffset(offset);
    static_cast<ShaderTextureSlot&>(record) = sourceRecord;
    record.scaleOffsetIndex = record.texelSizeIndex = record.decodeIndex = -1;
    for (int32_t relative : {sourceRecord.scaleOffsetIndex, sourceRecord.texelSizeIndex, sourceRecord.decodeIndex})
    {
        if (relative == -1)
            continue;
        const int32_t vectorIndex = source.m_Begin[kShaderPropVector] + relative;
        const int32_t vectorName = source.GetNameID(vectorIndex);
        SetVector(vectorName, source.GetRawVector(vectorIndex), 0);
        const int32_t copy = FindVector(vectorName);
        if (copy >= 0)
            m_Descriptors[size_t(copy)] |= source.GetDescriptor(vectorIndex) & (kGammaFlag | kDerivedFlag);
    }
}

void ShaderPropertySheet::ClearTextureID(TextureID texture)
{
    for (int32_t i = m_Begin[kShaderPropTexture]; i < m_Begin[kShaderPropTexture + 1]; ++i)
    {
        if (GetTexture(i).textureID != texture)
            continue;
        MakeWritable();
        TextureAtOffset(int32_t(GetValueOffset(i))).textureID = 0;
    }
}

// ---- whole sheet

void ShaderPropertySheet::Clear(bool keepMemory)
{
    std::memset(m_Begin, 0, sizeof(m_Begin));
    m_FullHash = m_LayoutHash = 0;
    // Borrowed storage is only let go.
    if (keepMemory && m_Names.owns_data())
        m_Names.clear();
    else
        m_Names.clear_dealloc();
    if (keepMemory && m_Descriptors.owns_data())
        m_Descriptors.clear();
    else
        m_Descriptors.clear_dealloc();
    if (keepMemory && m_Values.owns_data())
        m_Values.clear();
    else
        m_Values.clear_dealloc();
}

void ShaderPropertySheet::Reserve(int32_t propertyCount)
{
    MakeWritable();
    m_Names.reserve(size_t(propertyCount), true);
    m_Descriptors.reserve(size_t(propertyCount), true);
}

void ShaderPropertySheet::ReserveValueBytes(size_t bytes)
{
    MakeWritable();
    m_Values.reserve(bytes, true);
}

uint32_t ShaderPropertySheet::ComputeHash()
{
    if (IsEmpty())
    {
        m_FullHash = m_LayoutHash = 0;
        return 0;
    }
    const size_t count = size_t(GetPropertyCount());
    uint32_t hash = XXH32(m_Names.data(), 4 * count, kHashSeed);
    hash = XXH32(m_Descriptors.data(), 4 * count, hash);
    m_LayoutHash = hash;
    m_FullHash = XXH32(m_Values.data(), m_Values.size(), hash);
    return m_FullHash;
}

// ---- flat form

size_t ShaderPropertySheet::GetFlatSize() const
{
    using namespace ShaderPropertySheetDetail;
    return m_Values.size() + 8 * size_t(GetPropertyCount()) + kFlatHeaderBytes + kFlatTrailerBytes;
}

void ShaderPropertySheet::WriteFlat(uint8_t* destination) const
{
    using namespace ShaderPropertySheetDetail;
    const size_t count = size_t(GetPropertyCount());
    uint8_t* p = destination;
    std::memcpy(p, m_Begin, kFlatHeaderBytes);
    p += kFlatHeaderBytes;
    CopyBytes(p, m_Names.data(), 4 * count);
    p += 4 * count;
    CopyBytes(p, m_Descriptors.data(), 4 * count);
    p += 4 * count;
    CopyBytes(p, m_Values.data(), m_Values.size());
    p += m_Values.size();
    std::memcpy(p, &m_FullHash, 4);
    std::memcpy(p + 4, &m_LayoutHash, 4);
}

bool ShaderPropertySheet::ReadFlat(const uint8_t* source, size_t size)
{
    using namespace ShaderPropertySheetDetail;
    Clear(false);
    if (size < kFlatHeaderBytes + kFlatTrailerBytes)
        return false;
    int32_t begin[kShaderPropKindCount + 1];
    std::memcpy(begin, source, sizeof(begin));
    if (begin[0] != 0)
        return false;
    for (int32_t k = 0; k < kShaderPropKindCount; ++k)
    {
        if (begin[k + 1] < begin[k])
            return false;
    }
    const size_t count = size_t(begin[kShaderPropKindCount]);
    if (kFlatHeaderBytes + kFlatTrailerBytes + 8 * count > size)
        return false;
    const size_t valueBytes = size - kFlatHeaderBytes - kFlatTrailerBytes - 8 * count;
    uint8_t* p = const_cast<uint8_t*>(source) + kFlatHeaderBytes;
    int32_t* names = reinterpret_cast<int32_t*>(p);
    uint32_t* descriptors = reinterpret_cast<uint32_t*>(p + 4 * count);
    uint8_t* values = p + 8 * count;
    // Every value must lie inside the value bytes.
    int32_t kind = 0;
    for (size_t i = 0; i < count; ++i)
    {
        while (int32_t(i) >= begin[kind + 1])
            ++kind;
        uint32_t descriptor;
        std::memcpy(&descriptor, descriptors + i, 4);
        const size_t end = size_t(descriptor & kOffsetMask) +
            kElementBytes[kind] * size_t((descriptor >> kArraySizeShift) & kArraySizeMask);
        if (end > valueBytes)
            return false;
    }
    std::memcpy(m_Begin, begin, sizeof(begin));
    m_Names.assign_external(names, count);
    m_Descriptors.assign_external(descriptors, count);
    m_Values.assign_external(values, valueBytes);
    std::memcpy(&m_FullHash, values + valueBytes, 4);
    std::memcpy(&m_LayoutHash, values + valueBytes + 4, 4);
    return true;
}

// ---- pending properties

int32_t DynamicPropertySheet::AddPendingProperty(int32_t nameID, ShaderPropertyKind kind, int32_t arraySize)
{
    KELVO_ASSERT(kind <= kShaderPropMatrix);
    const int32_t offset = AppendValueBytes(nameID, kind, arraySize);
    if (offset >= 0)
        m_Pending.push_back(PendingEntry{kind, nameID,
            uint32_t(offset) | (uint32_t(arraySize) & kArraySizeMask) << kArraySizeShift});
    return offset;
}

DynamicPropertySheet::PropertySlot DynamicPropertySheet::FindOrAddProperty(int32_t nameID, ShaderPropertyKind kind,
    uint32_t byteSize, uint32_t flags)
{
    if ((flags & kSetAlwaysAdd) == 0)
    {
        const int32_t index = Find(kind, nameID);
        if (index >= 0)
        {
            MakeWritable();
            if ((flags & kSetGamma) != 0)
                m_Descriptors[size_t(index)] |= kGammaFlag;
            return PropertySlot{int32_t(GetValueOffset(index)), index};
        }
        const int32_t pending = FindPending(nameID, kind);
        if (pending >= 0)
            return PropertySlot{int32_t(m_Pending[size_t(pending)].descriptor & kOffsetMask), -1};
    }
    const int32_t offset = AppendRawValueBytes(nameID, byteSize);
    if (offset < 0)
        return PropertySlot{-1, -1};
    const uint32_t gamma = (flags & kSetGamma) != 0 ? kGammaFlag : 0;
    m_Pending.push_back(PendingEntry{kind, nameID, gamma | uint32_t(offset) | 1u << kArraySizeShift});
    return PropertySlot{offset, -1};
}

void DynamicPropertySheet::SetVector(int32_t nameID, const Vector4f& value, uint32_t flags)
{
    const PropertySlot slot = FindOrAddProperty(nameID, kShaderPropVector, sizeof(Vector4f), flags);
    if (slot.offset < 0)
        return;
    const bool colour = (flags & kSetGamma) != 0 || (slot.tableIndex >= 0 && IsGamma(slot.tableIndex));
    Vector4f stored = value;
    if (colour && ShaderPropertySheetDetail::IsLinear())
    {
        stored.x = ShaderGammaToLinear(stored.x);
        stored.y = ShaderGammaToLinear(stored.y);
        stored.z = ShaderGammaToLinear(stored.z);
    }
    std::memcpy(m_Values.data() + slot.offset, &stored, sizeof(stored));
}

int32_t DynamicPropertySheet::FindPending(int32_t nameID, ShaderPropertyKind kind) const
{
    for (size_t i = 0; i < m_Pending.size(); ++i)
    {
        if (m_Pending[i].nameID == nameID && m_Pending[i].kind == kind)
            return int32_t(i);
    }
    return -1;
}

void DynamicPropertySheet::MergePending()
{
    if (m_Pending.empty())
        return;
    MakeWritable();
    int32_t pending[kShaderPropKindCount] = {};
    for (const PendingEntry& entry : m_Pending)
        ++pending[entry.kind];
    const size_t oldCount = size_t(GetPropertyCount());
    const size_t newCount = oldCount + m_Pending.size();
    m_Names.resize_uninitialized(newCount);
    m_Descriptors.resize_uninitialized(newCount);
    // The new start of each kind: the pending entries of all earlier kinds push it back.
    int32_t shift[kShaderPropKindCount];
    int32_t before = 0;
    for (int32_t k = 0; k < kShaderPropKindCount; ++k)
    {
        shift[k] = before;
        before += pending[k];
    }
    // Last kind first, each range from its end, so nothing is overwritten before it moves.
    for (int32_t k = kShaderPropKindCount - 1; k >= 0; --k)
    {
        if (shift[k] == 0)
            continue;
        for (int32_t i = m_Begin[k + 1] - 1; i >= m_Begin[k]; --i)
        {
            m_Names[size_t(i + shift[k])] = m_Names[size_t(i)];
            m_Descriptors[size_t(i + shift[k])] = m_Descriptors[size_t(i)];
        }
    }
    int32_t next[kShaderPropKindCount];
    for (int32_t k = 0; k < kShaderPropKindCount; ++k)
        next[k] = m_Begin[k + 1] + shift[k];
    int32_t added = 0;
    for (int32_t k = 0; k < kShaderPropKindCount; ++k)
    {
        added += pending[k];
        m_Begin[k + 1] += added;
    }
    for (const PendingEntry& entry : m_Pending)
    {
        const int32_t at = next[entry.kind]++;
        m_Names[size_t(at)] = entry.nameID;
        m_Descriptors[size_t(at)] = entry.descriptor;
    }
    m_Pending.clear();
}

// ---- reference counting

namespace MaterialPropertyBlockScripting
{
ShaderPropertySheet* Create()
{
    ShaderPropertySheet* sheet = KELVO_NEW(ShaderPropertySheet, kMemRenderer)(kMemRenderer);
    sheet->SetFlagByte(1);
    return sheet;
}

void Destroy(ShaderPropertySheet* sheet)
{
    Release(sheet);
}
}

void Release(ShaderPropertySheet* sheet)
{
    if (sheet != nullptr)
        sheet->Release();
}

// ---- lookups

namespace ShaderPropertySheetDetail
{
constexpr int32_t kDimensionCount = 7;
ShaderTextureSlot s_DefaultTextures[kDimensionCount];
ShaderTextureSlot s_SpecialDefaultTexture;

alignas(16) const float kZeroValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
alignas(16) const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

static_assert(sizeof(BuiltinShaderParamValues::textures[0]) == sizeof(ShaderTextureSlot));

uint32_t Flag(int32_t nameID)
{
    return nameID == -1 ? 0 : uint32_t(nameID) & kBuiltinFlagMask;
}

int32_t BuiltinIndex(int32_t nameID)
{
    return int32_t(uint32_t(nameID) & ~kBuiltinFlagMask);
}

ShaderPropertyLookup Result(const void* value, int32_t index, int32_t count, ShaderPropertySource source)
{
    ShaderPropertyLookup result;
    result.value = value;
    result.index = index;
    result.count = count;
    result.source = source;
    return result;
}

const ShaderTextureSlot* BuiltinTexture(const BuiltinShaderParamValues* builtins, int32_t index)
{
    if (builtins == nullptr || index < 0 || index >= BuiltinShaderParamValues::kTextureCount)
        return nullptr;
    return reinterpret_cast<const ShaderTextureSlot*>(builtins->textures[index]);
}

bool Suits(const ShaderTextureSlot& slot, int32_t dimension)
{
    return slot.textureID != 0 && (dimension == 1 || slot.dimension == dimension);
}

// A built-in id's slot of the device: the table of its flag, with the built-in's array length.
ShaderPropertyLookup FromBuiltins(int32_t nameID, const BuiltinShaderParamValues* builtins, const void* defaultValue)
{
    const int32_t index = BuiltinIndex(nameID);
    if (builtins != nullptr)
    {
        switch (Flag(nameID))
        {
            case kBuiltinVectorFlag:
                if (index < BuiltinShaderParamValues::kVectorCount)
                    return Result(&builtins->vectors[index], index,
                        std::min<int32_t>(GetBuiltinVectorArrayLength(index), BuiltinShaderParamValues::kVectorCount - index),
                        kShaderPropertySourceBuiltin);
                break;
            case kBuiltinMatrixFlag:
                if (index < BuiltinShaderParamValues::kMatrixCount)
                    return Result(&builtins->matrices[index], index,
                        std::min<int32_t>(GetBuiltinMatrixArrayLength(index), BuiltinShaderParamValues::kMatrixCount - index),
                        kShaderPropertySourceBuiltin);
                break;
            default:
                if (const ShaderTextureSlot* slot = BuiltinTexture(builtins, index))
                    return Result(slot, index, 1, kShaderPropertySourceBuiltin);
                break;
        }
    }
    return Result(defaultValue, -1, 1, kShaderPropertySourceDefault);
}

ShaderPropertyLookup FromSheets(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
    ShaderPropertyKind kind, int32_t nameID, const BuiltinShaderParamValues* builtins, const void* defaultValue)
{
    if (nameID == -1)
        return Result(defaultValue, -1, 1, kShaderPropertySourceDefault);
    if (Flag(nameID) != 0)
        return FromBuiltins(nameID, builtins, defaultValue);
    const ShaderPropertySheet* sheets[2] = {local, global};
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        const int32_t index = sheets[s]->Find(kind, nameID);
        if (index >= 0)
            return Result(sheets[s]->GetValuePointer(index), index, sheets[s]->GetArraySize(index), ShaderPropertySource(s));
    }
    return Result(defaultValue, -1, 1, kShaderPropertySourceDefault);
}
}

void SetShaderDefaultTexture(int32_t dimension, TextureID texture)
{
    using namespace ShaderPropertySheetDetail;
    if (dimension < 0 || dimension >= kDimensionCount)
        return;
    s_DefaultTextures[dimension].textureID = texture;
    s_DefaultTextures[dimension].dimension = dimension;
}

void SetShaderSpecialDefaultTexture(TextureID texture)
{
    ShaderPropertySheetDetail::s_SpecialDefaultTexture.textureID = texture;
    ShaderPropertySheetDetail::s_SpecialDefaultTexture.dimension = 2;
}

const ShaderTextureSlot& GetShaderDefaultTexture(int32_t dimension)
{
    using namespace ShaderPropertySheetDetail;
    return s_DefaultTextures[dimension >= 0 && dimension < kDimensionCount ? dimension : 0];
}

ShaderPropertyLookup LookupFloat(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t nameID,
    const BuiltinShaderParamValues* builtins)
{
    using namespace ShaderPropertySheetDetail;
    return FromSheets(local, global, kShaderPropFloat, nameID, builtins, kZeroValue);
}

ShaderPropertyLookup LookupVector(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t nameID,
    const BuiltinShaderParamValues* builtins)
{
    using namespace ShaderPropertySheetDetail;
    return FromSheets(local, global, kShaderPropVector, nameID, builtins, kZeroValue);
}

ShaderPropertyLookup LookupMatrix(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t nameID,
    const BuiltinShaderParamValues* builtins)
{
    using namespace ShaderPropertySheetDetail;
    return FromSheets(local, global, kShaderPropMatrix, nameID, builtins, kIdentity);
}

ShaderPropertyLookup LookupTexture(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t nameID,
    int32_t dimension, ShaderDefaultTextureKind defaultKind, const BuiltinShaderParamValues* builtins)
{
    using namespace ShaderPropertySheetDetail;
    const ShaderTextureSlot& fallback =
        defaultKind == kShaderDefaultTextureSpecial ? s_SpecialDefaultTexture : GetShaderDefaultTexture(dimension);
    const ShaderPropertyLookup missing = Result(&fallback, -1, 1, kShaderPropertySourceDefault);
    if (nameID == -1)
        return missing;
    if (Flag(nameID) != 0)
    {
        const ShaderTextureSlot* slot = BuiltinTexture(builtins, BuiltinIndex(nameID));
        if (slot != nullptr && Suits(*slot, dimension))
            return Result(slot, BuiltinIndex(nameID), 1, kShaderPropertySourceBuiltin);
    }
    const ShaderPropertySheet* sheets[2] = {local, global};
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        const int32_t index = sheets[s]->FindTexture(nameID);
        if (index < 0)
            continue;
        const ShaderTextureValue& value = sheets[s]->GetTexture(index);
        if (Suits(value, dimension))
            return Result(&value, int32_t(sheets[s]->GetValueOffset(index)), 1, ShaderPropertySource(s));
        if (Flag(value.fallbackNameID) != 0)
        {
            const ShaderTextureSlot* slot = BuiltinTexture(builtins, BuiltinIndex(value.fallbackNameID));
            if (slot != nullptr && Suits(*slot, dimension))
                return Result(slot, BuiltinIndex(value.fallbackNameID), 1, kShaderPropertySourceBuiltin);
        }
    }
    return missing;
}

const ShaderTextureSlot* LookupTextureInSheet(const ShaderPropertySheet& sheet, int32_t nameID, int32_t dimension,
    const BuiltinShaderParamValues* builtins)
{
    using namespace ShaderPropertySheetDetail;
    const int32_t index = sheet.FindTexture(nameID);
    if (index < 0)
        return nullptr;
    const ShaderTextureValue& value = sheet.GetTexture(index);
    if (Suits(value, dimension))
        return &value;
    if (Flag(value.fallbackNameID) != 0)
    {
        const ShaderTextureSlot* slot = BuiltinTexture(builtins, BuiltinIndex(value.fallbackNameID));
        return slot != nullptr && Suits(*slot, dimension) ? slot : nullptr;
    }
    return &value;
}

ShaderPropertyLookup LookupBuffer(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t nameID)
{
    using namespace ShaderPropertySheetDetail;
    const ShaderPropertySheet* sheets[2] = {local, global};
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        const int32_t index = sheets[s]->FindBuffer(nameID);
        if (index >= 0 && sheets[s]->GetBuffer(index) != 0)
            return Result(sheets[s]->GetValuePointer(index), index, 1, ShaderPropertySource(s));
    }
    return Result(kZeroValue, -1, 1, kShaderPropertySourceDefault);
}

void InitTextureValueFromProperty(ShaderTextureValue& value, const ShaderTexturePropertyDefinition& property)
{
    value.textureID = 0;
    value.declaredDimension = property.dimension;
    value.multisampled = 0;
    value.fallbackNameID = ShaderPropertyID(property.defaultName);
}

TextureBinding MakeTextureBinding(const ShaderTextureSlot& value, int32_t unit, int32_t sampler, bool samplerMultisampled)
{
    TextureBinding binding;
    binding.unit = unit;
    binding.sampler = sampler;
    const bool textureMultisampled = value.multisampled != 0;
    if (textureMultisampled != samplerMultisampled)
    {
        if (textureMultisampled)
            ErrorStringMsg("A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid "
                           "undefined behavior. Please use Texture2DMS in the shader.");
        else
            ErrorStringMsg("A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid "
                           "undefined behavior. Please enable the bindMS flag on the texture.");
        binding.multisampled = value.multisampled;
        binding.texture = GetShaderDefaultTexture(value.dimension).textureID;
        return binding;
    }
    binding.multisampled = samplerMultisampled ? 1 : 0;
    binding.texture = value.textureID != 0 ? value.textureID : GetShaderDefaultTexture(value.dimension).textureID;
    return binding;
}
