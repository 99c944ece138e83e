#pragma once
// Small generic helpers of the game's screens over a component and its transform.

#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "scriptapi/core/Component.h"
#include "scriptapi/core/Transform.h"

namespace game
{
// second(first(component), the component's transform): what the second function returns.
template<class T, class First, class Second>
auto ApplyWithTransform(const managed::Ref<T>& component, First first, Second second)
{
    auto firstResult = first(component);
    return second(firstResult, component->get_transform());
}
}
