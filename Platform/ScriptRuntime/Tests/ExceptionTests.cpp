#include <gtest/gtest.h>
#include <stdexcept>
#include "Platform/ScriptRuntime/Tests/TestAssembly.h"

using namespace RuntimeTests;
using managed::Ref;

namespace ExceptionTestsDetail
{
// Raising through a named script-side function, for the stack trace.
[[gnu::noinline]] void ThrowFromScript(const char* message)
{
    managed::Raise<System::FormatException>(message);
}
}

TEST(ManagedException, CaughtByManagedClassThroughTheHierarchy)
{
    struct Case
    {
        void (*raise)();
        bool isArgument;
        bool isSystem;
    };
    const Case cases[] = {
        {[] { managed::Raise<System::ArgumentNullException>("value"); }, true, true},
        {[] { managed::Raise<System::ArgumentOutOfRangeException>("index"); }, true, true},
        {[] { managed::Raise<System::ArgumentException>("bad"); }, true, true},
        {[] { managed::Raise<System::ObjectDisposedException>("stream"); }, false, true},
        {[] { managed::Raise<KelvoEngine::KelvoException>("engine"); }, false, true},
        {[] { managed::Raise<System::Exception>("plain"); }, false, false},
    };
    for (const Case& c : cases)
    {
        bool caughtArgument = false, caughtSystem = false, caughtAny = false;
        try
        {
            c.raise();
        }
        catch (managed::Catch<System::ArgumentException>)
        {
            caughtArgument = true;
        }
        catch (managed::Catch<System::SystemException>)
        {
            caughtSystem = true;
        }
        catch (managed::Catch<System::Exception>)
        {
            caughtAny = true;
        }
        EXPECT_EQ(caughtArgument, c.isArgument);
        EXPECT_EQ(caughtSystem, !c.isArgument && c.isSystem);
        EXPECT_EQ(caughtAny, !c.isSystem);
    }
    // Derived exceptions derive in C++ too.
    EXPECT_THROW(managed::Raise<System::DivideByZeroException>(), managed::Thrown<System::ArithmeticException>);
    EXPECT_THROW(managed::Raise<System::MissingMethodException>(), managed::Thrown<System::MissingMemberException>);
    EXPECT_THROW(managed::Raise<System::Collections::Generic::KeyNotFoundException>(), managed::Thrown<System::SystemException>);
}

TEST(ManagedException, CreatedByNameAtRunTimeIsCaughtByItsClass)
{
    // The class is only known by name; raising it throws its own C++ type.
    managed::Class* klass = managed::FindClass(managed::kCorlibName, "System", "InvalidCastException");
    ASSERT_NE(klass, nullptr);
    ASSERT_NE(klass->GetOperations().createWithMessage, nullptr);
    Ref<System::String> message = managed::Str("made by name");
    Ref<System::Exception> exception = Ref<System::Exception>::Adopt(klass->GetOperations().createWithMessage(message.Get()));
    try
    {
        managed::Throw(exception);
        FAIL();
    }
    catch (managed::Catch<System::InvalidCastException> e)
    {
        EXPECT_EQ(managed::ToUtf8(e->get_Message()), "made by name");
        EXPECT_EQ(e.Get().Get(), exception.Get());
    }
    // And so is a stored exception raised again.
    try
    {
        managed::Throw(exception);
    }
    catch (managed::Catch<System::Exception> e)
    {
        EXPECT_STREQ(e.what(), "System.InvalidCastException: made by name");
    }
    EXPECT_THROW(managed::Throw(Ref<System::Exception>()), managed::Thrown<System::NullReferenceException>);
}

TEST(ManagedException, MessagesAndParameterNames)
{
    struct Case
    {
        Ref<System::Exception> exception;
        const char* message;
    };
    const Case cases[] = {
        {New<System::ArgumentNullException>("target"), "Value cannot be null.\nParameter name: target"},
        {New<System::ArgumentException>(managed::Str("Bad size"), managed::Str("size")), "Bad size\nParameter name: size"},
        {New<System::ArgumentOutOfRangeException>("index"), "Specified argument was out of the range of valid values.\nParameter name: index"},
        {New<System::IndexOutOfRangeException>(), "Index was outside the bounds of the array."},
        {New<System::ObjectDisposedException>("Socket"), "Cannot access a disposed object.\nObject name: 'Socket'."},
        {New<System::NullReferenceException>(System::String::Empty()), ""},
        {New<System::Exception>(), "Exception of type 'System.Exception' was thrown."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(managed::ToUtf8(c.exception->get_Message()), c.message);
    Ref<System::Exception> outer = New<System::Exception>(managed::Str("outer"), New<System::FormatException>("inner"));
    EXPECT_EQ(outer->get_InnerException()->GetClass(), System::FormatException::StaticClass());
    EXPECT_NE(managed::ToUtf8(outer->ToString()).find("System.FormatException: inner"), std::string::npos);
}

TEST(ManagedException, StackTraceListsScriptFrames)
{
    managed::AddScriptNamespace("ExceptionTestsDetail::");
    try
    {
        ExceptionTestsDetail::ThrowFromScript("bad digits");
        FAIL();
    }
    catch (managed::Catch<System::FormatException> e)
    {
        std::string trace = managed::ToUtf8(e->get_StackTrace());
        EXPECT_NE(trace.find("ExceptionTestsDetail:ThrowFromScript (char const*)"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("managed::"), std::string::npos) << trace;
    }
}

TEST(ManagedException, NativeExceptionsBecomeManagedAtTheBoundary)
{
    auto convert = [](auto raise) -> Ref<System::Exception> {
        try
        {
            raise();
        }
        catch (...)
        {
            return managed::detail::CurrentExceptionAsManaged();
        }
        return Ref<System::Exception>();
    };
    EXPECT_EQ(convert([] { throw std::bad_alloc(); })->GetClass(), System::OutOfMemoryException::StaticClass());
    Ref<System::Exception> runtime = convert([] { throw std::runtime_error("disk full"); });
    EXPECT_EQ(runtime->GetClass(), System::Exception::StaticClass());
    EXPECT_EQ(managed::ToUtf8(runtime->get_Message()), "Native exception: disk full");
    EXPECT_EQ(convert([] { throw 42; })->GetClass(), System::Exception::StaticClass());
    EXPECT_EQ(convert([] { managed::Raise<System::FormatException>(); })->GetClass(), System::FormatException::StaticClass());
}

TEST(ManagedNumbers, FloatToIntegerSaturatesLikeTheTarget)
{
    EXPECT_EQ(managed::ToInt32(3e9), 2147483647);
    EXPECT_EQ(managed::ToInt32(-3e9f), -2147483647 - 1);
    EXPECT_EQ(managed::ToInt32(std::nan("")), 0);
    EXPECT_EQ(managed::ToInt32(2147483647.0), 2147483647);
    EXPECT_EQ(managed::ToInt32(2147483648.0f), 2147483647);
    EXPECT_EQ(managed::ToInt32(-2.9), -2);
    EXPECT_EQ(managed::ToInt64(1e30), INT64_MAX);
    EXPECT_EQ(managed::ToUInt32(-1.0f), 0u);
    EXPECT_EQ(managed::ToByte(300.0), 255);
    EXPECT_EQ(managed::ToInt32(std::numeric_limits<double>::infinity()), 2147483647);

    EXPECT_EQ(managed::Divide(7, 2), 3);
    EXPECT_EQ(managed::Remainder(-7, 2), -1);
    EXPECT_THROW(managed::Divide(1, 0), managed::Thrown<System::DivideByZeroException>);
    EXPECT_THROW(managed::Remainder(1, 0), managed::Thrown<System::DivideByZeroException>);
    EXPECT_THROW(managed::Divide(INT32_MIN, -1), managed::Thrown<System::OverflowException>);
    EXPECT_EQ(managed::Remainder(INT32_MIN, -1), 0);
}
