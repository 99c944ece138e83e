#include "Runtime/GfxDevice/opengles/MemoryBarriersGLES.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"

uint32_t MemoryBarriersGLES::BarrierBit(int32_t kind)
{
    static const uint32_t bits[kBarrierKindCount] = {GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,
        GL_UNIFORM_BARRIER_BIT, GL_TEXTURE_FETCH_BARRIER_BIT, GL_SHADER_IMAGE_ACCESS_BARRIER_BIT,
        GL_COMMAND_BARRIER_BIT, GL_PIXEL_BUFFER_BARRIER_BIT, GL_TEXTURE_UPDATE_BARRIER_BIT,
        GL_BUFFER_UPDATE_BARRIER_BIT, GL_FRAMEBUFFER_BARRIER_BIT, GL_TRANSFORM_FEEDBACK_BARRIER_BIT,
        GL_ATOMIC_COUNTER_BARRIER_BIT, GL_SHADER_STORAGE_BARRIER_BIT};
    return kind >= 0 && kind < kBarrierKindCount ? bits[kind] : 0;
}

void MemoryBarriersGLES::Reset()
{
    for (uint64_t& last : m_Last)
        last = 0;
    m_Counter = 1;
    m_Pending = 0;
    m_Allowed = kBarriersAllowedForDraw;
}

void MemoryBarriersGLES::NoteUse(uint64_t stamp, int32_t kind)
{
    if (kind >= 0 && kind < kBarrierKindCount && stamp > m_Last[kind])
        m_Pending |= BarrierBit(kind);
}

void MemoryBarriersGLES::BarrierIfWritten(uint64_t stamp, int32_t kind)
{
    if (kind < 0 || kind >= kBarrierKindCount || m_Last[kind] >= stamp)
        return;
    if (m_Api.GL().glMemoryBarrier != nullptr)
        m_Api.GL().glMemoryBarrier(BarrierBit(kind));
    // The barrier covers every write stamped so far, the newest of which is counter + 1.
    m_Last[kind] = ++m_Counter;
    m_Pending &= ~BarrierBit(kind);
}

void MemoryBarriersGLES::IssuePending()
{
    const uint32_t issued = m_Pending & m_Allowed;
    // The allowed mask holds for one issue only, also when nothing is issued: a dispatch's
    // mask must not narrow the next draw's.
    m_Allowed = kBarriersAllowedForDraw;
    if (issued == 0)
        return;
    if (m_Api.GL().glMemoryBarrier != nullptr)
        m_Api.GL().glMemoryBarrier(issued);
    ++m_Counter;
    for (int32_t kind = 0; kind < kBarrierKindCount; ++kind)
        if (issued & BarrierBit(kind))
            m_Last[kind] = m_Counter;
    m_Pending &= ~issued;
}
