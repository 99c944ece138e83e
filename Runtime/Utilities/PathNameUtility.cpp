#include "Runtime/Utilities/PathNameUtility.h"

core::string AppendPathName(const core::string& a, const core::string& b)
{
    if (a.empty())
        return core::string(b, kMemString);
    if (b.empty())
        return core::string(a, kMemString);

    const bool aEnds = a.back() == '/';
    const bool bStarts = b[0] == '/';
    const char* bText = b.c_str();
    size_t bLength = b.size();
    if (aEnds && bStarts)
    {
        ++bText;
        --bLength;
    }
    const bool addSeparator = !aEnds && !bStarts;

    core::string result(kMemString);
    result.reserve(a.size() + (addSeparator ? 1 : 0) + bLength);
    result.append(a);
    if (addSeparator)
        result.append("/", 1);
    result.append(bText, bLength);
    return result;
}

core::string AppendPathNameExtension(const core::string& path, const core::string& extension)
{
    if (extension.empty())
        return core::string(path, kMemString);
    core::string result(kMemString);
    result.reserve(path.size() + 1 + extension.size());
    result.append(path);
    result.append(".", 1);
    result.append(extension);
    return result;
}

namespace PathNameUtilityDetail
{
// Position of the last component's last '.', or npos.
size_t FindExtensionDot(const core::string& path)
{
    for (size_t i = path.size(); i-- > 0;)
    {
        if (path[i] == '.')
            return i;
        if (path[i] == '/')
            break;
    }
    return core::string::npos;
}
}

core::string GetPathNameExtension(const core::string& path)
{
    const size_t dot = PathNameUtilityDetail::FindExtensionDot(path);
    if (dot == core::string::npos)
        return core::string(kMemString);
    return core::string(path.c_str() + dot + 1, path.size() - dot - 1, kMemString);
}

core::string DeletePathNameExtension(const core::string& path)
{
    const size_t dot = PathNameUtilityDetail::FindExtensionDot(path);
    if (dot == core::string::npos)
        return core::string(path, kMemString);
    return core::string(path.c_str(), dot, kMemString);
}

core::string GetLastPathNameComponent(const core::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == core::string::npos)
        return core::string(path, kMemString);
    return core::string(path.c_str() + slash + 1, path.size() - slash - 1, kMemString);
}

core::string DeleteLastPathNameComponent(const core::string& path, const char* separators)
{
    const char* text = path.c_str();
    const size_t setLength = std::strlen(separators);
    auto isSeparator = [separators, setLength](char c) { return std::memchr(separators, c, setLength) != nullptr; };

    // The last character of the last component.
    size_t end = path.size();
    while (end > 0 && isSeparator(text[end - 1]))
        --end;
    if (end == 0)
        return core::string(kMemString);
    // The separator that precedes that component.
    while (end > 0 && !isSeparator(text[end - 1]))
        --end;
    if (end == 0)
        return core::string(kMemString);
    // Drop it and any separators before it; nothing left means only the root was.
    size_t parentEnd = end - 1;
    while (parentEnd > 0 && isSeparator(text[parentEnd - 1]))
        --parentEnd;
    if (parentEnd == 0)
        return core::string(text, 1, kMemString);
    return core::string(text, parentEnd, kMemString);
}

core::string DeleteLastPathNameComponent(const core::string& path)
{
    return DeleteLastPathNameComponent(path, "/");
}

core::string DeleteFirstPathNameComponent(const core::string& path)
{
    const size_t slash = path.find('/');
    if (slash == core::string::npos)
        return core::string(kMemString);
    return core::string(path.c_str() + slash + 1, path.size() - slash - 1, kMemString);
}

core::string StripLeadingSlash(const core::string& path)
{
    if (path.size() >= 1 && path[0] == '/' && !(path.size() >= 2 && path[1] == '/'))
        return core::string(path.c_str() + 1, path.size() - 1, kMemString);
    return core::string(path, kMemString);
}

std::vector<core::string> FindSeparatedPathComponents(const char* text, size_t length, char separator)
{
    std::vector<core::string> components;
    if (text == nullptr)
        return components;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == separator)
        {
            if (i > start)
                components.push_back(core::string(text + start, i - start, kMemString));
            start = i + 1;
        }
    }
    return components;
}

char* ConvertSeparatorsToForwardSlashes(char* path)
{
    for (; *path != 0; ++path)
    {
        if (*path == '\\')
            *path = '/';
    }
    return path;
}

void ConvertSeparatorsToForwardSlashes(core::string& path)
{
    path.replace_all('\\', '/');
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool mustStart)
{
    const char* after = nullptr;
    if (mustStart)
    {
        size_t j = 0;
        while (j < prefixLength && path[j] != 0 && path[j] == prefix[j])
            ++j;
        if (j == prefixLength)
            after = path + prefixLength;
    }
    else if (prefixLength == 0)
    {
        after = path;
    }
    else
    {
        for (const char* p = path; *p != 0; ++p)
        {
            size_t j = 0;
            while (j < prefixLength && p[j] == prefix[j])
                ++j;
            if (j == prefixLength)
            {
                after = p + prefixLength;
                break;
            }
        }
    }
    if (after == nullptr)
        return path;
    while (*after == '/')
        ++after;
    return after;
}

core::string ReplacePathRoot(const core::string& path, const core::string& oldRoot, const core::string& newRoot)
{
    core::string cleanPath(path, kMemString);
    core::string cleanRoot(newRoot, kMemString);
    ConvertSeparatorsToForwardSlashes(cleanPath);
    ConvertSeparatorsToForwardSlashes(cleanRoot);
    // The old root only contributes its length, which the conversion does not change.
    const size_t skip = oldRoot.size() < cleanPath.size() ? oldRoot.size() : cleanPath.size();
    return AppendPathName(cleanRoot, core::string(cleanPath.c_str() + skip, cleanPath.size() - skip, kMemString));
}
