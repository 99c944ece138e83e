#include "Runtime/Scripting/ScriptingClassLookup.h"

#include <cstdio>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace ScriptingClassLookupFile
{
// The base lookup, also before the manager exists (only the class library is reachable then).
ScriptingClassPtr FindInAssembly(const char* assembly, const char* nameSpace, const char* name)
{
    if (assembly == nullptr || name == nullptr)
        return nullptr;
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager != nullptr)
        return manager->FindClassInAssembly(assembly, nameSpace, name);
    if (std::strcmp(assembly, "mscorlib.dll") == 0)
        return ScriptingRuntime::ClassFromName(ScriptingRuntime::GetCorlibImage(), nameSpace, name);
    return nullptr;
}

const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// The engine's namespaces that module assemblies put native classes' script classes in.
const char* const kModuleNamespaces[] = {"KelvoEngine", "KelvoEngine.Audio", "KelvoEngine.Playables", "KelvoEngine.Playables.Audio",
    "KelvoEngine.U2D", "KelvoEngine.AI", "KelvoEngine.Profiling", "KelvoEngine.XR", "KelvoEngine.Rendering", "KelvoEngine.Animations",
    "KelvoEngine.Tilemaps", "KelvoEngine.Experimental.U2D", "KelvoEngine.Video", "KelvoEngine.Experimental.VFX"};
}

namespace Scripting
{
ScriptingClassPtr FindClass(const char* assembly, const char* nameSpace, const char* name)
{
    if (name == nullptr)
        return nullptr;
    const char* slash = std::strchr(name, '/');
    if (slash == nullptr)
        return ScriptingClassLookupFile::FindInAssembly(assembly, nameSpace, name);

    core::string copy(name, kMemTempAlloc);
    const char* cursor = copy.c_str();
    const char* end = cursor + copy.size();
    const char* partEnd = std::strchr(cursor, '/');
    core::string part(cursor, static_cast<size_t>(partEnd - cursor), kMemTempAlloc);
    ScriptingClassPtr klass = ScriptingClassLookupFile::FindInAssembly(assembly, nameSpace, part.c_str());
    cursor = partEnd + 1;
    while (klass != nullptr && cursor < end)
    {
        partEnd = std::strchr(cursor, '/');
        if (partEnd == nullptr)
            partEnd = end;
        const size_t length = static_cast<size_t>(partEnd - cursor);
        ScriptingClassPtr nested = nullptr;
        const int32_t count = ScriptingRuntime::ClassGetNestedTypeCount(klass);
        for (int32_t i = 0; i < count && nested == nullptr; ++i)
        {
            ScriptingClassPtr candidate = ScriptingRuntime::ClassGetNestedType(klass, i);
            const char* candidateName = ScriptingRuntime::ClassGetName(candidate);
            if (std::strlen(candidateName) == length && std::memcmp(candidateName, cursor, length) == 0)
                nested = candidate;
        }
        klass = nested;
        cursor = partEnd + 1;
    }
    return klass;
}

ScriptingClassPtr RequireClass(const char* assembly, const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = FindClass(assembly, nameSpace, name);
    if (klass == nullptr)
    {
        DebugStringToFileFormat(126, kLogModeErrorFatal, 0, "Unable to find type [%s]%s.%s", ScriptingClassLookupFile::OrEmpty(assembly),
            ScriptingClassLookupFile::OrEmpty(nameSpace), ScriptingClassLookupFile::OrEmpty(name));
    }
    return klass;
}

ScriptingClassPtr RequireCorlibClass(const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = ScriptingRuntime::ClassFromName(ScriptingRuntime::GetCorlibImage(), nameSpace, name);
    if (klass == nullptr)
    {
        DebugStringToFileFormat(151, kLogModeErrorFatal, 0, "Unable to find corlib type %s.%s", ScriptingClassLookupFile::OrEmpty(nameSpace),
            ScriptingClassLookupFile::OrEmpty(name));
    }
    return klass;
}

ScriptingClassPtr FindClassInModules(const char* className, const char* moduleName)
{
    if (className == nullptr || moduleName == nullptr)
        return nullptr;
    core::string assembly("KelvoEngine.", kMemTempAlloc);
    assembly.append(moduleName);
    assembly.append("Module.dll");
    for (const char* nameSpace : ScriptingClassLookupFile::kModuleNamespaces)
    {
        if (ScriptingClassPtr klass = ScriptingClassLookupFile::FindInAssembly(assembly.c_str(), nameSpace, className))
            return klass;
    }
    return nullptr;
}

ScriptingMethodPtr FindMethodInClass(ScriptingClassPtr klass, const char* name, int32_t parameterCount, int32_t flags)
{
    if (name == nullptr)
        return nullptr;
    const bool filtered = (flags & (kScriptingMethodInstanceOnly | kScriptingMethodStaticOnly | kScriptingMethodWithoutParameters)) != 0;
    for (ScriptingClassPtr current = klass; current != nullptr; current = ScriptingRuntime::ClassGetParent(current))
    {
        const int32_t count = ScriptingRuntime::ClassGetMethodCount(current);
        for (int32_t i = 0; i < count; ++i)
        {
            ScriptingMethodPtr method = ScriptingRuntime::ClassGetMethod(current, i);
            if (std::strcmp(ScriptingRuntime::MethodGetName(method), name) != 0)
                continue;
            const int32_t methodParameters = ScriptingRuntime::MethodGetParameterCount(method);
            if (parameterCount != -1 && methodParameters != parameterCount)
                continue;
            if (ScriptingRuntime::MethodIsGenericDefinition(method))
                continue;
            if (!filtered)
                return method;
            const bool isStatic = ScriptingRuntime::MethodIsStatic(method);
            if ((flags & kScriptingMethodStaticOnly) != 0 && !isStatic)
                continue;
            if ((flags & kScriptingMethodInstanceOnly) != 0 && isStatic)
                continue;
            if ((flags & kScriptingMethodWithoutParameters) == 0 || methodParameters == 0)
                return method;
        }
        if ((flags & kScriptingMethodSkipBaseClasses) != 0)
            return nullptr;
    }
    return nullptr;
}

ScriptingMethodPtr FindMethodByName(ScriptingClassPtr klass, const char* name)
{
    if (klass == nullptr)
        return nullptr;
    return FindMethodInClass(klass, name, -1, 0);
}

ScriptingMethodPtr FindMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    return FindMethodByName(FindClass(assembly, nameSpace, className), methodName);
}

ScriptingMethodPtr RequireMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingMethodPtr method = FindMethod(assembly, nameSpace, className, methodName);
    if (method == nullptr)
    {
        DebugStringToFileFormat(143, kLogModeErrorFatal, 0, "Unable to find method %s in [%s]%s.%s", ScriptingClassLookupFile::OrEmpty(methodName),
            ScriptingClassLookupFile::OrEmpty(assembly), ScriptingClassLookupFile::OrEmpty(nameSpace), ScriptingClassLookupFile::OrEmpty(className));
    }
    return method;
}

ScriptingMethodPtr RequireCorlibMethod(const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingClassPtr klass = ScriptingRuntime::ClassFromName(ScriptingRuntime::GetCorlibImage(), nameSpace, className);
    ScriptingMethodPtr method = FindMethodByName(klass, methodName);
    if (method == nullptr)
    {
        DebugStringToFileFormat(160, kLogModeErrorFatal, 0, "Unable to find method %s in corlib %s.%s", ScriptingClassLookupFile::OrEmpty(methodName),
            ScriptingClassLookupFile::OrEmpty(nameSpace), ScriptingClassLookupFile::OrEmpty(className));
    }
    return method;
}

ScriptingMethodPtr FindMethodInAssembly(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    return FindMethodByName(ScriptingClassLookupFile::FindInAssembly(assembly, nameSpace, className), methodName);
}

ScriptingMethodPtr FindMethodWithFlags(ScriptingClassPtr klass, const char* name, int32_t flags)
{
    if (klass == nullptr)
        return nullptr;
    return FindMethodInClass(klass, name, -1, flags);
}

ScriptingMethodPtr FindMethodBelowClass(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    for (ScriptingClassPtr current = klass; current != nullptr && current != stopClass; current = ScriptingRuntime::ClassGetParent(current))
    {
        if (ScriptingMethodPtr method = FindMethodInClass(current, name, -1, kScriptingMethodSkipBaseClasses))
            return method;
    }
    return nullptr;
}

ScriptingClassPtr GetFirstNonGenericClass(ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    ScriptingClassPtr current = klass;
    while (current != nullptr && current != stopClass && ScriptingRuntime::ClassIsGenericDefinition(current))
        current = ScriptingRuntime::ClassGetParent(current);
    return current;
}

bool IsSystemList(ScriptingClassPtr klass)
{
    return klass != nullptr && std::strcmp(ScriptingRuntime::ClassGetName(klass), "List`1") == 0 &&
        ScriptingRuntime::ClassGetImage(klass) == ScriptingRuntime::GetCorlibImage();
}

ScriptingFieldPtr GetListItemsField(ScriptingClassPtr klass)
{
    if (!IsSystemList(klass))
        return nullptr;
    const int32_t count = ScriptingRuntime::ClassGetFieldCount(klass);
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingFieldPtr field = ScriptingRuntime::ClassGetField(klass, i);
        if (ScriptingRuntime::FieldGetOffset(field) == ScriptingRuntime::kListItemsOffset)
            return field;
    }
    return nullptr;
}

bool IsSystemDictionary(ScriptingClassPtr klass)
{
    return klass != nullptr && std::strcmp(ScriptingRuntime::ClassGetName(klass), "Dictionary`2") == 0 &&
        ScriptingRuntime::ClassGetImage(klass) == ScriptingRuntime::GetCorlibImage();
}

core::string FormatUnsupportedEnumFieldError(ScriptingFieldPtr field)
{
    core::string result(kMemString);
    if (field == nullptr)
        return result;
    const core::string typeName = ScriptingRuntime::TypeGetName(ScriptingRuntime::FieldGetType(field));
    ScriptingClassPtr declaring = ScriptingRuntime::FieldGetDeclaringClass(field);
    result.append("Unsupported enum type '");
    result.append(typeName);
    result.append("' used for field '");
    result.append(ScriptingRuntime::FieldGetName(field));
    result.append("' in class '");
    result.append(declaring != nullptr ? ScriptingRuntime::ClassGetName(declaring) : "");
    result.append("'");
    return result;
}
}
