#pragma once
// The default notification center and the standard user defaults' flush, as the shell uses
// them. Observers are called in the order they were added, on the posting thread; an
// observer may add or remove observers while a notification is delivered (those take
// effect from the next post). User info is a map of names to any value.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct NSNotification
{
    std::string name;
    const void* object = nullptr;
    std::map<std::string, std::any> userInfo;
};

class NSNotificationCenter
{
public:
    typedef std::function<void(const NSNotification&)> Observer;

    static NSNotificationCenter& defaultCenter();

    // Observes `name` from any sender; the answer removes the observer again.
    int64_t addObserver(const std::string& name, Observer observer);
    void removeObserver(int64_t token);
    void postNotification(const NSNotification& notification);
    void postNotificationName(const std::string& name, const void* object);

    // ---- host side
    // The names posted since the last clear, in order.
    const std::vector<std::string>& PostedNames() const { return m_Posted; }
    void ClearPosted() { m_Posted.clear(); }

private:
    struct Entry
    {
        int64_t token;
        std::string name;
        Observer observer;
    };
    std::vector<Entry> m_Observers;
    std::vector<std::string> m_Posted;
    int64_t m_NextToken = 1;
};
