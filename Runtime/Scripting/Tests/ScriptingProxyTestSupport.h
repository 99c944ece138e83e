#pragma once
// Test support of the script-type proxy tests: every proxy in its unresolved state.

#include <gtest/gtest.h>
#include "Runtime/Scripting/ScriptingProxyRegistry.h"

namespace ScriptingProxyTestSupport
{
// Class null, handle empty and every field record at offset -1 with a null field.
inline void ExpectAllProxiesUnresolved()
{
    for (size_t i = 0; i < GetScriptingProxyCount(); ++i)
    {
        const ScriptingProxy& proxy = GetScriptingProxy(i);
        SCOPED_TRACE(GetScriptingProxyType(i).proxyName);
        EXPECT_EQ(nullptr, proxy.klass);
        EXPECT_FALSE(proxy.emptyArray.HasTarget());
        for (int32_t f = 0; f < proxy.fieldCount; ++f)
        {
            EXPECT_EQ(-1, proxy.fields[f].offset);
            EXPECT_EQ(nullptr, proxy.fields[f].field);
        }
    }
}
}
