#pragma once
// GC handles: 32-bit numbers that name an object from outside the managed heap.
//
// A strong handle holds a reference (the object lives while the handle does); a weak
// handle does not, and its target reads null once the object died (the handle is cleared
// before the object's finaliser runs). Handles carry a generation, so a freed handle that is
// used again reads null instead of naming whatever reuses the slot. 0 and 0xFFFFFFFF are
// never handles.
//
// WeakRef<T> is a weak handle owned by a C++ value.

#include <cstdint>
#include "Platform/ScriptRuntime/Ref.h"

namespace managed
{
enum class GCHandleType : uint8_t
{
    Weak = 1,
    Strong = 2,
};

constexpr uint32_t kInvalidGCHandle = 0;

// A new handle; a null object still gets a handle (whose target is null).
uint32_t NewGCHandle(System::Object* object, GCHandleType type);
// The target, or null (collected object, freed or invalid handle).
Ref<System::Object> GetGCHandleTarget(uint32_t handle);
// The type of a live handle; false for freed or invalid handles.
bool GetGCHandleType(uint32_t handle, GCHandleType& type);
// Frees the handle (releasing a strong handle's reference). Freed or invalid handles are ignored.
void FreeGCHandle(uint32_t handle);
// Handles in use (tests).
size_t GetGCHandleCount();

template<class T>
class WeakRef
{
public:
    WeakRef() noexcept = default;
    WeakRef(const Ref<T>& target) : m_Handle(target.IsNull() ? kInvalidGCHandle : NewGCHandle(target.GetObject(), GCHandleType::Weak)) {}
    WeakRef(const WeakRef& other) : WeakRef(other.Get()) {}
    WeakRef(WeakRef&& other) noexcept : m_Handle(other.m_Handle) { other.m_Handle = kInvalidGCHandle; }
    WeakRef& operator=(const WeakRef& other)
    {
        if (this != &other)
            *this = WeakRef(other);
        return *this;
    }
    WeakRef& operator=(WeakRef&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            m_Handle = other.m_Handle;
            other.m_Handle = kInvalidGCHandle;
        }
        return *this;
    }
    ~WeakRef() { Reset(); }

    // The target while it lives, else null.
    Ref<T> Get() const
    {
        if (m_Handle == kInvalidGCHandle)
            return Ref<T>();
        Ref<System::Object> target = GetGCHandleTarget(m_Handle);
        return Ref<T>::Adopt(target.DetachObject());
    }
    bool IsAlive() const { return !Get().IsNull(); }
    void Reset()
    {
        if (m_Handle != kInvalidGCHandle)
            FreeGCHandle(m_Handle);
        m_Handle = kInvalidGCHandle;
    }

private:
    uint32_t m_Handle = kInvalidGCHandle;
};
}
