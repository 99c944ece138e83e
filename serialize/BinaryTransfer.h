#pragma once
// The fast transfer kinds: each field's bytes in visiting order through a block cursor,
// with no type information.
//
// Stream layout (native byte order; no padding except where Align is called):
// - basic values: their bytes as in memory (bool, UInt8, SInt8: 1; UInt16, SInt16: 2; int,
//   unsigned int, float: 4; UInt64, SInt64, double: 8);
// - a string: signed 32-bit length, the bytes (no terminator), then 4-byte alignment;
// - an array: signed 32-bit count, then the elements; the class transfer aligns after it;
// - typeless data: signed 32-bit byte count, the bytes, then alignment;
// - StreamingInfo: offset, size (unsigned 32 bits each), path (string).
//
// The reader byte-swaps every multi-byte value when its flags hold kSwapEndianess. Counts
// are checked against the bytes left in the stream: a count that cannot fit marks the
// stream damaged (CachedReader::HasReadPastEnd), leaves the container as it was and makes
// every later read yield zeros.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "serialize/CachedReader.h"
#include "serialize/SwapEndianBytes.h"
#include "serialize/TransferBase.h"

class Object;

// Target platform of a write for the running platform.
constexpr int32_t kBuildTargetRunningPlatform = -2;

class BinaryWriteTransfer : public TransferBase
{
public:
    BinaryWriteTransfer() : m_TargetPlatform(kBuildTargetRunningPlatform), m_WriteSetting(0) {}

    void SetupWrite(CacheWriterBase& sink, TransferFlags flags, int32_t targetPlatform = kBuildTargetRunningPlatform, int32_t writeSetting = 0);
    // Completes the sink with the final size.
    bool CompleteWriting() { return m_Writer.CompleteWriting(); }
    CachedWriter& GetCachedWriter() { return m_Writer; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    int32_t GetWriteSetting() const { return m_WriteSetting; }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        if (SkipsField(metaFlags))
            return;
        SerializeTraits<T>::Transfer(data, *this);
        if (metaFlags & kAlignBytesFlag)
            Align();
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        Transfer(data, name, metaFlags);
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        static_assert(std::is_trivially_copyable_v<T>, "basic values are plain bytes");
        m_Writer.Write(&data, sizeof(T));
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        typedef typename SerializeTraits<Container>::value_type Element;
        const int32_t count = static_cast<int32_t>(SerializeContainer::Size(data));
        m_Writer.Write(count);
        Element* elements = SerializeContainer::Data(data);
        if constexpr (SerializeTraits<Element>::kIsBasicType)
        {
            if (count > 0)
                m_Writer.Write(elements, sizeof(Element) * static_cast<size_t>(count));
        }
        else
        {
            for (int32_t i = 0; i < count; ++i)
                SerializeTraits<Element>::Transfer(elements[i], *this);
        }
    }

    // Length and bytes, then alignment.
    void TransferString(core::string& data);

    void Align() { m_Writer.Align(); }

    void TransferTypeless(int32_t* byteCount, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);
    // The bytes, then alignment.
    void TransferTypelessData(size_t byteCount, const void* data);
    void TransferStreamingInfo(const char* name, StreamingInfo& info);

private:
    CachedWriter m_Writer;
    int32_t m_TargetPlatform;
    int32_t m_WriteSetting;
};

class BinaryReadTransfer : public TransferBase
{
public:
    BinaryReadTransfer() : m_MemLabel(kMemBaseObject) {}

    // The caller initialises the cursor (GetCachedReader().InitRead) before transferring.
    void SetupRead(TransferFlags flags, MemLabelId objectLabel) { m_Flags = flags; m_MemLabel = objectLabel; }
    CachedReader& GetCachedReader() { return m_Reader; }
    MemLabelId GetMemLabel() const { return m_MemLabel; }
    // A read went past the end of the stream or a count was damaged.
    bool HasFailed() const { return m_Reader.HasReadPastEnd(); }

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        if (SkipsField(metaFlags))
            return;
        SerializeTraits<T>::Transfer(data, *this);
        if (metaFlags & kAlignBytesFlag)
            Align();
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        Transfer(data, name, metaFlags);
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        static_assert(std::is_trivially_copyable_v<T>, "basic values are plain bytes");
        m_Reader.Read(&data, sizeof(T));
        if (IsSwapEndianess())
            SwapEndianBytes(data);
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        typedef typename SerializeTraits<Container>::value_type Element;
        int32_t count = 0;
        TransferBasicData(count);
        if (!CheckCount(count, SerializeTraits<Element>::kMinimumByteSize))
            return;
        SerializeContainer::Resize(data, static_cast<size_t>(count));
        Element* elements = SerializeContainer::Data(data);
        if constexpr (SerializeTraits<Element>::kIsBasicType)
        {
            if (count > 0)
                m_Reader.Read(elements, sizeof(Element) * static_cast<size_t>(count));
            if constexpr (sizeof(Element) > 1)
            {
                if (IsSwapEndianess())
                {
                    for (int32_t i = 0; i < count; ++i)
                        SwapEndianBytes(elements[i]);
                }
            }
        }
        else
        {
            for (int32_t i = 0; i < count; ++i)
                SerializeTraits<Element>::Transfer(elements[i], *this);
        }
    }

    // Reads the length, resizes the string and reads the bytes (the class transfer aligns).
    void TransferString(core::string& data);

    void Align() { m_Reader.Align(); }
    void ReadDirect(void* destination, size_t byteCount) { m_Reader.Read(destination, byteCount); }

    // Reads the byte count (0 when damaged).
    void TransferTypeless(int32_t* byteCount, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);
    // Nothing when byteCount is 0; otherwise reads the bytes (skips them when destination is
    // null) and aligns.
    void TransferTypelessData(size_t byteCount, void* destination);
    void TransferStreamingInfo(const char* name, StreamingInfo& info);

    // A count that is negative or cannot fit into the rest of the stream marks it damaged
    // and gives false. Readers of other containers (script arrays) check theirs here too.
    bool CheckCount(int32_t count, int32_t minimumElementBytes);

private:

    CachedReader m_Reader;
    MemLabelId m_MemLabel;
};

// Whole objects through memory streams (transfer flags as given; kOmitGameObjectLink keeps
// a component's game-object link out).
//
// Empties and frees buffer, then writes the object through its TransferWrite. Logs "Error
// while writing serialized data." when the stream cannot be completed to the buffer's size.
bool WriteObjectToBuffer(Object& object, dynamic_array<uint8_t>& buffer, TransferFlags flags);
// Reads the object through its TransferRead from position 0, with the object's label. Logs
// "Error while reading serialized data." when reading went past the end (or met a damaged
// count); reading fewer bytes than the buffer holds is fine.
bool ReadObjectFromBuffer(Object& object, const dynamic_array<uint8_t>& buffer, TransferFlags flags);
// Copies source's serialized state into destination of the same class ("Source and
// Destination Types do not match" otherwise), then runs its CheckConsistency and
// OnAfterLoad (0). The destination keeps its own game-object link.
bool CopySerializedState(Object& source, Object& destination);
