#include "serialize/TypeTreeReadTransfer.h"

#include <cstring>
#include "Runtime/Logging/LogAssert.h"

namespace TypeTreeReadTransferDetail
{
constexpr uint32_t kAlignedMask = kAlignBytesFlag | kAnyChildUsesAlignBytesFlag;
constexpr int32_t kNoCachedElement = 0x7fffffff;
constexpr size_t kReservedStackEntries = 64;

bool HasFixedExtent(const TypeTreeNode& node)
{
    return node.m_ByteSize >= 0 && (node.m_MetaFlag & kAnyChildUsesAlignBytesFlag) == 0;
}

// Fixed size and nothing aligned: elements lie at fixed distances.
bool IsPlainFixedSize(const TypeTreeNode& node)
{
    return node.m_ByteSize >= 0 && (node.m_MetaFlag & kAlignedMask) == 0;
}
}

TypeTreeReadTransfer::TypeTreeReadTransfer()
    : m_MemLabel(kMemBaseObject)
    , m_DataStart(0)
    , m_DataSize(0)
    , m_PositionStack(kMemTempAlloc)
    , m_ArrayStack(kMemTempAlloc)
    , m_NameConversions(nullptr)
    , m_DidReadLastProperty(false)
{
    m_PositionStack.reserve(TypeTreeReadTransferDetail::kReservedStackEntries);
    m_ArrayStack.reserve(TypeTreeReadTransferDetail::kReservedStackEntries);
}

void TypeTreeReadTransfer::BeginObject(TypeTreeIterator storedRoot, int64_t dataStart, int64_t dataSize, TransferFlags flags, MemLabelId label)
{
    m_OldBaseType = storedRoot;
    m_DataStart = dataStart;
    m_DataSize = dataSize > 0 ? dataSize : 0;
    m_Flags = flags;
    m_MemLabel = label;
    m_PositionStack.clear();
    m_ArrayStack.clear();
    m_NameConversions = nullptr;
    m_DidReadLastProperty = false;
}

bool TypeTreeReadTransfer::MatchesField(TypeTreeIterator child, const char* fieldName, const NameConversionRegistry::OldNameSet& local,
    const NameConversionRegistry::OldNameSet& global)
{
    const char* stored = child.Name();
    if (TypeTreeNameEquals(stored, fieldName))
        return true;
    return NameConversionRegistry::ContainsOldName(local, stored) || NameConversionRegistry::ContainsOldName(global, stored);
}

FieldLookupResult TypeTreeReadTransfer::BeginTransfer(const char* fieldName, const char* typeName, ConversionFunction* outConverter, bool anyTypeName)
{
    using namespace TypeTreeReadTransferDetail;
    if (outConverter != nullptr)
        *outConverter = nullptr;
    m_DidReadLastProperty = false;
    if (m_OldBaseType.IsNull())
        return kFieldAbsent;

    if (m_PositionStack.empty())
    {
        if (!TypeTreeNameEquals(m_OldBaseType.Name(), fieldName))
            ErrorString("name != m_OldBaseType.Name()");
        m_PositionStack.push_back(PositionEntry{m_OldBaseType, typeName, m_DataStart, 1, m_DataStart, m_OldBaseType.Children()});
        return kFieldReadThroughTree;
    }

    PositionEntry& top = m_PositionStack.back();
    const TypeTreeIterator parent = top.node;

    // Fast search: on from the child found last.
    TypeTreeIterator found;
    int64_t position = top.childCursor;
    for (TypeTreeIterator child = top.childHint; !child.IsNull(); child = child.Next())
    {
        if (TypeTreeNameEquals(child.Name(), fieldName))
        {
            found = child;
            break;
        }
        position = SkipStoredData(child, position);
    }
    // Full search from the first child, also under former names.
    if (found.IsNull())
    {
        // Former names of the field: the per-read table first, then the registry.
        const NameConversionRegistry::OldNameSet local = NameConversionRegistry::FindOldNames(m_NameConversions, top.expectedType, fieldName);
        const NameConversionRegistry::OldNameSet global = NameConversionRegistry::FindOldNames(GetNameConversionRegistry(), top.expectedType, fieldName);
        position = top.dataPosition;
        for (TypeTreeIterator child = parent.Children(); !child.IsNull(); child = child.Next())
        {
            if (MatchesField(child, fieldName, local, global))
            {
                found = child;
                break;
            }
            position = SkipStoredData(child, position);
        }
        if (found.IsNull())
            return kFieldAbsent;
    }
    top.childHint = found;
    top.childCursor = position;

    // The element "data" of an array: locate element k.
    if (parent.GetNode().m_IsArray != 0 && found != parent.Children() && !m_ArrayStack.empty())
    {
        ArrayEntry& array = m_ArrayStack.back();
        const int32_t k = array.elementCounter;
        const TypeTreeNode& element = found.GetNode();
        if (!IsPlainFixedSize(element))
        {
            int32_t index = 0;
            int64_t p = position;
            if (array.cachedIndex <= k)
            {
                index = array.cachedIndex;
                p = array.cachedPosition;
            }
            for (; index < k && p < DataEnd(); ++index)
                p = SkipStoredData(found, p);
            array.cachedIndex = k;
            array.cachedPosition = p;
            position = p;
        }
        else
            position += static_cast<int64_t>(k) * element.m_ByteSize;
        ++array.elementCounter;
    }

    m_PositionStack.push_back(PositionEntry{found, typeName, position, 1, position, found.Children()});

    const char* storedType = found.Type();
    if (anyTypeName || TypeTreeNameEquals(storedType, typeName))
    {
        return IsPlainFixedSize(found.GetNode()) ? kFieldReadDirectly : kFieldReadThroughTree;
    }
    if (outConverter != nullptr)
        *outConverter = FindBasicTypeConversion(storedType, typeName);
    return kFieldConvert;
}

void TypeTreeReadTransfer::EndTransfer()
{
    if (!m_PositionStack.empty())
        m_PositionStack.pop_back();
    m_DidReadLastProperty = true;
}

bool TypeTreeReadTransfer::BeginArrayTransfer(const char* fieldName, const char* typeName, int32_t& outSize)
{
    if (BeginTransfer(fieldName, typeName, nullptr, false) == kFieldAbsent)
        return false;
    ConversionFunction converter = nullptr;
    const FieldLookupResult r = BeginTransfer("size", "int", &converter, false);
    if (r > 0)
    {
        int32_t size = 0;
        ReadBytesAt(&size, sizeof(size), GetCurrentDataPosition());
        if (IsSwapEndianess())
            SwapEndianBytes(size);
        outSize = size;
    }
    else if (r < 0 && converter != nullptr)
        converter(&outSize, *this);
    if (r != kFieldAbsent)
        EndTransfer();
    m_ArrayStack.push_back(ArrayEntry{0, -1, TypeTreeReadTransferDetail::kNoCachedElement});
    return true;
}

void TypeTreeReadTransfer::EndArrayTransfer()
{
    if (!m_ArrayStack.empty())
        m_ArrayStack.pop_back();
    EndTransfer();
}

void TypeTreeReadTransfer::ResetArrayElementCounter()
{
    if (!m_ArrayStack.empty())
        m_ArrayStack.back().elementCounter = 0;
}

void TypeTreeReadTransfer::MoveToArrayElement(int64_t position)
{
    if (m_PositionStack.empty())
        return;
    PositionEntry& top = m_PositionStack.back();
    top.dataPosition = position;
    top.childCursor = position;
    top.childHint = top.node.Children();
    if (!m_ArrayStack.empty())
        ++m_ArrayStack.back().elementCounter;
}

bool TypeTreeReadTransfer::CheckElementCount(int32_t count, int32_t minimumElementBytes)
{
    if (count >= 0)
    {
        // The elements follow the 4-byte count of the array node.
        const int64_t elementsStart = GetCurrentDataPosition() + 4;
        const int64_t available = DataEnd() - elementsStart;
        const int64_t needed = static_cast<int64_t>(count) * (minimumElementBytes > 0 ? minimumElementBytes : 1);
        if (count == 0 || needed <= available)
            return true;
    }
    m_Reader.MarkDamaged();
    return false;
}

int64_t TypeTreeReadTransfer::GetCurrentDataPosition() const
{
    return m_PositionStack.empty() ? m_DataStart : m_PositionStack.back().dataPosition;
}

TypeTreeIterator TypeTreeReadTransfer::GetCurrentStoredNode() const
{
    return m_PositionStack.empty() ? TypeTreeIterator() : m_PositionStack.back().node;
}

void TypeTreeReadTransfer::ReadBytesAt(void* destination, size_t byteCount, int64_t position)
{
    // Nothing outside the object's data is read.
    if (position < m_DataStart || position > DataEnd() || static_cast<int64_t>(byteCount) > DataEnd() - position)
    {
        std::memset(destination, 0, byteCount);
        if (position >= 0)
            m_Reader.NoteRefusedRead(static_cast<size_t>(position) + byteCount);
        m_Reader.MarkDamaged();
        return;
    }
    m_Reader.ReadAt(destination, byteCount, static_cast<size_t>(position));
}

int32_t TypeTreeReadTransfer::ReadStoredCount(int64_t position)
{
    int32_t count = 0;
    ReadBytesAt(&count, sizeof(count), position);
    if (IsSwapEndianess())
        SwapEndianBytes(count);
    return count;
}

int64_t TypeTreeReadTransfer::SkipStoredData(TypeTreeIterator node, int64_t position)
{
    using namespace TypeTreeReadTransferDetail;
    const TypeTreeNode& n = node.GetNode();
    if (HasFixedExtent(n))
        position += n.m_ByteSize;
    else if (n.m_IsArray != 0)
    {
        int32_t count = ReadStoredCount(position);
        position += 4;
        const TypeTreeIterator sizeNode = node.Children();
        const TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.Next();
        if (count < 0)
        {
            m_Reader.MarkDamaged();
            count = 0;
        }
        if (!element.IsNull() && count > 0)
        {
            const TypeTreeNode& e = element.GetNode();
            if (IsPlainFixedSize(e))
            {
                const int64_t bytes = static_cast<int64_t>(count) * e.m_ByteSize;
                if (bytes > DataEnd() - position)
                {
                    m_Reader.MarkDamaged();
                    position = DataEnd();
                }
                else
                    position += bytes;
            }
            else if (count > DataEnd() - position)
            {
                // Every variable element takes at least one byte.
                m_Reader.MarkDamaged();
                position = DataEnd();
            }
            else
            {
                for (int32_t i = 0; i < count; ++i)
                {
                    position = SkipStoredData(element, position);
                    if (position > DataEnd())
                    {
                        m_Reader.MarkDamaged();
                        position = DataEnd();
                        break;
                    }
                }
            }
        }
    }
    else
    {
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            position = SkipStoredData(child, position);
    }
    if (n.m_MetaFlag & kAlignBytesFlag)
        position = (position + 3) & ~int64_t(3);
    return position;
}

void TypeTreeReadTransfer::SetVersion(int32_t version)
{
    if (!m_PositionStack.empty())
        m_PositionStack.back().expectedVersion = version;
}

bool TypeTreeReadTransfer::IsCurrentVersion() const
{
    if (m_PositionStack.empty())
        return true;
    const PositionEntry& top = m_PositionStack.back();
    return top.node.GetNode().m_Version == top.expectedVersion;
}

bool TypeTreeReadTransfer::IsOldVersion(int32_t version) const
{
    return !m_PositionStack.empty() && m_PositionStack.back().node.GetNode().m_Version == version;
}

bool TypeTreeReadTransfer::IsVersionSmallerOrEqual(int32_t version) const
{
    return !m_PositionStack.empty() && m_PositionStack.back().node.GetNode().m_Version <= version;
}

void TypeTreeReadTransfer::SetCurrentTypeName(const char* typeName)
{
    if (!m_PositionStack.empty())
        m_PositionStack.back().expectedType = typeName;
}

void TypeTreeReadTransfer::TransferTypeless(int32_t* outSize, const char* name, TransferMetaFlags)
{
    int32_t count = 0;
    if (!BeginArrayTransfer(name, "TypelessData", count))
    {
        *outSize = 0;
        return;
    }
    *outSize = CheckElementCount(count, 1) ? count : 0;
    EndArrayTransfer();
}

void TypeTreeReadTransfer::TransferTypelessData(size_t byteCount, void* destination)
{
    if (byteCount == 0 || destination == nullptr)
        return;
    // Right after the count that TransferTypeless read.
    const int64_t position = static_cast<int64_t>(m_Reader.GetPosition());
    ReadBytesAt(destination, byteCount, position);
}

void TypeTreeReadTransfer::TransferStreamingInfo(const char* name, StreamingInfo& info)
{
    ConversionFunction converter = nullptr;
    const FieldLookupResult r = BeginTransfer(name, "StreamingInfo", &converter, true);
    if (r == kFieldAbsent)
        return;
    if (r == kFieldConvert)
    {
        if (converter != nullptr)
            converter(&info, *this);
    }
    else
    {
        Transfer(info.offset, "offset");
        Transfer(info.size, "size");
        Transfer(info.path, "path");
    }
    EndTransfer();
}
