#include "serialize/TypeTreeTransfer.h"

#include "Platform/ScriptRuntime/Class.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "serialize/ManagedObjectHost.h"

TypeTreeTransfer::TypeTreeTransfer(TypeTree& tree, TransferFlags flags, const void* objectBase, int32_t objectSize)
    : TransferBase(flags)
    , m_Tree(tree)
    , m_ObjectBase(static_cast<const char*>(objectBase))
    , m_ObjectSize(objectSize)
    , m_ScriptDataBase(nullptr)
    , m_ScriptDataSize(0)
    , m_NextFieldIndex(0)
    , m_RootOpened(false)
{
}

void TypeTreeTransfer::SetScriptDataRange(const void* base, int32_t size)
{
    m_ScriptDataBase = static_cast<const char*>(base);
    m_ScriptDataSize = size;
}

void TypeTreeTransfer::RecordFieldOffset(TypeTreeIterator node, const void* data)
{
    if (data == nullptr || m_ObjectBase == nullptr || node.IsNull())
        return;
    // Compared as addresses: the data may lie in any other object.
    const intptr_t p = reinterpret_cast<intptr_t>(data);
    const intptr_t d = p - reinterpret_cast<intptr_t>(m_ObjectBase);
    if (d >= 0 && d < m_ObjectSize)
    {
        m_Tree.SetFieldOffset(node, static_cast<int32_t>(d));
        return;
    }
    if (m_ScriptDataBase == nullptr)
        return;
    const intptr_t e = p - reinterpret_cast<intptr_t>(m_ScriptDataBase);
    if (e >= 0 && e < m_ScriptDataSize)
        m_Tree.SetFieldOffset(node, static_cast<int32_t>(static_cast<uint32_t>(e) | 0x80000000u));
}

void TypeTreeTransfer::BeginTransfer(const char* fieldName, const char* typeName, const void* data, TransferMetaFlags metaFlags)
{
    TypeTreeIterator node;
    if (!m_Current.IsNull())
    {
        const uint32_t parentFlags = m_Tree.GetNode(m_Current).m_MetaFlag;
        node = m_Tree.AddChildNode(m_Current);
        m_Tree.GetNode(node).m_MetaFlag = (static_cast<uint32_t>(metaFlags) | parentFlags) & ~static_cast<uint32_t>(kAnyChildUsesAlignBytesFlag);
    }
    else
    {
        // The root is node 0; a second root in one run (or a tree without nodes) starts
        // the tree over.
        if (m_RootOpened || m_Tree.GetNodeCount() == 0)
        {
            m_Tree = TypeTree(m_Tree.GetMemoryLabel());
            m_NextFieldIndex = 0;
        }
        m_RootOpened = true;
        node = m_Tree.Root();
        m_Tree.GetNode(node).m_MetaFlag = metaFlags;
    }
    m_Tree.SetTypeName(node, typeName);
    m_Tree.SetFieldName(node, fieldName);
    TypeTreeNode& n = m_Tree.GetNode(node);
    n.m_ByteSize = 0;
    if ((n.m_MetaFlag & kNoNodeIndex) != 0 && HasFlag(kOmitFlaggedNodeIndices))
        n.m_Index = -1;
    else
        n.m_Index = m_NextFieldIndex++;
    RecordFieldOffset(node, data);
    m_Current = node;
}

void TypeTreeTransfer::EndTransfer()
{
    if (m_Current.IsNull())
        return;
    const TypeTreeIterator closed = m_Current;
    m_LastClosed = closed;
    const TypeTreeIterator parent = closed.Parent();
    m_Current = parent;
    if (parent.IsNull())
        return;
    const TypeTreeNode& child = m_Tree.GetNode(closed);
    TypeTreeNode& p = m_Tree.GetNode(parent);
    if (p.m_ByteSize == -1 || child.m_ByteSize == -1)
        p.m_ByteSize = -1;
    else
        p.m_ByteSize += child.m_ByteSize;
    if (child.m_MetaFlag & kAnyChildUsesAlignBytesFlag)
        p.m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeTreeTransfer::BeginArrayTransfer(const char* fieldName, const char* typeName, const void* size, TransferMetaFlags metaFlags)
{
    BeginTransfer(fieldName, typeName, nullptr, metaFlags);
    GetCurrentNodeData().m_IsArray = 1;
    BeginTransfer("size", "int", size, kNoTransferMetaFlags);
    SetCurrentByteSize(4);
    EndTransfer();
}

void TypeTreeTransfer::EndArrayTransfer()
{
    if (m_Current.IsNull())
        return;
    SetCurrentByteSize(-1);
    EndTransfer();
}

void TypeTreeTransfer::SetVersion(int32_t version)
{
    if (!m_Current.IsNull())
        GetCurrentNodeData().m_Version = static_cast<int16_t>(version);
}

void TypeTreeTransfer::Align()
{
    if (m_Current.IsNull())
        return;
    const TypeTreeIterator firstChild = m_Current.Children();
    if (firstChild.IsNull())
        return;
    m_Tree.GetNode(firstChild.Last()).m_MetaFlag |= kAlignBytesFlag;
    GetCurrentNodeData().m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeTreeTransfer::TransferString(core::string& data)
{
    int32_t count = static_cast<int32_t>(data.size());
    BeginArrayTransfer("Array", "Array", &count, kHideInEditorMask);
    char scratch = 0;
    BeginTransfer("data", "char", &scratch, kNoTransferMetaFlags);
    SetCurrentByteSize(1);
    EndTransfer();
    EndArrayTransfer();
}

void TypeTreeTransfer::TransferTypeless(int32_t* byteCount, const char* name, TransferMetaFlags metaFlags)
{
    BeginArrayTransfer(name, "TypelessData", byteCount, metaFlags);
    uint8_t scratch = 0;
    BeginTransfer("data", "UInt8", &scratch, metaFlags);
    SetCurrentByteSize(1);
    EndTransfer();
    SetCurrentByteSize(-1);
    EndTransfer();
    Align();
}

void TypeTreeTransfer::TransferStreamingInfo(const char* name, StreamingInfo& info)
{
    BeginTransfer(name, "StreamingInfo", &info, kNoTransferMetaFlags);
    Transfer(info.offset, "offset");
    Transfer(info.size, "size");
    Transfer(info.path, "path");
    EndTransfer();
}

void GenerateTypeTree(Object& object, TypeTree& tree, TransferFlags flags)
{
    tree = TypeTree(kMemTypeTree);
    // Offsets are counted from the complete object.
    const void* base = dynamic_cast<const void*>(&object);
    TypeTreeTransfer transfer(tree, flags, base, object.GetType().size);
    // Script fields record their offsets in the managed instance, marked by the high bit.
    if (IManagedObjectHost* host = GetManagedObjectHost(object))
    {
        const ScriptingObjectPtr instance = host->GetManagedInstance();
        if (!instance.IsNull())
            transfer.SetScriptDataRange(instance.GetObject(), instance->GetClass()->GetInstanceSize());
    }
    object.TransferTypeTree(transfer);
}
