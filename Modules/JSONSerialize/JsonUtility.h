#pragma once
// Script objects to JSON text and back: the engine side of the script API's JSON utility.
// Only the object's serialized script fields take part (its class's JSON command lists,
// built for each call and freed after it). Texts are parsed with NaN and the infinities
// accepted and written by JsonWriteTransfer::WriteText. Every call keeps its state on the
// calling thread (temporaries under TempAlloc) and takes no lock.
//
// Internal calls (registered with the others at start-up):
// - "KelvoEngine.JsonUtility::ToJsonInternal" (object, pretty) -> string: a null object raises
//   System.ArgumentNullException for "obj".
// - "KelvoEngine.JsonUtility::FromJsonInternal" (text, object to overwrite, type) -> object:
//   a text that does not parse, or whose root is no object, raises System.ArgumentException
//   ("JSON parse error: <message>" or "JSON must represent an object type."); nothing is made
//   and the object to overwrite is not touched. A null text is an empty one.

#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

namespace JsonUtility
{
// The options word of the JSON utility's transfers.
constexpr int32_t kJsonUtilityTransferOptions = 0x4000;

// The object's fields as JSON text (TempAlloc); empty for a null object.
core::string ToJson(const ScriptingObjectPtr& object, bool pretty);
// Fills overwrite when given (klass unused), else a new object of klass; null with exception
// set when the text is refused. A null klass without an object gives null, making nothing.
ScriptingObjectPtr FromJson(const core::string& text, const ScriptingObjectPtr& overwrite, ScriptingClassPtr klass,
    ScriptingExceptionPtr& exception);
// text is parsed in place. Null with error set when it does not parse.
ScriptingObjectPtr FromJsonCreate(core::string& text, ScriptingClassPtr klass, core::string& error, int32_t options);
// False with error set when the text does not parse; the object is then unchanged.
bool FromJsonOverwrite(core::string& text, const ScriptingObjectPtr& object, core::string& error, int32_t options);
}
