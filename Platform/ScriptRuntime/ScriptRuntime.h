#pragma once
// Everything script code uses from the runtime. Script headers may include only Object.h
// (declarations) and the headers of the types they name; .cpp files with reflection lines
// include Reflection.h.

#include "Platform/ScriptRuntime/Array.h"
#include "Platform/ScriptRuntime/Box.h"
#include "Platform/ScriptRuntime/Class.h"
#include "Platform/ScriptRuntime/ClassOf.h"
#include "Platform/ScriptRuntime/Collector.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "Platform/ScriptRuntime/Delegate.h"
#include "Platform/ScriptRuntime/Exception.h"
#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/New.h"
#include "Platform/ScriptRuntime/Numbers.h"
#include "Platform/ScriptRuntime/Object.h"
#include "Platform/ScriptRuntime/Ref.h"
#include "Platform/ScriptRuntime/Runtime.h"
#include "Platform/ScriptRuntime/StackTrace.h"
#include "Platform/ScriptRuntime/Static.h"
#include "Platform/ScriptRuntime/String.h"
#include "Platform/ScriptRuntime/Type.h"
