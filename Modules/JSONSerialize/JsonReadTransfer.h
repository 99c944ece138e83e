#pragma once
// The transfer kind that fills an object's fields from a parsed JSON document. Each field is
// looked up by name in the current JSON object (under a former name registered with
// RegisterAllowNameConversion for the current type name when the name itself is absent),
// converted from whatever JSON value is there, and left untouched when there is none:
// reading into an existing object overwrites only what the JSON holds. A structure reads its
// members inside its own JSON object; a vector is resized to the JSON array (null: empty) and
// its elements read in order, new elements starting as value-initialised storage.
//
// Conversions (the JSON kind against the field type; "other" is any kind not listed):
// - int, SInt16, SInt8: an int32 integer as is; another number truncated toward zero and
//   clamped to 0..4294967295; a string by decimal parse; cut to the field's width; other 0.
// - UInt8, UInt16, unsigned int: a uint32 integer as is; another number as above; a string
//   by decimal parse, or "true"/"false" (any case) under kTreatAsBoolean; a boolean only for
//   UInt8 under kTreatAsBoolean; other 0.
// - bool: a boolean as is; a string is true when it is "true" in any case; a number when it
//   is not 0; other false.
// - SInt64, UInt64: under kTransferHex64 a string of 16 hex digits, pair by pair into the
//   bytes in memory order (a shorter or non-hex string leaves the field); else an integer of
//   the field's range as is, another number as above, a string by decimal parse; other kinds
//   leave the field.
// - float, double: a number; a string by a simple decimal parse (sign, digits, fraction; no
//   exponent, no NaN); other 0.
// - string: a copy up to the first NUL; true / false as "true" / "false"; integers in
//   decimal; other numbers with "%f"; other kinds empty.
// A vector member that is neither an array nor null logs "Unexpected node type." and the
// vector stays as it was. With option kSkipEditorOnlyFields, fields whose own meta flags hold
// kEditorOnlyField are not read. One thread from construction to destruction.

#include <cstdint>
#include <type_traits>
#include "Modules/JSONSerialize/JsonValue.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/SerializeTraits.h"
#include "serialize/TransferBase.h"

// How a read transfer takes its text: its strings are copied into the tree, or the text is
// parsed in place (its strings decoded within it), which then must outlive the transfer.
enum JsonParseMode
{
    kJsonParseCopy = 0,
    kJsonParseInPlace = 1,
};

class JsonReadTransfer : public TransferBase
{
public:
    // Parses a copy of text (NaN and infinities accepted as numbers).
    JsonReadTransfer(const char* text, int32_t options = 0, MemLabelId label = kMemTempAlloc);
    // Parses text as the mode says; a null text is an empty one.
    JsonReadTransfer(char* text, int32_t options, MemLabelId label, JsonParseMode mode);

    // Arrays and objects nested deeper than this end the parse with the handler error (code 16):
    // the tree is built and freed recursively, so outside text must not nest without bound.
    static constexpr uint32_t kMaxNestingDepth = 512;
    // The parser's error code: 0 after a parse without error, 1 to 17 (see ParseErrorMessage).
    int32_t GetParseErrorCode() const { return m_ParseError; }
    // The message of a parse error code: "No error.", "The document is empty.", ..; codes
    // outside 0 to 17 give "Unknown error.".
    static const char* ParseErrorMessage(int32_t code);

    // A transfer on the heap (TempAlloc) over text parsed in place, with options | 0x4000;
    // null with error set to "JSON parse error: <message>" when the text does not parse, or to
    // "JSON must represent an object type." when its root is not an object. Free it with
    // DestroyFromText; text must stay alive and unchanged while it is used.
    static JsonReadTransfer* CreateFromText(char* text, core::string& error, int32_t options);
    static void DestroyFromText(JsonReadTransfer* transfer);
    JsonReadTransfer(const JsonReadTransfer&) = delete;
    JsonReadTransfer& operator=(const JsonReadTransfer&) = delete;

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    // False when the text was no JSON or its root is no object; nothing can be read then.
    bool IsValid() const { return m_Current != nullptr; }

    // ---- fields
    // Reads one field (see the header). With useOwnTypeName the former-name lookup uses the
    // field's own type name instead of the enclosing object's.
    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags, bool useOwnTypeName = false);
    // The body of a vector field whose member is current.
    template<class T, size_t A>
    void TransferArray(dynamic_array<T, A>& out);
    // True when the last completed field found its member.
    bool DidReadLastField() const { return m_DidRead; }
    void SetDidReadLastField(bool didRead) { m_DidRead = didRead; }
    // One object reference: {"m_FileID", "m_PathID"}, read into instanceID under the type name
    // "PPtr<$>" ("PPtr<$" + className + ">" with a class name). Without option bit
    // kReadWriteFromSerializedFile "m_FileID" is the instance id and "m_PathID" is ignored;
    // with it the pair is a local identifier of the file being loaded. A member missing from
    // the reference leaves instanceID. Sets the did-read flag when the named member was found.
    void TransferPPtr(int32_t& instanceID, const char* name, TransferMetaFlags metaFlags, bool useOwnTypeName = false,
        const char* className = nullptr);
    // Reads one named field with fill(member): the member becomes the current value with
    // typeName as the current type name (looked up under lookupTypeName, or the current type
    // name when null); sets the did-read flag when it was found. A missing member calls nothing.
    template<class Fill>
    void TransferMember(const char* name, TransferMetaFlags metaFlags, const char* lookupTypeName, const char* typeName, Fill&& fill);
    // The pair of the current value (an object; anything else leaves instanceID).
    void ReadPPtrMembers(int32_t& instanceID);
    // Makes value current with typeName for the members read from it; restores on destruction.
    class ValueScope
    {
    public:
        ValueScope(JsonReadTransfer& transfer, const JsonValue* value, const char* typeName)
            : m_Transfer(transfer)
            , m_Value(transfer.m_Current)
            , m_TypeName(transfer.m_TypeName)
        {
            transfer.m_Current = value;
            transfer.m_TypeName = typeName;
        }
        ~ValueScope()
        {
            m_Transfer.m_Current = m_Value;
            m_Transfer.m_TypeName = m_TypeName;
        }
        ValueScope(const ValueScope&) = delete;
        ValueScope& operator=(const ValueScope&) = delete;

    private:
        JsonReadTransfer& m_Transfer;
        const JsonValue* m_Value;
        const char* m_TypeName;
    };
    // The member of the current object for a named field, under the current type name (or
    // typeName when given), null when it is missing or the field is skipped.
    const JsonValue* FindFieldMember(const char* name, TransferMetaFlags metaFlags, const char* typeName = nullptr);
    // Pushes the meta flags of a field being read; PopField undoes it.
    void PushField(TransferMetaFlags metaFlags);
    void PopField();
    // Logs "Unexpected node type." as an error.
    static void ReportUnexpectedNode();
    // The stored version of the object being read: its "serializedVersion" member (a number
    // or a decimal string), 1 without one; looked up once per field and kept for the rest of
    // it, so the elements of a vector all take the first element's.
    int32_t GetVersion();
    // The version the reader expects; nothing compares with it.
    void SetVersion(int32_t version) { m_ExpectedVersion = version; }
    void Align() {}
    bool HasFailed() const { return false; }

    // The member of value called name: the first of that name in an object, the element at
    // the array cursor in an array; else, with a type name, the first member under one of the
    // field's former names. Null when there is none.
    const JsonValue* FindMember(const char* typeName, const JsonValue* value, const char* name);

    // ---- the tree
    const JsonValue* GetCurrentValue() const { return m_Current; }
    const char* GetCurrentTypeName() const { return m_TypeName; }
    // The combined meta flags of the field being read.
    uint32_t GetActiveMetaFlags() const { return m_Entries.back().metaFlags; }
    int32_t GetOptions() const { return static_cast<int32_t>(m_Flags); }

    // ---- conversions of one JSON value (public for the value forms of other modules)
    int64_t ToInteger(const JsonValue& value, bool isSigned, bool asBoolean, bool acceptBoolean) const;
    // A boolean as is; a string "true" in any case; a number not 0; anything else false.
    bool ToBool(const JsonValue& value) const;
    bool ReadHex64(const JsonValue& value, void* out) const;
    double ToReal(const JsonValue& value, bool isDouble) const;
    void ToText(const JsonValue& value, core::string& out) const;

    // ---- text parsers (public for tests)
    // Leading white space, one sign, digits up to the first other character; wraps.
    static int64_t ParseDecimalInteger(const char* text);
    // Sign, digits, '.', digits; stops at the first other character.
    static double ParseSimpleDecimal(const char* text);

private:
    struct Entry
    {
        int32_t version;
        uint32_t metaFlags;
    };

    template<class T>
    void ReadValue(T& data);
    template<class T>
    void ReadPlain(T& data);
    const JsonValue* FindInValue(const JsonValue* value, const char* name);
    // Parses inPlaceText in place when given, else a copy of text.
    JsonReadTransfer(const char* text, char* inPlaceText, int32_t options, MemLabelId label);

    MemLabelId m_Label;
    int32_t m_ExpectedVersion;
    const char* m_TypeName; // of the object whose members are read; null at the root
    bool m_DidRead;
    const JsonValue* m_Current; // null when the text did not parse into an object
    dynamic_array<Entry> m_Entries;
    uint32_t m_ArrayCursor;
    int32_t m_ParseError;
    JsonDocument m_Document;
};

template<class T>
void JsonReadTransfer::Transfer(T& data, const char* name, TransferMetaFlags metaFlags, bool useOwnTypeName)
{
    m_DidRead = false;
    if (SkipsField(metaFlags))
        return;
    if (name != nullptr && (m_Current == nullptr || !m_Current->IsObject()))
        return;
    const char* ownTypeName = JsonTypeName<T>();
    const JsonValue* member = FindMember(useOwnTypeName ? ownTypeName : m_TypeName, m_Current, name);
    const JsonValue* savedValue = m_Current;
    const char* savedTypeName = m_TypeName;
    m_Current = member;
    m_TypeName = ownTypeName;
    if (member != nullptr)
    {
        m_Entries.push_back(Entry{-1, static_cast<uint32_t>(metaFlags) | m_Entries.back().metaFlags});
        ReadValue(data);
        m_DidRead = true;
        m_Entries.pop_back();
    }
    m_Current = savedValue;
    m_TypeName = savedTypeName;
}

template<class Fill>
void JsonReadTransfer::TransferMember(const char* name, TransferMetaFlags metaFlags, const char* lookupTypeName, const char* typeName, Fill&& fill)
{
    m_DidRead = false;
    const JsonValue* member = FindFieldMember(name, metaFlags, lookupTypeName);
    if (member == nullptr)
        return;
    PushField(metaFlags);
    {
        ValueScope scope(*this, member, typeName);
        fill(*member);
    }
    PopField();
    m_DidRead = true;
}

template<class T, size_t A>
void JsonReadTransfer::TransferArray(dynamic_array<T, A>& out)
{
    const JsonValue* array = m_Current;
    if (array == nullptr || array->IsNull())
    {
        out.resize_initialized(0);
        return;
    }
    if (!array->IsArray())
    {
        ReportUnexpectedNode();
        return;
    }
    const size_t count = array->Size();
    // New elements start zeroed (or default-made): a missing member never leaves garbage.
    out.resize_initialized(count);
    const char* savedTypeName = m_TypeName;
    for (size_t i = 0; i < count; ++i)
    {
        m_Current = &(*array)[static_cast<rapidjson::SizeType>(i)];
        m_TypeName = JsonTypeName<T>();
        ReadValue(out[i]);
    }
    m_Current = array;
    m_TypeName = savedTypeName;
}

template<class T>
void JsonReadTransfer::ReadValue(T& data)
{
    if constexpr (HasJsonForm<T>)
        JsonForm<T>::Read(data, *this);
    else if constexpr (std::is_arithmetic_v<T>)
        ReadPlain(data);
    else if constexpr (std::is_same_v<T, core::string>)
        ToText(*m_Current, data);
    else if constexpr (SerializeTraits<T>::kIsContainer && !std::is_same_v<T, RefCountedString>)
        TransferArray(data);
    else
        SerializeTraits<T>::Transfer(data, *this);
}

template<class T>
void JsonReadTransfer::ReadPlain(T& data)
{
    const JsonValue& value = *m_Current;
    const bool asBoolean = (m_Entries.back().metaFlags & kTreatAsBoolean) != 0;
    if constexpr (std::is_floating_point_v<T>)
        data = static_cast<T>(ToReal(value, std::is_same_v<T, double>));
    else if constexpr (std::is_same_v<T, bool>)
        data = ToBool(value);
    else if constexpr (sizeof(T) == 8)
    {
        if ((m_Entries.back().metaFlags & kTransferHex64) != 0)
        {
            ReadHex64(value, &data);
            return;
        }
        if (!value.IsNumber() && !value.IsString())
            return;
        if constexpr (std::is_signed_v<T>)
            data = value.IsInt64() ? value.GetInt64() : static_cast<T>(ToInteger(value, true, false, false));
        else
            data = value.IsUint64() ? value.GetUint64() : static_cast<T>(ToInteger(value, false, false, false));
    }
    else
        data = static_cast<T>(static_cast<std::make_unsigned_t<T>>(ToInteger(value, std::is_signed_v<T>, asBoolean, asBoolean && sizeof(T) == 1)));
}
