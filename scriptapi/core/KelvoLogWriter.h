#pragma once
// The class library's console output routed into the engine console, and the small classes
// the engine calls by name next to it: ClassLibraryInitializer (its Init runs once at
// start-up and installs the writer), ManagedStreamHelpers (the callbacks with which the
// engine reads a script stream, each writing its result through a native address) and
// LowerResBlitTexture (a member the engine only looks up).
//
// KelvoLogWriter holds no state; every write becomes one internal call that prints the text
// unchanged (no line end added, no log entry, so log listeners never see it).

#include <cstdint>
#include "Platform/ClassLibrary/IO.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
class KelvoLogWriter : public System::IO::TextWriter
{
    KELVO_CLASS(KelvoLogWriter, System::IO::TextWriter)
public:
    // A new writer installed as the class library's console output.
    static void Init();
    // The class library's shared UTF-8 encoding.
    managed::Ref<System::Text::Encoding> get_Encoding() override;
    // A non-null string to the engine console; null is ignored.
    static void WriteStringToKelvoLog(const managed::Ref<System::String>& text);
    // One string per write: the character, the string (nothing for null), count characters of
    // the buffer from index.
    void Write(char16_t value) override;
    void Write(const managed::Ref<System::String>& value) override;
    void Write(const managed::Ref<managed::Array<char16_t>>& buffer, int32_t index, int32_t count) override;

private:
    static void WriteStringToKelvoLogImpl(const managed::Ref<System::String>& text);
};

class ClassLibraryInitializer : public System::Object
{
    KELVO_CLASS(ClassLibraryInitializer, System::Object)
public:
    // KelvoLogWriter::Init.
    static void Init();
};

class ManagedStreamHelpers : public System::Object
{
    KELVO_CLASS(ManagedStreamHelpers, System::Object)
public:
    using ByteArray = managed::Array<uint8_t>;
    // ArgumentNullException for null; ArgumentException when the stream cannot read, then
    // when it cannot seek (both naming the stream).
    static void CheckStream(const managed::Ref<System::IO::Stream>& stream);
    // Each first refuses a zero result address (ArgumentException), then checks the stream,
    // then stores the result (32 bits for Read, 64 for Seek and Length) at the address.
    static void ManagedStreamRead(const managed::Ref<ByteArray>& buffer, int32_t offset, int32_t count,
        const managed::Ref<System::IO::Stream>& stream, void* returnValueAddress);
    static void ManagedStreamSeek(int64_t offset, int32_t origin, const managed::Ref<System::IO::Stream>& stream, void* returnValueAddress);
    static void ManagedStreamLength(const managed::Ref<System::IO::Stream>& stream, void* returnValueAddress);

private:
    static void CheckResultAddress(void* returnValueAddress);
};

class LowerResBlitTexture : public System::Object
{
    KELVO_CLASS(LowerResBlitTexture, System::Object)
public:
    // Nothing: the member exists to be found by name.
    void LowerResBlitTextureDontStripMe() {}
};
}
