#pragma once
// Helpers shared by the class library's tests.

#include <string>
#include "Platform/ClassLibrary/ClassLibrary.h"

namespace ClassLibraryTests
{
// The managed class name of the exception f raises, or "none".
template<class F>
std::string ManagedError(F&& f)
{
    try
    {
        f();
    }
    catch (managed::Catch<System::Exception> e)
    {
        return e->GetClass()->GetName();
    }
    return "none";
}
}
