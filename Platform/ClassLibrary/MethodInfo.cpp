#include "Platform/ClassLibrary/MethodInfo.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace System::Reflection
{
using managed::Ref;

namespace MethodInfoFile
{
constexpr const char* kIncompatibleMethod =
    "Cannot bind to the target method because its signature or security transparency is not compatible with that of the delegate type.";

// The reflected method of a class (or a base) bound to exactly these callable bytes.
const managed::Method* FindListedCallable(managed::Class* klass, const unsigned char* bytes)
{
    for (managed::Class* current = klass; current != nullptr; current = current->GetParent())
        for (const managed::Method* method : current->GetMethods())
            if (std::memcmp(method->GetTargetBytes(), bytes, managed::Method::kTargetSize) == 0)
                return method;
    return nullptr;
}

bool SameMethod(const MethodInfo* a, const MethodInfo* b)
{
    if (a->m_Method != nullptr || b->m_Method != nullptr)
        return a->m_Method == b->m_Method;
    return Delegate::SameCallable(a->m_Binding.Get(), b->m_Binding.Get());
}

// ECMA-335's widening conversions between primitive types (the default binder's rule).
bool Widens(managed::ElementType from, managed::ElementType to)
{
    using E = managed::ElementType;
    switch (from)
    {
    case E::U1: return to == E::Char || to == E::U2 || to == E::I2 || to == E::U4 || to == E::I4 || to == E::U8 || to == E::I8 || to == E::R4 || to == E::R8;
    case E::I1: return to == E::I2 || to == E::I4 || to == E::I8 || to == E::R4 || to == E::R8;
    case E::Char:
    case E::U2: return to == E::U2 || to == E::U4 || to == E::I4 || to == E::U8 || to == E::I8 || to == E::R4 || to == E::R8;
    case E::I2: return to == E::I4 || to == E::I8 || to == E::R4 || to == E::R8;
    case E::U4: return to == E::U8 || to == E::I8 || to == E::R4 || to == E::R8;
    case E::I4: return to == E::I8 || to == E::R4 || to == E::R8;
    case E::U8:
    case E::I8: return to == E::R4 || to == E::R8;
    case E::R4: return to == E::R8;
    default: return false;
    }
}

bool IsPrimitiveClass(managed::Class* klass)
{
    return Type::Of(klass)->get_IsPrimitive();
}

struct ParsedName
{
    std::string nameSpace;
    std::string name;
    std::string assembly; // empty when none is named
};

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// False for text that names no plain type (empty, generic instances, arrays, pointers).
bool ParseTypeName(const std::string& text, ParsedName& parsed)
{
    size_t comma = text.find(',');
    std::string_view typePart = Trim(std::string_view(text).substr(0, comma));
    if (comma != std::string::npos)
    {
        std::string_view rest = std::string_view(text).substr(comma + 1);
        parsed.assembly = std::string(Trim(rest.substr(0, rest.find(','))));
        if (parsed.assembly.empty())
            return false;
    }
    if (typePart.empty() || typePart.find_first_of("[]*&") != std::string_view::npos)
        return false;
    size_t nested = typePart.find('+');
    size_t dot = typePart.substr(0, nested).rfind('.');
    std::string_view name = dot == std::string_view::npos ? typePart : typePart.substr(dot + 1);
    parsed.nameSpace = dot == std::string_view::npos ? std::string() : std::string(typePart.substr(0, dot));
    parsed.name = std::string(name);
    for (char& ch : parsed.name)
        if (ch == '+')
            ch = '/';
    return !parsed.name.empty();
}

managed::Class* FindInAssembly(const ParsedName& parsed)
{
    std::string image = parsed.assembly;
    if (image.size() < 4 || image.compare(image.size() - 4, 4, ".dll") != 0)
        image += ".dll";
    if (managed::Class* found = managed::FindClass(image, parsed.nameSpace, parsed.name))
        return found;
    // An assembly forwards to the assemblies named under it.
    std::string prefix = image.substr(0, image.size() - 4) + ".";
    for (managed::Image* candidate : managed::GetImages())
    {
        std::string_view candidateName = candidate->GetName();
        if (candidateName.size() > prefix.size() && candidateName.compare(0, prefix.size(), prefix) == 0)
            if (managed::Class* found = candidate->FindClass(parsed.nameSpace, parsed.name))
                return found;
    }
    return nullptr;
}

bool Admits(const managed::Method* method, BindingFlags flags, bool inherited)
{
    int32_t bits = static_cast<int32_t>(flags);
    bool isStatic = method->IsStatic();
    if ((bits & static_cast<int32_t>(isStatic ? BindingFlags::Static : BindingFlags::Instance)) == 0)
        return false;
    bool isPrivate = (method->GetFlags() & managed::kMethodPublic) != managed::kMethodPublic;
    if (isPrivate && inherited)
        return false;
    return (bits & static_cast<int32_t>(isPrivate ? BindingFlags::NonPublic : BindingFlags::Public)) != 0;
}

// 2: every parameter has exactly the argument's class; 1: every argument may be passed; 0: no.
int32_t MatchQuality(const managed::Method* method, managed::Array<Ref<Type>>* types)
{
    int32_t count = types->get_Length();
    if (method->GetParameterCount() != count)
        return 0;
    bool exact = true;
    for (int32_t i = 0; i < count; ++i)
    {
        const managed::Parameter& parameter = method->GetParameter(i);
        managed::Class* argument = types->Data()[i]->GetRuntimeClass();
        if (parameter.IsByRef() || parameter.GetType() == nullptr)
            return 0;
        if (parameter.GetType() == argument)
            continue;
        if (!TypeLookup::IsAssignableArgument(parameter.GetType(), argument))
            return 0;
        exact = false;
    }
    return exact ? 2 : 1;
}
}

Ref<MethodInfo> MethodInfo::Of(const managed::Method* method)
{
    if (method == nullptr)
        return Ref<MethodInfo>();
    Ref<MethodInfo> info = managed::New<MethodInfo>();
    info->m_Method = method;
    return info;
}

Ref<MethodInfo> MethodInfo::OfDelegate(const Ref<Delegate>& callback)
{
    if (callback.IsNull())
        return Ref<MethodInfo>();
    Ref<Delegate> entry = callback->GetInvocationEntry(callback->GetInvocationCount() - 1);
    if (const managed::Method* method = entry->GetMethodInfo())
        return Of(method);
    Ref<Object> target = entry->get_Target();
    if (!target.IsNull())
        if (const managed::Method* listed = MethodInfoFile::FindListedCallable(target->GetClass(), entry->GetBindingBytes()))
            return Of(listed);
    Ref<MethodInfo> info = managed::New<MethodInfo>();
    info->m_Binding = entry;
    return info;
}

Ref<String> MethodInfo::get_Name() const
{
    return managed::Str(m_Method != nullptr ? m_Method->GetName() : "");
}

bool MethodInfo::get_IsStatic() const
{
    return m_Method != nullptr ? m_Method->IsStatic() : (m_Binding.IsNull() || m_Binding->get_Target().IsNull());
}

Ref<Type> MethodInfo::get_DeclaringType() const
{
    return m_Method != nullptr ? Type::Of(m_Method->GetDeclaringClass()) : Ref<Type>();
}

int32_t MethodInfo::GetParameterCount() const
{
    return m_Method != nullptr ? m_Method->GetParameterCount() : 0;
}

Ref<Type> MethodInfo::GetParameterType(int32_t index) const
{
    if (index < 0 || index >= GetParameterCount())
        managed::Raise<IndexOutOfRangeException>();
    return Type::Of(m_Method->GetParameter(index).GetType());
}

bool MethodInfo::Equals(const Ref<Object>& other)
{
    MethodInfo* that = managed::Is<MethodInfo>(other) ? static_cast<MethodInfo*>(other.Get()) : nullptr;
    return that != nullptr && MethodInfoFile::SameMethod(this, that);
}

int32_t MethodInfo::GetHashCode()
{
    if (m_Method != nullptr)
        return static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_Method) >> 3);
    uint64_t hash = 17;
    for (size_t i = 0; i < managed::Method::kTargetSize; ++i)
        hash = hash * 31 + m_Binding->GetBindingBytes()[i];
    return static_cast<int32_t>(hash ^ (hash >> 32));
}

bool MethodInfo::op_Equality(const Ref<MethodInfo>& a, const Ref<MethodInfo>& b)
{
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    return MethodInfoFile::SameMethod(a.Get(), b.Get());
}

Ref<Type> TypeLookup::GetType(const Ref<String>& typeName, const char* defaultImage)
{
    if (typeName.IsNull())
        return Ref<Type>();
    MethodInfoFile::ParsedName parsed;
    if (!MethodInfoFile::ParseTypeName(typeName->ToUtf8(), parsed))
        return Ref<Type>();
    managed::Class* found = nullptr;
    if (!parsed.assembly.empty())
        found = MethodInfoFile::FindInAssembly(parsed);
    else
    {
        if (defaultImage != nullptr)
            found = managed::FindClass(defaultImage, parsed.nameSpace, parsed.name);
        if (found == nullptr)
            found = managed::FindClass(managed::kCorlibName, parsed.nameSpace, parsed.name);
    }
    return Type::Of(found);
}

bool TypeLookup::IsAssignableArgument(managed::Class* parameter, managed::Class* argument)
{
    if (parameter == nullptr || argument == nullptr)
        return false;
    if (parameter == argument || argument->IsSubclassOf(parameter, true))
        return true;
    return MethodInfoFile::IsPrimitiveClass(parameter) && MethodInfoFile::IsPrimitiveClass(argument) &&
        MethodInfoFile::Widens(argument->GetElementType(), parameter->GetElementType());
}

Ref<MethodInfo> TypeLookup::GetMethod(const Ref<Type>& type, const Ref<String>& name, BindingFlags flags,
    const Ref<managed::Array<Ref<Type>>>& types)
{
    if (type.IsNull())
        managed::Raise<NullReferenceException>();
    if (name.IsNull())
        managed::Raise<ArgumentNullException>("name");
    if (types.IsNull())
        managed::Raise<ArgumentNullException>("types");
    for (int32_t i = 0; i < types->get_Length(); ++i)
        if (types->Data()[i].IsNull())
            managed::Raise<ArgumentNullException>("types");
    std::string wanted = name->ToUtf8();
    const managed::Method* assignable = nullptr;
    bool declaredOnly = (static_cast<int32_t>(flags) & static_cast<int32_t>(BindingFlags::DeclaredOnly)) != 0;
    for (managed::Class* current = type->GetRuntimeClass(); current != nullptr; current = current->GetParent())
    {
        bool inherited = current != type->GetRuntimeClass();
        if (inherited && declaredOnly)
            break;
        for (const managed::Method* method : current->GetMethods())
        {
            if (wanted != method->GetName() || !MethodInfoFile::Admits(method, flags, inherited))
                continue;
            int32_t quality = MethodInfoFile::MatchQuality(method, types.Get());
            if (quality == 2)
                return MethodInfo::Of(method);
            if (quality == 1 && assignable == nullptr)
                assignable = method;
        }
    }
    return MethodInfo::Of(assignable);
}

void detail::CheckDelegateFits(const Ref<MethodInfo>& method, const Ref<Object>& target, managed::Class* result,
    managed::Class* const* parameters, int32_t parameterCount)
{
    if (method.IsNull())
        managed::Raise<ArgumentNullException>("method");
    const managed::Method* runtimeMethod = method->GetRuntimeMethod();
    if (runtimeMethod == nullptr)
        managed::Raise<ArgumentException>(MethodInfoFile::kIncompatibleMethod);
    if (!runtimeMethod->IsStatic())
    {
        if (target.IsNull())
            managed::Raise<ArgumentNullException>("target");
        if (!target->GetClass()->IsSubclassOf(runtimeMethod->GetDeclaringClass(), true))
            managed::Raise<ArgumentException>(MethodInfoFile::kIncompatibleMethod);
    }
    bool fits = runtimeMethod->GetParameterCount() == parameterCount &&
        (result == nullptr ? runtimeMethod->ReturnsVoid() : runtimeMethod->GetReturnType() == result);
    for (int32_t i = 0; fits && i < parameterCount; ++i)
    {
        const managed::Parameter& parameter = runtimeMethod->GetParameter(i);
        managed::Class* given = parameters[i];
        fits = !parameter.IsByRef() && parameter.GetType() != nullptr && given != nullptr &&
            (parameter.GetType() == given || (!given->IsValueType() && given->IsSubclassOf(parameter.GetType(), true)));
    }
    if (!fits)
        managed::Raise<ArgumentException>(MethodInfoFile::kIncompatibleMethod);
}
}

KELVO_REFLECT_IN(System::Reflection::MethodInfo, managed::kCorlibName)
{
    KELVO_METHOD(get_Name);
    KELVO_METHOD(get_IsStatic);
    KELVO_METHOD(get_DeclaringType);
    c.Sealed();
}

KELVO_REFLECT_ENUM_IN(System::Reflection::BindingFlags, managed::kCorlibName, {"Default", System::Reflection::BindingFlags::Default},
    {"DeclaredOnly", System::Reflection::BindingFlags::DeclaredOnly}, {"Instance", System::Reflection::BindingFlags::Instance},
    {"Static", System::Reflection::BindingFlags::Static}, {"Public", System::Reflection::BindingFlags::Public},
    {"NonPublic", System::Reflection::BindingFlags::NonPublic});
