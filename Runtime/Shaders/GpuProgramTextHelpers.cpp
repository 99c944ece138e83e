#include "Runtime/Shaders/GpuProgramTextHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "Runtime/Utilities/Word.h"

bool IsArrayParameterName(const char* name, size_t length, int32_t arraySize, bool& endsWithZeroIndex)
{
    endsWithZeroIndex = length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    return endsWithZeroIndex || arraySize > 1;
}

bool ParseStructParameterName(const char* name, core::string& structName, core::string& memberName,
    int32_t& arrayIndex, core::string& error)
{
    const char* close = std::strstr(name, "].");
    if (close != nullptr)
    {
        if (std::strstr(close + 2, "].") != nullptr)
        {
            error = Format("struct parameter '%s' has nested arrays", name);
            return true;
        }
        const char* open = std::strchr(name, '[');
        if (open == nullptr || open > close)
        {
            error = Format("array index of struct parameter '%s' cannot be recognized", name);
            return true;
        }
        const core::string indexText(open + 1, close, kMemString);
        const long index = std::strtol(indexText.c_str(), nullptr, 10);
        if (index != 0 || indexText == "0")
        {
            structName.assign(name, size_t(open - name));
            memberName.assign(close + 2);
            arrayIndex = int32_t(index);
        }
        else
        {
            error = Format("array index of struct parameter '%s' cannot be recognized", name);
        }
        return true;
    }
    const char* array = std::strstr(name, "Array.");
    if (array != nullptr)
    {
        structName.assign(name, size_t(array - name) + 5);
        memberName.assign(array + 6);
        arrayIndex = 0;
        return true;
    }
    return false;
}

namespace GpuProgramTextHelpersDetail
{
bool g_StructParametersAccepted = true;
}

void SetStructParametersAccepted(bool accepted)
{
    GpuProgramTextHelpersDetail::g_StructParametersAccepted = accepted;
}

bool AreStructParametersAccepted()
{
    return GpuProgramTextHelpersDetail::g_StructParametersAccepted;
}

namespace GpuProgramTextHelpersDetail
{
bool IsSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}
}

core::string ExtractIfdefSection(const char* define, const core::string& source, core::string* remainder)
{
    using GpuProgramTextHelpersDetail::IsSpace;
    typedef core::string::size_type size_type;
    constexpr size_type npos = core::string::npos;
    if (remainder != nullptr)
        remainder->clear();
    core::string result(source.get_memory_label());
    const core::string marker = core::string("#ifdef ") + define;
    bool taken = false;
    size_type copiedUpTo = 0; // remainder text before this position is already appended
    size_type searchFrom = 0;
    while (true)
    {
        const size_type hit = source.find(marker, searchFrom);
        if (hit == npos)
            break;
        const size_type begin = hit + marker.size();
        if (begin >= source.size() || !IsSpace(source[begin]))
        {
            searchFrom = begin;
            continue;
        }
        // Find the matching #endif, counting nested #if.
        int depth = 1;
        size_type position = begin;
        size_type endif = npos;
        while (depth > 0)
        {
            const size_type nextEndif = source.find("#endif", position);
            if (nextEndif == npos)
                break;
            const size_type nextIf = source.find("#if", position);
            if (nextIf != npos && nextIf < nextEndif)
            {
                ++depth;
                position = nextIf + 1;
            }
            else
            {
                --depth;
                position = nextEndif + 1;
                endif = nextEndif;
            }
        }
        if (depth > 0)
            break; // unterminated: the section stays in the remainder
        result.append(source.c_str() + begin, endif - begin);
        if (remainder != nullptr && hit > copiedUpTo)
            remainder->append(source.c_str() + copiedUpTo, hit - copiedUpTo);
        // Past the directive and the character after it.
        copiedUpTo = std::min<size_type>(endif + 7, source.size());
        taken = true;
        searchFrom = endif + 1;
    }
    if (remainder != nullptr)
    {
        if (!taken)
            remainder->assign(source);
        else if (copiedUpTo < source.size())
            remainder->append(source.c_str() + copiedUpTo, source.size() - copiedUpTo);
    }
    return result;
}
