// The codec objects, checked against liblz4 and the LZMA SDK encoder called directly.

#include <gtest/gtest.h>
#include <lz4.h>
#include <string>
#include <vector>
#include "Runtime/File/Compression.h"
#include "Runtime/File/Tests/ArchiveTestSupport.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Memory/MemoryManager.h"

using ArchiveTestSupport::Bytes;
using FileTestSupport::LogRecorder;

namespace CompressionTestsDetail
{
struct DecompressorDeleter
{
    void operator()(IDecompressor* d) const { DestroyDecompressor(d, kMemFile); }
};
struct CompressorDeleter
{
    void operator()(ICompressor* c) const { DestroyCompressor(c, kMemFile); }
};
typedef std::unique_ptr<IDecompressor, DecompressorDeleter> DecompressorPtr;
typedef std::unique_ptr<ICompressor, CompressorDeleter> CompressorPtr;

// Feeds the stream decoder `step` input bytes at a time (after the five property bytes).
Bytes DecodeStream(IDecompressor& decoder, const Bytes& source, size_t outputSize, size_t step, bool& ok)
{
    void* state = nullptr;
    ok = decoder.CreateStream(state);
    Bytes out(outputSize);
    size_t consumed = 0, produced = 0;
    size_t firstChunk = std::min(source.size(), 5 + step);
    while (ok && produced < outputSize)
    {
        const size_t available = std::min(source.size() - consumed, consumed == 0 ? firstChunk : step);
        size_t inSize = available;
        size_t outSize = outputSize - produced;
        const bool final = consumed + available == source.size();
        ok = decoder.DecompressStream(state, source.data() + consumed, inSize, out.data() + produced, outSize, final);
        consumed += inSize;
        produced += outSize;
        if (inSize == 0 && outSize == 0)
            break;
    }
    decoder.DestroyStream(state);
    out.resize(produced);
    return out;
}
}

using namespace CompressionTestsDetail;

TEST(CompressionFactory, TypesGiveTheirCodecsOrTheUnsupportedMessage)
{
    struct Case
    {
        int type;
        int decompressorType; // -1: none
        bool decompressMessage;
        bool compressor;
        bool compressMessage;
    };
    const Case cases[] = {
        {0, -1, false, false, false},
        {1, 1, false, false, true},
        {2, 2, false, true, false},
        {3, 2, false, false, true},
        {4, -1, true, false, true},
        {63, -1, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        LogRecorder log;
        DecompressorPtr decoder(CreateDecompressor(c.type, kMemFile));
        CompressorPtr encoder(CreateCompressor(c.type, kMemFile));
        if (c.decompressorType < 0)
            EXPECT_EQ(decoder, nullptr);
        else
        {
            ASSERT_NE(decoder, nullptr);
            EXPECT_EQ(decoder->GetCompressionType(), c.decompressorType);
        }
        EXPECT_EQ(encoder != nullptr, c.compressor);
        const std::string decompressText = "Decompressing this format (" + std::to_string(c.type) + ") is not supported on this platform.";
        const std::string compressText = "Compressing this format (" + std::to_string(c.type) + ") is not supported on this platform.";
        EXPECT_EQ(log.CountMessages(decompressText), c.decompressMessage ? 1u : 0u);
        EXPECT_EQ(log.CountMessages(compressText), c.compressMessage ? 1u : 0u);
        EXPECT_EQ(log.Messages().size(), (c.decompressMessage ? 1u : 0u) + (c.compressMessage ? 1u : 0u));
    }
}

TEST(Lz4Codec, RoundTripsWithLiblz4InBothDirections)
{
    CompressorPtr encoder(CreateCompressor(kCompressionLz4, kMemFile));
    DecompressorPtr decoder(CreateDecompressor(kCompressionLz4HC, kMemFile));
    ASSERT_TRUE(encoder && decoder);
    const Bytes text = ArchiveTestSupport::MakeBytes(100000, 7);

    // Ours compresses, liblz4 decodes.
    Bytes packed(encoder->GetMaxCompressedSize(text.size()));
    EXPECT_EQ(packed.size(), static_cast<size_t>(LZ4_compressBound(static_cast<int>(text.size()))));
    size_t packedSize = packed.size();
    ASSERT_TRUE(encoder->CompressMemory(text.data(), text.size(), packed.data(), packedSize, 0));
    ASSERT_LT(packedSize, text.size());
    Bytes check(text.size());
    ASSERT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data()), reinterpret_cast<char*>(check.data()), static_cast<int>(packedSize), static_cast<int>(check.size())),
        static_cast<int>(text.size()));
    EXPECT_EQ(check, text);

    // liblz4's high-compression mode encodes, ours decodes (type 3 data).
    const Bytes high = ArchiveTestSupport::Lz4Compress(text, true);
    Bytes out(text.size());
    size_t sourceSize = high.size();
    size_t outSize = out.size();
    ASSERT_TRUE(decoder->DecompressMemory(high.data(), sourceSize, out.data(), outSize));
    EXPECT_EQ(outSize, text.size());
    EXPECT_EQ(sourceSize, high.size());
    EXPECT_EQ(out, text);

    // Truncated input and a too-small destination fail instead of overrunning.
    sourceSize = high.size() / 2;
    outSize = out.size();
    EXPECT_FALSE(decoder->DecompressMemory(high.data(), sourceSize, out.data(), outSize));
    sourceSize = high.size();
    outSize = text.size() - 1;
    EXPECT_FALSE(decoder->DecompressMemory(high.data(), sourceSize, out.data(), outSize));
    EXPECT_EQ(outSize, 0u);
}

TEST(Lz4Codec, IncompressibleDataIntoASmallerDestinationFails)
{
    CompressorPtr encoder(CreateCompressor(kCompressionLz4, kMemFile));
    const Bytes noise = ArchiveTestSupport::MakeBytes(4096, 3, false);
    Bytes out(noise.size() - 1);
    size_t outSize = out.size();
    EXPECT_FALSE(encoder->CompressMemory(noise.data(), noise.size(), out.data(), outSize, 0));
    EXPECT_EQ(outSize, 0u);
    void* state = nullptr;
    EXPECT_FALSE(encoder->CreateStream(state, 0));
}

TEST(LzmaCodec, OneShotDecodesTheSdkEncodersOutput)
{
    DecompressorPtr decoder(CreateDecompressor(kCompressionLzma, kMemFile));
    for (bool endMark : {true, false})
    {
        SCOPED_TRACE(endMark);
        const Bytes text = ArchiveTestSupport::MakeBytes(70000, 11);
        const Bytes packed = ArchiveTestSupport::LzmaCompress(text, endMark);
        Bytes out(text.size());
        size_t sourceSize = packed.size();
        size_t outSize = out.size();
        ASSERT_TRUE(decoder->DecompressMemory(packed.data(), sourceSize, out.data(), outSize));
        EXPECT_EQ(outSize, text.size());
        EXPECT_LE(sourceSize, packed.size());
        EXPECT_EQ(out, text);
    }
    // Fewer than the five property bytes.
    uint8_t tiny[4] = {0x5D, 0, 0, 1};
    uint8_t out[16];
    size_t sourceSize = sizeof(tiny);
    size_t outSize = sizeof(out);
    EXPECT_FALSE(decoder->DecompressMemory(tiny, sourceSize, out, outSize));
}

TEST(LzmaCodec, StreamFedOneByteAtATimeEqualsTheOneShotResult)
{
    DecompressorPtr decoder(CreateDecompressor(kCompressionLzma, kMemFile));
    const Bytes text = ArchiveTestSupport::MakeBytes(20000, 5);
    const Bytes packed = ArchiveTestSupport::LzmaCompress(text);
    Bytes whole(text.size());
    size_t sourceSize = packed.size();
    size_t outSize = whole.size();
    ASSERT_TRUE(decoder->DecompressMemory(packed.data(), sourceSize, whole.data(), outSize));
    ASSERT_EQ(whole, text);

    bool ok = false;
    const Bytes bytewise = DecodeStream(*decoder, packed, text.size(), 1, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(bytewise, whole);
    const Bytes chunked = DecodeStream(*decoder, packed, text.size(), 777, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(chunked, whole);
}

TEST(LzmaCodec, StreamStateIsResetAndRecreated)
{
    DecompressorPtr decoder(CreateDecompressor(kCompressionLzma, kMemFile));
    const Bytes a = ArchiveTestSupport::MakeBytes(3000, 1);
    const Bytes b = ArchiveTestSupport::MakeBytes(5000, 2);
    const Bytes packedA = ArchiveTestSupport::LzmaCompress(a);
    const Bytes packedB = ArchiveTestSupport::LzmaCompress(b);
    void* state = nullptr;
    ASSERT_TRUE(decoder->CreateStream(state));
    ASSERT_NE(state, nullptr);
    for (const auto& pair : {std::make_pair(&packedA, &a), std::make_pair(&packedB, &b)})
    {
        // Reset between streams: the second starts from its own properties.
        void* same = state;
        ASSERT_TRUE(decoder->CreateStream(state));
        EXPECT_EQ(state, same);
        Bytes out(pair.second->size());
        size_t inSize = pair.first->size();
        size_t outSize = out.size();
        ASSERT_TRUE(decoder->DecompressStream(state, pair.first->data(), inSize, out.data(), outSize, true));
        EXPECT_EQ(out, *pair.second);
    }
    decoder->DestroyStream(state);
    // An empty state or a first call without the properties fails.
    uint8_t buffer[8] = {};
    size_t inSize = 3, outSize = sizeof(buffer);
    EXPECT_FALSE(decoder->DecompressStream(nullptr, buffer, inSize, buffer, outSize, false));
    state = nullptr;
    ASSERT_TRUE(decoder->CreateStream(state));
    inSize = 3;
    outSize = sizeof(buffer);
    EXPECT_FALSE(decoder->DecompressStream(state, buffer, inSize, buffer, outSize, false));
    decoder->DestroyStream(state);
    decoder->DestroyStream(nullptr);
}

TEST(LzmaCodec, AStreamAskingForAHugeDictionaryIsBoundedByItsOutput)
{
    DecompressorPtr decoder(CreateDecompressor(kCompressionLzma, kMemFile));
    const Bytes text = ArchiveTestSupport::MakeBytes(10000, 9);
    Bytes packed = ArchiveTestSupport::LzmaCompress(text);
    // A downloaded stream may claim a 4 GB history.
    packed[1] = packed[2] = packed[3] = packed[4] = 0xFF;

    void* state = nullptr;
    ASSERT_TRUE(decoder->CreateStream(state));
    Bytes out(text.size());
    size_t inSize = packed.size();
    size_t outSize = out.size();
    EXPECT_FALSE(decoder->DecompressStream(state, packed.data(), inSize, out.data(), outSize, true));
    decoder->DestroyStream(state);

    state = nullptr;
    ASSERT_TRUE(decoder->CreateStream(state));
    decoder->SetStreamOutputLimit(state, text.size());
    inSize = packed.size();
    outSize = out.size();
    ASSERT_TRUE(decoder->DecompressStream(state, packed.data(), inSize, out.data(), outSize, true));
    EXPECT_EQ(out, text);
    decoder->DestroyStream(state);
}

TEST(CompressionBounds, RealCompressionRatiosStayInsideTheDecodedSizeBounds)
{
    // The most compressible input there is.
    const Bytes zeros(8 << 20, 0);
    const Bytes lz4 = ArchiveTestSupport::Lz4Compress(zeros, true);
    const Bytes lzma = ArchiveTestSupport::LzmaCompress(zeros, true, 1 << 20);
    EXPECT_LE(zeros.size(), GetMaxDecodedSize(kCompressionLz4, lz4.size()));
    EXPECT_LE(zeros.size(), GetMaxDecodedSize(kCompressionLzma, lzma.size()));
    // And the bounds refuse what no coder produces.
    EXPECT_LT(GetMaxDecodedSize(kCompressionLz4, 100), 1u << 20);
    EXPECT_EQ(GetMaxDecodedSize(kCompressionNone, 123), 123u);
    EXPECT_EQ(GetMaxDecodedSize(4, 123), 0u);
}
