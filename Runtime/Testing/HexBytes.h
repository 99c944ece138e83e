#pragma once
// Bytes written as hexadecimal text in fixture files ("0aff..."), two digits a byte.

#include <cstdint>
#include <string>
#include <vector>

namespace KelvoTesting
{
inline std::vector<uint8_t> FromHex(const std::string& text)
{
    std::vector<uint8_t> out(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint8_t(std::stoi(text.substr(i * 2, 2), nullptr, 16));
    return out;
}
}
