#pragma once
// The validity checks of a playable handle that the playable and animation code call. A handle
// names a node and the node's version when the handle was made; a node carries its current
// version (bit 0 of a handle's version is not part of the comparison) and the playable object.
// One global null handle, with a node of its own, stands for the absence of a playable: it is
// valid, but not valid-and-not-null.
//
// Checks report through the exception out argument only (which may be null); they never raise.

#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

// What the checks need of a playable object: its script class.
class PlayableScriptClassSource
{
public:
    virtual ScriptingClassPtr GetPlayableScriptClass() const = 0;

protected:
    ~PlayableScriptClassSource() = default;
};

struct PlayableNode
{
    uint32_t version = 0;
    const PlayableScriptClassSource* playable = nullptr;
};

struct HPlayable
{
    PlayableNode* node = nullptr;
    uint32_t version = 0;

    bool operator==(const HPlayable& other) const { return node == other.node && version == other.version; }
};

namespace PlayableHandle
{
constexpr const char* kInvalidMessage = "The Playable is invalid. It has either been Disposed or was never created.";
constexpr const char* kNullMessage = "The Playable is null.";

// The global null handle.
const HPlayable& Null();
// The node's version equals the handle's with bit 0 cleared, or the handle is the null handle;
// otherwise an ArgumentException (kInvalidMessage) into `exception` and false.
bool IsValid(const HPlayable& handle, ScriptingExceptionPtr* exception);
// IsValid, then the null handle is refused with an ArgumentNullException whose parameter name
// is kNullMessage.
bool IsValidAndNotNull(const HPlayable& handle, ScriptingExceptionPtr* exception);
// The reflection type object of the playable's script class; null when the handle fails
// IsValidAndNotNull or the playable has no script class.
ScriptingObjectPtr GetPlayableType(const HPlayable& handle, ScriptingExceptionPtr* exception);
}
