#pragma once
// ShaderTagRegistry: shader tag texts (tag names such as "LIGHTMODE" and their values) as
// 32-bit ids, handed out in order of first use and kept for the run. Any thread may look
// up: lookups take the spin lock shared, a first use exclusively.

#include <cstdint>
#include <map>

namespace ShaderTagRegistry
{
// The id of a text, added when new.
int32_t GetTagID(const char* text);
// The text of an id, or "" when no text has it.
const char* GetTagText(int32_t id);
}

// A pass's or sub-shader's tags: tag-name id -> tag-value id.
typedef std::map<int32_t, int32_t> SerializedTagMap;
