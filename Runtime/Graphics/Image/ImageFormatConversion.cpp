#include "Runtime/Graphics/Image/ImageFormatConversion.h"

#include <string.h>

namespace ImageFormatConversionDetail
{
// The formats in slot order.
constexpr int32_t kSlotFormats[kImageFormatSlotCount] = {
    5, 1001, 1, 7, 3, 1002, 2, 8, 1000, 13, 14, 4, 63, 62, 9, 18, 19, 23, 20, 6, 15, 16, 17, 22};

RowFunctionEntry g_ConversionTable[kImageConversionTableSize][kImageConversionTableSize];

constexpr int32_t kFloatIntermediate = 20;
constexpr int32_t kIntegerIntermediate = 5;
}

int GetImageFormatSlot(int32_t format)
{
    for (int slot = 0; slot < kImageFormatSlotCount; ++slot)
    {
        if (ImageFormatConversionDetail::kSlotFormats[slot] == format)
            return slot;
    }
    return -1;
}

bool RegisterFormatConverter(int32_t source, int32_t destination, const RowFunctionEntry& entry)
{
    const int from = GetImageFormatSlot(source);
    const int to = GetImageFormatSlot(destination);
    if (from < 0 || to < 0)
        return false;
    ImageFormatConversionDetail::g_ConversionTable[from][to] = entry.general != nullptr ? entry : RowFunctionEntry{};
    return true;
}

RowFunctionEntry GetFormatConverterEntry(int32_t source, int32_t destination)
{
    const int from = GetImageFormatSlot(source);
    const int to = GetImageFormatSlot(destination);
    if (from < 0 || to < 0)
        return RowFunctionEntry{};
    return ImageFormatConversionDetail::g_ConversionTable[from][to];
}

RowCallback GetFormatConverter(int32_t source, int32_t destination)
{
    const int from = GetImageFormatSlot(source);
    const int to = GetImageFormatSlot(destination);
    if (from < 0 || to < 0)
        return RowCallback();
    return GetRowCallback(ImageFormatConversionDetail::g_ConversionTable[from][to]);
}

RowCallback GetRowCallbackForMode(int32_t a, int32_t b, int mode)
{
    switch (mode)
    {
        case kImageBlitCopy: return GetFormatConverter(a, b);
        case kImageBlitPoint: return GetPointRowKernel(a);
        case kImageBlitBilinear: return GetBilinearRowKernel(a);
        default: return RowCallback();
    }
}

void RowConverter::Reserve(uint32_t count)
{
    if (m_Capacity >= count)
        return;
    delete[] m_TemporaryRow;
    m_TemporaryRow = nullptr;
    m_Capacity = 0;
    const size_t bytes = (size_t(count) + 1) * m_IntermediatePixelSize;
    m_TemporaryRow = new uint8_t[bytes];
    memset(m_TemporaryRow + size_t(count) * m_IntermediatePixelSize, 0, m_IntermediatePixelSize);
    m_Capacity = count;
}

void CreateRowConverter(int32_t source, int32_t destination, RowConverter& out)
{
    delete[] out.m_TemporaryRow;
    out.m_TemporaryRow = nullptr;
    out.m_Capacity = 0;
    out.m_Second = RowCallback();
    out.m_IntermediatePixelSize = 0;
    out.m_First = GetFormatConverter(source, destination);
    out.m_TwoStep = !out.m_First.IsValid();
    if (!out.m_TwoStep)
        return;
    const int32_t intermediate = IsFloatImageFormat(source) && IsFloatImageFormat(destination)
        ? ImageFormatConversionDetail::kFloatIntermediate
        : ImageFormatConversionDetail::kIntegerIntermediate;
    out.m_First = GetFormatConverter(source, intermediate);
    out.m_Second = GetFormatConverter(intermediate, destination);
    out.m_IntermediatePixelSize = static_cast<uint32_t>(GetBytesPerPixel(intermediate));
}

void ConvertImageRow(RowConverter& converter, const ImageRowArgs& args)
{
    if (!converter.m_TwoStep)
        return converter.m_First(args);
    converter.Reserve(static_cast<uint32_t>(args.count));
    ImageRowArgs first = args;
    first.destination = converter.m_TemporaryRow;
    first.destinationPixelSize = static_cast<uint8_t>(converter.m_IntermediatePixelSize);
    converter.m_First(first);
    ImageRowArgs second = args;
    second.source = converter.m_TemporaryRow;
    second.sourcePixelSize = static_cast<uint8_t>(converter.m_IntermediatePixelSize);
    converter.m_Second(second);
}
