#include "Modules/JSONSerialize/JsonReadTransfer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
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

}

JsonReadTransfer::JsonReadTransfer(const char* text, int32_t options, MemLabelId label)
    : TransferBase(static_cast<TransferFlags>(options))
    , m_Label(label)
    , m_ExpectedVersion(0)
    , m_TypeName(nullptr)
    , m_DidRead(false)
    , m_Current(nullptr)
    , m_Entries(kMemTempAlloc)
    , m_ArrayCursor(0)
{
    m_Entries.reserve(JsonReadTransferFile::kReservedDepth);
    m_Entries.push_back(Entry{-1, 0});
    m_Document.Parse<rapidjson::kParseNanAndInfFlag>(text != nullptr ? text : "");
    if (!m_Document.HasParseError() && m_Document.IsObject())
        m_Current = &m_Document;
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
