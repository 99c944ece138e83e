#pragma once
// Looking up a C function by name in the running program, as the platform's dynamic loader
// does for code that may be absent on a device (dlsym with the program's own scope). The
// stand-ins register the functions they offer; an unregistered name answers null.
// Registration happens during static initialisation; lookups from the main thread.

namespace IOSHost
{
void* LookupSymbol(const char* name);
// Returns true, so that a file can register from a static initialiser.
bool RegisterSymbol(const char* name, void* function);
}
