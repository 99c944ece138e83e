#pragma once
// Stack frames for the stack-trace text of exceptions and logs, read from the program's own
// frames: return addresses are captured cheaply when an exception is raised, and turned
// into names only when the text is asked for (from the executable's symbol table).
//
// The text lists the frames of script code only: functions in one of the script namespaces
// ("System::", "KelvoEngine::", "game::" and any added with AddScriptNamespace), one line
// each, such as "game.Team:Score (int)".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace managed
{
// Return addresses of the calling thread's frames, innermost first, skipping `skip` frames
// of the caller.
std::vector<void*> CaptureStackFrames(int skip);
// The demangled function name of an address ("" when unknown).
std::string DescribeFrame(void* address);
// The stack-trace text of the frames: script frames only, one line each, each ending in "\n".
std::string FormatStackTrace(const std::vector<void*>& frames);
// The text for the current call stack.
std::string CurrentStackTrace(int skip = 0);
// The position of a demangled function name's parameter list "(" outside template brackets,
// or npos when it has none.
size_t FindParameterListStart(std::string_view name);
// Whether a demangled function name belongs to script code (one of the script namespaces).
bool IsScriptFunctionName(const std::string& name);
// A C++ namespace prefix whose functions count as script code, such as "game::".
void AddScriptNamespace(std::string_view prefix);
}
