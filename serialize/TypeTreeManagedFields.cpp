// The type-tree table of script fields: the nodes that describe each built-in field value,
// arrays and lists ("vector" holding "Array" of "data"), nested objects (a node of the class
// name holding the class's fields) and object references ("PPtr<$Class>"). The binary
// tables write and read data in exactly these shapes.

#include <string>
#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "serialize/ManagedClassBackedFields.h"
#include "serialize/ManagedFieldConverter.h"
#include "serialize/TypeTreeTransfer.h"

namespace TypeTreeManagedFieldsFile
{
namespace SR = ScriptingRuntime;
using namespace ManagedClassBackedFields;

struct Leaf
{
    const char* name;
    const char* type;
    int32_t size;
    uint32_t metaFlags;
};

void EmitLeaf(TypeTreeTransfer& tree, const Leaf& leaf, uint32_t metaFlags = 0)
{
    tree.BeginTransfer(leaf.name, leaf.type, nullptr, static_cast<TransferMetaFlags>(leaf.metaFlags | metaFlags));
    tree.SetCurrentByteSize(leaf.size);
    tree.EndTransfer();
}

void OpenNode(TypeTreeTransfer& tree, const char* name, const char* type, uint32_t metaFlags, bool compact, int32_t version)
{
    tree.BeginTransfer(name, type, nullptr, static_cast<TransferMetaFlags>(metaFlags));
    if (compact)
        tree.GetCurrentNodeData().m_MetaFlag |= kTransferAsCompactValue;
    if (version > 1)
        tree.SetVersion(version);
}

template<size_t N>
void EmitStruct(TypeTreeTransfer& tree, const char* name, const char* type, uint32_t metaFlags, bool compact, int32_t version,
    const Leaf (&leaves)[N])
{
    OpenNode(tree, name, type, metaFlags, compact, version);
    for (const Leaf& leaf : leaves)
        EmitLeaf(tree, leaf);
    tree.EndTransfer();
}

// ---- value layouts

// An array's elements lie back to back: only a single field aligns after a small value.
template<const char* Type, int32_t Size>
void PrimitiveElement(TypeTreeTransfer& tree, const char* name, uint32_t metaFlags)
{
    EmitLeaf(tree, {name, Type, Size, 0}, metaFlags);
}

template<const char* Type, int32_t Size>
void PrimitiveLayout(TypeTreeTransfer& tree, const char* name, uint32_t metaFlags)
{
    PrimitiveElement<Type, Size>(tree, name, metaFlags);
    if constexpr (Size < 4)
        tree.Align();
}

template<class T>
void CompactMathLayout(TypeTreeTransfer& tree, const char* name, uint32_t metaFlags)
{
    MathLayout<T>(tree, name, metaFlags | kTransferAsCompactValue);
}

void StringLayout(TypeTreeTransfer& tree, const char* name, uint32_t metaFlags)
{
    core::string text(kMemTempAlloc);
    tree.Transfer(text, name, static_cast<TransferMetaFlags>(metaFlags));
}

void Color32Layout(TypeTreeTransfer& tree, const char* name, uint32_t metaFlags)
{
    EmitStruct(tree, name, "ColorRGBA", metaFlags, false, 2, {Leaf{"rgba", "unsigned int", 4, 1}});
}

void RectIntLayout(TypeTreeTransfer& tree, const char* name, uint32_t metaFlags)
{
    EmitStruct(tree, name, "RectInt", metaFlags, false, 1,
        {Leaf{"x", "int", 4, 0}, Leaf{"y", "int", 4, 0}, Leaf{"width", "int", 4, 0}, Leaf{"height", "int", 4, 0}});
}

void AABBLayout(TypeTreeTransfer& tree, const char* name, uint32_t metaFlags)
{
    OpenNode(tree, name, "AABB", metaFlags, false, 1);
    CompactMathLayout<Vector3f>(tree, "m_Center", 0);
    CompactMathLayout<Vector3f>(tree, "m_Extent", 0);
    tree.EndTransfer();
}

void MatrixLayout(TypeTreeTransfer& tree, const char* name, uint32_t metaFlags)
{
    // Row by row: "eRC" is row R, column C.
    static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23", "e30",
        "e31", "e32", "e33"};
    OpenNode(tree, name, "Matrix4x4f", metaFlags, false, 1);
    for (const char* element : kNames)
        EmitLeaf(tree, {element, "float", 4, 0});
    tree.EndTransfer();
}

void PropertyNameLayout(TypeTreeTransfer& tree, const char* name, uint32_t metaFlags)
{
    OpenNode(tree, name, "string", metaFlags, false, 1);
    EmitLeaf(tree, {"id", "int", 4, 0});
    tree.Align();
    tree.EndTransfer();
}


// ---- structural parts

void NoCallback(const ManagedTransferCommandData&, ManagedFieldContext&) {}

void ArrayCommand(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    ManagedArrayRef ref;
    ManagedFieldContext withArray = context;
    withArray.arrayRef = &ref;
    if (data.elementArrayFunction != nullptr)
        data.elementArrayFunction(data, withArray);
}

void NestedObject(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    const ManagedSubCommandRange range = TakeManagedSubCommands(data, context);
    TypeTreeTransfer& tree = Tree(context);
    ManagedNestedContext nested = NestedObjectContext(data, context);
    tree.BeginTransfer(data.fieldName, data.typeName != nullptr ? data.typeName : "", nullptr, static_cast<TransferMetaFlags>(data.metaFlags));
    RunManagedTransferCommands(range.first, range.count, tree, nested.context);
    tree.EndTransfer();
    RecordFieldNodeOffset(data, context);
}

void NestedArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    const ManagedSubCommandRange range = TakeManagedSubCommands(data, context);
    TypeTreeTransfer& tree = Tree(context);
    const char* elementName = data.elementTypeName != nullptr ? data.elementTypeName : "Generic Mono";
    int32_t size = 0;
    tree.BeginTransfer(data.fieldName, elementName, nullptr, static_cast<TransferMetaFlags>(data.metaFlags));
    tree.BeginArrayTransfer("Array", "Array", &size, kNoTransferMetaFlags);
    tree.BeginTransfer("data", elementName, nullptr, kNoTransferMetaFlags);
    // The element's fields are described once, without an instance.
    ManagedFieldContext element = {1, nullptr, data.elementClass, -1, nullptr, context.transfer, nullptr};
    RunManagedTransferCommands(range.first, range.count, tree, element);
    tree.EndTransfer();
    tree.EndArrayTransfer();
    tree.EndTransfer();
    RecordFieldNodeOffset(data, context);
}

void EmitReference(TypeTreeTransfer& tree, const char* name, managed::Class* klass, uint32_t metaFlags)
{
    // The whole class name, however long.
    std::string type = "PPtr<$";
    type += klass != nullptr ? SR::ClassGetName(klass) : "";
    type += ">";
    tree.BeginTransfer(name, type.c_str(), nullptr, static_cast<TransferMetaFlags>(metaFlags));
    EmitLeaf(tree, {"m_FileID", "int", 4, kReferenceFieldMetaFlags});
    EmitLeaf(tree, {"m_PathID", "SInt64", 8, kReferenceFieldMetaFlags});
    tree.EndTransfer();
}

void Reference(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    EmitReference(Tree(context), data.fieldName, data.fieldClass, data.metaFlags);
    RecordFieldNodeOffset(data, context);
}

void ReferenceArray(const ManagedTransferCommandData& data, ManagedFieldContext& context)
{
    TypeTreeTransfer& tree = Tree(context);
    int32_t size = 0;
    tree.BeginTransfer(data.fieldName, "vector", nullptr, static_cast<TransferMetaFlags>(data.metaFlags));
    tree.BeginArrayTransfer("Array", "Array", &size, kNoTransferMetaFlags);
    EmitReference(tree, "data", data.elementClass, 0);
    tree.EndArrayTransfer();
    tree.EndTransfer();
    RecordFieldNodeOffset(data, context);
}

struct EntryLayout
{
    ManagedCommandFunction single;
    ManagedCommandFunction array;
    bool fixedBuffer;
    uint32_t metaFlags;
};

template<Layout Emit, bool Small = false, bool Fixed = false>
constexpr EntryLayout Entry(uint32_t metaFlags = 0)
{
    return {&DescribeSingle<Emit>, &DescribeVector<Emit, Small>, Fixed, metaFlags};
}

// The twelve primitives: fixed buffers, and elements without alignment of their own.
template<const char* Type, int32_t Size>
constexpr EntryLayout PrimitiveEntry(uint32_t metaFlags = 0)
{
    return {&DescribeSingle<&PrimitiveLayout<Type, Size>>, &DescribeVector<&PrimitiveElement<Type, Size>, (Size < 4)>, true, metaFlags};
}

// In entry order; the GUI style's layout comes from its module (AppendManagedGUIStyleEntry).
const EntryLayout kEntries[kManagedBuiltInFieldTypeCount] = {
    PrimitiveEntry<kInt, 4>(),
    PrimitiveEntry<kUInt8, 1>(kManagedBooleanMetaFlag),
    PrimitiveEntry<kFloat, 4>(),
    Entry<&StringLayout>(),
    Entry<&CompactMathLayout<Vector3f>>(),
    Entry<&CompactMathLayout<int3_storage>>(),
    Entry<&CompactMathLayout<Vector2f>>(),
    Entry<&CompactMathLayout<int2_storage>>(),
    Entry<&CompactMathLayout<Quaternionf>>(),
    Entry<&CompactMathLayout<ColorRGBAf>>(),
    Entry<&AABBLayout>(),
    Entry<&MathLayout<BoundsInt>>(),
    PrimitiveEntry<kUInt8, 1>(),
    PrimitiveEntry<kSInt16, 2>(),
    PrimitiveEntry<kSInt64, 8>(),
    PrimitiveEntry<kUInt16, 2>(kManagedCharMetaFlag),
    Entry<&CompactMathLayout<Vector4f>>(),
    Entry<&MathLayout<Rectf>>(),
    Entry<&RectIntLayout>(),
    Entry<&MatrixLayout>(),
    Entry<&Color32Layout>(),
    Entry<&MathLayout<BitField>>(),
    Entry<&PropertyNameLayout>(),
    Entry<&MathLayout<AnimationCurve>>(),
    Entry<&MathLayout<Gradient>>(),
    Entry<&MathLayout<RectOffset>>(),
    PrimitiveEntry<kSInt8, 1>(),
    PrimitiveEntry<kUInt16, 2>(),
    PrimitiveEntry<kUnsigned, 4>(),
    PrimitiveEntry<kUInt64, 8>(),
    PrimitiveEntry<kDouble, 8>(),
    {}, // GUIStyle
};
}

void FillTypeTreeConverters(ManagedFieldConverterTable& table, const ManagedBuiltInClasses& classes)
{
    using namespace TypeTreeManagedFieldsFile;
    table.entries.clear_dealloc();
    for (int i = 0; i < kManagedBuiltInFieldTypeCount; ++i)
    {
        const EntryLayout& layout = kEntries[i];
        if (classes.classes[i] == nullptr || layout.single == nullptr)
            continue;
        ManagedFieldConverter converter = {classes.classes[i], layout.single, layout.array, layout.fixedBuffer ? layout.array : nullptr,
            layout.metaFlags, 0};
        table.entries.push_back(converter);
    }
    AppendManagedGUIStyleEntry(table, kTransferKindTypeTree);
    table.callbackFunction = &NoCallback;
    table.arrayCommandFunction = &ArrayCommand;
    table.nestedObject = {nullptr, &NestedObject, &NestedArray, nullptr, 0, 0};
    table.objectReference = {classes.engineObject, &Reference, &ReferenceArray, nullptr, 0, 1};
}
