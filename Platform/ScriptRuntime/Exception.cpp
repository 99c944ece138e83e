#include "Platform/ScriptRuntime/Exception.h"

#include <cxxabi.h>
#include <mutex>
#include <new>
#include <unordered_map>
#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Box.h"
#include "Platform/ScriptRuntime/Numbers.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "Platform/ScriptRuntime/StackTrace.h"

namespace managed
{
const Ref<System::String>& detail::DefaultMessage(const char* text)
{
    return InternLiteralUtf8(text, std::char_traits<char>::length(text));
}

namespace ExceptionFile
{
std::string MessageOf(System::Exception* exception)
{
    Ref<System::String> message = exception->get_Message();
    return message.IsNull() ? std::string() : message->ToUtf8();
}
}

const char* Thrown<System::Object>::what() const noexcept
{
    if (m_What.empty())
    {
        try
        {
            System::Exception* exception = static_cast<System::Exception*>(m_Exception.Get());
            m_What = exception->GetClass()->GetFullName() + ": " + ExceptionFile::MessageOf(exception);
        }
        catch (...)
        {
            m_What = "managed exception";
        }
    }
    return m_What.c_str();
}

Ref<System::Exception> Thrown<System::Object>::GetException() const noexcept
{
    return Ref<System::Exception>(static_cast<System::Exception*>(m_Exception.Get()));
}

void Throw(const Ref<System::Exception>& exception)
{
    if (exception.IsNull())
        detail::ThrowNullReference();
    System::Exception* raised = exception.Get();
    raised->CaptureStackTrace(1);
    void (*throwAs)(System::Object*) = raised->GetClass()->GetOperations().throwAs;
    if (throwAs != nullptr)
        throwAs(raised);
    detail::ThrowAs<System::Exception>(raised);
}

void detail::ThrowNullReference()
{
    Raise<System::NullReferenceException>();
}

void detail::ThrowInvalidCast(const System::Object* object, Class* target)
{
    std::string text = "Specified cast is not valid: " + object->GetClass()->GetFullName() + " to " + target->GetFullName() + ".";
    Raise<System::InvalidCastException>(text.c_str());
}

void detail::ThrowUnboxInvalidCast(const System::Object* object, Class* target)
{
    ThrowInvalidCast(object, target);
}

void detail::ThrowIndexOutOfRange()
{
    Raise<System::IndexOutOfRangeException>();
}

void detail::ThrowArrayTypeMismatch()
{
    Raise<System::ArrayTypeMismatchException>("Attempted to access an element as a type incompatible with the array.");
}

void detail::ThrowDivideByZero()
{
    Raise<System::DivideByZeroException>();
}

void detail::ThrowOverflow()
{
    Raise<System::OverflowException>();
}

void detail::ThrowArgumentMismatch(const System::Object* object, Class* target)
{
    std::string text = "Object of type '" + object->GetClass()->GetFullName() + "' cannot be converted to type '" + target->GetFullName() + "'.";
    Raise<System::ArgumentException>(text.c_str());
}

void detail::ThrowReceiverMismatch(const System::Object* object, Class* target)
{
    std::string text = "Object of type '" + object->GetClass()->GetFullName() + "' does not match the method's class '" + target->GetFullName() + "'.";
    Raise<System::ArgumentException>(text.c_str());
}

Ref<System::Exception> detail::CurrentExceptionAsManaged()
{
    try
    {
        throw;
    }
    catch (const ThrownException& thrown)
    {
        return thrown.GetException();
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        return New<System::OutOfMemoryException>();
    }
    catch (const std::exception& native)
    {
        std::string text = std::string("Native exception: ") + native.what();
        return New<System::Exception>(text.c_str());
    }
    catch (...)
    {
        return New<System::Exception>("Unknown native exception.");
    }
}
}

namespace System
{
Exception::Exception() : _message(managed::detail::DefaultMessage("Exception of type 'System.Exception' was thrown.")) {}

Exception::Exception(const managed::Ref<String>& message) : _message(message) {}

Exception::Exception(const char* message) : _message(managed::Str(message)) {}

Exception::Exception(const managed::Ref<String>& message, const managed::Ref<Exception>& innerException)
    : _message(message), _innerException(innerException)
{
}

managed::Ref<String> Exception::get_Message()
{
    if (_message.IsNull())
        return managed::Str(std::string("Exception of type '") + GetClass()->GetFullName() + "' was thrown.");
    return _message;
}

managed::Ref<String> Exception::get_StackTrace()
{
    if (m_Frames.empty())
        return managed::Ref<String>();
    if (m_StackTraceText.IsNull())
        m_StackTraceText = managed::Str(managed::FormatStackTrace(m_Frames));
    return m_StackTraceText;
}

managed::Ref<String> Exception::ToString()
{
    std::string text = GetClass()->GetFullName();
    managed::Ref<String> message = get_Message();
    if (!message.IsNull() && message->get_Length() != 0)
        text += ": " + message->ToUtf8();
    if (!_innerException.IsNull())
        text += " ---> " + managed::ToUtf8(_innerException->ToString()) + "\n  --- End of inner exception stack trace ---";
    managed::Ref<String> trace = get_StackTrace();
    if (!trace.IsNull() && trace->get_Length() != 0)
        text += "\n" + trace->ToUtf8();
    return managed::Str(text);
}

void Exception::CaptureStackTrace(int skipFrames)
{
    m_Frames = managed::CaptureStackFrames(skipFrames + 1);
    m_StackTraceText.Reset();
}

ArgumentException::ArgumentException(const managed::Ref<String>& message, const managed::Ref<String>& paramName)
    : SystemException(message), _paramName(paramName)
{
}

ArgumentException::ArgumentException(const managed::Ref<String>& message, const managed::Ref<String>& paramName, const managed::Ref<Exception>& inner)
    : SystemException(message, inner), _paramName(paramName)
{
}

managed::Ref<String> ArgumentException::get_Message()
{
    managed::Ref<String> message = Exception::get_Message();
    if (String::IsNullOrEmpty(_paramName))
        return message;
    return managed::Str(managed::ToUtf8(message) + "\nParameter name: " + _paramName->ToUtf8());
}

ArgumentNullException::ArgumentNullException() : ArgumentException(managed::detail::DefaultMessage("Value cannot be null.")) {}

ArgumentNullException::ArgumentNullException(const managed::Ref<String>& paramName)
    : ArgumentException(managed::detail::DefaultMessage("Value cannot be null."), paramName)
{
}

ArgumentNullException::ArgumentNullException(const char* paramName) : ArgumentNullException(managed::Str(paramName)) {}

ArgumentNullException::ArgumentNullException(const managed::Ref<String>& paramName, const managed::Ref<String>& message)
    : ArgumentException(message, paramName)
{
}

ArgumentOutOfRangeException::ArgumentOutOfRangeException()
    : ArgumentException(managed::detail::DefaultMessage("Specified argument was out of the range of valid values."))
{
}

ArgumentOutOfRangeException::ArgumentOutOfRangeException(const managed::Ref<String>& paramName)
    : ArgumentException(managed::detail::DefaultMessage("Specified argument was out of the range of valid values."), paramName)
{
}

ArgumentOutOfRangeException::ArgumentOutOfRangeException(const char* paramName) : ArgumentOutOfRangeException(managed::Str(paramName)) {}

ArgumentOutOfRangeException::ArgumentOutOfRangeException(const managed::Ref<String>& paramName, const managed::Ref<String>& message)
    : ArgumentException(message, paramName)
{
}

ObjectDisposedException::ObjectDisposedException() : InvalidOperationException(managed::detail::DefaultMessage("Cannot access a disposed object.")) {}

ObjectDisposedException::ObjectDisposedException(const managed::Ref<String>& objectName)
    : InvalidOperationException(managed::detail::DefaultMessage("Cannot access a disposed object.")), _objectName(objectName)
{
}

ObjectDisposedException::ObjectDisposedException(const char* objectName) : ObjectDisposedException(managed::Str(objectName)) {}

ObjectDisposedException::ObjectDisposedException(const managed::Ref<String>& objectName, const managed::Ref<String>& message)
    : InvalidOperationException(message), _objectName(objectName)
{
}

managed::Ref<String> ObjectDisposedException::get_Message()
{
    managed::Ref<String> message = Exception::get_Message();
    if (String::IsNullOrEmpty(_objectName))
        return message;
    return managed::Str(managed::ToUtf8(message) + "\nObject name: '" + _objectName->ToUtf8() + "'.");
}
}

KELVO_REFLECT_IN(System::Exception, managed::kCorlibName)
{
    KELVO_FIELD(_message).Private();
    KELVO_FIELD(_innerException).Private();
    KELVO_FIELD(_HResult).Private();
    KELVO_METHOD(get_Message);
    KELVO_METHOD(get_InnerException);
    KELVO_METHOD(get_StackTrace);
    c.Serializable();
}
KELVO_REFLECT_IN(System::SystemException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::ArgumentException, managed::kCorlibName)
{
    KELVO_FIELD(_paramName).Private();
    KELVO_METHOD(get_ParamName);
    c.Serializable();
}
KELVO_REFLECT_IN(System::ArgumentNullException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::ArgumentOutOfRangeException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::ArithmeticException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::OverflowException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::DivideByZeroException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::NullReferenceException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::InvalidOperationException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::ObjectDisposedException, managed::kCorlibName)
{
    KELVO_FIELD(_objectName).Private();
    c.Serializable();
}
KELVO_REFLECT_IN(System::IndexOutOfRangeException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::InvalidCastException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::NotSupportedException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::NotImplementedException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::FormatException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::ArrayTypeMismatchException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::OutOfMemoryException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::MemberAccessException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::MissingMemberException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::MissingMethodException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(System::Collections::Generic::KeyNotFoundException, managed::kCorlibName) { c.Serializable(); }
KELVO_REFLECT_IN(KelvoEngine::KelvoException, "KelvoEngine.CoreModule.dll") { c.Serializable(); }
