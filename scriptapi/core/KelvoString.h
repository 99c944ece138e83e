#pragma once
// KelvoEngine.KelvoString: the engine's string formatting for script code. Every text form
// of the value types goes through Format with its fixed pattern, so one place decides how
// their numbers read (the class library's composite formatting, invariant culture).

#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
class KelvoString : public System::Object
{
    KELVO_CLASS(KelvoString, System::Object)
public:
    // The class library's String.Format of the boxed arguments into the pattern; its
    // FormatException for a bad pattern or a missing argument.
    static managed::Ref<System::String> Format(const managed::Ref<System::String>& format,
        const managed::Ref<managed::Array<managed::Ref<System::Object>>>& args);
    // The params form as value types call it: each argument boxed into a new array.
    template<class... Args>
    static managed::Ref<System::String> Format(const managed::Ref<System::String>& format, const Args&... args)
    {
        return Format(format, managed::NewArray<managed::Ref<System::Object>>({managed::Box(args)...}));
    }
};
}
