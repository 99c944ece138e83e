#pragma once
// Codec objects for archive blocks and other compressed engine data, chosen by the
// compression type number stored with the data. The objects hold no data of their own:
// a stream's state is a separate record that the caller keeps and hands back.
// liblz4 does the LZ4 work, the LZMA SDK decoder the LZMA work.

#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

enum CompressionType : int32_t
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3,
    // Slots 0 to 4: the readers keep one decompressor per type, 4 being the first that
    // no build supports.
    kCompressionTypeSlots = 5,
};

// The low six bits of block and header flags carry the type.
constexpr uint32_t kCompressionTypeMask = 0x3F;

class ICompressor
{
public:
    virtual ~ICompressor() = default;
    virtual int32_t GetCompressionType() const = 0;
    virtual size_t GetMaxCompressedSize(size_t sourceSize) const = 0;
    // destinationSize: capacity in, produced length out.
    virtual bool CompressMemory(const void* source, size_t sourceSize, void* destination, size_t& destinationSize, int32_t level) = 0;
    virtual bool CreateStream(void*& state, int32_t level) = 0;
    virtual void DestroyStream(void* state) = 0;
    virtual bool CompressStream(void* state, const void* source, size_t& sourceSize, void* destination, size_t& destinationSize, bool final) = 0;
};

class IDecompressor
{
public:
    virtual ~IDecompressor() = default;
    virtual int32_t GetCompressionType() const = 0;
    // sourceSize: bytes given in, consumed out (LZ4 leaves it as given). destinationSize:
    // capacity in, produced length out.
    virtual bool DecompressMemory(const void* source, size_t& sourceSize, void* destination, size_t& destinationSize) = 0;
    // Makes a state record when state is null, otherwise resets the one given.
    virtual bool CreateStream(void*& state) = 0;
    virtual void DestroyStream(void* state) = 0;
    virtual bool DecompressStream(void* state, const void* source, size_t& sourceSize, void* destination, size_t& destinationSize, bool final) = 0;
    // How many bytes the stream will produce at most. A decoder that keeps a history of
    // the output (LZMA's dictionary) then sizes it by this instead of by what the stream's
    // own header asks for, which for a downloaded file may be anything up to 4 GB. Call
    // after CreateStream, before the first DecompressStream; the default ignores it.
    virtual void SetStreamOutputLimit(void* state, uint64_t limit);
};

// Type 2 gives an LZ4 compressor; type 0 gives none quietly; any other type logs
// "Compressing this format (%d) is not supported on this platform." and gives none.
ICompressor* CreateCompressor(int32_t type, MemLabelId label);
// Types 2 and 3 give the LZ4 decompressor, 1 the LZMA one; type 0 gives none quietly;
// any other type logs "Decompressing this format (%d) is not supported on this platform."
IDecompressor* CreateDecompressor(int32_t type, MemLabelId label);
// Destroy with the label the object was created with; null is ignored.
void DestroyCompressor(ICompressor* compressor, MemLabelId label);
void DestroyDecompressor(IDecompressor* decompressor, MemLabelId label);

// The most bytes that compressedSize bytes of data of this type can decode to. Sizes
// read from an archive that claim more are refused before anything is allocated for
// them. Stored data decodes to itself; 0 for types without a decoder.
uint64_t GetMaxDecodedSize(int32_t type, uint64_t compressedSize);

// The largest LZMA history a stream may ask for when its output is larger still (the
// largest any known encoder preset uses is 64 MB; the format allows 4 GB).
constexpr uint64_t kMaxLzmaDictionarySize = 64ull << 20;
