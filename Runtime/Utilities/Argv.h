#pragma once
// The process's command-line arguments and the flags read from them.

#include <vector>
#include "Runtime/Utilities/CoreString.h"

void SetupArgv(int argc, const char* const* argv);
int GetArgc();
const char* const* GetArgv();

// True when some argument equals "-" + name (case-insensitive).
bool HasARGV(const char* name);
// The values after the first "-" + name, up to the next argument that is not a value.
std::vector<core::string> GetValuesForARGV(const char* name);
core::string GetFirstValueForARGV(const char* name);

bool IsBatchmode();
void SetBatchmode(bool value);
bool IsHeadless();
bool IsNoGraphics();
bool IsRunningTests();
bool IsAutomated();
bool IsHumanControllingUs();
