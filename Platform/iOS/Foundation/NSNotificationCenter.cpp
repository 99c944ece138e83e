#include "Platform/iOS/Foundation/NSNotificationCenter.h"

NSNotificationCenter& NSNotificationCenter::defaultCenter()
{
    static NSNotificationCenter s_Center;
    return s_Center;
}

int64_t NSNotificationCenter::addObserver(const std::string& name, Observer observer)
{
    const int64_t token = m_NextToken++;
    m_Observers.push_back(Entry{token, name, std::move(observer)});
    return token;
}

void NSNotificationCenter::removeObserver(int64_t token)
{
    for (size_t i = 0; i < m_Observers.size(); ++i)
    {
        if (m_Observers[i].token == token)
        {
            m_Observers.erase(m_Observers.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void NSNotificationCenter::postNotification(const NSNotification& notification)
{
    m_Posted.push_back(notification.name);
    // A copy: observers may change the list while they are called.
    const std::vector<Entry> observers = m_Observers;
    for (const Entry& entry : observers)
    {
        if (entry.name == notification.name)
            entry.observer(notification);
    }
}

void NSNotificationCenter::postNotificationName(const std::string& name, const void* object)
{
    NSNotification notification;
    notification.name = name;
    notification.object = object;
    postNotification(notification);
}
