#include "serialize/TypeTree.h"

#include <cstring>
#include "Runtime/Utilities/RefCountedString.h"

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
