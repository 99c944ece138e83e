#pragma once
// The type-tree building transfer: records each field a class's transfer function visits
// as a node (name, type name, size, version, meta flags and, when the field lies in the
// object, its byte offset). It moves no data.
//
// Node shapes (the safe reader and stored files expect exactly these):
// - root: "Base" of the class's registered type name, the class's fields inside;
// - basic value: a node of its type name and byte size;
// - structure: a node of its type name with its fields (size = their sum, or -1);
// - array container: the container node, inside it "Array" (array flag, "size" child)
//   holding one "data" element, aligned after;
// - string: "string" holding "Array" (meta flag 1) of "data" "char", aligned after;
// - typeless data: an array node "TypelessData" of "data" "UInt8", aligned after;
// - streaming information: "StreamingInfo" with "offset", "size" and "path".
// A parent's meta flags pass to all its descendants (except kAnyChildUsesAlignBytesFlag).

#include <cstddef>
#include <cstdint>
#include "serialize/TransferBase.h"
#include "serialize/TypeTree.h"

class Object;

class TypeTreeTransfer : public TransferBase
{
public:
    // objectBase/objectSize: the native object whose field offsets are recorded (null: none).
    TypeTreeTransfer(TypeTree& tree, TransferFlags flags, const void* objectBase = nullptr, int32_t objectSize = 0);

    // The managed instance's field data of a script-backed object (offsets get bit 31).
    void SetScriptDataRange(const void* base, int32_t size);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return true; }

    // Opens a node under the current one (or the root); closes it with EndTransfer.
    void BeginTransfer(const char* fieldName, const char* typeName, const void* data, TransferMetaFlags metaFlags);
    void EndTransfer();
    // Opens an array node with its "size" child; closes it with EndArrayTransfer.
    void BeginArrayTransfer(const char* fieldName, const char* typeName, const void* size, TransferMetaFlags metaFlags);
    void EndArrayTransfer();
    // m_Version of the current node.
    void SetVersion(int32_t version);
    // The field just closed is followed by 4-byte alignment.
    void Align();

    // The current node (empty before the root is opened and after it is closed).
    TypeTreeIterator GetCurrentNode() const { return m_Current; }
    TypeTreeNode& GetCurrentNodeData() { return m_Tree.GetNode(m_Current); }
    void SetCurrentByteSize(int32_t byteSize) { GetCurrentNodeData().m_ByteSize = byteSize; }
    TypeTree& GetTypeTree() { return m_Tree; }
    // Records data as the field offset of the node closed last, for fields whose nodes are
    // described from stand-in values (script fields): the same rule as BeginTransfer's.
    void RecordClosedFieldOffset(const void* data) { RecordFieldOffset(m_LastClosed, data); }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data), metaFlags);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        if (SkipsField(metaFlags))
            return;
        BeginTransfer(name, typeName, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
        if (metaFlags & kAlignBytesFlag)
            Align();
    }

    template<class T>
    void TransferBasicData(T&)
    {
        SetCurrentByteSize(static_cast<int32_t>(sizeof(T)));
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        typedef typename SerializeTraits<Container>::value_type Element;
        int32_t count = static_cast<int32_t>(SerializeContainer::Size(data));
        BeginArrayTransfer("Array", "Array", &count, metaFlags);
        Element scratch{};
        Element* element = count > 0 ? SerializeContainer::Data(data) : &scratch;
        Transfer(*element, "data");
        EndArrayTransfer();
    }

    void TransferString(core::string& data);

    void TransferTypeless(int32_t* byteCount, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);
    void TransferTypelessData(size_t, const void*) {}
    void TransferStreamingInfo(const char* name, StreamingInfo& info);

private:
    void RecordFieldOffset(TypeTreeIterator node, const void* data);

    TypeTree& m_Tree;
    TypeTreeIterator m_Current;
    TypeTreeIterator m_LastClosed;
    const char* m_ObjectBase;
    int32_t m_ObjectSize;
    const char* m_ScriptDataBase;
    int32_t m_ScriptDataSize;
    int32_t m_NextFieldIndex;
    bool m_RootOpened;
};

// Replaces tree by a fresh tree (label TypeTree) of the object's class: runs its
// TransferTypeTree slot with the flags, recording offsets within the class's instance size.
void GenerateTypeTree(Object& object, TypeTree& tree, TransferFlags flags);
