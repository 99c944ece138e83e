#pragma once
// The transfer kind that turns the fields a transfer function visits into a JSON value tree
// (JsonValue.h) whose root is an object. Each field becomes a member of the current object
// (an element when the current value is an array), in call order; two fields of one name give
// two members. Plain values, strings and vectors have the forms below; a structure is an
// object holding the members its own transfer writes (SetVersion first gives a leading
// "serializedVersion" string member).
//
// | field                          | JSON                                                     |
// |--------------------------------|----------------------------------------------------------|
// | int, SInt16, SInt8             | signed integer                                           |
// | unsigned int, UInt16           | unsigned integer                                         |
// | UInt8                          | integer; true / false under kTreatAsBoolean              |
// | bool                           | true / false                                             |
// | SInt64, UInt64                 | integer; under kTransferHex64 the 8 bytes in memory      |
// |                                | order as 16 lowercase hex digits                         |
// | float, double                  | number (a float widened to double)                       |
// | string                         | string                                                   |
// | vector                         | array of the elements, each with the vector's meta flags |
//
// With option kSkipEditorOnlyFields, fields whose own meta flags hold kEditorOnlyField are
// not written. One thread from construction to destruction.

#include <cstdint>
#include <type_traits>
#include "Modules/JSONSerialize/JsonValue.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialize/SerializeTraits.h"
#include "serialize/TransferBase.h"

class JsonWriteTransfer : public TransferBase
{
public:
    explicit JsonWriteTransfer(int32_t options = 0);
    ~JsonWriteTransfer();
    JsonWriteTransfer(const JsonWriteTransfer&) = delete;
    JsonWriteTransfer& operator=(const JsonWriteTransfer&) = delete;

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    // ---- fields
    // Writes one field as a member of the current value (see the header).
    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferMetaFlags);
    // Writes one field whose value fill() builds as the current value (an empty object to
    // start with); skipped fields call nothing.
    template<class Fill>
    void TransferValue(const char* name, TransferMetaFlags metaFlags, Fill&& fill);
    // The body of a vector field: the current value becomes an array of the elements.
    template<class T, size_t A>
    void TransferArray(dynamic_array<T, A>& elements, TransferMetaFlags metaFlags);
    // Adds the member "serializedVersion" holding the version as a decimal string.
    void SetVersion(int32_t version);
    // Replaces the current value with a copy of text.
    void SetStringValue(const char* text);
    // The binary transfers' alignment has no JSON form.
    void Align() {}
    // One object reference as {"m_FileID": int32, "m_PathID": int64}: the instance id and 0,
    // or with option bit kReadWriteFromSerializedFile the object's local identifier in the file
    // being written.
    void TransferPPtr(int32_t instanceID, const char* name, TransferMetaFlags metaFlags);

    // ---- the text
    // Replaces out with the document as JSON: compact (no white space), or pretty (four spaces
    // per level, no final newline). NaN and the infinities are the bare words NaN, Infinity and
    // -Infinity; bytes below 0x20 in strings are escaped, bytes from 0x80 kept as they are.
    void WriteText(core::string& out, bool pretty);

    // ---- nested objects by name (report writers)
    // Opens an object; it becomes the current value.
    void BeginNamedObject(const char* name);
    // Attaches the innermost named object to the enclosing one, or to the root.
    void EndNamedObject();

    // ---- the tree
    // Adds a finished child to parent: appended to an array, a member of an object; any other
    // parent logs "Unexpected node type." and is left as it was.
    void AttachNode(JsonValue& parent, const char* name, JsonValue& child);
    JsonDocument& GetDocument() { return m_Document; }
    JsonValue& GetCurrentValue() { return *m_Current; }
    int32_t GetOptions() const { return static_cast<int32_t>(m_Flags); }
    // The combined meta flags of the field being written.
    uint32_t GetActiveMetaFlags() const { return m_MetaFlags.back(); }

private:
    struct NamedNode
    {
        JsonValue value;
        core::string name;
    };

    template<class T>
    void WriteValue(T& data);
    void WriteUInt8(uint8_t value);
    void WriteInt64(int64_t value, bool isSigned);

    dynamic_array<NamedNode*> m_NamedNodes; // owned, label DynamicArray
    dynamic_array<uint32_t> m_MetaFlags;
    JsonValue* m_Current;
    JsonDocument m_Document;
};

template<class Fill>
void JsonWriteTransfer::TransferValue(const char* name, TransferMetaFlags metaFlags, Fill&& fill)
{
    if (SkipsField(metaFlags))
        return;
    m_MetaFlags.push_back(static_cast<uint32_t>(metaFlags) | m_MetaFlags.back());
    JsonValue* parent = m_Current;
    JsonValue local(rapidjson::kObjectType);
    m_Current = &local;
    fill();
    AttachNode(*parent, name, local);
    m_MetaFlags.pop_back();
    m_Current = parent;
}

template<class T>
void JsonWriteTransfer::Transfer(T& data, const char* name, TransferMetaFlags metaFlags)
{
    TransferValue(name, metaFlags, [&] { WriteValue(data); });
}

template<class T, size_t A>
void JsonWriteTransfer::TransferArray(dynamic_array<T, A>& elements, TransferMetaFlags metaFlags)
{
    m_Current->SetArray();
    for (T& element : elements)
        Transfer(element, "data", metaFlags);
}

template<class T>
void JsonWriteTransfer::WriteValue(T& data)
{
    if constexpr (HasJsonForm<T>)
        JsonForm<T>::Write(data, *this);
    else if constexpr (std::is_same_v<T, bool>)
        m_Current->SetBool(data);
    else if constexpr (std::is_same_v<T, uint8_t>)
        WriteUInt8(data);
    else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>)
        WriteInt64(static_cast<int64_t>(data), std::is_same_v<T, int64_t>);
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        m_Current->SetInt(static_cast<int32_t>(data));
    else if constexpr (std::is_integral_v<T>)
        m_Current->SetUint(static_cast<uint32_t>(data));
    else if constexpr (std::is_floating_point_v<T>)
        m_Current->SetDouble(static_cast<double>(data));
    else if constexpr (std::is_same_v<T, core::string>)
        SetStringValue(data.c_str());
    else if constexpr (SerializeTraits<T>::kIsContainer && !std::is_same_v<T, RefCountedString>)
        TransferArray(data, kNoTransferMetaFlags);
    else
        SerializeTraits<T>::Transfer(data, *this);
}
