#pragma once
// ConvertVertexData: copies the vertices of one VertexData layout into another, channel by
// channel, converting element format and component count on the way. Float, Float16 and the
// 8-bit normalised formats convert to and from Float and Float16; the six integer formats
// convert among themselves (narrowing keeps the low bits, signed sources sign-extend).
// Every other pair is refused per channel with
// "Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)"
// and leaves that channel's destination bytes as they were.
//
// Missing destination components are zero, except component 3 of a Position, which gets one
// in the destination format. Weights converted to UNorm8 are re-balanced to sum to 255.
// Pure function over caller buffers sized for the vertex count; any thread.

#include <cstdint>
#include "Runtime/Graphics/Mesh/VertexData.h"

void ConvertVertexData(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* sourceStreams,
    const VertexChannelsInfo& sourceChannels, const uint8_t* sourceData, const StreamInfo* destinationStreams,
    const VertexChannelsInfo& destinationChannels, uint8_t* destinationData);

// The half nearest to i / 255 and to (int8_t)i / 127, as the 8-bit normalised to half tables.
uint16_t UNorm8ToHalf(uint8_t value);
uint16_t SNorm8ToHalf(uint8_t value);
