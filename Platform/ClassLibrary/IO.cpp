#include "Platform/ClassLibrary/IO.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include "Platform/ClassLibrary/Encoding.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Static.h"

namespace System::IO
{
namespace IOFile
{
// The argument checks of every write or read of a range of an array.
template<class E>
void CheckRange(const managed::Ref<managed::Array<E>>& buffer, int32_t offset, int32_t count, const char* offsetName)
{
    if (buffer.IsNull())
        managed::Raise<ArgumentNullException>("buffer");
    if (offset < 0)
        managed::Raise<ArgumentOutOfRangeException>(offsetName);
    if (count < 0)
        managed::Raise<ArgumentOutOfRangeException>("count");
    if (buffer->get_Length() - offset < count)
        managed::Raise<ArgumentException>("Offset and length were out of bounds for the array.");
}
}

void TextWriter::Write(char16_t)
{
}

void TextWriter::Write(const managed::Ref<String>& value)
{
    if (value.IsNull())
        return;
    for (char16_t c : value->View())
        Write(c);
}

void TextWriter::Write(const managed::Ref<managed::Array<char16_t>>& buffer, int32_t index, int32_t count)
{
    IOFile::CheckRange(buffer, index, count, "index");
    for (int32_t i = 0; i < count; ++i)
        Write((*buffer)[index + i]);
}

void TextWriter::WriteLine()
{
    Write(get_NewLine());
}

void TextWriter::WriteLine(const managed::Ref<String>& value)
{
    Write(value);
    WriteLine();
}

managed::Ref<String> TextWriter::get_NewLine() const
{
    return managed::Str(u"\n");
}

void StandardOutputWriter::Write(char16_t value)
{
    Write(String::New(value, 1));
}

void StandardOutputWriter::Write(const managed::Ref<String>& value)
{
    if (value.IsNull())
        return;
    const std::string text = value->ToUtf8();
    std::fwrite(text.data(), 1, text.size(), stdout);
}

managed::Ref<Text::Encoding> StandardOutputWriter::get_Encoding()
{
    return Text::Encoding::get_UTF8();
}

void Stream::CheckBufferArguments(const managed::Ref<managed::Array<uint8_t>>& buffer, int32_t offset, int32_t count)
{
    IOFile::CheckRange(buffer, offset, count, "offset");
}

MemoryStream::MemoryStream(const managed::Ref<managed::Array<uint8_t>>& bytes, bool writable)
{
    if (bytes.IsNull())
        managed::Raise<ArgumentNullException>("buffer");
    m_Bytes.assign(bytes->begin(), bytes->end());
    m_Writable = writable;
}

void MemoryStream::CheckSeekable() const
{
    if (!m_Seekable)
        managed::Raise<NotSupportedException>("The stream does not support seeking.");
}

int64_t MemoryStream::get_Length()
{
    CheckSeekable();
    return static_cast<int64_t>(m_Bytes.size());
}

int64_t MemoryStream::get_Position()
{
    CheckSeekable();
    return m_Position;
}

void MemoryStream::set_Position(int64_t value)
{
    CheckSeekable();
    if (value < 0)
        managed::Raise<ArgumentOutOfRangeException>("value");
    m_Position = value;
}

int32_t MemoryStream::Read(const managed::Ref<managed::Array<uint8_t>>& buffer, int32_t offset, int32_t count)
{
    CheckBufferArguments(buffer, offset, count);
    const int64_t available = static_cast<int64_t>(m_Bytes.size()) - m_Position;
    if (available <= 0)
        return 0;
    const int32_t read = available < count ? static_cast<int32_t>(available) : count;
    std::memcpy(buffer->Data() + offset, m_Bytes.data() + m_Position, static_cast<size_t>(read));
    m_Position += read;
    return read;
}

void MemoryStream::Write(const managed::Ref<managed::Array<uint8_t>>& buffer, int32_t offset, int32_t count)
{
    CheckBufferArguments(buffer, offset, count);
    if (!m_Writable)
        managed::Raise<NotSupportedException>("The stream does not support writing.");
    const int64_t end = m_Position + count;
    if (end > static_cast<int64_t>(m_Bytes.size()))
        m_Bytes.resize(static_cast<size_t>(end));
    if (count > 0)
        std::memcpy(m_Bytes.data() + m_Position, buffer->Data() + offset, static_cast<size_t>(count));
    m_Position = end;
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin)
{
    CheckSeekable();
    int64_t base = 0;
    if (origin == SeekOrigin::Current)
        base = m_Position;
    else if (origin == SeekOrigin::End)
        base = static_cast<int64_t>(m_Bytes.size());
    else if (origin != SeekOrigin::Begin)
        managed::Raise<ArgumentException>("Invalid seek origin.");
    const int64_t target = base + offset;
    if (target < 0)
        managed::Raise<ArgumentOutOfRangeException>(managed::Str("offset"), managed::Str("An attempt was made to move the position before the beginning of the stream."));
    m_Position = target;
    return m_Position;
}

managed::Ref<managed::Array<uint8_t>> MemoryStream::ToArray() const
{
    managed::Ref<managed::Array<uint8_t>> copy = managed::NewArray<uint8_t>(static_cast<int32_t>(m_Bytes.size()));
    if (!m_Bytes.empty())
        std::memcpy(copy->Data(), m_Bytes.data(), m_Bytes.size());
    return copy;
}
}

namespace System
{
namespace ConsoleFile
{
struct Statics
{
    std::mutex mutex;
    managed::Ref<IO::TextWriter> out = managed::New<IO::StandardOutputWriter>();
};
managed::Static<Statics> s_Console;
}

managed::Ref<IO::TextWriter> Console::get_Out()
{
    std::lock_guard<std::mutex> lock(ConsoleFile::s_Console->mutex);
    return ConsoleFile::s_Console->out;
}

void Console::SetOut(const managed::Ref<IO::TextWriter>& writer)
{
    if (writer.IsNull())
        managed::Raise<ArgumentNullException>("newOut");
    std::lock_guard<std::mutex> lock(ConsoleFile::s_Console->mutex);
    ConsoleFile::s_Console->out = writer;
}

void Console::Write(const managed::Ref<String>& value)
{
    get_Out()->Write(value);
}

void Console::WriteLine(const managed::Ref<String>& value)
{
    get_Out()->WriteLine(value);
}
}

KELVO_REFLECT_IN(System::IFormattable, managed::kCorlibName) {}
KELVO_REFLECT_IN(System::IO::TextWriter, managed::kCorlibName) { c.Abstract(); }
KELVO_REFLECT_IN(System::IO::StandardOutputWriter, managed::kCorlibName) {}
KELVO_REFLECT_IN(System::IO::Stream, managed::kCorlibName) { c.Abstract(); }
KELVO_REFLECT_IN(System::IO::MemoryStream, managed::kCorlibName) {}
KELVO_REFLECT_IN(System::Console, managed::kCorlibName) {}
KELVO_REFLECT_ENUM_IN(System::IO::SeekOrigin, managed::kCorlibName, {"Begin", System::IO::SeekOrigin::Begin},
    {"Current", System::IO::SeekOrigin::Current}, {"End", System::IO::SeekOrigin::End});
