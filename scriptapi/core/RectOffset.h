#pragma once
// KelvoEngine.RectOffset: four integer insets (left, right, top, bottom) for paddings and
// borders, kept in a native record of four ints that the engine allocates zero-filled. An
// offset made here owns its record and frees it in its finaliser; one made around the record
// of another object (its owner, such as a style) only borrows it and never frees it. Once the
// record is released every member raises ArgumentNullException "_kelvo_self".

#include <cstdint>
#include "Platform/ScriptRuntime/ScriptRuntime.h"

namespace KelvoEngine
{
class RectOffset : public System::Object
{
    KELVO_CLASS(RectOffset, System::Object)
public:
    RectOffset() = default;
    // Borrows another object's record; nothing is allocated.
    RectOffset(const managed::Ref<System::Object>& owner, void* source) : m_Ptr(source), m_Owner(owner) {}
    // `new RectOffset()`: an owned record of zeros.
    void Ctor();
    // `new RectOffset(left, right, top, bottom)`: an owned record, then the four setters in
    // that order.
    static managed::Ref<RectOffset> Create(int32_t left, int32_t right, int32_t top, int32_t bottom);
    // An owned record is released (the base finaliser runs even when that raises); a borrowed
    // one is left to its owner.
    void Finalize() override;

    int32_t get_left();
    void set_left(int32_t value);
    int32_t get_right();
    void set_right(int32_t value);
    int32_t get_top();
    void set_top(int32_t value);
    int32_t get_bottom();
    void set_bottom(int32_t value);
    // left + right and top + bottom, wrapping around in 32 bits.
    int32_t get_horizontal();
    int32_t get_vertical();
    // "(left 1, right 2, top 3, bottom 4)" through the engine's composite formatting.
    managed::Ref<System::String> ToString() override;

    // Private in the script API: frees the record and clears the address; a second call does
    // nothing.
    void Destroy();

    void* m_Ptr = nullptr; // the native record; null once released
    managed::Ref<System::Object> m_Owner; // the record's owner; null when this object owns it
};
}
