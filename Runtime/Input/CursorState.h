#pragma once
// CursorState: the process-wide cursor record: the cursor in use, the default cursor the
// player settings give, and whether the cursor changed since the platform last applied it.
// A cursor is {mode, texture instance id, hotspot}; 0 as the texture means the system
// cursor. The record is created at start-up all zero (a runtime static, area "Input",
// object "CursorState") and freed at shutdown.
//
// Main thread only.

#include <cstdint>

class Object;

// The mode a default cursor is set with.
constexpr int32_t kDefaultCursorMode = 0;

struct CursorSettings
{
    int32_t mode = 0;
    int32_t texture = 0; // instance id of the cursor texture; 0: none
    float hotspotX = 0.0f;
    float hotspotY = 0.0f;
};

struct CursorState
{
    CursorSettings current;
    CursorSettings defaults;
    bool changed = false;
};

// Without a texture: the record, unchanged. With one: current becomes {kDefaultCursorMode,
// the texture's instance id, the hotspot}, defaults copy it and changed is set. Any engine
// object is taken as the texture. Null only outside the start-up window.
CursorState* SetDefaultCursor(const Object* texture, float hotspotX, float hotspotY);
