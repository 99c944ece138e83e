// Text writers and the console output, the memory stream, frames named from C++ functions
// and the unhandled-exception event.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Platform/ClassLibrary/Diagnostics.h"
#include "Platform/ClassLibrary/IO.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Runtime.h"

namespace IOAndDiagnosticsTestsDetail
{
constexpr const char* kImage = "ClassLibraryIO.Tests.dll";

// Keeps every character it is given.
class CollectingWriter : public System::IO::TextWriter
{
    KELVO_CLASS(CollectingWriter, System::IO::TextWriter)
public:
    using System::IO::TextWriter::Write;
    void Write(char16_t value) override { text.push_back(static_cast<char>(value)); }
    managed::Ref<System::Text::Encoding> get_Encoding() override { return managed::Ref<System::Text::Encoding>(); }
    std::string text;
};

std::vector<std::string> g_Reports;
void Record(managed::Ref<System::Object> sender, managed::Ref<System::UnhandledExceptionEventArgs> args)
{
    managed::Ref<System::Exception> exception = managed::As<System::Exception>(args->get_ExceptionObject());
    g_Reports.push_back((sender.IsNull() ? std::string("no sender") : std::string("domain")) + ":" + exception->get_Message()->ToUtf8());
}
}

KELVO_REFLECT_IN(IOAndDiagnosticsTestsDetail::CollectingWriter, IOAndDiagnosticsTestsDetail::kImage) {}

namespace
{
using namespace IOAndDiagnosticsTestsDetail;
using managed::Ref;

TEST(TextWriterTests, StringsAndRangesArriveAsCharactersThroughTheInstalledConsoleWriter)
{
    Ref<System::IO::TextWriter> previous = System::Console::get_Out();
    Ref<CollectingWriter> writer = managed::New<CollectingWriter>();
    System::Console::SetOut(writer);
    System::Console::Write(managed::Str("ab"));
    System::Console::Write(Ref<System::String>());
    System::Console::WriteLine(managed::Str("c"));
    writer->Write(managed::NewArray<char16_t>({u'0', u'1', u'2', u'3', u'4', u'5'}), 2, 3);
    System::Console::SetOut(previous);
    EXPECT_EQ("abc\n234", writer->text);
    EXPECT_THROW(System::Console::SetOut(Ref<System::IO::TextWriter>()), managed::Catch<System::ArgumentNullException>);
    EXPECT_THROW(writer->Write(managed::NewArray<char16_t>(3), 2, 2), managed::Catch<System::ArgumentException>);
    EXPECT_THROW(writer->Write(Ref<managed::Array<char16_t>>(), 0, 0), managed::Catch<System::ArgumentNullException>);
}

TEST(MemoryStreamTests, ReadsWritesAndSeeksWithinItsBytes)
{
    Ref<System::IO::MemoryStream> stream = managed::New<System::IO::MemoryStream>();
    stream->Write(managed::NewArray<uint8_t>({1, 2, 3, 4}), 1, 3);
    EXPECT_EQ(3, stream->get_Length());
    EXPECT_EQ(0, stream->Seek(0, System::IO::SeekOrigin::Begin));
    Ref<managed::Array<uint8_t>> buffer = managed::NewArray<uint8_t>(5);
    EXPECT_EQ(3, stream->Read(buffer, 0, 5));
    EXPECT_EQ(0, stream->Read(buffer, 0, 5));
    EXPECT_EQ(4, (*buffer)[2]);
    EXPECT_EQ(1, stream->Seek(-2, System::IO::SeekOrigin::End));
    EXPECT_THROW(stream->Seek(-5, System::IO::SeekOrigin::Current), managed::Catch<System::ArgumentOutOfRangeException>);

    Ref<System::IO::MemoryStream> readOnly = managed::New<System::IO::MemoryStream>(managed::NewArray<uint8_t>(2), false);
    EXPECT_FALSE(readOnly->get_CanWrite());
    EXPECT_THROW(readOnly->Write(buffer, 0, 1), managed::Catch<System::NotSupportedException>);
    readOnly->MakeNonSeekable();
    EXPECT_FALSE(readOnly->get_CanSeek());
    EXPECT_THROW(readOnly->get_Length(), managed::Catch<System::NotSupportedException>);
}

TEST(StackFrameTests, FramesAreNamedFromCppFunctionNames)
{
    struct Case
    {
        const char* function;
        const char* nameSpace;
        const char* typeName; // null: no declaring type
        const char* method;
        std::vector<std::string> parameters;
    };
    const Case cases[] = {
        {"KelvoEngine::Debug::Log(managed::Ref<System::Object> const&)", "KelvoEngine", "Debug", "Log", {"Object"}},
        {"game::Team::Score(int, float, bool)", "", "Team", "Score", {"Int32", "Single", "Boolean"}},
        {"System::IO::TextWriter::Write(char16_t)", "System.IO", "TextWriter", "Write", {"Char"}},
        {"Loose()", "", nullptr, "Loose", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.function);
        Ref<System::Diagnostics::StackFrame> frame = System::Diagnostics::StackTrace::FrameFromFunctionName(c.function);
        EXPECT_EQ(c.method, frame->GetMethodName()->ToUtf8());
        EXPECT_EQ(c.typeName != nullptr, frame->HasDeclaringType());
        if (c.typeName != nullptr)
        {
            EXPECT_EQ(c.typeName, frame->GetTypeName()->ToUtf8());
            EXPECT_EQ(c.nameSpace, frame->GetTypeNamespace()->ToUtf8());
        }
        std::vector<std::string> parameters;
        for (const Ref<System::String>& name : *frame->GetParameterTypeNames())
            parameters.push_back(name->ToUtf8());
        EXPECT_EQ(c.parameters, parameters);
        EXPECT_TRUE(frame->GetFileName().IsNull());
    }
    EXPECT_FALSE(System::Diagnostics::Debugger::get_IsAttached());
    EXPECT_THROW(managed::New<System::Diagnostics::StackTrace>(Ref<managed::Array<Ref<System::Diagnostics::StackFrame>>>())->GetFrame(0),
        managed::Catch<System::ArgumentOutOfRangeException>);
}

TEST(AppDomainTests, TheRuntimesUnhandledReportsReachTheEventHandlersOnce)
{
    g_Reports.clear();
    Ref<System::UnhandledExceptionEventHandler> handler = managed::Bind<System::UnhandledExceptionEventHandler>(&Record);
    Ref<System::AppDomain> domain = System::AppDomain::get_CurrentDomain();
    domain->add_UnhandledException(handler);
    managed::ReportUnhandledException(managed::New<System::Exception>("lost"));
    domain->remove_UnhandledException(handler);
    managed::ReportUnhandledException(managed::New<System::Exception>("after"));
    EXPECT_EQ(std::vector<std::string>{"domain:lost"}, g_Reports);
}
}
