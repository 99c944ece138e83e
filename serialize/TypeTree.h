#pragma once
// Type trees: the serialized layout of one class, one node per field in visiting order.
// A tree is a flat array of nodes in depth-first order; the structure is carried by each
// node's level. Names are 32-bit offsets into the tree's own string buffer or, with bit 31
// set, into BuiltinStringBuffer.
//
// Array nodes (m_IsArray set) have exactly two children: "size" ("int", 4 bytes) and
// "data" (one element). A string is a "string" node whose only child is the array node
// "Array" of "Array" with "data" elements of "char".
//
// Built by TypeTreeTransfer; read by TypeTreeReadTransfer. Serialized files may store a
// tree per type in one of two forms (ReadStored):
// - flat (format versions 10 and 12 on): node count N and string size S (32 bits each),
//   N 24-byte node records, then the S bytes of local strings;
// - recursive (format versions below 10, and 11): per node its type name and field name
//   (NUL-terminated), byte size, [4 ignored bytes: version 2], [index: not version 3],
//   array flag, version, [meta flags: not version 3], child count, then its children.
// Integers are in the file's byte order. Every read is bounded by the end of the buffer;
// a damaged tree fails the read instead of being trusted.

#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

// One field. This exact 24-byte layout is also the record of the flat stored form.
struct TypeTreeNode
{
    int16_t m_Version;
    uint8_t m_Level;
    uint8_t m_IsArray;
    uint32_t m_TypeNameOffset;
    uint32_t m_FieldNameOffset;
    int32_t m_ByteSize; // -1 when variable
    int32_t m_Index; // running number in visiting order; -1 when not counted
    uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "the node record is part of the stored format");

// Offsets with this bit point into BuiltinStringBuffer.
constexpr uint32_t kBuiltinStringFlag = 0x80000000u;

class TypeTree;

// (tree, node index). An iterator without a tree designates no node; every navigation
// returns such an empty iterator when there is no such node.
class TypeTreeIterator
{
public:
    TypeTreeIterator() : m_Tree(nullptr), m_Index(0) {}
    TypeTreeIterator(const TypeTree* tree, size_t index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    explicit operator bool() const { return m_Tree != nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    size_t GetIndex() const { return m_Index; }

    const TypeTreeNode& GetNode() const;
    const char* Type() const;
    const char* Name() const;
    // The first child (the next node, when it is one level deeper).
    TypeTreeIterator Children() const;
    // The next sibling: the first later node of the same level before any shallower node.
    TypeTreeIterator Next() const;
    TypeTreeIterator Parent() const;
    // The last sibling reached by Next (this iterator when it has no next sibling).
    TypeTreeIterator Last() const;
    // Offset of the field in the native object, -1 when none was recorded.
    int32_t GetFieldOffset() const;
    // Children matched by exact name, components separated by '.'.
    TypeTreeIterator FindByPath(const char* path) const;

    bool operator==(const TypeTreeIterator& o) const { return m_Tree == o.m_Tree && (m_Tree == nullptr || m_Index == o.m_Index); }
    bool operator!=(const TypeTreeIterator& o) const { return !(*this == o); }

private:
    const TypeTree* m_Tree;
    size_t m_Index;
};

class TypeTree
{
public:
    // One root node: version 1, level 0, no array, names 0, size -1, index -1, meta 0.
    explicit TypeTree(MemLabelId label = kMemTypeTree);
    TypeTree(const TypeTree& other);
    TypeTree& operator=(const TypeTree& other);

    // Node 0, or an empty iterator for a tree without nodes (a stored tree may have none).
    TypeTreeIterator Root() const { return m_NodeArray.empty() ? TypeTreeIterator() : TypeTreeIterator(this, 0); }
    // Appends a child of the parent at the end of the node array (children must be added
    // in depth-first order).
    TypeTreeIterator AddChildNode(TypeTreeIterator parent);
    TypeTreeNode& GetNode(TypeTreeIterator it) { return m_NodeArray[it.GetIndex()]; }
    TypeTreeNode& GetNode(size_t index) { return m_NodeArray[index]; }
    const TypeTreeNode& GetNode(size_t index) const { return m_NodeArray[index]; }
    size_t GetNodeCount() const { return m_NodeArray.size(); }

    void SetTypeName(TypeTreeIterator it, const char* text);
    void SetFieldName(TypeTreeIterator it, const char* text);
    // A built-in text gets its block offset | kBuiltinStringFlag; otherwise the offset of an
    // equal local name, or of the text appended to the local buffer.
    void AssignName(uint32_t& outOffset, const char* text);
    void SetFieldOffset(TypeTreeIterator it, int32_t offset);

    // The text an offset designates ("" when it is out of range).
    const char* GetName(uint32_t offset) const;

    // Reads a stored tree at cursor (not past end) into this freshly constructed tree: the
    // flat form when fileVersion is 10 or above 11, otherwise the recursive form; swapBytes
    // when the file's byte order differs from the machine's. On success cursor is left just
    // past the stored tree; on failure it is left where it was and the tree must be
    // discarded. Damaged trees log "Fatal error while reading file. Header is invalid!"
    // (a flat form longer than the buffer fails without a message).
    bool ReadStored(const uint8_t*& cursor, const uint8_t* end, int32_t fileVersion, bool swapBytes);
    bool ReadStoredFlat(const uint8_t*& cursor, const uint8_t* end, bool swapBytes);
    // Reads the node at it and, recursively, its children (appended after it).
    bool ReadStoredRecursive(TypeTreeIterator it, const uint8_t*& cursor, const uint8_t* end, int32_t fileVersion);
    bool ReadStoredRecursiveSwapped(TypeTreeIterator it, const uint8_t*& cursor, const uint8_t* end, int32_t fileVersion);

    // Limits of the recursive form: children per node, and nesting depth of node reads.
    static constexpr uint32_t kMaxStoredChildCount = 5000;
    static constexpr int32_t kMaxStoredNestingDepth = 50;

    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_NodeArray; }
    const dynamic_array<char>& GetLocalStrings() const { return m_LocalStrings; }
    const dynamic_array<int32_t>& GetFieldOffsets() const { return m_FieldOffsets; }
    MemLabelId GetMemoryLabel() const { return m_NodeArray.get_memory_label(); }

private:
    template<bool kSwap>
    bool ReadStoredNode(size_t nodeIndex, const uint8_t*& cursor, const uint8_t* end, int32_t fileVersion, int32_t depth);
    // Levels, byte sizes and name offsets of nodes read in the flat form.
    bool ValidateStoredNodes() const;
    void ResetToNewTree();

    dynamic_array<TypeTreeNode> m_NodeArray;
    dynamic_array<char> m_LocalStrings;
    dynamic_array<int32_t> m_FieldOffsets;
};

// Name comparison of the serialization code: two built-in texts are equal only when they
// are the same pointer; otherwise byte by byte; null equals only null.
bool TypeTreeNameEquals(const char* a, const char* b);

// Same number of nodes with the same names, types, sizes, versions, array flags, levels
// and meta flags.
bool HaveEqualTypeTreeLayouts(const TypeTree& a, const TypeTree& b);
