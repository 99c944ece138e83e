#pragma once
// System.Text.Encoding: UTF8, Unicode (UTF-16 little-endian), BigEndianUnicode, UTF32 and
// ASCII. Decoding never fails: each malformed sequence becomes U+FFFD (ASCII: '?' for
// characters it cannot encode). GetString does not skip a byte-order mark; GetPreamble gives
// the mark, and DetectFromPreamble picks the encoding a mark names.

#include <cstdint>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/String.h"

namespace System::Text
{
class Encoding : public Object
{
    KELVO_CLASS(Encoding, Object)

public:
    enum class Kind : int32_t
    {
        Utf8,
        Utf16LittleEndian,
        Utf16BigEndian,
        Utf32LittleEndian,
        Ascii,
    };

    Encoding() = default;
    Encoding(Kind kind, bool emitPreamble) : m_Kind(kind), m_EmitPreamble(emitPreamble) {}

    managed::Ref<managed::Array<uint8_t>> GetBytes(const managed::Ref<String>& text) const;
    managed::Ref<managed::Array<uint8_t>> GetBytes(const managed::Ref<managed::Array<char16_t>>& chars) const;
    int32_t GetByteCount(const managed::Ref<String>& text) const;
    managed::Ref<String> GetString(const managed::Ref<managed::Array<uint8_t>>& bytes) const;
    managed::Ref<String> GetString(const managed::Ref<managed::Array<uint8_t>>& bytes, int32_t index, int32_t count) const;
    int32_t GetCharCount(const managed::Ref<managed::Array<uint8_t>>& bytes) const;
    managed::Ref<managed::Array<uint8_t>> GetPreamble() const;
    managed::Ref<String> get_WebName() const;
    int32_t get_CodePage() const;

    // Engine-side helpers on plain buffers.
    std::u16string Decode(const uint8_t* bytes, size_t count) const;
    std::string Encode(std::u16string_view text) const;

    static managed::Ref<Encoding> get_UTF8();
    static managed::Ref<Encoding> get_Unicode();
    static managed::Ref<Encoding> get_BigEndianUnicode();
    static managed::Ref<Encoding> get_UTF32();
    static managed::Ref<Encoding> get_ASCII();
    // The encoding a byte-order mark at the start names (UTF-8, UTF-16 either order, UTF-32
    // little-endian), or null; `preambleLength` receives the mark's length.
    static managed::Ref<Encoding> DetectFromPreamble(const uint8_t* bytes, size_t count, int32_t& preambleLength);

private:
    Kind m_Kind = Kind::Utf8;
    bool m_EmitPreamble = true;
};

// new UTF8Encoding(false): UTF-8 without a preamble.
class UTF8Encoding final : public Encoding
{
    KELVO_CLASS(UTF8Encoding, Encoding)

public:
    explicit UTF8Encoding(bool encoderShouldEmitUTF8Identifier = false) : Encoding(Kind::Utf8, encoderShouldEmitUTF8Identifier) {}
};
}
