#pragma once
// Helpers for tests of transfer functions: run a value or an object through each transfer
// kind with memory streams.
//
//     dynamic_array<uint8_t> bytes = WriteToBuffer(value);
//     TypeTree tree; BuildTypeTree(value, tree);
//     SafeReadFromBuffer(other, tree, bytes);   // read through the stored tree
//
// A value is transferred as the root field "Base" of its SerializeTraits type name.

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "serialize/BinaryTransfer.h"
#include "serialize/MemoryCacheStream.h"
#include "serialize/RemapReferencesTransfer.h"
#include "serialize/TypeTreeReadTransfer.h"
#include "serialize/TypeTreeTransfer.h"

template<class T>
dynamic_array<uint8_t> WriteToBuffer(T& value, TransferFlags flags = kNoTransferFlags)
{
    dynamic_array<uint8_t> buffer(kMemSerialization);
    MemoryCacheWriter sink(buffer);
    BinaryWriteTransfer transfer;
    transfer.SetupWrite(sink, flags);
    transfer.Transfer(value, "Base");
    transfer.CompleteWriting();
    return buffer;
}

// False when reading went past the end or met a damaged count.
template<class T>
bool ReadFromBuffer(T& value, const dynamic_array<uint8_t>& buffer, TransferFlags flags = kNoTransferFlags, size_t* endPosition = nullptr)
{
    MemoryCacheReader source(buffer);
    BinaryReadTransfer transfer;
    transfer.SetupRead(flags, kMemSerialization);
    transfer.GetCachedReader().InitRead(source, 0, buffer.size());
    transfer.Transfer(value, "Base");
    const bool failed = transfer.HasFailed();
    const size_t end = transfer.GetCachedReader().End();
    if (endPosition != nullptr)
        *endPosition = end;
    return !failed && end <= buffer.size();
}

template<class T>
void BuildTypeTree(T& value, TypeTree& tree, TransferFlags flags = kNoTransferFlags)
{
    tree = TypeTree(kMemTypeTree);
    TypeTreeTransfer transfer(tree, flags, &value, static_cast<int32_t>(sizeof(T)));
    transfer.Transfer(value, "Base");
}

// Reads value through a stored tree from the bytes written for it.
template<class T>
bool SafeReadFromBuffer(T& value, const TypeTree& stored, const dynamic_array<uint8_t>& buffer, TransferFlags flags = kNoTransferFlags)
{
    MemoryCacheReader source(buffer);
    TypeTreeReadTransfer transfer;
    transfer.BeginObject(stored.Root(), 0, static_cast<int64_t>(buffer.size()), flags, kMemSerialization);
    transfer.GetCachedReader().InitRead(source, 0, buffer.size());
    transfer.Transfer(value, "Base");
    return !transfer.HasFailed();
}

inline bool SafeReadObjectFromBuffer(Object& object, const TypeTree& stored, const dynamic_array<uint8_t>& buffer, TransferFlags flags = kNoTransferFlags)
{
    MemoryCacheReader source(buffer);
    TypeTreeReadTransfer transfer;
    transfer.BeginObject(stored.Root(), 0, static_cast<int64_t>(buffer.size()), flags, object.GetMemoryLabel());
    transfer.GetCachedReader().InitRead(source, 0, buffer.size());
    object.TransferSafeRead(transfer);
    return !transfer.HasFailed();
}

// Reads an object from data of another layout: stored stands for the stored object (its
// type name is the stored class's), written and described by its own type tree.
template<class T>
bool SafeReadObjectFromValue(T& stored, Object& object)
{
    TypeTree tree;
    BuildTypeTree(stored, tree);
    dynamic_array<uint8_t> bytes = WriteToBuffer(stored);
    return SafeReadObjectFromBuffer(object, tree, bytes);
}

// Records every log entry while it lives.
class TransferLogCapture
{
public:
    TransferLogCapture() { RegisterLogCallbackWithUserData(&TransferLogCapture::OnLog, this); }
    ~TransferLogCapture() { UnregisterLogCallbackWithUserData(&TransferLogCapture::OnLog, this); }
    TransferLogCapture(const TransferLogCapture&) = delete;
    TransferLogCapture& operator=(const TransferLogCapture&) = delete;

    const std::vector<std::string>& Messages() const { return m_Messages; }
    bool Contains(const char* text) const
    {
        for (const std::string& m : m_Messages)
        {
            if (m.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    static void OnLog(const void* self, const LogEntry& entry, LogType, bool)
    {
        static_cast<TransferLogCapture*>(const_cast<void*>(self))->m_Messages.push_back(entry.message);
    }
    std::vector<std::string> m_Messages;
};
