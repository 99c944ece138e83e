// The bridge's test fixtures live with the engine's tests; the game's tests build the same
// sources into their own executable.

#include "Runtime/Mono/Tests/ScriptAssetTestSupport.cpp"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.cpp"
