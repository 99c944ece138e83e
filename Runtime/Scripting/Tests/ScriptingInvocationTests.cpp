#include <gtest/gtest.h>
#include <string>
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjects.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using namespace BridgeTests;
namespace SR = ScriptingRuntime;

namespace ScriptingInvocationTestsDetail
{
std::string MessageOf(const ScriptingExceptionPtr& exception)
{
    managed::Ref<System::Exception> typed = managed::As<System::Exception>(exception);
    return typed.IsNull() ? std::string() : typed->get_Message()->ToUtf8();
}

std::string ClassNameOf(const ScriptingObjectPtr& object)
{
    ScriptingClassPtr klass = SR::ObjectGetClass(object);
    return klass != nullptr ? std::string(SR::ClassGetNamespace(klass)) + "." + SR::ClassGetName(klass) : std::string();
}
}
using namespace ScriptingInvocationTestsDetail;

class ScriptingInvocationTests : public BridgeFixture
{
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        LoadTestAssemblies();
        target = Scripting::NewObjectWithConstructor(ScriptThing::StaticClass(), nullptr);
    }
    ScriptingObjectPtr target;
};

TEST_F(ScriptingInvocationTests, CheckRefusesMismatchedCountsAndAdjustTrims)
{
    ScriptingInvocation invocation(target, "Hit");
    ASSERT_NE(invocation.method, nullptr);
    invocation.AddInt(20);
    invocation.AddFloat(2.5f);
    invocation.AddInt(99);
    invocation.AddString("surplus");
    LogCapture capture;
    EXPECT_FALSE(invocation.Check()); // refused silently
    EXPECT_TRUE(capture.Messages().empty());
    EXPECT_TRUE(invocation.InvokeChecked().IsNull());
    invocation.AdjustArgumentCount();
    EXPECT_EQ(invocation.GetCount(), 2);
    EXPECT_TRUE(invocation.Check());
    EXPECT_EQ(invocation.InvokeInt(), 42);

    // Too few arguments are never passed to the runtime.
    ScriptingInvocation tooFew(target, "Hit");
    tooFew.AddInt(1);
    EXPECT_TRUE(tooFew.Invoke().IsNull());
    EXPECT_EQ(capture.Messages().size(), 1u);

    // A null method: Check logs, a plain Invoke returns null without a word.
    ScriptingInvocation missing(target, "Missing");
    EXPECT_EQ(missing.method, nullptr);
    LogCapture nullMethod;
    EXPECT_TRUE(missing.Invoke().IsNull());
    EXPECT_TRUE(nullMethod.Messages().empty());
    EXPECT_FALSE(missing.Check());
    EXPECT_EQ(nullMethod.Messages(), std::vector<std::string>{"Failed to call function because it was null"});
}

TEST_F(ScriptingInvocationTests, ThrowingMethodReturnsNullLogsOnceAndHandsTheExceptionOut)
{
    ScriptingInvocation invocation(target, "Fail");
    invocation.AddInt(3);
    invocation.contextInstanceID = 1234;
    EntryCapture capture;
    ScriptingExceptionPtr exception;
    EXPECT_TRUE(invocation.Invoke(&exception).IsNull());
    ASSERT_FALSE(exception.IsNull());
    EXPECT_EQ(MessageOf(exception), "failed 3");
    ASSERT_EQ(capture.entries.size(), 1u);
    EXPECT_EQ(capture.entries[0].message, "InvalidOperationException: failed 3");
    EXPECT_EQ(capture.entries[0].mode, 0x420100u);
    EXPECT_EQ(capture.entries[0].instanceID, 1234);
    EXPECT_EQ(capture.entries[0].exceptionType, "InvalidOperationException");

    // Logging off: the exception still comes out, nothing is written.
    invocation.logException = false;
    EntryCapture quiet;
    EXPECT_TRUE(invocation.Invoke(&exception).IsNull());
    EXPECT_FALSE(exception.IsNull());
    EXPECT_TRUE(quiet.entries.empty());
}

TEST_F(ScriptingInvocationTests, TypedResults)
{
    EntryCapture capture;
    ScriptingInvocation failInt(target, "FailInt");
    EXPECT_EQ(failInt.InvokeInt(), 0);
    ScriptingInvocation failBool(target, "FailBool");
    EXPECT_FALSE(failBool.InvokeBool());
    EXPECT_EQ(capture.entries.size(), 2u);

    ScriptingInvocation ready(target, "IsReady");
    EXPECT_TRUE(ready.InvokeBool()); // power 7 from the constructor

    ScriptingInvocation store(ScriptThing::StaticClass(), "Store");
    store.targetObject = target;
    ScriptingObjectPtr stored;
    store.AddOutReference(&stored);
    EXPECT_TRUE(store.Check());
    store.Invoke();
    EXPECT_EQ(Scripting::ScriptingStringToCore(stored), "stored");
}

TEST_F(ScriptingInvocationTests, ConvertingInvokeBoxesAndConverts)
{
    // Sum(long, double) given an int and a float: the runtime converts both.
    ScriptingInvocation sum(target, "Sum");
    sum.AddInt(40);
    sum.AddFloat(2.5f);
    ScriptingExceptionPtr exception;
    ScriptingObjectPtr result = sum.Invoke(&exception, true);
    ASSERT_TRUE(exception.IsNull());
    EXPECT_EQ(*static_cast<double*>(SR::ObjectUnbox(result)), 42.5);

    // A float cannot become an integer parameter.
    ScriptingInvocation wrong(target, "Sum");
    wrong.AddFloat(1.5f);
    wrong.AddDouble(1.0);
    wrong.logException = false;
    EXPECT_TRUE(wrong.Invoke(&exception, true).IsNull());
    EXPECT_EQ(ClassNameOf(exception), "System.ArgumentException");
}

TEST_F(ScriptingInvocationTests, CopiesPointAtTheirOwnSlots)
{
    ScriptingArguments arguments;
    arguments.AddBoolean(1);
    arguments.AddBoolean(2);
    arguments.AddInt(-5);
    arguments.AddString("text");
    int32_t data = 9;
    arguments.AddStruct(&data);
    arguments.AddLong(-1234567890123LL);
    EXPECT_EQ(arguments.GetValueSlot(1), 2u); // stored as given

    ScriptingArguments copy(arguments);
    ASSERT_EQ(copy.GetCount(), 6);
    EXPECT_EQ(copy.GetValueSlot(0), 1u);
    EXPECT_EQ(copy.GetValueSlot(1), 0u); // only 1 is true in a copy
    EXPECT_EQ(copy.GetArgumentList()[2], &copy.GetValueSlot(2));
    EXPECT_NE(copy.GetArgumentList()[2], arguments.GetArgumentList()[2]);
    EXPECT_EQ(*static_cast<int32_t*>(copy.GetArgumentList()[2]), -5);
    EXPECT_EQ(copy.GetArgumentList()[3], arguments.GetArgumentList()[3]); // the same string
    EXPECT_EQ(copy.GetArgumentList()[4], &data);
    EXPECT_EQ(*static_cast<int64_t*>(copy.GetArgumentList()[5]), -1234567890123LL);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(copy.GetKind(i), arguments.GetKind(i));

    copy = copy; // nothing happens
    EXPECT_EQ(copy.GetCount(), 6);
    copy.Reset();
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_EQ(copy.GetArgumentList()[0], nullptr);
}

// Regression: a 13th argument was written past the twelve slots of the block.
TEST_F(ScriptingInvocationTests, AThirteenthArgumentIsRefusedWithAnError)
{
    struct Case
    {
        const char* kind;
        void (*add)(ScriptingArguments&);
    };
    static ScriptingObjectPtr s_Out;
    static int32_t s_Data = 0;
    const Case cases[] = {
        {"value", [](ScriptingArguments& a) { a.AddInt(13); }},
        {"long", [](ScriptingArguments& a) { a.AddLong(13); }},
        {"string", [](ScriptingArguments& a) { a.AddString("thirteen"); }},
        {"object", [](ScriptingArguments& a) { a.AddObject(SR::BoxInt32(13)); }},
        {"struct", [](ScriptingArguments& a) { a.AddStruct(&s_Data); }},
        {"out reference", [](ScriptingArguments& a) { a.AddOutReference(&s_Out); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        ScriptingArguments arguments;
        for (int32_t i = 0; i < ScriptingArguments::kMaxArguments; ++i)
            arguments.AddInt(i);
        LogCapture capture;
        c.add(arguments);
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{"A script call takes at most 12 arguments: argument 13 was refused."});
        ASSERT_EQ(arguments.GetCount(), ScriptingArguments::kMaxArguments);
        EXPECT_EQ(arguments.GetKind(11), kScriptingArgumentInt);
        EXPECT_EQ(*static_cast<int32_t*>(arguments.GetArgumentList()[11]), 11);
    }
}

TEST_F(ScriptingInvocationTests, CreatedExceptions)
{
    struct Case
    {
        ScriptingExceptionPtr exception;
        const char* className;
        const char* message;
    };
    const Case cases[] = {
        {Scripting::CreateArgumentException("bad %d", 1), "System.ArgumentException", "bad 1"},
        {Scripting::CreateNullReferenceException("null %s", "here"), "System.NullReferenceException", "null here"},
        {Scripting::CreateInvalidOperationException("no"), "System.InvalidOperationException", "no"},
        {Scripting::CreateIndexOutOfRangeException("index %d", 5), "System.IndexOutOfRangeException", "index 5"},
        {Scripting::CreateEmptyNullReferenceException(), "System.NullReferenceException", ""},
        {Scripting::CreateManagedException("System", "FormatException", "fmt"), "System.FormatException", "fmt"},
        {Scripting::CreateKelvoException("engine %s", "failure"), "KelvoEngine.KelvoException", "engine failure"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ClassNameOf(c.exception), c.className);
        EXPECT_EQ(MessageOf(c.exception), c.message) << c.className;
    }
    EXPECT_EQ(ClassNameOf(Scripting::CreateArgumentNullException("target")), "System.ArgumentNullException");
    // The KelvoException comes from the assembly named exactly "KelvoEngine.CoreModule.dll".
    EXPECT_EQ(SR::ClassGetImage(SR::ObjectGetClass(Scripting::CreateKelvoException("x"))), manager->GetAssemblyImage(7));

    // Messages are cut to 5119 bytes.
    const std::string longText(6000, 'a');
    EXPECT_EQ(MessageOf(Scripting::CreateArgumentException("%s", longText.c_str())).size(), 5119u);
    EXPECT_EQ(MessageOf(Scripting::CreateArgumentException("%s", std::string(5119, 'b').c_str())).size(), 5119u);
}

TEST_F(ScriptingInvocationTests, LogExceptionWithPrefix)
{
    EntryCapture capture;
    Scripting::LogException(Scripting::CreateArgumentException("broken"), 77, "Prefix: ", true);
    Scripting::LogException(ScriptingExceptionPtr(), 0, nullptr, true);
    ASSERT_EQ(capture.entries.size(), 1u);
    EXPECT_EQ(capture.entries[0].message, "Prefix: ArgumentException: broken");
    EXPECT_EQ(capture.entries[0].instanceID, 77);
    EXPECT_EQ(capture.entries[0].exceptionType, "ArgumentException");
}

TEST_F(ScriptingInvocationTests, RaiseFormsThrowIntoScriptCode)
{
    try
    {
        Scripting::RaiseArgumentException("raised %d", 2);
    }
    catch (managed::Catch<System::ArgumentException> e)
    {
        EXPECT_EQ(e->get_Message()->ToUtf8(), "raised 2");
    }
    EXPECT_THROW(Scripting::RaiseEmptyNullReferenceException(), managed::Thrown<System::NullReferenceException>);
    EXPECT_THROW(Scripting::RaiseKelvoException("k"), managed::Thrown<KelvoEngine::KelvoException>);
    EXPECT_THROW(Scripting::RaiseSystemException("InvalidOperationException", "s"), managed::Thrown<System::InvalidOperationException>);
}
