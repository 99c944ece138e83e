#include "serialize/BinaryTransfer.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "serialize/MemoryCacheStream.h"
#include "serialize/SerializedFile.h"
#include "serialize/TypeTree.h"
#include "serialize/TypeTreeTransfer.h"

void BinaryWriteTransfer::SetupWrite(CacheWriterBase& sink, TransferFlags flags, int32_t targetPlatform, int32_t writeSetting)
{
    m_Flags = flags;
    m_TargetPlatform = targetPlatform;
    m_WriteSetting = writeSetting;
    m_Writer.InitWrite(sink);
}

void BinaryWriteTransfer::TransferString(core::string& data)
{
    const int32_t length = static_cast<int32_t>(data.size());
    m_Writer.Write(length);
    if (length > 0)
        m_Writer.Write(data.c_str(), static_cast<size_t>(length));
    m_Writer.Align();
}

void BinaryWriteTransfer::TransferTypeless(int32_t* byteCount, const char*, TransferMetaFlags)
{
    m_Writer.Write(*byteCount);
}

void BinaryWriteTransfer::TransferTypelessData(size_t byteCount, const void* data)
{
    if (byteCount > 0)
        m_Writer.Write(data, byteCount);
    m_Writer.Align();
}

void BinaryWriteTransfer::TransferStreamingInfo(const char*, StreamingInfo& info)
{
    m_Writer.Write(info.offset);
    m_Writer.Write(info.size);
    TransferString(info.path);
}

// ---------------------------------------------------------------------------------------

bool BinaryReadTransfer::CheckCount(int32_t count, int32_t minimumElementBytes)
{
    // A count read past the end reads as zero: the container stays as it was.
    if (count >= 0 && !m_Reader.IsOutOfBounds())
    {
        const uint64_t needed = static_cast<uint64_t>(count) * static_cast<uint64_t>(minimumElementBytes > 0 ? minimumElementBytes : 1);
        if (needed <= m_Reader.GetRemainingBytes())
            return true;
    }
    m_Reader.MarkDamaged();
    return false;
}

void BinaryReadTransfer::TransferString(core::string& data)
{
    int32_t length = 0;
    TransferBasicData(length);
    if (!CheckCount(length, 1))
        return;
    data.resize(static_cast<size_t>(length));
    if (length > 0)
        m_Reader.Read(data.begin(), static_cast<size_t>(length));
}

void BinaryReadTransfer::TransferTypeless(int32_t* byteCount, const char*, TransferMetaFlags)
{
    int32_t count = 0;
    TransferBasicData(count);
    *byteCount = CheckCount(count, 1) ? count : 0;
}

void BinaryReadTransfer::TransferTypelessData(size_t byteCount, void* destination)
{
    if (byteCount == 0)
        return;
    if (destination != nullptr)
        m_Reader.Read(destination, byteCount);
    else
        m_Reader.Skip(byteCount);
    m_Reader.Align();
}

void BinaryReadTransfer::TransferStreamingInfo(const char*, StreamingInfo& info)
{
    TransferBasicData(info.offset);
    TransferBasicData(info.size);
    TransferString(info.path);
    m_Reader.Align();
}

// ---------------------------------------------------------------------------------------

bool WriteObjectToBuffer(Object& object, dynamic_array<uint8_t>& buffer, TransferFlags flags)
{
    buffer.clear_dealloc();
    MemoryCacheWriter sink(buffer);
    BinaryWriteTransfer transfer;
    transfer.SetupWrite(sink, flags, kBuildTargetRunningPlatform, 0);
    object.TransferWrite(transfer);
    const size_t written = transfer.GetCachedWriter().GetPosition();
    if (!transfer.CompleteWriting() || buffer.size() != written)
    {
        ErrorString("Error while writing serialized data.");
        return false;
    }
    return true;
}

bool ReadObjectFromBuffer(Object& object, const dynamic_array<uint8_t>& buffer, TransferFlags flags)
{
    MemoryCacheReader source(buffer);
    BinaryReadTransfer transfer;
    transfer.SetupRead(flags, object.GetMemoryLabel());
    transfer.GetCachedReader().InitRead(source, 0, buffer.size());
    object.TransferRead(transfer);
    const size_t end = transfer.GetCachedReader().End();
    if (end > buffer.size() || transfer.HasFailed())
    {
        ErrorString("Error while reading serialized data.");
        return false;
    }
    return true;
}

bool CopySerializedState(Object& source, Object& destination)
{
    if (&source.GetType() != &destination.GetType())
    {
        ErrorString("Source and Destination Types do not match");
        return false;
    }
    if (source.HasScriptData())
    {
        TypeTree sourceTree(kMemTypeTree);
        TypeTree destinationTree(kMemTypeTree);
        GenerateTypeTree(source, sourceTree, kOmitGameObjectLink);
        GenerateTypeTree(destination, destinationTree, kOmitGameObjectLink);
        if (!CompareTypeTreeLayouts(sourceTree.Root(), destinationTree.Root()))
        {
            ErrorString("Source and Destination Types do not match");
            return false;
        }
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    if (!WriteObjectToBuffer(source, buffer, kOmitGameObjectLink))
        return false;
    const bool read = ReadObjectFromBuffer(destination, buffer, kOmitGameObjectLink);
    destination.CheckConsistency();
    destination.OnAfterLoad(kAfterLoadInactiveComponent);
    return read;
}
