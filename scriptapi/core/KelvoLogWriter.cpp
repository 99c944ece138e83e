#include "scriptapi/core/KelvoLogWriter.h"

#include <cstring>
#include "Platform/ClassLibrary/Encoding.h"
#include "Platform/ScriptRuntime/Reflection.h"

namespace KelvoEngine
{
void KelvoLogWriter::Init()
{
    System::Console::SetOut(managed::New<KelvoLogWriter>());
}

managed::Ref<System::Text::Encoding> KelvoLogWriter::get_Encoding()
{
    return System::Text::Encoding::get_UTF8();
}

void KelvoLogWriter::WriteStringToKelvoLog(const managed::Ref<System::String>& text)
{
    if (text.IsNull())
        return;
    WriteStringToKelvoLogImpl(text);
}

void KelvoLogWriter::WriteStringToKelvoLogImpl(const managed::Ref<System::String>& text)
{
    KELVO_ICALL(void(System::String*), "KelvoEngine.KelvoLogWriter::WriteStringToKelvoLogImpl(System.String)")(text.Get());
}

void KelvoLogWriter::Write(char16_t value)
{
    WriteStringToKelvoLog(System::String::New(value, 1));
}

void KelvoLogWriter::Write(const managed::Ref<System::String>& value)
{
    WriteStringToKelvoLog(value);
}

void KelvoLogWriter::Write(const managed::Ref<managed::Array<char16_t>>& buffer, int32_t index, int32_t count)
{
    WriteStringToKelvoLog(System::String::New(buffer, index, count));
}

void ClassLibraryInitializer::Init()
{
    KelvoLogWriter::Init();
}

void ManagedStreamHelpers::CheckResultAddress(void* returnValueAddress)
{
    if (returnValueAddress == nullptr)
        managed::Raise<System::ArgumentException>(managed::Str("Return value address cannot be 0."), managed::Str("returnValueAddress"));
}

void ManagedStreamHelpers::CheckStream(const managed::Ref<System::IO::Stream>& stream)
{
    if (stream.IsNull())
        managed::Raise<System::ArgumentNullException>(managed::Str("stream"), managed::Str("Stream reference cannot be null."));
    if (!stream->get_CanRead())
        managed::Raise<System::ArgumentException>(managed::Str("Stream does not support reading."), managed::Str("stream"));
    if (!stream->get_CanSeek())
        managed::Raise<System::ArgumentException>(managed::Str("Stream does not support seeking."), managed::Str("stream"));
}

void ManagedStreamHelpers::ManagedStreamRead(const managed::Ref<ByteArray>& buffer, int32_t offset, int32_t count,
    const managed::Ref<System::IO::Stream>& stream, void* returnValueAddress)
{
    CheckResultAddress(returnValueAddress);
    CheckStream(stream);
    const int32_t read = stream->Read(buffer, offset, count);
    std::memcpy(returnValueAddress, &read, sizeof(read));
}

void ManagedStreamHelpers::ManagedStreamSeek(int64_t offset, int32_t origin, const managed::Ref<System::IO::Stream>& stream,
    void* returnValueAddress)
{
    CheckResultAddress(returnValueAddress);
    CheckStream(stream);
    const int64_t position = stream->Seek(offset, static_cast<System::IO::SeekOrigin>(origin));
    std::memcpy(returnValueAddress, &position, sizeof(position));
}

void ManagedStreamHelpers::ManagedStreamLength(const managed::Ref<System::IO::Stream>& stream, void* returnValueAddress)
{
    CheckResultAddress(returnValueAddress);
    CheckStream(stream);
    const int64_t length = stream->get_Length();
    std::memcpy(returnValueAddress, &length, sizeof(length));
}
}

KELVO_REFLECT(KelvoEngine::KelvoLogWriter) {}
KELVO_REFLECT(KelvoEngine::ClassLibraryInitializer)
{
    KELVO_METHOD(Init);
}
KELVO_REFLECT(KelvoEngine::ManagedStreamHelpers)
{
    KELVO_METHOD(CheckStream);
    KELVO_METHOD(ManagedStreamRead);
    KELVO_METHOD(ManagedStreamSeek);
    KELVO_METHOD(ManagedStreamLength);
}
KELVO_REFLECT(KelvoEngine::LowerResBlitTexture)
{
    KELVO_METHOD(LowerResBlitTextureDontStripMe);
}
