#include "Modules/JSONSerialize/JsonReadTransfer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include "Runtime/BaseClasses/ObjectReferenceTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/HexUtilities.h"
#include "serialize/NameConversionRegistry.h"

namespace JsonReadTransferFile
{
constexpr size_t kReservedDepth = 64;

// Truncated toward zero and clamped to 0..4294967295; NaN gives 0.
uint32_t ClampToUInt32(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 4294967295.0)
        return 4294967295u;
    return static_cast<uint32_t>(value);
}

typedef rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator> Reader;

// Builds the document like its own handler, refusing arrays and objects past the depth cap.
struct DepthLimitedHandler
{
    JsonDocument& document;
    uint32_t depth = 0;

    bool Null() { return document.Null(); }
    bool Bool(bool value) { return document.Bool(value); }
    bool Int(int value) { return document.Int(value); }
    bool Uint(unsigned value) { return document.Uint(value); }
    bool Int64(int64_t value) { return document.Int64(value); }
    bool Uint64(uint64_t value) { return document.Uint64(value); }
    bool Double(double value) { return document.Double(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) { return document.RawNumber(text, length, copy); }
    bool String(const char* text, rapidjson::SizeType length, bool copy) { return document.String(text, length, copy); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return document.Key(text, length, copy); }
    bool StartObject() { return ++depth <= JsonReadTransfer::kMaxNestingDepth && document.StartObject(); }
    bool EndObject(rapidjson::SizeType count)
    {
        --depth;
        return document.EndObject(count);
    }
    bool StartArray() { return ++depth <= JsonReadTransfer::kMaxNestingDepth && document.StartArray(); }
    bool EndArray(rapidjson::SizeType count)
    {
        --depth;
        return document.EndArray(count);
    }
};

// The generator JsonDocument::Populate runs: the parse, remembering its result.
template<unsigned Flags, class Stream>
struct DocumentBuilder
{
    Stream& stream;
    rapidjson::ParseResult result;

    bool operator()(JsonDocument& document)
    {
        DepthLimitedHandler handler{document};
        Reader reader;
        result = reader.Parse<Flags>(stream, handler);
        return !result.IsError();
    }
};

template<unsigned Flags, class Stream>
int32_t Populate(JsonDocument& document, Stream& stream)
{
    DocumentBuilder<Flags, Stream> builder{stream, rapidjson::ParseResult()};
    document.Populate(builder);
    return static_cast<int32_t>(builder.result.Code());
}
}

JsonReadTransfer::JsonReadTransfer(const char* text, int32_t options, MemLabelId label)
    : JsonReadTransfer(text, nullptr, options, label)
{
}

JsonReadTransfer::JsonReadTransfer(char* text, int32_t options, MemLabelId label, JsonParseMode mode)
    : JsonReadTransfer(text, mode == kJsonParseInPlace ? text : nullptr, options, label)
{
}

JsonReadTransfer::JsonReadTransfer(const char* text, char* inPlaceText, int32_t options, MemLabelId label)
    : TransferBase(static_cast<TransferFlags>(options))
    , m_Label(label)
    , m_ExpectedVersion(0)
    , m_TypeName(nullptr)
    , m_DidRead(false)
    , m_Current(nullptr)
    , m_Entries(kMemTempAlloc)
    , m_ArrayCursor(0)
    , m_ParseError(0)
{
    using namespace JsonReadTransferFile;
    m_Entries.reserve(kReservedDepth);
    m_Entries.push_back(Entry{-1, 0});
    // Iterative: the parser itself keeps no recursion; the handler caps the depth of the tree.
    constexpr unsigned kFlags = rapidjson::kParseNanAndInfFlag | rapidjson::kParseIterativeFlag;
    if (inPlaceText != nullptr)
    {
        rapidjson::InsituStringStream stream(inPlaceText);
        m_ParseError = Populate<kFlags | rapidjson::kParseInsituFlag>(m_Document, stream);
    }
    else
    {
        rapidjson::StringStream stream(text != nullptr ? text : "");
        m_ParseError = Populate<kFlags>(m_Document, stream);
    }
    if (m_ParseError == 0 && m_Document.IsObject())
        m_Current = &m_Document;
}

const char* JsonReadTransfer::ParseErrorMessage(int32_t code)
{
    static const char* const kMessages[] = {"No error.", "The document is empty.", "The document root must not follow by other values.",
        "Invalid value.", "Missing a name for object member.", "Missing a colon after a name of object member.",
        "Missing a comma or '}' after an object member.", "Missing a comma or ']' after an array element.",
        "Incorrect hex digit after \\u escape in string.", "The surrogate pair in string is invalid.", "Invalid escape character in string.",
        "Missing a closing quotation mark in string.", "Invalid encoding in string.", "Number too big to be stored in double.",
        "Miss fraction part in number.", "Miss exponent in number.", "Terminate parsing due to Handler error.", "Unspecific syntax error."};
    if (code < 0 || code >= static_cast<int32_t>(sizeof(kMessages) / sizeof(kMessages[0])))
        return "Unknown error.";
    return kMessages[code];
}

JsonReadTransfer* JsonReadTransfer::CreateFromText(char* text, core::string& error, int32_t options)
{
    void* memory = KELVO_MALLOC_ALIGNED(kMemTempAlloc, sizeof(JsonReadTransfer), 8);
    JsonReadTransfer* transfer = new (memory) JsonReadTransfer(text, options | kOmitGameObjectLink, kMemDefault, kJsonParseInPlace);
    if (transfer->m_ParseError != 0)
    {
        char message[256];
        std::snprintf(message, sizeof(message), "JSON parse error: %s", ParseErrorMessage(transfer->m_ParseError));
        error.assign(message);
        DestroyFromText(transfer);
        return nullptr;
    }
    if (!transfer->m_Document.IsObject())
    {
        error.assign("JSON must represent an object type.");
        DestroyFromText(transfer);
        return nullptr;
    }
    return transfer;
}

void JsonReadTransfer::DestroyFromText(JsonReadTransfer* transfer)
{
    if (transfer == nullptr)
        return;
    transfer->~JsonReadTransfer();
    KELVO_FREE(kMemTempAlloc, transfer);
}

const JsonValue* JsonReadTransfer::FindFieldMember(const char* name, TransferMetaFlags metaFlags, const char* typeName)
{
    if (SkipsField(metaFlags))
        return nullptr;
    if (name != nullptr && (m_Current == nullptr || !m_Current->IsObject()))
        return nullptr;
    return FindMember(typeName != nullptr ? typeName : m_TypeName, m_Current, name);
}

void JsonReadTransfer::PushField(TransferMetaFlags metaFlags)
{
    m_Entries.push_back(Entry{-1, static_cast<uint32_t>(metaFlags) | m_Entries.back().metaFlags});
}

void JsonReadTransfer::PopField()
{
    // The root entry stays.
    if (m_Entries.size() > 1)
        m_Entries.pop_back();
}

void JsonReadTransfer::ReadPPtrMembers(int32_t& instanceID)
{
    if (!NeedsInstanceIDRemapping())
    {
        // The instance id travels as the file id; the path id is read and dropped.
        int64_t pathID = 0;
        Transfer(instanceID, "m_FileID", kReferenceFieldMetaFlags);
        Transfer(pathID, "m_PathID", kReferenceFieldMetaFlags);
        return;
    }
    int32_t fileID = 0;
    int64_t pathID = 0;
    Transfer(fileID, "m_FileID", kReferenceFieldMetaFlags);
    Transfer(pathID, "m_PathID", kReferenceFieldMetaFlags);
    instanceID = ObjectReferenceTransfer::StoredToInstanceID(fileID, pathID, true);
}

void JsonReadTransfer::TransferPPtr(int32_t& instanceID, const char* name, TransferMetaFlags metaFlags, bool useOwnTypeName, const char* className)
{
    char ownTypeName[160];
    if (className != nullptr)
        std::snprintf(ownTypeName, sizeof(ownTypeName), "PPtr<$%s>", className);
    else
        std::snprintf(ownTypeName, sizeof(ownTypeName), "PPtr<$>");
    TransferMember(name, metaFlags, useOwnTypeName ? ownTypeName : nullptr, ownTypeName, [&](const JsonValue&) { ReadPPtrMembers(instanceID); });
}

void JsonReadTransfer::ReportUnexpectedNode()
{
    ErrorString("Unexpected node type.");
}

const JsonValue* JsonReadTransfer::FindInValue(const JsonValue* value, const char* name)
{
    if (value == nullptr)
        return nullptr;
    if (value->IsObject())
    {
        if (name == nullptr)
            return nullptr;
        for (JsonValue::ConstMemberIterator it = value->MemberBegin(); it != value->MemberEnd(); ++it)
        {
            if (std::strcmp(it->name.GetString(), name) == 0)
                return &it->value;
        }
        return nullptr;
    }
    if (value->IsArray())
    {
        if (m_ArrayCursor >= value->Size())
            return nullptr;
        return &(*value)[m_ArrayCursor++];
    }
    return nullptr;
}

const JsonValue* JsonReadTransfer::FindMember(const char* typeName, const JsonValue* value, const char* name)
{
    if (const JsonValue* found = FindInValue(value, name))
        return found;
    if (typeName == nullptr || name == nullptr || value == nullptr || !value->IsObject())
        return nullptr;
    const NameConversionRegistry::OldNameSet names = NameConversionRegistry::FindOldNames(GetNameConversionRegistry(), typeName, name);
    for (size_t i = 0; i < names.count; ++i)
    {
        if (const JsonValue* found = FindInValue(value, names.first[i].oldName))
            return found;
    }
    return nullptr;
}

int32_t JsonReadTransfer::GetVersion()
{
    Entry& top = m_Entries.back();
    if (top.version != -1)
        return top.version;
    int32_t version = 1;
    if (m_Current != nullptr && m_Current->IsObject())
    {
        JsonValue::ConstMemberIterator it = m_Current->FindMember("serializedVersion");
        if (it != m_Current->MemberEnd())
        {
            const JsonValue& stored = it->value;
            if (stored.IsInt())
                version = stored.GetInt();
            else if (stored.IsNumber())
                version = static_cast<int32_t>(JsonReadTransferFile::ClampToUInt32(stored.GetDouble()));
            else if (stored.IsString())
                version = static_cast<int32_t>(ParseDecimalInteger(stored.GetString()));
            else
                version = 0;
        }
    }
    top.version = version;
    return version;
}

int64_t JsonReadTransfer::ParseDecimalInteger(const char* text)
{
    const char* c = text;
    while (*c == '\t' || *c == '\n' || *c == '\v' || *c == '\f' || *c == '\r' || *c == ' ')
        ++c;
    bool negative = false;
    if (*c == '+' || *c == '-')
        negative = *c++ == '-';
    // Unsigned arithmetic wraps without signed overflow.
    uint64_t value = 0;
    for (; *c >= '0' && *c <= '9'; ++c)
        value = value * 10u + static_cast<uint64_t>(*c - '0');
    return static_cast<int64_t>(negative ? 0u - value : value);
}

double JsonReadTransfer::ParseSimpleDecimal(const char* text)
{
    const char* c = text;
    bool negative = false;
    if (*c == '+' || *c == '-')
        negative = *c++ == '-';
    double value = 0.0;
    for (; *c >= '0' && *c <= '9'; ++c)
        value = value * 10.0 + (*c - '0');
    if (*c == '.')
    {
        double factor = 0.1;
        for (++c; *c >= '0' && *c <= '9'; ++c)
        {
            value += (*c - '0') * factor;
            factor *= 0.1;
        }
    }
    return negative ? -value : value;
}

int64_t JsonReadTransfer::ToInteger(const JsonValue& value, bool isSigned, bool asBoolean, bool acceptBoolean) const
{
    using namespace JsonReadTransferFile;
    if (value.IsBool())
        return acceptBoolean && value.GetBool() ? 1 : 0;
    if (value.IsNumber())
    {
        if (isSigned && value.IsInt())
            return value.GetInt();
        if (!isSigned && value.IsUint())
            return value.GetUint();
        return ClampToUInt32(value.GetDouble());
    }
    if (value.IsString())
    {
        const char* text = value.GetString();
        if (!isSigned && asBoolean)
        {
            if (strcasecmp(text, "true") == 0)
                return 1;
            if (strcasecmp(text, "false") == 0)
                return 0;
        }
        return ParseDecimalInteger(text);
    }
    return 0;
}

bool JsonReadTransfer::ToBool(const JsonValue& value) const
{
    if (value.IsBool())
        return value.GetBool();
    if (value.IsString())
        return strcasecmp(value.GetString(), "true") == 0;
    if (value.IsNumber())
        return value.GetDouble() != 0.0;
    return false;
}

bool JsonReadTransfer::ReadHex64(const JsonValue& value, void* out) const
{
    // Only a full string of hex digits: a shorter one would be read past its end.
    if (!value.IsString() || value.GetStringLength() < 16)
        return false;
    const char* text = value.GetString();
    for (int i = 0; i < 16; ++i)
    {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    uint8_t bytes[8];
    HexStringToBytes(text, sizeof(bytes), bytes);
    std::memcpy(out, bytes, sizeof(bytes));
    return true;
}

double JsonReadTransfer::ToReal(const JsonValue& value, bool isDouble) const
{
    if (value.IsNumber())
        return value.GetDouble();
    if (value.IsString())
    {
        const double parsed = ParseSimpleDecimal(value.GetString());
        return isDouble ? static_cast<double>(static_cast<float>(parsed)) : parsed;
    }
    return 0.0;
}

void JsonReadTransfer::ToText(const JsonValue& value, core::string& out) const
{
    char text[512];
    text[0] = '\0';
    if (value.IsString())
    {
        // Up to the first NUL, as C text.
        out.assign(value.GetString());
        return;
    }
    if (value.IsTrue())
        std::snprintf(text, sizeof(text), "true");
    else if (value.IsFalse())
        std::snprintf(text, sizeof(text), "false");
    else if (value.IsInt())
        std::snprintf(text, sizeof(text), "%i", value.GetInt());
    else if (value.IsUint())
        std::snprintf(text, sizeof(text), "%u", value.GetUint());
    else if (value.IsInt64())
        std::snprintf(text, sizeof(text), "%lli", static_cast<long long>(value.GetInt64()));
    else if (value.IsUint64())
        std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value.GetUint64()));
    else if (value.IsDouble())
        std::snprintf(text, sizeof(text), "%f", value.GetDouble());
    out.assign(text);
}
