#pragma once
// Safe reading through a stored type tree: used when the stored tree of a class differs
// from the running class's tree (or the stored byte order differs). The class's transfer
// function asks for its fields by name and type name; the reader finds each one in the
// stored tree, computes where its data lies, and answers:
//   0  the stored data has no such field (the member keeps its value; no EndTransfer),
//   2  same type, fixed size, nothing aligned inside: readable directly at its position,
//   1  same type, to be read through the tree,
//  -1  another stored type: a conversion function (or none) is handed back.
// Fields the class no longer asks for are skipped; fields found in another order are found
// by a full search.
//
// Damaged stored counts (negative, or larger than the object's data) are treated as empty
// and mark the stream (CachedReader::MarkDamaged); nothing outside the object's data is read.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "serialize/CachedReader.h"
#include "serialize/ConversionTable.h"
#include "serialize/NameConversionRegistry.h"
#include "serialize/SwapEndianBytes.h"
#include "serialize/TransferBase.h"
#include "serialize/TypeTree.h"

class TypeTreeReadTransfer;

// The conversion from a stored basic type to the asked type (ConversionTable.h), or null
// when none is registered.
ConversionFunction FindBasicTypeConversion(const char* storedTypeName, const char* expectedTypeName);
// True when a stored field named storedName may be read as fieldName of typeName (fields
// renamed with RegisterAllowNameConversion).
bool IsAllowedFieldNameConversion(const char* typeName, const char* storedName, const char* fieldName);

enum FieldLookupResult : int32_t
{
    kFieldConvert = -1,
    kFieldAbsent = 0,
    kFieldReadThroughTree = 1,
    kFieldReadDirectly = 2,
};

class TypeTreeReadTransfer : public TransferBase
{
public:
    TypeTreeReadTransfer();

    // Prepares one object read; the caller then initialises the cursor at dataStart
    // (GetCachedReader().InitRead) and calls the object's TransferSafeRead slot.
    void BeginObject(TypeTreeIterator storedRoot, int64_t dataStart, int64_t dataSize, TransferFlags flags, MemLabelId label);

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    CachedReader& GetCachedReader() { return m_Reader; }
    MemLabelId GetMemLabel() const { return m_MemLabel; }
    bool HasFailed() const { return m_Reader.HasReadPastEnd(); }

    FieldLookupResult BeginTransfer(const char* fieldName, const char* typeName, ConversionFunction* outConverter, bool anyTypeName);
    // Closes the field opened by a non-zero BeginTransfer and marks it read.
    void EndTransfer();
    bool BeginArrayTransfer(const char* fieldName, const char* typeName, int32_t& outSize);
    void EndArrayTransfer();

    void SetVersion(int32_t version);
    // Stored version of the current field equals the expected one / v / is at most v.
    bool IsCurrentVersion() const;
    bool IsOldVersion(int32_t version) const;
    bool IsVersionSmallerOrEqual(int32_t version) const;
    void SetCurrentTypeName(const char* typeName);
    // Set by EndTransfer, cleared by BeginTransfer: callers check it before using a value.
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }

    // The stream position of the current field's data and its stored node.
    int64_t GetCurrentDataPosition() const;
    TypeTreeIterator GetCurrentStoredNode() const;
    // Reads byteCount bytes at the current field's position as stored (no byte reversal);
    // zeros, and the stream marked damaged, when they lie outside the object's data.
    void ReadCurrentValue(void* destination, size_t byteCount) { ReadBytesAt(destination, byteCount, GetCurrentDataPosition()); }

    // A per-read table of former field names, asked before the process-wide registry
    // (null: none; BeginObject clears it).
    void SetNameConversionTable(const NameConversionRegistry* table) { m_NameConversions = table; }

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
        ConversionFunction converter = nullptr;
        const FieldLookupResult r = BeginTransfer(name, typeName, &converter, false);
        if (r == kFieldAbsent)
            return;
        if (r == kFieldConvert)
        {
            if (converter != nullptr)
                converter(&data, *this);
        }
        else
            SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }

    // A basic value at the current field's position (bytes reversed under kSwapEndianess).
    template<class T>
    void TransferBasicData(T& data)
    {
        static_assert(std::is_trivially_copyable_v<T>, "basic values are plain bytes");
        ReadBytesAt(&data, sizeof(T), GetCurrentDataPosition());
        if (IsSwapEndianess())
            SwapEndianBytes(data);
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags metaFlags = kNoTransferMetaFlags)
    {
        typedef typename SerializeTraits<Container>::value_type Element;
        const char* elementType = SerializeTraits<Element>::GetTypeString(nullptr);
        TransferArrayElements(data, elementType, false, SerializeTraits<Element>::kMinimumByteSize,
            [this](Element& element) { SerializeTraits<Element>::Transfer(element, *this); });
    }

    // What TransferArrayElements found.
    enum ArrayReadResult
    {
        kArrayAbsent = -1,
        // The stored count was negative or larger than the object's data can hold: the
        // container is emptied and the stream marked damaged.
        kArrayDamaged = -2,
    };
    // The stored "Array" under the current field into data (resized to the stored count; new
    // elements default-constructed), each element found as "data" of elementType (any stored
    // type name with anyElementTypeName) and read by readElement(element) at its node. Elements
    // of a fixed byte size without aligned children are read at computed positions after one
    // lookup; otherwise each element is looked up, an absent one keeps its default and one of
    // another basic type goes through the registered conversion. Returns the count read, or
    // kArrayAbsent / kArrayDamaged.
    template<class Container, class ReadElement>
    int32_t TransferArrayElements(Container& data, const char* elementType, bool anyElementTypeName, int32_t minimumElementBytes,
        ReadElement&& readElement)
    {
        typedef typename SerializeTraits<Container>::value_type Element;
        int32_t count = static_cast<int32_t>(SerializeContainer::Size(data));
        if (!BeginArrayTransfer("Array", "Array", count))
            return kArrayAbsent;
        int32_t result = count;
        if (!CheckElementCount(count, minimumElementBytes))
        {
            count = 0;
            result = kArrayDamaged;
        }
        SerializeContainer::Resize(data, static_cast<size_t>(count));
        Element* elements = SerializeContainer::Data(data);
        if (count > 0)
        {
            const FieldLookupResult r = BeginTransfer("data", elementType, nullptr, anyElementTypeName);
            const int32_t elementSize = r != kFieldAbsent ? GetCurrentStoredNode().GetNode().m_ByteSize : 0;
            ResetArrayElementCounter();
            if (r == kFieldReadDirectly)
            {
                const int64_t first = GetCurrentDataPosition();
                bool done = false;
                if constexpr (SerializeTraits<Element>::kIsBasicType)
                {
                    if (elementSize == static_cast<int32_t>(sizeof(Element)))
                    {
                        // Fixed-size basic elements: one read for the whole array.
                        ReadBytesAt(elements, sizeof(Element) * static_cast<size_t>(count), first);
                        if (sizeof(Element) > 1 && IsSwapEndianess())
                        {
                            for (int32_t k = 0; k < count; ++k)
                                SwapEndianBytes(elements[k]);
                        }
                        done = true;
                    }
                }
                if (!done)
                {
                    for (int32_t k = 0; k < count; ++k)
                    {
                        MoveToArrayElement(first + static_cast<int64_t>(k) * elementSize);
                        readElement(elements[k]);
                    }
                }
                EndTransfer();
            }
            else
            {
                if (r != kFieldAbsent)
                    EndTransfer();
                for (int32_t k = 0; k < count; ++k)
                {
                    ConversionFunction converter = nullptr;
                    const FieldLookupResult e = BeginTransfer("data", elementType, &converter, anyElementTypeName);
                    if (e == kFieldAbsent)
                        continue;
                    if (e == kFieldConvert)
                    {
                        if (converter != nullptr)
                            converter(&elements[k], *this);
                    }
                    else
                        readElement(elements[k]);
                    EndTransfer();
                }
            }
        }
        EndArrayTransfer();
        return result;
    }

    // False (and the stream marked damaged) for a negative count or one the rest of the
    // object's data cannot hold at minimumElementBytes per element; call right after
    // BeginArrayTransfer.
    bool CheckElementCount(int32_t count, int32_t minimumElementBytes);

    void TransferString(core::string& data) { TransferSTLStyleArray(data, kHideInEditorMask); }
    // Alignment is implied by the stored tree.
    void Align() {}

    // outSize = the stored byte count (0 when absent); TransferTypelessData reads the bytes
    // right after the count.
    void TransferTypeless(int32_t* outSize, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);
    void TransferTypelessData(size_t byteCount, void* destination);
    void TransferStreamingInfo(const char* name, StreamingInfo& info);

private:
    struct PositionEntry
    {
        TypeTreeIterator node;
        const char* expectedType;
        int64_t dataPosition;
        int32_t expectedVersion;
        int64_t childCursor;
        TypeTreeIterator childHint;
    };
    struct ArrayEntry
    {
        int32_t elementCounter;
        int64_t cachedPosition;
        int32_t cachedIndex;
    };

    // Position after one field's stored data.
    int64_t SkipStoredData(TypeTreeIterator node, int64_t position);
    int32_t ReadStoredCount(int64_t position);
    void ReadBytesAt(void* destination, size_t byteCount, int64_t position);
    // The stored name equals fieldName or is a former name of it in one of the sets.
    static bool MatchesField(TypeTreeIterator child, const char* fieldName, const NameConversionRegistry::OldNameSet& local,
        const NameConversionRegistry::OldNameSet& global);
    void ResetArrayElementCounter();
    void MoveToArrayElement(int64_t position);
    int64_t DataEnd() const { return m_DataStart + m_DataSize; }

    CachedReader m_Reader;
    MemLabelId m_MemLabel;
    int64_t m_DataStart;
    int64_t m_DataSize;
    TypeTreeIterator m_OldBaseType;
    dynamic_array<PositionEntry> m_PositionStack;
    dynamic_array<ArrayEntry> m_ArrayStack;
    const NameConversionRegistry* m_NameConversions;
    bool m_DidReadLastProperty;
};
