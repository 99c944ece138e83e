#include "Runtime/Input/CursorState.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Memory/RuntimeStatic.h"

namespace CursorStateDetail
{
RuntimeStatic<CursorState> g_CursorState(kMemInput, "Input", "CursorState");
}

CursorState* SetDefaultCursor(const Object* texture, float hotspotX, float hotspotY)
{
    CursorState* state = CursorStateDetail::g_CursorState.Create();
    if (state == nullptr || texture == nullptr)
        return state;
    state->current = CursorSettings{kDefaultCursorMode, texture->GetInstanceID(), hotspotX, hotspotY};
    state->defaults = state->current;
    state->changed = true;
    return state;
}
