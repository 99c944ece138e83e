#pragma once
// What a script call raised: the message of the managed exception E, or its parameter name
// for ArgumentNullException; "<nothing raised>" when the action returned normally.

#include <functional>
#include <string>
#include <type_traits>
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoTesting
{
template<class E>
std::string RaisedMessage(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (managed::Catch<E> e)
    {
        if constexpr (std::is_same_v<E, System::ArgumentNullException>)
            return managed::ToUtf8(e->get_ParamName());
        else
            return managed::ToUtf8(e->get_Message());
    }
    return "<nothing raised>";
}
}
