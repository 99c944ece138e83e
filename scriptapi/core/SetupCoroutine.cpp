#include "scriptapi/core/SetupCoroutine.h"

#include <cstdint>
#include "Platform/ClassLibrary/MethodInfo.h"
#include "Platform/ScriptRuntime/Box.h"
#include "Platform/ScriptRuntime/Reflection.h"

namespace KelvoEngine
{
namespace SetupCoroutineFile
{
using managed::ElementType;

// A primitive value widened to another primitive type, as reflection passes it.
union WidenedValue
{
    int8_t i1;
    uint8_t u1;
    int16_t i2;
    uint16_t u2;
    char16_t c;
    int32_t i4;
    uint32_t u4;
    int64_t i8;
    uint64_t u8;
    float r4;
    double r8;
};

bool IsFloating(ElementType type)
{
    return type == ElementType::R4 || type == ElementType::R8;
}

// False when either type is not a widenable primitive.
bool Widen(ElementType from, const void* data, ElementType to, WidenedValue& out)
{
    double real = 0.0;
    int64_t whole = 0;
    uint64_t unsignedWhole = 0;
    switch (from)
    {
        case ElementType::I1: whole = *static_cast<const int8_t*>(data); break;
        case ElementType::U1: whole = *static_cast<const uint8_t*>(data); break;
        case ElementType::I2: whole = *static_cast<const int16_t*>(data); break;
        case ElementType::U2: whole = *static_cast<const uint16_t*>(data); break;
        case ElementType::Char: whole = *static_cast<const char16_t*>(data); break;
        case ElementType::I4: whole = *static_cast<const int32_t*>(data); break;
        case ElementType::U4: whole = *static_cast<const uint32_t*>(data); break;
        case ElementType::I8: whole = *static_cast<const int64_t*>(data); break;
        case ElementType::U8: unsignedWhole = *static_cast<const uint64_t*>(data); whole = static_cast<int64_t>(unsignedWhole); break;
        case ElementType::R4: real = *static_cast<const float*>(data); break;
        case ElementType::R8: real = *static_cast<const double*>(data); break;
        default: return false;
    }
    if (!IsFloating(from))
        real = from == ElementType::U8 ? static_cast<double>(unsignedWhole) : static_cast<double>(whole);
    // Only widenings reach here, so every value fits its target.
    switch (to)
    {
        case ElementType::I2: out.i2 = static_cast<int16_t>(whole); break;
        case ElementType::U2: out.u2 = static_cast<uint16_t>(whole); break;
        case ElementType::Char: out.c = static_cast<char16_t>(whole); break;
        case ElementType::I4: out.i4 = static_cast<int32_t>(whole); break;
        case ElementType::U4: out.u4 = static_cast<uint32_t>(whole); break;
        case ElementType::I8: out.i8 = whole; break;
        case ElementType::U8: out.u8 = static_cast<uint64_t>(whole); break;
        case ElementType::R4: out.r4 = static_cast<float>(real); break;
        case ElementType::R8: out.r8 = real; break;
        default: return false;
    }
    return true;
}
}

void SetupCoroutine::InvokeMoveNext(managed::Ref<System::Collections::IEnumerator> enumerator, void* returnValueAddress)
{
    if (returnValueAddress == nullptr)
        managed::Raise<System::ArgumentException>(managed::Str("Return value address cannot be 0."), managed::Str("returnValueAddress"));
    const bool moved = enumerator->MoveNext();
    *static_cast<uint8_t*>(returnValueAddress) = moved ? 1 : 0;
}

managed::Ref<System::Object> SetupCoroutine::InvokeMember(managed::Ref<System::Object> behaviour, managed::Ref<System::String> name,
    managed::Ref<System::Object> variable)
{
    using System::Reflection::BindingFlags;
    managed::Class* targetClass = behaviour->GetClass();
    managed::Ref<managed::Array<managed::Ref<System::Type>>> types = variable.IsNull()
        ? managed::NewArray<managed::Ref<System::Type>>(0)
        : managed::NewArray<managed::Ref<System::Type>>({System::Type::Of(variable->GetClass())});
    managed::Ref<System::Reflection::MethodInfo> info = System::Reflection::TypeLookup::GetMethod(System::Type::Of(targetClass), name,
        BindingFlags::Instance | BindingFlags::Public | BindingFlags::NonPublic, types);
    const managed::Method* method = info.IsNull() ? nullptr : info->GetRuntimeMethod();
    if (method == nullptr)
        managed::Raise<System::MissingMethodException>(
            managed::Str(("Method '" + targetClass->GetFullName() + "." + managed::ToUtf8(name) + "' not found.").c_str()));
    void* arguments[1] = {nullptr};
    SetupCoroutineFile::WidenedValue widened{};
    if (!variable.IsNull())
    {
        managed::Class* parameter = method->GetParameter(0).GetType();
        managed::Class* argumentClass = variable->GetClass();
        if (parameter == nullptr || !parameter->IsValueType())
            arguments[0] = variable.Get();
        else if (argumentClass == parameter)
            arguments[0] = managed::UnboxAddress(variable.Get());
        else if (SetupCoroutineFile::Widen(argumentClass->GetElementType(), managed::UnboxAddress(variable.Get()), parameter->GetElementType(), widened))
            arguments[0] = &widened;
        else
            managed::Raise<System::ArgumentException>(managed::Str(("Object of type '" + argumentClass->GetFullName() +
                "' cannot be converted to type '" + parameter->GetFullName() + "'.").c_str()));
    }
    return method->Invoke(behaviour.Get(), arguments);
}
}

KELVO_REFLECT(KelvoEngine::SetupCoroutine)
{
    KELVO_METHOD(InvokeMoveNext);
    KELVO_METHOD(InvokeMember);
}
