#pragma once
// KelvoEngine.Assertions: assertion members that either log an assertion (through
// Debug.LogAssertion) or throw AssertionException. `raiseExceptions` starts false, so failed
// assertions are logged unless a debugger is attached or script code switches it on.
//
// Messages are built in three layers through KelvoString.Format: the generic message puts a
// failure description after a fixed lead; the message with an expected value adds a newline,
// the expected label and the expected-value text; the equality message describes the
// comparison (a word inserted when equality was expected) with the actual and expected values
// around a comparison sign.

#include <cstdint>
#include <type_traits>
#include "Platform/ClassLibrary/Comparers.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
class Object;
}

namespace KelvoEngine::AssertDetail
{
// References to engine-object classes (KelvoEngine.Object and what derives from it).
template<class T> struct IsEngineObjectRef : std::false_type {};
template<class U> struct IsEngineObjectRef<managed::Ref<U>> : std::is_base_of<KelvoEngine::Object, U> {};
}

namespace KelvoEngine::Assertions
{
class AssertionException : public System::Exception
{
    KELVO_CLASS(AssertionException, System::Exception)
public:
    AssertionException(const managed::Ref<System::String>& message, const managed::Ref<System::String>& userMessage)
        : System::Exception(message), m_UserMessage(userMessage)
    {
    }
    // The base message; with a user message, the base message, "\n" and the user message.
    managed::Ref<System::String> get_Message() override;

private:
    managed::Ref<System::String> m_UserMessage;
};

class AssertionMessageUtil : public System::Object
{
    KELVO_CLASS(AssertionMessageUtil, System::Object)
public:
    // "Assertion failure. <failure description>".
    static managed::Ref<System::String> GetMessage(const managed::Ref<System::String>& failureMessage);
    // The generic message of "<failure description>\nExpected: <expected>".
    static managed::Ref<System::String> GetMessage(const managed::Ref<System::String>& failureMessage, const managed::Ref<System::String>& expected);
    // "Values are [not ]equal." with "<actual> == <expected>" (expected equal) or
    // "<actual> != <expected>".
    static managed::Ref<System::String> GetEqualityMessage(const managed::Ref<System::Object>& actual, const managed::Ref<System::Object>& expected,
        bool expectEqual);
};

class Assert : public System::Object
{
    KELVO_CLASS(Assert, System::Object)
public:
    static bool get_raiseExceptions();
    static void set_raiseExceptions(bool value);

    // Throws AssertionException (message, userMessage) when a debugger is attached or
    // raiseExceptions is set; else logs message (empty for null), preceded by the user
    // message and "\n" when there is one, as an assertion.
    static void Fail(const managed::Ref<System::String>& message, const managed::Ref<System::String>& userMessage);
    // Fails with the equality message and `message` as the user message when the two differ
    // under the engine-object inequality (a destroyed object equals null).
    static void AreEqual(const managed::Ref<KelvoEngine::Object>& expected, const managed::Ref<KelvoEngine::Object>& actual, const managed::Ref<System::String>& message);
    // Returns at once when equal; otherwise the generic equality assertion with the default
    // comparer and no user message.
    static void AreEqual(int32_t expected, int32_t actual);
    // The generic equality assertion: over an engine-object class the engine-object form
    // decides (a destroyed object equals null); otherwise it fails with the equality message
    // of the boxed values when the comparer's Equals(actual, expected) is false.
    template<class T>
    static void AreEqual(const T& expected, const T& actual, const managed::Ref<System::String>& message,
        const managed::Ref<System::Collections::Generic::EqualityComparer<T>>& comparer)
    {
        if constexpr (AssertDetail::IsEngineObjectRef<T>::value)
        {
            AreEqual(managed::Ref<KelvoEngine::Object>(expected), managed::Ref<KelvoEngine::Object>(actual), message);
        }
        else
        {
            if (comparer->Equals(actual, expected))
                return;
            Fail(AssertionMessageUtil::GetEqualityMessage(managed::Box(actual), managed::Box(expected), true), message);
        }
    }
    // The same with the default equality comparer of T.
    template<class T>
    static void AreEqual(const T& expected, const T& actual, const managed::Ref<System::String>& message)
    {
        AreEqual<T>(expected, actual, message, System::Collections::Generic::EqualityComparer<T>::get_Default());
    }
};
}
