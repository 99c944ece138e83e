#include "scriptapi/core/Assert.h"

#include "Platform/ClassLibrary/Diagnostics.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/Static.h"
#include "scriptapi/core/Debug.h"
#include "scriptapi/core/KelvoString.h"
#include "scriptapi/core/Object.h"

namespace KelvoEngine::Assertions
{
namespace AssertFile
{
struct Statics
{
    bool raiseExceptions = false;
};
managed::Static<Statics> s_Assert;

constexpr const char16_t* kGenericPattern = u"Assertion failure. {0}";
constexpr const char16_t* kExpectedPattern = u"{0}\n{1}";
constexpr const char16_t* kExpectedLabelPattern = u"Expected: {0}";
constexpr const char16_t* kEqualityPattern = u"Values are {0}equal.";
constexpr const char16_t* kNotWord = u"not ";
constexpr const char16_t* kComparisonPattern = u"{0} {2} {1}";
constexpr const char16_t* kEqualSign = u"==";
constexpr const char16_t* kNotEqualSign = u"!=";
}

managed::Ref<System::String> AssertionException::get_Message()
{
    managed::Ref<System::String> message = System::Exception::get_Message();
    if (m_UserMessage.IsNull())
        return message;
    return System::String::Concat(message, managed::Str(u"\n"), m_UserMessage);
}

managed::Ref<System::String> AssertionMessageUtil::GetMessage(const managed::Ref<System::String>& failureMessage)
{
    return KelvoString::Format(managed::Str(AssertFile::kGenericPattern), failureMessage);
}

managed::Ref<System::String> AssertionMessageUtil::GetMessage(const managed::Ref<System::String>& failureMessage,
    const managed::Ref<System::String>& expected)
{
    managed::Ref<System::String> label = KelvoString::Format(managed::Str(AssertFile::kExpectedLabelPattern), expected);
    return GetMessage(KelvoString::Format(managed::Str(AssertFile::kExpectedPattern), failureMessage, label));
}

managed::Ref<System::String> AssertionMessageUtil::GetEqualityMessage(const managed::Ref<System::Object>& actual,
    const managed::Ref<System::Object>& expected, bool expectEqual)
{
    managed::Ref<System::String> description =
        KelvoString::Format(managed::Str(AssertFile::kEqualityPattern), managed::Str(expectEqual ? AssertFile::kNotWord : u""));
    managed::Ref<System::String> values = KelvoString::Format(managed::Str(AssertFile::kComparisonPattern),
        managed::NewArray<managed::Ref<System::Object>>({actual, expected,
            managed::Ref<System::Object>(managed::Str(expectEqual ? AssertFile::kEqualSign : AssertFile::kNotEqualSign))}));
    return GetMessage(description, values);
}

bool Assert::get_raiseExceptions()
{
    return AssertFile::s_Assert->raiseExceptions;
}

void Assert::set_raiseExceptions(bool value)
{
    AssertFile::s_Assert->raiseExceptions = value;
}

void Assert::Fail(const managed::Ref<System::String>& message, const managed::Ref<System::String>& userMessage)
{
    if (System::Diagnostics::Debugger::get_IsAttached() || get_raiseExceptions())
        managed::Raise<AssertionException>(message, userMessage);
    managed::Ref<System::String> text = message.IsNull() ? System::String::Empty() : message;
    if (!userMessage.IsNull())
        text = System::String::Concat(userMessage, managed::Str(u"\n"), text);
    Debug::LogAssertion(text);
}

void Assert::AreEqual(const managed::Ref<KelvoEngine::Object>& expected, const managed::Ref<KelvoEngine::Object>& actual, const managed::Ref<System::String>& message)
{
    if (KelvoEngine::Object::CompareObjects(actual.Get(), expected.Get()))
        return;
    Fail(AssertionMessageUtil::GetEqualityMessage(actual, expected, true), message);
}

void Assert::AreEqual(int32_t expected, int32_t actual)
{
    if (expected == actual)
        return;
    AreEqual<int32_t>(expected, actual, managed::Ref<System::String>(), System::Collections::Generic::EqualityComparer<int32_t>::get_Default());
}
}

KELVO_REFLECT(KelvoEngine::Assertions::AssertionException)
{
    KELVO_FIELD(m_UserMessage).Private();
    c.Serializable();
}
KELVO_REFLECT(KelvoEngine::Assertions::AssertionMessageUtil) {}
KELVO_REFLECT(KelvoEngine::Assertions::Assert) {}
