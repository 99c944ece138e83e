#include "Platform/TextureKit/CrunchKit.h"

#include <algorithm>
#include <cstring>

struct CrunchUnpackContext
{
    const uint8_t* data;
    uint32_t size;
    CrunchTextureInfo info;
};

namespace
{
constexpr uint32_t kMagic = 0x4E52434B; // "KCRN"
constexpr uint32_t kHeaderSize = 28;

uint32_t ReadWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

uint64_t LevelFaceBytes(const CrunchTextureInfo& info, uint32_t level)
{
    const uint64_t w = std::max<uint64_t>(1, info.width >> std::min(level, 31u)), h = std::max<uint64_t>(1, info.height >> std::min(level, 31u));
    return (w + 3) / 4 * ((h + 3) / 4) * info.bytesPerBlock;
}

// The blocks all levels and faces need; 0 when the header makes no sense.
uint64_t BlockBytes(const CrunchTextureInfo& info)
{
    if (info.width == 0 || info.height == 0 || info.levels == 0 || info.levels > 32 || info.faces == 0 || info.faces > 6
        || info.bytesPerBlock == 0)
        return 0;
    uint64_t total = 0;
    for (uint32_t level = 0; level < info.levels; ++level)
        total += LevelFaceBytes(info, level) * info.faces;
    return total;
}

bool ReadHeader(const void* data, uint32_t size, CrunchTextureInfo& info)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (p == nullptr || size < kHeaderSize || ReadWord(p) != kMagic)
        return false;
    info = CrunchTextureInfo{40, ReadWord(p + 12), ReadWord(p + 16), ReadWord(p + 20), ReadWord(p + 24), 0, ReadWord(p + 4), 0, ReadWord(p + 8), 0};
    // Unknown codes still describe their blocks by the code's size (8 bytes above 12).
    info.bytesPerBlock = info.format <= 12 ? GetCrunchBytesPerBlock(info.format) : 8;
    const uint64_t blocks = BlockBytes(info);
    return blocks != 0 && kHeaderSize + blocks <= size;
}

uint64_t LevelOffset(const CrunchTextureInfo& info, uint32_t level)
{
    uint64_t offset = kHeaderSize;
    for (uint32_t l = 0; l < level; ++l)
        offset += LevelFaceBytes(info, l) * info.faces;
    return offset;
}
}

uint32_t GetCrunchBytesPerBlock(uint32_t code)
{
    static const uint32_t kBitsPerPixel[13] = {4, 8, 8, 8, 8, 8, 8, 8, 8, 4, 4, 4, 8};
    return code <= 12 ? kBitsPerPixel[code] * 2 : 0;
}

CrunchUnpackContext* CrunchUnpackBegin(const void* data, uint32_t size)
{
    CrunchTextureInfo info;
    if (!ReadHeader(data, size, info))
        return nullptr;
    return new CrunchUnpackContext{static_cast<const uint8_t*>(data), size, info};
}

bool CrunchGetTextureInfo(const void* data, uint32_t size, CrunchTextureInfo* info)
{
    CrunchTextureInfo read;
    if (info == nullptr || info->structSize != sizeof(CrunchTextureInfo) || !ReadHeader(data, size, read))
        return false;
    *info = read;
    return true;
}

bool CrunchUnpackLevel(CrunchUnpackContext* context, void* const* faces, uint32_t faceCount, uint32_t faceCapacity,
    uint32_t rowPitch, uint32_t level)
{
    if (context == nullptr || faces == nullptr || faceCount != context->info.faces || level >= context->info.levels)
        return false;
    const CrunchTextureInfo& info = context->info;
    const uint32_t w = std::max(1u, info.width >> level), h = std::max(1u, info.height >> level);
    const uint64_t rowBytes = uint64_t((w + 3) / 4) * info.bytesPerBlock, rows = (h + 3) / 4;
    if (rowPitch < rowBytes || (rows - 1) * rowPitch + rowBytes > faceCapacity)
        return false;
    const uint8_t* source = context->data + LevelOffset(info, level);
    for (uint32_t face = 0; face < faceCount; ++face)
    {
        uint8_t* target = static_cast<uint8_t*>(faces[face]);
        for (uint64_t row = 0; row < rows; ++row)
            std::memcpy(target + row * rowPitch, source + row * rowBytes, size_t(rowBytes));
        source += rows * rowBytes;
    }
    return true;
}

bool CrunchUnpackEnd(CrunchUnpackContext* context)
{
    if (context == nullptr)
        return false;
    delete context;
    return true;
}

std::vector<uint8_t> CrunchEncode(uint32_t code, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces,
    const std::vector<uint8_t>& blocks, uint32_t version)
{
    CrunchTextureInfo info{40, width, height, levels, faces, code <= 12 ? GetCrunchBytesPerBlock(code) : 8, version, 0, code, 0};
    if (BlockBytes(info) != blocks.size() || blocks.empty())
        return {};
    std::vector<uint8_t> out;
    for (uint32_t word : {kMagic, version, code, width, height, levels, faces})
        PutWord(out, word);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}
