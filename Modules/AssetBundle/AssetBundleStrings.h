#pragma once
// Orders and hashes of the bundle system's string keys.

#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

// Unsigned byte order; a proper prefix sorts first.
struct AssetBundleStringLess
{
    bool operator()(const core::string& a, const core::string& b) const;
};

// xxHash32 of the bytes (seed 0x8F37154B), for the string-keyed maps.
struct AssetBundleStringHash
{
    static constexpr uint32_t kSeed = 0x8F37154Bu;
    size_t operator()(const core::string& text) const;
};

