// Internal-call bodies of KelvoEngine.RectOffset: a value holder whose script object owns a
// native offset (four ints, label Default) through the address in its first field.

#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/BindingsHelpers.h"
#include "Runtime/Scripting/InternalCallRegistration.h"

namespace RectOffsetBindings
{
using Scripting::ResolveValueHolder;

void* InternalCreate()
{
    return KELVO_NEW(RectOffset, kMemDefault)();
}

// A zero address does nothing.
void InternalDestroy(void* address)
{
    RectOffset* offset = static_cast<RectOffset*>(address);
    if (offset != nullptr)
        KELVO_DELETE(offset, kMemDefault);
}

int32_t GetLeft(System::Object* self) { return ResolveValueHolder<RectOffset>(self).left; }
void SetLeft(System::Object* self, int32_t value) { ResolveValueHolder<RectOffset>(self).left = value; }
int32_t GetRight(System::Object* self) { return ResolveValueHolder<RectOffset>(self).right; }
void SetRight(System::Object* self, int32_t value) { ResolveValueHolder<RectOffset>(self).right = value; }
int32_t GetTop(System::Object* self) { return ResolveValueHolder<RectOffset>(self).top; }
void SetTop(System::Object* self, int32_t value) { ResolveValueHolder<RectOffset>(self).top = value; }
int32_t GetBottom(System::Object* self) { return ResolveValueHolder<RectOffset>(self).bottom; }
void SetBottom(System::Object* self, int32_t value) { ResolveValueHolder<RectOffset>(self).bottom = value; }

int32_t GetHorizontal(System::Object* self)
{
    const RectOffset& offset = ResolveValueHolder<RectOffset>(self);
    return static_cast<int32_t>(static_cast<uint32_t>(offset.left) + static_cast<uint32_t>(offset.right));
}

int32_t GetVertical(System::Object* self)
{
    const RectOffset& offset = ResolveValueHolder<RectOffset>(self);
    return static_cast<int32_t>(static_cast<uint32_t>(offset.top) + static_cast<uint32_t>(offset.bottom));
}
}

KELVO_BINDING("KelvoEngine.RectOffset", "InternalCreate", RectOffsetBindings::InternalCreate);
KELVO_BINDING("KelvoEngine.RectOffset", "InternalDestroy", RectOffsetBindings::InternalDestroy);
KELVO_BINDING("KelvoEngine.RectOffset", "get_left", RectOffsetBindings::GetLeft);
KELVO_BINDING("KelvoEngine.RectOffset", "set_left", RectOffsetBindings::SetLeft);
KELVO_BINDING("KelvoEngine.RectOffset", "get_right", RectOffsetBindings::GetRight);
KELVO_BINDING("KelvoEngine.RectOffset", "set_right", RectOffsetBindings::SetRight);
KELVO_BINDING("KelvoEngine.RectOffset", "get_top", RectOffsetBindings::GetTop);
KELVO_BINDING("KelvoEngine.RectOffset", "set_top", RectOffsetBindings::SetTop);
KELVO_BINDING("KelvoEngine.RectOffset", "get_bottom", RectOffsetBindings::GetBottom);
KELVO_BINDING("KelvoEngine.RectOffset", "set_bottom", RectOffsetBindings::SetBottom);
KELVO_BINDING("KelvoEngine.RectOffset", "get_horizontal", RectOffsetBindings::GetHorizontal);
KELVO_BINDING("KelvoEngine.RectOffset", "get_vertical", RectOffsetBindings::GetVertical);
