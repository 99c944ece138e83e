#include "Runtime/Graphics/AssetUser.h"

void AssetUser::Unlink()
{
    if (m_List == nullptr)
        return;
    (m_Previous != nullptr ? m_Previous->m_Next : m_List->m_First) = m_Next;
    (m_Next != nullptr ? m_Next->m_Previous : m_List->m_Last) = m_Previous;
    m_List = nullptr;
    m_Previous = m_Next = nullptr;
}

AssetUserList::~AssetUserList()
{
    while (m_First != nullptr)
        m_First->Unlink();
}

void AssetUserList::Link(AssetUser& user)
{
    user.Unlink();
    user.m_List = this;
    user.m_Previous = m_Last;
    (m_Last != nullptr ? m_Last->m_Next : m_First) = &user;
    m_Last = &user;
}

void AssetUserList::NotifyChanged()
{
    for (AssetUser* user = m_First; user != nullptr;)
    {
        // A user may leave the list while it is told.
        AssetUser* next = user->m_Next;
        user->OnAssetChanged();
        user = next;
    }
}

void AssetUserList::NotifyReleasedAndUnlinkAll()
{
    while (AssetUser* user = m_First)
    {
        user->Unlink();
        user->OnAssetReleased();
    }
}

uint32_t AssetUserList::GetCount() const
{
    uint32_t count = 0;
    for (const AssetUser* user = m_First; user != nullptr; user = user->m_Next)
        ++count;
    return count;
}
