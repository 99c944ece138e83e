#pragma once
// Managed exceptions. An exception is a managed object (System::Exception and its
// subclasses); raising one throws managed::Thrown<E> for its dynamic class E, a C++ type
// whose bases mirror the managed hierarchy, so catching by managed class works, also for
// exceptions created by name at run time:
//
//     try { ... }
//     catch (managed::Catch<System::ArgumentException> e) { Log(e->get_Message()); }
//
//     managed::Raise<System::InvalidOperationException>(u"not now"_s);
//     managed::Throw(savedException);          // raises it again as its own class
//
// The thrown object holds a reference to the exception; `throw;` rethrows it unchanged.
// The stack frames are captured when an exception is raised (StackTrace.h).

#include <exception>
#include <string>
#include <vector>
#include "Platform/ScriptRuntime/New.h"
#include "Platform/ScriptRuntime/String.h"

namespace managed
{
namespace detail
{
const Ref<System::String>& DefaultMessage(const char* text);
}
}

// The standard constructors of an exception class: the default message, a message, a
// message and an inner exception.
#define KELVO_EXCEPTION_CONSTRUCTORS(Self, Base, defaultText)                                                     \
    Self() : Base(::managed::detail::DefaultMessage(defaultText)) {}                                             \
    explicit Self(const ::managed::Ref<::System::String>& message) : Base(message) {}                           \
    explicit Self(const char* message) : Base(::managed::Str(message)) {}                                        \
    Self(const ::managed::Ref<::System::String>& message, const ::managed::Ref<::System::Exception>& inner)      \
        : Base(message, inner) {}

namespace System
{
class Exception : public Object
{
    KELVO_CLASS(Exception, Object)

public:
    Exception();
    explicit Exception(const managed::Ref<String>& message);
    explicit Exception(const char* message);
    Exception(const managed::Ref<String>& message, const managed::Ref<Exception>& innerException);

    virtual managed::Ref<String> get_Message();
    managed::Ref<Exception> get_InnerException() const { return _innerException; }
    // The captured frames that belong to script code, one line each.
    virtual managed::Ref<String> get_StackTrace();
    // "Namespace.Class: message", then the stack trace.
    managed::Ref<String> ToString() override;

    // The result code that stands for the exception's class (0x80131500 unless a class sets its own).
    int32_t get_HResult() const { return _HResult; }

    // Runtime use: the frames of the raise site.
    void CaptureStackTrace(int skipFrames);
    const std::vector<void*>& GetStackFrames() const { return m_Frames; }

protected:
    void set_HResult(int32_t value) { _HResult = value; }

    managed::Ref<String> _message;
    managed::Ref<Exception> _innerException;
    int32_t _HResult = static_cast<int32_t>(0x80131500u);

private:
    managed::Ref<String> m_StackTraceText;
    std::vector<void*> m_Frames;
};

class SystemException : public Exception
{
    KELVO_CLASS(SystemException, Exception)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(SystemException, Exception, "System error.")
};

class ArgumentException : public SystemException
{
    KELVO_CLASS(ArgumentException, SystemException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(ArgumentException, SystemException, "Value does not fall within the expected range.")
    ArgumentException(const managed::Ref<String>& message, const managed::Ref<String>& paramName);
    ArgumentException(const managed::Ref<String>& message, const managed::Ref<String>& paramName, const managed::Ref<Exception>& inner);
    managed::Ref<String> get_ParamName() const { return _paramName; }
    // The message, then "\nParameter name: " and the name when there is one.
    managed::Ref<String> get_Message() override;

protected:
    managed::Ref<String> _paramName;
};

class ArgumentNullException : public ArgumentException
{
    KELVO_CLASS(ArgumentNullException, ArgumentException)
public:
    ArgumentNullException();
    // The parameter's name, with the message "Value cannot be null.".
    explicit ArgumentNullException(const managed::Ref<String>& paramName);
    explicit ArgumentNullException(const char* paramName);
    ArgumentNullException(const managed::Ref<String>& paramName, const managed::Ref<String>& message);
};

class ArgumentOutOfRangeException : public ArgumentException
{
    KELVO_CLASS(ArgumentOutOfRangeException, ArgumentException)
public:
    ArgumentOutOfRangeException();
    explicit ArgumentOutOfRangeException(const managed::Ref<String>& paramName);
    explicit ArgumentOutOfRangeException(const char* paramName);
    ArgumentOutOfRangeException(const managed::Ref<String>& paramName, const managed::Ref<String>& message);
};

class ArithmeticException : public SystemException
{
    KELVO_CLASS(ArithmeticException, SystemException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(ArithmeticException, SystemException, "Overflow or underflow in the arithmetic operation.")
};

class OverflowException : public ArithmeticException
{
    KELVO_CLASS(OverflowException, ArithmeticException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(OverflowException, ArithmeticException, "Arithmetic operation resulted in an overflow.")
};

class DivideByZeroException : public ArithmeticException
{
    KELVO_CLASS(DivideByZeroException, ArithmeticException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(DivideByZeroException, ArithmeticException, "Attempted to divide by zero.")
};

class NullReferenceException : public SystemException
{
    KELVO_CLASS(NullReferenceException, SystemException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(NullReferenceException, SystemException, "Object reference not set to an instance of an object")
};

class InvalidOperationException : public SystemException
{
    KELVO_CLASS(InvalidOperationException, SystemException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(InvalidOperationException, SystemException, "Operation is not valid due to the current state of the object.")
};

class ObjectDisposedException : public InvalidOperationException
{
    KELVO_CLASS(ObjectDisposedException, InvalidOperationException)
public:
    ObjectDisposedException();
    // The disposed object's name, with the default message.
    explicit ObjectDisposedException(const managed::Ref<String>& objectName);
    explicit ObjectDisposedException(const char* objectName);
    ObjectDisposedException(const managed::Ref<String>& objectName, const managed::Ref<String>& message);
    managed::Ref<String> get_ObjectName() const { return _objectName; }
    // The message, then "\nObject name: 'name'." when there is a name.
    managed::Ref<String> get_Message() override;

private:
    managed::Ref<String> _objectName;
};

class IndexOutOfRangeException : public SystemException
{
    KELVO_CLASS(IndexOutOfRangeException, SystemException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(IndexOutOfRangeException, SystemException, "Index was outside the bounds of the array.")
};

class InvalidCastException : public SystemException
{
    KELVO_CLASS(InvalidCastException, SystemException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(InvalidCastException, SystemException, "Specified cast is not valid.")
};

class NotSupportedException : public SystemException
{
    KELVO_CLASS(NotSupportedException, SystemException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(NotSupportedException, SystemException, "Specified method is not supported.")
};

class NotImplementedException : public SystemException
{
    KELVO_CLASS(NotImplementedException, SystemException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(NotImplementedException, SystemException, "The method or operation is not implemented.")
};

class FormatException : public SystemException
{
    KELVO_CLASS(FormatException, SystemException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(FormatException, SystemException, "Invalid format.")
};

class ArrayTypeMismatchException : public SystemException
{
    KELVO_CLASS(ArrayTypeMismatchException, SystemException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(ArrayTypeMismatchException, SystemException, "Source array type cannot be assigned to destination array type.")
};

class OutOfMemoryException : public SystemException
{
    KELVO_CLASS(OutOfMemoryException, SystemException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(OutOfMemoryException, SystemException, "Out of memory.")
};

class MemberAccessException : public SystemException
{
    KELVO_CLASS(MemberAccessException, SystemException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(MemberAccessException, SystemException, "Cannot access member.")
};

class MissingMemberException : public MemberAccessException
{
    KELVO_CLASS(MissingMemberException, MemberAccessException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(MissingMemberException, MemberAccessException, "Cannot find the requested class member.")
};

class MissingMethodException : public MissingMemberException
{
    KELVO_CLASS(MissingMethodException, MissingMemberException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(MissingMethodException, MissingMemberException, "Cannot find the requested method.")
};
}

namespace System::Collections::Generic
{
class KeyNotFoundException : public SystemException
{
    KELVO_CLASS(KeyNotFoundException, SystemException)
public:
    KELVO_EXCEPTION_CONSTRUCTORS(KeyNotFoundException, SystemException, "The given key was not present in the dictionary.")
};
}

namespace KelvoEngine
{
// The engine's own exception class (image "KelvoEngine.CoreModule.dll"); every constructor
// sets the result code 0x80004003.
class KelvoException : public System::SystemException
{
    KELVO_CLASS(KelvoException, System::SystemException)
public:
    static constexpr int32_t kResult = static_cast<int32_t>(0x80004003u);
    KelvoException() : System::SystemException(::managed::detail::DefaultMessage("A Kelvo error has occurred.")) { set_HResult(kResult); }
    explicit KelvoException(const managed::Ref<System::String>& message) : System::SystemException(message) { set_HResult(kResult); }
    explicit KelvoException(const char* message) : System::SystemException(managed::Str(message)) { set_HResult(kResult); }
    KelvoException(const managed::Ref<System::String>& message, const managed::Ref<System::Exception>& inner)
        : System::SystemException(message, inner)
    {
        set_HResult(kResult);
    }
};
}

namespace managed
{
template<class E> class Thrown;

// The root of every thrown managed exception.
template<>
class Thrown<System::Object> : public std::exception
{
public:
    explicit Thrown(Ref<System::Object> exception) noexcept : m_Exception(std::move(exception)) {}
    // "Namespace.Class: message" (UTF-8).
    const char* what() const noexcept override;
    Ref<System::Exception> GetException() const noexcept;

protected:
    Ref<System::Object> m_Exception;
    mutable std::string m_What;
};
using ThrownException = Thrown<System::Object>;

template<class E>
class Thrown : public Thrown<typename E::Super>
{
public:
    explicit Thrown(Ref<System::Object> exception) noexcept : Thrown<typename E::Super>(std::move(exception)) {}
    Ref<E> Get() const noexcept { return Ref<E>(static_cast<E*>(this->m_Exception.Get())); }
    E* operator->() const noexcept { return static_cast<E*>(this->m_Exception.Get()); }
};

// The catch declaration of a managed exception class.
template<class E>
using Catch = const Thrown<E>&;

// Raises the exception as its own class, capturing the stack frames; null raises
// NullReferenceException.
[[noreturn]] void Throw(const Ref<System::Exception>& exception);

template<class E, class... Args>
[[noreturn]] void Raise(Args&&... args)
{
    Throw(New<E>(std::forward<Args>(args)...));
}

namespace detail
{
template<class E>
[[noreturn]] void ThrowAs(System::Object* exception)
{
    throw Thrown<E>(Ref<System::Object>(exception));
}

// Inside a catch block: the exception in flight as a managed exception. Native C++
// exceptions become System.OutOfMemoryException (std::bad_alloc) or System.Exception with
// their text; abi forced unwinding is rethrown.
Ref<System::Exception> CurrentExceptionAsManaged();
}
}
