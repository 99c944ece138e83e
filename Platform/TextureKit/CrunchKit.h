#pragma once
// The crunch texture kit stand-in: unpacks texture streams of our own form into plain
// DXT or ETC block data, one mip level at a time for all faces, and writes such streams
// (for tools/content and tests).
//
// Stream (little-endian 32-bit words, then the blocks):
// | offset | size | meaning                                              |
// |--------|------|------------------------------------------------------|
// | 0      | 4    | magic "KCRN"                                         |
// | 4      | 4    | encoder version (1 for current streams)              |
// | 8      | 4    | block format code (kCrunchFormat*)                   |
// | 12     | 4    | width of level 0                                     |
// | 16     | 4    | height of level 0                                    |
// | 20     | 4    | level count                                          |
// | 24     | 4    | face count                                           |
// | 28     | ...  | per level, per face: ceil(w/4) x ceil(h/4) blocks    |
// Every size is checked against the stream; a stream that does not hold all its blocks is
// refused at begin. Contexts belong to one caller; any thread.

#include <cstdint>
#include <vector>

enum CrunchFormatCode : uint32_t
{
    kCrunchFormatDXT1 = 0,
    kCrunchFormatDXT3 = 1,
    kCrunchFormatDXT5 = 2,
    kCrunchFormatETC1 = 10,
    kCrunchFormatETC2A = 12,
};

// Bytes per 4 x 4 block of a kit format code (codes 0-12); 0 above 12.
uint32_t GetCrunchBytesPerBlock(uint32_t code);

// The 40-byte information record.
struct CrunchTextureInfo
{
    uint32_t structSize; // the caller sets 40
    uint32_t width;
    uint32_t height;
    uint32_t levels;
    uint32_t faces;
    uint32_t bytesPerBlock;
    uint32_t version; // offset 24
    uint32_t reserved;
    uint32_t format; // offset 32
    uint32_t padding;
};
static_assert(sizeof(CrunchTextureInfo) == 40, "the record is 40 bytes");

struct CrunchUnpackContext;

// A context over (data, size), which must outlive it; null for a stream whose header or
// block sizes do not fit.
CrunchUnpackContext* CrunchUnpackBegin(const void* data, uint32_t size);
// Fills info from the stream; false when info->structSize is not 40 or the header is bad.
bool CrunchGetTextureInfo(const void* data, uint32_t size, CrunchTextureInfo* info);
// Writes level `level` of every face: faces[i] receives ceil(h/4) block rows, rowPitch bytes
// apart, within faceCapacity bytes. False (nothing written) when faceCount differs from
// the stream's, the level does not exist, the pitch is shorter than a block row or the
// rows do not fit.
bool CrunchUnpackLevel(CrunchUnpackContext* context, void* const* faces, uint32_t faceCount, uint32_t faceCapacity,
    uint32_t rowPitch, uint32_t level);
// Frees the context; false for null.
bool CrunchUnpackEnd(CrunchUnpackContext* context);

// A stream of the given blocks (level-major, then faces, as in the stream); empty when
// blocks does not hold exactly the blocks the sizes need.
std::vector<uint8_t> CrunchEncode(uint32_t code, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces,
    const std::vector<uint8_t>& blocks, uint32_t version = 1);
