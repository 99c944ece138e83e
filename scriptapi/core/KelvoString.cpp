#include "scriptapi/core/KelvoString.h"

#include "Platform/ScriptRuntime/Reflection.h"

namespace KelvoEngine
{
managed::Ref<System::String> KelvoString::Format(const managed::Ref<System::String>& format,
    const managed::Ref<managed::Array<managed::Ref<System::Object>>>& args)
{
    return System::String::Format(format, args);
}
}

KELVO_REFLECT(KelvoEngine::KelvoString) {}
