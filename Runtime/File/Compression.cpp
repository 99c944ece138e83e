#include "Runtime/File/Compression.h"
#include <cstring>
#include <lz4.h>
#include <LzmaDec.h>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace CompressionDetail
{
// liblz4 takes int sizes.
constexpr size_t kLz4MaxSize = 0x7FFFFFFE;

// All LZMA SDK memory is File memory, 16-byte aligned.
void* LzmaAlloc(void*, size_t size)
{
    if (size == 0)
        return nullptr;
    return KELVO_MALLOC_NULL(kMemFile, size, 16);
}

void LzmaFree(void*, void* address)
{
    if (address != nullptr)
        KELVO_FREE(kMemFile, address);
}

ISzAlloc g_LzmaAllocator = {LzmaAlloc, LzmaFree};

struct LzmaStreamState
{
    CLzmaDec decoder;
    bool initialised;
    uint64_t outputLimit; // 0: none given
};

class Lz4Compressor final : public ICompressor
{
public:
    int32_t GetCompressionType() const override { return kCompressionLz4; }

    size_t GetMaxCompressedSize(size_t sourceSize) const override
    {
        if (sourceSize > static_cast<size_t>(LZ4_MAX_INPUT_SIZE))
            return 0;
        return static_cast<size_t>(LZ4_compressBound(static_cast<int>(sourceSize)));
    }

    bool CompressMemory(const void* source, size_t sourceSize, void* destination, size_t& destinationSize, int32_t) override
    {
        if (sourceSize > kLz4MaxSize || destinationSize > kLz4MaxSize)
        {
            destinationSize = 0;
            return false;
        }
        const int produced = LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination),
            static_cast<int>(sourceSize), static_cast<int>(destinationSize));
        destinationSize = produced > 0 ? static_cast<size_t>(produced) : 0;
        return produced > 0;
    }

    // LZ4 blocks are compressed whole; there is no stream form.
    bool CreateStream(void*&, int32_t) override { return false; }
    void DestroyStream(void*) override {}
    bool CompressStream(void*, const void*, size_t&, void*, size_t&, bool) override { return false; }
};

class Lz4Decompressor final : public IDecompressor
{
public:
    // Also for high-compression data: both decode the same way.
    int32_t GetCompressionType() const override { return kCompressionLz4; }

    bool DecompressMemory(const void* source, size_t& sourceSize, void* destination, size_t& destinationSize) override
    {
        if (sourceSize > kLz4MaxSize || destinationSize > kLz4MaxSize)
        {
            destinationSize = 0;
            return false;
        }
        const int produced = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
            static_cast<int>(sourceSize), static_cast<int>(destinationSize));
        destinationSize = produced > 0 ? static_cast<size_t>(produced) : 0;
        return produced > 0;
    }

    bool CreateStream(void*&) override { return false; }
    void DestroyStream(void*) override {}
    bool DecompressStream(void*, const void*, size_t&, void*, size_t&, bool) override { return false; }
};

class LzmaDecompressor final : public IDecompressor
{
public:
    int32_t GetCompressionType() const override { return kCompressionLzma; }

    bool DecompressMemory(const void* source, size_t& sourceSize, void* destination, size_t& destinationSize) override
    {
        if (sourceSize < LZMA_PROPS_SIZE)
        {
            destinationSize = 0;
            return false;
        }
        const Byte* bytes = static_cast<const Byte*>(source);
        SizeT inLength = sourceSize - LZMA_PROPS_SIZE;
        SizeT outLength = destinationSize;
        ELzmaStatus status;
        // The destination is the dictionary here: no history is allocated beyond it.
        const SRes result = LzmaDecode(static_cast<Byte*>(destination), &outLength, bytes + LZMA_PROPS_SIZE, &inLength,
            bytes, LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &g_LzmaAllocator);
        if (result != SZ_OK)
        {
            destinationSize = 0;
            return false;
        }
        sourceSize = inLength + LZMA_PROPS_SIZE;
        destinationSize = outLength;
        return true;
    }

    bool CreateStream(void*& state) override
    {
        LzmaStreamState* stream = static_cast<LzmaStreamState*>(state);
        if (stream == nullptr)
        {
            stream = KELVO_NEW(LzmaStreamState, kMemFile)();
            LzmaDec_Construct(&stream->decoder);
            stream->initialised = false;
            stream->outputLimit = 0;
            state = stream;
            return true;
        }
        if (stream->initialised)
        {
            LzmaDec_Free(&stream->decoder, &g_LzmaAllocator);
            LzmaDec_Construct(&stream->decoder);
            stream->initialised = false;
        }
        stream->outputLimit = 0;
        return true;
    }

    void DestroyStream(void* state) override
    {
        LzmaStreamState* stream = static_cast<LzmaStreamState*>(state);
        if (stream == nullptr)
            return;
        if (stream->initialised)
            LzmaDec_Free(&stream->decoder, &g_LzmaAllocator);
        KELVO_DELETE(stream, kMemFile);
    }

    void SetStreamOutputLimit(void* state, uint64_t limit) override
    {
        if (LzmaStreamState* stream = static_cast<LzmaStreamState*>(state))
            stream->outputLimit = limit;
    }

    bool DecompressStream(void* state, const void* source, size_t& sourceSize, void* destination, size_t& destinationSize, bool final) override
    {
        LzmaStreamState* stream = static_cast<LzmaStreamState*>(state);
        const size_t inCapacity = sourceSize;
        const size_t outCapacity = destinationSize;
        sourceSize = 0;
        destinationSize = 0;
        if (stream == nullptr)
            return false;
        const Byte* in = static_cast<const Byte*>(source);
        size_t consumed = 0;
        if (!stream->initialised)
        {
            if (inCapacity < LZMA_PROPS_SIZE)
                return false;
            Byte props[LZMA_PROPS_SIZE];
            std::memcpy(props, in, LZMA_PROPS_SIZE);
            if (!LimitDictionary(props, stream->outputLimit))
                return false;
            if (LzmaDec_Allocate(&stream->decoder, props, LZMA_PROPS_SIZE, &g_LzmaAllocator) != SZ_OK)
                return false;
            LzmaDec_Init(&stream->decoder);
            stream->initialised = true;
            consumed = LZMA_PROPS_SIZE;
        }
        Byte* out = static_cast<Byte*>(destination);
        size_t produced = 0;
        for (;;)
        {
            SizeT outLength = outCapacity - produced;
            SizeT inLength = inCapacity - consumed;
            ELzmaStatus status;
            const SRes result = LzmaDec_DecodeToBuf(&stream->decoder, out + produced, &outLength, in + consumed, &inLength,
                final ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
            consumed += inLength;
            produced += outLength;
            if (result != SZ_OK)
            {
                sourceSize = consumed;
                destinationSize = produced;
                return false;
            }
            if (produced == outCapacity || status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_NEEDS_MORE_INPUT)
                break;
            // Nothing moved: the decoder waits for something this call can't give.
            if (inLength == 0 && outLength == 0)
                break;
        }
        sourceSize = consumed;
        destinationSize = produced;
        return true;
    }

private:
    // The history needs to be no longer than what the stream produces, so a stream whose
    // output is bounded gets a dictionary of at most that size (never below the format's
    // 4 KB minimum). A dictionary beyond kMaxLzmaDictionarySize that can't be bounded this
    // way is refused rather than allocated.
    static bool LimitDictionary(Byte* props, uint64_t outputLimit)
    {
        uint32_t dictionary = static_cast<uint32_t>(props[1]) | (static_cast<uint32_t>(props[2]) << 8) |
            (static_cast<uint32_t>(props[3]) << 16) | (static_cast<uint32_t>(props[4]) << 24);
        uint64_t wanted = dictionary;
        if (outputLimit != 0 && wanted > outputLimit)
            wanted = outputLimit < 4096 ? 4096 : outputLimit;
        if (wanted > kMaxLzmaDictionarySize)
            return false;
        dictionary = static_cast<uint32_t>(wanted);
        props[1] = static_cast<Byte>(dictionary);
        props[2] = static_cast<Byte>(dictionary >> 8);
        props[3] = static_cast<Byte>(dictionary >> 16);
        props[4] = static_cast<Byte>(dictionary >> 24);
        return true;
    }
};
}

void IDecompressor::SetStreamOutputLimit(void*, uint64_t)
{
}

ICompressor* CreateCompressor(int32_t type, MemLabelId label)
{
    if (type == kCompressionNone)
        return nullptr;
    if (type == kCompressionLz4)
        return KELVO_NEW(CompressionDetail::Lz4Compressor, label)();
    ErrorStringMsg("Compressing this format (%d) is not supported on this platform.", type);
    return nullptr;
}

IDecompressor* CreateDecompressor(int32_t type, MemLabelId label)
{
    switch (type)
    {
        case kCompressionNone:
            return nullptr;
        case kCompressionLzma:
            return KELVO_NEW(CompressionDetail::LzmaDecompressor, label)();
        case kCompressionLz4:
        case kCompressionLz4HC:
            return KELVO_NEW(CompressionDetail::Lz4Decompressor, label)();
        default:
            ErrorStringMsg("Decompressing this format (%d) is not supported on this platform.", type);
            return nullptr;
    }
}

void DestroyCompressor(ICompressor* compressor, MemLabelId label)
{
    KelvoDeleteObject(compressor, label);
}

void DestroyDecompressor(IDecompressor* decompressor, MemLabelId label)
{
    KelvoDeleteObject(decompressor, label);
}

uint64_t GetMaxDecodedSize(int32_t type, uint64_t compressedSize)
{
    // The bounds of the coders themselves: an LZ4 byte stands for at most 255 output bytes
    // (a match-length byte); a saturated LZMA repeat costs about 0.3 bits per 273 bytes,
    // about 7000 bytes per input byte.
    const uint64_t kMaxSize = UINT64_MAX / 16384;
    if (compressedSize > kMaxSize)
        compressedSize = kMaxSize;
    switch (type)
    {
        case kCompressionNone:
            return compressedSize;
        case kCompressionLzma:
            return (compressedSize + 64) * 8192;
        case kCompressionLz4:
        case kCompressionLz4HC:
            return (compressedSize + 16) * 256;
        default:
            return 0;
    }
}
