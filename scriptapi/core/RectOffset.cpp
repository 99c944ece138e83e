#include "scriptapi/core/RectOffset.h"

#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/KelvoString.h"

namespace KelvoEngine
{
void RectOffset::Ctor()
{
    m_Ptr = KELVO_ICALL(void*(), "KelvoEngine.RectOffset::InternalCreate()")();
}

managed::Ref<RectOffset> RectOffset::Create(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    managed::Ref<RectOffset> offset = managed::New<RectOffset>();
    offset->set_left(left);
    offset->set_right(right);
    offset->set_top(top);
    offset->set_bottom(bottom);
    return offset;
}

void RectOffset::Finalize()
{
    try
    {
        if (m_Owner.IsNull())
            Destroy();
    }
    catch (...)
    {
        Super::Finalize();
        throw;
    }
    Super::Finalize();
}

void RectOffset::Destroy()
{
    if (m_Ptr == nullptr)
        return;
    KELVO_ICALL(void(void*), "KelvoEngine.RectOffset::InternalDestroy(System.IntPtr)")(m_Ptr);
    m_Ptr = nullptr;
}

int32_t RectOffset::get_left()
{
    return KELVO_ICALL(int32_t(RectOffset*), "KelvoEngine.RectOffset::get_left()")(this);
}

void RectOffset::set_left(int32_t value)
{
    KELVO_ICALL(void(RectOffset*, int32_t), "KelvoEngine.RectOffset::set_left(System.Int32)")(this, value);
}

int32_t RectOffset::get_right()
{
    return KELVO_ICALL(int32_t(RectOffset*), "KelvoEngine.RectOffset::get_right()")(this);
}

void RectOffset::set_right(int32_t value)
{
    KELVO_ICALL(void(RectOffset*, int32_t), "KelvoEngine.RectOffset::set_right(System.Int32)")(this, value);
}

int32_t RectOffset::get_top()
{
    return KELVO_ICALL(int32_t(RectOffset*), "KelvoEngine.RectOffset::get_top()")(this);
}

void RectOffset::set_top(int32_t value)
{
    KELVO_ICALL(void(RectOffset*, int32_t), "KelvoEngine.RectOffset::set_top(System.Int32)")(this, value);
}

int32_t RectOffset::get_bottom()
{
    return KELVO_ICALL(int32_t(RectOffset*), "KelvoEngine.RectOffset::get_bottom()")(this);
}

void RectOffset::set_bottom(int32_t value)
{
    KELVO_ICALL(void(RectOffset*, int32_t), "KelvoEngine.RectOffset::set_bottom(System.Int32)")(this, value);
}

int32_t RectOffset::get_horizontal()
{
    return KELVO_ICALL(int32_t(RectOffset*), "KelvoEngine.RectOffset::get_horizontal()")(this);
}

int32_t RectOffset::get_vertical()
{
    return KELVO_ICALL(int32_t(RectOffset*), "KelvoEngine.RectOffset::get_vertical()")(this);
}

managed::Ref<System::String> RectOffset::ToString()
{
    const int32_t left = get_left();
    const int32_t right = get_right();
    const int32_t top = get_top();
    const int32_t bottom = get_bottom();
    return KelvoString::Format(managed::Str("(left {0}, right {1}, top {2}, bottom {3})"), left, right, top, bottom);
}
}

// The engine reads the record's address right after the object header.
KELVO_ASSERT_FIELD_OFFSET(KelvoEngine::RectOffset, m_Ptr, 16);

KELVO_REFLECT(KelvoEngine::RectOffset)
{
    KELVO_FIELD(m_Ptr);
    KELVO_FIELD(m_Owner);
}
