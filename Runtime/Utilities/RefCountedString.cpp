#include "Runtime/Utilities/RefCountedString.h"

#include <cstring>
#include <new>
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/InitializeAndCleanup.h"

const char BuiltinStringBuffer[kBuiltinStringBufferSize] =
    "AABB\0" // 0
    "AnimationClip\0" // 5
    "AnimationCurve\0" // 19
    "AnimationState\0" // 34
    "Array\0" // 49
    "Base\0" // 55
    "BitField\0" // 60
    "bitset\0" // 69
    "bool\0" // 76
    "char\0" // 81
    "ColorRGBA\0" // 86
    "Component\0" // 96
    "data\0" // 106
    "deque\0" // 111
    "double\0" // 117
    "dynamic_array\0" // 124
    "FastPropertyName\0" // 138
    "first\0" // 155
    "float\0" // 161
    "Font\0" // 167
    "GameObject\0" // 172
    "Generic Mono\0" // 183
    "GradientNEW\0" // 196
    "GUID\0" // 208
    "GUIStyle\0" // 213
    "int\0" // 222
    "list\0" // 226
    "long long\0" // 231
    "map\0" // 241
    "Matrix4x4f\0" // 245
    "MdFour\0" // 256
    "MonoBehaviour\0" // 263
    "MonoScript\0" // 277
    "m_ByteSize\0" // 288
    "m_Curve\0" // 299
    "m_EditorClassIdentifier\0" // 307
    "m_EditorHideFlags\0" // 331
    "m_Enabled\0" // 349
    "m_ExtensionPtr\0" // 359
    "m_GameObject\0" // 374
    "m_Index\0" // 387
    "m_IsArray\0" // 395
    "m_IsStatic\0" // 405
    "m_MetaFlag\0" // 416
    "m_Name\0" // 427
    "m_ObjectHideFlags\0" // 434
    "m_PrefabInternal\0" // 452
    "m_PrefabParentObject\0" // 469
    "m_Script\0" // 490
    "m_StaticEditorFlags\0" // 499
    "m_Type\0" // 519
    "m_Version\0" // 526
    "Object\0" // 536
    "pair\0" // 543
    "PPtr<Component>\0" // 548
    "PPtr<GameObject>\0" // 564
    "PPtr<Material>\0" // 581
    "PPtr<MonoBehaviour>\0" // 596
    "PPtr<MonoScript>\0" // 616
    "PPtr<Object>\0" // 633
    "PPtr<Prefab>\0" // 646
    "PPtr<Sprite>\0" // 659
    "PPtr<TextAsset>\0" // 672
    "PPtr<Texture>\0" // 688
    "PPtr<Texture2D>\0" // 702
    "PPtr<Transform>\0" // 718
    "Prefab\0" // 734
    "Quaternionf\0" // 741
    "Rectf\0" // 753
    "RectInt\0" // 759
    "RectOffset\0" // 767
    "second\0" // 778
    "set\0" // 785
    "short\0" // 789
    "size\0" // 795
    "SInt16\0" // 800
    "SInt32\0" // 807
    "SInt64\0" // 814
    "SInt8\0" // 821
    "staticvector\0" // 827
    "string\0" // 840
    "TextAsset\0" // 847
    "TextMesh\0" // 857
    "Texture\0" // 866
    "Texture2D\0" // 874
    "Transform\0" // 884
    "TypelessData\0" // 894
    "UInt16\0" // 907
    "UInt32\0" // 914
    "UInt64\0" // 921
    "UInt8\0" // 928
    "unsigned int\0" // 934
    "unsigned long long\0" // 947
    "unsigned short\0" // 966
    "vector\0" // 981
    "Vector2f\0" // 988
    "Vector3f\0" // 997
    "Vector4f\0" // 1006
    "m_ScriptingClassIdentifier\0" // 1015
    "Gradient\0" // 1042
    "Type*\0" // 1051
    "int2_storage\0" // 1057
    "int3_storage\0" // 1070
    "BoundsInt\0" // 1083
    "m_CorrespondingSourceObject\0" // 1093
    "m_PrefabInstance\0" // 1121
    "m_PrefabAsset\0" // 1138
    ;

static_assert(sizeof(BuiltinStringBuffer) == kBuiltinStringBufferSize, "the block is part of the file format");

namespace RefCountedStringDetail
{
CommonStringTable* g_CommonStringTable = nullptr;

void CreateCommonStringTable(void*)
{
    if (g_CommonStringTable == nullptr)
        g_CommonStringTable = KELVO_NEW(CommonStringTable, kMemString)(kMemString);
}

void DestroyCommonStringTable(void*)
{
    KELVO_DELETE(g_CommonStringTable, kMemString);
}

// Linear scan of the block for the rare lookups before start-up.
const char* ScanBlock(const char* text, size_t length)
{
    for (size_t offset = 0; offset < kBuiltinEmptyStringOffset;)
    {
        const char* entry = BuiltinStringBuffer + offset;
        const size_t entryLength = std::strlen(entry);
        if (entryLength == length && std::memcmp(entry, text, length) == 0)
            return entry;
        offset += entryLength + 1;
    }
    return nullptr;
}

const char* FindCommon(const char* text, size_t length)
{
    if (text == nullptr)
        return nullptr;
    if (IsBuiltinString(text))
        return text;
    if (const CommonStringTable* table = g_CommonStringTable)
        return table->Find(text, length);
    return ScanBlock(text, length);
}
}

KELVO_REGISTER_INITIALIZE_AND_CLEANUP(CommonStringTable, RefCountedStringDetail::CreateCommonStringTable,
    RefCountedStringDetail::DestroyCommonStringTable, -9);

bool IsBuiltinString(const char* text)
{
    // Compared as addresses: the text may belong to any other object.
    const uintptr_t p = reinterpret_cast<uintptr_t>(text);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(BuiltinStringBuffer);
    return p >= begin && p < begin + kBuiltinStringBufferSize;
}

uint32_t CommonStringHash(const char* text, size_t length)
{
    uint32_t hash = 0x811C9DC5u;
    for (size_t i = 0; i < length; ++i)
    {
        hash ^= static_cast<unsigned char>(text[i]);
        hash *= 16777619u;
    }
    return hash;
}

CommonStringTable::CommonStringTable(MemLabelId label)
    : m_Label(label)
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.set_memory_label(label);
    for (size_t offset = 0; offset < kBuiltinEmptyStringOffset;)
    {
        const char* text = BuiltinStringBuffer + offset;
        const size_t length = std::strlen(text);
        const uint32_t hash = CommonStringHash(text, length);
        m_Buckets[hash % kBucketCount].push_back(Entry{hash, text});
        offset += length + 1;
    }
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.shrink_to_fit();
}

const char* CommonStringTable::Find(const char* text) const
{
    if (text == nullptr)
        return nullptr;
    if (IsBuiltinString(text))
        return text;
    return Find(text, std::strlen(text));
}

const char* CommonStringTable::Find(const char* text, size_t length) const
{
    if (text == nullptr)
        return nullptr;
    if (IsBuiltinString(text) && length < kBuiltinStringBufferSize - static_cast<size_t>(text - BuiltinStringBuffer) && text[length] == 0)
        return text;
    const uint32_t hash = CommonStringHash(text, length);
    const dynamic_array<Entry>& bucket = m_Buckets[hash % kBucketCount];
    for (const Entry& e : bucket)
    {
        if (e.hash == hash && std::strlen(e.text) == length && std::memcmp(e.text, text, length) == 0)
            return e.text;
    }
    return nullptr;
}

CommonStringTable* GetCommonStringTable()
{
    return RefCountedStringDetail::g_CommonStringTable;
}

const char* FindBuiltinString(const char* text)
{
    return text != nullptr ? RefCountedStringDetail::FindCommon(text, std::strlen(text)) : nullptr;
}

// ---------------------------------------------------------------------------------------

RefCountedString::RefCountedString()
    : m_Data(BuiltinStringBuffer + kBuiltinEmptyStringOffset)
{
}

RefCountedString::RefCountedString(const RefCountedString& other)
    : m_Data(nullptr)
{
    Assign(other);
}

RefCountedString& RefCountedString::operator=(const RefCountedString& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

void RefCountedString::Release()
{
    if (IsCounted())
    {
        Header* header = GetHeader();
        if (header->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            const MemLabelId label{header->label};
            header->~Header();
            KELVO_FREE(label, header);
        }
    }
    m_Data = nullptr;
}

void RefCountedString::Clear()
{
    Release();
    m_Data = BuiltinStringBuffer + kBuiltinEmptyStringOffset;
}

void RefCountedString::Assign(const RefCountedString& other)
{
    if (this == &other)
        return;
    // Count first: other may share this string's allocation.
    const char* data = other.m_Data;
    if (data != nullptr && !IsBuiltinString(data))
        reinterpret_cast<Header*>(const_cast<char*>(data) - sizeof(Header))->referenceCount.fetch_add(1, std::memory_order_acq_rel);
    Release();
    m_Data = data;
}

void RefCountedString::SetCString(const char* text, MemLabelId label)
{
    SetCString(text, text != nullptr ? std::strlen(text) : 0, label);
}

void RefCountedString::SetCString(const char* text, size_t length, MemLabelId label)
{
    if (text == nullptr || length == 0)
    {
        Clear();
        return;
    }
    if (const char* common = RefCountedStringDetail::FindCommon(text, length))
    {
        Release();
        m_Data = common;
        return;
    }
    // Copy before releasing: text may be this string's own characters.
    void* memory = KELVO_MALLOC_ALIGNED(label, length + sizeof(Header) + 1, 16);
    if (memory == nullptr)
        return;
    Header* header = new (memory) Header;
    header->referenceCount.store(1, std::memory_order_relaxed);
    header->label = label.identifier;
    char* characters = static_cast<char*>(memory) + sizeof(Header);
    std::memcpy(characters, text, length);
    characters[length] = 0;
    Release();
    m_Data = characters;
}

int32_t RefCountedString::GetReferenceCount() const
{
    return IsCounted() ? GetHeader()->referenceCount.load(std::memory_order_acquire) : 0;
}

MemLabelId RefCountedString::GetMemoryLabel() const
{
    return IsCounted() ? MemLabelId{GetHeader()->label} : kMemString;
}
