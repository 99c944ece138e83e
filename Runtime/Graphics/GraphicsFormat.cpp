#include "Runtime/Graphics/GraphicsFormat.h"

#include <algorithm>
#include <array>
#include "Runtime/Utilities/Word.h"

namespace GraphicsFormatDetail
{
// One source row: the swizzle as four letters ('R', 'G', 'B', 'A', '0', '1').
struct Row
{
    uint32_t value;
    const char* description; // only for the checks of GetFormatString; not stored
    uint8_t blockSize, blockWidth, blockHeight, blockDepth;
    const char* swizzle;
    uint8_t colors, alphas;
    uint32_t flags;
    uint32_t fallback;
    uint32_t textureFormat;
    uint32_t renderTextureFormat;
    const char* name;
};

constexpr uint32_t kNone = kRenderTextureFormatNone;

// Values 53 to 146, as listed in the format reference.
constexpr Row kRows[] = {
    {53, "Luminance8 UNorm", 1, 1, 1, 1, "000R", 1, 0, 0x18, 8, 0, kNone, ""},
    {54, "Alpha8 UNorm", 1, 1, 1, 1, "000R", 0, 1, 0x18, 8, 1, kNone, ""},
    {55, "Alpha16 UNorm", 2, 1, 1, 1, "000R", 0, 1, 0x18, 54, 0, kNone, ""},
    {56, "BGR8 sRGB", 3, 1, 1, 1, "BGR1", 3, 0, 0x1c, 3, 8, kNone, ""},
    {57, "BGRA8 sRGB", 4, 1, 1, 1, "BGRA", 3, 1, 0x101c, 4, 14, 20, ""},
    {58, "BGR8 UNorm", 3, 1, 1, 1, "BGR1", 3, 0, 0x18, 7, 8, kNone, ""},
    {59, "BGRA8 UNorm", 4, 1, 1, 1, "BGRA", 3, 1, 0x18, 8, 14, 20, ""},
    {60, "BGR8 SNorm", 3, 1, 1, 1, "BGR1", 3, 0, 0x28, 11, 0, kNone, ""},
    {61, "BGRA8 SNorm", 4, 1, 1, 1, "BGRA", 3, 1, 0x28, 12, 0, kNone, ""},
    {62, "BGR8 UInt", 3, 1, 1, 1, "BGR1", 3, 0, 0x50, 15, 0, kNone, ""},
    {63, "BGRA8 UInt", 4, 1, 1, 1, "BGRA", 3, 1, 0x50, 16, 0, kNone, ""},
    {64, "BGR8 SInt", 3, 1, 1, 1, "BGR1", 3, 0, 0x60, 19, 0, kNone, ""},
    {65, "BGRA8 SInt", 4, 1, 1, 1, "BGRA", 3, 1, 0x60, 20, 0, kNone, ""},
    {66, "RGBA4 UNorm", 2, 1, 1, 1, "RGBA", 3, 1, 0x101a, 8, 13, kNone, "RGBA4"},
    {67, "BGRA4 UNorm", 2, 1, 1, 1, "BGRA", 3, 1, 0x101a, 66, 2, 5, "BGRA4"},
    {68, "R5G6B5 UNorm", 2, 1, 1, 1, "RGB1", 3, 0, 0x101a, 7, 0, kNone, "R5G6B5"},
    {69, "B5G6B5 UNorm", 2, 1, 1, 1, "RGB1", 3, 0, 0x101a, 68, 7, 4, "B5G6B5"},
    {70, "RGB5A1 UNorm", 2, 1, 1, 1, "RGBA", 3, 1, 0x101a, 8, 0, kNone, "RGB5A1"},
    {71, "BGR5A1 UNorm", 2, 1, 1, 1, "BGRA", 3, 1, 0x101a, 70, 0, 6, "BGR5A1"},
    {72, "A1RGB5 UNorm", 2, 1, 1, 1, "RGBA", 3, 1, 0x101a, 71, 0, kNone, "A1RGB5"},
    {73, "RGB9E5 UFloat", 4, 1, 1, 1, "RGB1", 3, 0, 0x92, 47, 22, kNone, "RGB9E5"},
    {74, "RG11B10 UFloat", 4, 1, 1, 1, "RGB1", 3, 0, 0x92, 47, 0, 22, "RG11B10"},
    {75, "RGB10A2 UNorm", 4, 1, 1, 1, "RGBA", 3, 1, 0x1a, 0, 0, 8, "RGB10A2"},
    {76, "RGB10A2 UInt", 4, 1, 1, 1, "RGBA", 3, 1, 0x52, 0, 0, kNone, "RGB10A2"},
    {77, "RGB10A2 SInt", 4, 1, 1, 1, "RGBA", 3, 1, 0x62, 0, 0, kNone, "RGB10A2"},
    {78, "BGR10A2 UNorm", 4, 1, 1, 1, "BGRA", 3, 1, 0x1a, 75, 0, 8, "BGR10A2"},
    {79, "BGR10A2 UInt", 4, 1, 1, 1, "BGRA", 3, 1, 0x52, 76, 0, kNone, "BGR10A2"},
    {80, "BGR10A2 SInt", 4, 1, 1, 1, "BGRA", 3, 1, 0x62, 77, 0, kNone, "BGR10A2"},
    {81, "BGR10A2XR sRGB", 4, 1, 1, 1, "BGRA", 3, 1, 0x1e, 0, 0, kNone, "BGR10A2XR"},
    {82, "BGR10A2XR UNorm", 4, 1, 1, 1, "BGRA", 3, 1, 0x1a, 0, 0, kNone, "BGR10A2XR"},
    {83, "BGR10XR sRGB", 4, 1, 1, 1, "BGR1", 3, 0, 0x1e, 0, 0, kNone, "BGR10XR"},
    {84, "BGR10XR UNorm", 4, 1, 1, 1, "BGR1", 3, 0, 0x1a, 0, 0, 27, "BGR10XR"},
    {85, "BGRA10XR sRGB", 8, 1, 1, 1, "BGRA", 3, 1, 0x1e, 0, 0, kNone, "BGRA10XR"},
    {86, "BGRA10XR UNorm", 8, 1, 1, 1, "BGRA", 3, 1, 0x1a, 0, 0, 26, "BGRA10XR"},
    {87, "ARGB8 sRGB", 4, 1, 1, 1, "ARGB", 3, 1, 0x1c, 4, 5, kNone, ""},
    {88, "ARGB8 UNorm", 4, 1, 1, 1, "ARGB", 3, 1, 0x18, 8, 5, kNone, ""},
    {89, "ARGB32 SFloat", 16, 1, 1, 1, "ARGB", 3, 1, 0xa0, 52, 6, kNone, ""},
    {90, "D16 UNorm", 2, 1, 1, 1, "RGBA", 1, 0, 0x10a, 0, 0, kNone, "D16 UNorm"},
    {91, "D24 UNorm", 3, 1, 1, 1, "RGBA", 1, 0, 0x10a, 0, 0, kNone, "D24 UNorm"},
    {92, "D24 UNorm S8 UInt", 4, 1, 1, 1, "RGBA", 2, 0, 0x30a, 0, 0, kNone, "D24 UNorm S8 UInt"},
    {93, "D32 SFloat", 4, 1, 1, 1, "RGBA", 1, 0, 0x182, 0, 0, kNone, "D32 SFloat"},
    {94, "D32 SFloat S8 UInt", 8, 1, 1, 1, "RGBA", 2, 0, 0x382, 0, 0, kNone, "D32 SFloat S8 UInt"},
    {95, "S8 UInt", 1, 1, 1, 1, "RGBA", 1, 0, 0x242, 0, 0, kNone, "S8 UInt"},
    {96, "RGB Compressed DXT1 sRGB", 8, 4, 4, 1, "RGB1", 3, 0, 0x1d, 4, 10, kNone, "DXT1"},
    {97, "RGB Compressed DXT1 UNorm", 8, 4, 4, 1, "RGB1", 3, 0, 0x19, 8, 10, kNone, "DXT1"},
    {98, "RGBA Compressed DXT3 sRGB", 16, 4, 4, 1, "RGBA", 3, 1, 0x1d, 4, 11, kNone, "DXT3"},
    {99, "RGBA Compressed DXT3 UNorm", 16, 4, 4, 1, "RGBA", 3, 1, 0x19, 8, 11, kNone, "DXT3"},
    {100, "RGBA Compressed DXT5 sRGB", 16, 4, 4, 1, "RGBA", 3, 1, 0x1d, 4, 12, kNone, "DXT5"},
    {101, "RGBA Compressed DXT5 UNorm", 16, 4, 4, 1, "RGBA", 3, 1, 0x19, 8, 12, kNone, "DXT5"},
    {102, "R Compressed BC4 UNorm", 8, 4, 4, 1, "R001", 1, 0, 0x19, 8, 26, kNone, "BC4"},
    {103, "R Compressed BC4 SNorm", 8, 4, 4, 1, "R001", 1, 0, 0x29, 12, 0, kNone, "BC4"},
    {104, "RG Compressed BC5 UNorm", 16, 4, 4, 1, "RG01", 2, 0, 0x19, 8, 27, kNone, "BC5"},
    {105, "RG Compressed BC5 SNorm", 16, 4, 4, 1, "RG01", 2, 0, 0x29, 12, 0, kNone, "BC5"},
    {106, "RGB Compressed BC6H UFloat", 16, 4, 4, 1, "RGB1", 3, 0, 0x91, 48, 24, kNone, "BC6H"},
    {107, "RGB Compressed BC6H SFloat", 16, 4, 4, 1, "RGB1", 3, 0, 0xa1, 48, 0, kNone, "BC6H"},
    {108, "RGBA Compressed BC7 sRGB", 16, 4, 4, 1, "RGBA", 3, 1, 0x1d, 4, 25, kNone, "BC7"},
    {109, "RGBA Compressed BC7 UNorm", 16, 4, 4, 1, "RGBA", 3, 1, 0x19, 8, 25, kNone, "BC7"},
    {110, "RGB Compressed PVRTC 2BPP sRGB", 32, 16, 8, 1, "RGB1", 3, 0, 0x41d, 4, 30, kNone, "PVRTC 2BPP"},
    {111, "RGB Compressed PVRTC 2BPP UNorm", 32, 16, 8, 1, "RGB1", 3, 0, 0x419, 8, 30, kNone, "PVRTC 2BPP"},
    {112, "RGB Compressed PVRTC 4BPP sRGB", 32, 8, 8, 1, "RGB1", 3, 0, 0x41d, 4, 32, kNone, "PVRTC 4BPP"},
    {113, "RGB Compressed PVRTC 4BPP UNorm", 32, 8, 8, 1, "RGB1", 3, 0, 0x419, 8, 32, kNone, "PVRTC 4BPP"},
    {114, "RGBA Compressed PVRTC 2BPP sRGB", 32, 16, 8, 1, "RGBA", 3, 1, 0x41d, 4, 31, kNone, "PVRTC 2BPP"},
    {115, "RGBA Compressed PVRTC 2BPP UNorm", 32, 16, 8, 1, "RGBA", 3, 1, 0x419, 8, 31, kNone, "PVRTC 2BPP"},
    {116, "RGBA Compressed PVRTC 4BPP sRGB", 32, 8, 8, 1, "RGBA", 3, 1, 0x41d, 4, 33, kNone, "PVRTC 4BPP"},
    {117, "RGBA Compressed PVRTC 4BPP UNorm", 32, 8, 8, 1, "RGBA", 3, 1, 0x419, 8, 33, kNone, "PVRTC 4BPP"},
    {118, "RGB Compressed ETC UNorm", 8, 4, 4, 1, "RGB1", 3, 0, 0x419, 8, 34, kNone, "ETC"},
    {119, "RGB Compressed ETC2 sRGB", 8, 4, 4, 1, "RGB1", 3, 0, 0x41d, 4, 45, kNone, "ETC2"},
    {120, "RGB Compressed ETC2 UNorm", 8, 4, 4, 1, "RGB1", 3, 0, 0x419, 8, 45, kNone, "ETC2"},
    {121, "RGBA Compressed ETC2 punchthrough sRGB", 8, 4, 4, 1, "RGBA", 3, 1, 0x41d, 4, 46, kNone, "ETC2 punchthrough"},
    {122, "RGBA Compressed ETC2 punchthrough UNorm", 8, 4, 4, 1, "RGBA", 3, 1, 0x419, 8, 46, kNone, "ETC2 punchthrough"},
    {123, "RGBA Compressed ETC2 sRGB", 16, 4, 4, 1, "RGBA", 3, 1, 0x41d, 4, 47, kNone, "ETC2"},
    {124, "RGBA Compressed ETC2 UNorm", 16, 4, 4, 1, "RGBA", 3, 1, 0x419, 8, 47, kNone, "ETC2"},
    {125, "R Compressed EAC UNorm", 8, 4, 4, 1, "R001", 1, 0, 0x419, 5, 41, kNone, "EAC"},
    {126, "R Compressed EAC SNorm", 8, 4, 4, 1, "R001", 1, 0, 0x429, 10, 42, kNone, "EAC"},
    {127, "RG Compressed EAC UNorm", 16, 4, 4, 1, "RG01", 2, 0, 0x419, 6, 43, kNone, "EAC"},
    {128, "RG Compressed EAC SNorm", 16, 4, 4, 1, "RG01", 2, 0, 0x429, 10, 44, kNone, "EAC"},
    {129, "RGBA Compressed ASTC4X4 sRGB", 16, 4, 4, 1, "RGBA", 3, 1, 0x1d, 4, 48, kNone, "ASTC4X4"},
    {130, "RGBA Compressed ASTC4X4 UNorm", 16, 4, 4, 1, "RGBA", 3, 1, 0x19, 8, 48, kNone, "ASTC4X4"},
    {131, "RGBA Compressed ASTC5X5 sRGB", 16, 5, 5, 1, "RGBA", 3, 1, 0x1d, 4, 49, kNone, "ASTC5X5"},
    {132, "RGBA Compressed ASTC5X5 UNorm", 16, 5, 5, 1, "RGBA", 3, 1, 0x19, 8, 49, kNone, "ASTC5X5"},
    {133, "RGBA Compressed ASTC6X6 sRGB", 16, 6, 6, 1, "RGBA", 3, 1, 0x1d, 4, 50, kNone, "ASTC6X6"},
    {134, "RGBA Compressed ASTC6X6 UNorm", 16, 6, 6, 1, "RGBA", 3, 1, 0x19, 8, 50, kNone, "ASTC6X6"},
    {135, "RGBA Compressed ASTC8X8 sRGB", 16, 8, 8, 1, "RGBA", 3, 1, 0x1d, 4, 51, kNone, "ASTC8X8"},
    {136, "RGBA Compressed ASTC8X8 UNorm", 16, 8, 8, 1, "RGBA", 3, 1, 0x19, 8, 51, kNone, "ASTC8X8"},
    {137, "RGBA Compressed ASTC10X10 sRGB", 16, 10, 10, 1, "RGBA", 3, 1, 0x1d, 4, 52, kNone, "ASTC10X10"},
    {138, "RGBA Compressed ASTC10X10 UNorm", 16, 10, 10, 1, "RGBA", 3, 1, 0x19, 8, 52, kNone, "ASTC10X10"},
    {139, "RGBA Compressed ASTC12X12 sRGB", 16, 12, 12, 1, "RGBA", 3, 1, 0x1d, 4, 53, kNone, "ASTC12X12"},
    {140, "RGBA Compressed ASTC12X12 UNorm", 16, 12, 12, 1, "RGBA", 3, 1, 0x19, 8, 53, kNone, "ASTC12X12"},
    {141, "YUV", 2, 2, 2, 2, "0001", 3, 0, 0x0, 0, 21, kNone, "YUV"},
    {142, "RGBA4 UNorm", 2, 1, 1, 1, "RGBA", 3, 1, 0x1a, 66, 13, 7, "RGBA4"},
    {143, "RGBA4 UNorm", 2, 1, 1, 1, "RGBA", 3, 1, 0x1a, 66, 13, 9, "RGBA4"},
    {144, "RGBA4", 2, 1, 1, 1, "RGBA", 3, 1, 0x11a, 66, 13, 1, "RGBA4"},
    {145, "RGBA4", 2, 1, 1, 1, "RGBA", 3, 1, 0x11a, 66, 13, 3, "RGBA4"},
    {146, "YUV", 2, 2, 2, 2, "0001", 3, 0, 0x0, 0, 0, 21, "Video"},
};

// Families of values 1 to 52: four members R, RG, RGB, RGBA each.
struct Family
{
    uint32_t first;
    uint8_t componentBytes;
    uint32_t flags;
    bool fallsBackToRGBA; // the 32-bit integer families have no fallback
};
constexpr Family kFamilies[] = {
    {1, 1, 0x1c, true}, {5, 1, 0x18, true}, {9, 1, 0x28, true}, {13, 1, 0x50, true}, {17, 1, 0x60, true},
    {21, 2, 0x18, true}, {25, 2, 0x28, true}, {29, 2, 0x50, true}, {33, 2, 0x60, true}, {37, 4, 0x50, false},
    {41, 4, 0x60, false}, {45, 2, 0xa0, true}, {49, 4, 0xa0, true},
};

// (graphics format, TextureFormat, RenderTextureFormat) of the family rows that have them.
struct FamilyMapping
{
    uint32_t value, textureFormat, renderTextureFormat;
};
constexpr FamilyMapping kFamilyMappings[] = {
    {1, 63, 16}, {5, 63, 16}, {2, 62, 25}, {6, 62, 25}, {3, 3, kNone}, {7, 3, kNone}, {4, 4, 0}, {8, 4, 0},
    {21, 9, 28}, {22, 0, 23}, {24, 0, 10}, {32, 0, 24}, {41, 0, 19}, {42, 0, 18}, {44, 0, 17}, {45, 15, 15},
    {46, 16, 13}, {48, 17, 2}, {49, 18, 14}, {50, 19, 12}, {51, 23, kNone}, {52, 20, 11},
};

uint32_t SwizzleOf(char letter)
{
    switch (letter)
    {
        case 'R': return kSwizzleR;
        case 'G': return kSwizzleG;
        case 'B': return kSwizzleB;
        case 'A': return kSwizzleA;
        case '0': return kSwizzleZero;
        default: return kSwizzleOne;
    }
}

void SetSwizzle(FormatDesc& desc, const char* letters)
{
    for (int i = 0; i < 4; ++i)
        desc.swizzle[i] = SwizzleOf(letters[i]);
}

void FillFamily(std::array<FormatDesc, kGraphicsFormatTableSize>& table, const Family& family)
{
    static const char* const kSwizzles[] = {"R001", "RG01", "RGB1", "RGBA"};
    for (uint32_t member = 0; member < 4; ++member)
    {
        FormatDesc& desc = table[family.first + member];
        desc.blockSize = static_cast<uint8_t>(family.componentBytes * (member + 1));
        desc.blockWidth = desc.blockHeight = desc.blockDepth = 1;
        SetSwizzle(desc, kSwizzles[member]);
        desc.colorComponents = static_cast<uint8_t>(member < 3 ? member + 1 : 3);
        desc.alphaComponents = member == 3 ? 1 : 0;
        desc.fallbackFormat = member < 3 && family.fallsBackToRGBA ? family.first + 3 : 0;
        desc.formatFlags = family.flags;
    }
}

std::array<FormatDesc, kGraphicsFormatTableSize> BuildTable()
{
    std::array<FormatDesc, kGraphicsFormatTableSize> table{};
    for (FormatDesc& desc : table)
    {
        desc.renderTextureFormat = kNone;
        desc.formatName = "";
    }
    SetSwizzle(table[0], "0001");
    table[0].formatName = "None";
    for (const Family& family : kFamilies)
        FillFamily(table, family);
    table[48].fallbackFormat = 52;
    for (uint32_t value : {4u, 8u, 48u, 52u})
        table[value].formatFlags |= kFormatFlagRenderGrantsUsage7;
    for (const FamilyMapping& mapping : kFamilyMappings)
    {
        table[mapping.value].textureFormat = mapping.textureFormat;
        table[mapping.value].renderTextureFormat = mapping.renderTextureFormat;
    }
    for (const Row& row : kRows)
    {
        FormatDesc& desc = table[row.value];
        desc.blockSize = row.blockSize;
        desc.blockWidth = row.blockWidth;
        desc.blockHeight = row.blockHeight;
        desc.blockDepth = row.blockDepth;
        SetSwizzle(desc, row.swizzle);
        desc.fallbackFormat = row.fallback;
        desc.textureFormat = row.textureFormat;
        desc.renderTextureFormat = row.renderTextureFormat;
        desc.colorComponents = row.colors;
        desc.alphaComponents = row.alphas;
        desc.formatName = row.name;
        desc.formatFlags = row.flags;
    }
    return table;
}

const std::array<FormatDesc, kGraphicsFormatTableSize> kTable = BuildTable();

// One constant table of 95 pairs: render-texture formats 0 to 28 first, then texture
// formats 0 to 65.
constexpr uint32_t kTextureFormatPairCount = 66;
constexpr uint32_t kFormatPairCount = kRenderTextureFormatCount + kTextureFormatPairCount;
constexpr GraphicsFormatPair kFormatPairs[kFormatPairCount] = {
    {8, 4}, {144, 0}, {48, 0}, {145, 0}, {69, 0}, {67, 0}, {71, 0}, {142, 0}, {75, 0}, {143, 0}, // RT 0-9
    {24, 0}, {52, 0}, {50, 0}, {46, 0}, {49, 0}, {45, 0}, {5, 0}, {44, 0}, {42, 0}, {41, 0}, // RT 10-19
    {59, 57}, {146, 0}, {74, 0}, {22, 0}, {32, 0}, {6, 0}, {86, 85}, {84, 83}, {21, 0}, // RT 20-28
    {0, 0}, {54, 0}, {67, 0}, {7, 3}, {8, 4}, {88, 87}, {89, 0}, {69, 0}, {58, 56}, {21, 0}, // 0-9
    {97, 96}, {99, 98}, {101, 100}, {66, 0}, {59, 57}, {45, 0}, {46, 0}, {48, 0}, {49, 0}, {50, 0}, // 10-19
    {52, 0}, {141, 0}, {73, 0}, {51, 0}, {106, 0}, {109, 108}, {102, 0}, {104, 0}, {97, 96}, {101, 100}, // 20-29
    {111, 110}, {115, 114}, {113, 112}, {117, 116}, {118, 119}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, // 30-39
    {0, 0}, {125, 0}, {126, 0}, {127, 0}, {128, 0}, {120, 119}, {122, 121}, {124, 123}, {130, 129}, {132, 131}, // 40-49
    {134, 133}, {136, 135}, {138, 137}, {140, 139}, {130, 129}, {132, 131}, {134, 133}, {136, 135}, {138, 137}, // 50-58
    {140, 139}, {118, 0}, {124, 0}, {6, 0}, {5, 0}, {118, 119}, {124, 123}, // 59-65
};

constexpr SampleCountEntry kSampleCounts[kSampleCountEntryCount] = {{3, 1}, {9, 2}, {10, 4}, {11, 8}};

bool HasFlags(uint32_t format, uint32_t flags)
{
    return (GetFormatDesc(format).formatFlags & flags) == flags;
}

uint32_t BytesPerComponent(const FormatDesc& desc)
{
    const uint32_t components = desc.colorComponents + desc.alphaComponents;
    return components == 0 ? 0 : desc.blockSize / components;
}

// The rows whose size comes from bits per pixel (PVRTC, ETC, ETC2, EAC).
bool IsBitsPerPixelSized(uint32_t format)
{
    return format >= 110 && format <= 128;
}

const char* SuffixOf(uint32_t flags)
{
    struct Suffix
    {
        uint32_t flags;
        const char* text;
    };
    static const Suffix kSuffixes[] = {{kFormatFlagSRGB, " sRGB"}, {0x90, " UFloat"}, {0xa0, " SFloat"},
        {0x18, " UNorm"}, {0x28, " SNorm"}, {0x50, " UInt"}, {0x60, " SInt"}};
    for (const Suffix& suffix : kSuffixes)
    {
        if ((flags & suffix.flags) == suffix.flags)
            return suffix.text;
    }
    return "";
}
}

const FormatDesc& GetFormatDesc(uint32_t format)
{
    return GraphicsFormatDetail::kTable[IsValidGraphicsFormat(format) ? format : 0];
}

bool IsValidGraphicsFormat(uint32_t format)
{
    return format < kGraphicsFormatTableSize;
}

uint32_t GetBlockSize(uint32_t format)
{
    return GetFormatDesc(format).blockSize;
}

uint32_t GetColorComponentCount(uint32_t format)
{
    return GetFormatDesc(format).colorComponents;
}

uint32_t GetAlphaComponentCount(uint32_t format)
{
    return GetFormatDesc(format).alphaComponents;
}

uint32_t GetTextureFormat(uint32_t format)
{
    return GetFormatDesc(format).textureFormat;
}

uint32_t GetRenderTextureFormat(uint32_t format)
{
    return GetFormatDesc(format).renderTextureFormat;
}

uint32_t GetFallbackFormat(uint32_t format)
{
    return GetFormatDesc(format).fallbackFormat;
}

bool IsCompressedFormat(uint32_t format)
{
    return GraphicsFormatDetail::HasFlags(format, kFormatFlagCompressed);
}

bool IsSRGBFormat(uint32_t format)
{
    return GraphicsFormatDetail::HasFlags(format, kFormatFlagSRGB);
}

bool IsIntegerFormat(uint32_t format)
{
    return GraphicsFormatDetail::HasFlags(format, kFormatFlagInteger);
}

bool IsFloatFormat(uint32_t format)
{
    return GraphicsFormatDetail::HasFlags(format, kFormatFlagFloat);
}

bool IsDepthFormat(uint32_t format)
{
    return GraphicsFormatDetail::HasFlags(format, kFormatFlagDepth);
}

bool IsStencilFormat(uint32_t format)
{
    return GraphicsFormatDetail::HasFlags(format, kFormatFlagStencil);
}

bool IsFloat32Format(uint32_t format)
{
    return IsFloatFormat(format) && GraphicsFormatDetail::BytesPerComponent(GetFormatDesc(format)) == 4;
}

bool IsHalfFormat(uint32_t format)
{
    return IsFloatFormat(format) && GraphicsFormatDetail::BytesPerComponent(GetFormatDesc(format)) == 2;
}

bool IsPackedColorFormat(uint32_t format)
{
    const FormatDesc& desc = GetFormatDesc(format);
    return desc.colorComponents >= 3 && desc.blockSize == 2 && format < 141;
}

uint32_t ComputeRowSize(uint32_t width, uint32_t format)
{
    const FormatDesc& desc = GetFormatDesc(format);
    return desc.blockWidth == 0 ? 0 : width * desc.blockSize / desc.blockWidth;
}

uint32_t GetMinimumImageSize(uint32_t format)
{
    const FormatDesc& desc = GetFormatDesc(format);
    if ((desc.formatFlags & kFormatFlagBlockMinimum) == 0)
        return 1;
    uint32_t size = desc.blockWidth;
    if (desc.blockHeight > size)
        size = desc.blockHeight;
    if (desc.blockDepth > size)
        size = desc.blockDepth;
    return size;
}

uint64_t ComputeImageSize(int32_t width, int32_t height, uint32_t format)
{
    if (width < 1 || height < 1)
        return 0;
    const FormatDesc& desc = GetFormatDesc(format);
    const uint64_t minimum = GetMinimumImageSize(format);
    uint64_t w = static_cast<uint64_t>(width) < minimum ? minimum : static_cast<uint64_t>(width);
    uint64_t h = static_cast<uint64_t>(height) < minimum ? minimum : static_cast<uint64_t>(height);
    if (GraphicsFormatDetail::IsBitsPerPixelSized(format))
    {
        const uint64_t bitsPerPixel = desc.blockSize * 8u / desc.blockWidth / desc.blockHeight;
        w = w < desc.blockWidth ? desc.blockWidth : w;
        h = h < desc.blockHeight ? desc.blockHeight : h;
        return (bitsPerPixel * w * h + 7) / 8;
    }
    if ((desc.formatFlags & kFormatFlagCompressed) != 0)
    {
        const uint64_t blocksHigh = (h + desc.blockHeight - 1) / desc.blockHeight;
        const uint64_t blocksWide = (w + desc.blockWidth - 1) / desc.blockWidth;
        return desc.blockSize * blocksHigh * blocksWide;
    }
    return w * h * desc.blockSize;
}

uint64_t ComputeImageSizeSlices(int32_t width, int32_t height, int32_t slices, uint32_t format)
{
    return slices < 1 ? 0 : ComputeImageSize(width, height, format) * static_cast<uint64_t>(slices);
}

core::string GetFormatString(uint32_t format)
{
    if (!IsValidGraphicsFormat(format) || format == 0)
        return core::string("None");
    if (format == 53)
        return core::string("Luminance8 UNorm");
    if (format == 141 || format == 146)
        return core::string("YUV");
    const FormatDesc& desc = GetFormatDesc(format);
    core::string text;
    if ((desc.formatFlags & kFormatFlagPacked) != 0)
        text.append(desc.formatName);
    else if (desc.alphaComponents == 1 && desc.colorComponents == 0)
        text.append("Alpha");
    else
    {
        static const char* const kLetters[] = {"R", "G", "B", "A"};
        for (uint32_t selector : desc.swizzle)
        {
            if (selector <= kSwizzleA)
                text.append(kLetters[selector]);
        }
    }
    if ((desc.formatFlags & kFormatFlagCompressed) != 0)
    {
        text.append(" Compressed ");
        text.append(desc.formatName);
    }
    else if ((desc.formatFlags & kFormatFlagPacked) == 0)
    {
        const uint32_t components = desc.colorComponents + desc.alphaComponents;
        text.append(Format("%u", components == 0 ? 0u : desc.blockSize * 8u / components));
    }
    if ((desc.formatFlags & (kFormatFlagDepth | kFormatFlagStencil)) == 0)
        text.append(GraphicsFormatDetail::SuffixOf(desc.formatFlags));
    return text;
}

GraphicsFormatPair GetRenderTextureGraphicsFormats(uint32_t renderTextureFormat)
{
    if (renderTextureFormat >= kRenderTextureFormatCount)
        return {0, 0};
    return GraphicsFormatDetail::kFormatPairs[renderTextureFormat];
}

GraphicsFormatPair GetTextureGraphicsFormats(uint32_t textureFormat)
{
    if (textureFormat >= GraphicsFormatDetail::kTextureFormatPairCount)
        return {0, 0};
    return GraphicsFormatDetail::kFormatPairs[kRenderTextureFormatCount + textureFormat];
}

uint32_t GetGraphicsFormat(uint32_t textureFormat, bool srgb)
{
    const GraphicsFormatPair pair = GetTextureGraphicsFormats(textureFormat);
    return srgb && pair.srgb != 0 ? pair.srgb : pair.linear;
}

SampleCountEntry GetSampleCountEntry(uint32_t index)
{
    return GraphicsFormatDetail::kSampleCounts[index < kSampleCountEntryCount ? index : 0];
}

uint32_t GetSampleCountIndex(uint32_t samples)
{
    for (uint32_t i = 0; i < kSampleCountEntryCount; ++i)
    {
        if (GraphicsFormatDetail::kSampleCounts[i].samples == samples)
            return i;
    }
    return 0;
}

// ---- texture formats

namespace GraphicsFormatDetail
{
bool InRange(int32_t value, int32_t first, int32_t last)
{
    return value >= first && value <= last;
}

// The block-compressed formats of 4 x 4 blocks: 10-12, 24-29, 34, 41-47, 64, 65.
bool IsFourByFourBlockFormat(int32_t format)
{
    return InRange(format, 10, 12) || InRange(format, 24, 29) || format == 34 || InRange(format, 41, 47) ||
        format == 64 || format == 65;
}

uint64_t CeilDiv(uint64_t value, uint64_t divisor)
{
    return (value + divisor - 1) / divisor;
}

int32_t Shifted(int32_t size, int32_t level)
{
    const int32_t value = size >> (uint32_t(level) & 31);
    return value < 1 ? 1 : value;
}

int FloorLog2(uint32_t value)
{
    int bits = 0;
    while (value > 1)
    {
        value >>= 1;
        ++bits;
    }
    return bits;
}
}

int GetBytesPerPixel(int32_t format)
{
    switch (format)
    {
        case kTexFormatAlpha8: case kTexFormatR8: case kTexFormatLuminance8: return 1;
        case kTexFormatARGB4444: case kTexFormatRGB565: case kTexFormatR16: case kTexFormatRGBA4444: case kTexFormatRHalf:
        case kTexFormatYUV: case kTexFormatRG16: case kTexFormatARGB1555: return 2;
        case kTexFormatRGB24: case kTexFormatBGR24: return 3;
        case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatBGRA32: case kTexFormatRGHalf: case kTexFormatRFloat:
        case kTexFormatRGB9e5Float: case kTexFormatABGR32: return 4;
        case kTexFormatRGBAHalf: case kTexFormatRGFloat: return 8;
        case kTexFormatRGBFloat: return 12;
        case kTexFormatARGBFloat: case kTexFormatRGBAFloat: return 16;
        default: return 0;
    }
}

int GetRowBytesFromWidthAndFormat(int32_t width, int32_t format)
{
    return width * GetBytesPerPixel(format);
}

bool IsValidTextureFormat(int32_t format)
{
    using GraphicsFormatDetail::InRange;
    return InRange(format, 1, 34) || InRange(format, 41, 59) || InRange(format, 62, 65);
}

bool IsCompressedTextureFormat(int32_t format)
{
    using GraphicsFormatDetail::InRange;
    return InRange(format, 10, 12) || InRange(format, 24, 34) || InRange(format, 41, 59) || format == 64 || format == 65;
}

bool IsHalfTextureFormat(int32_t format)
{
    return format >= kTexFormatRHalf && format <= kTexFormatRGBAHalf;
}

bool IsFloatTextureFormat(int32_t format)
{
    return format == kTexFormatARGBFloat || format == kTexFormatRFloat || format == kTexFormatRGFloat ||
        format == kTexFormatRGBAFloat || format == kTexFormatRGBFloat;
}

bool HasAlphaTextureFormat(int32_t format)
{
    switch (format)
    {
        case 1: case 2: case 4: case 5: case 6: case 11: case 12: case 13: case 14: case 17: case 20: case 25: case 29:
        case 31: case 33: case 46: case 47: case 54: case 55: case 56: case 57: case 58: case 59: case 65:
            return true;
        default:
            return false;
    }
}

int32_t GetCrunchedBaseFormat(int32_t format)
{
    switch (format)
    {
        case kTexFormatDXT1Crunched: return kTexFormatDXT1;
        case kTexFormatDXT5Crunched: return kTexFormatDXT5;
        case kTexFormatETC_RGBCrunched: return kTexFormatETC_RGB;
        case kTexFormatETC2_RGBACrunched: return kTexFormatETC2_RGBA;
        default: return format;
    }
}

int GetTextureSizeAlignment(int32_t format)
{
    return GraphicsFormatDetail::IsFourByFourBlockFormat(format) ? 4 : 1;
}

int GetMinimumDecodedSize(int32_t format)
{
    if (format == kTexFormatPVRTC_RGB_2BPP || format == kTexFormatPVRTC_RGBA_2BPP)
        return 16;
    if (format == kTexFormatPVRTC_RGB_4BPP || format == kTexFormatPVRTC_RGBA_4BPP)
        return 8;
    return GraphicsFormatDetail::IsFourByFourBlockFormat(format) ? 4 : 1;
}

uint64_t ComputeTextureImageSize(int32_t width, int32_t height, int32_t format)
{
    using GraphicsFormatDetail::CeilDiv;
    if (width < 1 || height < 1)
        return 0;
    const uint64_t w = uint64_t(width), h = uint64_t(height);
    const uint64_t blocks4 = CeilDiv(w, 4) * CeilDiv(h, 4);
    switch (format)
    {
        case 10: case 26: case 34: case 41: case 42: case 45: case 46:
            return blocks4 * 8;
        case 11: case 12: case 24: case 25: case 27: case 43: case 44: case 47:
            return blocks4 * 16;
        case 30: case 31:
            return CeilDiv(std::max<uint64_t>(h, 8), 4) * (CeilDiv(std::max<uint64_t>(w, 16), 8) * 8);
        case 32: case 33:
            return CeilDiv(std::max<uint64_t>(w, 8), 4) * CeilDiv(std::max<uint64_t>(h, 8), 4) * 8;
        case kTexFormatYUV:
            return w * h * 2;
        default:
            break;
    }
    if (format >= 48 && format <= 59)
    {
        static const uint64_t kSides[] = {4, 5, 6, 8, 10, 12};
        const uint64_t side = kSides[(format - 48) % 6];
        return CeilDiv(w, side) * CeilDiv(h, side) * 16;
    }
    return h * w * uint64_t(GetBytesPerPixel(format));
}

int CalculateMipMapCount3D(int32_t width, int32_t height, int32_t depth)
{
    const uint32_t largest = uint32_t(std::max({width, height, depth, 0}));
    return largest == 0 ? 0 : 1 + GraphicsFormatDetail::FloorLog2(largest);
}

uint64_t CalculateImageMipMapSize(int32_t width, int32_t height, int32_t format, int32_t mipCount)
{
    if (width == 0 || height == 0)
        return 0;
    uint64_t total = 0;
    for (int32_t level = 0; level < mipCount; ++level)
        total += CalculateMipLevelSize(width, height, format, level);
    return total;
}

uint64_t CalculateImageSizeWithMipChain(int32_t width, int32_t height, int32_t format)
{
    const int32_t largest = std::max(width, height);
    const int mipCount = largest < 1 ? 1 : 1 + GraphicsFormatDetail::FloorLog2(uint32_t(largest));
    return CalculateImageMipMapSize(width, height, format, mipCount);
}

uint64_t CalculateMipLevelSize(int32_t width, int32_t height, int32_t format, int32_t level)
{
    return ComputeTextureImageSize(GraphicsFormatDetail::Shifted(width, level), GraphicsFormatDetail::Shifted(height, level), format);
}

bool IsDepthRenderTextureFormat(uint32_t format)
{
    return format == 1 || format == 3;
}

bool IsHalfOrFloatRenderTextureFormat(uint32_t format)
{
    switch (format)
    {
        case 2: case 11: case 12: case 13: case 14: case 15: case 22: return true;
        default: return false;
    }
}
