#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Utilities/RefCountedString.h"
#include "serialize/Tests/TransferTestSupport.h"
#include "serialize/TypeTree.h"
#include "serialize/TypeTreeTransfer.h"

namespace TypeTreeTransferTestsDetail
{
struct IntBoolAligned
{
    int32_t a = 0;
    bool b = false;
    static const char* GetTypeString() { return "IntBoolAligned"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Align();
    }
};

struct Vector3
{
    float x = 0, y = 0, z = 0;
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

struct Shapes
{
    core::string name;
    Vector3 position;
    dynamic_array<Vector3> points;
    int32_t hidden = 0;
    int32_t counted = 0;
    static const char* GetTypeString() { return "Shapes"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(position, "position", kTransferAsCompactValue);
        transfer.Transfer(points, "points", kHideInEditorMask);
        transfer.Transfer(hidden, "hidden", kNoNodeIndex);
        transfer.Transfer(counted, "counted");
    }
};

struct Node
{
    std::string name;
    std::string type;
    int level;
    int32_t byteSize;
    int32_t index;
    uint32_t metaFlags;
    int isArray;
};

std::vector<Node> Nodes(const TypeTree& tree)
{
    std::vector<Node> nodes;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        const TypeTreeNode& n = it.GetNode();
        nodes.push_back(Node{it.Name(), it.Type(), n.m_Level, n.m_ByteSize, n.m_Index, n.m_MetaFlag, n.m_IsArray});
    }
    return nodes;
}

class TypeTreeTestsObject : public EditorExtension
{
    KELVO_DECLARE_OBJECT(TypeTreeTestsObject, EditorExtension)
public:
    TypeTreeTestsObject(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    int32_t first = 0;
    float second = 0;
};

template<class TransferFunction>
void TypeTreeTestsObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
}
KELVO_IMPLEMENT_CLASS(TypeTreeTestsObject, 900211, "SerializeTests", false);
}

using namespace TypeTreeTransferTestsDetail;

TEST(TypeTree, NewTreeAndNames)
{
    TypeTree tree;
    ASSERT_EQ(1u, tree.GetNodeCount());
    const TypeTreeNode& root = tree.GetNode(0);
    EXPECT_EQ(-1, root.m_ByteSize);
    EXPECT_EQ(-1, root.m_Index);
    EXPECT_EQ(1, root.m_Version);
    EXPECT_EQ(0u, root.m_TypeNameOffset);
    EXPECT_EQ(0u, root.m_FieldNameOffset);

    TypeTreeIterator a = tree.AddChildNode(tree.Root());
    TypeTreeIterator b = tree.AddChildNode(tree.Root());
    tree.SetFieldName(a, "m_LocalName");
    tree.SetFieldName(b, "m_LocalName");
    EXPECT_EQ(tree.GetNode(a).m_FieldNameOffset, tree.GetNode(b).m_FieldNameOffset);
    EXPECT_EQ(std::strlen("m_LocalName") + 1, tree.GetLocalStrings().size());
    tree.SetTypeName(a, "float");
    EXPECT_EQ(161u | kBuiltinStringFlag, tree.GetNode(a).m_TypeNameOffset);
    EXPECT_EQ(BuiltinStringBuffer + 161, a.Type());
    EXPECT_EQ(std::strlen("m_LocalName") + 1, tree.GetLocalStrings().size());
    EXPECT_TRUE(TypeTreeNameEquals(a.Type(), "float"));
    EXPECT_FALSE(TypeTreeNameEquals(a.Type(), BuiltinStringBuffer + 222));
    EXPECT_TRUE(TypeTreeNameEquals(nullptr, nullptr));
    EXPECT_FALSE(TypeTreeNameEquals(nullptr, ""));
}

TEST(TypeTree, NavigationAndPaths)
{
    // Base { m_Curve { Array { size, data } }, m_Other }, then a later node of m_Curve's level
    // that belongs to no sibling chain of m_Curve's (it follows a shallower node).
    TypeTree tree;
    tree.SetFieldName(tree.Root(), "Base");
    TypeTreeIterator curve = tree.AddChildNode(tree.Root());
    tree.SetFieldName(curve, "m_Curve");
    TypeTreeIterator array = tree.AddChildNode(curve);
    tree.SetFieldName(array, "Array");
    TypeTreeIterator size = tree.AddChildNode(array);
    tree.SetFieldName(size, "size");
    TypeTreeIterator data = tree.AddChildNode(array);
    tree.SetFieldName(data, "data");
    TypeTreeIterator other = tree.AddChildNode(tree.Root());
    tree.SetFieldName(other, "m_Other");

    EXPECT_EQ(data, size.Next());
    EXPECT_TRUE(data.Next().IsNull());
    EXPECT_EQ(other, curve.Next());
    EXPECT_EQ(other, curve.Last());
    EXPECT_EQ(array, data.Parent());
    EXPECT_EQ(tree.Root(), other.Parent());
    EXPECT_TRUE(tree.Root().Parent().IsNull());
    EXPECT_EQ(array, tree.Root().FindByPath("m_Curve.Array"));
    EXPECT_EQ(data, tree.Root().FindByPath("m_Curve.Array.data"));
    EXPECT_TRUE(tree.Root().FindByPath("m_Cur").IsNull());
    EXPECT_TRUE(tree.Root().FindByPath("m_Curve.Arr").IsNull());

    // Next of the last child of "Array" stays empty although a later level-3 node exists
    // after the shallower "m_Other".
    TypeTreeIterator deep = tree.AddChildNode(TypeTreeIterator(&tree, 5));
    TypeTreeIterator deeper = tree.AddChildNode(deep);
    tree.SetFieldName(deeper, "late");
    EXPECT_EQ(3, deeper.GetNode().m_Level);
    EXPECT_TRUE(data.Next().IsNull());

    tree.SetFieldOffset(size, 12);
    EXPECT_EQ(12, size.GetFieldOffset());
    EXPECT_EQ(-1, array.GetFieldOffset());
    EXPECT_EQ(-1, deeper.GetFieldOffset());
}

TEST(TypeTreeTransfer, IntBoolAndAlignment)
{
    IntBoolAligned value;
    TypeTree tree;
    BuildTypeTree(value, tree);
    const std::vector<Node> nodes = Nodes(tree);
    ASSERT_EQ(3u, nodes.size());
    EXPECT_EQ("Base", nodes[0].name);
    EXPECT_EQ("IntBoolAligned", nodes[0].type);
    EXPECT_EQ(5, nodes[0].byteSize);
    EXPECT_EQ(0x8000u, nodes[0].metaFlags);
    EXPECT_EQ(0, nodes[0].index);
    EXPECT_EQ(1, nodes[1].index);
    EXPECT_EQ(4, nodes[1].byteSize);
    EXPECT_EQ(0u, nodes[1].metaFlags);
    EXPECT_EQ(2, nodes[2].index);
    EXPECT_EQ(1, nodes[2].byteSize);
    EXPECT_EQ(0x4000u, nodes[2].metaFlags);
    // Offsets inside the value.
    EXPECT_EQ(0, TypeTreeIterator(&tree, 1).GetFieldOffset());
    EXPECT_EQ(static_cast<int32_t>(offsetof(IntBoolAligned, b)), TypeTreeIterator(&tree, 2).GetFieldOffset());
}

TEST(TypeTreeTransfer, StringsArraysFlagsAndIndices)
{
    Shapes value;
    TypeTree tree;
    BuildTypeTree(value, tree, kOmitFlaggedNodeIndices);
    const std::vector<Node> nodes = Nodes(tree);
    const std::vector<Node> expected = {
        {"Base", "Shapes", 0, -1, 0, 0x8000, 0},
        {"name", "string", 1, -1, 1, 0x8000, 0},
        {"Array", "Array", 2, -1, 2, 0x4001, 1},
        {"size", "int", 3, 4, 3, 0x1, 0},
        {"data", "char", 3, 1, 4, 0x1, 0},
        {"position", "Vector3f", 1, 12, 5, 0x200000, 0},
        {"x", "float", 2, 4, 6, 0x200000, 0},
        {"y", "float", 2, 4, 7, 0x200000, 0},
        {"z", "float", 2, 4, 8, 0x200000, 0},
        {"points", "vector", 1, -1, 9, 0x8001, 0},
        {"Array", "Array", 2, -1, 10, 0x4001, 1},
        {"size", "int", 3, 4, 11, 0x1, 0},
        {"data", "Vector3f", 3, 12, 12, 0x1, 0},
        {"x", "float", 4, 4, 13, 0x1, 0},
        {"y", "float", 4, 4, 14, 0x1, 0},
        {"z", "float", 4, 4, 15, 0x1, 0},
        {"hidden", "int", 1, 4, -1, 0x1000, 0},
        {"counted", "int", 1, 4, 16, 0, 0},
    };
    ASSERT_EQ(expected.size(), nodes.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i].name + " at " + std::to_string(i));
        EXPECT_EQ(expected[i].name, nodes[i].name);
        EXPECT_EQ(expected[i].type, nodes[i].type);
        EXPECT_EQ(expected[i].level, nodes[i].level);
        EXPECT_EQ(expected[i].byteSize, nodes[i].byteSize);
        EXPECT_EQ(expected[i].index, nodes[i].index);
        EXPECT_EQ(expected[i].metaFlags, nodes[i].metaFlags);
        EXPECT_EQ(expected[i].isArray, nodes[i].isArray);
    }
    // Without the transfer flag the flagged field is counted.
    TypeTree counted;
    BuildTypeTree(value, counted);
    EXPECT_EQ(16, counted.GetNode(16).m_Index);
    // The string's characters and the vector's elements lie outside the value: no offsets.
    EXPECT_EQ(static_cast<int32_t>(offsetof(Shapes, name)), TypeTreeIterator(&tree, 1).GetFieldOffset());
    EXPECT_EQ(-1, TypeTreeIterator(&tree, 4).GetFieldOffset());
    EXPECT_EQ(-1, TypeTreeIterator(&tree, 12).GetFieldOffset());
    EXPECT_EQ(static_cast<int32_t>(offsetof(Shapes, position) + 4), TypeTreeIterator(&tree, 7).GetFieldOffset());
}

TEST(TypeTreeTransfer, TypelessDataAndStreamingInfo)
{
    TypeTree tree;
    TypeTreeTransfer transfer(tree, kNoTransferFlags);
    int32_t size = 3;
    StreamingInfo info;
    uint8_t root = 0;
    transfer.BeginTransfer("Base", "Holder", &root, kNoTransferMetaFlags);
    transfer.TransferTypeless(&size, "m_Data");
    transfer.TransferTypelessData(3, nullptr);
    transfer.TransferStreamingInfo("m_StreamData", info);
    transfer.EndTransfer();
    const std::vector<Node> nodes = Nodes(tree);
    ASSERT_EQ(11u, nodes.size());
    EXPECT_EQ("TypelessData", nodes[1].type);
    EXPECT_EQ(1, nodes[1].isArray);
    EXPECT_EQ(0x4000u, nodes[1].metaFlags);
    EXPECT_EQ("UInt8", nodes[3].type);
    EXPECT_EQ("StreamingInfo", nodes[4].type);
    EXPECT_EQ(-1, nodes[4].byteSize);
    EXPECT_EQ("offset", nodes[5].name);
    EXPECT_EQ(4, nodes[5].byteSize);
    EXPECT_EQ("size", nodes[6].name);
    EXPECT_EQ("unsigned int", nodes[6].type);
    EXPECT_EQ("path", nodes[7].name);
    EXPECT_EQ("string", nodes[7].type);
    EXPECT_EQ(0x8000u, nodes[0].metaFlags);
}

TEST(TypeTreeTransfer, ObjectTreeHasTheBaseRootAndOffsets)
{
    ASSERT_TRUE(InitializeRuntimeTypes());
    TypeTreeTestsObject* object = static_cast<TypeTreeTestsObject*>(
        Object::CreateFromType(&Object::GetTypeStatic(), &TypeTreeTestsObject::GetTypeStatic(), 0, kMemBaseObject, kCreationModeDefault));
    ASSERT_NE(nullptr, object);
    TypeTree tree;
    GenerateTypeTree(*object, tree, kNoTransferFlags);
    const std::vector<Node> nodes = Nodes(tree);
    ASSERT_EQ(3u, nodes.size());
    EXPECT_EQ("Base", nodes[0].name);
    EXPECT_EQ("TypeTreeTestsObject", nodes[0].type);
    EXPECT_EQ(8, nodes[0].byteSize);
    EXPECT_EQ(0, TypeTreeIterator(&tree, 0).GetFieldOffset());
    const char* base = reinterpret_cast<const char*>(object);
    EXPECT_EQ(reinterpret_cast<const char*>(&object->first) - base, TypeTreeIterator(&tree, 1).GetFieldOffset());
    EXPECT_EQ(reinterpret_cast<const char*>(&object->second) - base, TypeTreeIterator(&tree, 2).GetFieldOffset());
    Object::DestroyAndFree(object);
}

namespace TypeTreeTransferTestsDetail
{
struct IntegerValues
{
    BitField mask;
    BoundsInt box;
    int2_storage cell;
    static const char* GetTypeString() { return "IntegerValues"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(mask, "mask");
        transfer.Transfer(box, "box");
        transfer.Transfer(cell, "cell", kTransferAsCompactValue);
    }
};
}

TEST(TypeTreeTransfer, IntegerValuesAndLayerMasksDescribeTheirFields)
{
    TypeTreeTransferTestsDetail::IntegerValues value;
    TypeTree tree;
    BuildTypeTree(value, tree);
    struct Case
    {
        const char* path;
        const char* type;
        int32_t size;
        int16_t version;
        uint32_t flags;
    };
    const Case cases[] = {
        {"mask", "BitField", 4, 2, 0},
        {"mask.m_Bits", "unsigned int", 4, 1, 0x400001},
        {"box", "BoundsInt", 24, 1, 0},
        {"box.m_Position", "int3_storage", 12, 1, kTransferAsCompactValue},
        {"box.m_Size.z", "int", 4, 1, kTransferAsCompactValue},
        {"cell", "int2_storage", 8, 1, kTransferAsCompactValue},
        {"cell.y", "int", 4, 1, kTransferAsCompactValue},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        TypeTreeIterator node = tree.Root().FindByPath(c.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(c.type, node.Type());
        EXPECT_EQ(c.size, node.GetNode().m_ByteSize);
        EXPECT_EQ(c.version, node.GetNode().m_Version);
        EXPECT_EQ(c.flags, node.GetNode().m_MetaFlag & c.flags);
    }
}
