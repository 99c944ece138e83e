// Internal-call bodies of KelvoEngine.Random (draws from the process-wide generator, which
// serialises them) and KelvoEngine.NoAllocHelpers.

#include "Platform/ScriptRuntime/Object.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingTypes.h"

namespace RandomBindings
{
float Range(float min, float max)
{
    return GlobalRandomRange(min, max);
}

int32_t RandomRangeInt(int32_t min, int32_t max)
{
    return GlobalRandomRangeInt(min, max);
}

float GetValue()
{
    return GlobalRandomValue();
}

void GetRandomUnitCircle(Vector2f& out)
{
    GlobalRandomInsideUnitCircle(out.x, out.y);
}
}

namespace NoAllocHelpersBindings
{
// A script list keeps its backing array in its first field; its length is the capacity.
constexpr size_t kListItemsOffset = 16;

ScriptingObjectPtr ExtractArrayFromList(System::Object* list)
{
    if (list == nullptr)
        return ScriptingObjectPtr();
    return ScriptingObjectPtr(*reinterpret_cast<System::Object* const*>(reinterpret_cast<const char*>(list) + kListItemsOffset));
}
}

KELVO_BINDING("KelvoEngine.NoAllocHelpers", "ExtractArrayFromList", NoAllocHelpersBindings::ExtractArrayFromList);
KELVO_BINDING("KelvoEngine.Random", "Range", RandomBindings::Range);
KELVO_BINDING("KelvoEngine.Random", "RandomRangeInt", RandomBindings::RandomRangeInt);
KELVO_BINDING("KelvoEngine.Random", "get_value", RandomBindings::GetValue);
KELVO_BINDING("KelvoEngine.Random", "GetRandomUnitCircle", RandomBindings::GetRandomUnitCircle);
