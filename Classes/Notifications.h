#pragma once
// Local and remote notifications on the shell's side: every local notification the
// application receives (at launch or while running) is kept, as a copy, in the received
// list, in arrival order, for the script API's notification services; the push device token
// is the platform SDK's, and this program stores none. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class UILocalNotification;

// Holds one received notification (a copy); Destroy releases it.
struct LocalNotificationHolder
{
    std::unique_ptr<UILocalNotification> notification;
};

// Appends a holder with a copy of the notification to the received list.
void HandleLocalNotification(const UILocalNotification& notification);
size_t GetReceivedLocalNotificationCount();
// The holder at `index` in arrival order, or null past the end.
LocalNotificationHolder* GetReceivedLocalNotification(size_t index);
// KelvoEngine.iOS.NotificationHelper::DestroyLocal: releases the held notification.
void DestroyLocalNotification(LocalNotificationHolder& holder);
// KelvoEngine.iOS.NotificationServices::get_deviceToken: the token's bytes, or null (an
// empty answer) when there is none: always here.
const std::vector<uint8_t>* GetDeviceToken();

// ---- public for tests
void ClearReceivedLocalNotificationsForTests();
