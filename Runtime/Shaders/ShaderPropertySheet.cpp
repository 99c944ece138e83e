#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/DebugAssert.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/Word.h"

namespace ShaderPropertySheetDetail
{
constexpr size_t kElementBytes[kShaderPropKindCount] = {4, 16, 64, sizeof(ShaderTextureValue), 4};

// memcpy that accepts the null data of empty arrays.
void CopyBytes(void* destination, const void* source, size_t count)
{
    if (count != 0)
        std::memcpy(destination, source, count);
}

// The zero value a missing property reads: room for one matrix or texture.
alignas(16) const uint8_t kDefaultValue[64] = {};
const ShaderTextureValue kDefaultTexture{};
}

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
    CopyFrom(other);
}

ShaderPropertySheet::~ShaderPropertySheet() = default;

int32_t ShaderPropertySheet::GetSectionEnd(ShaderPropertyKind kind) const
{
    return kind == kShaderPropBuffer ? GetPropertyCount() : m_SectionEnds[kind];
}

int32_t ShaderPropertySheet::Find(ShaderPropertyKind kind, int32_t nameID) const
{
    const int32_t end = GetSectionEnd(kind);
    for (int32_t i = GetSectionBegin(kind); i < end; ++i)
    {
        if (m_Names[size_t(i)] == nameID)
            return i;
    }
    return -1;
}

Vector4f ShaderPropertySheet::GetVector(int32_t index) const
{
    Vector4f value;
    std::memcpy(&value, GetValuePointer(index), sizeof(value));
    return value;
}

void* ShaderPropertySheet::Prepare(ShaderPropertyKind kind, int32_t nameID, int32_t count, size_t bytes, uint32_t flags)
{
    const uint32_t arrayBits = uint32_t(count) << kArraySizeShift;
    int32_t index = Find(kind, nameID);
    if (index >= 0 && GetArraySize(index) >= count)
    {
        // The value keeps its place; only the array size may shrink.
        uint32_t& descriptor = m_Descriptors[size_t(index)];
        descriptor = (descriptor & (kOffsetMask | kTextureOwnedFlag)) | arrayBits | flags;
        return m_Values.data() + (descriptor & kOffsetMask);
    }
    // New values go at the end of the buffer, 16-byte aligned for vectors and matrices.
    const size_t offset = (m_Values.size() + 15) & ~size_t(15);
    if (offset + bytes > kOffsetMask + 1)
    {
        ErrorStringMsg("Shader property sheet is full: property (%s) is not set.", FastPropertyName::GetName(nameID));
        return nullptr;
    }
    m_Values.resize_initialized(offset + bytes, uint8_t(0));
    const uint32_t descriptor = uint32_t(offset) | arrayBits | flags;
    if (index >= 0)
    {
        m_Descriptors[size_t(index)] = descriptor | (m_Descriptors[size_t(index)] & kTextureOwnedFlag);
    }
    else
    {
        index = GetSectionEnd(kind);
        m_Names.insert(m_Names.begin() + index, nameID);
        m_Descriptors.insert(m_Descriptors.begin() + index, descriptor);
        for (int32_t k = kind; k < kShaderPropKindCount - 1; ++k)
            ++m_SectionEnds[k];
    }
    return m_Values.data() + offset;
}

void ShaderPropertySheet::SetFloat(int32_t nameID, float value)
{
    if (void* destination = Prepare(kShaderPropFloat, nameID, 1, sizeof(float)))
        std::memcpy(destination, &value, sizeof(float));
}

void ShaderPropertySheet::SetVector(int32_t nameID, const Vector4f& value)
{
    if (void* destination = Prepare(kShaderPropVector, nameID, 1, sizeof(Vector4f)))
        std::memcpy(destination, &value, sizeof(Vector4f));
}

void ShaderPropertySheet::SetMatrix(int32_t nameID, const Matrix4x4f& value)
{
    if (void* destination = Prepare(kShaderPropMatrix, nameID, 1, 64))
        std::memcpy(destination, value.m_Data, 64);
}

void ShaderPropertySheet::SetArray(int32_t nameID, ShaderPropertyKind kind, const float* values, int32_t count)
{
    KELVO_ASSERT(kind == kShaderPropFloat || kind == kShaderPropVector || kind == kShaderPropMatrix);
    if (count > kMaxArraySize)
    {
        ErrorStringMsg("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).",
            FastPropertyName::GetName(nameID), count, kMaxArraySize);
        count = kMaxArraySize;
    }
    if (count <= 0)
        return;
    const size_t bytes = ShaderPropertySheetDetail::kElementBytes[kind] * size_t(count);
    if (void* destination = Prepare(kind, nameID, count, bytes))
        std::memcpy(destination, values, bytes);
}

void ShaderPropertySheet::SetBuffer(int32_t nameID, uint32_t value, uint32_t)
{
    if (void* destination = Prepare(kShaderPropBuffer, nameID, 1, sizeof(uint32_t)))
        std::memcpy(destination, &value, sizeof(uint32_t));
}

void ShaderPropertySheet::SetTextureByID(int32_t nameID, TextureID texture, int32_t secondWord, int32_t dimension)
{
    ShaderTextureValue* value = static_cast<ShaderTextureValue*>(
        Prepare(kShaderPropTexture, nameID, 1, sizeof(ShaderTextureValue)));
    if (value == nullptr)
        return;
    value->textureID = texture;
    value->secondWord = secondWord;
    value->dimension = dimension;
}

void ShaderPropertySheet::SetTextureWithScaleOffset(int32_t nameID, TextureID texture, int32_t dimension,
    const float scale[2], const float offset[2])
{
    const core::string scaleOffsetName = core::string(FastPropertyName::GetName(nameID)) + "_ST";
    const int32_t scaleOffsetID = ShaderPropertyID(scaleOffsetName.c_str());
    const Vector4f scaleOffset(scale[0], scale[1], offset[0], offset[1]);
    void* destination = Prepare(kShaderPropVector, scaleOffsetID, 1, sizeof(Vector4f), kTextureOwnedFlag);
    if (destination == nullptr)
        return;
    std::memcpy(destination, &scaleOffset, sizeof(Vector4f));
    SetTextureByID(nameID, texture, 0, dimension);
    const int32_t index = FindTexture(nameID);
    if (index >= 0)
        static_cast<ShaderTextureValue*>(const_cast<void*>(GetValuePointer(index)))->scaleOffsetName = scaleOffsetID;
}

void ShaderPropertySheet::Clear()
{
    m_Names.clear();
    m_Descriptors.clear();
    m_Values.clear();
    for (int32_t& end : m_SectionEnds)
        end = 0;
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    if (this == &other)
        return;
    m_Names = other.m_Names;
    m_Descriptors = other.m_Descriptors;
    m_Values = other.m_Values;
    std::memcpy(m_SectionEnds, other.m_SectionEnds, sizeof(m_SectionEnds));
    m_Key = other.m_Key;
}

size_t ShaderPropertySheet::GetFlatSize() const
{
    return m_Values.size() + 4 * (m_Names.size() + m_Descriptors.size()) + kFlatHeaderSize + kFlatTrailerSize;
}

void ShaderPropertySheet::WriteFlat(uint8_t* destination) const
{
    const uint64_t ends = uint64_t(uint16_t(m_SectionEnds[0])) | uint64_t(uint16_t(m_SectionEnds[1])) << 16 |
        uint64_t(uint16_t(m_SectionEnds[2])) << 32 | uint64_t(uint16_t(m_SectionEnds[3])) << 48;
    const uint64_t counts = uint64_t(m_Names.size()) | uint64_t(m_Descriptors.size()) << 32;
    const uint64_t valueBytes = m_Values.size();
    uint8_t* p = destination;
    std::memcpy(p, &ends, 8);
    std::memcpy(p + 8, &counts, 8);
    std::memcpy(p + 16, &valueBytes, 8);
    p += kFlatHeaderSize;
    ShaderPropertySheetDetail::CopyBytes(p, m_Names.data(), 4 * m_Names.size());
    p += 4 * m_Names.size();
    ShaderPropertySheetDetail::CopyBytes(p, m_Descriptors.data(), 4 * m_Descriptors.size());
    p += 4 * m_Descriptors.size();
    ShaderPropertySheetDetail::CopyBytes(p, m_Values.data(), m_Values.size());
    p += m_Values.size();
    const uint32_t trailer[2] = {m_Key, 0};
    std::memcpy(p, trailer, sizeof(trailer));
}

bool ShaderPropertySheet::ReadFlat(const uint8_t* source, size_t size)
{
    Clear();
    if (size < kFlatHeaderSize + kFlatTrailerSize)
        return false;
    uint64_t ends, counts, valueBytes;
    std::memcpy(&ends, source, 8);
    std::memcpy(&counts, source + 8, 8);
    std::memcpy(&valueBytes, source + 16, 8);
    const uint64_t count = counts & 0xFFFFFFFFu;
    if ((counts >> 32) != count || count > 0xFFFF || valueBytes > kOffsetMask ||
        kFlatHeaderSize + kFlatTrailerSize + 8 * count + valueBytes != size)
        return false;
    int32_t sectionEnds[4];
    int32_t previous = 0;
    for (int k = 0; k < 4; ++k)
    {
        sectionEnds[k] = int32_t((ends >> (16 * k)) & 0xFFFF);
        if (sectionEnds[k] < previous || uint64_t(sectionEnds[k]) > count)
            return false;
        previous = sectionEnds[k];
    }
    const uint8_t* p = source + kFlatHeaderSize;
    m_Names.resize_uninitialized(size_t(count));
    ShaderPropertySheetDetail::CopyBytes(m_Names.data(), p, 4 * count);
    p += 4 * count;
    m_Descriptors.resize_uninitialized(size_t(count));
    ShaderPropertySheetDetail::CopyBytes(m_Descriptors.data(), p, 4 * count);
    p += 4 * count;
    // Every value must lie inside the value bytes.
    for (size_t i = 0; i < size_t(count); ++i)
    {
        int kind = 0;
        while (kind < 4 && int32_t(i) >= sectionEnds[kind])
            ++kind;
        const uint32_t descriptor = m_Descriptors[i];
        const uint64_t end = uint64_t(descriptor & kOffsetMask) +
            ShaderPropertySheetDetail::kElementBytes[kind] * ((descriptor >> kArraySizeShift) & kArraySizeMask);
        if (end > valueBytes)
        {
            Clear();
            return false;
        }
    }
    m_Values.resize_uninitialized(size_t(valueBytes));
    ShaderPropertySheetDetail::CopyBytes(m_Values.data(), p, size_t(valueBytes));
    p += valueBytes;
    std::memcpy(&m_Key, p, 4);
    std::memcpy(m_SectionEnds, sectionEnds, sizeof(sectionEnds));
    return true;
}

// ---- lookups

namespace ShaderPropertySheetDetail
{
ShaderPropertyLookup FromSheets(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
    ShaderPropertyKind kind, int32_t nameID)
{
    ShaderPropertyLookup result;
    const ShaderPropertySheet* sheets[2] = {local, global};
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        const int32_t index = sheets[s]->Find(kind, nameID);
        if (index < 0)
            continue;
        result.value = sheets[s]->GetValuePointer(index);
        result.sourceIndex = index;
        result.count = sheets[s]->GetArraySize(index);
        result.source = ShaderPropertySource(s);
        return result;
    }
    result.value = kDefaultValue;
    return result;
}

ShaderPropertyLookup Builtin(const void* value, int32_t index, int32_t count)
{
    ShaderPropertyLookup result;
    result.value = value;
    result.sourceIndex = index;
    result.count = count;
    result.source = kShaderPropertySourceBuiltin;
    return result;
}

ShaderPropertyLookup Missing(const void* value)
{
    ShaderPropertyLookup result;
    result.value = value;
    return result;
}

uint32_t Flag(int32_t nameID)
{
    return nameID == -1 ? 0 : uint32_t(nameID) & kBuiltinFlagMask;
}

int32_t BuiltinIndex(int32_t nameID)
{
    return int32_t(uint32_t(nameID) & ~kBuiltinFlagMask);
}

// A flagged id read from one table of the device's built-in block, with the built-in's
// array length kept inside the block.
template<typename Element>
ShaderPropertyLookup FromBuiltins(int32_t nameID, uint32_t flag, const Element* block, int32_t blockCount,
    uint16_t (*arrayLength)(int32_t))
{
    const int32_t index = BuiltinIndex(nameID);
    if (Flag(nameID) != flag || block == nullptr || index >= blockCount)
        return Missing(kDefaultValue);
    const int32_t count = std::min<int32_t>(arrayLength(index), blockCount - index);
    return Builtin(&block[index], index, count);
}
}

ShaderPropertyLookup FindFloatProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
    int32_t nameID, const BuiltinShaderParamValues*)
{
    using namespace ShaderPropertySheetDetail;
    // No built-in is a float: a flagged id names nothing here.
    if (Flag(nameID) != 0)
        return Missing(kDefaultValue);
    return FromSheets(local, global, kShaderPropFloat, nameID);
}

ShaderPropertyLookup FindVectorProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
    int32_t nameID, const BuiltinShaderParamValues* builtins)
{
    using namespace ShaderPropertySheetDetail;
    if (Flag(nameID) == 0)
        return FromSheets(local, global, kShaderPropVector, nameID);
    return FromBuiltins(nameID, kBuiltinVectorFlag, builtins != nullptr ? builtins->vectors : nullptr,
        BuiltinShaderParamValues::kVectorCount, &GetBuiltinVectorArrayLength);
}

ShaderPropertyLookup FindMatrixProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
    int32_t nameID, const BuiltinShaderParamValues* builtins)
{
    using namespace ShaderPropertySheetDetail;
    if (Flag(nameID) == 0)
        return FromSheets(local, global, kShaderPropMatrix, nameID);
    return FromBuiltins(nameID, kBuiltinMatrixFlag, builtins != nullptr ? builtins->matrices : nullptr,
        BuiltinShaderParamValues::kMatrixCount, &GetBuiltinMatrixArrayLength);
}

ShaderPropertyLookup FindTextureProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
    int32_t nameID, int32_t dimension, const BuiltinShaderParamValues* builtins)
{
    using namespace ShaderPropertySheetDetail;
    if (Flag(nameID) != 0)
    {
        const int32_t index = BuiltinIndex(nameID);
        if (Flag(nameID) != kBuiltinTextureFlag || builtins == nullptr || index >= BuiltinShaderParamValues::kTextureCount)
            return Missing(&kDefaultTexture);
        static_assert(sizeof(builtins->textures[0]) == sizeof(ShaderTextureValue));
        return Builtin(builtins->textures[index], index, 1);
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
        if (dimension != 1 && value.dimension != dimension)
            continue;
        ShaderPropertyLookup result;
        result.value = &value;
        result.sourceIndex = index;
        result.count = 1;
        result.source = ShaderPropertySource(s);
        return result;
    }
    return Missing(&kDefaultTexture);
}

ShaderPropertyLookup FindBufferProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
    int32_t nameID)
{
    return ShaderPropertySheetDetail::FromSheets(local, global, kShaderPropBuffer, nameID);
}
