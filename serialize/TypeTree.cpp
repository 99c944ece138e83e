#include "serialize/TypeTree.h"

#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RefCountedString.h"
#include "serialize/SwapEndianBytes.h"

namespace TypeTreeDetail
{
TypeTreeNode MakeNode(uint8_t level)
{
    TypeTreeNode node;
    node.m_Version = 1;
    node.m_Level = level;
    node.m_IsArray = 0;
    node.m_TypeNameOffset = 0;
    node.m_FieldNameOffset = 0;
    node.m_ByteSize = -1;
    node.m_Index = -1;
    node.m_MetaFlag = 0;
    return node;
}

constexpr const char* kInvalidHeaderMessage = "Fatal error while reading file. Header is invalid!";
constexpr size_t kFlatHeaderSize = 8;
constexpr size_t kFlatNodeSize = 24;

uint32_t BuiltinOffsetOf(const char* text)
{
    const char* builtin = FindBuiltinString(text);
    return static_cast<uint32_t>(builtin - BuiltinStringBuffer) | kBuiltinStringFlag;
}

// Old trees name 32-bit integers by their sized names; the tree uses the plain ones.
void CanonicalOldTypeName(uint32_t& offset)
{
    static const uint32_t sint32 = BuiltinOffsetOf("SInt32");
    static const uint32_t uint32 = BuiltinOffsetOf("UInt32");
    static const uint32_t plainInt = BuiltinOffsetOf("int");
    static const uint32_t unsignedInt = BuiltinOffsetOf("unsigned int");
    if (offset == sint32)
        offset = plainInt;
    else if (offset == uint32)
        offset = unsignedInt;
}

template<bool kSwap>
bool ReadInt32(const uint8_t*& cursor, const uint8_t* end, int32_t& value)
{
    if (static_cast<size_t>(end - cursor) < 4)
        return false;
    std::memcpy(&value, cursor, 4);
    if constexpr (kSwap)
        SwapEndianBytes(value);
    cursor += 4;
    return true;
}

// A NUL-terminated text that ends before end; the cursor moves past the NUL.
bool ReadText(const uint8_t*& cursor, const uint8_t* end, const char*& text)
{
    const void* nul = std::memchr(cursor, 0, static_cast<size_t>(end - cursor));
    if (nul == nullptr)
        return false;
    text = reinterpret_cast<const char*>(cursor);
    cursor = static_cast<const uint8_t*>(nul) + 1;
    return true;
}

// The fewest bytes one recursive record of the format version takes (names empty, no
// children): bounds child counts by the bytes left.
size_t MinimumRecursiveRecordSize(int32_t fileVersion)
{
    // two NULs, byte size, array flag, version, child count
    size_t size = 2 + 4 * 4;
    if (fileVersion != 3)
        size += 8; // index and meta flags
    if (fileVersion == 2)
        size += 4;
    return size;
}
}

// ---------------------------------------------------------------------------------------

TypeTree::TypeTree(MemLabelId label)
    : m_NodeArray(label)
    , m_LocalStrings(label)
    , m_FieldOffsets(label)
{
    m_NodeArray.push_back(TypeTreeDetail::MakeNode(0));
}

TypeTree::TypeTree(const TypeTree& other)
    : m_NodeArray(other.m_NodeArray)
    , m_LocalStrings(other.m_LocalStrings)
    , m_FieldOffsets(other.m_FieldOffsets)
{
}

void TypeTree::ResetToNewTree()
{
    m_NodeArray.clear();
    m_NodeArray.push_back(TypeTreeDetail::MakeNode(0));
    m_LocalStrings.clear();
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    if (this != &other)
    {
        m_NodeArray = other.m_NodeArray;
        m_LocalStrings = other.m_LocalStrings;
        m_FieldOffsets = other.m_FieldOffsets;
    }
    return *this;
}

TypeTreeIterator TypeTree::AddChildNode(TypeTreeIterator parent)
{
    const uint8_t level = static_cast<uint8_t>(m_NodeArray[parent.GetIndex()].m_Level + 1);
    m_NodeArray.push_back(TypeTreeDetail::MakeNode(level));
    return TypeTreeIterator(this, m_NodeArray.size() - 1);
}

void TypeTree::SetTypeName(TypeTreeIterator it, const char* text)
{
    AssignName(m_NodeArray[it.GetIndex()].m_TypeNameOffset, text);
}

void TypeTree::SetFieldName(TypeTreeIterator it, const char* text)
{
    AssignName(m_NodeArray[it.GetIndex()].m_FieldNameOffset, text);
}

void TypeTree::AssignName(uint32_t& outOffset, const char* text)
{
    if (text == nullptr)
        text = "";
    if (const char* builtin = FindBuiltinString(text))
    {
        outOffset = static_cast<uint32_t>(builtin - BuiltinStringBuffer) | kBuiltinStringFlag;
        return;
    }
    const size_t length = std::strlen(text);
    for (size_t offset = 0; offset < m_LocalStrings.size();)
    {
        const char* name = m_LocalStrings.data() + offset;
        const size_t nameLength = std::strlen(name);
        if (nameLength == length && std::memcmp(name, text, length) == 0)
        {
            outOffset = static_cast<uint32_t>(offset);
            return;
        }
        offset += nameLength + 1;
    }
    outOffset = static_cast<uint32_t>(m_LocalStrings.size());
    m_LocalStrings.insert(m_LocalStrings.end(), text, text + length + 1);
}

void TypeTree::SetFieldOffset(TypeTreeIterator it, int32_t offset)
{
    const size_t index = it.GetIndex();
    if (m_FieldOffsets.size() < index + 1)
        m_FieldOffsets.resize(index + 1, -1);
    m_FieldOffsets[index] = offset;
}

const char* TypeTree::GetName(uint32_t offset) const
{
    if (offset & kBuiltinStringFlag)
    {
        const uint32_t position = offset & ~kBuiltinStringFlag;
        return position < kBuiltinStringBufferSize ? BuiltinStringBuffer + position : "";
    }
    return offset < m_LocalStrings.size() ? m_LocalStrings.data() + offset : "";
}

// ---------------------------------------------------------------------------------------

bool TypeTree::ReadStored(const uint8_t*& cursor, const uint8_t* end, int32_t fileVersion, bool swapBytes)
{
    if (cursor == nullptr || end == nullptr || end < cursor)
        return false;
    if (fileVersion > 11 || fileVersion == 10)
        return ReadStoredFlat(cursor, end, swapBytes);
    if (m_NodeArray.empty())
        ResetToNewTree();
    return swapBytes ? ReadStoredRecursiveSwapped(Root(), cursor, end, fileVersion)
                     : ReadStoredRecursive(Root(), cursor, end, fileVersion);
}

bool TypeTree::ReadStoredFlat(const uint8_t*& cursor, const uint8_t* end, bool swapBytes)
{
    using namespace TypeTreeDetail;
    if (cursor == nullptr || end == nullptr || end < cursor || static_cast<size_t>(end - cursor) < kFlatHeaderSize)
        return false;
    uint32_t nodeCount;
    uint32_t stringSize;
    std::memcpy(&nodeCount, cursor, 4);
    std::memcpy(&stringSize, cursor + 4, 4);
    if (swapBytes)
    {
        nodeCount = SwapBytes32(nodeCount);
        stringSize = SwapBytes32(stringSize);
    }
    // 64-bit arithmetic: the counts are capped by the bytes left, so nothing is allocated
    // for data that is not there.
    const uint64_t total = kFlatHeaderSize + static_cast<uint64_t>(nodeCount) * kFlatNodeSize + stringSize;
    if (total > static_cast<uint64_t>(end - cursor))
        return false;
    const uint8_t* records = cursor + kFlatHeaderSize;
    m_NodeArray.resize_uninitialized(nodeCount);
    if (nodeCount != 0)
        std::memcpy(m_NodeArray.data(), records, static_cast<size_t>(nodeCount) * kFlatNodeSize);
    m_LocalStrings.resize_uninitialized(stringSize);
    if (stringSize != 0)
        std::memcpy(m_LocalStrings.data(), records + static_cast<size_t>(nodeCount) * kFlatNodeSize, stringSize);
    if (swapBytes)
    {
        for (TypeTreeNode& node : m_NodeArray)
        {
            SwapEndianBytes(node.m_Version);
            SwapEndianBytes(node.m_TypeNameOffset);
            SwapEndianBytes(node.m_FieldNameOffset);
            SwapEndianBytes(node.m_ByteSize);
            SwapEndianBytes(node.m_Index);
            SwapEndianBytes(node.m_MetaFlag);
        }
    }
    if (!ValidateStoredNodes())
    {
        ErrorString(kInvalidHeaderMessage);
        ResetToNewTree();
        return false;
    }
    cursor += total;
    return true;
}

bool TypeTree::ValidateStoredNodes() const
{
    const size_t localSize = m_LocalStrings.size();
    const char* local = m_LocalStrings.data();
    for (size_t i = 0; i < m_NodeArray.size(); ++i)
    {
        const TypeTreeNode& node = m_NodeArray[i];
        // Depth-first order: one root at level 0, every other node at most one level
        // deeper than the node before it.
        if (i == 0 ? node.m_Level != 0 : (node.m_Level == 0 || node.m_Level > m_NodeArray[i - 1].m_Level + 1))
            return false;
        if (node.m_ByteSize < -1)
            return false;
        for (uint32_t offset : {node.m_TypeNameOffset, node.m_FieldNameOffset})
        {
            if (offset & kBuiltinStringFlag)
            {
                // The block ends with a NUL, so every position in it starts a terminated name.
                if ((offset & ~kBuiltinStringFlag) >= kBuiltinStringBufferSize)
                    return false;
            }
            else if (offset >= localSize || std::memchr(local + offset, 0, localSize - offset) == nullptr)
                return false;
        }
    }
    return true;
}

bool TypeTree::ReadStoredRecursive(TypeTreeIterator it, const uint8_t*& cursor, const uint8_t* end, int32_t fileVersion)
{
    if (it.GetTree() != this || it.GetIndex() >= m_NodeArray.size() || cursor == nullptr || end == nullptr || end < cursor)
        return false;
    const uint8_t* position = cursor;
    if (!ReadStoredNode<false>(it.GetIndex(), position, end, fileVersion, 0))
        return false;
    cursor = position;
    return true;
}

bool TypeTree::ReadStoredRecursiveSwapped(TypeTreeIterator it, const uint8_t*& cursor, const uint8_t* end, int32_t fileVersion)
{
    if (it.GetTree() != this || it.GetIndex() >= m_NodeArray.size() || cursor == nullptr || end == nullptr || end < cursor)
        return false;
    const uint8_t* position = cursor;
    if (!ReadStoredNode<true>(it.GetIndex(), position, end, fileVersion, 0))
        return false;
    cursor = position;
    return true;
}

template<bool kSwap>
bool TypeTree::ReadStoredNode(size_t nodeIndex, const uint8_t*& cursor, const uint8_t* end, int32_t fileVersion, int32_t depth)
{
    using namespace TypeTreeDetail;
    const char* typeName;
    const char* fieldName;
    int32_t byteSize;
    int32_t index = -1;
    int32_t ignored;
    int32_t isArray;
    int32_t version;
    int32_t metaFlags = 0;
    int32_t childCount;
    // Every field must lie before end; a name must end before it.
    bool ok = ReadText(cursor, end, typeName) && ReadText(cursor, end, fieldName) && ReadInt32<kSwap>(cursor, end, byteSize);
    if (ok && fileVersion != 3)
    {
        if (fileVersion == 2)
            ok = ReadInt32<kSwap>(cursor, end, ignored);
        ok = ok && ReadInt32<kSwap>(cursor, end, index);
    }
    ok = ok && ReadInt32<kSwap>(cursor, end, isArray) && ReadInt32<kSwap>(cursor, end, version);
    if (ok && fileVersion != 3)
        ok = ReadInt32<kSwap>(cursor, end, metaFlags);
    ok = ok && ReadInt32<kSwap>(cursor, end, childCount);
    if (!ok || byteSize < -1)
    {
        ErrorString(kInvalidHeaderMessage);
        return false;
    }

    // The names only grow the local strings; the node itself stays in place.
    TypeTreeNode& node = m_NodeArray[nodeIndex];
    AssignName(node.m_TypeNameOffset, typeName);
    CanonicalOldTypeName(node.m_TypeNameOffset);
    AssignName(node.m_FieldNameOffset, fieldName);
    node.m_ByteSize = byteSize;
    node.m_Index = index;
    node.m_IsArray = static_cast<uint8_t>(isArray);
    node.m_Version = static_cast<int16_t>(version);
    node.m_MetaFlag = static_cast<uint32_t>(metaFlags);

    // Limits, and no more children than the bytes left can hold.
    const uint32_t count = static_cast<uint32_t>(childCount);
    if (count > kMaxStoredChildCount || depth >= kMaxStoredNestingDepth
        || static_cast<uint64_t>(count) * MinimumRecursiveRecordSize(fileVersion) > static_cast<uint64_t>(end - cursor))
    {
        ErrorString(kInvalidHeaderMessage);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const TypeTreeIterator child = AddChildNode(TypeTreeIterator(this, nodeIndex));
        if (!ReadStoredNode<kSwap>(child.GetIndex(), cursor, end, fileVersion, depth + 1))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------

const TypeTreeNode& TypeTreeIterator::GetNode() const
{
    return m_Tree->GetNode(m_Index);
}

const char* TypeTreeIterator::Type() const
{
    return m_Tree->GetName(GetNode().m_TypeNameOffset);
}

const char* TypeTreeIterator::Name() const
{
    return m_Tree->GetName(GetNode().m_FieldNameOffset);
}

TypeTreeIterator TypeTreeIterator::Children() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const size_t next = m_Index + 1;
    if (next < m_Tree->GetNodeCount() && m_Tree->GetNode(next).m_Level == GetNode().m_Level + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Next() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const uint8_t level = GetNode().m_Level;
    for (size_t i = m_Index + 1; i < m_Tree->GetNodeCount(); ++i)
    {
        const uint8_t l = m_Tree->GetNode(i).m_Level;
        if (l == level)
            return TypeTreeIterator(m_Tree, i);
        if (l < level)
            break;
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const uint8_t level = GetNode().m_Level;
    if (level == 0)
        return TypeTreeIterator();
    for (size_t i = m_Index; i > 0; --i)
    {
        if (m_Tree->GetNode(i - 1).m_Level == level - 1)
            return TypeTreeIterator(m_Tree, i - 1);
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Last() const
{
    TypeTreeIterator it = *this;
    for (TypeTreeIterator next = it.Next(); !next.IsNull(); next = next.Next())
        it = next;
    return it;
}

int32_t TypeTreeIterator::GetFieldOffset() const
{
    if (m_Tree == nullptr)
        return -1;
    const dynamic_array<int32_t>& offsets = m_Tree->GetFieldOffsets();
    return m_Index < offsets.size() ? offsets[m_Index] : -1;
}

TypeTreeIterator TypeTreeIterator::FindByPath(const char* path) const
{
    if (m_Tree == nullptr || path == nullptr)
        return TypeTreeIterator();
    const char* dot = std::strchr(path, '.');
    const size_t length = dot != nullptr ? static_cast<size_t>(dot - path) : std::strlen(path);
    for (TypeTreeIterator child = Children(); !child.IsNull(); child = child.Next())
    {
        const char* name = child.Name();
        if (std::strlen(name) == length && std::memcmp(name, path, length) == 0)
            return dot != nullptr ? child.FindByPath(dot + 1) : child;
    }
    return TypeTreeIterator();
}

// ---------------------------------------------------------------------------------------

bool TypeTreeNameEquals(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    if (IsBuiltinString(a) && IsBuiltinString(b))
        return a == b;
    return std::strcmp(a, b) == 0;
}

bool HaveEqualTypeTreeLayouts(const TypeTree& a, const TypeTree& b)
{
    if (a.GetNodeCount() != b.GetNodeCount())
        return false;
    for (size_t i = 0; i < a.GetNodeCount(); ++i)
    {
        const TypeTreeNode& x = a.GetNode(i);
        const TypeTreeNode& y = b.GetNode(i);
        if (x.m_Level != y.m_Level || x.m_IsArray != y.m_IsArray || x.m_ByteSize != y.m_ByteSize
            || x.m_Version != y.m_Version || x.m_MetaFlag != y.m_MetaFlag)
            return false;
        if (std::strcmp(a.GetName(x.m_TypeNameOffset), b.GetName(y.m_TypeNameOffset)) != 0
            || std::strcmp(a.GetName(x.m_FieldNameOffset), b.GetName(y.m_FieldNameOffset)) != 0)
            return false;
    }
    return true;
}
