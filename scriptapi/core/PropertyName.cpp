#include "scriptapi/core/PropertyName.h"

#include "Platform/ScriptRuntime/InternalCall.h"
#include "Platform/ScriptRuntime/Reflection.h"
#include "scriptapi/core/KelvoString.h"
#include "scriptapi/core/Vector.h"

namespace KelvoEngine
{
PropertyName::PropertyName(const managed::Ref<System::String>& name) : PropertyName(PropertyNameUtils::PropertyNameFromString(name))
{
}

bool PropertyName::Equals(const managed::Ref<System::Object>& other) const
{
    return VectorMath::BoxedEquals(*this, other);
}

managed::Ref<System::String> PropertyName::ToString() const
{
    return KelvoString::Format(managed::Str("Unknown:{0}"), id);
}

PropertyName PropertyNameUtils::PropertyNameFromString(const managed::Ref<System::String>& name)
{
    PropertyName result;
    KELVO_ICALL(void(System::String*, PropertyName*), "KelvoEngine.PropertyNameUtils::PropertyNameFromString_Injected(System.String,KelvoEngine.PropertyName&)")(
        name.Get(), &result);
    return result;
}
}

KELVO_REFLECT(KelvoEngine::PropertyName)
{
    KELVO_FIELD(id);
}
KELVO_REFLECT(KelvoEngine::PropertyNameUtils) {}
