#pragma once
// The general pasteboard: one text the whole system shares. Any thread (one lock).

#include <optional>
#include <string>

class UIPasteboard
{
public:
    static UIPasteboard& generalPasteboard();
    // The text, or nothing when the pasteboard holds none.
    std::optional<std::string> string() const;
    void setString(const std::string& text);

private:
    std::optional<std::string> m_Text;
};
