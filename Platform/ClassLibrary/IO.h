#pragma once
// Text writers, the standard console output, byte streams and the formattable interface.
//
// TextWriter routes every write into three virtual members (a character, a string, a range of
// a character array); the base turns strings and ranges into characters, so a subclass needs
// only Write(char16_t). Console.Out starts as a writer to the process's standard output and
// is replaced by SetOut; writes made through Console go to whatever writer is installed at
// the time of the call.
//
// Stream is the abstract byte stream (read, write, seek, length); MemoryStream keeps its bytes
// in a growable buffer and can be opened read-only or made non-seekable (the states a caller
// that checks a stream's abilities must handle).

#include <cstdint>
#include <vector>
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace System::Text
{
class Encoding;
}

namespace System
{

// An object that turns itself into text under a format and a format provider. Formatting is
// invariant here, so a null provider stands for the invariant culture.
class IFormattable : public managed::Interface
{
    KELVO_INTERFACE(IFormattable)
public:
    virtual managed::Ref<String> ToString(const managed::Ref<String>& format, const managed::Ref<Object>& formatProvider) = 0;
};
}

namespace System::IO
{
class TextWriter : public Object
{
    KELVO_CLASS(TextWriter, Object)
public:
    // ---- writes (each override point is one virtual member)
    virtual void Write(char16_t value);
    // Nothing for null.
    virtual void Write(const managed::Ref<String>& value);
    // count characters of buffer from index: ArgumentNullException for a null buffer,
    // ArgumentOutOfRangeException for a negative index or count, ArgumentException when the
    // range passes the end.
    virtual void Write(const managed::Ref<managed::Array<char16_t>>& buffer, int32_t index, int32_t count);
    void WriteLine();
    void WriteLine(const managed::Ref<String>& value);
    virtual void Flush() {}
    virtual managed::Ref<Text::Encoding> get_Encoding() = 0;
    // "\n".
    managed::Ref<String> get_NewLine() const;
};

// The writer behind the console's first output: UTF-8 to the standard output.
class StandardOutputWriter final : public TextWriter
{
    KELVO_CLASS(StandardOutputWriter, TextWriter)
public:
    using TextWriter::Write;
    void Write(char16_t value) override;
    void Write(const managed::Ref<String>& value) override;
    managed::Ref<Text::Encoding> get_Encoding() override;
};

enum class SeekOrigin : int32_t
{
    Begin = 0,
    Current = 1,
    End = 2,
};
}

KELVO_ENUM(System::IO::SeekOrigin);

namespace System::IO
{

class Stream : public Object
{
    KELVO_CLASS(Stream, Object)
public:
    virtual bool get_CanRead() = 0;
    virtual bool get_CanSeek() = 0;
    virtual bool get_CanWrite() = 0;
    // NotSupportedException when the stream cannot seek.
    virtual int64_t get_Length() = 0;
    virtual int64_t get_Position() = 0;
    virtual void set_Position(int64_t value) = 0;
    // Bytes read into buffer at offset (at most count); 0 at the end.
    virtual int32_t Read(const managed::Ref<managed::Array<uint8_t>>& buffer, int32_t offset, int32_t count) = 0;
    virtual void Write(const managed::Ref<managed::Array<uint8_t>>& buffer, int32_t offset, int32_t count) = 0;
    // The new position.
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
    virtual void Flush() {}

protected:
    // The checks every Read and Write makes of its arguments.
    static void CheckBufferArguments(const managed::Ref<managed::Array<uint8_t>>& buffer, int32_t offset, int32_t count);
};

class MemoryStream : public Stream
{
    KELVO_CLASS(MemoryStream, Stream)
public:
    // An empty, growable stream that can read, write and seek.
    MemoryStream() = default;
    // A copy of the bytes; `writable` false makes a read-only stream. ArgumentNullException
    // for null bytes.
    MemoryStream(const managed::Ref<managed::Array<uint8_t>>& bytes, bool writable);

    bool get_CanRead() override { return true; }
    bool get_CanSeek() override { return m_Seekable; }
    bool get_CanWrite() override { return m_Writable; }
    int64_t get_Length() override;
    int64_t get_Position() override;
    void set_Position(int64_t value) override;
    int32_t Read(const managed::Ref<managed::Array<uint8_t>>& buffer, int32_t offset, int32_t count) override;
    void Write(const managed::Ref<managed::Array<uint8_t>>& buffer, int32_t offset, int32_t count) override;
    // IOException-free form: a position before the start raises ArgumentOutOfRangeException.
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    managed::Ref<managed::Array<uint8_t>> ToArray() const;

    // Test and adapter use: the stream stops answering seeks and lengths.
    void MakeNonSeekable() { m_Seekable = false; }

private:
    void CheckSeekable() const;

    std::vector<uint8_t> m_Bytes;
    int64_t m_Position = 0;
    bool m_Writable = true;
    bool m_Seekable = true;
};
}

namespace System
{
class Console : public Object
{
    KELVO_CLASS(Console, Object)
public:
    // The installed writer (the standard output's until SetOut).
    static managed::Ref<IO::TextWriter> get_Out();
    // ArgumentNullException for null.
    static void SetOut(const managed::Ref<IO::TextWriter>& writer);
    static void Write(const managed::Ref<String>& value);
    static void WriteLine(const managed::Ref<String>& value);
};
}
