#pragma once
// Path-name helpers. Inside the engine paths always use '/' as the separator; texts with
// '\\' are converted once where they enter (ConvertSeparatorsToForwardSlashes).

#include <cstddef>
#include <vector>
#include "Runtime/Utilities/CoreString.h"

inline bool IsPathSeparator(char c) { return c == '/'; }

// a and b joined by exactly one '/': b when a is empty, a when b is empty. A trailing '/'
// on a or a leading '/' on b serves as the separator; when both are present one is dropped.
core::string AppendPathName(const core::string& a, const core::string& b);
// path + "." + extension; path alone when the extension is empty.
core::string AppendPathNameExtension(const core::string& path, const core::string& extension);
// The text after the last '.' of the last component; empty when it has none.
core::string GetPathNameExtension(const core::string& path);
// The path without the last component's extension (from its last '.' on).
core::string DeletePathNameExtension(const core::string& path);
// The text after the last '/'; the whole path when there is none.
core::string GetLastPathNameComponent(const core::string& path);
// The parent path: the last component and the separators around it are removed
// ("a/b/c" -> "a/b", "a/b/" -> "a", "/a/b//" -> "/a"). "/" when only the root remains;
// empty when there is no separator before the last component (or no component at all).
// separators lists every character that counts as one.
core::string DeleteLastPathNameComponent(const core::string& path, const char* separators);
core::string DeleteLastPathNameComponent(const core::string& path);
// The text after the first '/'; empty when there is none.
core::string DeleteFirstPathNameComponent(const core::string& path);
// Drops a single leading '/' (a leading "//" stays).
core::string StripLeadingSlash(const core::string& path);

// The non-empty pieces between separators.
std::vector<core::string> FindSeparatedPathComponents(const char* text, size_t length, char separator);

// Replaces every '\\' by '/' in place; returns the terminating NUL's position.
char* ConvertSeparatorsToForwardSlashes(char* path);
void ConvertSeparatorsToForwardSlashes(core::string& path);

// mustStart: skips the prefix when path starts with it. Otherwise: skips up to the end of
// the prefix's first occurrence anywhere in path. After a match the '/' characters that
// follow are skipped too; without a match path comes back unchanged.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool mustStart);

// AppendPathName(newRoot, path without its first length(oldRoot) characters), all three
// taken with '\\' turned into '/'.
core::string ReplacePathRoot(const core::string& path, const core::string& oldRoot, const core::string& newRoot);
