#pragma once
// The script-type proxies: for each script type the engine binds to, a small static record
// that resolves the type's script class when the script assemblies are loaded and forgets it
// when the scripting manager goes. A resolved proxy holds its class and a strong handle on an
// empty array of that class; the two field proxies also hold named instance fields.
//
// Every proxy enrols in the one ScriptingProxyRegistry at process start (the start-up list:
// the registry at order -1, the proxies at order 0). The scripting manager calls InitializeAll
// after each load of the assemblies (after the common classes) and CleanupAll when it is
// destroyed (before the class caches are freed). Main thread only; nothing is locked.

#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

typedef void (*ScriptingProxyFunction)();

struct ScriptingProxyEntry
{
    const char* name; // "::Scripting::<namespace with ::>::<type>Proxy"
    ScriptingProxyFunction initialize; // null: skipped
    ScriptingProxyFunction cleanup; // null: skipped
};

class ScriptingProxyRegistry
{
public:
    static constexpr size_t kInitialCapacity = 128;

    ScriptingProxyRegistry();

    // Appends one entry; duplicates are not looked for.
    void Register(const char* name, ScriptingProxyFunction initialize, ScriptingProxyFunction cleanup);
    // Each entry's function, first entry first (cleanups in the same order, not reversed).
    void InitializeAll();
    void CleanupAll();

    const dynamic_array<ScriptingProxyEntry>& GetEntries() const { return m_Entries; }

private:
    dynamic_array<ScriptingProxyEntry> m_Entries;
};

// The current registry: null before start-up made it and after shutdown destroyed it.
ScriptingProxyRegistry* GetScriptingProxyRegistry();

// ---- the proxies

// A named instance field of a proxy's class.
struct ScriptingFieldProxy
{
    int32_t offset; // byte offset in an instance; -1 while unresolved or when the class lacks the field
    const char* name; // without its "m_" prefix
    ScriptingFieldPtr field; // null while unresolved or when the class lacks the field
};

// The type a proxy binds: its assembly file, namespace and name ("Outer/Inner" for nested
// types, "Name`N" for generic definitions), and the proxy's full name.
struct ScriptingProxyType
{
    const char* assembly;
    const char* nameSpace;
    const char* name;
    const char* proxyName;
};

struct ScriptingProxy
{
    ScriptingClassPtr klass = nullptr; // null while unresolved
    ScriptingGCHandle emptyArray; // strong handle on a length-0 array of klass once resolved
    ScriptingFieldProxy* fields = nullptr; // the field proxies only
    int32_t fieldCount = 0;
};

// Every proxy, in enrolment order.
size_t GetScriptingProxyCount();
const ScriptingProxyType& GetScriptingProxyType(size_t index);
const ScriptingProxy& GetScriptingProxy(size_t index);
// The proxy of that full name, or null.
const ScriptingProxy* FindScriptingProxy(const char* proxyName);
