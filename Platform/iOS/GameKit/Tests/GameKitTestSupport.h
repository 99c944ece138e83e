#pragma once
// Small helpers for tests that script GameKit: PNG bytes of a given size, and a scope that
// puts the platform back as a fresh device would have it.

#include <cstdint>
#include <vector>
#include "Platform/iOS/GameKit/GameKit.h"

namespace GameKitTestSupport
{
// The PNG signature and header chunk of a width x height image, then `extra` bytes: enough for
// the platform to size the image; the bytes travel on unchanged.
inline std::vector<uint8_t> PngBytes(uint32_t width, uint32_t height, uint8_t extra = 0)
{
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0});
    bytes.push_back(extra);
    return bytes;
}

class FreshGameKit
{
public:
    FreshGameKit() { IOSHost::ResetGameKit(); }
    ~FreshGameKit() { IOSHost::ResetGameKit(); }
    FreshGameKit(const FreshGameKit&) = delete;
    FreshGameKit& operator=(const FreshGameKit&) = delete;
};
}
