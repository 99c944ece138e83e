#include "Platform/iOS/UIKit/UIPasteboard.h"
#include <mutex>

namespace UIPasteboardDetail
{
std::mutex g_Mutex;
}

UIPasteboard& UIPasteboard::generalPasteboard()
{
    static UIPasteboard s_Pasteboard;
    return s_Pasteboard;
}

std::optional<std::string> UIPasteboard::string() const
{
    std::lock_guard<std::mutex> lock(UIPasteboardDetail::g_Mutex);
    return m_Text;
}

void UIPasteboard::setString(const std::string& text)
{
    std::lock_guard<std::mutex> lock(UIPasteboardDetail::g_Mutex);
    m_Text = text;
}
