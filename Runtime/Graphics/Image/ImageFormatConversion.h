#pragma once
// Pixel formats of CPU images and the conversions between them: the per-format pixel
// sizes, the format slot map and the 25 x 25 conversion table of row functions indexed by
// (source slot, destination slot), and the row converter that goes through an
// intermediate format when no direct conversion exists.
//
// The table is filled once with the built-in converters (EnsureImageConvertersRegistered,
// called by the first blit or scale) and only read afterwards, so lookups are safe from any
// thread; registering while images convert is not. A RowConverter belongs to one caller.

#include <cstdint>
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageRowFunctions.h"
#include "Runtime/Graphics/Image/ImageView.h"

// ---- formats
constexpr int kImageFormatSlotCount = 24;
constexpr int kImageConversionTableSize = 25;
// The format's slot in the conversion table (0 to 23), or -1 for a format without one.
int GetImageFormatSlot(int32_t format);

// ---- the conversion table
// Enters the row functions converting `source` into `destination`; an entry without a
// general function removes the conversion. False (nothing entered) when either format
// has no slot.
bool RegisterFormatConverter(int32_t source, int32_t destination, const RowFunctionEntry& entry);
// The entry registered for the pair; an empty entry when there is none.
RowFunctionEntry GetFormatConverterEntry(int32_t source, int32_t destination);
// The conversion's row callback; empty when either format has no slot or nothing is
// registered for the pair.
RowCallback GetFormatConverter(int32_t source, int32_t destination);
// Mode 0: GetFormatConverter(a, b); 1: the point kernel of a; 2: the bilinear kernel of
// a; any other mode: empty.
RowCallback GetRowCallbackForMode(int32_t a, int32_t b, int mode);

// ---- converting rows
// Converts rows from one format to another, directly or in two steps through an
// intermediate format (its rows kept in a temporary row that only grows).
class RowConverter
{
public:
    RowConverter() = default;
    ~RowConverter() { delete[] m_TemporaryRow; }
    RowConverter(const RowConverter&) = delete;
    RowConverter& operator=(const RowConverter&) = delete;

    // Grows the temporary row to hold count pixels of the intermediate format, plus one
    // zeroed pixel past them.
    void Reserve(uint32_t count);
    // Whether every step it needs has a row function.
    bool IsComplete() const { return m_First.IsValid() && (!m_TwoStep || m_Second.IsValid()); }

    bool m_TwoStep = false;
    RowCallback m_First;
    RowCallback m_Second;             // two-step only
    uint8_t* m_TemporaryRow = nullptr; // owned; the intermediate pixels of one row
    uint32_t m_Capacity = 0;          // pixels
    uint32_t m_IntermediatePixelSize = 0;
};

// Direct when the table converts source into destination; otherwise two steps through
// format 20 when both are floating-point formats, else through format 5. The steps are
// not checked here: IsComplete tells.
void CreateRowConverter(int32_t source, int32_t destination, RowConverter& out);
// Converts args.count pixels from args.source to args.destination, through the
// temporary row for a two-step converter.
void ConvertImageRow(RowConverter& converter, const ImageRowArgs& args);
