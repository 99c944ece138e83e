#pragma once
// AssetUser and AssetUserList: the intrusive list an asset keeps of the objects that use it,
// so that it can tell them when it changes or goes away. A user is in at most one list;
// linking it into a list takes it out of any other first. Main thread.

#include <cstdint>

class AssetUserList;

class AssetUser
{
public:
    AssetUser() = default;
    // Leaves its list.
    virtual ~AssetUser() { Unlink(); }
    AssetUser(const AssetUser&) = delete;
    AssetUser& operator=(const AssetUser&) = delete;

    // The asset is going away; the user must forget it.
    virtual void OnAssetReleased() = 0;
    virtual void OnAssetChanged() = 0;

    bool IsLinked() const { return m_List != nullptr; }
    void Unlink();

private:
    friend class AssetUserList;
    AssetUserList* m_List = nullptr;
    AssetUser* m_Previous = nullptr;
    AssetUser* m_Next = nullptr;
};

class AssetUserList
{
public:
    AssetUserList() = default;
    // Unlinks every user (without telling them).
    ~AssetUserList();
    AssetUserList(const AssetUserList&) = delete;
    AssetUserList& operator=(const AssetUserList&) = delete;

    void Link(AssetUser& user);
    // Every user's OnAssetChanged, in link order.
    void NotifyChanged();
    // Every user's OnAssetReleased, each unlinked before it is told.
    void NotifyReleasedAndUnlinkAll();
    bool IsEmpty() const { return m_First == nullptr; }
    uint32_t GetCount() const;

private:
    friend class AssetUser;
    AssetUser* m_First = nullptr;
    AssetUser* m_Last = nullptr;
};
