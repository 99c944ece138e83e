#pragma once
// Row functions of the CPU image code: the calling convention every one shares (format
// converters and scaling kernels alike), the point and bilinear kernels, and the lookups
// that choose them.
//
// A row function produces `count` destination pixels from one source row (two for the
// bilinear kernels). Positions along the source row are 16.16 fixed point: bits 16-31 the
// pixel index, bits 0-15 the fraction. Integer kernels read the row-B weight as a 16-bit
// fraction; float kernels read the same 32 bits as a float in [0, 1).
//
// Bilinear kernels read source pixel (x >> 16) + 1 even where its weight is 0, so a caller
// gives every row one readable pixel past the last sampled one (ScaleImage does).
// The kernels and tables are constant: any thread.

#include <cstdint>

// How an image is resampled: the modes of blits and of the row-function lookup.
enum ImageBlitMode : int
{
    kImageBlitCopy = 0,     // same size: copy or convert formats
    kImageBlitPoint = 1,    // nearest source pixel
    kImageBlitBilinear = 2, // two rows, two pixels each
    kImageBlitHighQuality = 3, // the separable resampler (BlitImage only)
};

struct ImageRowArgs
{
    uint8_t* destination;        // first pixel to write
    const uint8_t* source;       // row A
    const uint8_t* sourceBelow;  // row B, read by the bilinear kernels only
    uint8_t destinationPixelSize;
    uint8_t sourcePixelSize;
    uint64_t count;              // pixels to produce
    uint32_t x;                  // 16.16 source position of the first destination pixel
    uint32_t step;               // 16.16, added after each pixel, modulo 2^32
    uint32_t weight;             // row B's weight: 16-bit fraction, or a float's bits
};

typedef void (*ImageRowFunction)(const ImageRowArgs& args);

// One cell of the format conversion table: a general function for any count and an
// optional fast one for whole blocks, which may touch `margin` bytes past its last pixel.
struct RowFunctionEntry
{
    ImageRowFunction general; // null: no such conversion
    ImageRowFunction fast;    // null: the general function does all
    uint8_t block;            // pixels per block of the fast function
    uint8_t margin;           // bytes the fast function may read or write past its last pixel
};

// A runnable row function: invoke(args, context). An empty callback (no invoke) means
// there is no such row function.
struct RowCallback
{
    typedef void (*InvokeFunc)(const ImageRowArgs& args, const void* context);

    InvokeFunc invoke = nullptr;
    const void* context = nullptr;

    bool IsValid() const { return invoke != nullptr; }
    void operator()(const ImageRowArgs& args) const { invoke(args, context); }
};

// ---- invoking
// The context is an ImageRowFunction, called with the args alone.
void InvokeRowFunction(const ImageRowArgs& args, const void* function);
// The context is a RowFunctionEntry. The fast function takes the largest whole number of
// blocks (at least two) that leaves the margin's pixels to the general function, which
// then finishes the row; short rows go to the general function whole.
void InvokeSplitRowFunction(const ImageRowArgs& args, const void* entry);
// Empty without a general function; split with a fast one; else the general function.
RowCallback GetRowCallback(const RowFunctionEntry& entry);

// ---- kernel lookups
// The point kernel for the format's pixel size (1 to 4 bytes); empty for other sizes.
RowCallback GetPointRowKernel(int32_t format);
// The bilinear kernel of an 8- or 16-bit format; empty for formats without one (1002, -1,
// floating-point formats, unknown numbers).
RowCallback GetBilinearRowKernel(int32_t format);
// The float kernel of a floating-point format; empty for others.
RowCallback GetFloatBilinearRowKernel(int32_t format);
// True for the half formats, the shared-exponent format and the float formats.
bool IsFloatImageFormat(int32_t format);

// ---- kernels
void PointRow8(const ImageRowArgs& args);
void PointRow16(const ImageRowArgs& args);
void PointRow24(const ImageRowArgs& args);
void PointRow32(const ImageRowArgs& args);

// Integer bilinear kernels: each channel is interpolated horizontally, then vertically,
// truncating after each step, with P bits of weight (8 for byte channels, 5 for 565 --
// the 6-bit field too --, 4 for 4444, 16 for 88 and 16).
void BilinearRow8888(const ImageRowArgs& args);
void BilinearRow888(const ImageRowArgs& args);
void BilinearRow8(const ImageRowArgs& args);
void BilinearRow565(const ImageRowArgs& args);
void BilinearRow4444(const ImageRowArgs& args);
void BilinearRow88(const ImageRowArgs& args);
void BilinearRow16(const ImageRowArgs& args);

// Float bilinear kernels, in single precision: a NaN neighbour gives NaN even at weight 0.
void BilinearRowFloat(const ImageRowArgs& args);
void BilinearRowFloat2(const ImageRowArgs& args);
void BilinearRowFloat3(const ImageRowArgs& args);
void BilinearRowFloat4(const ImageRowArgs& args);
void BilinearRowHalf(const ImageRowArgs& args);
void BilinearRowHalf2(const ImageRowArgs& args);
void BilinearRowHalf4(const ImageRowArgs& args);
void BilinearRowRGB9E5(const ImageRowArgs& args);
