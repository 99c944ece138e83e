#include "Classes/Notifications.h"
#include "Platform/iOS/UIKit/UIApplication.h"

namespace NotificationsDetail
{
// Holders never move once made: the script side keeps pointers to them.
std::vector<std::unique_ptr<LocalNotificationHolder>>& Received()
{
    static std::vector<std::unique_ptr<LocalNotificationHolder>> s_Received;
    return s_Received;
}
}

void HandleLocalNotification(const UILocalNotification& notification)
{
    auto holder = std::make_unique<LocalNotificationHolder>();
    holder->notification = notification.copy();
    NotificationsDetail::Received().push_back(std::move(holder));
}

size_t GetReceivedLocalNotificationCount()
{
    return NotificationsDetail::Received().size();
}

LocalNotificationHolder* GetReceivedLocalNotification(size_t index)
{
    auto& received = NotificationsDetail::Received();
    return index < received.size() ? received[index].get() : nullptr;
}

void DestroyLocalNotification(LocalNotificationHolder& holder)
{
    holder.notification.reset();
}

const std::vector<uint8_t>* GetDeviceToken()
{
    return nullptr;
}

void ClearReceivedLocalNotificationsForTests()
{
    NotificationsDetail::Received().clear();
}
