#include "Runtime/GfxDevice/VertexDeclaration.h"

#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/GfxDevice.h"

VertexDeclaration::VertexDeclaration(const VertexChannelsInfo& info)
{
    static const ChannelInfo kAbsent{};
    for (const ChannelInfo& channel : info.channels)
    {
        if (std::memcmp(&channel, &kAbsent, sizeof(ChannelInfo)) != 0 && channel.stream < kMaxStreams)
            streamUsed[channel.stream] = true;
    }
}

VertexDeclaration* VertexDeclarationCache::GetVertexDecl(const VertexChannelsInfo& info)
{
    if (m_LockFree)
    {
        Creator creator{*this};
        return m_DoubleCache.Get(info, creator);
    }
    Map::iterator it = m_Map.find(info);
    if (it != m_Map.end())
        return it->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(info);
    m_Map.emplace(info, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    if (m_LockFree)
        m_DoubleCache.Clear();
    m_Map.clear();
}

VertexDeclarationMRU::VertexDeclarationMRU()
{
    for (int i = 0; i < kSlots; ++i)
    {
        m_Values[i] = nullptr;
        m_Order[i] = kEmptySlot;
    }
}

void VertexDeclarationMRU::MoveToFront(int position, uint8_t slot)
{
    for (int i = position; i > 0; --i)
        m_Order[i] = m_Order[i - 1];
    m_Order[0] = slot;
}

VertexDeclaration* VertexDeclarationMRU::Get(GfxDevice& device, const VertexChannelsInfo& info)
{
    int position = 0;
    for (; position < kSlots; ++position)
    {
        const uint8_t slot = m_Order[position];
        if (slot == kEmptySlot)
            break;
        if (m_Keys[slot] == info)
        {
            MoveToFront(position, slot);
            return m_Values[slot];
        }
    }
    // A miss fills the first free slot, or the least recently used one when all are taken.
    const uint8_t slot = position < kSlots ? static_cast<uint8_t>(position) : m_Order[kSlots - 1];
    m_Keys[slot] = info;
    m_Values[slot] = device.GetVertexDeclaration(info);
    MoveToFront(position < kSlots ? position : kSlots - 1, slot);
    return m_Values[slot];
}
