#pragma once
// The script face of an engine operation handed to script code.

#include "Runtime/Scripting/ScriptingTypes.h"

class AsyncOperation;

namespace Scripting
{
// A new script object of the core module's KelvoEngine.AsyncOperation class that takes over
// the caller's reference of the operation (kept in its first field) and that the operation
// calls at completion. Null for a null operation; when the class is missing the reference is
// released and the answer is null.
ScriptingObjectPtr WrapAsyncOperationForScripts(AsyncOperation* operation);
}
