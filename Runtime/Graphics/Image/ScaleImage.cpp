#include "Runtime/Graphics/Image/ScaleImage.h"

#include <algorithm>
#include <memory>
#include <string.h>
#include <utility>
#include "Runtime/Graphics/Image/ImageConverters.h"
#include "Runtime/Logging/LogAssert.h"

namespace ScaleImageDetail
{
// Bilinear interpolation prefers these formats, in this order, when the images differ.
constexpr int32_t kIntermediatePreference[] = {5, 1000, 14, 4, 3, 8, 7, 2, 13, 1, 62, 1001};
constexpr int32_t kFallbackIntermediate = 5;
constexpr int kMaxPixelSize = 16;

// 16.16 start and step along one axis from s source to d destination pixels.
struct Axis
{
    uint32_t start;
    uint32_t step;
};

Axis ComputeAxis(int32_t s, int32_t d, int mode)
{
    if (mode == kImageBlitPoint)
    {
        const uint32_t step = static_cast<uint32_t>((int64_t(s) * 65536) / d);
        return {step >> 1, step};
    }
    if (d < s)
    {
        // The first sample sits at the centre of the first destination pixel.
        const uint32_t step = static_cast<uint32_t>((int64_t(s) * 65536) / d);
        return {(step >> 1) - 32768, step};
    }
    // The first and last destination pixels land exactly on the first and last source ones.
    return {0, static_cast<uint32_t>((int64_t(s - 1) * 65536) / (d > 1 ? d - 1 : 1))};
}

bool IsUsable(const ImageView& image)
{
    const int pixelSize = GetBytesPerPixel(image.format);
    if (image.data == nullptr || pixelSize == 0)
        return false;
    if (image.width < 1 || image.width >= kScaleImageMaxSize || image.height < 1 || image.height >= kScaleImageMaxSize)
        return false;
    const int64_t rowBytes = image.rowBytes < 0 ? -int64_t(image.rowBytes) : int64_t(image.rowBytes);
    return image.height == 1 || rowBytes >= int64_t(image.width) * pixelSize;
}

int32_t ChooseIntermediate(const ImageView& source, const ImageView& destination, int mode)
{
    if (source.format == destination.format)
        return source.format;
    if (mode == kImageBlitPoint)
        return source.width > destination.width ? source.format : destination.format;
    for (int32_t format : kIntermediatePreference)
    {
        if (format == source.format || format == destination.format)
            return format;
    }
    return -1;
}

bool CheckConverter(const RowConverter& converter, int32_t from, int32_t to)
{
    if (converter.IsComplete())
        return true;
    ErrorStringMsg("Remapping between formats %d -> %d is not supported", from, to);
    return false;
}

// Source rows in the intermediate format: read in place, or converted into two buffers
// that remember which row they hold.
class SourceRows
{
public:
    SourceRows(const ImageView& source, RowConverter* converter, uint8_t* bufferA, uint8_t* bufferB, int pixelSize)
        : m_Source(source), m_Converter(converter), m_PixelSize(pixelSize)
    {
        m_Buffers[0] = bufferA;
        m_Buffers[1] = bufferB;
    }

    void Get(int32_t top, int32_t bottom, bool bilinear, const uint8_t*& rowA, const uint8_t*& rowB)
    {
        if (m_Converter == nullptr)
        {
            rowA = m_Source.GetRow(top);
            rowB = m_Source.GetRow(bottom);
            return;
        }
        if (m_Held[0] != top)
        {
            if (m_Held[1] == top)
            {
                std::swap(m_Buffers[0], m_Buffers[1]);
                std::swap(m_Held[0], m_Held[1]);
            }
            else
                Convert(top, 0);
        }
        rowA = m_Buffers[0];
        rowB = rowA;
        // The last rows of an enlargement use one row twice: it is converted once.
        if (!bilinear || bottom == top)
            return;
        if (m_Held[1] != bottom)
            Convert(bottom, 1);
        rowB = m_Buffers[1];
    }

private:
    void Convert(int32_t row, int index)
    {
        ImageRowArgs args = {};
        args.destination = m_Buffers[index];
        args.source = m_Source.GetRow(row);
        args.destinationPixelSize = static_cast<uint8_t>(m_PixelSize);
        args.sourcePixelSize = static_cast<uint8_t>(GetBytesPerPixel(m_Source.format));
        args.count = uint64_t(m_Source.width);
        ConvertImageRow(*m_Converter, args);
        // The spare pixel repeats the last one: the right neighbour of the last sample.
        uint8_t* last = m_Buffers[index] + size_t(m_Source.width - 1) * m_PixelSize;
        memcpy(last + m_PixelSize, last, size_t(m_PixelSize));
        m_Held[index] = row;
    }

    const ImageView& m_Source;
    RowConverter* m_Converter; // null: rows are read in place
    uint8_t* m_Buffers[2];
    int32_t m_Held[2] = {-1, -1};
    int m_PixelSize;
};

// Destination pixels, from the first, whose right-hand source neighbour lies inside a row
// of `width` pixels.
uint64_t CountInsideRow(const Axis& axis, int32_t count, int32_t width)
{
    uint64_t inside = uint64_t(count);
    while (inside > 0 && ((axis.start + uint32_t(inside - 1) * axis.step) >> 16) + 1 >= uint32_t(width))
        --inside;
    return inside;
}

// Runs the kernel over one row. The pixels past `inside` read their right neighbour from
// a copy of the row's last pixel, so a row read in place is never read past its end.
void RunKernel(const RowCallback& kernel, const ImageRowArgs& args, uint64_t inside, int32_t sourceWidth, int pixelSize)
{
    if (inside >= args.count)
        return kernel(args);
    if (inside > 0)
    {
        ImageRowArgs head = args;
        head.count = inside;
        kernel(head);
    }
    uint8_t lastA[2 * kMaxPixelSize], lastB[2 * kMaxPixelSize];
    const size_t lastOffset = size_t(sourceWidth - 1) * pixelSize;
    memcpy(lastA, args.source + lastOffset, size_t(pixelSize));
    memcpy(lastA + pixelSize, args.source + lastOffset, size_t(pixelSize));
    memcpy(lastB, args.sourceBelow + lastOffset, size_t(pixelSize));
    memcpy(lastB + pixelSize, args.sourceBelow + lastOffset, size_t(pixelSize));
    ImageRowArgs tail = args;
    tail.destination += size_t(inside) * pixelSize;
    tail.source = lastA;
    tail.sourceBelow = lastB;
    tail.count = args.count - inside;
    tail.x = args.x + uint32_t(inside) * args.step - (uint32_t(sourceWidth - 1) << 16);
    kernel(tail);
}

// The intermediate format, its kernel and the converters into and out of it.
struct ScalePlan
{
    int32_t intermediate;
    RowCallback kernel;
    bool floatKernel; // reads the row weight as a float
    bool convertsIn, convertsOut;
    RowConverter input, output;
};

// False (logged) when a conversion the plan needs does not exist.
bool MakePlan(const ImageView& source, const ImageView& destination, int mode, ScalePlan& plan)
{
    plan.intermediate = ChooseIntermediate(source, destination, mode);
    plan.floatKernel = mode == kImageBlitBilinear && IsFloatImageFormat(plan.intermediate);
    plan.kernel = plan.floatKernel ? GetFloatBilinearRowKernel(plan.intermediate)
                                   : GetRowCallbackForMode(plan.intermediate, plan.intermediate, mode);
    if (!plan.kernel.IsValid())
    {
        plan.floatKernel = false;
        plan.intermediate = kFallbackIntermediate;
        plan.kernel = GetRowCallbackForMode(plan.intermediate, plan.intermediate, mode);
    }
    plan.convertsIn = plan.intermediate != source.format;
    plan.convertsOut = plan.intermediate != destination.format;
    if (plan.convertsIn)
        CreateRowConverter(source.format, plan.intermediate, plan.input);
    if (plan.convertsOut)
        CreateRowConverter(plan.intermediate, destination.format, plan.output);
    return (!plan.convertsIn || CheckConverter(plan.input, source.format, plan.intermediate)) &&
        (!plan.convertsOut || CheckConverter(plan.output, plan.intermediate, destination.format));
}

// One block for every row buffer (input A, input B, output), each one pixel longer than
// the widest row it holds.
struct RowBuffers
{
    RowBuffers(const ScalePlan& plan, const ImageView& source, const ImageView& destination, bool bilinear, int pixelSize)
    {
        if (!plan.convertsIn && !plan.convertsOut)
            return;
        const size_t pixels = size_t(std::max(plan.convertsIn ? source.width : 0, plan.convertsOut ? destination.width : 0)) + 1;
        const size_t bytes = pixels * size_t(pixelSize);
        const int inputs = plan.convertsIn ? (bilinear ? 2 : 1) : 0;
        block.reset(new uint8_t[bytes * size_t(inputs + (plan.convertsOut ? 1 : 0))]);
        inputA = plan.convertsIn ? block.get() : nullptr;
        inputB = inputs == 2 ? block.get() + bytes : nullptr;
        output = plan.convertsOut ? block.get() + bytes * size_t(inputs) : nullptr;
    }

    std::unique_ptr<uint8_t[]> block;
    uint8_t* inputA = nullptr;
    uint8_t* inputB = nullptr;
    uint8_t* output = nullptr;
};

void ConvertOutputRow(RowConverter& converter, const uint8_t* row, const ImageView& destination, int32_t r, int pixelSize)
{
    ImageRowArgs out = {};
    out.destination = destination.GetRow(r);
    out.source = row;
    out.destinationPixelSize = static_cast<uint8_t>(GetBytesPerPixel(destination.format));
    out.sourcePixelSize = static_cast<uint8_t>(pixelSize);
    out.count = uint64_t(destination.width);
    ConvertImageRow(converter, out);
}
}

bool ScaleImage(const ImageView& source, const ImageView& destination, int mode)
{
    using namespace ScaleImageDetail;
    EnsureImageConvertersRegistered();
    if (mode != kImageBlitPoint && mode != kImageBlitBilinear)
    {
        ErrorStringMsg("ScaleImage: filter mode %d is not supported", mode);
        return false;
    }
    if (!IsUsable(source) || !IsUsable(destination))
    {
        ErrorStringMsg("ScaleImage: cannot scale a %dx%d image of format %d into a %dx%d image of format %d", source.width,
            source.height, source.format, destination.width, destination.height, destination.format);
        return false;
    }
    ScalePlan plan;
    if (!MakePlan(source, destination, mode, plan))
        return false;

    const int pixelSize = GetBytesPerPixel(plan.intermediate);
    const bool bilinear = mode == kImageBlitBilinear;
    const Axis horizontal = ComputeAxis(source.width, destination.width, mode);
    const Axis vertical = ComputeAxis(source.height, destination.height, mode);
    RowBuffers buffers(plan, source, destination, bilinear, pixelSize);
    SourceRows rows(source, plan.convertsIn ? &plan.input : nullptr, buffers.inputA, buffers.inputB, pixelSize);
    // Converted rows carry a spare pixel; rows read in place do not.
    const uint64_t inside = bilinear && !plan.convertsIn ? CountInsideRow(horizontal, destination.width, source.width)
                                                         : uint64_t(destination.width);

    ImageRowArgs args = {};
    args.destinationPixelSize = static_cast<uint8_t>(pixelSize);
    args.sourcePixelSize = static_cast<uint8_t>(pixelSize);
    args.count = uint64_t(destination.width);
    args.x = horizontal.start;
    args.step = horizontal.step;
    for (int32_t r = 0; r < destination.height; ++r)
    {
        const uint32_t y = vertical.start + uint32_t(r) * vertical.step;
        const int32_t top = int32_t(y >> 16);
        const int32_t bottom = top + 1 < source.height ? top + 1 : top;
        rows.Get(top, bottom, bilinear, args.source, args.sourceBelow);
        args.destination = plan.convertsOut ? buffers.output : destination.GetRow(r);
        args.weight = y & 0xFFFF;
        if (plan.floatKernel)
        {
            const float weight = float(y & 0xFFFF) / 65536.0f;
            memcpy(&args.weight, &weight, 4);
        }
        RunKernel(plan.kernel, args, inside, source.width, pixelSize);
        if (plan.convertsOut)
            ConvertOutputRow(plan.output, buffers.output, destination, r, pixelSize);
    }
    return true;
}
