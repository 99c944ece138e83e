#include "Modules/JSONSerialize/JsonWriteTransfer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/Utilities/HexUtilities.h"
#include <rapidjson/prettywriter.h>
#include <rapidjson/writer.h>

namespace JsonWriteTransferFile
{
constexpr size_t kReservedDepth = 64;

// The output of the text writers: a growable byte array under TempAlloc.
class ByteOutput
{
public:
    typedef char Ch;
    ByteOutput() : m_Bytes(kMemTempAlloc) {}
    void Put(char c) { m_Bytes.push_back(c); }
    void Flush() {}
    const dynamic_array<char>& Bytes() const { return m_Bytes; }

private:
    dynamic_array<char> m_Bytes;
};

typedef rapidjson::UTF8<> Encoding;

// A writer that writes NaN and the infinities as the bare words NaN, Infinity and -Infinity.
template<class Base>
class NonFiniteWriter : public Base
{
public:
    explicit NonFiniteWriter(ByteOutput& output) : Base(output) {}
    bool Double(double value)
    {
        if (std::isnan(value))
            return Base::RawValue("NaN", 3, rapidjson::kNumberType);
        if (std::isinf(value))
            return value > 0 ? Base::RawValue("Infinity", 8, rapidjson::kNumberType) : Base::RawValue("-Infinity", 9, rapidjson::kNumberType);
        return Base::Double(value);
    }
};
}

JsonWriteTransfer::JsonWriteTransfer(int32_t options)
    : TransferBase(static_cast<TransferFlags>(options))
    , m_NamedNodes(kMemDynamicArray)
    , m_MetaFlags(kMemDynamicArray)
    , m_Current(nullptr)
{
    m_NamedNodes.reserve(JsonWriteTransferFile::kReservedDepth);
    m_MetaFlags.reserve(JsonWriteTransferFile::kReservedDepth);
    m_MetaFlags.push_back(0);
    m_Document.SetObject();
    m_Current = &m_Document;
}

JsonWriteTransfer::~JsonWriteTransfer()
{
    for (NamedNode* node : m_NamedNodes)
        KELVO_DELETE(node, kMemDynamicArray);
}

void JsonWriteTransfer::AttachNode(JsonValue& parent, const char* name, JsonValue& child)
{
    if (parent.IsArray())
        parent.PushBack(child, m_Document.GetAllocator());
    else if (parent.IsObject())
    {
        JsonValue key(name != nullptr ? name : "", m_Document.GetAllocator());
        parent.AddMember(key, child, m_Document.GetAllocator());
    }
    else
        ErrorString("Unexpected node type.");
}

void JsonWriteTransfer::SetVersion(int32_t version)
{
    char text[256];
    std::snprintf(text, sizeof(text), "%d", version);
    JsonValue value(text, m_Document.GetAllocator());
    AttachNode(*m_Current, "serializedVersion", value);
}

void JsonWriteTransfer::SetStringValue(const char* text)
{
    m_Current->SetString(text != nullptr ? text : "", m_Document.GetAllocator());
}

void JsonWriteTransfer::WriteUInt8(uint8_t value)
{
    if ((m_MetaFlags.back() & kTreatAsBoolean) != 0)
        m_Current->SetBool(value != 0);
    else
        m_Current->SetUint(value);
}

void JsonWriteTransfer::WriteInt64(int64_t value, bool isSigned)
{
    if ((m_MetaFlags.back() & kTransferHex64) == 0)
    {
        if (isSigned)
            m_Current->SetInt64(value);
        else
            m_Current->SetUint64(static_cast<uint64_t>(value));
        return;
    }
    // The bytes in memory order, high nibble first.
    char text[17];
    BytesToHexString(&value, sizeof(value), text);
    text[16] = '\0';
    SetStringValue(text);
}

void JsonWriteTransfer::BeginNamedObject(const char* name)
{
    NamedNode* node = KELVO_NEW(NamedNode, kMemDynamicArray){JsonValue(rapidjson::kObjectType), core::string(kMemString)};
    if (name != nullptr)
        node->name = name;
    m_NamedNodes.push_back(node);
    m_Current = &node->value;
}

void JsonWriteTransfer::EndNamedObject()
{
    if (m_NamedNodes.empty())
        return;
    NamedNode* top = m_NamedNodes.back();
    JsonValue& parent = m_NamedNodes.size() > 1 ? m_NamedNodes[m_NamedNodes.size() - 2]->value : static_cast<JsonValue&>(m_Document);
    AttachNode(parent, top->name.c_str(), top->value);
    m_Current = &parent;
    m_NamedNodes.pop_back();
    KELVO_DELETE(top, kMemDynamicArray);
}

void JsonWriteTransfer::TransferPPtr(int32_t instanceID, const char* name, TransferMetaFlags metaFlags)
{
    TransferValue(name, metaFlags, [&] {
        FileAndPathID stored = ObjectReferenceTransfer::InstanceIDToStored(instanceID, NeedsInstanceIDRemapping());
        Transfer(stored.fileID, "m_FileID", kReferenceFieldMetaFlags);
        Transfer(stored.pathID, "m_PathID", kReferenceFieldMetaFlags);
    });
}

void JsonWriteTransfer::WriteText(core::string& out, bool pretty)
{
    using namespace JsonWriteTransferFile;
    ByteOutput output;
    if (pretty)
    {
        NonFiniteWriter<rapidjson::PrettyWriter<ByteOutput, Encoding, Encoding, JsonAllocator>> writer(output);
        writer.SetIndent(' ', 4);
        m_Document.Accept(writer);
    }
    else
    {
        NonFiniteWriter<rapidjson::Writer<ByteOutput, Encoding, Encoding, JsonAllocator>> writer(output);
        m_Document.Accept(writer);
    }
    out.assign(output.Bytes().data(), output.Bytes().size());
}
